#include "HostedPlugin.h"

#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"

#include <cstring>
#include <memory>

namespace hosting
{
juce::File builtVst3Bundle()
{
    // <bundle>.vst3/Contents/<arch>-linux/<name>.so
    return juce::File (FERROWIN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File builtLv2Bundle()
{
    return juce::File (FERROWIN_LV2_BUNDLE);
}

namespace
{
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                        const juce::String& fileOrIdentifier,
                                                        double sampleRate,
                                                        int blockSize,
                                                        juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);

    if (found.isEmpty())
    {
        error = "no plug-in found in " + fileOrIdentifier;
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}

bool isVst3 (juce::AudioPluginInstance& instance)
{
    return instance.getPluginDescription().pluginFormatName == "VST3";
}

// The VST3 wrapper ends the component state with its private data: an empty 64-bit word, the
// data, its size as a 64-bit word and this marker.
const char* const privateDataMarker = "JUCEPrivateData";

juce::MemoryBlock withoutPrivateData (const juce::MemoryBlock& block)
{
    const auto markerSize = std::strlen (privateDataMarker);
    const auto size = block.getSize();

    if (size < markerSize + 16 || std::memcmp (static_cast<const char*> (block.getData()) + size - markerSize, privateDataMarker, markerSize) != 0)
        return block;

    juce::int64 privateSize = 0;
    std::memcpy (&privateSize, static_cast<const char*> (block.getData()) + size - markerSize - 8, 8);
    const auto suffix = (size_t) juce::ByteOrder::swapIfBigEndian (privateSize) + markerSize + 16;
    return suffix <= size ? juce::MemoryBlock (block.getData(), size - suffix) : juce::MemoryBlock();
}

// LV2 hosts keep the state as text: the plug-in's block is the state string, in the framework's
// own base-64 form.
const char* const stateStringKey = FERROWIN_LV2_URI ":StateString> \"";

juce::Range<int> stateStringRange (const juce::String& text)
{
    const int start = text.indexOf (stateStringKey);

    if (start < 0)
        return {};

    const int from = start + (int) std::strlen (stateStringKey);
    const int to = text.indexOfChar (from, '"');
    return to > from ? juce::Range<int> (from, to) : juce::Range<int>();
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    return instantiate (format, builtVst3Bundle().getFullPathName(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double sampleRate, int blockSize, juce::String& error)
{
    // One format object per process: it owns the LV2 world that the instance keeps using.
    static juce::LV2PluginFormat format;
    juce::FileSearchPath path (builtLv2Bundle().getParentDirectory().getFullPathName());
    format.searchPathsForPlugins (path, false, false);
    return instantiate (format, FERROWIN_LV2_URI, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadBuilt (Format format, double sampleRate, int blockSize, juce::String& error)
{
    return format == Format::vst3 ? loadBuiltVst3 (sampleRate, blockSize, error) : loadBuiltLv2 (sampleRate, blockSize, error);
}

std::string formatName (const testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "Vst3" : "Lv2";
}

juce::MemoryBlock pluginStateBlock (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    juce::MemoryBlock block;

    if (isVst3 (instance))
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* component = xml->getChildByName ("IComponent"))
                if (block.fromBase64Encoding (component->getAllSubText()))
                    return withoutPrivateData (block);

        return {};
    }

    const auto text = hostState.toString();
    const auto range = stateStringRange (text);

    if (range.isEmpty() || ! block.fromBase64Encoding (text.substring (range.getStart(), range.getEnd())))
        return {};

    return block;
}

bool restorePluginStateBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    if (isVst3 (instance))
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
        return true;
    }

    // The instance's own state text with the plug-in's block put in its place.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto text = hostState.toString();
    const auto range = stateStringRange (text);

    if (range.isEmpty())
        return false;

    text = text.replaceSection (range.getStart(), range.getLength(), block.toBase64Encoding());
    instance.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    return true;
}

std::unique_ptr<juce::XmlElement> stateElement (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

HostAudioThread::HostAudioThread (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
{
    const auto left = processorSignals::noise (blockSize, 3);
    const auto right = processorSignals::noise (blockSize, 4);
    input.setSize (2, blockSize);
    input.copyFrom (0, 0, left.data(), blockSize);
    input.copyFrom (1, 0, right.data(), blockSize);
    buffer.makeCopyOf (input);
    thread = std::thread ([this] { run(); });
}

void HostAudioThread::stop()
{
    stopRequested = true;

    if (thread.joinable())
        thread.join();
}

void HostAudioThread::run()
{
    while (! stopRequested)
    {
        buffer.makeCopyOf (input, true);
        plugin.processBlock (buffer, midi);
        ++blocks;

        // Real time leaves the other threads most of the machine.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void processSilence (juce::AudioPluginInstance& instance, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
}

EditorWindow::EditorWindow (juce::AudioProcessorEditor& editor, juce::Point<int> topLeft, bool keepOnTop)
    : window ("Ferrowin", juce::Colours::black, 0, true)
{
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&editor, true);
    window.setAlwaysOnTop (keepOnTop);
    window.setTopLeftPosition (topLeft);
    window.setVisible (true);

    if (keepOnTop)
        window.toFront (true);
}

EditorWindow::~EditorWindow()
{
    window.clearContentComponent();

    // The framework's embedding of a plug-in's window posts a call holding its own address
    // whenever that window is resized: every such call must run before the editor, and the
    // embedding with it, is deleted. The window's last events arrive within moments; calls run in
    // the order posted, so once this marker has run, so have theirs.
    const auto settled = juce::Time::getMillisecondCounter() + 50;
    testenv::pumpMessagesUntil ([settled] { return juce::Time::getMillisecondCounter() >= settled; }, 1000);

    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    testenv::pumpMessagesUntil ([reached] { return reached->load(); }, 5000);

    // An event handled while waiting for the marker can post another such call behind it (a
    // loaded machine delivers the window's last events late): run whatever is pending until
    // nothing is, so that no call is left for after the editor's deletion, which follows without
    // any message being handled in between.
    testenv::drainPendingMessages();
}
} // namespace hosting
