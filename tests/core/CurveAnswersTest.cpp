/*
 * Checks the processor's answers on curves, spectra and meters against values the test works out
 * itself or reads straight from the two mono engines. Settings go in with set() and applyAll(),
 * questions with sendControl(), and answers come back through getData(). The response curves are
 * answered only while they are marked out of date, so a reader raises that flag first, and the
 * frequencies must have been sent before. The dual mono cases fix dualMonoSeed, because the
 * calibrated settings of the two sides follow from it and the expected values have to be
 * repeatable.
 */
#include "ProductProcessorFixture.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

/*  What the processor answers about the equaliser's curves: in "Dual Mono*" the two mono engines
    combined, each with its own calibrated settings; and, with "Auto Gain" on, curves that carry
    the factor that makes their C-weighted level 0 dB, in every quality. */

namespace curveanswers
{
using namespace ProductParams;

// Besides preparing the processor, this rate turns the frequencies the live engine stores as
// fractions of it back into Hz.
constexpr double answerRate = 48000.0;
constexpr double pi = 3.141592653589793;

class CurveAnswersTest : public ProductProcessorFixture
{
protected:
    CurveAnswersTest()
    {
        processor.refreshThread.stop(); // "Live" designs stay where the test put them
        // In JUCE, prepareToPlay does not itself set the channel counts or the rate the processor
        // reports, so they are set here first, with the same rate and block size.
        processor.setPlayConfigDetails (2, 2, answerRate, 512);
        processor.prepareToPlay (answerRate, 512);
    }

    /** Every band and filter active, with settings that shape the whole range. */
    void shapeEverything()
    {
        // Auto gain, saturation, quality and channel mode are left alone here, so a test may set
        // them before or after this call. The high band's gain does go back to 9 dB, which undoes
        // the change a previous case made.
        set (lowBandBypassParam, 0.0);
        set (lowBandGainParam, 6.0);
        set (lowBandFreqParam, 120.0);
        set (midBandBypassParam, 0.0);
        set (midBandGainParam, -7.0);
        set (midBandFreqParam, 1500.0);
        set (highBandBypassParam, 0.0);
        set (highBandGainParam, 9.0);
        set (highBandFreqParam, 8000.0);
        set (tiltBypassParam, 0.0);
        set (tiltValueParam, 2.0);
        set (hpBypassParam, 0.0);
        set (hpFreqParam, 60.0);
        set (lpBypassParam, 0.0);
        set (lpFreqParam, 14000.0);
        applyAll();
    }

    // Sets the points at which the response curves are answered. The answer does not carry these
    // frequencies, so the caller has to keep the list and read its levels back in the same order.
    void sendFrequencies (const std::vector<double>& hz)
    {
        juce::Array<juce::var> list;

        for (double f : hz)
            list.add (f);

        processor.sendControl (curveFrequenciesCommand, list);
    }

    /** The response curves of id 8 after command 2, as first and second levels. */
    void readCurves (std::vector<double>& whole, std::vector<double>& beforeFilters, size_t points)
    {
        // Without this the second of two reads in a row would get a void answer, since reading the
        // curves lowers the flag.
        processor.sendControl (responseCurvesOutOfDateCommand, {});
        const auto answer = processor.getData (responseCurvesData);
        // ASSERT_TRUE leaves the function with a plain return, which is why this helper is void
        // and hands its results back through references.
        ASSERT_TRUE (answer.isArray());
        whole.clear();
        beforeFilters.clear();

        // The answer holds 512 pairs whatever number of frequencies was sent, so only the first
        // ones, as many as were sent, mean anything.
        for (size_t i = 0; i < points; ++i)
        {
            whole.push_back ((double) answer[(int) i][0]);
            beforeFilters.push_back ((double) answer[(int) i][1]);
        }
    }

