/*
 * Gives editor tests a real processor, an editor whose protected parts can be reached, and
 * counters for what the editor does. SarnivoEditorTest creates the processor and reads or writes
 * its settings through paramController. ProductEditorFixture builds on it, stops the editor's
 * timer thread and ticks by hand, so a change made through setFromHost is followed by exactly one
 * deliberate tick. HostEar listens on the host's side of one parameter and must be destroyed
 * before the processor it watches.
 */
#pragma once

#include "core/FreshSettingsTest.h"
#include "core/PluginFactory.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/TestEnvironment.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include <functional>

namespace editortest
{
/** An editor with its insides open to the tests, counting its refreshes and menus. */
template <class Editor>
class Exposed : public Editor
{
public:
    using Editor::Editor;

    // Wraps the editor's own tick, so it sees ticks from the timer and those a test calls
    // directly.
    void onTimerTick() override
    {
        // Read on entry, before the base tick runs. Any value other than 1 sets the flag, and it
        // stays set, so a test can look once at the end instead of catching the moment.
        overlapped = overlapped || this->ticksInProgress.load() != 1;
        Editor::onTimerTick();
        // Counted after the base tick and before onTick, so a callback already finds its own tick
        // included: during the first one it reads 1.
        ++ticks;

        if (onTick)
            onTick();
    }

    // Replaces the real menu, so a test can request one without a popup opening and waiting for
    // input.
    void showContextMenu (juce::PopupMenu&, const juce::MouseEvent&) override { ++contextMenus; }

    // Lets a test change the host type by assigning wrapper, without running inside that host.
    juce::AudioProcessor::WrapperType getHostWrapperType() const override { return wrapper; }

    using Editor::banner;
    using Editor::bannerFlag;
    using Editor::buildContextMenu;
    using Editor::sliderDragging;
    using Editor::sliderSettingsPending;
    using Editor::startupTicks;
    using Editor::stopTimerThread;
    using Editor::tickCounter;
    using Editor::tooltipWindow;
    using Editor::topBarHeight;
    using Editor::updateAvailable;
    using Editor::contentSize;
    using Editor::copyAToBButton;
    using Editor::copyBToAButton;
    using Editor::curtain;
    using Editor::framesPerSecond;
    using Editor::helpButton;
    using Editor::helpOverlay;
    using Editor::latestVersion;
    using Editor::lookAndFeelFrameworkWindows;
    using Editor::lookAndFeelOverlay;
    using Editor::nextPresetButton;
    using Editor::presetBox;
    using Editor::previousPresetButton;
    using Editor::productPageButton;
    using Editor::redoButton;
    using Editor::registeredSliders;
    using Editor::restartTimerThread;
    using Editor::settingsButton;
    using Editor::stateAButton;
    using Editor::stateBButton;
    using Editor::timerThread;
    using Editor::undoButton;

    /** The wrapper the editor believes it runs in. */
    juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Standalone;

    int ticks = 0;
    int contextMenus = 0;
    bool overlapped = false;
    // May stay empty; it is tested before each call. It runs on whichever thread called
    // onTimerTick.
    std::function<void()> onTick;
};

/** The base editor alone: its content is 400 x 300. */
using BaseEditor = Exposed<SarnivoEditor>;
using ProductEditor = Exposed<SarnivoTemplateAudioProcessorEditor>;

/** A knob that counts how often it is laid out. */
class CountingSlider : public BetterSlider
{
public:
    // Counts first and then passes the call on, so the slider still lays itself out as usual.
    void resized() override { ++layouts; BetterSlider::resized(); }
    int layouts = 0;
};

/** Handles messages for about the given time. */
inline void pump (int milliseconds)
{
    // The condition is never true, so the wait ends by its time limit alone.
    testenv::pumpMessagesUntil ([] { return false; }, milliseconds);
}

// Owns the processor that the tests in this folder open editors on. Editors belong in derived
// fixtures or test bodies, so that they are destroyed before it.
class SarnivoEditorTest : public FreshSettingsTest
{
public:
    // The cast to a reference throws std::bad_cast if the factory returns another type, so a wrong
    // processor fails here and not later in a test.
    SarnivoEditorTest()
        : owned (createFerrowinProcessor()),
          processor (dynamic_cast<SarnivoTemplateAudioProcessor&> (*owned))
    {
    }

    juce::String setting (const juce::String& section, const juce::String& key)
    {
        // Comes back empty both for a missing key and for one stored as empty text; hasSetting
        // tells the two apart.
        juce::String value;
        processor.paramController.getSetting (section, key, {}, value);
        return value;
    }

    bool hasSetting (const juce::String& section, const juce::String& key)
    {
        juce::String value;
        // Reports only whether the lookup succeeded; the value read is dropped.
        return processor.paramController.getSetting (section, key, {}, value);
    }

    void store (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        processor.paramController.setSetting (section, key, value);
    }

    // Must stay declared above the reference below, since members are initialised in declaration
    // order and the reference is bound to what this pointer owns.
    std::unique_ptr<juce::AudioProcessor> owned;
    SarnivoTemplateAudioProcessor& processor;
};

/** A product editor (of type Editor) whose clock stands still, after one tick of its own. */
template <class Editor = ProductEditor>
class ProductEditorFixture : public SarnivoEditorTest
{
public:
    // The base fixture is constructed first, so processor is ready when the editor receives it.
    ProductEditorFixture() : editor (processor)
    {
        // Stopped before the manual tick, so that the thread adds no further ticks behind the
        // test's back.
        editor.stopTimerThread();
        editor.onTimerTick();
    }

    // Takes the parameter manager's index, which is not the host's index; setFromHost converts
    // between them.
    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    /** Sets a parameter as the host does, and lets the editor see it. */
    void setFromHost (int index, double value)
    {
        // The value is given in the parameter's own units and normalised here, as the controller's
        // host entry point takes normalised values.
        auto& controller = processor.paramController;
        controller.setNormalisedValueFromHost (controller.getHostIndexForParam (index), parameter (index).convertToNormalised (value));
        editor.onTimerTick();
    }

    Editor editor;
};

/** Hears what the host hears of one parameter, and when, while it lives. */
struct HostEar : juce::AudioProcessorParameter::Listener
{
    // The index must map to a parameter the processor really has, because the pointer found is
    // used at once to register.
    HostEar (SarnivoTemplateAudioProcessor& processor, int index)
        : hosted (processor.getParameters()[processor.paramController.getHostIndexForParam (index)])
    {
        hosted->addListener (this);
    }

    ~HostEar() override { hosted->removeListener (this); }

    void parameterValueChanged (int, float newValue) override
    {
        ++heard;
        last = newValue;
    }

    // Counts starts and ends separately, so a gesture left open shows as begun being larger than
    // ended.
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begun : ended)++;

        if (! starting)
            heardBeforeEnd = heard;
    }

    juce::AudioProcessorParameter* hosted;
    // heardBeforeEnd stays -1 until a gesture ends, then holds the values heard up to that end.
    // With two values, an end and a third value, heard is 3 and heardBeforeEnd is 2.
    int heard = 0, begun = 0, ended = 0, heardBeforeEnd = -1;
    float last = -1.0f;
};
} // namespace editortest
