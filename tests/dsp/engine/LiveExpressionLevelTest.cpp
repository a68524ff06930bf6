#include "dsp/engine/EQEngine.h"

#include "EngineTestBlocks.h"
#include "support/TestMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <vector>

/*  A custom model's filters in "Live" against "Full", at the ends of what a text may make: corners
    at 10 Hz and 40 kHz, Q from 0.1 to 40, gains to +-60 dB. "Live" runs the sections at the host
    rate and its kernel puts the prototypes' shape back; "Full" runs them oversampled. Measured on
    what plays: the settled level of tones from 10 Hz to 20 kHz, and the peak on noise. */

namespace liveexpression
{
using testenv::decibels;

struct ExpressionCase
{
    const char* text;
    double bandHz;          // the band's own frequency, which the text may ignore
    double lowPassHz = 0.0; // with a steep low-pass and a tilt around it, when not 0
    double toleranceDb = 1.5;
};

const ExpressionCase cases[] = {
    { "filter(0, biquad(0, 0, 988.55, 1, 2, 1, 0.01))", 80.0 }, // 0.01 Hz low-pass, +59.9 dB at DC
    { "filter(0, biquad(0, 0, 988.55, 1, 1.41, 1, 10))", 80.0 },
    { "filter(0, biquad(0, 0, 1, 1, 1.41, 1, 5000))", 1000.0 }, // a zero at half the rate
    { "filter(0, biquad(0, 0, 1, 1, 0.025, 1, 40000))", 1000.0 },
    { "filter(0, biquad(0, 0, 1, 1, 10, 1, 40000))", 1000.0 },
    { "filter(0, biquad(1, 0, 0, 1, 0.1, 1, 10))", 80.0 },
    { "filter(0, biquad(1, 0, 0, 1, 1.41, 1, 40000))", 1000.0 }, // silent when made at the host rate
    { "filter(0, biquad(0, 1, 0, 1, 0.1, 1, 30000))", 1000.0 },
    { "filter(0, biquad(1, 0, 1, 1, 0.1, 1, 8000))", 8000.0 },
    { "filter(0, lowshelf(999, 0.1, 10))", 80.0 },
    { "filter(0, lowshelf(0.001, 0.7, 10))", 80.0 },
    { "filter(0, highshelf(999, 0.1, 10))", 80.0 },
    { "filter(0, highshelf(999, 0.7, 40000))", 12000.0 },
    { "filter(0, highshelf(0.001, 0.7, 40000))", 12000.0 },
    { "filter(0, peak(999, 40, 1000))", 1000.0 },
    { "filter(0, peak(0.001, 40, 1000))", 1000.0 },
    { "filter(0, peak(999, 0.1, 10))", 80.0 },
    { "filter(0, peak(999, 0.1, 40000))", 12000.0 },
    { "filter(0, peak(db2lin(-30), 10, 19000))", 12000.0 },
    // 12 Hz wide at its top: the kernel's grid (170 Hz) lifts the skirts and the top alike.
    { "filter(0, peak(999, 40, 15000))", 12000.0, 0.0, 3.0 },
    // Band frequencies the kernel alone would realise under a built-in model.
    { "filter(0, peak(999, 40, 1000))", 40000.0 },
    { "filter(0, lowshelf(999, 0.7, 10))", 40000.0 },
    { "filter(0, parallel(0, 1, 1, 1, 1, 0, 1, 1, 100, 8000))", 1000.0 },
    { "filter(0, peak(db2lin(12), 1, 3000))", 3000.0, 2500.0 },
};

const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

// Whole periods of every tone fit the measuring window of a tenth of a second.
const double toneHz[] = { 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 15000.0, 20000.0 };

/** Cuts deeper than this compare as this: what lies below is not heard. */
constexpr double floorDb = -50.0;

/** An engine of the quality at the rate, the text designing the low band (all other sections off,
    unless the case adds the steep low-pass and a tilt), at rest. */
std::unique_ptr<EQEngine<double>> engineFor (QualityMode quality, double rate, const ExpressionCase& c)
{
    auto engine = std::make_unique<EQEngine<double>>();
    engine->quality = quality;
    engine->bypassState = false;
    engine->prepare (rate);
    engine->setModel (eqModelAmerican, c.text);
    engine->setBand (0, 0, false, c.bandHz / rate, 1.0);

    if (c.lowPassHz > 0.0)
    {
        engine->setLowPass (true, lowPassSteep, c.lowPassHz / rate);
        engine->setTilt (true, tiltNormal, 900.0 / rate, testenv::gainOf (2.5));
    }

    EXPECT_TRUE (engine->takeExpressionError().isEmpty()) << c.text;
    engine->reset();
    return engine;
}

template <typename Stage>
std::vector<double> run (const std::vector<double>& x, Stage& engine)
{
    return runInBlocks<double> (x, 32, [&engine] (SampleBlock<double>& b, size_t) { engine.process (b, false, analyserFeedNothing); });
}

struct Played
{
    std::vector<double> levelsDb; // per tone, relative to the tone
    double noisePeakDb;           // relative to the noise's own peak
    std::vector<double> meantDb;  // per tone, the curve the filters are meant to have
};

/** What the quality plays: all tones at once at -60 dBFS each, faded in over 50 ms, settled for a
    fifth of a second and measured over the next tenth (shifted by the latency, so that "Live" and
    "Full" measure the same stretch of any slow transient); then, from rest, the peak of 50 ms of
    noise at -60 dBFS. And the prototypes' curve at the tones, from the network in force. */
Played play (QualityMode quality, double rate, const ExpressionCase& c)
{
    constexpr double amplitude = 1.0e-3;
    auto engine = engineFor (quality, rate, c);
    const size_t window = (size_t) std::llround (rate / 10.0);
    const size_t settle = (size_t) std::llround (rate / 5.0) + engine->latency;
    const size_t fade = (size_t) std::llround (rate / 20.0);
    std::vector<double> x (settle + window, 0.0);

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double gain = i < fade ? 0.5 - 0.5 * std::cos (testenv::pi * (double) i / (double) fade) : 1.0;

        for (double hz : toneHz)
            x[i] += gain * amplitude * std::sin (2.0 * testenv::pi * hz * (double) i / rate);
    }

