#include "dsp/engine/EQEngine.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
double gainOf (double db) { return std::pow (10.0, db / 20.0); }

/** An engine as preparation leaves it in "Full" or "Eco" at a host rate and factor. */
template <typename T = double>
std::unique_ptr<EQEngine<T>> engineAt (QualityMode quality, double hostRate, uint32_t factor)
{
    auto engine = std::make_unique<EQEngine<T>>();
    engine->quality = quality;
    engine->factor = factor;
    engine->sampleRate = hostRate;
    engine->mainNetwork.ecoMode = quality == qualityEco;
    engine->mainNetwork.prepare (factor, 1, factor * hostRate);
    return engine;
}
} // namespace

TEST (EngineSetters, FiltersAreDesignedAtTheProcessingRate)
{
    // The tilt at 650 Hz of a 44.1 kHz host, oversampled four times, is designed at 650/176400.
    auto engine = engineAt (qualityFull, 44100.0, 4);
    engine->setTilt (true, tiltNormal, 650.0 / 44100.0, gainOf (3.0));
    engine->setHighPass (true, highPassNormal, 30.0 / 44100.0);
    engine->setLowPass (true, lowPassSteep, 12000.0 / 44100.0);

    EQFilterNetwork<double> reference;
    reference.prepare (4, 1, 176400.0);
    reference.designTilt (true, tiltNormal, 650.0 / 176400.0, gainOf (3.0));
    reference.designHighPass (true, highPassNormal, 30.0 / 176400.0);
    reference.designLowPass (true, lowPassSteep, 12000.0 / 176400.0);

    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ (engine->mainNetwork.tiltSections.sections[k].b1, reference.tiltSections.sections[k].b1);

    EXPECT_EQ (engine->mainNetwork.hpThirdOrder.secondOrder.minusA1, reference.hpThirdOrder.secondOrder.minusA1);
    EXPECT_EQ (engine->mainNetwork.lpThirdOrder.minusA3, reference.lpThirdOrder.minusA3);
    EXPECT_TRUE (engine->mainNetwork.lpDigitalOn); // processed digitally outside "Live"
    EXPECT_TRUE (engine->responseCurvesOutOfDate && engine->learnCurveOutOfDate);
    EXPECT_FALSE (engine->liveEngine.stored.tiltOn); // the "Live" path is not touched
}

TEST (EngineSetters, LiveQualityDesignsIntoTheLivePath)
{
    auto engine = std::make_unique<EQEngine<S_Sample>>();
    engine->quality = qualityLive;
    engine->liveEngine.dirty = false;

    engine->setLowPass (true, lowPassSmooth, 0.1);
    engine->setHighPass (true, highPassBump, 0.001);
    engine->setTilt (true, tiltVShape, 0.015, gainOf (-2.0));

    const auto& design = engine->liveEngine.designNetwork;
    EXPECT_TRUE (design.lpAnalogOn);
    EXPECT_FALSE (design.lpDigitalOn);
    EXPECT_FALSE (design.hpOff);
    EXPECT_TRUE (design.tiltOn);
    EXPECT_EQ (engine->liveEngine.stored.lowPassFrequency, 0.1);
    EXPECT_EQ (engine->liveEngine.stored.tiltFrequency, 0.015);
    EXPECT_TRUE (engine->liveEngine.dirty);
    EXPECT_FALSE (engine->mainNetwork.lpAnalogOn || engine->mainNetwork.tiltOn);
    EXPECT_TRUE (engine->responseCurvesOutOfDate && engine->learnCurveOutOfDate);
}

TEST (EngineSetters, ExpressionErrorIsFetchedOnceFromTheNetworkInUse)
{
    auto engine = engineAt (qualityFull, 48000.0, 4);
    EXPECT_FALSE (engine->mainNetwork.selectModel (eqModelAmerican, "foo("));
    EXPECT_EQ (engine->takeExpressionError(), "parse error: Expected parameters after \"foo (\"");
    EXPECT_TRUE (engine->takeExpressionError().isEmpty());

    engine->quality = qualityLive;
    engine->mainNetwork.selectModel (eqModelAmerican, "bar(");
    engine->liveEngine.setModelExpression (eqModelAmerican, "filter(band, unity()) + oops");
    engine->liveEngine.setBand (0, 0, false, 0.01, 2.0);
    EXPECT_EQ (engine->takeExpressionError(), "oops: symbol not found");
    EXPECT_TRUE (engine->takeExpressionError().isEmpty());
}

TEST (EngineSetters, SettersAllocateNothing)
{
    auto engine = engineAt<S_Sample> (qualityEco, 48000.0, 4);
    testenv::ScopedAllocationCounter counter;

    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        engine->quality = quality;
        engine->setHighPass (true, highPassNormal, 0.001);
        engine->setLowPass (true, lowPassSteep, 0.2);
        engine->setTilt (true, tiltNormal, 0.015, gainOf (2.0));
    }

    EXPECT_EQ (counter.count(), 0u);
}
