#include "FreshSettingsTest.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "dsp/design/OperatingLimits.h"
#include "dsp/engine/LiveRestartFade.h"
#include "support/HostStateBlock.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace
{
using namespace ProductParams;
namespace ps = processorSignals;

constexpr double playRate = 44100.0;
constexpr int playBlockSize = 512;

/** Custom-model texts a state or a paste may carry, and the knob that is then turned to one end
    of the range they give. */
struct ExtremeCase
{
    const char* keys; // attributes of the state element
    int knob;
    bool atMaximum;
};

const ExtremeCase extremeCases[] = {
    { R"(CUSTOM_MODEL_American_LOW_GAIN_MIN="-1e6" CUSTOM_MODEL_American_LOW_GAIN_MAX="1e6")", lowBandGainParam, true },
    { R"(CUSTOM_MODEL_American_LOW_GAIN_MIN="-1e6" CUSTOM_MODEL_American_LOW_GAIN_MAX="1e6")", lowBandGainParam, false },
    { R"(CUSTOM_MODEL_American_MID_GAIN_MIN="-6100" CUSTOM_MODEL_American_MID_GAIN_MAX="6100")", midBandGainParam, true },
    { R"(CUSTOM_MODEL_American_HIGH_GAIN_MIN="-1e6" CUSTOM_MODEL_American_HIGH_GAIN_MAX="1e6")", highBandGainParam, false },
    { R"(CUSTOM_MODEL_American_LOW_FREQ_MIN="0.1" CUSTOM_MODEL_American_LOW_FREQ_MAX="1000")", lowBandFreqParam, false },
    { R"(CUSTOM_MODEL_American_MID_FREQ_MIN="0.1" CUSTOM_MODEL_American_MID_FREQ_MAX="1e9")", midBandFreqParam, false },
    { R"(CUSTOM_MODEL_American_MID_FREQ_MIN="0.1" CUSTOM_MODEL_American_MID_FREQ_MAX="1e9")", midBandFreqParam, true },
    { R"(CUSTOM_MODEL_American_HIGH_FREQ_MIN="0.1" CUSTOM_MODEL_American_HIGH_FREQ_MAX="1e9")", highBandFreqParam, true },
};

class ExtremeSettingsTest : public FreshSettingsTest
{
protected:
    Parameter& param (int index) { return processor.paramController.getParamManager().getParameter (index); }

    void prepare (int quality)
    {
        param (qualityParam).setValue (false, quality);
        processor.setPlayConfigDetails (2, 2, playRate, playBlockSize);
        processor.prepareToPlay (playRate, playBlockSize);
        ps::settle (processor, playBlockSize, 4);

        // Auto gain off: back at sane values it would ramp from the extreme designs' factor for
        // 50 ms, which is not what is tested here.
        param (autoGainParam).setValue (true, 0.0);
        saneState = stateText();
    }

    juce::String stateText()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9);
    }

    /** Restores a state as the host does and runs until the model's ranges are in force. */
    void restore (const juce::String& text)
    {
        const auto block = testenv::hostStateBlock (text);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        param (eqModelParam).checkAndClearChanged (Parameter::editorChange);
        ps::settle (processor, playBlockSize, 1);
        ASSERT_TRUE (testenv::pumpMessagesUntil ([this] { return param (eqModelParam).hasChanged (Parameter::editorChange); }));
    }

    /** One host block of a 1 kHz tone at -12 dBFS; the output's largest sample (infinite for one
        that is not finite) and the level of its second half (past the latency, which a restored
        state starts from silence) relative to the input. */
    std::pair<double, double> runBlock()
    {
        const auto x = ps::sine (1000.0, playRate, playBlockSize, 0.25);
        const auto y = ps::process (processor, x, x, playBlockSize);
        double largest = 0.0, in = 0.0, out = 0.0;

        for (size_t i = 0; i < x.size(); ++i)
        {
            for (const auto& channel : y)
                largest = std::isfinite (channel[i]) ? std::max (largest, (double) std::abs (channel[i])) : INFINITY;

            if (i >= x.size() / 2)
            {
                in += (double) x[i] * x[i];
                out += (double) y[0][i] * y[0][i];
            }
        }

        return { largest, std::sqrt (out / in) };
    }

    SarnivoTemplateAudioProcessor processor;
    juce::String saneState;
};
} // namespace

