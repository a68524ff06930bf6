#include "ProductProcessorFixture.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ProductParams;

class ParameterApplicationTest : public ProductProcessorFixture
{
protected:
    ParameterApplicationTest()
    {
        processor.refreshThread.stop(); // "Live" designs stay where the test can see them
        applyAll();
    }

    void setChannelMode (int mode, bool monoInput)
    {
        processor.eqDsp.monoInput = monoInput;
        set (modeParam, mode);
        applyAll();
    }

    bool anyMarked (uint32_t bits)
    {
        for (int i = 0; i < parameterCount; ++i)
            if (param (i).hasChanged (bits))
                return true;

        return false;
    }

    bool allMarked (uint32_t bits)
    {
        for (int i = 0; i < parameterCount; ++i)
            if (! param (i).hasChanged (bits))
                return false;

        return true;
    }

    void clearEngineBits()
    {
        for (int i = 0; i < parameterCount; ++i)
            param (i).checkAndClearChanged (Parameter::engineChange);
    }

    /** The mid band's settings as a main network was last designed with them. */
    template <typename Engine>
    static BandParams midBand (Engine& engine) { return engine.mainDesign.scope.bandParams[1]; }
};

//==============================================================================
TEST_F (ParameterApplicationTest, ABandChangeReachesExactlyTheEnginesInUse)
{
    struct Case
    {
        int mode;
        bool monoInput;
        bool stereo, mono1, mono2;
    };

    const Case cases[] = {
        { channelStereo, false, true, false, false },
        { channelStereo, true, false, true, false },
        { channelMono, false, false, true, false },
        { channelSum, false, false, true, false },
        { channelRight, false, false, true, false },
        { channelDualMono, false, false, true, true },
        { channelDualMono, true, false, true, false },
    };

    double gainDb = 1.0;

    for (const auto& c : cases)
    {
        setChannelMode (c.mode, c.monoInput);
        const auto before = std::make_tuple (midBand (processor.eqDsp.stereoEngine()).gain, midBand (processor.eqDsp.mono1()).gain,
                                             midBand (processor.eqDsp.mono2()).gain);
        gainDb += 1.0;
        set (midBandGainParam, gainDb);
        applyAll();

        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", mono input " << c.monoInput);
        EXPECT_EQ (midBand (processor.eqDsp.stereoEngine()).gain != std::get<0> (before), c.stereo);
        EXPECT_EQ (midBand (processor.eqDsp.mono1()).gain != std::get<1> (before), c.mono1);
        EXPECT_EQ (midBand (processor.eqDsp.mono2()).gain != std::get<2> (before), c.mono2);
    }

    // Outside "Dual Mono*" the value arrives as it is: the gain linear, the frequency normalised to
    // the processing rate.
    setChannelMode (channelStereo, false);
    set (midBandFreqParam, 1000.0);
    applyAll();
    const auto& engine = processor.eqDsp.stereoEngine();
    EXPECT_NEAR (midBand (engine).gain, std::pow (10.0, gainDb / 20.0), 1e-12);
    EXPECT_NEAR (midBand (engine).frequency, 1000.0 / engine.getProcessingRate(), 1e-15);
}

TEST_F (ParameterApplicationTest, OneMemberAppliesItsWholeGroup)
{
    set (midBandGainParam, 4.0);
    set (midBandFreqParam, 800.0);
    set (midBandShapeParam, 1.0);
    set (midBandBypassParam, 0.0);
    set (tiltValueParam, 2.0);
    set (tiltTypeParam, 1.0);
    set (outSatModelParam, saturationToasted);
    set (outSatDriveParam, 18.0);

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.parameterChanged (midBandGainParam);
        processor.parameterChanged (tiltFreqParam);
        processor.parameterChanged (outSatModelParam);
    }

    for (int index : { midBandGainParam, midBandFreqParam, midBandShapeParam, midBandBypassParam, tiltFreqParam, tiltValueParam,
                       tiltBypassParam, tiltTypeParam, outSatModelParam, outSatDriveParam })
        EXPECT_FALSE (param (index).hasChanged (Parameter::engineChange)) << "index " << index;

    auto& network = processor.eqDsp.stereoEngine().mainDesign;
    EXPECT_EQ (network.scope.bandParams[1].type, 1);
    EXPECT_TRUE (network.tiltOn);

    // A model and its drive arrive in one call: a program's new drive never reaches the network
    // before or after its model.
    EXPECT_EQ (network.saturation.outputModel, saturationToasted);
    EXPECT_NEAR (network.saturation.outputDrive, 1.995 * std::pow (10.0, 18.0 / 20.0), 1e-9);
}

