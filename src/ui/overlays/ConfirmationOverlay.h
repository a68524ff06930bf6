#pragma once

#include "ui/overlays/WindowOverlay.h"

/** A dialog that shows one message and answers with buttons: the confirm button, when there is
    one, sends the dialog's action string and then asks to be closed; the other button only asks
    to be closed. The subclasses differ only in their texts, sizes and button places. */
class ConfirmationOverlay : public WindowOverlay
{
public:
    enum class ButtonPlacement
    {
        wide,   // confirm 120.5 wide in the bottom-right corner, cancel beside it
        narrow, // confirm 110.5 wide above the bottom margin, cancel beside it
        single  // one closing button 80.5 by 22.5 above the bottom margin
    };

    struct Design
    {
        juce::String title;
        juce::String message;
        juce::String action;      // empty: the dialog only informs
        juce::String confirmText; // empty: no confirm button
        juce::String closeText;
        float width;
        float height;
        ButtonPlacement placement;
        bool baselineUnscaled = false; // the first line at 30 pixels at every scale
    };

    ~ConfirmationOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void setScale (float newScale) override;

    const juce::String& getMessage() const noexcept { return design.message; }

    /** The confirm button, or the closing one of a dialog that only informs. */
    juce::Button* getDefaultButton() override;

protected:
    explicit ConfirmationOverlay (Design dialogDesign);

    juce::TextButton confirmButton;
    juce::TextButton cancelButton;

private:
    const Design design;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationOverlay)
};
