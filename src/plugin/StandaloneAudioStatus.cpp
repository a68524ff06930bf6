// Standalone application only: the framework's Standalone window with a line above the editor
// while no audio device runs (the window grows by the line, so the editor stays whole), saying so
// and what to do; a device that stopped is opened again whenever it is back. For scripts, a report
// of the device, the line, how many blocks the device has asked for and how often it was reopened.

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>

namespace
{
/** The line shown above the editor while no device runs. */
class AudioStatusLine : public juce::Component
{
public:
    AudioStatusLine()
    {
        settingsButton.setButtonText ("Audio/MIDI Settings...");
        settingsButton.onClick = []
        {
            if (auto* holder = juce::StandalonePluginHolder::getInstance())
                holder->showAudioSettingsDialog();
        };
        addAndMakeVisible (settingsButton);
    }

    static constexpr int height = 30;

    void setText (const juce::String& newText)
    {
        if (newText != text)
        {
            text = newText;
            repaint();
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff3a2a10));
        g.setColour (juce::Colour (0xffffc040));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (14.0f));
        g.drawFittedText (text, getLocalBounds().withTrimmedLeft (8).withTrimmedRight (settingsButton.getWidth() + 16),
                          juce::Justification::centredLeft, 1, 0.8f);
    }

    void resized() override { settingsButton.setBounds (getWidth() - 168, 4, 160, getHeight() - 8); }

private:
    juce::String text;
    juce::TextButton settingsButton;
};

/** Counts the device's callbacks: a device that says it runs but asks for no blocks has been
    dropped without being told, and for scripts the count is proof that audio flows. Writes
    silence, as the device manager adds every callback's output to the player's. */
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

/** The text of the line for the device setup that is not running. */
juce::String noDeviceText (const juce::AudioDeviceManager& devices)
{
    const auto setup = devices.getAudioDeviceSetup();
    const auto name = setup.outputDeviceName.isNotEmpty() ? setup.outputDeviceName : setup.inputDeviceName;
    const auto type = devices.getCurrentAudioDeviceType();

    if (name.isEmpty() || type.isEmpty())
        return "No audio device is running: choose JACK or ALSA and a device in Audio/MIDI Settings.";

    return "The audio device \"" + name + "\" (" + type + ") is not running: it starts again by itself once it is back.";
}

/** The framework's Standalone window, watching its device from the message thread four times a
    second. */
class FerrowinStandaloneWindow : public juce::StandaloneFilterWindow, private juce::Timer
{
public:
    FerrowinStandaloneWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::StandaloneFilterWindow (title,
                                        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                        settings, false),
          report (juce::SystemStats::getEnvironmentVariable ("FERROWIN_STANDALONE_REPORT", {})),
          openSettings (juce::SystemStats::getEnvironmentVariable ("FERROWIN_STANDALONE_OPEN_SETTINGS", {}) == "1")
    {
        juce::Component::addChildComponent (line);
        pluginHolder->deviceManager.addAudioCallback (&counter);

        startTimer (250);
    }

    ~FerrowinStandaloneWindow() override
    {
        stopTimer();
        pluginHolder->deviceManager.removeAudioCallback (&counter);
    }

    /** The window's own border, and the line's height above the content while the line shows. */
    juce::BorderSize<int> getContentComponentBorder() override
    {
        auto border = juce::StandaloneFilterWindow::getContentComponentBorder();

        if (lineShown)
            border.setTop (border.getTop() + AudioStatusLine::height);

        return border;
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();

        const auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
        line.setBounds (border.getLeft(), border.getTop(), getWidth() - border.getLeftAndRight(), AudioStatusLine::height);
    }

    void timerCallback() override
    {
        auto& devices = pluginHolder->deviceManager;

        if (isRunning (devices))
        {
            ranSinceLastTry = true;
            closeWhenSilent (devices);
        }
        else
        {
            wasRunning = false;
            reopenWhenBack (devices);
        }

        const bool running = isRunning (devices);
        line.setText (running ? juce::String() : noDeviceText (devices));
        showLine (! running);

        if (openSettings)
        {
            openSettings = false;
            pluginHolder->showAudioSettingsDialog();
        }

        if (report.isNotEmpty())
            writeReport (devices, running);
    }

private:
    static bool isRunning (juce::AudioDeviceManager& devices)
    {
        auto* device = devices.getCurrentAudioDevice();
        return device != nullptr && device->isOpen() && device->isPlaying();
    }

    /** The window grows by the line, or shrinks back, so that the content keeps its size and
        place below it. */
    void showLine (bool show)
    {
        if (show == lineShown)
            return;

        lineShown = show;
        line.setVisible (show);
        setSize (getWidth(), getHeight() + (show ? AudioStatusLine::height : -AudioStatusLine::height));
    }

