/*
 * Paints the Smart Operations panel's controls, menus, tooltips and window title bar, and hands
 * out the fonts and small child components they need. The base look loads one fixed colour table
 * when constructed, and its drawing reads those colours through findColour, mostly on the control
 * so that a control's own colour wins. Push buttons, tick boxes and symbol buttons share one
 * layered button shape, while combo boxes, editable labels and the glass-like fields share one
 * sliced image. Sizes are worked out from the current scale while painting, so a new scale shows
 * at the next repaint. The smaller looks after the base replace single drawing steps and reuse the
 * rest.
 */
#include "ui/smartops/SmartActionLookAndFeels.h"

#include "resources/EmbeddedImages.h"
#include "ui/frame/LookAndFeelColourTable.h" // the framework classes of every colour id
#include "ui/frame/RotaryKnobDrawing.h"
#include "ui/frame/SliceDrawing.h"

#include <cmath>

namespace
{
// A code point from Unicode's private use area, so it has a defined shape only in an icon font. It
// must go through drawIconGlyph and not through a normal text font.
constexpr juce::juce_wchar checkGlyph = 0xF00C;

// The lasso's colour ids belong to a class template: its values, spelt out.
constexpr int lassoFillColourId = 0x1000440;
constexpr int lassoOutlineColourId = 0x1000441;

// Rounds up so that a width reserved from this value is never a fraction too small for the text:
// 40.2 pixels become 41.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

/** A button's text, centred in at most two lines, over its shadow one pixel right and down, in
    the colour of its toggle state; a disabled button's text at half its alpha. */
void drawShadowedActionText (juce::Graphics& g, juce::Button& button, int yIndent)
{
    // Sets no font of its own: both callers put theirs on the graphics context first, which is how
    // text buttons and icon buttons can share this code.
    const int w = button.getWidth(), h = button.getHeight();
    const auto text = button.getButtonText();

    // Shadow and text are fitted into boxes of the same width and height, so both passes wrap and
    // squeeze alike and the shadow stays exactly one pixel off. The shadow has to come first, as
    // the text is painted over it. Its alpha does not depend on the enabled state.
    g.setColour (juce::Colour (0x55000000u));
    g.drawFittedText (text, 2, yIndent + 1, w - 2, h - 2 * yIndent, juce::Justification::centred, 2);

    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (text, 1, yIndent, w - 2, h - 2 * yIndent, juce::Justification::centred, 2);
}
} // namespace

