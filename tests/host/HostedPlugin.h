#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace hosting
{
/** The rate and block size the host tests play the plug-ins at. */
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The built VST3 bundle and LV2 bundle of this build tree. */
juce::File builtVst3Bundle();
juce::File builtLv2Bundle();

/** Loads the built plug-in through JUCE's own hosting of that format (what a real host does),
    prepared for the given rate and block size. Null when the plug-in could not be loaded; the
    error text says why. */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate, int blockSize, juce::String& error);
std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double sampleRate, int blockSize, juce::String& error);

/** The two formats a test can be run through, as a test parameter. */
enum class Format
{
    vst3,
    lv2
};

/** The built plug-in of that format (loadBuiltVst3 or loadBuiltLv2). */
std::unique_ptr<juce::AudioPluginInstance> loadBuilt (Format format, double sampleRate, int blockSize, juce::String& error);

/** "Vst3" or "Lv2", to name the instances of a test run through both formats. */
std::string formatName (const testing::TestParamInfo<Format>& info);

/** The plug-in's own state block inside the hosted instance's state: VST3 hosts keep it as the
    component state (the framework's wrapper appends private data, left out here), LV2 hosts as
    the state string. Empty when it cannot be found. */
juce::MemoryBlock pluginStateBlock (juce::AudioPluginInstance& instance);

/** Restores a state block of the plug-in through the host's own state format. False when the
    host's state could not be built. */
bool restorePluginStateBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block);

/** The state element inside a state block of the plug-in, or nullptr. */
std::unique_ptr<juce::XmlElement> stateElement (const juce::MemoryBlock& block);

/** Runs one block of silence: the hosts hand parameter changes over with the audio. */
void processSilence (juce::AudioPluginInstance& instance, int numSamples);

/** A host's audio thread: noise through the plug-in, block after block, until stopped. */
class HostAudioThread
{
public:
    explicit HostAudioThread (juce::AudioPluginInstance& pluginToRun);
    ~HostAudioThread() { stop(); }

    void stop();
    long long blocksDone() const noexcept { return blocks.load(); }

private:
    void run();

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> input, buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> stopRequested { false };
    std::atomic<long long> blocks { 0 };
    std::thread thread;
};

/** A plain host window showing a plug-in's editor (not owned) at a place on the screen, as a host
    opens one; the editor leaves the window with it. Other test processes show their windows on
    the same display meanwhile, so a test that looks at or clicks its editor keeps it on top. */
class EditorWindow
{
public:
    EditorWindow (juce::AudioProcessorEditor& editor, juce::Point<int> topLeft, bool keepOnTop);
    ~EditorWindow();

private:
    juce::DocumentWindow window;
};
} // namespace hosting
