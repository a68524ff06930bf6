/*
 * Paints the buttons, popup menus, labels and tooltips of one toolbar style for JUCE components.
 * Buttons, toggles and combo boxes get their body from drawToolbarButton; button captions then go
 * through a helper that paints a shadow first and the text over it. The methods that measure menu
 * items and tooltips use the same scaled fonts as the ones that draw them, so each pair must
 * change together. Calls share the inherited scale and the look's colours, which the constructor
 * fills and drawComboBox partly rewrites. The derived looks at the end replace just the toggle
 * drawing.
 */
#include "ui/frame/LookAndFeelToolbar.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"

#include <cmath>

namespace
{
// The colour table, in the order of lookAndFeelColourTable::ids().
const lookAndFeelColourTable::Values toolbarColours{
    0xff666666, 0xffffffff, 0xffffffff, 0xffffffff,                         // TextButton
    0xffffffff,                                                             // ToggleButton
    0xffffffff, 0xff000000, 0xff000000, 0xffffffff, 0x00000000, 0xff666666, 0x38000000, // TextEditor
    0xff000000,                                                             // CaretComponent
    0x00000000, 0xffffffff, 0x00000000,                                     // Label
    0x00000000, 0xffffffff,                                                 // ScrollBar
    0x4c000000, 0x00000000, 0x80ff0000,                                     // TreeView
    0xff323232, 0xffffffff, 0x66ffffff, 0xffffffff, 0x99222222,             // PopupMenu
    0xffbbbbff, 0x99808080, 0xffffffff, 0xff000000, 0x99000000,             // ComboBox
    0xffffffff, 0xff000000, 0x99808080,                                     // TextPropertyComponent
    0xffffffff, 0x99808080, 0xff000000,                                     // ListBox
    0x00000000, 0xff666666, 0x7fffffff, 0x7f0000ff, 0x66000000, 0xff000000, 0xffffffff, 0xff000000,
    0x99808080,                                                             // Slider
    0xff777777,                                                             // ResizableWindow
    0xffededed, 0xff000000, 0xff666666,                                     // AlertWindow
    0xffeeeeee, 0xffaaaaee,                                                 // ProgressBar
    0xffffffff, 0xff000000, 0x4c000000,                                     // TooltipWindow
    0x00000000, 0xff777777,                                                 // TabbedComponent
    0x80000000, 0x90000000,                                                 // TabbedButtonBar
    0xfff6f8f9, 0x20000000, 0x4c0000ff, 0x800000ff, 0xff000000, 0xffff0000, // Toolbar
    0xff000000, 0xff000000, 0x00000000, 0xaabbbbff,                         // DrawableButton
    0xcc1111ee,                                                             // HyperlinkButton
    0x66000000, 0xff000000,                                                 // GroupComponent
    0xeeeeeebb, 0x77000000,                                                 // BubbleComponent
    0xff000000, 0xff000000,                                                 // DirectoryContentsDisplayComponent
    0xff000000,                                                             // Label (text when editing)
    0x66dddddd, 0x99111111,                                                 // LassoComponent
    0xffffffff, 0xff000000, 0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, // MidiKeyboard
    0xffffffff, 0xff000000, 0xff000000, 0x44999999, 0x44000000,             // CodeEditorComponent
    0xffe5e5e5, 0xffffffff,                                                 // ColourSelector
    0x00000000, 0xff000000,                                                 // KeyMappingEditorComponent
    0xffffffff,                                                             // FileSearchPathListComponent
    0xff000000,                                                             // FileChooserDialogBox
};


// round(x), a value halfway between two integers going to the even one.
int roundHalfEven (double value)
{
    // nearbyint follows the current rounding mode, which is to-nearest-even unless the program
    // changes it: 127.5 gives 128 and 42.5 gives 42, where std::round would give 43.
    return (int) std::nearbyint (value);
}

// Space kept free above and below a button's text: 30 % of the height, capped at 4 pixels. A
// height of 10 gives 3; from 12 up (3.6 rounds to 4) it stays at 4.
int toolbarTextIndent (int height)
{
    return juce::jmin (4, roundHalfEven (0.3 * height));
}

juce::Colour bright (juce::Colour colour, float factor)
{
    return colour.withMultipliedBrightness (factor);
}

// Halves whatever alpha the colour already has: 255 gives 127.5, which rounds to 128, and 128
// gives 64.
juce::Colour halfAlpha (juce::Colour colour)
{
    return colour.withAlpha ((juce::uint8) juce::jmin (255, roundHalfEven (colour.getAlpha() * 0.5)));
}

juce::Colour buttonTextColour (juce::Button& button)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                              : juce::TextButton::textColourOffId);
    return button.isEnabled() ? colour : halfAlpha (colour);
}