    // Flattens an answer so that it can be compared number by number with what an engine writes:
    // [[1, 2], [3, 4]] becomes 1, 2, 3, 4, and a plain list stays as it is. An answer that is no
    // array, such as a single meter value or void, gives an empty list.
    static std::vector<double> numbers (const juce::var& answer)
    {
        std::vector<double> values;

        if (auto* array = answer.getArray())
        {
            for (const auto& v : *array)
            {
                if (auto* pair = v.getArray())
                    values.insert (values.end(), { (double) (*pair)[0], (double) (*pair)[1] });
                else
                    values.push_back ((double) v);
            }
        }

        return values;
    }
};

//==============================================================================
// C-weighted level, from the weighting's definition: 31 third-octave points from 20 Hz, weights
// |C|^2 / f, the trapezoid rule over linear frequency, normalised to a flat response.

std::vector<double> weightingFrequencies()
{
    std::vector<double> hz;

    // Dividing by 3.0 keeps the thirds of an octave, which an integer division would drop. The
    // last point is 20 * 2^10 = 20480 Hz.
    for (int i = 0; i <= 30; ++i)
        hz.push_back (20.0 * std::pow (2.0, i / 3.0));

    return hz;
}

// Expects one level for each of the 31 weighting frequencies, in that order. A curve that is 0 dB
// throughout makes both sums equal and gives 0 dB; one that is 6 dB throughout gives 6 dB.
double cWeightedLevelDb (const std::vector<double>& levelsDb)
{
    const auto hz = weightingFrequencies();
    double weighted = 0.0, flat = 0.0;
    double previousWeighted = 0.0, previousFlat = 0.0;

    for (size_t i = 0; i < hz.size(); ++i)
    {
        const std::complex<double> s (0.0, 2.0 * pi * hz[i]);
        // The constant in front scales both sums alike and cancels in their ratio, so it has no
        // effect on the result.
        const auto c = 5917970000.0 * s * s / ((s + 129.4) * (s + 129.4) * (s + 76655.0) * (s + 76655.0));
        const double weight = std::norm (c) / hz[i];
        // Levels are in dB, so dividing by 10 gives power, which matches the squared magnitude
        // that std::norm returns for the weight.
        const double p = std::pow (10.0, levelsDb[i] / 10.0) * weight;

        // The first point only supplies the left edge of the first trapezoid; 31 points make 30 of
        // them.
        if (i > 0)
        {
            weighted += (hz[i] - hz[i - 1]) / 2.0 * (previousWeighted + p);
            flat += (hz[i] - hz[i - 1]) / 2.0 * (previousFlat + weight);
        }

        previousWeighted = p;
        previousFlat = weight;
    }

    return 10.0 * std::log10 (weighted / flat);
}

//==============================================================================
TEST_F (CurveAnswersTest, WithAutoGainTheCurveBeforeTheFiltersHasACWeightedLevelOfZero)
{
    struct Case
    {
        int quality, mode;
    };

    const Case cases[] = { { qualityFull, channelStereo }, { qualityEco, channelStereo }, { qualityLive, channelStereo },
                           { qualityLive, channelMono },   { qualityLive, channelDualMono }, { qualityEco, channelDualMono } };

    // These have to be the very points cWeightedLevelDb assumes, as it pairs levels with
    // frequencies by index alone.
    sendFrequencies (weightingFrequencies());
    set (autoGainParam, 1.0);
    processor.dualMonoSeed = 4711;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "quality " << c.quality << ", mode " << c.mode);
        // In "Dual Mono*" the answer is the mean of two curves, each at 0 dB, whose calibrated
        // settings differ a little: the mean's level lies a few thousandths of a dB below 0.
        const double tolerance = c.mode == channelDualMono ? 0.02 : 0.005;
        set (qualityParam, c.quality);
        setChannelMode (c.mode, false);
        shapeEverything();
        processor.setQuality (c.quality);
        applyAll();

        std::vector<double> whole, beforeFilters, wholeOff, beforeFiltersOff;
        readCurves (whole, beforeFilters, 31);
        // Only the curve before the filters is held to 0 dB. The high-pass and low-pass are active
        // as well, and what they remove is not made up for.
        EXPECT_NEAR (cWeightedLevelDb (beforeFilters), 0.0, tolerance);