    const auto y = run (x, *engine);
    Played played;

    for (double hz : toneHz)
    {
        std::complex<double> sum;

        for (size_t i = settle; i < x.size(); ++i)
            sum += y[i] * std::polar (1.0, -2.0 * testenv::pi * hz * (double) i / rate);

        played.levelsDb.push_back (decibels (2.0 * std::abs (sum) / (double) window / amplitude));
    }

    engine->reset();
    auto noise = noiseSignal<double> ((size_t) (rate / 20.0), 7);

    for (auto& v : noise)
        v *= amplitude;

    double largest = 0.0;

    for (double v : run (noise, *engine))
        largest = std::max (largest, std::abs (v));

    played.noisePeakDb = decibels (largest / amplitude);

    FrequencyGrid grid;
    grid.build (toneHz, std::size (toneHz), rate);
    std::vector<Complex> response (std::size (toneHz));
    engine->liveEngine.currentNetwork.computeResponse (grid, response.data(), nullptr, response.size(), true, true);

    for (const auto& h : response)
        played.meantDb.push_back (decibels (std::abs (h)));

    return played;
}

TEST (LiveCustomModel, PlaysWhatFullPlays)
{
    // "Live" follows the prototypes; where "Full" departs from them (a section's own law, such as
    // the high shelf's at +-60 dB next to its corner), "Live" is held to the prototype instead.
    for (const auto& c : cases)
    {
        for (double rate : rates)
        {
            SCOPED_TRACE (testing::Message() << c.text << ", band at " << c.bandHz << " Hz, " << rate << " Hz");
            const auto full = play (qualityFull, rate, c);
            const auto live = play (qualityLive, rate, c);
            const auto& meant = live.meantDb;
            double worst = 0.0, worstHz = 0.0, fromFull = 0.0;

            for (size_t k = 0; k < std::size (toneHz); ++k)
            {
                const double l = std::max (live.levelsDb[k], floorDb);
                const double apart = std::min (std::abs (l - std::max (full.levelsDb[k], floorDb)),
                                               std::abs (l - std::max (meant[k], floorDb)));
                EXPECT_LE (apart, c.toleranceDb) << toneHz[k] << " Hz: live " << live.levelsDb[k] << " dB, full "
                                                 << full.levelsDb[k] << " dB, meant " << meant[k] << " dB";

                fromFull = std::max (fromFull, std::abs (l - std::max (full.levelsDb[k], floorDb)));

                if (apart >= worst)
                {
                    worst = apart;
                    worstHz = toneHz[k];
                }
            }

            // No louder on noise than "Full" by more than a few dB of rounding and kernel ripple.
            EXPECT_LE (std::max (live.noisePeakDb, floorDb), std::max (full.noisePeakDb, floorDb) + 4.0);

            std::printf ("%-56s band %5.0f Hz, %6.0f Hz: from full %6.2f dB, apart %5.2f dB at %5.0f Hz, noise peak full %6.1f live %6.1f dB\n",
                         c.text, c.bandHz, rate, fromFull, worst, worstHz, full.noisePeakDb, live.noisePeakDb);
        }
    }
}