/** A disabled toggle draws everything that follows at opacity 0.5: a transparency layer, since the
    context's opacity would be undone by the next colour or gradient set. */
class DisabledOpacity
{
public:
    // The layer lasts as long as the object, so it must be a named local declared before the first
    // draw call; an unnamed temporary would close the layer at once. Storing the flag keeps begin
    // and end paired even if the button's state changes during painting.
    DisabledOpacity (juce::Graphics& context, bool enabled) : g (context), active (! enabled)
    {
        if (active)
            g.beginTransparencyLayer (0.5f);
    }

    ~DisabledOpacity()
    {
        if (active)
            g.endTransparencyLayer();
    }

private:
    juce::Graphics& g;
    const bool active;

    JUCE_DECLARE_NON_COPYABLE (DisabledOpacity)
};

/** The shadow one pixel right of and below the text, then the text; centred, at most 2 lines. */
void drawShadowedButtonText (juce::Graphics& g, juce::Button& button, juce::Colour shadow)
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    const int yIndent = toolbarTextIndent (height);
    const auto text = button.getButtonText();

    // The caller must have set the font. At a height of 30 the indent is 4, so the shadow's box
    // starts at (2, 5) and the text's at (1, 4), both 22 high. The final 0.0f selects JUCE's
    // default limit for squeezing text horizontally.
    g.setColour (shadow);
    g.drawFittedText (text, 2, yIndent + 1, width - 2, height - 2 * yIndent, juce::Justification::centred, 2, 0.0f);
    g.setColour (buttonTextColour (button));
    g.drawFittedText (text, 1, yIndent, width - 2, height - 2 * yIndent, juce::Justification::centred, 2, 0.0f);
}

// The whole text must equal one of the listed characters; anything else falls through to 12.4. At
// scale 1.5 the three possible results are 15, 19.5 and 18.6.
float glyphHeight (const juce::String& text, float scale)
{
    static const juce::String smallGlyphs[] = {juce::String::charToString (0xf060), juce::String::charToString (0xf061),
                                               juce::String::charToString (0xf062), juce::String::charToString (0xf063),
                                               juce::String::charToString (0xf0d8), juce::String::charToString (0xf004)};

    for (const auto& glyph : smallGlyphs)
        if (text == glyph)
            return 10.0f * scale;

    if (text == juce::String::charToString (0xf27e))
        return 13.0f * scale;

    return 12.4f * scale;
}

// The two x values are left edges of equally wide boxes in which the text is centred, so moving an
// edge moves the letter by the same distance. An edge below 1 places the letter left of the
// button's middle.
struct Letter
{
    const char* text;
    int shadowX;
    int letterX;
    juce::uint32 enabledColour;
    juce::uint32 disabledColour;
};

/** The A/B switch: the two letters, each after its shadow, beside each other. */
void drawLetters (juce::Graphics& g, juce::ToggleButton& button, float scale, const Letter (&letters)[2])
{
    const int width = button.getWidth();
    const int height = button.getHeight();
    const int yIndent = toolbarTextIndent (height);
    const bool enabled = button.isEnabled();

    g.setFont (g.getCurrentFont().withHeight (14.0f * scale));

    for (const auto& letter : letters)
    {
        g.setColour (juce::Colour (0x55000000));
        g.drawFittedText (letter.text, letter.shadowX, yIndent + 1, width - 2, height - 2 * yIndent,
                          juce::Justification::centred, 2, 0.0f);
        g.setColour (juce::Colour (enabled ? letter.enabledColour : letter.disabledColour));
        g.drawFittedText (letter.text, letter.letterX, yIndent, width - 2, height - 2 * yIndent,
                          juce::Justification::centred, 2, 0.0f);
    }
}
} // namespace

LookAndFeelToolbar::LookAndFeelToolbar()
{
    lookAndFeelColourTable::apply (*this, toolbarColours);
}

