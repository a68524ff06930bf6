// Opens the product editor in a window of its own, as a host would, and writes a PNG of it: the
// editor's own picture, or with --root the whole screen (dialogs and menus are windows of their
// own). Run under a virtual display; scripts/screenshot builds and starts it.

#include "core/PluginFactory.h"
#include "core/SarnivoAudioProcessor.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/overlays/WindowOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>
#include <map>

namespace
{
const char* const usage =
    "ferrowin_screenshot [--scale 1.0|1.25|1.5] [--param id=value ...] [--wait-ms N] [--root]\n"
    "                    [--action name ...] --out file.png\n";

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

struct Options
{
    juce::String scale;
    juce::StringPairArray parameters;
    juce::StringArray parameterOrder;
    juce::StringArray actions;
    int waitMs = 1500;
    bool root = false;
    bool help = false;
    juce::File out;
};

/** A framed dialog with nothing in it, sized to the window geometry of its scale. */
class EmptyDialog : public WindowOverlay
{
public:
    EmptyDialog() : WindowOverlay ("Empty dialog") {}

    void setScale (float newScale) override
    {
        WindowOverlay::setScale (newScale);
        resized();
        setSize (windowWidth + borderWidth, windowHeight);
    }
};

/** Things done to the editor once it is open, by name (--action), before the wait: opening a
    dialog or a menu, choosing a page. Each returns false when it could not be done. */
using Action = std::function<bool (juce::AudioProcessorEditor&)>;

const std::map<juce::String, Action>& actions()
{
    static const std::map<juce::String, Action> table {
        { "empty-dialog", [] (juce::AudioProcessorEditor& editor)
          {
              auto* base = dynamic_cast<SarnivoEditor*> (&editor);

              if (base == nullptr)
                  return false;

              base->showOverlay (new EmptyDialog());
              return base->getDialog() != nullptr;
          } },
        { "latency-banner", [] (juce::AudioProcessorEditor& editor)
          {
              // A latency change as the processor announces it; the next refresh shows the banner.
              auto* processor = dynamic_cast<SarnivoAudioProcessor*> (editor.getAudioProcessor());

              if (processor == nullptr || dynamic_cast<SarnivoEditor*> (&editor) == nullptr)
                  return false;

              processor->reportedLatency = processor->getLatencySamples() + 183;
              processor->latencyChanged = true;
              return true;
          } },
    };
    return table;
}

bool fail (const juce::String& message)
{
    std::cerr << "ferrowin_screenshot: " << message << "\n";
    return false;
}

int failed (const juce::String& message)
{
    fail (message);
    return 1;
}

bool parseArguments (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();

        if (arg == "--root")
        {
            options.root = true;
        }
        else if (arg == "--help")
        {
            options.help = true;
            return false;
        }
        else if (! hasValue)
        {
            return fail ("missing or unknown argument: " + arg);
        }
        else if (arg == "--scale")
        {
            // The settings document holds the scale as the editor offers it.
            const auto value = args[++i].getDoubleValue();
            for (auto* text : { "1.0", "1.25", "1.5" })
                if (value == juce::String (text).getDoubleValue())
                    options.scale = text;

            if (options.scale.isEmpty())
                return fail ("the scale is 1.0, 1.25 or 1.5, not " + args[i]);
        }
        else if (arg == "--param")
        {
            const auto assignment = args[++i];
            const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);

            if (! assignment.containsChar ('=') || id.isEmpty())
                return fail ("--param takes id=value, not " + assignment);

            options.parameters.set (id, assignment.fromFirstOccurrenceOf ("=", false, false));
            options.parameterOrder.addIfNotAlreadyThere (id);
        }
        else if (arg == "--wait-ms")
        {
            options.waitMs = args[++i].getIntValue();
        }
        else if (arg == "--action")
        {
            options.actions.add (args[++i]);
        }
        else if (arg == "--out")
        {
            options.out = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else
        {
            return fail ("unknown argument: " + arg);
        }
    }

    if (options.out == juce::File())
        return fail ("--out file.png is required");

    for (const auto& name : options.actions)
        if (actions().count (name) == 0)
            return fail ("no action named " + name);

    return true;
}

