#pragma once

#include "ui/overlays/WindowOverlay.h"

class ParamController;
class SarnivoEditor;

/** The settings dialog: the controls the editor fills when it opens the dialog and reads when
    the dialog reports a change. Its pages show the about and processing texts. */
class SettingsOverlay : public WindowOverlay
{
public:
    SettingsOverlay (const juce::String& titleText, int hostWrapperType, ParamController* paramController,
                     SarnivoEditor* owner);
    ~SettingsOverlay() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;

    /** Rewrites the update status from the stored "last_update_check" keys and the editor's
        update flag ("Can't check update, " + the error, when there is one), and enables the two
        update buttons to match. */
    void refreshUpdateStatus (const juce::String& error);

    /** The clock the status's age text reads: milliseconds since 1970. */
    std::function<juce::int64()> clock = [] { return juce::Time::currentTimeMillis(); };

    juce::String getUpdateStatusText() const { return updateStatusText.getText(); }

    // Page "Sliders"
    juce::ToggleButton linearModeButton { "Linear" };
    juce::ToggleButton velocityModeButton { "Velocity" };
    juce::Slider dragSensitivitySlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    /** On: the knobs move freely; off: they snap to their snap points. */
    juce::ToggleButton mouseButtonsPicture;
    juce::ToggleButton invertMouseButtonsToggle { "Invert Left/Right Buttons" };

    // Page "Graphics"
    juce::ToggleButton scale100Button { "100%" };
    juce::ToggleButton scale125Button { "125%" };
    juce::ToggleButton scale150Button { "150%" };
    juce::Slider framerateSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };

    // Page "Updates"
    juce::TextEditor updateStatusText;
    juce::TextButton checkForUpdatesButton { "Check for updates" };
    juce::TextButton downloadLatestButton { "Download latest version" };
    juce::ToggleButton automaticLookupsToggle { "Check for updates (once per day)" };

    // Page "AAX Config"
    juce::ToggleButton steppedOldBehaviourToggle;
    juce::ToggleButton legacyPluginIdToggle;

    // Page "Processing"
    juce::TextEditor processingInfoText;
    juce::ToggleButton highestQualityToggle { "Highest quality rendering" };

    // Page "About"
    juce::TextEditor aboutText;

    int latencySamples = 0;
    double sampleRate = 44100.0;
    int wrapperType = 0;

protected:
    /** The settings document's owner, for the pages that write settings themselves. */
    ParamController* controller;

private:
    SarnivoEditor* editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsOverlay)
};