// The requested name and style are ignored while the font store exists: its regular typeface is
// the answer to each request. The base class decides only when getInstance returns null.
juce::Typeface::Ptr LookAndFeelToolbar::getTypefaceForFont (const juce::Font& font)
{
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

juce::Font LookAndFeelToolbar::getDefaultFont()
{
    return getRegularFont (14.0f);
}

void LookAndFeelToolbar::drawToolbarButton (juce::Graphics& g, bool down, bool enabled, juce::Colour base,
                                            float width, float height)
{
    auto top1 = bright (base, 0.52f);
    auto bottom1 = bright (base, 0.34f);
    auto top2 = base;
    auto bottom2 = bright (base, 0.70f);
    auto top3 = bright (base, 0.64f);
    auto bottom3 = bright (base, 0.36f);

    // Order matters here: bottom2 is taken from the already darkened top2 and ends at 0.7 * 0.7 =
    // 0.49 of the base.
    if (down)
    {
        top1 = bright (top1, 0.7f);
        bottom1 = bright (bottom1, 0.7f);
        top3 = bright (top3, 0.7f);
        bottom3 = bright (bottom3, 0.7f);
        top2 = bright (base, 0.70f);
        bottom2 = bright (top2, 0.7f);
    }

    // Works on the shades left by the pressed step, so the effects multiply: a pressed and
    // disabled bottom3 has 0.36 * 0.7 * 0.5 = 0.126 of the base brightness. Only top1 loses
    // opacity instead of brightness.
    if (! enabled)
    {
        top1 = halfAlpha (top1);
        bottom1 = bright (bottom1, 0.5f);
        top2 = bright (top2, 0.5f);
        bottom2 = bright (bottom2, 0.5f);
        top3 = bright (top3, 0.5f);
        bottom3 = bright (bottom3, 0.5f);
    }

    const float corner = 3.0f * scale;

    // The order of the fills makes the bevel. In a 100 x 30 button the first layer spans x 1 to 99
    // and y 1 to 30, the second x 1 to 97 and y 1 to 29, the third x 2 to 98 and y 2 to 29. With
    // an opaque base the second therefore shows as a thin line at the left and top, the first at
    // the right and bottom.
    g.setGradientFill (juce::ColourGradient::vertical (top1, 1.0f, bottom1, height - 1.0f));
    g.fillRoundedRectangle (1.0f, 1.0f, width - 2.0f, height - 1.0f, corner);

    g.setGradientFill (juce::ColourGradient::vertical (top2, 1.0f, bottom2, height - 3.0f));
    g.fillRoundedRectangle (1.0f, 1.0f, width - 4.0f, height - 2.0f, corner);

    g.setGradientFill (juce::ColourGradient::vertical (top3, 2.0f, bottom3, height - 3.0f));
    g.fillRoundedRectangle (2.0f, 2.0f, width - 4.0f, height - 3.0f, corner);
}

// The colour argument is ignored in favour of the button's own buttonColourId, and the toggle
// state does not enter: only a held button looks pressed.
void LookAndFeelToolbar::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool, bool shouldDrawButtonAsDown)
{
    drawToolbarButton (g, shouldDrawButtonAsDown, button.isEnabled(),
                       button.findColour (juce::TextButton::buttonColourId), (float) button.getWidth(),
                       (float) button.getHeight());
}

void LookAndFeelToolbar::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getDefaultFont().withHeight (14.0f * scale));
    drawShadowedButtonText (g, button, juce::Colour (0x55000000));
}

void LookAndFeelToolbar::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();
    // The layer adds to the dimming that drawToolbarButton and buttonTextColour do themselves:
    // opaque text drops to alpha 128 and, through the layer, to about 64.
    DisabledOpacity opacity (g, enabled);

    drawToolbarButton (g, shouldDrawButtonAsDown || button.getToggleState(), enabled,
                       button.findColour (juce::TextButton::buttonColourId), (float) button.getWidth(),
                       (float) button.getHeight());

    g.setFont (g.getCurrentFont().withHeight (14.0f * scale));
    drawShadowedButtonText (g, button, juce::Colour (0x55000000));
}

// At a height of 20 the font is 12 high and 28 pixels are added to the text width; from a height
// of 24 up the addition stays at 32.
void LookAndFeelToolbar::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const int height = button.getHeight();
    const juce::Font font (juce::jmin (13.0f, 0.6f * (float) height));
    const int width = (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + 8 + juce::jmin (24, height);

    button.setBounds (button.getX(), button.getY(), width, height);
}

// Empty so that no box is painted: drawToggleButton shows the on state by the pressed look, and
// menu ticks come from getTickShape.
void LookAndFeelToolbar::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool, bool,
                                      bool, bool)
{
}

void LookAndFeelToolbar::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 2.0f);
}

void LookAndFeelToolbar::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    juce::LookAndFeel_V2::drawTextEditorOutline (g, width, height, editor);
}