// The table is a function-local static, built on the first call and shared by every look
// constructed after it. The returned reference therefore stays valid for the life of the process.
const SmartActionLF::ColourTable& SmartActionLF::colourTable()
{
    using TB = juce::TextButton;
    using TE = juce::TextEditor;
    using L = juce::Label;
    using PM = juce::PopupMenu;
    using CB = juce::ComboBox;
    using S = juce::Slider;
    using MK = juce::MidiKeyboardComponent;
    using CE = juce::CodeEditorComponent;

    // Values are ARGB with the alpha in the top byte: 0x99222222 is a dark grey at 0x99 / 0xFF, or
    // 60 percent, and 0x00000000 paints nothing. Ids missing here keep whatever the base class
    // gave them.
    static const ColourTable table { {
        { TB::buttonColourId, 0xFF424242 }, { TB::buttonOnColourId, 0xFFFFFFFF }, { TB::textColourOnId, 0xFFFFFFFF },
        { TB::textColourOffId, 0xFFFFFFFF },
        { juce::ToggleButton::textColourId, 0xFFFFFFFF },
        { TE::backgroundColourId, 0xFFFFFFFF }, { TE::textColourId, 0xFF000000 }, { TE::highlightColourId, 0xFFAAAAAA },
        { TE::highlightedTextColourId, 0xFF000000 }, { TE::outlineColourId, 0x00000000 },
        { TE::focusedOutlineColourId, 0x00000000 }, { TE::shadowColourId, 0x38000000 },
        { juce::CaretComponent::caretColourId, 0xFF000000 },
        { L::backgroundColourId, 0x00000000 }, { L::textColourId, 0xFFFFFFFF }, { L::outlineColourId, 0x00000000 },
        { juce::ScrollBar::backgroundColourId, 0x00000000 }, { juce::ScrollBar::thumbColourId, 0xFFFFFFFF },
        { juce::TreeView::linesColourId, 0x4C000000 }, { juce::TreeView::backgroundColourId, 0x00000000 },
        { juce::TreeView::dragAndDropIndicatorColourId, 0x80FF0000 },
        { PM::backgroundColourId, 0xFF323232 }, { PM::textColourId, 0xFFFFFFFF }, { PM::headerTextColourId, 0xFFFFFFFF },
        { PM::highlightedTextColourId, 0xFFFFFFFF }, { PM::highlightedBackgroundColourId, 0x99222222 },
        { CB::buttonColourId, 0xFFBBBBFF }, { CB::outlineColourId, 0xB2808080 }, { CB::textColourId, 0xFFFFFFFF },
        { CB::backgroundColourId, 0xFF000000 }, { CB::arrowColourId, 0x99000000 },
        { juce::TextPropertyComponent::backgroundColourId, 0xFFFFFFFF },
        { juce::TextPropertyComponent::textColourId, 0xFF000000 },
        { juce::TextPropertyComponent::outlineColourId, 0xB2808080 },
        { juce::ListBox::backgroundColourId, 0xFFFFFFFF }, { juce::ListBox::outlineColourId, 0xB2808080 },
        { juce::ListBox::textColourId, 0xFF000000 },
        { S::backgroundColourId, 0x00000000 }, { S::thumbColourId, 0xFF424242 }, { S::trackColourId, 0x7FFFFFFF },
        { S::rotarySliderFillColourId, 0x7F0000FF }, { S::rotarySliderOutlineColourId, 0x66000000 },
        { S::textBoxTextColourId, 0xFF000000 }, { S::textBoxBackgroundColourId, 0xFF000000 },
        { S::textBoxHighlightColourId, 0xFFAAAAAA }, { S::textBoxOutlineColourId, 0xB2808080 },
        { juce::ResizableWindow::backgroundColourId, 0xFF777777 },
        { juce::AlertWindow::backgroundColourId, 0xFFEDEDED }, { juce::AlertWindow::textColourId, 0xFF000000 },
        { juce::AlertWindow::outlineColourId, 0xFF666666 },
        { juce::DocumentWindow::textColourId, 0xFFFFFFFF },
        { juce::ProgressBar::backgroundColourId, 0xFFEEEEEE }, { juce::ProgressBar::foregroundColourId, 0xFFAAAAEE },
        { juce::TooltipWindow::backgroundColourId, 0xFFFFFFFF }, { juce::TooltipWindow::textColourId, 0xFF000000 },
        { juce::TooltipWindow::outlineColourId, 0x4C000000 },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 }, { juce::TabbedComponent::outlineColourId, 0xFF777777 },
        { juce::TabbedButtonBar::tabOutlineColourId, 0x80000000 },
        { juce::TabbedButtonBar::frontOutlineColourId, 0x90000000 },
        { juce::Toolbar::backgroundColourId, 0xFFF6F8F9 }, { juce::Toolbar::separatorColourId, 0x20000000 },
        { juce::Toolbar::buttonMouseOverBackgroundColourId, 0x4C0000FF },
        { juce::Toolbar::buttonMouseDownBackgroundColourId, 0x800000FF },
        { juce::Toolbar::labelTextColourId, 0xFF000000 }, { juce::Toolbar::editingModeOutlineColourId, 0xFFFF0000 },
        { juce::DrawableButton::textColourId, 0xFF000000 }, { juce::DrawableButton::textColourOnId, 0xFF000000 },
        { juce::DrawableButton::backgroundColourId, 0x00000000 },
        { juce::DrawableButton::backgroundOnColourId, 0xAABBBBFF },
        { juce::HyperlinkButton::textColourId, 0xCC1111EE },
        { juce::GroupComponent::outlineColourId, 0x66000000 }, { juce::GroupComponent::textColourId, 0xFF000000 },
        { juce::BubbleComponent::backgroundColourId, 0xEEEEEEBB }, { juce::BubbleComponent::outlineColourId, 0x77000000 },
        { juce::DirectoryContentsDisplayComponent::highlightColourId, 0xFFAAAAAA },
        { juce::DirectoryContentsDisplayComponent::textColourId, 0xFF000000 },
        { lassoFillColourId, 0x66DDDDDD }, { lassoOutlineColourId, 0x99111111 },
        { MK::whiteNoteColourId, 0xFFFFFFFF }, { MK::blackNoteColourId, 0xFF000000 },
        { MK::keySeparatorLineColourId, 0x66000000 }, { MK::mouseOverKeyOverlayColourId, 0x80FFFF00 },
        { MK::keyDownOverlayColourId, 0xFFB6B600 }, { MK::textLabelColourId, 0xFF000000 },
        { MK::upDownButtonBackgroundColourId, 0xFFD3D3D3 }, { MK::upDownButtonArrowColourId, 0xFF000000 },
        { CE::backgroundColourId, 0xFFFFFFFF }, { CE::highlightColourId, 0xFFAAAAAA },
        { CE::defaultTextColourId, 0xFF000000 }, { CE::lineNumberBackgroundId, 0x44999999 },
        { CE::lineNumberTextId, 0x44000000 },
        { juce::ColourSelector::backgroundColourId, 0xFFE5E5E5 }, { juce::ColourSelector::labelTextColourId, 0xFFFFFFFF },
        { juce::KeyMappingEditorComponent::backgroundColourId, 0x00000000 },
        { juce::KeyMappingEditorComponent::textColourId, 0xFF000000 },
        { juce::FileSearchPathListComponent::backgroundColourId, 0xFFFFFFFF },
        { juce::FileChooserDialogBox::titleTextColourId, 0xFF000000 },
    } };
    return table;
}

