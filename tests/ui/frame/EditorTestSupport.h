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

    void onTimerTick() override
    {
        overlapped = overlapped || this->ticksInProgress.load() != 1;
        Editor::onTimerTick();
        ++ticks;

        if (onTick)
            onTick();
    }

    void showContextMenu (juce::PopupMenu&, const juce::MouseEvent&) override { ++contextMenus; }

    juce::AudioProcessor::WrapperType getHostWrapperType() const override { return wrapper; }

    using Editor::banner;
    using Editor::bannerFlag;
    using Editor::sliderDragging;
    using Editor::sliderSettingsPending;
    using Editor::startupTicks;
    using Editor::stopTimerThread;
    using Editor::tickCounter;
    using Editor::tooltipWindow;
    using Editor::updateAvailable;
    using Editor::contentSize;
    using Editor::copyAToBButton;
    using Editor::copyBToAButton;
    using Editor::curtain;
    using Editor::framesPerSecond;
    using Editor::helpButton;
    using Editor::helpOverlay;
    using Editor::latestVersion;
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
    std::function<void()> onTick;
};

/** The base editor alone: its content is 400 x 300. */
using BaseEditor = Exposed<SarnivoEditor>;
using ProductEditor = Exposed<SarnivoTemplateAudioProcessorEditor>;

/** A knob that counts how often it is laid out. */
class CountingSlider : public BetterSlider
{
public:
    void resized() override { ++layouts; BetterSlider::resized(); }
    int layouts = 0;
};

/** Handles messages for about the given time. */
inline void pump (int milliseconds)
{
    testenv::pumpMessagesUntil ([] { return false; }, milliseconds);
}

class SarnivoEditorTest : public FreshSettingsTest
{
public:
    SarnivoEditorTest()
        : owned (createFerrowinProcessor()),
          processor (dynamic_cast<SarnivoTemplateAudioProcessor&> (*owned))
    {
    }

    juce::String setting (const juce::String& section, const juce::String& key)
    {
        juce::String value;
        processor.paramController.getSetting (section, key, {}, value);
        return value;
    }

    bool hasSetting (const juce::String& section, const juce::String& key)
    {
        juce::String value;
        return processor.paramController.getSetting (section, key, {}, value);
    }

    void store (const juce::String& section, const juce::String& key, const juce::String& value)
    {
        processor.paramController.setSetting (section, key, value);
    }

    std::unique_ptr<juce::AudioProcessor> owned;
    SarnivoTemplateAudioProcessor& processor;
};
} // namespace editortest