TEST (LiveCustomModel, RefusesWhatFullRefusesWhicheverComesFirst)
{
    // A text over the +60 dB bound with the band gains a change brings (+65.9 dB at +6 dB, +59.9
    // dB at the 0 dB the bands had), given with those gains before one block: every quality
    // refuses it and plays what the bands had, whether the model comes first (as a restored state
    // or a host hands them over: 0 dB bells, the signal itself) or the gains (+6 dB bells).
    const juce::String text = "filter(band, peak(988.55 * gain, 0.7, freq))";
    constexpr double rate = 48000.0;
    const auto noise = noiseSignal<double> ((size_t) (rate / 5.0), 17);
    double input = 0.0;

    for (double v : noise)
        input = std::max (input, std::abs (v));

    struct Order
    {
        bool modelFirst;
        double heardDb; // the peak over the input's, as the bands had it
        double toleranceDb;
    };

    const Order orders[] = { { true, 0.0, 0.1 }, { false, 7.5, 1.0 } };

    for (const auto& order : orders)
    {
        for (QualityMode quality : { qualityFull, qualityEco, qualityLive })
        {
            SCOPED_TRACE (testing::Message() << (order.modelFirst ? "model first" : "gains first") << ", quality " << (int) quality);
            EQEngine<double> engine;
            engine.quality = quality;
            engine.bypassState = false;
            engine.prepare (rate);
            engine.setModel (eqModelBritish, {});

            for (int band = 0; band < 3; ++band)
                engine.setBand (band, 0, false, (100.0 + 1000.0 * band) / rate, 1.0);

            engine.reset();

            const auto setBands = [&engine] {
                for (int band = 0; band < 3; ++band)
                    engine.setBand (band, 0, false, (100.0 + 1000.0 * band) / rate, testenv::gainOf (6.0));
            };

            if (! order.modelFirst)
                setBands();

            engine.setModel (eqModelAmerican, text);

            if (order.modelFirst)
                setBands();

            engine.reset();
            double largest = 0.0;

            for (double v : run (noise, engine))
                largest = std::max (largest, std::abs (v));

            EXPECT_NEAR (decibels (largest / input), order.heardDb, order.toleranceDb);
        }
    }
}
} // namespace liveexpression
