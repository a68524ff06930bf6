/*
 * Draws the control surface's widgets by overriding the framework's look-and-feel callbacks. The
 * constructor loads a fixed colour table, and the drawing code then mixes colours looked up at
 * paint time with literal greys and translucent blacks. Fonts, glyph sizes and many offsets are
 * multiplied by the inherited scale, while thin lines and small insets stay in whole pixels. Combo
 * boxes and editable labels share one stretched field image, and popup rows go through one routine
 * whose variations arrive in a style struct. Callbacks keep no state between paints, so each
 * result depends on the component, the colours and the scale.
 */
#include "ui/frame/LookAndFeelCustom.h"

#include "resources/EmbeddedImages.h"
#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"
#include "ui/frame/RotaryKnobDrawing.h"
#include "ui/frame/SliceDrawing.h"

#include <cmath>

namespace
{
// The framework's V2 colours in the order of lookAndFeelColourTable::ids(), with the surface's
// own values in 22 rows (named in the comments).
const lookAndFeelColourTable::Values customColours{
    0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff,                         // TextButton: all four
    0xffffffff,                                                             // ToggleButton: text
    0xffe0e0e0, 0xff000000, 0xffaaaaaa, 0xff000000, 0x00000000, 0x00000000, 0x38000000, // TextEditor: background, highlight, focused outline
    0xff000000,                                                             // CaretComponent
    0x00000000, 0xffffffff, 0x00000000,                                     // Label: text
    0x00000000, 0xffffffff,                                                 // ScrollBar
    0x4c000000, 0x00000000, 0x80ff0000,                                     // TreeView
    0xff151515, 0xffffffff, 0x66ffffff, 0xffffffff, 0xff323232,             // PopupMenu: all but highlighted text
    0xffbbbbff, 0xb2808080, 0xffffffff, 0xff000000, 0x99000000,             // ComboBox: text, background
    0xffffffff, 0xff000000, 0xb2808080,                                     // TextPropertyComponent
    0xffffffff, 0xb2808080, 0xff000000,                                     // ListBox
    0x00000000, 0xffffffff, 0x7fffffff, 0x7f0000ff, 0x66000000, 0xff000000, 0xffffffff, 0xffaaaaaa,
    0xb2808080,                                                             // Slider: thumb, text box highlight
    0xff777777,                                                             // ResizableWindow
    0xffededed, 0xff000000, 0xff666666,                                     // AlertWindow
    0xffeeeeee, 0xffaaaaee,                                                 // ProgressBar
    0xffffffff, 0xff000000, 0x4c000000,                                     // TooltipWindow: background
    0x00000000, 0xff777777,                                                 // TabbedComponent
    0x80000000, 0x90000000,                                                 // TabbedButtonBar
    0xfff6f8f9, 0x4c000000, 0x4c0000ff, 0x800000ff, 0xff000000, 0xffff0000, // Toolbar
    0xff000000, 0xff000000, 0x00000000, 0xaabbbbff,                         // DrawableButton
    0xcc1111ee,                                                             // HyperlinkButton
    0x66000000, 0xff000000,                                                 // GroupComponent
    0xeeeeeebb, 0x77000000,                                                 // BubbleComponent
    0xffaaaaaa, 0xff000000,                                                 // DirectoryContentsDisplayComponent: highlight
    0xff000000,                                                             // Label: text when editing
    0x66dddddd, 0x99111111,                                                 // LassoComponent
    0xffffffff, 0xff000000, 0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, // MidiKeyboard
    0xffffffff, 0xffaaaaaa, 0xff000000, 0x44999999, 0x44000000,             // CodeEditorComponent: highlight
    0xffe5e5e5, 0xffffffff,                                                 // ColourSelector: label text
    0x00000000, 0xff000000,                                                 // KeyMappingEditorComponent
    0xffffffff,                                                             // FileSearchPathListComponent
    0xff000000,                                                             // FileChooserDialogBox
};

// Both code points lie in Unicode's private use area, so they show as carets only in an icon font
// that assigns them; ordinary text fonts have no standard glyph there.
constexpr juce::juce_wchar caretDown = 0xf0d7;
constexpr juce::juce_wchar caretUp = 0xf0d8;

// Shared by drawLinearSlider and createSliderTextBox, which must agree on what counts as a bar:
// the first leaves out track and thumb, the second makes the text box see-through.
bool isBarStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::LinearBar || style == juce::Slider::LinearBarVertical;
}
} // namespace

