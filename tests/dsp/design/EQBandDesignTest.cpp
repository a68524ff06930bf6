#include "DesignProbes.h"

#include "dsp/design/EQModelLaws.h"
#include "dsp/design/FilterDesign.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// The probes by their plain names in this file only, not in files batched after it.
namespace eqBandDesignTest
{
using namespace probe;

namespace
{
using Network = EQFilterNetwork<double>;

const char* const modelNames[] = { "American", "British", "German", "Soviet", "Japanese" };

/** The quality a bell prototype was designed with (its denominator's s term is 1 / (A q W)). */
double bellPrototypeQ (const AnalogSection& a, double gain, double hz)
{
    return 1.0 / (std::sqrt (gain) * a.den1 * 2.0 * pi * hz);
}
} // namespace

TEST (BellQuality, FollowsEachModelsLaw)
{
    struct Case
    {
        int model;
        double decibels;
        double expected;
        double tolerance;
    };

    const double below12 = 12.0 - 1e-9;
    const Case cases[] = {
        { eqModelAmerican, 6.0, 0.482367, 1e-12 },
        { eqModelBritish, 6.0, 0.33210908, 1e-12 },
        { eqModelGerman, 6.0, 0.318041275584, 1e-12 },
        { eqModelSoviet, 6.0, 0.608819266, 1e-9 },
        { eqModelJapanese, 6.0, 1.0, 1e-12 },
        { eqModelBritish, -6.0, 1.104415, 1e-12 },
        { eqModelJapanese, -6.0, 2.555021, 1e-6 },
        // "American" is continuous at 12 dB, both ways round.
        { eqModelAmerican, below12, 0.613581, 1e-9 },
        { eqModelAmerican, 12.0, 0.613581, 1e-12 },
        { eqModelAmerican, -12.0, 0.613581, 1e-12 },
        // "British" jumps at 0 dB: the boost branch holds at 0 dB itself.
        { eqModelBritish, 0.0, 0.222419, 0.0 },
        { eqModelBritish, -1e-12, 0.174721, 1e-9 },
        // "Japanese": 1 from 4 dB of boost up and at 1 dB of cut; wider for deeper cuts.
        { eqModelJapanese, 4.0, 1.0, 1e-12 },
        { eqModelJapanese, 18.0, 1.0, 1e-12 },
        { eqModelJapanese, -1.0, 1.0, 1e-12 },
        // "Soviet" never exceeds 1, also at 0 dB where the law is held away from its pole.
        { eqModelSoviet, 0.0, 1.0, 0.0 },
        { eqModelSoviet, 18.0, sovietQ (gainOf (18.0), 0.75, 0.5), 0.0 },
        { eqModelCustom, 6.0, 0.5, 0.0 },
        { -1, -6.0, 0.5, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Network::bellQ (c.model, gainOf (c.decibels)), c.expected, c.tolerance)
            << "model " << c.model << " at " << c.decibels << " dB";

    // The Japanese boost quality rises from about 0.1 near 0 dB towards 1 at 4 dB.
    EXPECT_NEAR (Network::bellQ (eqModelJapanese, 1.0), 0.1, 0.02);
    EXPECT_LT (Network::bellQ (eqModelJapanese, gainOf (2.0)), Network::bellQ (eqModelJapanese, gainOf (3.0)));
    EXPECT_GT (Network::bellQ (eqModelJapanese, gainOf (-12.0)), Network::bellQ (eqModelJapanese, gainOf (-6.0)));
}

TEST (ShelfQuality, LawsStayWithinTheirClamps)
{
    EXPECT_DOUBLE_EQ (germanShelfQ (1.0), 0.156495);
    EXPECT_NEAR (germanShelfQ (gainOf (-10.0)), 0.03195806 + 0.1789 + 0.156495, 1e-12);

    // At 0 dB the law works with sqrt (gain) = 1.01 (the boost side): finite and at most 1.
    const double a = 1.01;
    const double atPole = std::sqrt (0.75 * a / (2.0 * std::abs (a * a - 1.0) - (a - 1.0) * (a - 1.0) * 0.75));
    EXPECT_EQ (sovietQ (1.0, 0.5, 0.75), std::min (atPole, 1.0));
    EXPECT_LT (sovietQ (gainOf (12.0), 0.5, 0.75), 1.0);
    EXPECT_NE (sovietQ (gainOf (-12.0), 0.5, 0.75), sovietQ (gainOf (-12.0), 0.75, 0.5));

    // Japanese shelves clamp the depth to 1 ... 18 dB.
    EXPECT_EQ (japaneseShelfQ (1.0), japaneseShelfQ (gainOf (1.0)));
    EXPECT_NEAR (japaneseShelfQ (gainOf (1.0)), 1.910430607175112 - 0.73923903636875 + 0.248659915577594
                                                    - 0.046589596084621 + 0.005049465447151
                                                    - 0.0003140802422039923 + 1.039121159604326e-05
                                                    - 1.415578696994926e-07,
                 1e-12);
    EXPECT_NEAR (japaneseShelfQ (gainOf (-24.0)), japaneseShelfQ (gainOf (-18.0)), 1e-12);
    EXPECT_NE (japaneseShelfQ (gainOf (-12.0)), japaneseShelfQ (gainOf (-6.0)));
}

TEST (BandDesign, EveryShelfIsAtHalfItsGainAtItsFrequency)
{
    // The British shelves are designed off their frequency, so that their prototype's half-gain
    // point lands on it; their digital sections follow the prototype closely while the design
    // frequency stays well below half the rate (above, the "Live" kernel restores the prototype).
    const double rate = 96000.0;
    const double decibels[] = { -18.0, -6.0, -1.0, 3.0, 12.0, 18.0 };

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
        for (const int band : { 0, 2 })
            for (const double hz : { 60.0, 300.0, 3000.0 })
                for (const double d : decibels)
                {
                    const double shelfHz = band == 0 ? hz : 4.0 * hz;
                    auto n = network (rate);
                    n->model = model;
                    n->designBand (band, 0, false, shelfHz / rate, gainOf (d));

                    const auto& section = n->bandSections.sections[(size_t) band];
                    const auto& prototype = n->bandAnalog[(size_t) band];
                    const double digitalTolerance = model == eqModelBritish ? 0.05 : 1e-9;
                    const auto where = testing::Message() << modelNames[model] << (band == 0 ? " low" : " high")
                                                          << " shelf at " << shelfHz << " Hz, " << d << " dB";

                    EXPECT_NEAR (db (analog (prototype, shelfHz)), d / 2.0, 1e-9) << where;
                    if (model != eqModelBritish || hz < 1000.0)
                    {
                        EXPECT_NEAR (db (digital (section, shelfHz, rate)), d / 2.0, digitalTolerance) << where;
                    }

                    // The shelf reaches its gain on its own side.
                    const double farHz = band == 0 ? shelfHz / 1000.0 : shelfHz * 1000.0;
                    EXPECT_NEAR (db (analog (prototype, farHz)), d, 0.05) << where;
                }
}

TEST (BandDesign, ShelvesUseTheirModelsLaws)
{
    // The plain shelves' prototypes carry their quality in the s term of the denominator.
    const double rate = 48000.0;
    const double hz = 200.0;
    const double gain = gainOf (-9.0);
    const double w = 2.0 * pi * hz;

    struct Case
    {
        int model;
        int band;
        double q;
    };

    const Case cases[] = {
        { eqModelAmerican, 0, 0.47 },
        { eqModelAmerican, 2, 0.5 },
        { eqModelGerman, 0, germanShelfQ (gain) },
        { eqModelGerman, 2, germanShelfQ (gain) },
        { eqModelSoviet, 0, sovietQ (gain, 0.5, 0.75) },
        { eqModelSoviet, 2, sovietQ (gain, 0.75, 0.5) },
        { eqModelJapanese, 0, japaneseShelfQ (gain) },
        { eqModelJapanese, 2, japaneseShelfQ (gain) }, // a cut: the plain high shelf
        { 7, 0, 0.5 },
        { 7, 2, 0.5 },
    };

    for (const auto& c : cases)
    {
        auto n = network (rate);
        n->model = c.model;
        n->designBand (c.band, 0, false, hz / rate, gain);

        // Low shelf: den1 = sqrt (A) / q / W; high shelf: the same.
        const double a = std::sqrt (gain);
        EXPECT_NEAR (n->bandAnalog[(size_t) c.band].den1, std::sqrt (a) / c.q / w, 1e-15)
            << "model " << c.model << " band " << c.band;
    }

    // The Japanese boost shelf: a double real pole, the gain above it.
    auto n = network (rate);
    n->model = eqModelJapanese;
    n->designBand (2, 0, false, hz / rate, gainOf (9.0));
    const auto& p = n->bandAnalog[2];
    EXPECT_NEAR (p.den1 * p.den1, 4.0 * p.den2 * p.den0, 1e-12 * p.den1 * p.den1);
    EXPECT_NEAR (p.num2 / p.den2, gainOf (9.0), 1e-12);
}

TEST (BandDesign, BellsTakeTheModelsQualityAndTheNarrowBellRootTwo)
{
    const double rate = 48000.0;
    const double hz = 1000.0;
    const double gain = gainOf (7.5);

    struct Case
    {
        int band;
        int type;
        double qFactor;
    };

    const Case cases[] = {
        { 1, 0, 1.0 },
        { 1, 1, 1.4142135623730951 },
        { 1, 2, 1.0 },
        { 0, 1, 1.0 }, // low and high band: any type but 0 is a plain bell
        { 0, 3, 1.0 },
        { 2, 1, 1.0 },
    };

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
        for (const auto& c : cases)
        {
            auto n = network (rate);
            n->model = model;
            n->designBand (c.band, c.type, false, hz / rate, gain);

            const auto& prototype = n->bandAnalog[(size_t) c.band];
            const auto where = testing::Message() << modelNames[model] << " band " << c.band << " type " << c.type;
            EXPECT_NEAR (bellPrototypeQ (prototype, gain, hz), Network::bellQ (model, gain) * c.qFactor, 1e-12)
                << where;
            EXPECT_NEAR (db (analog (prototype, hz)), 7.5, 1e-9) << where;
            EXPECT_NEAR (db (digital (n->bandSections.sections[(size_t) c.band], hz, rate)), 7.5, 1e-9) << where;
        }
}

TEST (BandDesign, ZeroDecibelsIsAUnityBandUnderEveryModel)
{
    const double rate = 44100.0;

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
        for (const int band : { 0, 1, 2 })
            for (const int type : { 0, 1 })
            {
                auto n = network (rate);
                n->model = model;
                n->designBand (band, type, false, 2000.0 / rate, 1.0);

                for (const double hz : { 20.0, 200.0, 2000.0, 15000.0 })
                {
                    const auto where = testing::Message()
                                       << modelNames[model] << " band " << band << " type " << type << " at " << hz;
                    EXPECT_NEAR (std::abs (response (*n, hz, false)), 1.0, 1e-12) << where;
                    EXPECT_NEAR (std::abs (response (*n, hz, true)), 1.0, 1e-12) << where;
                }

                EXPECT_EQ (n->bandBoostMask, 0u);
            }

    // The Japanese boost shelf at 0 dB: numerator and denominator agree.
    auto n = network (rate);
    n->model = eqModelJapanese;
    n->designBand (2, 0, false, 2000.0 / rate, 1.0);
    const auto& p = n->bandAnalog[2];
    EXPECT_NEAR (p.num2, p.den2, 1e-15 * p.den2);
    EXPECT_NEAR (p.num1, p.den1, 1e-15 * p.den1);
}

/** The largest |H - 1| of a section over the audible range (20 Hz to 20 kHz, below half the
    rate), on a fine logarithmic grid. */
double measuredDeviationFromFlat (const BiquadCoefficients& s, double rate)
{
    double largest = 0.0;
    const double top = std::min (20000.0, 0.4999 * rate);

    for (int i = 0; i <= 2000; ++i)
    {
        const double hz = 20.0 * std::pow (top / 20.0, i / 2000.0);
        const Complex z = std::polar (1.0, -2.0 * pi * hz / rate), z2 = z * z;
        const Complex numerator = s.b0 + s.b1 * z + s.b2 * z2, denominator = 1.0 - s.minusA1 * z - s.minusA2 * z2;
        largest = std::max (largest, std::abs (numerator / denominator - 1.0));
    }

    return largest;
}

TEST (BandDesign, ABandAtZeroDecibelsIsFlatWithinTheToleranceUnderEveryLawAndMarkedSo)
{
    // Every band and shape of every law at 0 dB, from 10 Hz to 40 kHz, at the host rates and the
    // processing rates of the oversampled qualities, measured over the audible range. Exactly
    // flat (the numerator is the denominator, coefficient for coefficient) are all of them but
    // the "Japanese" boosting high shelf, whose law cancels only to rounding. A band within the
    // tolerance is marked so (or as the identity) and left out; its bound holds what was measured.
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
        for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
            for (const int band : { 0, 1, 2 })
                for (const int type : { 0, 1 })
                    for (const double hz : { 10.0, 30.0, 100.0, 1000.0, 5000.0, 10000.0, 20000.0, 40000.0 })
                    {
                        if (hz >= 0.5 * rate)
                            continue;

                        auto n = network (rate);
                        n->model = model;
                        n->designBand (band, type, false, hz / rate, 1.0);
                        const uint32_t bit = 1u << band;
                        const auto& s = n->bandSections.sections[(size_t) band];
                        const auto where = testing::Message()
                                           << modelNames[model] << " band " << band << " type " << type << " at " << hz << " Hz, rate " << rate;
                        const double measured = measuredDeviationFromFlat (s, rate), bound = s.flatnessBound();

                        const bool markedFlat = ((n->bandFlatMask | n->bandIdentityMask | n->bandPrototypeOnlyMask) & bit) != 0;
                        EXPECT_LE (measured, bound + 1e-16) << where;

                        if (model == eqModelJapanese && band == 2 && type == 0)
                        {
                            // Measured at most 3.8e-9 over the audible range; the bound, looser near
                            // a pole close to z = 1, may keep the band running (at 10 Hz and 768 kHz).
                            EXPECT_LE (measured, 1e-8) << where;
                            EXPECT_GT (bound, 0.0) << where;
                            EXPECT_EQ (markedFlat, bound <= BiquadCoefficients::flatTolerance) << where;
                        }
                        else
                        {
                            EXPECT_EQ (bound, 0.0) << where;
                            EXPECT_TRUE (markedFlat) << where;
                        }
                    }
}

TEST (BandDesign, AFlatnessBoundHoldsWhatIsMeasuredAndPassesOnlyWhatIsWithinTheTolerance)
{
    // Bells a hair from 0 dB at low frequencies (poles near z = 1, where the bound divides by a
    // small denominator) and at high ones: the bound is never below the measured deviation, and
    // a design measured beyond the tolerance never counts as flat. (Off 0 dB the bound is loose:
    // its two extremes lie apart; such a band simply keeps running.)
    const double rate = 192000.0;

    for (const double hz : { 10.0, 100.0, 1000.0, 15000.0 })
        for (const double db : { 1e-9, 1e-7, 1e-6, 1e-5, 0.01 })
            for (const double q : { 0.2, 2.0 })
            {
                BiquadCoefficients s;
                AnalogSection prototype;
                designPeak (s, prototype, std::pow (10.0, db / 20.0), q, hz / rate, rate);
                const double measured = measuredDeviationFromFlat (s, rate), bound = s.flatnessBound();
                const auto where = testing::Message() << hz << " Hz, " << db << " dB, q " << q;
                EXPECT_GE (bound, measured) << where;

                if (measured > BiquadCoefficients::flatTolerance)
                {
                    EXPECT_GT (bound, BiquadCoefficients::flatTolerance) << where;
                }
            }

    // A pole on the unit circle bounds nothing.
    BiquadCoefficients resonator;
    resonator.b0 = 0.5;
    resonator.minusA1 = 2.0;
    resonator.minusA2 = -1.0;
    EXPECT_EQ (resonator.flatnessBound(), INFINITY);
}

TEST (BandDesign, TheCustomModelsBandAtZeroDecibelsIsFlatWhereItsFiltersAre)
{
    for (const char* text : { "filter(band, peak(gain, 1, freq))", "filter(band, lowshelf(gain, 0.7, freq))", "filter(band, highshelf(gain, 0.7, freq))" })
    {
        auto n = network (96000.0);
        ASSERT_TRUE (n->selectModel (eqModelAmerican, text));
        n->designBand (1, 0, false, 1000.0 / 96000.0, 1.0);
        EXPECT_EQ (n->bandFlatMask & 2u, 2u) << text;
        EXPECT_EQ (n->bandSections.sections[1].flatnessBound(), 0.0) << text;

        // Off 0 dB the band filters again.
        n->designBand (1, 0, false, 1000.0 / 96000.0, 1.01);
        EXPECT_EQ (n->bandFlatMask & 2u, 0u) << text;
    }
}

TEST (BandDesign, MasksAndBandParametersFollowTheBands)
{
    auto n = network (96000.0);
    n->model = eqModelGerman;

    n->designBand (1, 1, false, 0.01, 2.0);
    EXPECT_EQ (n->bandEnableMask, 2u);
    EXPECT_EQ (n->bandAnalogMask, 2u);
    EXPECT_EQ (n->bandBoostMask, 2u);
    EXPECT_EQ (n->bandIdentityMask, 5u); // the other two sections are still the identity
    EXPECT_EQ (n->scope.currentBand, 1);
    EXPECT_EQ (n->scope.sampleRate, 96000.0);
    EXPECT_EQ (n->scope.bandParams[1].type, 1);
    EXPECT_EQ (n->scope.bandParams[1].frequency, 0.01);
    EXPECT_EQ (n->scope.bandParams[1].gain, 2.0);

    n->designBand (0, 0, false, 0.001, 0.5);
    EXPECT_EQ (n->bandEnableMask, 3u);
    EXPECT_EQ (n->bandBoostMask, 2u); // a cut does not boost
    EXPECT_EQ (n->bandIdentityMask, 4u);

    // A high shelf at 0.39 of the rate or above is the identity digitally.
    n->designBand (2, 0, false, 0.4, 2.0);
    EXPECT_EQ (n->bandEnableMask, 7u);
    EXPECT_EQ (n->bandBoostMask, 6u);
    EXPECT_EQ (n->bandIdentityMask, 4u);

    // Off: bits cleared, coefficients and stored parameters kept.
    const auto before = n->bandSections.sections[1];
    n->designBand (1, 0, true, 0.2, 8.0);
    EXPECT_EQ (n->bandEnableMask, 5u);
    EXPECT_EQ (n->bandAnalogMask, 5u);
    EXPECT_EQ (n->bandBoostMask, 4u);
    EXPECT_EQ (n->bandSections.sections[1].b1, before.b1);
    EXPECT_EQ (n->scope.bandParams[1].gain, 2.0);
    EXPECT_EQ (n->scope.currentBand, 2);

    // Switching a band off does not bring the identity high shelf back into either evaluation:
    // its mark holds whatever band was designed last.
    EXPECT_EQ (n->bandIdentityMask & 4u, 4u);
    const double hz = 0.45 * 96000.0;
    EXPECT_NEAR (std::abs (response (*n, hz, true)), std::abs (analog (n->bandAnalog[0], hz)), 1e-12);
}

TEST (BandDesign, LagIsAPairOfAllPassesAtTwiceTheLowBandFrequency)
{
    struct Case
    {
        double rate;
        uint32_t divisor;
        double hz;
    };

    const Case cases[] = { { 44100.0, 1, 80.0 }, { 96000.0, 2, 1000.0 }, { 176400.0, 4, 300.0 } };

    for (const auto& c : cases)
    {
        auto n = network (c.rate, c.divisor);
        n->lagOn = true;
        n->designBand (0, 1, false, c.hz / c.rate, 2.0);

        const double hostRate = c.rate / c.divisor;
        const double x = 2.0 * c.hz / hostRate;
        const double alpha = std::sin (2.0 * pi * x) / (2.0 * 0.5773502691896257);
        ASSERT_EQ (n->lagSections.count, 2);

        for (const auto& s : n->lagSections.sections)
        {
            EXPECT_NEAR (s.b0, (1.0 - alpha) / (1.0 + alpha), 1e-15);
            EXPECT_EQ (s.b2, 1.0);
            EXPECT_EQ (s.b1, -s.minusA1);

            for (const double probeHz : { 10.0, c.hz, 2.0 * c.hz, 0.45 * hostRate })
                EXPECT_NEAR (std::abs (digital (s, probeHz, hostRate)), 1.0, 1e-12);

            // Half a turn of phase per section at twice the band frequency.
            EXPECT_NEAR (std::abs (std::arg (digital (s, 2.0 * c.hz, hostRate))), pi, 1e-9);
        }

        EXPECT_FALSE (n->lagInactive);
    }

    // At or above half the host rate the lag is the identity.
    auto n = network (44100.0);
    n->lagOn = true;
    n->designBand (0, 1, false, 0.25, 2.0);
    EXPECT_TRUE (n->lagSections.sections[0].isIdentity());
    EXPECT_TRUE (n->lagSections.sections[1].isIdentity());
}

TEST (BandDesign, LagBookkeepingFollowsTheLowBandAndTheSwitch)
{
    auto n = network (48000.0);
    n->lagOn = true;
    n->instantSwitching = true;
    n->designBand (0, 0, false, 0.002, 2.0);
    EXPECT_FALSE (n->lagInactive);
    EXPECT_EQ (n->lagFade.getPosition(), n->lagFade.getLength());

    // Off: the lag goes out of effect and keeps its sections.
    const auto designed = n->lagSections.sections[0];
    n->lagSections.sections[0].low = 0.5;
    n->designBand (0, 0, true, 0.01, 2.0);
    EXPECT_TRUE (n->lagInactive);
    EXPECT_EQ (n->lagFade.getPosition(), 0u);
    EXPECT_EQ (n->lagSections.sections[0].b0, designed.b0);
    EXPECT_EQ (n->lagSections.sections[0].low, 0.5);

    // Back on: the stale memories are cleared once.
    n->designBand (0, 0, false, 0.002, 2.0);
    EXPECT_EQ (n->lagSections.sections[0].low, 0.0);
    n->lagSections.sections[0].low = 0.25;
    n->designBand (0, 0, false, 0.003, 2.0);
    EXPECT_EQ (n->lagSections.sections[0].low, 0.25);

    // The switch off: the band still on, the lag out of effect, its sections left alone.
    n->lagOn = false;
    n->designBand (0, 0, false, 0.004, 2.0);
    EXPECT_TRUE (n->lagInactive);
    EXPECT_EQ (n->lagSections.sections[0].b0, n->lagSections.sections[1].b0);
    EXPECT_NE (n->lagSections.sections[0].b1, 0.0);

    // Without instant switching the processing moves the fade.
    auto fading = network (48000.0);
    fading->lagOn = true;
    fading->designBand (0, 0, false, 0.002, 2.0);
    EXPECT_FALSE (fading->lagInactive);
    EXPECT_EQ (fading->lagFade.getPosition(), 0u);

    // Other bands leave the lag alone.
    fading->designBand (1, 0, true, 0.002, 2.0);
    fading->lagOn = false;
    fading->designBand (2, 0, false, 0.002, 2.0);
    EXPECT_FALSE (fading->lagInactive);
}

TEST (BandDesign, EcoNetworksNeitherDesignNorTrackTheLag)
{
    auto n = network (88200.0, 2);
    n->ecoMode = true;
    n->lagOn = true;
    n->designBand (0, 0, false, 0.002, 2.0);

    EXPECT_TRUE (n->lagInactive);
    EXPECT_TRUE (n->lagSections.sections[0].isIdentity());
    EXPECT_EQ (n->bandEnableMask, 1u);
}

TEST (BandDesign, CustomModelKeepsTheSectionAndUpdatesTheRecords)
{
    auto n = network (48000.0);
    n->designBand (1, 0, false, 0.01, 2.0);
    const auto bell = n->bandSections.sections[1];

    n->model = eqModelCustom;
    n->scope.error.set ("old");
    n->designBand (1, 1, false, 0.02, 0.5);

    EXPECT_EQ (n->bandSections.sections[1].b1, bell.b1);
    EXPECT_EQ (n->bandEnableMask, 2u);
    EXPECT_EQ (n->bandBoostMask, 0u);
    EXPECT_EQ (n->scope.bandParams[1].frequency, 0.02);
    EXPECT_EQ (n->scope.bandParams[1].gain, 0.5);
    EXPECT_EQ (n->scope.bandSections, &n->bandSections);
    EXPECT_EQ (n->scope.bandAnalog, &n->bandAnalog);
    EXPECT_TRUE (n->scope.error.isEmpty()); // each evaluation starts without an error
}

TEST (BandDesign, CustomModelInstallsWhatItsExpressionBuilds)
{
    auto n = network (48000.0);
    ASSERT_TRUE (n->selectModel (eqModelAmerican, "filter(band, peak(gain, 1, freq))"));
    EXPECT_EQ (n->model, eqModelCustom);

    n->designBand (1, 0, false, 0.01, 4.0);

    BiquadCoefficients bell;
    AnalogSection bellPrototype;
    designPeak (bell, bellPrototype, 4.0, 1.0, 0.01, 48000.0);
    EXPECT_EQ (n->bandSections.sections[1].b0, bell.b0);
    EXPECT_EQ (n->bandSections.sections[1].minusA2, bell.minusA2);
    EXPECT_EQ (n->bandAnalog[1].den1, bellPrototype.den1);
    EXPECT_EQ (n->bandIdentityMask & 2u, 0u);
    EXPECT_TRUE (n->scope.takeError().isEmpty());
}

TEST (BandDesign, CustomUnityModelSilencesTheBandsGain)
{
    // "filter(band, unity())" under "American": a +12 dB low shelf leaves no trace in the response.
    auto n = network (48000.0);
    ASSERT_TRUE (n->selectModel (eqModelAmerican, "filter(band, unity())"));
    n->designBand (0, 0, false, 100.0 / 48000.0, gainOf (12.0));

    EXPECT_EQ (n->bandIdentityMask & 1u, 1u);
    EXPECT_NEAR (std::abs (response (*n, 100.0, false)), 1.0, 1e-12);
    EXPECT_NEAR (std::abs (response (*n, 100.0, true)), 1.0, 1e-12);

    // Back on the built-in law with an empty text, the same band boosts again.
    ASSERT_TRUE (n->selectModel (eqModelAmerican, juce::String()));
    n->designBand (0, 0, false, 100.0 / 48000.0, gainOf (12.0));
    EXPECT_GT (db (response (*n, 30.0, false)), 6.0);
}

TEST (BandDesign, ModelTextThatDoesNotParseKeepsTheBuiltInModel)
{
    auto n = network (48000.0);
    EXPECT_FALSE (n->selectModel (eqModelGerman, "foo("));
    EXPECT_EQ (n->model, eqModelGerman);
    EXPECT_EQ (n->scope.takeError(), "parse error: Expected parameters after \"foo (\"");
    EXPECT_TRUE (n->scope.takeError().isEmpty()); // fetched once

    n->designBand (1, 0, false, 0.01, 2.0); // the German bell
    EXPECT_NEAR (db (digital (n->bandSections.sections[1], 480.0, 48000.0)), 6.0206, 1e-3);
}

TEST (BandDesign, HighShelfAfterABellBeyondHalfTheRateIsLeftOutAgain)
{
    // A bell at or above half the rate keeps its prototype in the target; a high shelf at 0.39 of
    // the rate or above that replaces it is left out of both evaluations.
    auto n = network (48000.0);
    n->designBand (2, 1, false, 0.6, gainOf (6.0));
    EXPECT_EQ (n->bandIdentityMask & 4u, 0u);

    n->designBand (2, 0, false, 0.45, gainOf (6.0));
    EXPECT_TRUE (n->bandSections.sections[2].isIdentity());
    EXPECT_EQ (n->bandIdentityMask & 4u, 4u);
    EXPECT_EQ (n->bandPrototypeOnlyMask & 4u, 0u);
}

TEST (BandDesign, DesignsRefreshTheAutoGainFactorUnlessDeferred)
{
    auto n = network (48000.0);
    n->autoGainOn = true;
    n->designBand (1, 0, false, 1000.0 / 48000.0, gainOf (12.0));
    EXPECT_LT (n->autoGainFactor, 1.0);

    n->designBand (1, 0, true, 1000.0 / 48000.0, gainOf (12.0));
    EXPECT_EQ (n->autoGainFactor, 1.0);

    n->deferResponseUpdate = true;
    n->designBand (1, 0, false, 1000.0 / 48000.0, gainOf (12.0));
    EXPECT_EQ (n->autoGainFactor, 1.0);
}

TEST (BandDesign, BothSampleTypesDesignAlike)
{
    auto mono = network<double> (96000.0, 2);
    auto stereo = network<S_Sample> (96000.0, 2);

    mono->lagOn = stereo->lagOn = true;
    mono->model = stereo->model = eqModelBritish;
    mono->designBand (0, 0, false, 0.001, 3.0);
    stereo->designBand (0, 0, false, 0.001, 3.0);
    mono->designBand (2, 0, false, 0.05, 0.3);
    stereo->designBand (2, 0, false, 0.05, 0.3);

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ (mono->bandSections.sections[k].b0, stereo->bandSections.sections[k].b0);
        EXPECT_EQ (mono->bandSections.sections[k].minusA2, stereo->bandSections.sections[k].minusA2);
        EXPECT_EQ (mono->bandAnalog[k].den1, stereo->bandAnalog[k].den1);
    }

    EXPECT_EQ (mono->lagSections.sections[1].b0, stereo->lagSections.sections[1].b0);
    EXPECT_EQ (mono->bandIdentityMask, stereo->bandIdentityMask);
}

TEST (BandDesign, BuiltInModelsDesignWithoutAllocating)
{
    // The main network is designed on the audio thread in "Full" and "Eco".
    auto n = network<S_Sample> (176400.0, 4);
    n->lagOn = true;
    n->autoGainOn = true;

    testenv::ScopedAllocationCounter counter;

    for (int model = eqModelAmerican; model <= eqModelJapanese; ++model)
    {
        n->model = model;
        n->designBand (0, 0, false, 0.001, 2.0);
        n->designBand (1, 1, false, 0.01, 0.5);
        n->designBand (2, 0, false, 0.05, 3.0);
        n->designBand (0, 0, true, 0.001, 2.0);
    }

    EXPECT_EQ (counter.count(), 0u);
}

TEST (BandDesign, BellBeyondHalfTheRateKeepsItsPrototypeInTheAnalogTarget)
{
    // "Live" runs its networks at the host rate, where the high band reaches past half the rate;
    // the correction kernel realises such a bell's skirt from its prototype.
    auto n = network (48000.0);
    n->model = eqModelAmerican;
    n->designBand (2, 1, false, 30000.0 / 48000.0, gainOf (9.0));

    EXPECT_TRUE (n->bandSections.sections[2].isIdentity());
    EXPECT_EQ (n->bandIdentityMask & 4u, 0u);
    EXPECT_EQ (std::abs (response (*n, 20000.0, false)), 1.0);
    EXPECT_GT (db (response (*n, 20000.0, true)), 1.0);

    // Brought back below half the rate, the bell is an ordinary section again.
    n->designBand (2, 1, false, 10000.0 / 48000.0, gainOf (9.0));
    EXPECT_EQ (n->bandPrototypeOnlyMask, 0u);
    EXPECT_NEAR (db (response (*n, 10000.0, false)), 9.0, 1e-9);

    // A high shelf at 0.39 of the rate or above stays out of both evaluations.
    n->designBand (2, 0, false, 0.4, gainOf (9.0));
    EXPECT_EQ (n->bandIdentityMask & 4u, 4u);
    EXPECT_EQ (std::abs (response (*n, 20000.0, true)), 1.0);
}
} // namespace eqBandDesignTest
