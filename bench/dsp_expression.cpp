#include "DspScenario.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
/** A custom model of the kind a preset carries: shelves or bells by the band's shape, a quality
    that follows the gain through a curve, a variable, and a limit below half the rate. */
const char* const customModel =
    "filter(band, if(typeLowShelf, lowshelf(gain, set_q(pwl(lin2db(gain), -18, 0.4, 0, 0.7, 18, 0.4)), freq),"
    " typeHighShelf, highshelf(gain, 0.7, min(freq, Nyquist * 0.8)),"
    " peak(gain, if(typeBellNarrow, 1.4, 0.7) * (1 + 0.1 * greater(gain_1, 1)), freq)))";

/** A "Full" network at 192 kHz under the custom model, its scope set to design the mid band. */
std::unique_ptr<EQFilterNetwork<S_Sample>> customNetwork()
{
    auto network = std::make_unique<EQFilterNetwork<S_Sample>>();
    network->prepare (4, 1, 192000.0);
    network->selectModel (eqModelAmerican, customModel);
    network->scope.bandParams[1] = { 1, 1000.0 / 192000.0, 1.5 };
    network->scope.currentBand = 1;
    return network;
}

/** One parameter change as the audio thread applies it in "Full" under the custom model: three
    band designs, each evaluating the compiled model (no auto-gain update). */
void customBandDesign (benchmark::State& state)
{
    auto network = customNetwork();
    runBandRedesigns (state, *network);
}

/** The same model evaluated by the framework itself through the scope's interface: every node
    makes a new constant and every call an argument block on the heap. For comparison only. */
void frameworkEvaluation (benchmark::State& state)
{
    auto network = customNetwork();
    auto& scope = network->scope;
    juce::String error;

    for (auto _ : state)
    {
        scope.beginEvaluation();
        benchmark::DoNotOptimize (scope.expression->parsed.evaluate (scope, error));
    }

    state.SetItemsProcessed (state.iterations());
}

/** The compiled program alone for one band, for the same comparison. */
void programEvaluation (benchmark::State& state)
{
    auto network = customNetwork();
    auto& scope = network->scope;

    for (auto _ : state)
    {
        scope.beginEvaluation();
        benchmark::DoNotOptimize (scope.evaluate());
    }

    state.SetItemsProcessed (state.iterations());
}

/** Parsing and compiling the model's text, as a preset or a model change does. */
void compilation (benchmark::State& state)
{
    const juce::String text (customModel);

    for (auto _ : state)
        benchmark::DoNotOptimize (CompiledExpression::compile (text));

    CompiledExpression::releaseUnused();
}
} // namespace

BENCHMARK (customBandDesign);
BENCHMARK (programEvaluation);
BENCHMARK (frameworkEvaluation);
BENCHMARK (compilation);