LookAndFeelCustom::LookAndFeelCustom()
{
    // Values are paired with colour ids by position alone. Inserting or dropping an entry in the
    // middle of the table would shift every later colour to the wrong id, so change the table and
    // the id list together.
    lookAndFeelColourTable::apply (*this, customColours);
}

// The result must match the image that drawDarkField picks for the same scale, otherwise part of a
// rounded end is stretched or part of the middle is not. At scale 1 it is 10 (10.5 truncated), at
// 2 it is 21.
int LookAndFeelCustom::darkFieldEndWidth (float s) noexcept
{
    // Exact float comparison works because 1.25 and 1.5 have exact binary forms. A scale that is
    // only close to 1.25 falls through to the formula, where 13.125 also truncates to 13.
    if (s == 1.25f)
        return 13;
    if (s == 1.5f)
        return 15;
    return truncatedToScale (10.5f, s);
}

// Only the width follows the component. The height comes from the image, so a taller component
// keeps an uncovered strip at the bottom.
void LookAndFeelCustom::drawDarkField (juce::Graphics& g, int width) const
{
    const auto image = EmbeddedImages::darkField (scale);
    const int end = darkFieldEndWidth (scale);
    drawThreeSlice (g, image, width, image.getHeight(), end, end, false);
}

int LookAndFeelCustom::buttonTextIndent (int height) noexcept
{
    // Heights of 12 and more reach the cap of 4 (0.3 x 12 = 3.6, rounded to 4); a height of 10
    // gives 3.
    return juce::jmin (4, juce::roundToInt (0.3 * height));
}

// Callers multiply this into a colour's existing alpha and do not replace it, so translucent
// colours stay in proportion: alpha 0x66 (102) becomes 51 when disabled.
float LookAndFeelCustom::enabledAlpha (const juce::Component& component) noexcept
{
    return component.isEnabled() ? 1.0f : 0.5f;
}

juce::Typeface::Ptr LookAndFeelCustom::getTypefaceForFont (const juce::Font& font)
{
    // While a font store exists, the requested font's name and style are ignored and the regular
    // typeface is returned. The base class decides only when there is no store.
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

// A null result means that the component gets no framework drop shadow. Popup menus get their edge
// from the border lines in drawPopupMenuBackground instead.
std::unique_ptr<juce::DropShadower> LookAndFeelCustom::createDropShadowerForComponent (juce::Component&)
{
    return nullptr;
}

void LookAndFeelCustom::drawButtonBackground (juce::Graphics& g,
                                              juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The radius follows the shorter side: a 60 x 20 button gets min(24, 8) = 8.
    const float corner = (float) juce::jmin (juce::roundToInt (0.4 * w), juce::roundToInt (0.4 * h));

    juce::Path body;
    // The inset of 2 pixels leaves room for the outline, which is centred on the path and reaches
    // at most 1 pixel beyond it. Without it the stroke would be clipped at the component's edge.
    body.addRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, corner);

    auto fill = backgroundColour.withMultipliedSaturation (0.3f);

    // The pressed look is nested in the highlighted one, so a button reported as down but not
    // highlighted is drawn in its normal state.
    if (shouldDrawButtonAsHighlighted)
    {
        if (shouldDrawButtonAsDown)
            fill = fill.brighter (0.4f);
        else
            fill = fill.getBrightness() <= 0.5f ? fill.brighter (0.1f) : fill.darker (0.1f);
    }

    g.setColour (fill);
    g.fillPath (body);

    // The cast selects the overload that takes alpha as 0 to 255; the float overload expects 0 to
    // 1, and a plain int would be ambiguous between them. 0x99 is 60 percent and 0x66 is 40
    // percent.
    g.setColour (fill.contrasting (1.0f).withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0x99 : 0x66)));
    g.strokePath (body, juce::PathStrokeType (shouldDrawButtonAsHighlighted ? 2.0f : 1.4f));
}