        // A change the "Live" path has not rebuilt yet shows at once, normalised again.
        set (highBandGainParam, -12.0);
        applyAll();
        readCurves (whole, beforeFilters, 31);
        EXPECT_NEAR (cWeightedLevelDb (beforeFilters), 0.0, tolerance);

        // Without auto gain the same settings are louder or softer by the factor, at every point.
        set (autoGainParam, 0.0);
        applyAll();
        readCurves (wholeOff, beforeFiltersOff, 31);
        // The factor is the level with its sign turned: if the curve without auto gain has a level
        // of +2 dB, auto gain has to lower each point by 2 dB.
        const double factorDb = -cWeightedLevelDb (beforeFiltersOff);
        // With a factor near 0 dB the comparison below would pass even if auto gain did nothing.
        EXPECT_GT (std::abs (factorDb), 0.5) << "the settings change the loudness";

        for (size_t i = 0; i < 31; ++i)
        {
            // The same factor is expected on both curves, although it is worked out from the one
            // before the filters only.
            EXPECT_NEAR (whole[i], wholeOff[i] + factorDb, 0.01) << i;
            EXPECT_NEAR (beforeFilters[i], beforeFiltersOff[i] + factorDb, 0.01) << i;
        }

        // shapeEverything() does not touch auto gain, so without this the next case would run with
        // it off.
        set (autoGainParam, 1.0);
        set (highBandGainParam, 9.0);
        applyAll();
    }
}