void LookAndFeelToolbar::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0x33000000));
    g.drawRect (0, 0, width, height, 1);
    // Comes after the border so that the light line lies on top of its upper edge; in the reverse
    // order the border would darken it.
    g.setColour (juce::Colour (0x33ffffff));
    g.fillRect (0, 0, width, 1);
}

void LookAndFeelToolbar::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced (truncatedToScale (15.5f, scale), 0);
        // Drops the rows above the line pair: a height of 10 loses 4, which puts the dark line at
        // row 4 and the light one at row 5, counted from 0.
        r.removeFromTop (juce::jmin (r.getHeight(), r.getHeight() / 2 - 1));

        g.setColour (juce::Colour (0x33000000));
        g.fillRect (r.removeFromTop (1));
        g.setColour (juce::Colour (0x22ffffff));
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    const auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // The colour must be set before the opacity, since setColour replaces the fill together with
    // its alpha. The tick, arrow, text and shortcut below all use this one fill; the icon gets its
    // 0.3 separately.
    g.setColour (textColour);

    if (! isActive)
        g.setOpacity (0.3f);

    g.setFont (getRegularFont (14.0f * scale));

    // This left column is reserved even without an icon or tick, so the texts of equally high
    // items line up. An item 21 high leaves 19 after the one-pixel inset, which makes the column
    // 19 * 5 / 4 = 23 wide.
    const int column = juce::jmin (r.getWidth(), (r.getHeight() * 5) / 4);
    const int padding = truncatedToScale (4.5f, scale);
    const juce::Rectangle<int> iconArea (r.getX() + padding, r.getY() + padding, juce::jmax (0, column - 2 * padding),
                                         juce::jmax (0, r.getHeight() - 2 * padding));

    // An icon takes precedence: a ticked item that has one shows no tick.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          isActive ? 1.0f : 0.3f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);

        // Scaling to fit needs a shape and an area that both have some size; otherwise the path is
        // filled untransformed.
        if (tick.getBounds().isEmpty() || iconArea.isEmpty())
            g.fillPath (tick);
        else
            g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.toFloat(), true));
    }

    int remaining = r.getWidth() - column;

    if (hasSubMenu)
    {
        const float arrow = 0.6f * getPopupMenuFont().getAscent();
        // What the arrow takes is subtracted from remaining, which keeps the text clear of it. An
        // arrow size of 7.2 reserves 7 pixels, while the triangle itself is 0.6 * 7.2 = 4.32 wide.
        const int arrowWidth = juce::jmin (remaining, (int) arrow);
        const float ax = (float) (r.getX() + r.getWidth() - arrowWidth);
        const float cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path triangle;
        triangle.addTriangle (ax, cy - arrow * 0.5f, ax, cy + arrow * 0.5f, ax + 0.6f * arrow, cy);
        g.fillPath (triangle);
        remaining -= arrowWidth;
    }

    const juce::Rectangle<int> textArea (r.getX() + column, r.getY(), juce::jmax (0, remaining - truncatedToScale (3.5f, scale)),
                                         r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (getRegularFont (11.0f * scale));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeelToolbar::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelToolbar::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const float w = (float) width;
    const float h = (float) height;

    // The background colour is solid from the strip's outer edge to its middle and then fades out,
    // downwards for the up arrow and upwards for the down arrow, so the strip blends into the
    // items beside it.
    g.setGradientFill (juce::ColourGradient::vertical (background, h * 0.5f, background.withAlpha (0.0f),
                                                       isScrollUpArrow ? h : 0.0f));
    g.fillRect (1, 1, width - 2, height - 2);

    // The tip is at y2: at a height of 20 the up arrow has its base at 12 and its tip at 6, the
    // down arrow the reverse. Half the base is also 0.3 * h, so the shape follows the height, not
    // the width.
    const float y1 = (isScrollUpArrow ? 0.6f : 0.3f) * h;
    const float y2 = (isScrollUpArrow ? 0.3f : 0.6f) * h;

    juce::Path arrow;
    arrow.addTriangle (w * 0.5f - 0.3f * h, y1, w * 0.5f + 0.3f * h, y1, w * 0.5f, y2);

    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (arrow);
}