void LookAndFeelCustom::drawToggleButton (juce::Graphics& g,
                                          juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted,
                                          bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The caret takes a square at the right edge and the text gets what is left. At scale 1 the
    // square is 20 wide, so a 100 wide toggle has its caret at x = 80 and 80 pixels of text.
    const int box = truncatedToScale (20.5f, scale);

    drawTickBox (g,
                 button,
                 (float) (w - box),
                 -1.0f,
                 (float) box,
                 (float) box,
                 button.getToggleState(),
                 button.isEnabled(),
                 shouldDrawButtonAsHighlighted,
                 shouldDrawButtonAsDown);

    const float alpha = enabledAlpha (button);
    const auto text = button.getButtonText();

    g.setFont (getSemiBoldFont (12.5f * scale));
    // The text is drawn twice to look engraved: first a translucent black copy, then the grey one
    // a pixel lower. The grey pass must come second so that the dark copy shows only along the
    // upper edges.
    g.setColour (juce::Colour (0x66000000).withMultipliedAlpha (alpha));
    g.drawFittedText (text, 0, 0, w - box, h, juce::Justification::centredLeft, 1, 1.0f);
    g.setColour (juce::Colour (0xff888888).withMultipliedAlpha (alpha));
    g.drawFittedText (text, 0, 1, w - box, h, juce::Justification::centredLeft, 1, 1.0f);
}

// Only the ticked state changes the picture. The enabled and highlight flags are ignored, so the
// caret of a disabled toggle keeps its full colour while its text fades.
void LookAndFeelCustom::drawTickBox (juce::Graphics& g,
                                     juce::Component&,
                                     float x,
                                     float y,
                                     float w,
                                     float h,
                                     bool ticked,
                                     bool,
                                     bool,
                                     bool)
{
    g.setColour (juce::Colour (0xff888888));
    drawIconGlyph (g,
                   ticked ? caretDown : caretUp,
                   14.0f * scale,
                   juce::Rectangle<int> ((int) x, (int) y, (int) w, (int) h).toFloat());
}

void LookAndFeelCustom::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor has no outline at all. An enabled one uses the same outline colour with or
    // without keyboard focus.
    if (! editor.isEnabled())
        return;

    g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
    g.drawRect (0, 0, width, height, 1);
}

void LookAndFeelCustom::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0x33000000));
    g.drawRect (0, 0, width, height, 1);

    // A faint light along the top and left edges.
    g.setColour (juce::Colour (0x19ffffff));
    g.fillRect (0, 0, width, 1);
    // Starts at y = 1 so that the corner pixel, already lit by the top line, is not lightened
    // twice, and stops above the bottom border. Both light lines are blended over the dark border,
    // so they must follow it.
    g.fillRect (0, 1, 1, height - 2);
}

