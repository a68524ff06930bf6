// What one frame of the product editor costs the message thread: a refresh tick with a new EQ
// curve and a new analyser spectrum, then a paint of the whole editor (or of the magnitude
// display alone, which is where a tick's curve and spectrum land) into a software image, display
// and analyser on, at the interface scales 1.0 and 1.5. The counter paint_share_at_25fps is
// this frame's time taken 25 times a second: a bound for comparing frames, not what the open
// editor costs (a host repaints only what changed, and the window system adds its own work);
// bench/editor-cpu.sh measures that.
// Needs a display: xvfb-run -a build/bench/ferrowin_ui_bench --benchmark_filter=editorFrame
#include "core/PluginFactory.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** The editor with its clock stopped: the benchmark runs its ticks. */
class BenchEditor : public SarnivoTemplateAudioProcessorEditor
{
public:
    explicit BenchEditor (SarnivoTemplateAudioProcessor& processor) : SarnivoTemplateAudioProcessorEditor (processor)
    {
        stopTimerThread();
    }
};

void setParameter (SarnivoTemplateAudioProcessor& processor, int index, double value)
{
    auto& parameter = processor.paramController.getParamManager().getParameter (index);
    processor.setParameterFromUi (index, (float) parameter.convertToNormalised (value));
}

/** What a frame paints after its tick. */
enum class Painting
{
    none,        // the tick alone, to tell its share of a frame from the painting's
    wholeEditor, // the worst case: everything, as when the window is first shown
    display      // where a tick's new curve and spectrum land: the magnitude display
};

void runFrames (benchmark::State& state, Painting painting)
{
    // Kept until the process ends: shutting the framework down behind the static objects of the
    // benchmark library corrupts the heap at exit.
    [[maybe_unused]] static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    const juce::String scale = state.range (0) == 0 ? "1.0" : "1.5";

    auto owned = createFerrowinProcessor();
    auto& processor = dynamic_cast<SarnivoTemplateAudioProcessor&> (*owned);
    processor.paramController.setSetting ("ui_scale", "scale", scale);
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    setParameter (processor, ProductParams::showFreqMagnitudeParam, 1.0);
    setParameter (processor, ProductParams::showFFTAnalyzerParam, 2.0);

    juce::AudioBuffer<float> noise (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const auto play = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

        processor.processBlock (noise, midi);
    };

    for (int i = 0; i < 100; ++i)
        play();

    auto editor = std::make_unique<BenchEditor> (processor);

    // Past the opening curtain, with every layer drawn once.
    for (int i = 0; i < 8; ++i)
    {
        play();
        editor->onTimerTick();
    }

    juce::Image frame (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
    double gain = 0.0;

    for (auto _ : state)
    {
        // A knob moving and audio playing: a new curve and a new spectrum every frame.
        state.PauseTiming();
        gain = gain >= 9.0 ? -9.0 : gain + 0.5;
        setParameter (processor, ProductParams::midBandGainParam, gain);
        play();
        play();
        state.ResumeTiming();

        editor->onTimerTick();

        if (painting != Painting::none)
        {
            juce::Graphics g (frame);

            if (painting == Painting::display)
                g.reduceClipRegion (editor->getLocalArea (&editor->magnitudeDisplay, editor->magnitudeDisplay.getLocalBounds()));

            editor->paintEntireComponent (g, false);
        }
    }

    state.counters["paint_share_at_25fps"] = benchmark::Counter (1.0 / 25.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["width"] = editor->getWidth();
    editor.reset();
    processor.releaseResources();
}
void editorFrame (benchmark::State& state) { runFrames (state, Painting::wholeEditor); }
void editorFrameDisplayOnly (benchmark::State& state) { runFrames (state, Painting::display); }
void editorTickAlone (benchmark::State& state) { runFrames (state, Painting::none); }

BENCHMARK (editorTickAlone)->Arg (0)->Arg (1)->ArgName ("scale_1_0_or_1_5")->Unit (benchmark::kMillisecond)->Repetitions (5);
BENCHMARK (editorFrame)->Arg (0)->Arg (1)->ArgName ("scale_1_0_or_1_5")->Unit (benchmark::kMillisecond)->Repetitions (5);
BENCHMARK (editorFrameDisplayOnly)->Arg (0)->Arg (1)->ArgName ("scale_1_0_or_1_5")->Unit (benchmark::kMillisecond)->Repetitions (5);
} // namespace
