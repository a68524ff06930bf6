/*
 * Shows the plug-in state as text to copy or e-mail, with an optional preset name written into it
 * as an attribute. setStateText() supplies the state, and each edit of the name rebuilds
 * shareCodeText through buildShareCode() and shows the result. Both buttons send shareCodeText,
 * not the contents of the code box.
 */
#include "ui/overlays/SharePresetOverlay.h"

#include "core/PresetNameRule.h"
#include "core/ProductIdentity.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/FontStore.h"

namespace
{
// The leading blank separates the attribute from the head, and it is also where the next
// buildShareCode() call finds the end of the head.
const juce::String nameAttributeStart = " _preset_name=\"";
} // namespace

SharePresetOverlay::SharePresetOverlay()
    : WindowOverlay ("SHARE PRESET")
{
    for (auto* button : { &copyButton, &emailButton })
        addTextButton (*button);

    codeEditor.setMultiLine (true, true);
    codeEditor.setReadOnly (true);
    codeEditor.setSelectAllWhenFocused (true);
    codeEditor.setLookAndFeel (&textEditorLookAndFeel);
    addAndMakeVisible (codeEditor);

    // buildShareCode() relies on this restriction: a double quote inside a name would end the
    // attribute early, and the rest of the name would be left behind in the tail.
    nameEditor.setInputRestrictions (PresetNameRule::maxLength, PresetNameRule::allowedCharacters);
    nameEditor.setTextToShowWhenEmpty ("Preset Name (optional)", juce::Colour (0xff808080));
    nameEditor.setLookAndFeel (&lookAndFeelOverlay);
    nameEditor.setWantsKeyboardFocus (true);
    nameEditor.addListener (this);
    addAndMakeVisible (nameEditor);

    // Comes last because setSize() leads to resized(), which places the controls set up above.
    setSize (truncatedSize (440.5f), truncatedSize (370.5f));
}

SharePresetOverlay::~SharePresetOverlay()
{
    // The controls must let go of their looks while those objects still exist; members are
    // destroyed only after this body has run.
    codeEditor.setLookAndFeel (nullptr);
    nameEditor.setLookAndFeel (nullptr);
    copyButton.setLookAndFeel (nullptr);
    emailButton.setLookAndFeel (nullptr);
}

// Splits the text into head and tail around the name attribute, drops the old name and puts the
// current one in. With the name "Lead", <P a="1"/> becomes <P _preset_name="Lead" a="1"/>;
// changing it to "Bass" replaces "Lead", and clearing it restores the first text.
juce::String SharePresetOverlay::buildShareCode() const
{
    const auto& s = shareCodeText;
    const auto firstBlank = s.indexOfChar (' ');
    const auto head = firstBlank > 0 ? s.substring (0, firstBlank) : juce::String();

    // A name given before is always the first attribute and holds no double quote, so it ends at
    // the second quote of the text.
    juce::String tail;

    if (s.contains (nameAttributeStart))
    {
        const auto firstQuote = s.indexOfChar ('"');
        const auto secondQuote = s.indexOfChar (firstQuote + 1, '"');
        tail = secondQuote >= 0 ? s.substring (secondQuote + 1) : juce::String();
    }
    else
    {
        // The tail keeps its leading blank, so head and tail join again without a separator.
        tail = s.substring (head.length());
    }

    const auto name = nameEditor.getText();

    if (name.isEmpty())
        return head + tail;

    return head + nameAttributeStart + name + "\"" + tail;
}

void SharePresetOverlay::setStateText (const juce::String& stateText)
{
    shareCodeText = stateText;
    codeEditor.setText (buildShareCode(), true);
    nameEditor.setText ({}, false);
}

void SharePresetOverlay::textEditorTextChanged (juce::TextEditor&)
{
    // The result is stored as the input for the next edit, which works because buildShareCode()
    // removes the earlier name first. Only nameEditor has this object added as a listener here, so
    // updating codeEditor does not lead back into this method.
    shareCodeText = buildShareCode();
    codeEditor.setText (shareCodeText, true);
}

juce::URL SharePresetOverlay::makeMailUrl() const
{
    const juce::String product (productDisplayName);
    return juce::URL ("mailto:")
        .withParameter ("subject", product + " Preset")
        .withParameter ("body", "This e-mail contains a " + product + " Preset. To load it, just copy and paste the code below into a "
                                    + product + " instance.\n\n-------- copy code below this line --------\n\n" + shareCodeText
                                    + "\n\n-------- copy code above this line --------\n\n\n");
}

void SharePresetOverlay::buttonClicked (juce::Button* button)
{
    if (button == &copyButton)
    {
        // The highlight is visual feedback; the clipboard text is taken from shareCodeText.
        codeEditor.setHighlightedRegion ({ 0, codeEditor.getTotalNumChars() });
        juce::SystemClipboard::copyTextToClipboard (shareCodeText);
    }
    else if (button == &emailButton)
    {
        // Passing true includes the subject and body parameters in the address, with their blanks
        // and line breaks escaped.
        openExternalLink (makeMailUrl().toString (true));
    }
}

void SharePresetOverlay::paint (juce::Graphics& g)
{
    // The base class paints first so that the two hint lines end up on top of the window.
    WindowOverlay::paint (g);

    const auto black = juce::Colour (0xff000000);
    drawSmallShadowedText (g, "Copy & paste the following code to share or recall the current plug-in state.", truncatedSize (15.5f),
                           truncatedSize (30.5f), getWidth() - truncatedSize (30.5f), black);
    drawSmallShadowedText (g, "Optional: By specifying a preset name, this code will automatically try to create a user preset (when pasted).",
                           truncatedSize (15.5f), truncatedSize (49.5f), getWidth() - truncatedSize (30.5f), black);
}

void SharePresetOverlay::resized()
{
    WindowOverlay::resized();

    const auto w = getWidth();
    const auto h = getHeight();
    // Fonts and scroll bar depend on the scale, so they are renewed with each layout.
    codeEditor.setScrollBarThickness (truncatedSize (8.5f));
    codeEditor.applyFontToAllText (getRegularFont (13.0f * scale));

    nameEditor.setBounds (truncatedSize (15.5f), truncatedSize (75.5f), w - truncatedSize (30.5f), truncatedSize (20.5f));
    nameEditor.applyFontToAllText (getRegularFont (13.0f * scale));
    nameEditor.setFont (getRegularFont (13.0f * scale));
    // The width left after three gaps is shared by two buttons: with w at 440 and lengths of 15
    // and 45, each is 197 wide, the first spans 15 to 212 and the second starts at 227.
    copyButton.setBounds (truncatedSize (15.5f), h - truncatedSize (41.5f), (w - truncatedSize (45.5f)) / 2, truncatedSize (26.5f));
    emailButton.setBounds (copyButton.getRight() + truncatedSize (15.5f), h - truncatedSize (41.5f), (w - truncatedSize (45.5f)) / 2, truncatedSize (26.5f));
    codeEditor.setBounds (truncatedSize (12.5f), truncatedSize (104.5f), w - truncatedSize (24.5f), truncatedSize (215.5f));
}

void SharePresetOverlay::setScale (float newScale)
{
    // The base class gets the new scale before the window size is worked out again.
    WindowOverlay::setScale (newScale);
    lookAndFeelOverlay.setScale (newScale);
    setSize (truncatedSize (440.5f), truncatedSize (370.5f));
}