TEST_F (ParameterApplicationTest, LiveTakesValuesThroughItsDesignNetwork)
{
    set (qualityParam, qualityLive);
    applyAll();
    ASSERT_EQ (processor.eqDsp.stereoEngine().quality, qualityLive);

    auto& engine = processor.eqDsp.stereoEngine();
    const double mainGainBefore = midBand (engine).gain;
    engine.liveEngine.dirty = false;
    engine.responseCurvesOutOfDate = false;

    set (midBandGainParam, 5.0);
    set (eqSatParam, 1.0);
    set (outSatModelParam, saturationMellow);
    set (outSatDriveParam, 12.0);
    set (autoGainParam, 0.0);
    set (lowBandLagParam, 1.0);
    applyAll();

    const auto& live = engine.liveEngine;
    EXPECT_NEAR (live.stored.bands[1].gain, std::pow (10.0, 5.0 / 20.0), 1e-12);
    EXPECT_TRUE (live.stored.eqSaturationOn && live.designNetwork.saturation.eqSaturationOn);
    EXPECT_EQ (live.designNetwork.saturation.outputModel, saturationMellow);
    EXPECT_NEAR (live.designNetwork.saturation.outputDrive, 1.995 * std::pow (10.0, 12.0 / 20.0), 1e-9);
    EXPECT_FALSE (live.designNetwork.autoGainOn);
    EXPECT_TRUE (live.stored.lagOn && live.designNetwork.lagOn);
    EXPECT_TRUE (live.dirty);
    EXPECT_TRUE (engine.responseCurvesOutOfDate);

    EXPECT_EQ (midBand (engine).gain, mainGainBefore) << "the main network is left alone";
    EXPECT_FALSE (engine.mainNetwork.saturation.eqSaturationOn);
}

TEST_F (ParameterApplicationTest, MovingTheOutputGainMeasuresNothingAgain)
{
    // Automated, the output gain reaches the engines at every block: the display draws it, but
    // neither the response auto gain measures nor "Live"'s kernel depends on it.
    set (autoGainParam, 1.0);

    for (const int quality : { qualityFull, qualityEco, qualityLive })
    {
        SCOPED_TRACE (testing::Message() << "quality " << quality);
        set (qualityParam, quality);
        applyAll();
        auto& engine = processor.eqDsp.stereoEngine();
        ASSERT_EQ (engine.quality, quality);

        engine.liveEngine.dirty = false;
        const double measured = engine.mainNetwork.autoGainFactor;
        engine.mainNetwork.autoGainFactor = 0.5 * measured; // stays so unless measured again

        for (const double db : { -3.0, 2.5, 6.0 })
        {
            engine.responseCurvesOutOfDate = false;
            set (outGainParam, db);
            applyAll();
            EXPECT_NEAR (engine.outputGain, std::pow (10.0, db / 20.0), 1e-12);
            EXPECT_TRUE (engine.responseCurvesOutOfDate) << "the display's curves carry the output gain";
        }

        EXPECT_FALSE (engine.liveEngine.dirty) << "a new kernel for the output gain";
        EXPECT_EQ (engine.mainNetwork.autoGainFactor, 0.5 * measured) << "measured again for the output gain";
        engine.mainNetwork.autoGainFactor = measured;

        // The switch itself is measured again ("Live": by its next kernel).
        set (autoGainParam, 0.0);
        applyAll();
        EXPECT_FALSE (quality == qualityLive ? engine.liveEngine.designNetwork.autoGainOn : engine.mainNetwork.autoGainOn);
        EXPECT_EQ (engine.liveEngine.dirty, quality == qualityLive);
        set (autoGainParam, 1.0);
        applyAll();
    }
}

