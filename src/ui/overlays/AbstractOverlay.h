#pragma once

#include "ui/frame/LookAndFeelBigLabel.h"
#include "ui/frame/LookAndFeelOverlayVariants.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** The base of everything the editor lays over or beside its panel: the dialogs, the hover help
    and the banner. An overlay never calls the editor: it reports a decision by an action string
    and asks to be closed by a change message. It owns the looks its controls draw with, and draws
    its texts engraved: a light copy one pixel lower, the text itself on top. */
class AbstractOverlay : public juce::Component,
                        public juce::Button::Listener,
                        public juce::ChangeBroadcaster,
                        public juce::ActionBroadcaster
{
public:
    AbstractOverlay();
    ~AbstractOverlay() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void buttonClicked (juce::Button* button) override;

    /** A changed scale is stored and the overlay laid out and repainted; an equal one changes
        nothing. Subclasses also pass the scale to their looks and set their own size. */
    virtual void setScale (float newScale);

    /** One engraved text box; fontHeight is already multiplied by the scale. Texts that do not
        fit end in an ellipsis. */
    virtual void drawShadowedText (juce::Graphics& g,
                                   const juce::String& text,
                                   int x,
                                   int y,
                                   int width,
                                   int height,
                                   bool semibold,
                                   juce::Justification justification,
                                   bool useColour,
                                   juce::Colour colour,
                                   float fontHeight);

    /** An engraved message wrapped at maximumLineWidth, its first baseline at baselineY. */
    virtual void drawSmallShadowedText (
        juce::Graphics& g, const juce::String& text, int x, int baselineY, int maximumLineWidth, juce::Colour colour);

    /** The text a dialog window shows in its title bar; empty for overlays that are not dialogs.
        (Not the component's accessible title, which the framework keeps apart.) */
    virtual juce::String getOverlayTitle() const { return {}; }

    /** The field a dialog asks its input in: its window opens with the keyboard focus there and
        the field's text selected, so typing replaces it. None by default. */
    virtual juce::TextEditor* getNameField() { return nullptr; }

    float getScale() const noexcept { return scale; }

protected:
    LookAndFeelOverlay lookAndFeelOverlay;
    LookAndFeelOverlayButton lookAndFeelOverlayButton;
    LookAndFeelBigLabel lookAndFeelBigLabel;
    LookAndFeelOverlaySymbol lookAndFeelOverlaySymbol;

    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AbstractOverlay)
};
