/*
 * Gives dialogs and overlays their specialised looks for text fields, help text, check boxes, icon
 * buttons and text-only buttons. The colour tables are derived once from
 * LookAndFeelOverlay::colourTable() and applied by the constructors. Classes based on
 * LookAndFeelOverlay run its constructor first, so their table replaces colours already set there,
 * while the icon look has no table and keeps the overlay's. JUCE then calls the drawing methods at
 * paint time, and they read the inherited scale on each call, so text sizes follow it at the next
 * paint. Several methods paint with literal colours, so changing a table entry does not
 * necessarily change what is seen.
 */
#include "ui/frame/LookAndFeelOverlayVariants.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelBigLabel.h"

namespace
{
using lookAndFeelColourTable::withChanges;

// What the dialogs' text fields change of the overlay's colours; the check box's table gives the
// same result.
const lookAndFeelColourTable::Values textEditorColours = withChanges (
    LookAndFeelOverlay::colourTable(),
    { { juce::TextButton::buttonColourId, 0xffffffff },
      { juce::TextButton::buttonOnColourId, 0xffffffff },
      { juce::TextEditor::backgroundColourId, 0xffe3e3e3 },
      { juce::TextEditor::textColourId, 0xff111111 },
      { juce::TextEditor::highlightedTextColourId, 0xff111111 },
      { juce::TextEditor::shadowColourId, 0x50000000 },
      { juce::CaretComponent::caretColourId, 0xff111111 },
      { juce::Label::textColourId, 0xff111111 },
      { juce::Slider::thumbColourId, 0xffffffff },
      { juce::Slider::trackColourId, 0x7fffffff },
      { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
      { juce::Slider::textBoxHighlightColourId, 0x20000000 },
      { juce::AlertWindow::textColourId, 0xff000000 },
      { juce::AlertWindow::outlineColourId, 0xff666666 } });

// Differs from textEditorColours in two entries only: editor text is pure black instead of
// 0xff111111, and the label text colour stays the overlay's, which drawLabel below does not read.
const lookAndFeelColourTable::ReducedValues bubbleColours = lookAndFeelColourTable::reduced (withChanges (
    LookAndFeelOverlay::colourTable(),
    { { juce::TextButton::buttonColourId, 0xffffffff },
      { juce::TextButton::buttonOnColourId, 0xffffffff },
      { juce::TextEditor::backgroundColourId, 0xffe3e3e3 },
      { juce::TextEditor::textColourId, 0xff000000 },
      { juce::TextEditor::highlightedTextColourId, 0xff111111 },
      { juce::TextEditor::shadowColourId, 0x50000000 },
      { juce::CaretComponent::caretColourId, 0xff111111 },
      { juce::Slider::thumbColourId, 0xffffffff },
      { juce::Slider::trackColourId, 0x7fffffff },
      { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
      { juce::Slider::textBoxHighlightColourId, 0x20000000 },
      { juce::AlertWindow::textColourId, 0xff000000 },
      { juce::AlertWindow::outlineColourId, 0xff666666 } }));

// Reads textEditorColours while being initialised, so it has to stay below it; any change to the
// text field colours reaches the check boxes too.
const lookAndFeelColourTable::ReducedValues checkboxColours = lookAndFeelColourTable::reduced (textEditorColours);

// Colours are ARGB, so 0x99808080 is mid grey at 60 % opacity (0x99 / 0xff = 153 / 255). The white
// TextButton text colours do not reach the captions of LookAndFeelOverlayButton, whose
// drawButtonText uses fixed colours.
const lookAndFeelColourTable::Values buttonColours = withChanges (
    LookAndFeelOverlay::colourTable(),
    { { juce::TextButton::buttonColourId, 0xffffffff },
      { juce::TextButton::buttonOnColourId, 0xffffffff },
      { juce::TextButton::textColourOnId, 0xffffffff },
      { juce::TextButton::textColourOffId, 0xffffffff },
      { juce::TextEditor::backgroundColourId, 0xffffffff },
      { juce::TextEditor::textColourId, 0xff000000 },
      { juce::TextEditor::highlightColourId, 0xff000000 },
      { juce::TextEditor::highlightedTextColourId, 0xffffffff },
      { juce::TextEditor::focusedOutlineColourId, 0xffffffff },
      { juce::TextEditor::shadowColourId, 0x38000000 },
      { juce::ScrollBar::thumbColourId, 0xffffffff },
      { juce::ComboBox::outlineColourId, 0x99808080 },
      { juce::TextPropertyComponent::outlineColourId, 0x99808080 },
      { juce::ListBox::outlineColourId, 0x99808080 },
      { juce::Slider::thumbColourId, 0xffffffff },
      { juce::Slider::trackColourId, 0x7fffffff },
      { juce::Slider::rotarySliderOutlineColourId, 0x66000000 },
      { juce::Slider::textBoxHighlightColourId, 0xff000000 },
      { juce::Slider::textBoxOutlineColourId, 0x99808080 },
      { juce::AlertWindow::textColourId, 0xff000000 },
      { juce::AlertWindow::outlineColourId, 0xff666666 },
      { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xff000000 },
      { juce::CodeEditorComponent::highlightColourId, 0xff000000 } });

bool isArrowGlyph (const juce::String& text)
{
    // The whole text must equal one of these glyphs; an empty text, or a glyph followed by a
    // space, does not match and gets the larger size in drawToggleButton.
    for (auto glyph : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 })
        if (text == juce::String::charToString ((juce::juce_wchar) glyph))
            return true;

    return false;
}

juce::Colour symbolColour (juce::Button& button)
{
    // findColour prefers a colour set on the button itself over the look's table, so a single
    // button can be tinted without a look of its own.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    return button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f);
}
} // namespace

//==============================================================================
LfTextEditor::LfTextEditor()
{
    lookAndFeelColourTable::apply (*this, textEditorColours);
}

const lookAndFeelColourTable::Values& LfTextEditor::colourTable()
{
    return textEditorColours;
}

void LfTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Fixed colour: TextEditor::backgroundColourId (0xffe3e3e3 in the table) is not consulted
    // here, so the field is slightly lighter than that entry.
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0, 0, width, height);
}