/** The parameter a host addresses by this id (or, failing that, shows under this name). */
juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& processor, const juce::String& idOrName)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (withId->getParameterID() == idOrName)
                return parameter;

    for (auto* parameter : processor.getParameters())
        if (parameter->getName (1024) == idOrName)
            return parameter;

    return nullptr;
}

/** Sets each parameter from its value text as a host does. */
bool setParameters (juce::AudioProcessor& processor, const Options& options)
{
    for (const auto& id : options.parameterOrder)
    {
        const auto text = options.parameters[id];
        auto* parameter = findParameter (processor, id);

        if (parameter == nullptr)
        {
            juce::StringArray ids;
            for (auto* p : processor.getParameters())
                if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                    ids.add (withId->getParameterID());

            return fail ("no parameter " + id + "; the ids are " + ids.joinIntoString (" "));
        }

        // The product's parameters answer -1 for a text they do not read.
        const auto normalised = parameter->getValueForText (text);

        if (normalised < 0.0f || normalised > 1.0f)
            return fail ("parameter " + id + " does not read \"" + text + "\"");

        parameter->setValueNotifyingHost (normalised);
    }

    return true;
}

/** Feeds blocks of noise through the processor, as a host's audio would. */
class NoiseSource
{
public:
    explicit NoiseSource (juce::AudioProcessor& processorToFeed) : processor (processorToFeed) {}

    void processBlocks (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

            processor.processBlock (buffer, midi);
        }
    }

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
    juce::Random random { 1 };
};

/** Runs the message loop for about this long, feeding the processor in real time meanwhile so
    that what the editor shows of the audio stays alive. */
void runFor (int milliseconds, NoiseSource& noise)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double fed = 0.0;

    testenv::pumpMessagesUntil ([&]
    {
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        for (; fed < elapsed; fed += 1000.0 * blockSize / sampleRate)
            noise.processBlocks (1);

        return elapsed >= milliseconds;
    }, milliseconds + 5000);
}

/** The whole screen: what the editor's own picture leaves out (dialogs and menus are windows of
    their own). */
bool captureRootWindow (const juce::File& file)
{
    juce::String error;
    return screenshots::captureScreen (file, error) || fail (error);
}

int run (const Options& options)
{
    auto processor = createFerrowinProcessor();

    // The editor reads its scale when it is made.
    if (options.scale.isNotEmpty())
    {
        auto* product = dynamic_cast<SarnivoAudioProcessor*> (processor.get());

        if (product == nullptr)
            return failed ("the processor keeps no settings");

        auto& controller = product->paramController;
        controller.setSetting ("ui_scale", "scale", options.scale);
        juce::String stored;

        if (! controller.getSetting ("ui_scale", "scale", {}, stored) || stored != options.scale)
            return failed ("the settings document did not keep the scale");
    }

    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);

    if (! setParameters (*processor, options))
        return 1;

    // About two seconds of audio, so that the analysers have something to show.
    NoiseSource noise (*processor);
    noise.processBlocks ((int) (2.0 * sampleRate / blockSize));

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());

    if (editor == nullptr)
        return failed ("the processor made no editor");

    int result = 0;
    {
        juce::DocumentWindow window ("Ferrowin", juce::Colours::black, 0, true);
        // No window manager runs on the virtual display: the window is the editor alone, at the
        // screen's corner.
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        runFor (100, noise);

        for (const auto& name : options.actions)
            if (! actions().at (name) (*editor))
                result = failed ("action " + name + " failed");

        runFor (options.waitMs, noise);

        if (result == 0)
        {
            const bool written = options.root ? captureRootWindow (options.out)
                                              : screenshots::writePng (editor->createComponentSnapshot (editor->getLocalBounds()), options.out)
                                                    || fail ("cannot write " + options.out.getFullPathName());
            result = written ? 0 : 1;
        }

        window.clearContentComponent();
    }

    editor.reset();
    processor->releaseResources();

    if (result == 0)
        std::cout << options.out.getFullPathName() << "\n";

    return result;
}
} // namespace

int main (int argc, char** argv)
{
    // Settings go to a fresh temporary home, never a real user's.
    testenv::isolateUserFolders();

    // No application object: JUCE then leaves the message loop to this main.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    int result = 2;

    if (parseArguments (args, options))
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = run (options);
    }
    else
    {
        std::cerr << usage;
        result = options.help ? 0 : 2;
    }

    testenv::removeUserFolders();
    return result;
}