TEST_F (ParameterApplicationTest, SettingsWithoutAFrequencyReachTheMainNetwork)
{
    set (eqSatParam, 1.0);
    set (outSatModelParam, saturationFunky);
    set (outSatDriveParam, 0.0);
    set (outGainParam, -6.0);
    set (autoGainParam, 1.0);
    set (lowBandLagParam, 1.0);
    set (showFFTAnalyzerParam, 2.0);
    set (bypassParam, 1.0);
    applyAll();

    const auto& engine = processor.eqDsp.stereoEngine();
    EXPECT_TRUE (engine.mainNetwork.saturation.eqSaturationOn);
    EXPECT_EQ (engine.mainNetwork.saturation.outputModel, saturationFunky);
    EXPECT_NEAR (engine.mainNetwork.saturation.outputDrive, 1.995, 1e-12);
    EXPECT_NEAR (engine.outputGain, std::pow (10.0, -6.0 / 20.0), 1e-12);
    EXPECT_TRUE (engine.mainNetwork.autoGainOn);
    EXPECT_TRUE (engine.mainNetwork.lagOn);
    EXPECT_EQ (processor.analyserMode, 2);
    EXPECT_TRUE (engine.forcedBypass);
    EXPECT_TRUE (engine.bypassState);
    EXPECT_FALSE (processor.eqDsp.mono1().forcedBypass) << "not in use";

    // The lag reaches the main network's band with the low band's next design.
    set (lowBandLagParam, 0.0);
    clearEngineBits();
    set (lowBandLagParam, 1.0);
    const juce::ScopedLock sl (processor.getCallbackLock());
    processor.parameterChanged (lowBandLagParam);
    EXPECT_TRUE (param (lowBandFreqParam).hasChanged (Parameter::engineChange));
}

TEST_F (ParameterApplicationTest, EveryChangeButTheBypassRestartsTheOutputPeak)
{
    const juce::ScopedLock sl (processor.getCallbackLock());

    for (int index : { (int) bypassParam, (int) midBandGainParam, (int) displayScaleParam, 40 })
    {
        processor.outputPeak = 0.5;
        processor.parameterChanged (index);
        EXPECT_EQ (processor.outputPeak, index == bypassParam ? 0.5 : 0.0) << "index " << index;
    }
}

TEST_F (ParameterApplicationTest, ChannelModeChangesApplyEverythingToTheEnginesTakingOverAtOnce)
{
    // A mode's engines carry every current setting before the next block: a value changed just
    // before the switch reaches them with it, and nothing is left for later blocks, whichever
    // engines take over (also between the modes that all process through mono #1).
    const std::pair<int, int> cases[] = {
        { channelMono, channelSum },      { channelSum, channelDiff },       { channelSum, channelLeft },
        { channelMono, channelStereo },   { channelStereo, channelDiff },    { channelMono, channelDualMono },
        { channelDualMono, channelStereo }, { channelDualMono, channelMono }, { channelRight, channelDualMono },
    };

    double gainDb = 1.0;

    for (const auto& [from, to] : cases)
    {
        SCOPED_TRACE (testing::Message() << from << " to " << to);
        setChannelMode (from, false);
        gainDb += 1.0;
        set (midBandGainParam, gainDb); // not applied yet
        set (modeParam, to);
        param (modeParam).checkAndClearChanged (Parameter::engineChange);

        {
            const juce::ScopedLock sl (processor.getCallbackLock());
            processor.parameterChanged (modeParam);
        }

        EXPECT_EQ (processor.eqDsp.channelMode.load(), to);
        EXPECT_EQ (processor.eqDsp.modeInUse(), to);
        EXPECT_FALSE (anyMarked (Parameter::engineChange));

        if (to == channelStereo)
        {
            EXPECT_NEAR (midBand (processor.eqDsp.stereoEngine()).gain, testenv::gainOf (gainDb), 1e-12);
        }
        else if (to != channelDualMono)
        {
            EXPECT_NEAR (midBand (processor.eqDsp.mono1()).gain, testenv::gainOf (gainDb), 1e-12);
        }
    }

    // The mode in use asked for again applies nothing.
    setChannelMode (channelMono, false);
    set (midBandGainParam, 9.0);
    set (modeParam, channelMono);
    param (modeParam).checkAndClearChanged (Parameter::engineChange);

    {
        const juce::ScopedLock sl (processor.getCallbackLock());
        processor.parameterChanged (modeParam);
    }

    EXPECT_TRUE (param (midBandGainParam).hasChanged (Parameter::engineChange));
}

