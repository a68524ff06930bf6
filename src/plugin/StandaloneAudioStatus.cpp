// Standalone application only: a line over the window while no audio device runs, saying so and
// how to choose one, and (for scripts) a report of the device and how many blocks it has asked for.

#include "plugin/StandaloneHooks.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>

namespace
{
/** The line shown over the top of the window's content while no device runs. */
class AudioStatusLine : public juce::Component
{
public:
    AudioStatusLine()
    {
        setAlwaysOnTop (true);
        settingsButton.setButtonText ("Audio/MIDI Settings...");
        settingsButton.onClick = []
        {
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                holder->showAudioSettingsDialog();
        };
        addAndMakeVisible (settingsButton);
    }

    static constexpr int height = 30;

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3a2a10));
        g.setColour (juce::Colour (0xffffc040));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (text, getLocalBounds().withTrimmedLeft (8).withTrimmedRight (settingsButton.getWidth() + 16), juce::Justification::centredLeft, 1);
    }

    void resized() override { settingsButton.setBounds (getWidth() - 168, 4, 160, getHeight() - 8); }

    const juce::String text { "No audio device is running: choose JACK or ALSA and a device in Audio/MIDI Settings." };

private:
    juce::TextButton settingsButton;
};

/** Counts the device's callbacks: proof for scripts that audio flows. Writes silence, as the
    device manager adds every callback's output to the player's. */
class CallbackCounter : public juce::AudioIODeviceCallback
{
public:
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int channel = 0; channel < numOutputs; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);

        callbacks.fetch_add (1, std::memory_order_relaxed);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<juce::uint64> callbacks { 0 };
};

/** Watches the Standalone's device from the message thread, four times a second. */
class AudioStatusWatcher : private juce::Timer, public juce::DeletedAtShutdown
{
public:
    AudioStatusWatcher()
        : report (juce::SystemStats::getEnvironmentVariable ("FERROWIN_STANDALONE_REPORT", {})),
          openSettings (juce::SystemStats::getEnvironmentVariable ("FERROWIN_STANDALONE_OPEN_SETTINGS", {}) == "1")
    {
        startTimer (250);
    }

    ~AudioStatusWatcher() override
    {
        // The holder and its device manager are gone by now (the application deletes its window
        // before the framework deletes this).
        stopTimer();
    }

    void timerCallback() override
    {
        auto* window = findWindow();
        auto* holder = window != nullptr ? window->getPluginHolder() : nullptr;

        if (holder == nullptr)
            return;

        auto& devices = holder->deviceManager;

        // Counted only for a report: otherwise the extra callback would cost every block.
        if (report.isNotEmpty() && counted != &devices)
        {
            devices.addAudioCallback (&counter);
            counted = &devices;
        }

        auto* device = devices.getCurrentAudioDevice();
        const bool running = device != nullptr && device->isOpen() && device->isPlaying();
        showLine (*window, ! running);

        if (openSettings)
        {
            openSettings = false;
            holder->showAudioSettingsDialog();
        }

        if (report.isNotEmpty())
            juce::File (report).replaceWithText ("type=" + devices.getCurrentAudioDeviceType()
                                                 + " device=" + (device != nullptr ? device->getName() : juce::String())
                                                 + " running=" + juce::String (running ? 1 : 0)
                                                 + " line=" + juce::String (line.isVisible() ? 1 : 0)
                                                 + " callbacks=" + juce::String (counter.callbacks.load()) + "\n");
    }

private:
    static juce::StandaloneFilterWindow* findWindow()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::StandaloneFilterWindow*> (desktop.getComponent (i)))
                return window;

        return nullptr;
    }

    void showLine (juce::StandaloneFilterWindow& window, bool show)
    {
        auto* content = window.getContentComponent();

        if (content == nullptr)
            return;

        if (line.getParentComponent() != content)
            content->addChildComponent (line);

        line.setBounds (0, 0, content->getWidth(), AudioStatusLine::height);
        line.setVisible (show);
    }

    const juce::String report;
    bool openSettings;
    CallbackCounter counter;
    juce::AudioDeviceManager* counted = nullptr;
    AudioStatusLine line;
};

AudioStatusWatcher* watcher = nullptr;

void startWatching()
{
    if (watcher == nullptr)
        watcher = new AudioStatusWatcher();
}

const bool hooked = (standaloneProcessorCreated = &startWatching, true);
} // namespace
