#include "DesignProbes.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

// The probes by their plain names in this file only, not in files batched after it.
namespace eqTiltDesignTest
{
using namespace probe;

namespace
{
struct TiltCase
{
    double centreHz;
    double rate;
    double decibels;
};

const TiltCase tiltCases[] = {
    { 650.0, 44100.0, 4.0 },   { 650.0, 44100.0, -4.0 },  { 300.0, 176400.0, 2.5 },
    { 3000.0, 48000.0, -1.0 }, { 3000.0, 96000.0, 0.01 }, { 1200.0, 192000.0, -3.3 },
};

/** The tilt prototype's gain (linear) far below and far above the centre. */
template <typename Prototype>
std::pair<double, double> ends (const Prototype& prototype, double centreHz)
{
    return { std::abs (analog (prototype, centreHz * 1e-5)), std::abs (analog (prototype, centreHz * 1e5)) };
}

/** The cascade's bell quality, from its prototype's denominator (1 / (A q W)). */
double bellQ (const AnalogSection& a, double gain, double hz)
{
    return 1.0 / (std::sqrt (gain) * a.den1 * 2.0 * pi * hz);
}
} // namespace

TEST (TiltDesign, VShapeKeepsTheCentreAtExactlyOne)
{
    for (const auto& c : tiltCases)
    {
        auto n = network (c.rate);
        const double gain = gainOf (c.decibels);
        n->designTilt (true, tiltVShape, c.centreHz / c.rate, gain);

        const auto where = testing::Message() << c.centreHz << " Hz at " << c.rate << ", " << c.decibels << " dB";
        EXPECT_NEAR (std::abs (analog (n->tiltAnalog, c.centreHz)), 1.0, 1e-12) << where;

        // Digitally too, while the top shelf is below 0.39 of the rate (above, only its prototype
        // remains).
        if (10.0 * c.centreHz < 0.39 * c.rate)
        {
            EXPECT_NEAR (db (response (*n, c.centreHz, false)), 0.0, 0.01) << where;
        }

        const auto [low, high] = ends (n->tiltAnalog, c.centreHz);
        EXPECT_NEAR (low, gain * gain, 1e-3 * gain * gain) << where;
        EXPECT_NEAR (high, gain * gain, 1e-3 * gain * gain) << where;

        // The centre bell: the "American" and "British" qualities of its gain, summed for a
        // positive tilt, averaged for a negative one.
        const double t = 100.0 * 6.910670527957231 * gain;
        const double s = gain * gain;
        const double g = (10000.0 * s + 1.0 + t) / (s * (s + 10000.0 + t));
        const double sum = EQFilterNetwork<double>::bellQ (eqModelAmerican, g)
                           + EQFilterNetwork<double>::bellQ (eqModelBritish, g);
        EXPECT_NEAR (bellQ (n->tiltAnalog[1], g, c.centreHz), gain > 1.0 ? sum : sum / 2.0, 1e-12) << where;
        EXPECT_EQ (n->tiltBoostMask, gain > 1.0 ? 5u : 2u) << where;
        EXPECT_FALSE (n->tiltUnity);
    }
}

TEST (TiltDesign, NormalTurnsAroundTheCentre)
{
    for (const auto& c : tiltCases)
    {
        auto n = network (c.rate);
        const double gain = gainOf (c.decibels);
        n->designTilt (true, tiltNormal, c.centreHz / c.rate, gain);

        const auto where = testing::Message() << c.centreHz << " Hz at " << c.rate << ", " << c.decibels << " dB";
        const auto [low, high] = ends (n->tiltAnalog, c.centreHz);
        EXPECT_NEAR (low, std::pow (gain, -1.5), 1e-3 * low) << where;
        EXPECT_NEAR (high, std::pow (gain, 1.5), 1e-3 * high) << where;
        EXPECT_NEAR (db (analog (n->tiltAnalog, c.centreHz)), 0.0, 0.05 * std::abs (c.decibels)) << where;
        EXPECT_EQ (n->tiltBoostMask, gain > 1.0 ? 4u : 1u) << where;
    }
}

TEST (TiltDesign, EcoRunsOneSectionAtTheHostRate)
{
    // A network at twice the host rate designs its Eco tilt for the host rate.
    for (const auto& c : tiltCases)
        for (const int type : { tiltNormal, tiltVShape })
        {
            const double hostRate = c.rate / 2.0;
            auto n = network (c.rate, 2);
            n->ecoMode = true;
            const double gain = gainOf (c.decibels);
            n->designTilt (true, type, c.centreHz / c.rate, gain);

            const auto where = testing::Message()
                               << c.centreHz << " Hz at " << c.rate << ", " << c.decibels << " dB, type " << type;
            EXPECT_NEAR (std::abs (analog (n->tiltEcoAnalog, c.centreHz)), 1.0, 1e-12) << where;
            EXPECT_NEAR (std::abs (digital (n->tiltEcoSection, c.centreHz, hostRate)), 1.0, 1e-12) << where;
            EXPECT_NEAR (std::abs (response (*n, c.centreHz, false)), 1.0, 1e-12) << where;

            const auto [low, high] = ends (n->tiltEcoAnalog, c.centreHz);
            EXPECT_NEAR (low, type == tiltNormal ? 1.0 / gain : gain, 1e-3) << where;
            EXPECT_NEAR (high, gain, 1e-3) << where;
            EXPECT_FALSE (n->tiltEcoUnity);
        }
}

TEST (TiltDesign, ZeroDecibelsIsAUnityTilt)
{
    for (const bool eco : { false, true })
        for (const int type : { tiltNormal, tiltVShape })
        {
            auto n = network (96000.0, eco ? 2 : 1);
            n->ecoMode = eco;
            n->designTilt (true, type, 650.0 / 96000.0, 1.0);

            for (const double hz : { 10.0, 650.0, 6500.0, 40000.0 })
            {
                EXPECT_NEAR (std::abs (response (*n, hz, false)), 1.0, 1e-12) << hz;
                EXPECT_NEAR (std::abs (response (*n, hz, true)), 1.0, 1e-12) << hz;
            }

            EXPECT_EQ (eco ? n->tiltEcoUnity : n->tiltUnity, true);

            if (! eco && type == tiltVShape)
            {
                // The centre bell's gain is exactly 1: numerator and denominator coincide.
                EXPECT_EQ (n->tiltAnalog[1].num1, n->tiltAnalog[1].den1);
                EXPECT_EQ (n->tiltBoostMask, 2u);
            }
        }
}

TEST (TiltDesign, HighCentresAtLowRatesKeepTheirPrototypes)
{
    // 10 x 3000 Hz lies above 0.39 of 44.1 kHz: the top shelf's digital section is a flat gain
    // (the identity scaled like the rest of the section), its prototype still the shelf.
    auto n = network (44100.0);
    const double gain = gainOf (4.0);
    n->designTilt (true, tiltNormal, 3000.0 / 44100.0, gain);

    const auto& top = n->tiltSections.sections[2];
    EXPECT_DOUBLE_EQ (top.b0, 1.0 / std::sqrt (gain));
    EXPECT_TRUE (top.b1 == 0.0 && top.b2 == 0.0 && top.minusA1 == 0.0 && top.minusA2 == 0.0);
    EXPECT_NEAR (std::abs (analog (n->tiltAnalog[2], 1e9)), std::sqrt (gain), 1e-6);
}

TEST (TiltDesign, OffKeepsTheSectionsAndStillUpdatesTheResponse)
{
    auto n = network (48000.0);
    n->autoGainOn = true;
    n->designTilt (true, tiltNormal, 650.0 / 48000.0, gainOf (4.0));
    const auto designed = n->tiltSections.sections[1];
    EXPECT_NE (n->autoGainFactor, 1.0);

    n->tiltBoostMask |= 8u; // bits beyond the three sections are not the tilt's
    n->designTilt (false, tiltVShape, 1000.0 / 48000.0, gainOf (-2.0));
    EXPECT_FALSE (n->tiltOn);
    EXPECT_EQ (n->tiltSections.sections[1].b1, designed.b1);
    EXPECT_EQ (n->tiltBoostMask, 12u);
    EXPECT_DOUBLE_EQ (n->autoGainFactor, 1.0);

    n->designTilt (true, tiltVShape, 1000.0 / 48000.0, gainOf (-2.0));
    EXPECT_EQ (n->tiltBoostMask, 10u);
}

TEST (TiltDesign, BothFormsDesignWithoutAllocating)
{
    auto n = network<S_Sample> (176400.0, 4);
    n->autoGainOn = true;
    testenv::ScopedAllocationCounter counter;

    for (const bool eco : { false, true })
        for (const int type : { tiltNormal, tiltVShape })
        {
            n->ecoMode = eco;
            n->designTilt (true, type, 650.0 / 176400.0, gainOf (-3.0));
        }

    EXPECT_EQ (counter.count(), 0u);
}
} // namespace eqTiltDesignTest