//==============================================================================
TEST_F (ExtremeSettingsTest, ExtremeCustomRangesPlayWithinTheCeilingAndSaneValuesSoundAtOnce)
{
    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        prepare (quality);

        for (const auto& c : extremeCases)
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", " << c.keys << (c.atMaximum ? " at the maximum" : " at the minimum"));

            const auto text = saneState.replace ("/>", juce::String (" ") + c.keys + "/>");
            restore (text);

            auto& knob = param (c.knob);
            EXPECT_TRUE (std::isfinite (knob.getMinimum()) && std::isfinite (knob.getMaximum()));
            knob.setNormalisedValue (true, Parameter::valueChange, c.atMaximum ? 1.0f : 0.0f);

            for (int k = 0; k < 3; ++k)
            {
                const auto [largest, level] = runBlock();
                EXPECT_LE (largest, operatingLimits::outputCeiling * (1.0 + 1.0e-6)) << "block " << k; // as a float rounds it
            }

            // Sane values again: the very next block carries the tone at its level, in every
            // quality ("Live" restarts its paths with the restored design).
            restore (saneState);
            const auto [largest, level] = runBlock();
            EXPECT_LE (largest, 1.0);
            EXPECT_GT (level, 0.5);
        }
    }
}

//==============================================================================
namespace
{
/** Texts that, on noise at -12 dBFS, play at the ceiling: a +60 dB bell over the whole band, and
    a 0.01 Hz low-pass with +59.9 dB at DC, which "Live" once played at the ceiling alone. */
const char* const loudTexts[] = {
    R"x(filter(0, peak(999, 0.1, 1000)))x",
    R"x(filter(0, biquad(0, 0, 988.55, 1, 2, 1, 0.01)))x",
};
} // namespace

TEST_F (ExtremeSettingsTest, AStateRestoredAfterALoudOneIsHeardAtOnce)
{
    // Blocks of 32 frames, in which "Live" took a new design only once a running 20 ms cross-fade
    // had ended, and faded it in from the old one for 28 blocks more. Now its paths restart with
    // the restored design and the output is handed over as at a change of quality.
    // "Full" and "Eco" fade each band from its old design over 20 ms, after their latency.
    constexpr int blockSize = 32;

    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        param (qualityParam).setValue (false, quality);
        processor.setPlayConfigDetails (2, 2, playRate, blockSize);
        processor.prepareToPlay (playRate, blockSize);
        ps::settle (processor, blockSize, 4);
        param (autoGainParam).setValue (true, 0.0);
        const auto flat = stateText();
        const double settleSeconds = quality == qualityLive ? LiveRestartFade::fadeSeconds : 0.02 + processor.getLatencySamples() / playRate;
        const auto settleBlocks = (int) std::ceil (settleSeconds * playRate / blockSize);

        for (const char* text : loudTexts)
        {
            SCOPED_TRACE (testing::Message() << "quality " << quality << ", " << text);
            const auto loud = flat.replace ("/>", " CUSTOM_MODEL_American_EXPRESSION=\"" + juce::String (text) + "\"/>");

            int block = 0;
            const auto run = [&] (int blocks)
            {
                const auto x = ps::noise (blocks * blockSize, 7 + block, 0.25f);
                block += blocks;
                return ps::process (processor, x, x, blockSize);
            };

            const auto blockPeaks = [] (const std::vector<std::vector<float>>& y)
            {
                std::vector<double> peaks (y[0].size() / blockSize, 0.0);

                for (const auto& channel : y)
                    for (size_t i = 0; i < peaks.size() * blockSize; ++i)
                        peaks[i / blockSize] = std::isfinite (channel[i]) ? std::max (peaks[i / blockSize], (double) std::abs (channel[i])) : INFINITY;

                return peaks;
            };

            const auto loudBlock = testenv::hostStateBlock (loud);
            processor.setStateInformation (loudBlock.getData(), (int) loudBlock.getSize());

            // The loud state plays (and, in "Live", its refresh rounds come and go).
            for (int round = 0; round < 5; ++round)
            {
                run (32);
                juce::Thread::sleep (5);
            }

            const auto flatBlock = testenv::hostStateBlock (flat);
            processor.setStateInformation (flatBlock.getData(), (int) flatBlock.getSize());
            const auto peaks = blockPeaks (run (64));

            // Noise of peak 0.25 through a flat state stays below 0 dBFS; the output of before fades
            // out within the hand-over.
            int loudBlocks = 0;

            for (size_t b = 0; b < peaks.size(); ++b)
            {
                loudBlocks += peaks[b] > 1.0 ? 1 : 0;
                EXPECT_LE (peaks[b], operatingLimits::outputCeiling * (1.0 + 1.0e-6)) << "block " << b;

                if ((int) b >= settleBlocks)
                {
                    EXPECT_LE (peaks[b], 0.25 * (1.0 + 1.0e-6)) << "block " << b;
                }
            }

            std::printf ("quality %d, %s: %d blocks above 0 dBFS after the restore\n", quality, text, loudBlocks);
        }
    }
}