SmartActionLF::SmartActionLF()
{
    // These become the look's own colours. A component's findColour falls back to them when no
    // colour was set on the component itself, so a single control can still be recoloured without
    // touching the table.
    for (const auto& [id, argb] : colourTable())
        setColour (id, juce::Colour (argb));
}

juce::Typeface::Ptr SmartActionLF::getTypefaceForFont (const juce::Font& font)
{
    // While the font store exists, the name and style asked for are ignored and the regular
    // typeface is returned. Another weight therefore has to come from a font that already carries
    // its typeface, as the icon font does in the symbol look. Without a store the base class
    // decides.
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

juce::Font SmartActionLF::getPanelFont (juce::Component&)
{
    // The height here is a placeholder at scale 1: drawButtonText keeps the typeface and replaces
    // the height with the scaled one. A caller that uses this font directly has to do the same.
    return getSemiBoldFont (14.0f);
}

//==============================================================================
void SmartActionLF::drawButtonShape (juce::Graphics& g, float x, float y, float width, float height, bool highlighted,
                                     bool down, bool enabled, juce::Colour base) const
{
    // The six colours are three vertical gradients derived from the base by brightness. For the
    // table's button grey 0x42, which is 66, the face runs from 66 down to 33 and the sheen starts
    // near 86. Grey has no saturation, so the saturation factors matter only for coloured bases
    // such as the tick box.
    auto rimTop = base.withMultipliedBrightness (0.95f);
    auto rimBottom = base.withMultipliedBrightness (0.475f);
    auto sheenTop = base.withMultipliedBrightness (1.3f).withMultipliedSaturation (0.8f);
    auto sheenBottom = base.withMultipliedBrightness (1.04f).withMultipliedSaturation (0.8f);
    auto faceTop = base;
    auto faceBottom = base.withMultipliedBrightness (0.5f);

    // Down takes precedence over highlighted, so a pressed button under the mouse is only
    // darkened. A face of 66 drops to about 46 when down and rises to about 79 when highlighted;
    // highlighting leaves rim and sheen alone.
    if (down)
    {
        for (auto* c : { &rimTop, &rimBottom, &sheenTop, &sheenBottom, &faceTop, &faceBottom })
            *c = c->withMultipliedBrightness (0.7f);
    }
    else if (highlighted)
    {
        faceTop = faceTop.withMultipliedBrightness (1.2f);
        faceBottom = faceBottom.withMultipliedBrightness (1.2f);
    }

    // Applied on top of the press or highlight factors, so a face that is both down and disabled
    // ends at 0.7 * 0.5 = 0.35 of its brightness. The top of the rim fades by alpha, where the
    // other five colours darken.
    if (! enabled)
    {
        rimTop = rimTop.withMultipliedAlpha (0.5f);
        for (auto* c : { &rimBottom, &sheenTop, &sheenBottom, &faceTop, &faceBottom })
            *c = c->withMultipliedBrightness (0.5f);
    }

    // The one-pixel offsets stay one pixel at every scale; only the corners grow.
    const float s = scale;
    // Four plates are painted back to front, each leaving a thin edge of the ones before. For a
    // 100 by 30 button at the origin the shadow spans x 1 to 100, the rim 1 to 99, the sheen 1 to
    // 97 and the face 2 to 98. That leaves the sheen along the left and top, and the rim, then the
    // shadow, along the right and bottom. Changing the order or one inset hides an edge.
    g.setColour (juce::Colour (0x66000000u));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 1.0f, height - 1.0f, 2.6f * s);

    g.setGradientFill (juce::ColourGradient (rimTop, 0.0f, y + 1.0f, rimBottom, 0.0f, y + height - 2.0f, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 2.0f, height - 2.0f, 2.0f * s);

    g.setGradientFill (juce::ColourGradient (sheenTop, 0.0f, y + 1.0f, sheenBottom, 0.0f, y + height - 4.0f, false));
    g.fillRoundedRectangle (x + 1.0f, y + 1.0f, width - 4.0f, height - 3.0f, 2.0f * s);

    g.setGradientFill (juce::ColourGradient (faceTop, 0.0f, y + 2.0f, faceBottom, 0.0f, y + height - 4.0f, false));
    g.fillRoundedRectangle (x + 2.0f, y + 2.0f, width - 4.0f, height - 4.0f, 2.0f * s);
}

void SmartActionLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                          bool highlighted, bool down)
{
    // The toggle state is not read here because it arrives through the background: a TextButton
    // passes its buttonOnColourId when it is on and its buttonColourId when it is off.
    drawButtonShape (g, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), highlighted, down,
                     button.isEnabled(), background);
}

void SmartActionLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The limits keep the font height valid at extreme scales; at scale 1.5 the height is 21. The
    // vertical indent is 0.3 of the button's height, capped at 4: a 10 pixel button gets 3, and
    // from 12 pixels up it is 4.
    g.setFont (getPanelFont (button).withHeight (juce::jlimit (0.1f, 10000.0f, 14.0f * scale)));
    drawShadowedActionText (g, button, juce::jmin (4, juce::roundToInt (0.3 * button.getHeight())));
}

void SmartActionLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float tick = 18.0f * scale;
    const bool enabled = button.isEnabled();
    if (! enabled)
        g.setOpacity (0.5f);

    // Always in its highlighted colours: the box reads brighter than a button at rest.
    drawTickBox (g, button, 0.0f, 0.0f, tick, tick, button.getToggleState(), enabled, true, down);

    g.setFont (getRegularFont (14.0f * scale));
    // The text's left edge is the tick box width plus two gaps, each scaled on its own before they
    // are added. The box width must stay the same design value as in tick above, or the text
    // drifts against the box.
    const int textX = truncatedToScale (18.0f, scale) + truncatedToScale (3.5f, scale);
    const int left = textX + truncatedToScale (4.5f, scale);
    const int width = button.getWidth() - textX, height = button.getHeight();
    const auto text = button.getButtonText();

    g.setColour (juce::Colours::black.withAlpha (enabled ? 0.7f : 0.35f));
    g.drawFittedText (text, left + 1, 2, width, height, juce::Justification::centredLeft, 10);

    // withAlpha replaces the alpha instead of multiplying it, so a translucent text colour set on
    // a toggle button is drawn opaque when enabled. The shadow above is halved in the same way
    // when disabled, from 0.7 to 0.35. Both passes allow up to ten lines.
    g.setColour (button.findColour (juce::ToggleButton::textColourId).withAlpha (enabled ? 1.0f : 0.5f));
    g.drawFittedText (text, left, 1, width, height, juce::Justification::centredLeft, 10);
}

void SmartActionLF::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    // The size follows the button's height and not the scale. At height 20 the font is 12 and the
    // width is the text plus 20 + 8; at height 30 the font stops at 13 and the room for the box at
    // 24, giving the text plus 32.
    const int h = button.getHeight();
    const juce::Font font (juce::jmin (0.6f * (float) h, 13.0f));
    button.setSize (textWidth (font, button.getButtonText()) + juce::jmin (h, 24) + 8, h);
}

void SmartActionLF::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool enabled, bool highlighted, bool down)
{
    // The body sits three pixels lower than asked, at every scale.
    const juce::Rectangle<float> box (x, y + 3.0f, w, h);
    // The shape takes its enabled state from the component, while the tick below goes by the
    // enabled argument. The toggle drawing in this code passes the button's own state, so the two
    // agree; another caller has to keep them in step.
    drawButtonShape (g, box.getX(), box.getY(), w, h, highlighted, down, component.isEnabled(),
                     juce::Colour (0xFFCC0066u).withMultipliedSaturation (0.95f));

    // A disabled box shows no tick even when it is on, so its state cannot be read from the
    // picture.
    if (! ticked || ! enabled)
        return;

    // The area grows equally on every side, which keeps the box's centre and gives the glyph room
    // beyond the box: at scale 1, 18 by 18 becomes 38 by 38.
    auto area = box.expanded (10.0f * scale);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    // The dark copy lies one pixel right of and below the white one and is drawn first as its
    // shadow. These offsets are fixed pixels and do not grow with the scale.
    g.setColour (juce::Colour (0x99000000u));
    drawIconGlyph (g, checkGlyph, 13.0f * scale, area.translated (2.0f, -1.0f));
    g.setColour (juce::Colours::white);
    drawIconGlyph (g, checkGlyph, 13.0f * scale, area.translated (1.0f, -2.0f));
}

void SmartActionLF::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    // Uses the look's colour and not the editor's, so a background colour set on a single editor
    // has no effect here. The outline below does ask the editor.
    g.fillAll (findColour (juce::TextEditor::backgroundColourId));
}

void SmartActionLF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // The table's outline colour is fully transparent, so by default an enabled editor shows no
    // frame either; one appears when an editor is given its own outline colour.
    if (! editor.isEnabled())
        return;

    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

