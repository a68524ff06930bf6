/*
 * Gives menus, tooltips, buttons and combo box text a light colour scheme and the fonts from the
 * font store. The constructor copies a colour table into the look-and-feel, and the drawing
 * methods mostly read their colours back through findColour, so a colour set later takes effect.
 * Measuring and painting come in pairs that must agree: menu items are sized and drawn with
 * getPopupMenuFont, and tooltips are measured and drawn through one layout function. The menu
 * fonts follow the scale, while the button, label and tooltip fonts do not.
 */
#include "ui/frame/LookAndFeelContextMenu.h"

#include "ui/frame/FontStore.h"

#include <cmath>

namespace
{
// In the order of lookAndFeelColourTable::ids().
const lookAndFeelColourTable::Values contextMenuColours{
    0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,                         // TextButton
    0xffffffff,                                                             // ToggleButton
    0xffe0e0e0, 0xff000000, 0xffaaaaaa, 0xff000000, 0x00000000, 0x00000000, 0x38000000, // TextEditor
    0xff000000,                                                             // CaretComponent
    0x00000000, 0xffffffff, 0x00000000,                                     // Label
    0x00000000, 0xffffffff,                                                 // ScrollBar
    0x4c000000, 0x00000000, 0x80ff0000,                                     // TreeView
    0xffffffff, 0xff000000, 0xff000000, 0xff000000, 0xffe0e0e0,             // PopupMenu
    0xffbbbbff, 0xb2808080, 0xffffffff, 0xff000000, 0x99000000,             // ComboBox
    0xffffffff, 0xff000000, 0xb2808080,                                     // TextPropertyComponent
    0xffffffff, 0xb2808080, 0xff000000,                                     // ListBox
    0x00000000, 0xffffffff, 0x7fffffff, 0x7f0000ff, 0x66000000, 0xff000000, 0xffffffff, 0xffaaaaaa,
    0xb2808080,                                                             // Slider
    0xff777777,                                                             // ResizableWindow
    0xffededed, 0xff000000, 0xff666666,                                     // AlertWindow
    0xffeeeeee, 0xffaaaaee,                                                 // ProgressBar
    0xffffffff, 0xff000000, 0x4c000000,                                     // TooltipWindow
    0x00000000, 0xff777777,                                                 // TabbedComponent
    0x80000000, 0x90000000,                                                 // TabbedButtonBar
    0xfff6f8f9, 0x4c000000, 0x4c0000ff, 0x800000ff, 0xff000000, 0xffff0000, // Toolbar
    0xff000000, 0xff000000, 0x00000000, 0xaabbbbff,                         // DrawableButton
    0xcc1111ee,                                                             // HyperlinkButton
    0x66000000, 0xff000000,                                                 // GroupComponent
    0xeeeeeebb, 0x77000000,                                                 // BubbleComponent
    0xffaaaaaa, 0xff000000,                                                 // DirectoryContentsDisplayComponent
    0xff000000,                                                             // Label (text when editing)
    0x66dddddd, 0x99111111,                                                 // LassoComponent
    0xffffffff, 0xff000000, 0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, // MidiKeyboard
    0xffffffff, 0xffaaaaaa, 0xff000000, 0x44999999, 0x44000000,             // CodeEditorComponent
    0xffe5e5e5, 0xffffffff,                                                 // ColourSelector
    0x00000000, 0xff000000,                                                 // KeyMappingEditorComponent
    0xffffffff,                                                             // FileSearchPathListComponent
    0xff000000,                                                             // FileChooserDialogBox
};

/** The tooltip text as both the bounds and the drawing lay it out: unscaled. */
juce::TextLayout layoutMenuTooltip (const juce::String& text, juce::Colour colour)
{
    // The font size and the width argument are fixed here for both callers; changing them in only
    // one place would make the tooltip's box disagree with its text.
    return balancedTooltipLayout (text, getRegularFont (14.0f), colour, juce::Justification::centred, 200.0f);
}
} // namespace

LookAndFeelContextMenu::LookAndFeelContextMenu()
{
    // The base class is constructed first, so these values replace any colours it has set for the
    // same ids.
    lookAndFeelColourTable::apply (*this, contextMenuColours);
}

// The reference stays valid for the whole run. A table derived through withChanges works on a
// copy, because that function takes its values by value, so this one stays unchanged.
const lookAndFeelColourTable::Values& LookAndFeelContextMenu::colourTable()
{
    return contextMenuColours;
}

