// libFuzzer target for custom EQ model texts: any text is compiled as a model; one that compiles
// designs the three bands of two networks (the mono engines' at 44.1 kHz, the stereo engine's
// oversampled at 176.4 kHz), whose sections must then be finite and stable, and runs a block
// through each. The response evaluations and the block may be anything, NaN included, but must
// not crash, hang or reach undefined behaviour.

#include "dsp/design/EQFilterNetwork.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
struct BandSetting
{
    int band, type;
    bool off;
    double hz, gain;
};

// Both shapes of every band, a band switched off, a cut and a boost, and frequencies at the
// bottom, in the middle and near half the host rate.
constexpr BandSetting settings[] = {
    { 0, 0, false, 30.0, 2.0 },     { 1, 0, false, 1000.0, 0.25 },  { 2, 0, false, 20000.0, 4.0 },
    { 0, 1, false, 120.0, 0.5 },    { 1, 1, false, 3000.0, 1.0 },   { 2, 1, false, 8000.0, 8.0 },
    { 1, 0, true, 500.0, 2.0 },
};

bool isFiniteAndStable (const BiquadCoefficients& c)
{
    for (double v : { c.b0, c.b1, c.b2, c.minusA1, c.minusA2 })
        if (! std::isfinite (v))
            return false;

    return std::abs (c.minusA2) < 1.0 && std::abs (c.minusA1) < 1.0 - c.minusA2;
}

template <typename T>
struct Probe
{
    Probe (uint32_t divisor, double rate)
    {
        network.prepare (divisor, 1, rate);
        network.lagOn = true;
        network.autoGainOn = true;

        std::vector<double> hz;
        for (double f = 20.0; f < rate / 2.0; f *= 1.5)
            hz.push_back (f);

        grid.build (hz, rate);
        response.resize (grid.size());
    }

    void run (const juce::String& text)
    {
        if (! network.selectModel (eqModelAmerican, text))
        {
            // A text that does not parse says why, and the built-in model stays.
            if (network.model != eqModelAmerican || network.scope.takeError().isEmpty())
                __builtin_trap();

            return;
        }

        network.reset();

        for (const auto& s : settings)
        {
            network.designBand (s.band, s.type, s.off, s.hz / network.sampleRate, s.gain);
            network.scope.takeError();

            for (const auto& section : network.bandSections.sections)
                if (! isFiniteAndStable (section))
                    __builtin_trap();
        }

        network.computeResponse (grid, response, nullptr, false, false);
        network.computeResponse (grid, response, nullptr, false, true);

        SampleBlock<T> block;
        block.count = SampleBlock<T>::maxFrames;

        for (int i = 0; i < block.count; ++i)
            block[i] = T (i == 0 ? 1.0 : 0.0);

        network.processChain (block);
    }

    EQFilterNetwork<T> network;
    FrequencyGrid grid;
    std::vector<Complex> response;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Model texts reach the compiler as strings read from XML, so always as well-formed UTF-8.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (data), (int) size))
        return 0;

    static Probe<double> mono (1, 44100.0);
    static Probe<S_Sample> stereo (4, 176400.0);

    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    mono.run (text);
    stereo.run (text);
    return 0;
}