//==============================================================================
TEST_F (CurveAnswersTest, DualMonoAnswersAreTheMeanOfBothMonoEngines)
{
    setChannelMode (channelDualMono, false);
    processor.dualMonoSeed = 4711;
    shapeEverything();
    set (outSatModelParam, saturationMellow);
    set (eqSatParam, 1.0);
    set (showFFTAnalyzerParam, 1.0); // the analysers see the input
    applyAll();
    processor.sendControl (learningCommand, true);

    std::vector<double> hz;

    // 40 points evenly spaced on a logarithmic scale, from 20 Hz at i = 0 to 20 * 1000 = 20000 Hz
    // at i = 39.
    for (int i = 0; i < 40; ++i)
        hz.push_back (20.0 * std::pow (1000.0, i / 39.0));

    sendFrequencies (hz);

    // Different material on each side, so the analysers and meters differ too.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on each run.
    juce::Random random (5);

    // 200 blocks of 512 samples are about 2.1 s of audio. processBlock writes its output into the
    // same buffer, so both channels are filled anew before each call.
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            // Time counts on across blocks, so the sine has no jump at a block's edge that would
            // spread its spectrum.
            const double t = (block * 512 + i) / answerRate;
            buffer.setSample (0, i, (float) (0.9 * std::sin (2.0 * pi * 200.0 * t)));
            buffer.setSample (1, i, (float) (0.05 * (random.nextFloat() - 0.5f)));
        }

        processor.processBlock (buffer, midi);
    }

    auto& mono1 = processor.eqDsp.mono1();
    auto& mono2 = processor.eqDsp.mono2();

    // Pairs a data id with a way to read the same quantity directly from one engine, flattened in
    // the order numbers() produces.
    struct Case
    {
        int id;
        std::function<std::vector<double> (EQEngine<double>&)> ofEngine;
    };

    const auto meter = [] (EQEngine<double>& e, bool output)
    {
        const auto& s = e.getProcessingNetwork().saturation;
        return std::vector<double> { output ? s.outputStageMeter[0] : s.eqSaturationMeter[0] };
    };

    const Case cases[] = {
        { displaySpectrumData, [] (EQEngine<double>& e)
          {
              std::vector<double> v (e.analyser.getDisplayFrequencies().size());
              e.analyser.getDisplaySpectrumDb (v.data());
              return v;
          } },
        { learnedSpectrumData, [] (EQEngine<double>& e)
          {
              std::vector<double> v (e.analyser.getLearnFrequencies().size());
              e.analyser.getLearnedSpectrum (v.data());
              return v;
          } },
        { responseCurvesData, [&hz] (EQEngine<double>& e)
          {
              // Two levels for each frequency, side by side like the pairs of the processor's
              // answer: 80 numbers for 40 frequencies.
              std::vector<double> v (2 * hz.size());
              e.getResponseCurves (v.data(), hz.size());
              return v;
          } },
        { learnGridCurveData, [] (EQEngine<double>& e)
          {
              std::vector<double> v (63);
              e.getMagnitudeCurveDb (v.data(), 63);
              return v;
          } },
        { outputSaturationMeterData, [meter] (EQEngine<double>& e) { return meter (e, true); } },
        { eqSaturationMeterData, [meter] (EQEngine<double>& e) { return meter (e, false); } },
    };

    // With a mono input mono #1 alone answers.
    for (const bool monoInput : { false, true })
    {
        if (monoInput)
            setChannelMode (channelDualMono, true);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "id " << c.id << ", mono input " << monoInput);
            // Raised again for each case, since an earlier read of the response curves has taken
            // the flag down.
            processor.sendControl (responseCurvesOutOfDateCommand, {});
            processor.sendControl (learnGridCurveOutOfDateCommand, {});
            const auto left = c.ofEngine (mono1);
            const auto right = c.ofEngine (mono2);
            auto answer = numbers (processor.getData (c.id));

            // Cuts the 1024 numbers of the 512 pairs down to the 80 the engine wrote.
            if (c.id == responseCurvesData)
                answer.resize (left.size()); // 512 pairs, the rest zeros
            else if (answer.empty())
                answer.push_back ((double) processor.getData (c.id));

            ASSERT_EQ (answer.size(), left.size());
            double largestSideDifference = 0.0;

            for (size_t i = 0; i < left.size(); ++i)
            {
                // The mean is taken of the numbers as answered, not of the powers behind them: -6
                // on the left and -2 on the right must give -4, or -6 with a mono input.
                EXPECT_NEAR (answer[i], monoInput ? left[i] : 0.5 * (left[i] + right[i]), 1e-9) << i;
                largestSideDifference = std::max (largestSideDifference, std::abs (left[i] - right[i]));
            }

            EXPECT_GT (largestSideDifference, 1e-3) << "the two sides must differ for the answer to show which it takes";
        }
    }

    // Back to two inputs, so that both engines take part in the flag check below.
    setChannelMode (channelDualMono, false);

    // Reading a curve takes mono #2's flag along with mono #1's.
    processor.sendControl (responseCurvesOutOfDateCommand, {});
    EXPECT_TRUE (processor.getData (responseCurvesData).isArray());
    EXPECT_FALSE (mono1.responseCurvesOutOfDate.load());
    EXPECT_FALSE (mono2.responseCurvesOutOfDate.load());
    EXPECT_TRUE (processor.getData (responseCurvesData).isVoid());
}