//==============================================================================
void SmartActionLF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
    // 0x33 is 51 of 255, or 20 percent. The cast selects the byte overload of withAlpha; a plain
    // int would be ambiguous between that and the float one.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.drawRect (0, 0, width, height, 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
    // A light edge along the top and left, over the dark frame. The vertical line starts at 1 so
    // that the translucent white is not blended twice in the corner.
    g.drawLine (0.0f, 0.0f, (float) width, 0.0f);
    g.drawLine (0.0f, 1.0f, 0.0f, (float) height - 1.0f);
}

void SmartActionLF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                       const juce::String& text, const juce::String& shortcutKeyText,
                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A groove of two rows, dark above light, around the middle of the item. With a height of
        // 10, 10 / 2 - 1 = 4 rows are skipped, so the dark line lies on row 4 and the light one on
        // row 5.
        const int inset = truncatedToScale (15.5f, scale);
        auto r = area.withTrimmedLeft (inset).withTrimmedRight (inset);
        r.removeFromTop (r.getHeight() / 2 - 1);
        g.setColour (juce::Colour (0x33000000u));
        g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);
        g.setColour (juce::Colour (0x22FFFFFFu));
        g.fillRect (r.getX(), r.getY() + 1, r.getWidth(), 1);
        return;
    }

    // An item's own text colour comes before the look's, but the highlighted text colour below
    // replaces both.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    const auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // setOpacity changes the alpha of the current colour, so it has to follow setColour. The tick,
    // the submenu arrow, the text and the shortcut are all drawn with this colour, which dims them
    // together for an inactive item.
    g.setColour (colour);
    if (! isActive)
        g.setOpacity (0.3f);

    const auto font = getRegularFont (14.0f * scale);
    g.setFont (font);

    // The column is kept free even without an icon or tick, so the texts of all rows line up. The
    // integer product comes before the division: a height of 19 gives 95 / 4 = 23.
    const int iconColumn = juce::jmin (r.getWidth(), r.getHeight() * 5 / 4);
    const int d = truncatedToScale (4.5f, scale);
    const juce::Rectangle<float> iconArea ((float) (r.getX() + d), (float) (r.getY() + d),
                                           (float) juce::jmax (0, iconColumn - 2 * d),
                                           (float) juce::jmax (0, r.getHeight() - 2 * d));

    // An icon takes the place of the tick, so an item having both shows only the icon. It may
    // shrink to fit the column but is not enlarged.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        // The size passed to getTickShape does not matter, since the transform scales the path
        // into the icon area and keeps its proportions.
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    int rest = r.getWidth() - iconColumn;

    if (hasSubMenu)
    {
        // The arrow is sized from the menu font. With an ascent of 12, a is 7.2: the triangle is
        // 7.2 high and 0.6 * 7.2 = 4.32 wide, and 7 pixels are taken from the text's room. The
        // jmin keeps that from exceeding what is left in a narrow menu.
        const float a = 0.6f * getPopupMenuFont().getAscent();
        const int arrowWidth = juce::jmin (rest, (int) a);
        const float xa = (float) (r.getRight() - arrowWidth);
        const float cy = (float) (r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.addTriangle (xa, cy - a / 2.0f, xa, cy + a / 2.0f, xa + 0.6f * a, cy);
        g.fillPath (arrow);
        rest -= arrowWidth;
    }

    // Clamped at zero so that a very narrow item never yields a negative text width. Text and
    // shortcut then share this area, one from its left end and one from its right.
    rest = juce::jmax (0, rest - truncatedToScale (3.5f, scale));
    const juce::Rectangle<int> textArea (r.getX() + iconColumn, r.getY(), rest, r.getHeight());

    g.setFont (font);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (getRegularFont (11.0f * scale));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

juce::Font SmartActionLF::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void SmartActionLF::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const float w = (float) width, h = (float) height;

    // The background is solid at mid-height and fades out towards the items: to the bottom for the
    // upper arrow, to the top for the lower one. Items scrolling beneath thus seem to disappear
    // gradually.
    g.setGradientFill (juce::ColourGradient (background, 0.0f, h * 0.5f, background.withAlpha (0.0f), 0.0f,
                                             isScrollUpArrow ? h : 0.0f, false));
    g.fillRect (1.0f, 1.0f, w - 2.0f, h - 2.0f);

    // The first two corners lie on y1 and the tip on y2. At a height of 20 the upper arrow has its
    // base at 12 and its tip at 6, the lower one its base at 6 and its tip at 12; both are 12
    // wide.
    const float y1 = isScrollUpArrow ? 0.6f * h : 0.3f * h;
    const float y2 = isScrollUpArrow ? 0.3f * h : 0.6f * h;
    juce::Path arrow;
    arrow.addTriangle (w / 2.0f - 0.3f * h, y1, w / 2.0f + 0.3f * h, y1, w / 2.0f, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.5f));
    g.fillPath (arrow);
}