// The row is consumed from the outside in: each part cuts its strip off r, and the text gets the
// remainder. The order of the removeFrom calls therefore sets the layout. The current colour set
// near the top is reused by the tick, the arrow and both texts.
void LookAndFeelCustom::drawMenuItem (juce::Graphics& g,
                                      const juce::Rectangle<int>& area,
                                      bool isSeparator,
                                      bool isActive,
                                      bool isHighlighted,
                                      bool isTicked,
                                      bool hasSubMenu,
                                      const juce::String& text,
                                      const juce::String& shortcutKeyText,
                                      const juce::Drawable* icon,
                                      const juce::Colour* textColourToUse,
                                      const MenuItemStyle& style)
{
    if (isSeparator)
    {
        auto r = area.reduced (5, 0);
        // Leaves the two lines around the middle: in a row 10 high, 4 pixels are skipped, the dark
        // line is at y = 4 and the light one at y = 5. The jmax keeps very low rows from asking
        // for a negative strip.
        r.removeFromTop (juce::jmax (0, r.getHeight() / 2 - 1));

        g.setColour (style.separatorDark);
        g.fillRect (r.removeFromTop (1));
        g.setColour (style.separatorLight);
        g.fillRect (r.removeFromTop (1));
        return;
    }

    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        // A caller's own text colour counts only while the row is not highlighted; the highlight
        // colour wins otherwise.
        g.setColour (textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId));
    }

    // Must come after the colour is chosen, because setOpacity changes the current colour and a
    // later setColour would undo it. Icons do not use that colour and get the same 0.3 passed
    // separately.
    if (! isActive)
        g.setOpacity (0.3f);

    auto font = getPopupMenuFont();

    // Keeps large fonts inside low rows: a row 20 high allows at most 20 / 1.3, about 15.4, so a
    // 21 high font shrinks and a 14 high one stays as it is.
    if (style.fontLimitedToItemHeight)
        font.setHeight (juce::jmin (font.getHeight(), (float) area.getHeight() / 1.3f));

    g.setFont (font);

    // The column is removed whether or not there is an icon, which keeps the texts of all rows
    // aligned. With r 20 high it is 25 wide, and an inset of 3 leaves 19 x 14 for the icon or
    // tick.
    const auto iconArea = r.removeFromLeft ((r.getHeight() * 5) / 4).reduced (style.iconInset).toFloat();

    // An icon takes the place of the tick, so a ticked item with an icon shows only the icon.
    // Icons are shrunk to fit but not enlarged.
    if (icon != nullptr)
    {
        icon->drawWithin (g,
                          iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          isActive ? 1.0f : 0.3f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea, true));
    }

    if (hasSubMenu)
    {
        // Sized from the unreduced menu font, not from the possibly smaller local one. With an
        // ascent of 10 the arrow is 6 high and 3.6 wide, inside a strip of 6 that the text can no
        // longer use.
        const float arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        const float x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const float centreY = (float) r.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, centreY - arrowHeight * 0.5f, x, centreY + arrowHeight * 0.5f, x + arrowHeight * 0.6f, centreY);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    // The shortcut shares r with the item text and no space is set aside for it, so the row must
    // be wide enough for both.
    if (shortcutKeyText.isNotEmpty())
    {
        if (style.scaledShortcutFont)
        {
            g.setFont (getRegularFont (11.0f * scale));
        }
        else
        {
            auto shortcutFont = font;
            // Works on a copy of the item font, so a height reduced to fit the row carries over:
            // 14 gives 10.5.
            shortcutFont.setHeight (font.getHeight() * 0.75f);
            shortcutFont.setHorizontalScale (0.95f);
            g.setFont (shortcutFont);
        }

        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void LookAndFeelCustom::drawPopupMenuItem (juce::Graphics& g,
                                           const juce::Rectangle<int>& area,
                                           bool isSeparator,
                                           bool isActive,
                                           bool isHighlighted,
                                           bool isTicked,
                                           bool hasSubMenu,
                                           const juce::String& text,
                                           const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    // The fields not set here keep the struct's defaults: an icon inset of 3, a font limited to
    // the row height and a shortcut font derived from the item font.
    MenuItemStyle style;
    style.separatorDark = juce::Colour (0x22000000);
    style.separatorLight = juce::Colour (0x10ffffff);

    drawMenuItem (g,
                  area,
                  isSeparator,
                  isActive,
                  isHighlighted,
                  isTicked,
                  hasSubMenu,
                  text,
                  shortcutKeyText,
                  icon,
                  textColour,
                  style);
}

juce::Font LookAndFeelCustom::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

// Separators take half the standard height, or 10 when none is given. Text rows ignore the
// standard height and follow the font.
void LookAndFeelCustom::getIdealPopupMenuItemSize (const juce::String& text,
                                                   bool isSeparator,
                                                   int standardMenuItemHeight,
                                                   int& idealWidth,
                                                   int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    // Builds the font directly and does not ask getPopupMenuFont, so a subclass that changes the
    // menu font must override this method too, or its rows are measured with the wrong font.
    const auto font = getRegularFont (14.0f * scale);
    idealHeight = juce::roundToInt (1.5f * font.getHeight());
    // The extra two row heights pay for the icon column, the gaps and the submenu arrow. A 14 high
    // font gives rows of 21, so a text 60.2 wide asks for 61 + 42 = 103.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelCustom::drawMenuBarBackground (juce::Graphics& g,
                                               int width,
                                               int height,
                                               bool,
                                               juce::MenuBarComponent& menuBar)
{
    const auto background = menuBar.findColour (juce::PopupMenu::backgroundColourId);

    // A fully transparent background is skipped, leaving whatever lies behind the bar visible.
    if (! background.isTransparent())
    {
        g.setColour (background);
        g.fillRect (0, 0, width, height);
    }
}

// Paints only the field, without an arrow or button. The current text is painted by the box's
// child label, through drawLabel.
void LookAndFeelCustom::drawComboBox (juce::Graphics& g, int width, int, bool, int, int, int, int, juce::ComboBox&)
{
    drawDarkField (g, width);
}

juce::Font LookAndFeelCustom::getComboBoxFont (juce::ComboBox&)
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelCustom::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // With no arrow to keep clear of, the label spans the full width.
    label.setBounds (0, 0, box.getWidth(), box.getHeight() - 1);
    label.setFont (getRegularFont (14.0f * scale));
}