    /** A device that says it runs but has asked for no block for three seconds (far longer than
        any block lasts) was dropped without its client being told, as by a server that gave
        up on it: it is closed, and so opened again like any device that stopped. */
    void closeWhenSilent (juce::AudioDeviceManager& devices)
    {
        const auto now = juce::Time::getMillisecondCounter();
        const auto blocks = counter.callbacks.load (std::memory_order_relaxed);

        if (blocks != blocksSeen || ! wasRunning)
        {
            blocksSeen = blocks;
            lastBlockMs = now;
        }

        wasRunning = true;

        if (now - lastBlockMs >= 3000)
        {
            wasRunning = false;
            devices.closeAudioDevice();
        }
    }

    /** A device that stopped (a JACK server that ended, a card unplugged, a client the server
        dropped) is opened again with the same setup once its type lists it; looked for once a
        second. Each outage gets a try as soon as the device is listed, even when it never
        left the list (a server restarted between two looks); a listed device that still fails
        to open is tried again after a pause that doubles up to a minute, not on every look. The
        user's saved choice is left as it is. */
    void reopenWhenBack (juce::AudioDeviceManager& devices)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now - lastLook < 1000)
            return;

        lastLook = now;
        auto setup = devices.getAudioDeviceSetup();
        auto* type = devices.getCurrentDeviceTypeObject();

        if (type == nullptr || (setup.outputDeviceName.isEmpty() && setup.inputDeviceName.isEmpty()))
            return;

        type->scanForDevices();
        const auto listed = [] (const juce::StringArray& names, const juce::String& name)
        {
            return name.isEmpty() || names.contains (name);
        };
        const bool back = listed (type->getDeviceNames (false), setup.outputDeviceName)
                          && listed (type->getDeviceNames (true), setup.inputDeviceName);

        const bool listedAgain = back && ! listedBefore;
        listedBefore = back;

        if (! back)
            return;

        // A new outage (the device ran since the last try) or the device listed again: at once.
        if (ranSinceLastTry || listedAgain)
            retryPauseMs = 0;
        else if (now - lastTry < retryPauseMs)
            return;

        lastTry = now;
        ranSinceLastTry = false;
        ++reopenTries;
        retryPauseMs = juce::jlimit (1000u, 60000u, retryPauseMs * 2);

        devices.closeAudioDevice();
        devices.setAudioDeviceSetup (setup, false);
    }

    /** Whether anything (the line) lies over the editor's top edge, where its top bar is. */
    bool topBarCovered()
    {
        auto* content = getContentComponent();

        for (auto* editor : content != nullptr ? content->getChildren() : juce::Array<juce::Component*>())
        {
            if (dynamic_cast<juce::AudioProcessorEditor*> (editor) == nullptr)
                continue;

            for (int x = 0; x < editor->getWidth(); x += 8)
            {
                auto* hit = getComponentAt (getLocalPoint (editor, juce::Point<int> (x, 2)));

                if (hit != editor && ! editor->isParentOf (hit))
                    return true;
            }
        }

        return false;
    }

    void writeReport (juce::AudioDeviceManager& devices, bool running)
    {
        auto* device = devices.getCurrentAudioDevice();
        juce::File (report).replaceWithText ("type=" + devices.getCurrentAudioDeviceType()
                                             + " device=" + (device != nullptr ? device->getName() : juce::String())
                                             + " running=" + juce::String (running ? 1 : 0)
                                             + " line=" + juce::String (line.isVisible() ? 1 : 0)
                                             + " topbar=" + (topBarCovered() ? "covered" : "visible")
                                             + " callbacks=" + juce::String (counter.callbacks.load())
                                             + " reopens=" + juce::String (reopenTries) + "\n");
    }

    const juce::String report;
    bool openSettings;
    CallbackCounter counter;
    AudioStatusLine line;
    bool lineShown = false;
    bool listedBefore = false;
    bool ranSinceLastTry = false;
    juce::uint32 lastLook = 0, lastTry = 0, retryPauseMs = 0;
    int reopenTries = 0;
    bool wasRunning = false;
    juce::uint64 blocksSeen = 0;
    juce::uint32 lastBlockMs = 0;
};

/** The framework's Standalone application with the window above; its settings file is the one
    the framework's own application keeps ("~/.config/Ferrowin.settings"). */
class FerrowinStandaloneApp : public juce::JUCEApplication
{
public:
    FerrowinStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<FerrowinStandaloneWindow> (getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Open dialogs are dismissed first; quitting is asked again once they have gone.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<FerrowinStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new FerrowinStandaloneApp();
}