// While the store exists the requested name and style are ignored: a font asking for bold through
// this method gets the regular typeface too. Without a store the base class chooses.
juce::Typeface::Ptr LookAndFeelContextMenu::getTypefaceForFont (const juce::Font& font)
{
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

juce::Font LookAndFeelContextMenu::getDefaultFont()
{
    return getRegularFont (14.0f);
}

//==============================================================================
void LookAndFeelContextMenu::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getDefaultFont();
    g.setFont (font);

    const int width = button.getWidth();
    const int height = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
    const int corner = juce::jmin (height, width) / 2;
    const int f = juce::roundToInt (font.getHeight() * 0.6f);
    // The indent grows with the button's shorter side, up to 0.6 of the font height, and is
    // smaller on a side joined to another button. For an 80 x 24 button with a 14 px font, corner
    // is 12 and f is 8: a free side gets min (8, 2 + 6) = 8, a joined one min (8, 2 + 3) = 5. Two
    // free sides leave 64 px for the text.
    const int leftIndent = juce::jmin (f, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (f, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = width - leftIndent - rightIndent;
    const int textHeight = height - 2 * yIndent;

    // A button narrower than its two indents shows no text.
    if (textWidth <= 0)
        return;

    // A translucent black copy, one pixel right and down, goes first so that the text covers it.
    // Disabling the button halves the text's alpha but leaves this shadow as it is.
    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), leftIndent + 1, yIndent + 1, textWidth, textHeight,
                      juce::Justification::centred, 2, 0.0f);

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    g.setColour (button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, textHeight,
                      juce::Justification::centred, 2, 0.0f);
}

void LookAndFeelContextMenu::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();

    // The layer fades box, shadow and text together, so none of them needs a disabled colour. It
    // must be closed under the same condition below, so there must be no return in between.
    if (! enabled)
        g.beginTransparencyLayer (0.5f);

    drawTickBox (g, button, 4.0f, 4.0f, 20.0f, 20.0f, button.getToggleState(), enabled,
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    // Only the height is set; the rest of the font is whatever the graphics context holds at this
    // point.
    g.setFont (g.getCurrentFont().withHeight (13.0f));

    // Text starts at 26 px, past the tick box that ends at 24, and 2 px stay free on the right. A
    // button under 28 px wide gets a text width of zero, not a negative one.
    const int width = juce::jmax (0, button.getWidth() - 28);
    const int height = button.getHeight();

    g.setColour (juce::Colour (0x55000000));
    g.drawFittedText (button.getButtonText(), 27, 1, width, height, juce::Justification::centredLeft, 10);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), 26, 0, width, height, juce::Justification::centredLeft, 10);

    if (! enabled)
        g.endTransparencyLayer();
}

void LookAndFeelContextMenu::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const auto height = button.getHeight();
    const juce::Font font (juce::jmin (13.0f, (float) height * 0.6f));
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));

    // Room for the box and margins on top of the text: at height 24, 60 px of text gives 60 + 24 +
    // 8 = 92. drawToggleButton takes 28 of that, leaving 64 for the text. The width was rounded up
    // so that no fraction of it is lost.
    button.setSize (textWidth + juce::jmin (height, 24) + 8, height);
}