//==============================================================================
TEST_F (CurveAnswersTest, DualMonoFiltersGetTheirOwnCalibratedFrequencies)
{
    // minimum and maximum are the limits in Hz handed to the calibration together with the knob's
    // value hz; mode is the filter's own mode, not the channel mode.
    struct Case
    {
        bool highPass;
        int mode;
        double hz, minimum, maximum;
        bool monoInput;
        int quality;
    };

    const Case cases[] = {
        { true, highPassNormal, 60.0, 10.0, 350.0, false, qualityFull },
        { true, highPassBump, 10.0, 10.0, 350.0, false, qualityEco },
        { true, highPassNormal, 350.0, 10.0, 350.0, true, qualityFull },
        { false, lowPassSteep, 9000.0, 2500.0, 40000.0, false, qualityFull },
        { false, lowPassSmooth, 2500.0, 2500.0, 40000.0, true, qualityEco },
        { false, lowPassSteep, 20000.0, 2500.0, 40000.0, false, qualityLive },
        { true, highPassBump, 120.0, 10.0, 350.0, false, qualityLive },
        { false, lowPassSteep, 40000.0, 2500.0, 40000.0, false, qualityLive }, // one side above the range
        { false, lowPassSteep, 40000.0, 2500.0, 40000.0, false, qualityEco },
    };

    processor.dualMonoSeed = 9876543;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.highPass ? "high-pass " : "low-pass ") << c.hz << " Hz, mono input " << c.monoInput
                                         << ", quality " << c.quality);
        set (qualityParam, c.quality);
        processor.setQuality (c.quality);
        // Passing through stereo makes each case enter Dual Mono from the same mode, whatever the
        // case before it left behind.
        setChannelMode (channelStereo, false);
        setChannelMode (channelDualMono, c.monoInput);
        set (c.highPass ? hpBypassParam : lpBypassParam, 0.0);
        set (c.highPass ? hpModeParam : lpModeParam, c.mode);
        set (c.highPass ? hpFreqParam : lpFreqParam, c.hz);
        applyAll();

        double first = 0.0, second = 0.0;
        // The expected frequencies come from the same calibration set and the same seed as the
        // processor's, so the number here must stay equal to dualMonoSeed above.
        evaluateCalibrationSet (first, second, processor.calibrationSets[c.highPass ? calibrationHighPassFrequency : calibrationLowPassFrequency],
                                9876543, true, c.hz, c.minimum, c.maximum);
        // If both sides had the same frequency, the checks could not tell whether the engines had
        // been swapped.
        ASSERT_NE (first, second);
        // The symmetry is one of ratios: a knob at 60 Hz with sides at 75 and 48 Hz gives 75 * 48
        // = 3600 = 60 * 60. For a knob at its upper limit this holds only if the higher side is
        // not cut off at that limit.
        ASSERT_NEAR (first * second, c.hz * c.hz, 1e-6 * c.hz * c.hz) << "symmetric around the knob";

        // Each engine carries the filter designed at its own frequency: the same design on a fresh
        // network at that frequency gives the same response.
        const auto expectDesignedAt = [&] (EQEngine<double>& engine, double expectedHz)
        {
            const bool live = c.quality == qualityLive;
            const auto& network = live ? engine.liveEngine.designNetwork : engine.mainDesign;

            if (live)
            {
                const auto& stored = engine.liveEngine.stored;
                EXPECT_NEAR ((c.highPass ? stored.highPassFrequency : stored.lowPassFrequency) * answerRate, expectedHz, 1e-6 * expectedHz);
            }

            EQFilterNetwork<double> reference;
            // Copying the engine's network brings its other settings along, so a difference in the
            // response can come only from the filter redesigned below.
            reference.copyFrom (network);
            // The design calls take the frequency as a fraction of the engine's processing rate,
            // not of the host's rate.
            const double f = expectedHz / engine.getProcessingRate();

            if (c.highPass)
                reference.designHighPass (true, c.mode, f);
            else
                reference.designLowPass (true, c.mode, f);

            FrequencyGrid grid;
            // One point at the filter's frequency and one an octave to each side, where a shifted
            // filter shows in the response.
            grid.build (std::vector<double> { 0.5 * expectedHz, expectedHz, 2.0 * expectedHz }, network.sampleRate);
            std::vector<Complex> actual (3), expected (3);
            network.computeResponse (grid, actual.data(), nullptr, 3, true, live);
            reference.computeResponse (grid, expected.data(), nullptr, 3, true, live);

            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR (std::abs (actual[i] - expected[i]), 0.0, 1e-9) << i;
        };

        if (c.monoInput)
        {
            // With a mono input one engine stands for both sides and gets the arithmetic mean of
            // their frequencies: 75 and 48 Hz would give 61.5 Hz, slightly above the knob's 60 Hz.
            expectDesignedAt (processor.eqDsp.mono1(), 0.5 * (first + second));
        }
        else
        {
            expectDesignedAt (processor.eqDsp.mono1(), first);
            expectDesignedAt (processor.eqDsp.mono2(), second);
        }
    }
}
} // namespace curveanswers
