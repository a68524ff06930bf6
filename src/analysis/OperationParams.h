#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The smart operations, by the id the panel requests them with. */
enum SmartOperation : int32_t
{
    smartOperationMatchReference = 0,
    smartOperationDeresonate = 1,
    smartOperationDeresonateByReference = 2,
    smartOperationAutoHpLp = 3
};

constexpr int numSmartOperations = 4;

/** The six target enables of an operation, in the order "LF", "MF", "HF", "Tilt", "HP", "LP". */
using OperationTargets = std::array<bool, 6>;

enum OperationTarget : int
{
    operationTargetLF = 0,
    operationTargetMF = 1,
    operationTargetHF = 2,
    operationTargetTilt = 3,
    operationTargetHP = 4,
    operationTargetLP = 5
};

/** One request of the smart-operations panel: 37 doubles, copied by value into the pending request.

      [0] lowest frequency (Hz)      [1] highest frequency (Hz)
      [2] amount, -1 ... 1 (the fraction of the correction to apply; negative inverts it)
      [3] match loudness, non-zero = on
      [4] ... [9] the target enables of "LF", "MF", "HF", "Tilt", "HP", "LP", non-zero = targeted
      [10] ... [36] read by no operation, sent as 0; they still belong to the result cache key. */
struct OperationParams
{
    static constexpr int numValues = 37;
    static constexpr int lowestFrequencyIndex = 0;
    static constexpr int highestFrequencyIndex = 1;
    static constexpr int amountIndex = 2;
    static constexpr int matchLoudnessIndex = 3;
    static constexpr int firstTargetIndex = 4;
    static constexpr int numTargets = 6;

    std::array<double, numValues> values {};

    double& operator[] (int index) noexcept { return values[(size_t) index]; }
    double operator[] (int index) const noexcept { return values[(size_t) index]; }

    double lowestFrequency() const noexcept { return values[lowestFrequencyIndex]; }
    double highestFrequency() const noexcept { return values[highestFrequencyIndex]; }
    double amount() const noexcept { return values[amountIndex]; }
    bool matchLoudness() const noexcept { return values[matchLoudnessIndex] != 0.0; }

    bool isTargeted (int target) const noexcept { return values[(size_t) (firstTargetIndex + target)] != 0.0; }

    OperationTargets targets() const noexcept
    {
        OperationTargets t {};

        for (int k = 0; k < numTargets; ++k)
            t[(size_t) k] = isTargeted (k);

        return t;
    }
};

/** Which of the panel's controls apply to an operation, one flag per OperationParams value:
    0 lowest frequency, 1 highest frequency, 2 amount, 3 match loudness, 4 ... 9 the six target
    toggles. Flags 10 to 36 are set but read by nobody. */
struct OperationControls
{
    std::array<bool, OperationParams::numValues> flags {};
};