void SmartActionLF::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                               int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // Separators take half the menu's standard item height, or 10 pixels when the menu sets
        // none.
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // The menu's own standard height does not count: rows follow the scale.
    const auto font = getRegularFont (14.0f * scale);
    // A font height of 14 gives rows of 21 and 42 pixels beside the text. drawPopupMenuItem spends
    // these on its one pixel border, an icon column of 19 * 5 / 4 = 23 and the gap and arrow at
    // the right, so a change there needs a matching one here.
    idealHeight = juce::roundToInt (1.5f * font.getHeight());
    idealWidth = textWidth (font, text) + 2 * idealHeight;
}

//==============================================================================
int SmartActionLF::darkFieldEnd() const noexcept
{
    // Both values are exact in binary, so comparing floats with == works for a scale set from
    // these literals. A scale that was calculated and is off by a rounding error takes the general
    // formula instead.
    if (scale == 1.25f)
        return 13;
    if (scale == 1.5f)
        return 15;
    return truncatedToScale (10.5f, scale);
}

void SmartActionLF::drawDarkField (juce::Graphics& g, int width, int leftEnd, int rightEnd, bool oneColumnMiddle) const
{
    // The height comes from the image chosen for the scale and not from the control, so a control
    // using this field should be laid out to the image's height.
    const auto image = EmbeddedImages::darkField (scale);
    drawThreeSlice (g, image, width, image.getHeight(), leftEnd, rightEnd, oneColumnMiddle);
}

void SmartActionLF::drawComboBox (juce::Graphics& g, int width, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // The image is drawn with the context's current opacity, so this must be set before the field
    // is drawn. The field is the whole picture: no arrow is painted, and the button area passed in
    // is not used.
    g.setOpacity (box.isEnabled() ? 1.0f : 0.5f);
    drawDarkField (g, width, darkFieldEnd(), darkFieldEnd(), false);
}

juce::Font SmartActionLF::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (14.0f * scale);
}

juce::Label* SmartActionLF::createComboBoxTextBox (juce::ComboBox&)
{
    // The combo box takes ownership of the returned label.
    return new juce::Label();
}

void SmartActionLF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setBounds (truncatedToScale (2.5f, scale), 1, box.getWidth() - truncatedToScale (4.5f, scale),
                     box.getHeight() - 2);
    // The label's font is stored at this point, so after a change of scale it is renewed when the
    // combo box positions its text again.
    label.setFont (getComboBoxFont (box));
}

void SmartActionLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float a = label.isEnabled() ? 1.0f : 0.5f;
    const auto colour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (a);
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    g.setFont (getRegularFont (14.0f * scale));

    // A label that can be edited looks like an input field: the dark image, then the text over the
    // full width, without border or shadow. Neither branch paints the label's background or
    // outline colour.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        drawDarkField (g, label.getWidth(), darkFieldEnd(), darkFieldEnd(), true);
        g.setColour (colour);
        g.drawFittedText (text, 0, 0, label.getWidth(), label.getHeight(), justification, 1, 1.0f);
        return;
    }

    // The border's top moves nothing: the text starts a pixel below the label's top.
    const auto border = label.getBorderSize();
    const int w = label.getWidth() - border.getLeftAndRight();
    const int h = label.getHeight() - border.getTopAndBottom();

    // The shadow's alpha follows the enabled state: 0.5, or 0.25 when disabled. The last argument
    // of 1.0 stops drawFittedText from squeezing the letters, so text that is too long is
    // shortened instead.
    g.setColour (juce::Colours::black.withMultipliedAlpha (0.5f * a));
    g.drawFittedText (text, border.getLeft(), 2, w, h, justification, 1, 1.0f);
    g.setColour (colour);
    g.drawFittedText (text, border.getLeft(), 1, w, h, justification, 1, 1.0f);
}

juce::Font SmartActionLF::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

//==============================================================================
void SmartActionLF::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                      juce::Slider::SliderStyle, juce::Slider& slider)
{
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));
}

void SmartActionLF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                      juce::Slider& slider)
{
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

juce::Label* SmartActionLF::createSliderTextBox (juce::Slider& slider)
{
    // Ownership of the label passes to the slider. The unscaled font set here is not what shows,
    // because drawLabel selects the scaled one each time it paints.
    auto* label = new juce::Label();
    label->setFont (getRegularFont (14.0f));
    label->setJustificationType (juce::Justification::centred);

    // A LinearBar slider has its text box lying on the bar itself, so the label's background must
    // be transparent or it would cover the bar.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    // The resting text takes the ordinary label colour, white in the table, because the table's
    // text box colours are black on black. While editing, the text box colour applies: black text
    // on the white that fillTextEditorBackground fills in.
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    label->setColour (juce::TextEditor::backgroundColourId, boxBackground.withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));

    label->setSize (truncatedToScale (50.5f, scale), truncatedToScale (20.5f, scale));
    return label;
}