TEST_F (ParameterApplicationTest, DualMonoGivesEachChannelItsOwnCalibratedValues)
{
    setChannelMode (channelDualMono, false);
    processor.dualMonoSeed = 1234;
    set (midBandGainParam, 6.0);
    set (midBandFreqParam, 1000.0);
    set (hpBypassParam, 0.0);
    set (hpFreqParam, 100.0);
    applyAll();

    auto& mono1 = processor.eqDsp.mono1();
    auto& mono2 = processor.eqDsp.mono2();
    const double rate = mono1.getProcessingRate();
    const auto left = midBand (mono1), right = midBand (mono2);

    EXPECT_NE (left.gain, right.gain);
    EXPECT_NE (left.frequency, right.frequency);
    EXPECT_NEAR (std::sqrt (left.frequency * right.frequency) * rate, 1000.0, 1e-6) << "symmetric around the knob, logarithmically";
    EXPECT_NEAR (20.0 * std::log10 (left.gain), 6.0, 1.5);
    EXPECT_NEAR (20.0 * std::log10 (right.gain), 6.0, 1.5);

    // Another seed, another pair.
    processor.dualMonoSeed = 4321;
    set (midBandGainParam, 6.0);
    param (midBandGainParam).setChanged (Parameter::engineChange);
    applyAll();
    EXPECT_TRUE (midBand (mono1).gain != left.gain || midBand (mono2).gain != right.gain);

    // A mono input: mono #1 alone, with the mean of the pair.
    double gains[2], hz[2];
    evaluateCalibrationSet (gains[0], gains[1], processor.calibrationSets[calibrationMidGain], 4321, false, 6.0, -18.0, 18.0);
    evaluateCalibrationSet (hz[0], hz[1], processor.calibrationSets[calibrationMidFrequency], 4321, true, 1000.0, 100.0, 10000.0);
    processor.eqDsp.monoInput = true;
    param (midBandGainParam).setChanged (Parameter::engineChange);
    applyAll();
    EXPECT_NEAR (midBand (mono1).gain, 0.5 * (std::pow (10.0, gains[0] / 20.0) + std::pow (10.0, gains[1] / 20.0)), 1e-9);
    EXPECT_NEAR (midBand (mono1).frequency * rate, 0.5 * (hz[0] + hz[1]), 1e-6);
}