//==============================================================================
void LookAndFeelContextMenu::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void LookAndFeelContextMenu::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                const juce::String& text, const juce::String& shortcutKeyText,
                                                const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A separator is a dark line with a light one directly below, inset 4 px on both sides. In a
    // row 10 px high they fall on rows 4 and 5. Nothing else of the item is drawn.
    if (isSeparator)
    {
        auto r = area.reduced (4, 0);
        r.removeFromTop (area.getHeight() / 2 - 1);

        g.setColour (juce::Colour (0x20000000));
        g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);
        g.setColour (juce::Colour (0x10ffffff));
        g.fillRect (r.getX(), r.getY() + 1, r.getWidth(), 1);
        return;
    }

    // An item's own colour takes precedence over the menu's text colour, but highlighting replaces
    // both.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    const auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // Inactive items are faded: their text, tick and arrow, not the highlight.
    g.setColour (isActive ? colour : colour.withMultipliedAlpha (0.3f));

    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    // Limits the text to the row it is given. A row sized by getIdealPopupMenuItemSize is 1.5
    // times the font height, so there the limit of height / 1.3 does not bite: 21 px allows 16.1
    // for a 14 px font.
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The column for icon or tick is reserved even when the item has neither, which keeps the
    // texts of equally high rows aligned. A 21 px row leaves r 19 px high and a column of 19 * 5 /
    // 4 = 23 px; with an inset of 4 the box is 15 x 11. The limits at zero keep tiny rows from
    // producing negative sizes.
    const int column = juce::jmin (r.getWidth(), (r.getHeight() * 5) / 4);
    const int inset = truncatedToScale (4.5f, scale);
    const juce::Rectangle<int> iconBox (r.getX() + inset, r.getY() + inset, juce::jmax (0, column - 2 * inset),
                                        juce::jmax (0, r.getHeight() - 2 * inset));

    // An icon takes the tick's place, so a ticked item with an icon shows only the icon. It is
    // drawn at full opacity even when the item is inactive.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconBox.toFloat(),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);

        // Scaling to fit needs a tick with a real size and a box to put it in; without either, the
        // path is filled unscaled.
        if (! tick.getBounds().isEmpty() && ! iconBox.isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (iconBox.toFloat(), true));
        else
            g.fillPath (tick);
    }

    int remaining = r.getWidth() - column;

    if (hasSubMenu)
    {
        // Sized from the full menu font, even if the row's font was reduced above. An ascent of 10
        // gives a = 6: the arrow reserves 6 px at the right edge and is 6 px high and 3.6 px wide.
        const float a = getPopupMenuFont().getAscent() * 0.6f;
        const int arrowWidth = juce::jmin (remaining, (int) a);
        const float x = (float) (r.getRight() - arrowWidth);
        const float cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - a * 0.5f, x, cy + a * 0.5f, x + a * 0.6f, cy);
        g.fillPath (arrow);
        remaining -= arrowWidth;
    }

    // Takes what the column and arrow have left, less 3 px at the right, and never goes below
    // zero. The shortcut is right-aligned in the same rectangle as the item's text.
    const juce::Rectangle<int> textArea (r.getX() + column, r.getY(), remaining < 3 ? 0 : remaining - 3, r.getHeight());
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1, 0.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void LookAndFeelContextMenu::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                         const juce::String& sectionName)
{
    g.setFont (getSemiBoldFont (14.0f * scale));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The text sits at the bottom of the upper 80 % of the row, so a 20 px header leaves 4 px
    // clear beneath it.
    g.drawFittedText (sectionName, area.getX() + truncatedToScale (4.5f, scale), area.getY(),
                      area.getWidth() - truncatedToScale (8.5f, scale), (int) ((float) area.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
}

// Item painting and item sizing both start from this font, so a change here moves the two
// together.
juce::Font LookAndFeelContextMenu::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelContextMenu::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const auto h = (float) height;

    // The half towards the menu's outer edge is solid background and the other half fades out, so
    // items seem to slide under the arrow: solid above the middle when scrolling up, below it when
    // scrolling down.
    g.setGradientFill (juce::ColourGradient::vertical (background, h * 0.5f, background.withAlpha (0.0f),
                                                       isScrollUpArrow ? h : 0.0f));
    g.fillRect (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));

    // At height 20 the up arrow has its base at y = 12 and its tip at 6; the down arrow has its
    // base at 6 and its tip at 12. Both are 12 px wide.
    const float y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);
    const float centre = (float) width * 0.5f;

    juce::Path arrow;
    arrow.addTriangle (centre - h * 0.3f, y1, centre + h * 0.3f, y1, centre, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (arrow);
}

void LookAndFeelContextMenu::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                        int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // A separator takes half the standard height, or 10 px when no positive standard is given.
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // The standard height acts only as a limit on the font: 13 allows a 10 px font, which gives an
    // item 15 px high.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // A standard height does not override this menu's own item height.
    idealHeight = juce::roundToInt (font.getHeight() * 1.5f);
    // The two extra item heights hold what surrounds the text. At 21 px that is 42, of which
    // drawPopupMenuItem uses 28 for border, icon column and right margin, leaving the rest for an
    // arrow.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

//==============================================================================
juce::Font LookAndFeelContextMenu::getComboBoxFont (juce::ComboBox& box)
{
    // Follows the box's height up to a cap: 16 px gives 13.6, and from about 18 px on it stays at
    // 15.
    return getRegularFont (juce::jmin (15.0f, (float) box.getHeight() * 0.85f));
}

juce::Label* LookAndFeelContextMenu::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box that asks for the label takes ownership of it and deletes it.
    return new juce::Label (juce::String(), juce::String());
}

void LookAndFeelContextMenu::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // One pixel stays free on each side for the box's edge. The font is set again here because it
    // depends on the box's height.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::Font LookAndFeelContextMenu::getLabelFont (juce::Label&)
{
    // The label itself is not consulted, so a font set on it has no influence on this result.
    return getRegularFont (14.0f);
}

//==============================================================================
juce::Rectangle<int> LookAndFeelContextMenu::getTooltipBounds (const juce::String& tipText, juce::Point<int>,
                                                               juce::Rectangle<int>)
{
    // The colour has no effect on the size, so black stands in for it. The result is placed at (0,
    // 0) whatever the pointer position, and 6 px are added each way: a layout of 80.4 x 17 gives
    // 86 x 23.
    const auto layout = layoutMenuTooltip (tipText, juce::Colours::black);
    return { 0, 0, (int) (layout.getWidth() + 6.0f), (int) (layout.getHeight() + 6.0f) };
}

void LookAndFeelContextMenu::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // Lays the text out again just as getTooltipBounds did, now in the real colour, within the
    // size it was given.
    layoutMenuTooltip (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}