void LfTextEditor::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // Alpha 0 makes the rectangle invisible. The override still matters, because without it the
    // base look's outline would be drawn, focused or not.
    g.setColour (juce::Colour (0x00000000));
    g.drawRect (0, 0, width, height);
}

void LfTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    drawOverlayLabel (g, label, label.getMinimumHorizontalScale());
}

juce::Font LfTextEditor::getLabelFont (juce::Label&)
{
    // The font set on the label itself is ignored; at scale 2 the labels ask for size 30.
    return getRegularFont (15.0f * scale);
}

//==============================================================================
LfBubbleTextEditor::LfBubbleTextEditor()
{
    // Ids absent from the reduced table keep the value the LookAndFeelOverlay constructor gave
    // them.
    lookAndFeelColourTable::apply (*this, bubbleColours);
}

const lookAndFeelColourTable::ReducedValues& LfBubbleTextEditor::colourTable()
{
    return bubbleColours;
}

void LfBubbleTextEditor::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (0, 0, width, height);
}

void LfBubbleTextEditor::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Black on any background and in any state: the help bubble is always white.
    g.setColour (juce::Colour (0xff000000));

    if (! label.isBeingEdited())
    {
        // The line limit is the number of whole lines that fit: a label 40 high with a font height
        // of 15 gives 2, and one 10 high gives 0, which jmax raises to 1 so that the text is still
        // drawn. The text uses the full label bounds, without the label's border.
        const auto font = getLabelFont (label);
        g.setFont (font);
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }
    else if (label.isEnabled())
    {
        // While editing, the text is left to the label's editor and only the frame is drawn, in
        // the outline colour; a disabled label in this state keeps the black set at the top.
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (0, 0, label.getWidth(), label.getHeight());
}

juce::Font LfBubbleTextEditor::getLabelFont (juce::Label&)
{
    return getRegularFont (15.0f * scale);
}

//==============================================================================
LookAndFeelOverlayCheckbox::LookAndFeelOverlayCheckbox()
{
    lookAndFeelColourTable::apply (*this, checkboxColours);
}

const lookAndFeelColourTable::ReducedValues& LookAndFeelOverlayCheckbox::colourTable()
{
    return checkboxColours;
}

void LookAndFeelOverlayCheckbox::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w,
                                              float h, bool ticked, bool, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    // The enabled state comes from the component, not from the unnamed parameter. The box sits 3
    // px lower than asked, and the glyph areas below repeat that offset; change them together.
    drawButtonBox (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, component.isEnabled(), x, y + 3.0f, w, h);

    if (! ticked)
        return;

    // The glyph area extends beyond the box by the margin on each side. At scale 1, a 16 x 16 box
    // asked for at (0, 0) gives a 36 x 36 area, at (-8, -8) for the shadow and (-9, -9) for the
    // check. The small pixel offsets do not scale; jmax only matters for a negative size.
    const float margin = 10.0f * scale;
    const float areaWidth = juce::jmax (0.0f, w + 2.0f * margin);
    const float areaHeight = juce::jmax (0.0f, h + 2.0f * margin);
    const juce::juce_wchar check = 0xf00c;

    // The faint shadow goes first so that the black check, 1 px further up and left, covers it.
    g.setColour (juce::Colour (0x22000000));
    drawIconGlyph (g, check, 13.0f * scale, { x - margin + 2.0f, y + 3.0f - margin - 1.0f, areaWidth, areaHeight });
    g.setColour (juce::Colour (0xff000000));
    drawIconGlyph (g, check, 13.0f * scale, { x - margin + 1.0f, y + 3.0f - margin - 2.0f, areaWidth, areaHeight });
}