//==============================================================================
TEST_F (ParameterApplicationTest, QualityChangesReapplyWhatTheOtherPlaceNeeds)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    clearEngineBits();

    processor.setQuality (qualityFull);
    EXPECT_FALSE (anyMarked (Parameter::engineChange)) << "already in force";
    EXPECT_FALSE (processor.latencyChanged);

    // The rate-dependent parameters are designed anew for the new quality before its first block.
    set (midBandGainParam, 5.0);
    set (qualityParam, qualityEco); // what the quality parameter applies
    processor.setQuality (qualityEco);
    EXPECT_FALSE (anyMarked (Parameter::engineChange));
    EXPECT_NEAR (midBand (processor.eqDsp.stereoEngine()).gain, std::pow (10.0, 5.0 / 20.0), 1e-12);
    EXPECT_EQ (processor.eqDsp.mono2().quality, qualityEco);
    EXPECT_EQ (processor.eqDsp.stereoEngine().latency, 16u);

    // A plain host while prepared: the new latency waits for the next preparation.
    EXPECT_EQ (processor.getLatencySamples(), 183);
    EXPECT_TRUE (processor.latencyChanged);
    EXPECT_EQ (processor.reportedLatency.load(), 16);

    // "Live" keeps its own designs: entering it, every parameter is designed there, and the
    // current slot plays them from the first block, not what "Live" held when it was last left.
    set (midBandGainParam, 6.0);
    applyAll();
    set (qualityParam, qualityLive); // what the quality parameter applies
    processor.setQuality (qualityLive);
    EXPECT_FALSE (anyMarked (Parameter::engineChange));
    auto& live = processor.eqDsp.stereoEngine().liveEngine;
    EXPECT_NEAR (live.stored.bands[1].gain, std::pow (10.0, 6.0 / 20.0), 1e-12);
    EXPECT_NEAR (live.snapshot.bands[1].gain, std::pow (10.0, 6.0 / 20.0), 1e-12);
    EXPECT_FALSE (live.ready.load());
    EXPECT_FALSE (live.dirty.load());

    // Leaving it, the main networks take every parameter again, also those changed meanwhile.
    set (midBandGainParam, -4.0);
    applyAll();
    set (qualityParam, qualityFull);
    processor.setQuality (qualityFull);
    EXPECT_FALSE (anyMarked (Parameter::engineChange));
    EXPECT_NEAR (midBand (processor.eqDsp.stereoEngine()).gain, std::pow (10.0, -4.0 / 20.0), 1e-12);

    set (qualityParam, qualityEco);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 16);
    EXPECT_FALSE (processor.latencyChanged);
}

TEST_F (ParameterApplicationTest, UnderLv2TheAudioThreadHandsANewLatencyToTheWrapper)
{
    // JUCE's LV2 wrapper reads the framework's latency after each block on the audio thread: a
    // change made elsewhere waits for the next block there, and is set by that block.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    SarnivoTemplateAudioProcessor lv2;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    lv2.setPlayConfigDetails (2, 2, 48000.0, 256);
    lv2.prepareToPlay (48000.0, 256);
    ASSERT_EQ (lv2.getLatencySamples(), 183);

    lv2.setQuality (qualityEco);
    EXPECT_EQ (lv2.getLatencySamples(), 183);
    EXPECT_EQ (lv2.getAnnouncedLatency(), 16);
    EXPECT_FALSE (lv2.latencyChanged);

    juce::AudioBuffer<float> block (2, 256);
    block.clear();
    juce::MidiBuffer midi;
    lv2.processBlock (block, midi);
    EXPECT_EQ (lv2.getLatencySamples(), 16);

    // A preparation (the parameter says "Full") sets the latency itself; a value still waiting
    // is dropped.
    lv2.setQuality (qualityLive);
    lv2.releaseResources();
    lv2.prepareToPlay (48000.0, 256);
    EXPECT_EQ (lv2.getLatencySamples(), 183);
    lv2.processBlock (block, midi);
    EXPECT_EQ (lv2.getLatencySamples(), 183);
}

TEST_F (ParameterApplicationTest, OfflineRenderingWithHighestQualityRunsFull)
{
    processor.paramController.setSetting ("rendering", "always_highest_quality", "yes");
    set (qualityParam, qualityLive);
    processor.setPlayConfigDetails (2, 2, 44100.0, 256);

    processor.setNonRealtime (true);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.eqDsp.stereoEngine().quality, qualityFull);
    EXPECT_EQ (processor.getLatencySamples(), 183);

    // The parameter applied again while rendering still runs "Full".
    param (qualityParam).setChanged (Parameter::engineChange);
    applyAll();
    EXPECT_EQ (processor.eqDsp.stereoEngine().quality, qualityFull);

    processor.setNonRealtime (false);
    processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (processor.eqDsp.stereoEngine().quality, qualityLive);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST_F (ParameterApplicationTest, TheTailIsTheLatencyOfTheEngineInUse)
{
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 183.0 / 48000.0);

    // Give the stereo engine alone another latency: the tail follows the engine in use.
    processor.eqDsp.stereoEngine().latency = 7;
    setChannelMode (channelStereo, false);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 7.0 / 48000.0);
    setChannelMode (channelStereo, true);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 183.0 / 48000.0);
    setChannelMode (channelDualMono, false);
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 183.0 / 48000.0);
}
} // namespace