void LookAndFeelToolbar::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // At scale 1.5 the height of 31.5 becomes 32; at 0.5 the 10.5 becomes 10. The two extra
    // heights of width make room for the left column and the submenu arrow. The font must match
    // the one in drawPopupMenuItem, or the text gets squeezed.
    idealHeight = roundHalfEven (1.5 * 14.0 * scale);
    idealWidth = (int) std::ceil (getRegularFont (14.0f * scale).getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelToolbar::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                       juce::ComboBox& box)
{
    drawToolbarButton (g, false, box.isEnabled(), box.findColour (juce::TextButton::buttonColourId), (float) width,
                       (float) height);

    // The box's popup menu shows the box's colour: the last box drawn decides it.
    setColour (juce::PopupMenu::backgroundColourId, box.findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelToolbar::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (14.0f * scale);
}

juce::Label* LookAndFeelToolbar::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label();
}

void LookAndFeelToolbar::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (truncatedToScale (8.5f, scale), 1, box.getWidth() - truncatedToScale (16.5f, scale), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeelToolbar::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The background is painted even during editing; the return below then leaves the text to the
    // editor, so it does not appear twice.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);
    const auto area = label.getLocalBounds();
    // Counts the whole lines that fit: 40 pixels with a font 14 high give 2, and a label lower
    // than one line still gets 1.
    const int lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    const auto text = label.getText();

    g.setFont (font);
    // An enabled label gives a shadow alpha of 85; a disabled one gives 42.5, which rounds to the
    // even 42.
    g.setColour (juce::Colour ((juce::uint8) 0, (juce::uint8) 0, (juce::uint8) 0,
                               (juce::uint8) roundHalfEven (85.0 * alpha)));
    g.drawFittedText (text, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.drawFittedText (text, area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

juce::Font LookAndFeelToolbar::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

// Used for both measuring and painting, so the lines break in the same places and the text fits
// the box sized for it. The colour has no influence on the size.
juce::TextLayout LookAndFeelToolbar::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    return balancedTooltipLayout (text, getRegularFont (13.0f * scale), colour, juce::Justification::centred,
                                  (float) truncatedToScale (360.5f, scale));
}

juce::Rectangle<int> LookAndFeelToolbar::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                           juce::Rectangle<int>)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const int offset = truncatedToScale (10.5f, scale);

    return {screenPos.x + offset, screenPos.y + offset, (int) layout.getWidth() + truncatedToScale (16.5f, scale),
            (int) layout.getHeight() + truncatedToScale (8.5f, scale)};
}

void LookAndFeelToolbar::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));

    const auto layout = layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId));
    layout.draw (g, juce::Rectangle<int> (0, 0, width, height).toFloat());
}

void LookAndFeelToolbarSymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                                 bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();
    DisabledOpacity opacity (g, enabled);

    drawToolbarButton (g, shouldDrawButtonAsDown, enabled, button.findColour (juce::TextButton::buttonColourId),
                       (float) button.getWidth(), (float) button.getHeight());

    g.setFont (juce::Font (getIconTypeface()).withHeight (glyphHeight (button.getButtonText(), scale)));
    drawShadowedButtonText (g, button, juce::Colour (0x99000000));
}

void LookAndFeelToolbar::drawStateSwitch (juce::Graphics& g, juce::ToggleButton& button, bool down, bool stateAIsActive)
{
    const bool enabled = button.isEnabled();
    DisabledOpacity opacity (g, enabled);

    drawToolbarButton (g, down, enabled, button.findColour (juce::TextButton::buttonColourId),
                       (float) button.getWidth(), (float) button.getHeight());

    // The lit letter is drawn like every other text of the bar; the dim "A" of state B has its
    // shadow straight below it rather than one pixel to the right.
    const int t = truncatedToScale (5.5f, scale);
    // For t = 5 the letters' boxes start at x = -4 and 6, so the letters stand 2 * t = 10 pixels
    // apart around the middle. The arrays are named after the "A": lit pairs a full "A" with a
    // half-strength "B", dim the reverse.
    const Letter lit[2] = {{"A", 2 - t, 1 - t, 0xffffffff, 0x80ffffff}, {"B", t + 2, t + 1, 0x7fffffff, 0x40ffffff}};
    const Letter dim[2] = {{"A", 1 - t, 1 - t, 0x7fffffff, 0x40ffffff}, {"B", t + 2, t + 1, 0xffffffff, 0x80ffffff}};
    drawLetters (g, button, scale, stateAIsActive ? lit : dim);
}

// The state is fixed by the class and not read from the button, so showing the other state means
// giving the button the other look.
void LookAndFeelToolbarAB::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                             bool shouldDrawButtonAsDown)
{
    drawStateSwitch (g, button, shouldDrawButtonAsDown, true);
}

void LookAndFeelToolbarBA::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                             bool shouldDrawButtonAsDown)
{
    drawStateSwitch (g, button, shouldDrawButtonAsDown, false);
}