//==============================================================================
void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const int indent = textIndent (button.getHeight());
    // Pressing moves both copies down by 1 px. With an indent of 4 the white copy is at y = 4 and
    // the symbol at 3; pressed, they are at 5 and 4.
    const int down = isButtonDown ? 1 : 0;
    const int width = button.getWidth() - 2;
    const int height = button.getHeight() - 2 * indent;

    // The font is made on the icon typeface directly, so getTypefaceForFont is not asked and
    // cannot swap in the text typeface, which would lose the glyphs.
    g.setFont (juce::Font (getIconTypeface()).withHeight (11.0f * scale));
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), 1, indent + down, width, height, juce::Justification::centred, 2);
    g.setColour (symbolColour (button));
    g.drawFittedText (button.getButtonText(), 1, indent + down - 1, width, height, juce::Justification::centred, 2);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool enabled = button.isEnabled();

    // The layer must be closed by the matching test at the end, so keep early returns out of
    // between. symbolColour halves the alpha as well, so a disabled glyph ends at about a quarter
    // of its opacity (0.5 x 0.5).
    if (! enabled)
        g.beginTransparencyLayer (0.5f);

    const int indent = textIndent (button.getHeight());
    // Arrow glyphs are drawn slightly smaller than the others: 10 against 11 at scale 1.
    const float height = (isArrowGlyph (button.getButtonText()) ? 10.0f : 11.0f) * scale;

    g.setFont (juce::Font (getIconTypeface()).withHeight (height));
    g.setColour (symbolColour (button));
    g.drawFittedText (button.getButtonText(), 1, indent, button.getWidth() - 2, button.getHeight() - 2 * indent,
                      juce::Justification::centred, 2);

    if (! enabled)
        g.endTransparencyLayer();
}

//==============================================================================
LookAndFeelOverlayButton::LookAndFeelOverlayButton()
{
    // This class derives from ScalableLookAndFeel, so no overlay constructor has run before; the
    // full table is needed here, not a reduced one.
    lookAndFeelColourTable::apply (*this, buttonColours);
}

const lookAndFeelColourTable::Values& LookAndFeelOverlayButton::colourTable()
{
    return buttonColours;
}

juce::Font LookAndFeelOverlayButton::getDefaultFont()
{
    // Unrelated to LookAndFeelOverlay::getDefaultFont. drawButtonText asks for the same font
    // directly, so overriding this method leaves the captions unchanged.
    return getSemiBoldFont (14.0f * scale);
}

void LookAndFeelOverlayButton::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The white copy, 1 px lower, must be drawn before the dark one to look like an engraved edge.
    // Hover, press and the enabled state are not read, so the caption looks the same in each.
    const int indent = LookAndFeelOverlay::textIndent (button.getHeight());
    const int width = button.getWidth() - 2;
    const int height = button.getHeight() - 2 * indent;

    g.setFont (getSemiBoldFont (14.0f * scale));
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), 1, indent + 1, width, height, juce::Justification::centred, 2);
    g.setColour (juce::Colour (0xff111111));
    g.drawFittedText (button.getButtonText(), 1, indent, width, height, juce::Justification::centred, 2);
}

void LookAndFeelOverlayButton::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                 bool shouldDrawButtonAsHighlighted, bool)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    // With no box or tick, the text shade alone shows the state: black when on or hovered, grey
    // otherwise. A hovered toggle that is off therefore looks the same as one that is on.
    const bool dark = button.getToggleState() || shouldDrawButtonAsHighlighted;

    g.setFont (getSemiBoldFont (16.0f * scale));
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), 0, 1, width, height, juce::Justification::centredLeft, 10);
    g.setColour (juce::Colour (dark ? 0xff000000 : 0xff999999));
    g.drawFittedText (button.getButtonText(), 0, 0, width, height, juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlayButton::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The colour can be set per label; disabling halves its alpha, so an opaque 0xff becomes about
    // 0x80.
    const auto colour = label.findColour (juce::Label::textColourId);
    drawEngravedLabel (g, label, getSemiBoldFont (16.0f * scale),
                       label.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
}
