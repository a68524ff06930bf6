// What the open editor really costs: the process's CPU time (user + system) while noise plays
// through the processor in real time on an audio thread of its own and the editor is open in a
// window of its own, display and analyser on, minus the same span with the editor closed. The
// message loop runs as a host's does, blocking until something is due. Run under a virtual
// display; bench/editor-cpu.sh builds it and runs it at both scales.

#include "core/PluginFactory.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const char* const usage = "ferrowin_editor_cpu [--scale 1.0|1.25|1.5] [--seconds N] [--fps N] [--settle-ms N] [--snapshot file.png]\n";

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    juce::String scale { "1.0" };
    int seconds = 20;
    int fps = 25;
    int settleMs = 2000;
    juce::File snapshot; // the editor as it looked at the end, to see what was measured
};

double cpuSeconds (int who)
{
    rusage usage {};
    getrusage (who, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

/** Feeds noise through the processor as a playing host does: one block per block period. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioProcessor& p) : juce::Thread ("audio"), processor (p) {}

    ~AudioThread() override { stopThread (2000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const double period = 1000.0 * blockSize / sampleRate;
        double due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);
            due += period;

            const double wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait > 0.0)
                juce::Thread::sleep ((int) wait);
            else if (wait < -100.0)
                due = juce::Time::getMillisecondCounterHiRes(); // fell far behind: start afresh
        }
    }

private:
    juce::AudioProcessor& processor;
};

/** Runs the message loop for this long, handling messages as they arrive. */
void runMessageLoopFor (int milliseconds)
{
    std::atomic<bool> done { false };
    juce::Timer::callAfterDelay (milliseconds, [&] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct Span
{
    double process = 0.0; // process CPU seconds
    double messageThread = 0.0; // CPU seconds of the message thread alone
};

Span measure (int milliseconds)
{
    const Span start { cpuSeconds (RUSAGE_SELF), cpuSeconds (RUSAGE_THREAD) };
    runMessageLoopFor (milliseconds);
    return { cpuSeconds (RUSAGE_SELF) - start.process, cpuSeconds (RUSAGE_THREAD) - start.messageThread };
}

void setParameter (SarnivoTemplateAudioProcessor& processor, int index, double value)
{
    auto& parameter = processor.paramController.getParamManager().getParameter (index);
    processor.setParameterFromUi (index, (float) parameter.convertToNormalised (value));
}

int run (const Options& options)
{
    auto owned = createFerrowinProcessor();
    auto& processor = dynamic_cast<SarnivoTemplateAudioProcessor&> (*owned);
    processor.paramController.setSetting ("ui_scale", "scale", options.scale);
    processor.paramController.setSetting ("refreshRate", "fps", juce::String (options.fps));
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    setParameter (processor, ProductParams::showFreqMagnitudeParam, 1.0);
    setParameter (processor, ProductParams::showFFTAnalyzerParam, 2.0);

    AudioThread audio (processor);
    audio.startThread (juce::Thread::Priority::highest);

    const int spanMs = options.seconds * 1000;
    runMessageLoopFor (options.settleMs);
    const auto closed = measure (spanMs);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);

    runMessageLoopFor (options.settleMs);
    const auto open = measure (spanMs);
    const int width = editor->getWidth(), height = editor->getHeight();

    if (options.snapshot != juce::File())
    {
        juce::PNGImageFormat png;
        options.snapshot.deleteFile();
        juce::FileOutputStream out (options.snapshot);
        png.writeImageToStream (editor->createComponentSnapshot (editor->getLocalBounds()), out);
    }

    editor.reset();
    runMessageLoopFor (200);
    audio.stopThread (2000);
    processor.releaseResources();

    const double seconds = spanMs / 1000.0;
    const double share = 100.0 * (open.process - closed.process) / seconds;
    const double target = options.scale == "1.0" ? 10.0 : 15.0;

    std::printf ("scale %s, %d fps, %d x %d, %d s each\n", options.scale.toRawUTF8(), options.fps, width, height, options.seconds);
    std::printf ("  process CPU, editor closed:   %6.2f %% of a core\n", 100.0 * closed.process / seconds);
    std::printf ("  process CPU, editor open:     %6.2f %% of a core\n", 100.0 * open.process / seconds);
    std::printf ("  message thread, closed/open:  %6.2f / %6.2f %% of a core\n",
                 100.0 * closed.messageThread / seconds, 100.0 * open.messageThread / seconds);
    std::printf ("  the open editor's share:      %6.2f %% of a core (target %.0f %%)%s\n",
                 share, target, share <= target ? "" : "  MISSED");
    return 0;
}

bool parseArguments (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--scale" && hasValue)
            options.scale = args[++i];
        else if (arg == "--seconds" && hasValue)
            options.seconds = juce::jmax (1, args[++i].getIntValue());
        else if (arg == "--fps" && hasValue)
            options.fps = juce::jlimit (5, 100, args[++i].getIntValue());
        else if (arg == "--settle-ms" && hasValue)
            options.settleMs = juce::jmax (0, args[++i].getIntValue());
        else if (arg == "--snapshot" && hasValue)
            options.snapshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return false;
    }

    return options.scale == "1.0" || options.scale == "1.25" || options.scale == "1.5";
}
} // namespace

int main (int argc, char** argv)
{
    return testenv::runToolWithoutApplication<Options> (argc, argv, usage, parseArguments, run);
}