void LookAndFeelCustom::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const float alpha = enabledAlpha (label);
    const int w = label.getWidth();
    const int h = label.getHeight();
    const auto text = label.getText();
    const auto justification = label.getJustificationType();
    const auto textColour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);

    // The label's own font is ignored here; setting another one on the label does not change how
    // its text is painted.
    g.setFont (getRegularFont (14.0f * scale));

    // Editable labels look like input fields and get plain text; the others get shadowed text and
    // no background. The label's background and outline colours are not used in either case.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        drawDarkField (g, w);

        // The text editor shows the text while the label is being edited.
        if (label.isBeingEdited())
            return;

        g.setColour (textColour);
        g.drawFittedText (text, 0, 0, w, h, justification, 1, 1.0f);
        return;
    }

    // The shadow goes first so that the text covers it. Its strength is half the enabled alpha:
    // 128 of 255 normally, 64 when disabled.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) juce::roundToInt (255.0f * alpha * 0.5f)));
    // The shadow's box is lower at the top but also shorter. For a 20 high label at scale 1 it
    // spans y = 1 to 17 against 0 to 19 for the text, so the visible offset depends on the
    // vertical justification.
    g.drawFittedText (text, 0, 1, w, h - truncatedToScale (3.5f, scale) - 1, justification, 1, 1.0f);
    g.setColour (textColour);
    g.drawFittedText (text, 0, 0, w, h - 1, justification, 1, 1.0f);
}

void LookAndFeelCustom::drawLinearSlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float sliderPos,
                                          float minSliderPos,
                                          float maxSliderPos,
                                          juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Fills the whole clip region, not just the track rectangle, so it has to run before anything
    // else is drawn.
    g.fillAll (slider.findColour (juce::Slider::backgroundColourId));

    // The bars of the surface draw their own fill.
    if (isBarStyle (style))
        return;

    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeelCustom::drawRotarySlider (juce::Graphics& g,
                                          int x,
                                          int y,
                                          int width,
                                          int height,
                                          float,
                                          float,
                                          float,
                                          juce::Slider& slider)
{
    // The position and angles supplied by the framework are not passed on; the knob drawing
    // receives the slider itself and the scale.
    drawRotaryKnob (g, x, y, width, height, slider, scale);
}

// The caller takes ownership of the returned label, as the framework's slider does when it
// rebuilds its text box. Colours are copied at creation, so later changes to the slider's colours
// do not reach an existing label.
juce::Label* LookAndFeelCustom::createSliderTextBox (juce::Slider& slider)
{
    const bool bar = isBarStyle (slider.getSliderStyle());
    const auto boxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);
    const auto boxOutline = slider.findColour (juce::Slider::textBoxOutlineColourId);

    auto* label = new juce::Label();
    label->setFont (getRegularFont (14.0f * scale));
    label->setJustificationType (juce::Justification::centred);

    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : boxBackground);
    label->setColour (juce::Label::outlineColourId, boxOutline);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // withAlpha replaces the alpha, so outside bars the editor is opaque even if the slider's box
    // colour is translucent. In a bar, 0.7 lets the fill show through while typing.
    label->setColour (juce::TextEditor::backgroundColourId, boxBackground.withAlpha (bar ? 0.7f : 1.0f));
    label->setColour (juce::TextEditor::outlineColourId, boxOutline);

    // At scale 1.5 this gives 75 x 30, from 75.75 and 30.75 truncated.
    label->setSize (truncatedToScale (50.5f, scale), truncatedToScale (20.5f, scale));
    return label;
}