//==============================================================================
juce::TextLayout SmartActionLF::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    // Measuring and drawing both go through this method, so the lines break in the same places in
    // both and the text fits the window sized for it.
    return balancedTooltipLayout (text, getRegularFont (14.0f * scale), colour, juce::Justification::centred,
                                  (float) truncatedToScale (360.5f, scale));
}

juce::Rectangle<int> SmartActionLF::getTooltipBounds (const juce::String& tipText, juce::Point<int>, juce::Rectangle<int>)
{
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // Only the size is meaningful, as the mouse position and parent area are not used. The margins
    // are totals for both sides: at scale 1 a layout of 100 by 17 gives 116 by 25. The colour
    // passed above does not affect the measurement.
    return { 0, 0, (int) (16.0f * scale + layout.getWidth()), (int) (8.0f * scale + layout.getHeight()) };
}

void SmartActionLF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height));
}

void SmartActionLF::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                                int, int titleSpaceW, const juce::Image*, bool)
{
    g.setColour (juce::Colour (0xFF272727u));
    g.fillRect (0, 0, width, height);

    const auto font = getSemiBoldFont (24.0f * scale);
    g.setFont (font);
    const auto name = window.getName();
    // Limited to the space the window leaves for its title, so a long name ends in an ellipsis
    // instead of running under the close button.
    const int tw = juce::jmin (textWidth (font, name), titleSpaceW);
    const int d = truncatedToScale (13.5f, scale);

    g.setColour (juce::Colours::black);
    g.drawText (name, d + 1, (int) (5.0f * scale + 1.0f), tw, height, juce::Justification::centredLeft, true);
    g.setColour (window.findColour (juce::DocumentWindow::textColourId));
    g.drawText (name, d, truncatedToScale (5.0f, scale), tw, height, juce::Justification::centredLeft, true);

    const float w = (float) width, h = (float) height;
    // With a thickness of one, a line at 0.5 covers exactly the first pixel row; at 0 it would be
    // smeared over two. The bottom edge gets no line.
    g.setColour (juce::Colour (0xFF343434u));
    g.drawLine (0.0f, 0.5f, w + 0.5f, 0.5f);
    g.drawLine (w - 0.5f, 0.5f, w - 0.5f, h + 0.5f);
    g.drawLine (0.0f, 0.5f, 0.5f, h + 0.5f);
}

juce::Button* SmartActionLF::createDocumentWindowButton (int buttonType)
{
    // Other button kinds get none, so a window using this look offers only closing. The window
    // takes ownership of the returned button.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    juce::Path shape;
    // The cross is built in a unit square with strokes 0.35 thick; the button scales it and keeps
    // its proportions. Its three colours are one red that gets more opaque from normal to
    // mouse-over to pressed.
    shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
    shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);

    auto* button = new juce::ShapeButton ("close", juce::Colour (0x7FFF3333u), juce::Colour (0xD7FF3333u),
                                          juce::Colour (0xF7FF3333u));
    button->setShape (shape, true, true, true);
    return button;
}

//==============================================================================
void SmartActionVerticalCheckboxLF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float tick = 18.0f * scale;
    const bool enabled = button.isEnabled();
    // The box lies below the text: its top is 20 scaled pixels down, plus the three that
    // drawTickBox adds. The text strip above has nearly the same height, so the two values should
    // change together.
    drawTickBox (g, button, 0.0f, 20.0f * scale, tick, tick, button.getToggleState(), enabled, true, down);

    g.setFont (getSemiBoldFont (14.0f * scale));
    const int strip = truncatedToScale (20.5f, scale);
    const int w = button.getWidth();
    const auto text = button.getButtonText();

    g.setColour (juce::Colour (0x55000000u));
    g.drawFittedText (text, -1, 1, w, strip, juce::Justification::centred, 1);

    // The colours come from the TextButton ids, so a ToggleButton text colour set on such a button
    // has no effect in this look.
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (enabled ? 1.0f : 0.5f));
    g.drawFittedText (text, -2, 0, w, strip, juce::Justification::centred, 1);
}

//==============================================================================
void SmartActionSymbolLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                                bool highlighted, bool down)
{
    const int w = button.getWidth(), h = button.getHeight();
    drawButtonShape (g, 0.0f, 0.0f, (float) w, (float) h, highlighted, down, button.isEnabled(), background);

    // The text is one or more code points of the icon font.
    g.setFont (juce::Font (getIconTypeface()).withHeight (juce::jlimit (0.1f, 10000.0f, 13.0f * scale)));
    // The indent is capped at 2 instead of the 4 of text buttons, leaving more height for the
    // symbols: a 20 pixel high button leaves 16 pixels, not 12.
    drawShadowedActionText (g, button, juce::jmin (2, juce::roundToInt (0.3 * h)));
}

