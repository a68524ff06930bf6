/*
 * Builds a message dialog from one fixed Design and turns button clicks into broadcast messages,
 * so closing the dialog is left to whoever listens. The constructor, resized, paint and
 * getDefaultButton all read that same design, so its texts, size and placement have to agree with
 * each other.
 */
#include "ui/overlays/ConfirmationOverlay.h"

// The move into design runs last, because design is declared after both buttons; by then the title
// and the button texts have been read from dialogDesign.
ConfirmationOverlay::ConfirmationOverlay (Design dialogDesign)
    : WindowOverlay (dialogDesign.title),
      confirmButton (dialogDesign.confirmText),
      cancelButton (dialogDesign.closeText),
      design (std::move (dialogDesign))
{
    if (design.confirmText.isNotEmpty())
        addTextButton (confirmButton);

    addTextButton (cancelButton);
    setDesignSize (design.width, design.height);
}

ConfirmationOverlay::~ConfirmationOverlay()
{
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

void ConfirmationOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);

    // Wrapped inside the dialog: a line cut at its edge would hide the end of the question.
    const auto baseline = design.baselineUnscaled ? 30 : truncatedSize (30.5f);
    drawSmallShadowedText (g, design.message, margin, baseline, getWidth() - truncatedSize (30.5f), juce::Colour (0xff000000));
}

void ConfirmationOverlay::resized()
{
    WindowOverlay::resized();

    const auto w = getWidth();
    const auto h = getHeight();

    switch (design.placement)
    {
        case ButtonPlacement::wide:
            placeWideButtonPair (confirmButton, cancelButton);
            break;

        case ButtonPlacement::narrow:
            // Placed by 105.5 but 110.5 wide: the button reaches a little into the right margin.
            placeButtonPair (confirmButton,
                             &cancelButton,
                             w - margin - truncatedSize (105.5f),
                             h - margin - truncatedSize (23.5f),
                             truncatedSize (110.5f),
                             truncatedSize (26.5f));
            break;

        case ButtonPlacement::single:
            // The closing button takes the first place and confirmButton is not placed, so this
            // placement suits a design without confirmText.
            placeButtonPair (cancelButton,
                             nullptr,
                             w - margin - truncatedSize (80.5f),
                             h - margin - truncatedSize (22.5f),
                             truncatedSize (80.5f),
                             truncatedSize (22.5f));
            break;
    }

    lookAndFeelOverlay.setScale (scale);
}

void ConfirmationOverlay::buttonClicked (juce::Button* button)
{
    // With an empty action a confirm click sends nothing, not even the change message, so a design
    // with a confirmText needs an action too.
    if (button == &confirmButton && design.action.isNotEmpty())
    {
        sendActionMessage (design.action);
        sendChangeMessage();
    }
    else if (button == &cancelButton)
    {
        sendChangeMessage();
    }
}

juce::Button* ConfirmationOverlay::getDefaultButton()
{
    // The same test as in the constructor, so a button that was not added is not returned.
    return design.confirmText.isNotEmpty() ? static_cast<juce::Button*> (&confirmButton) : &cancelButton;
}

void ConfirmationOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    setDesignSize (design.width, design.height);
}
