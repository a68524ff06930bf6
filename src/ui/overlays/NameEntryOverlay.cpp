/*
 * Lets one test decide both the state of the confirm button and every confirmation. A text change
 * runs updateConfirmButton, which passes the trimmed name to the subclass; the button and the
 * return key both go through confirmIfAcceptable, which repeats the test before it calls the
 * subclass's confirm. Layout and fonts follow the scale in resized.
 */
#include "ui/overlays/NameEntryOverlay.h"

#include "core/PresetNameRule.h"
#include "ui/frame/FontStore.h"

NameEntryOverlay::NameEntryOverlay (const juce::String& titleText,
                                    const juce::String& messageText,
                                    const juce::String& fieldLabelText,
                                    const juce::String& confirmText,
                                    const juce::String& fieldName)
    : WindowOverlay (titleText),
      nameEditor (fieldName),
      confirmButton (confirmText),
      message (messageText),
      fieldLabel (fieldLabelText)
{
    nameEditor.setInputRestrictions (PresetNameRule::maxLength, PresetNameRule::allowedCharacters);
    nameEditor.setLookAndFeel (&lookAndFeelOverlay);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    for (auto* button : { &confirmButton, &cancelButton })
        addTextButton (*button);

    // Starts disabled because the subclass's test cannot be called from this constructor: the
    // subclass does not exist yet. A subclass that fills the field without a notification has to
    // enable the button itself.
    confirmButton.setEnabled (false);
    setDesignSize (360.5f, 140.5f);
}

NameEntryOverlay::~NameEntryOverlay()
{
    // Detached while everything still exists, so no component keeps pointing at a look-and-feel
    // that is being destroyed.
    nameEditor.setLookAndFeel (nullptr);
    confirmButton.setLookAndFeel (nullptr);
    cancelButton.setLookAndFeel (nullptr);
}

juce::String NameEntryOverlay::getEnteredName() const
{
    return nameEditor.getText().trim();
}

bool NameEntryOverlay::updateConfirmButton()
{
    // Asked afresh on each call, since the answer can depend on more than the text, such as the
    // names other instances have.
    const auto acceptable = isAcceptableName (getEnteredName());
    confirmButton.setEnabled (acceptable);
    return acceptable;
}

void NameEntryOverlay::confirmIfAcceptable()
{
    // Tested again at the moment of confirming: the change notification that keeps the button up
    // to date is asynchronous, and other instances may have taken the name since.
    if (updateConfirmButton())
        confirm (getEnteredName());
}

void NameEntryOverlay::textEditorTextChanged (juce::TextEditor&)
{
    updateConfirmButton();
}

void NameEntryOverlay::textEditorReturnKeyPressed (juce::TextEditor&)
{
    confirmIfAcceptable();
}

void NameEntryOverlay::buttonClicked (juce::Button* button)
{
    if (button == &confirmButton)
        confirmIfAcceptable();
    else if (button == &cancelButton)
        sendChangeMessage();
}

void NameEntryOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);

    const auto black = juce::Colour (0xff000000);
    drawSmallShadowedText (g, message, margin, truncatedSize (30.5f), getWidth() - truncatedSize (30.5f), black);
    drawShadowedText (g,
                      fieldLabel,
                      margin,
                      truncatedSize (67.5f),
                      truncatedSize (110.5f),
                      truncatedSize (21.5f),
                      false,
                      juce::Justification::centredLeft,
                      true,
                      black,
                      14.0f * scale);
}

void NameEntryOverlay::resized()
{
    WindowOverlay::resized();

    // Placed from the right edge: the field starts 232.5 design units before the right margin and
    // is 230.5 wide, so it ends about 2 units short of that margin.
    nameEditor.setBounds (getWidth() - margin - truncatedSize (232.5f),
                          truncatedSize (66.5f),
                          truncatedSize (230.5f),
                          truncatedSize (20.5f));
    placeWideButtonPair (confirmButton, cancelButton);

    lookAndFeelOverlay.setScale (scale);

    // The name already in the field takes the scale's font too, not only what is typed next.
    const auto font = getRegularFont (14.0f * scale);
    nameEditor.setFont (font);
    nameEditor.applyFontToAllText (font);
}

void NameEntryOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);
    // The same unscaled size as in the constructor; change both together.
    setDesignSize (360.5f, 140.5f);
}