//==============================================================================
void SmartActionGlasButtonLF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                                    bool)
{
    // The two ends of the field differ in width, so this does not use darkFieldEnd. The background
    // colour and the mouse states are ignored: the field looks the same while hovered or pressed.
    int left = truncatedToScale (10.5f, scale), right = truncatedToScale (11.5f, scale);
    if (scale == 1.25f)
        left = 13, right = 6;
    else if (scale == 1.5f)
        left = 15, right = 8;

    drawDarkField (g, button.getWidth(), left, right, true);
}

juce::Font SmartActionGlasButtonLF::getPanelFont (juce::Component&)
{
    return getRegularFont (14.0f * scale);
}

juce::String SmartActionGlasButtonLF::tailThatFits (const juce::String& text, const juce::Font& font, int maxWidth)
{
    // Lengthens the ending one character at a time until it no longer fits, then returns the
    // previous one. With characters 10 pixels wide and a limit of 25, "abcde" tries "de" at 20,
    // then "cde" at 30, and returns "de". The last character is returned even when it alone is too
    // wide, and the full text when all of it fits.
    const int n = text.length();
    if (n < 2)
        return text;

    for (int k = n - 2; k >= 0; --k)
        if (textWidth (font, text.substring (k)) > maxWidth)
            return text.substring (k + 1);

    return text;
}

void SmartActionGlasButtonLF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getPanelFont (button).withHeight (juce::jlimit (0.1f, 10000.0f, 14.0f * scale));
    g.setFont (font);

    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const auto text = button.getButtonText();
    const int pad = truncatedToScale (8.5f, scale);
    // A negative top makes the text area start above the button and end at its bottom, which lifts
    // the vertically centred text by half that amount. With a top of -3 and a height of 24, the
    // centre is at 10.5 instead of 12.
    const int top = truncatedToScale (-3.5f, scale);
    const int available = button.getWidth() - 2 * pad;
    const float height = (float) (button.getHeight() - top);

    // The comparison is strict, so a text exactly as wide as the room is already split in two.
    if (available > textWidth (font, text))
    {
        g.drawText (text, juce::Rectangle<float> ((float) pad, (float) top, (float) available, height),
                    juce::Justification::centredLeft, true);
        return;
    }

    // Too wide: its beginning with an ellipsis, then as much of its end as fits.
    const int half = available / 2;
    g.drawText (text, juce::Rectangle<float> ((float) pad, (float) top, (float) half, height),
                juce::Justification::centredLeft, true);
    // No ellipsis here, as tailThatFits has already cut the ending to this half; the one closing
    // the left half marks the gap. For an odd width the spare pixel stays empty at the right.
    g.drawText (tailThatFits (text, font, half),
                juce::Rectangle<float> ((float) (pad + half), (float) top, (float) half, height),
                juce::Justification::centredRight, false);
}

//==============================================================================
void SmartActionNakedLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Unlike the base look, this draws no field for editable labels and ignores the label's
    // border, so the text starts at the very edge. It stays on one line and ends in an ellipsis
    // when too long.
    const float a = label.isEnabled() ? 1.0f : 0.5f;
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    const auto w = (float) label.getWidth(), h = (float) label.getHeight();
    g.setFont (getSemiBoldFont (14.0f * scale));

    g.setColour (juce::Colours::black.withMultipliedAlpha (0.7f * a));
    g.drawText (text, juce::Rectangle<float> (1.0f, 1.0f, w, h), justification, true);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    g.drawText (text, juce::Rectangle<float> (0.0f, 0.0f, w, h), justification, true);
}

juce::Font SmartActionNakedLF::getLabelFont (juce::Label&)
{
    // Painting does not use this font, since drawLabel sets the semi-bold one itself; it serves
    // callers that ask the look for a label's font, such as the editor a Label opens.
    return getRegularFont (14.0f * scale);
}

void SmartActionNakedBigLF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float a = label.isEnabled() ? 1.0f : 0.5f;
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    // Here the border's left inset and its total width and height count, unlike in the smaller
    // look above. Its top only reduces the height: the text still starts one pixel below the
    // label's top.
    const auto border = label.getBorderSize();
    const int w = label.getWidth() - border.getLeftAndRight();
    const int h = label.getHeight() - border.getTopAndBottom();
    g.setFont (getSemiBoldFont (21.0f * scale));

    g.setColour (juce::Colours::black.withMultipliedAlpha (0.7f * a));
    g.drawFittedText (text, border.getLeft() + 1, 2, w, h, justification, 1, 1.0f);
    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (a));
    g.drawFittedText (text, border.getLeft(), 1, w, h, justification, 1, 1.0f);
}
