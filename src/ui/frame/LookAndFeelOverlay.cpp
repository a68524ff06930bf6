/*
 * Draws the product's overlay windows, alerts, menus, text fields, combo boxes and tooltips. The
 * constructor loads one colour table into the look, and the drawing methods combine colours found
 * through it with fixed greys, sized mostly by the inherited scale. Buttons and combo boxes share
 * drawButtonBox, while tick boxes share its gradient helper. Disabled controls are faded through
 * ScopedFade, which keeps a flag on the look so that nested fades count once. Methods that
 * measure, such as those for menu items and tooltips, use the same rules as the methods that draw,
 * and the two have to be changed together.
 */
#include "ui/frame/LookAndFeelOverlay.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"

#include <cmath>

namespace
{
// The colour table, in the order of lookAndFeelColourTable::ids().
const lookAndFeelColourTable::Values overlayColours{
    0xff111111, 0xff111111, 0xff111111, 0xff111111,                         // TextButton
    0xff000000,                                                             // ToggleButton
    0xfff2f2f2, 0xff222222, 0x20000000, 0xff000000, 0x00000000, 0x00000000, 0x30000000, // TextEditor
    0xff000000,                                                             // CaretComponent
    0x00000000, 0xff000000, 0x00000000,                                     // Label
    0x00000000, 0xaa222222,                                                 // ScrollBar
    0x4c000000, 0x00000000, 0x80ff0000,                                     // TreeView
    0xff383838, 0xffffffff, 0x66ffffff, 0xffffffff, 0x99222222,             // PopupMenu
    0xffbbbbff, 0x00000000, 0xffffffff, 0xff000000, 0x99000000,             // ComboBox
    0xffffffff, 0xff000000, 0x00000000,                                     // TextPropertyComponent
    0xffffffff, 0x00000000, 0xff000000,                                     // ListBox
    0x00000000, 0x00000000, 0x00ffffff, 0x7f0000ff, 0x00000000, 0xff000000, 0xffffffff, 0x00000000,
    0x00000000,                                                             // Slider
    0xff777777,                                                             // ResizableWindow
    0xffededed, 0xff111111, 0xffffffff,                                     // AlertWindow
    0xffeeeeee, 0xffaaaaee,                                                 // ProgressBar
    0xffffffff, 0xff000000, 0x4c000000,                                     // TooltipWindow
    0x00000000, 0xff777777,                                                 // TabbedComponent
    0x80000000, 0x90000000,                                                 // TabbedButtonBar
    0xfff6f8f9, 0x4c000000, 0x4c0000ff, 0x800000ff, 0xff000000, 0xffff0000, // Toolbar
    0xff000000, 0xff000000, 0x00000000, 0xaabbbbff,                         // DrawableButton
    0xcc1111ee,                                                             // HyperlinkButton
    0x66000000, 0xff000000,                                                 // GroupComponent
    0xeeeeeebb, 0x77000000,                                                 // BubbleComponent
    0x20000000, 0xff000000,                                                 // DirectoryContentsDisplayComponent
    0xff000000,                                                             // Label (text when editing)
    0x66dddddd, 0x99111111,                                                 // LassoComponent
    0xffffffff, 0xff000000, 0x66000000, 0x80ffff00, 0xffb6b600, 0xff000000, 0xffd3d3d3, 0xff000000, // MidiKeyboard
    0xffffffff, 0x20000000, 0xff000000, 0x44999999, 0x44000000,             // CodeEditorComponent
    0xffe5e5e5, 0xffffffff,                                                 // ColourSelector
    0x00000000, 0xff000000,                                                 // KeyMappingEditorComponent
    0xffffffff,                                                             // FileSearchPathListComponent
    0xff000000,                                                             // FileChooserDialogBox
};

} // namespace

LookAndFeelOverlay::LookAndFeelOverlay()
{
    // The table is matched to colour ids by position, so adding, removing or moving a value shifts
    // the meaning of those after it.
    lookAndFeelColourTable::apply (*this, overlayColours);
}

const lookAndFeelColourTable::Values& LookAndFeelOverlay::colourTable()
{
    // Returns a reference to the file's constant table, not to the look's current colours: a later
    // setColour on a look does not show up here.
    return overlayColours;
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font& font)
{
    // A font looked up through this look gets the regular typeface whatever name or style it asks
    // for. The base class decides when there is no font store.
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    // The gradient runs between heights set by the scale, not by h, so a taller title bar gets
    // more flat colour rather than a stretched gradient.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffffffff), (float) truncatedToScale (6.5f, scale),
                                                       juce::Colour (0xffd1d1d1), (float) truncatedToScale (32.5f, scale)));
    g.fillRect (0, 0, w, 2 * h);

    g.setColour (juce::Colour (0xffeeeeee));
    // Covers the gradient from just below 33 * scale downwards with a flat grey. The height of 2 *
    // h reaches past the bar, and the excess is clipped away.
    g.fillRect (0.5f, 33.0f * scale + 0.5f, (float) juce::jmax (0, w - 2), (float) (2 * h));

    const int textX = titleSpaceX + truncatedToScale (10.5f, scale);
    const auto title = window.getName();

    // The title is drawn twice, first in white one pixel lower and then in near-black on top. The
    // white that stays visible under the letters makes them look engraved; in the other order it
    // would cover the dark text.
    g.setFont (getSemiBoldFont (16.0f * scale));
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (title, textX, 1, w, h, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff111111));
    g.drawText (title, textX, 0, w, h, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    // Minimise and maximise buttons are refused with null, so windows under this look get a close
    // button alone.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour cross (0xff050505);
    auto* button = new juce::ShapeButton ("close", cross, cross, cross);

    // The cross is laid out in a unit square, from 0.25 to 0.75 with strokes 0.1 thick. These are
    // proportions, not pixels: setShape is told to resize the button and keep the shape's
    // proportions, and the real bounds come later from positionDocumentWindowButtons.
    juce::Path shape;
    shape.addLineSegment ({0.25f, 0.25f, 0.75f, 0.75f}, 0.1f);
    shape.addLineSegment ({0.75f, 0.25f, 0.25f, 0.75f}, 0.1f);
    button->setShape (shape, true, true, false);
    return button;
}

void LookAndFeelOverlay::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                        int titleBarW, int titleBarH, juce::Button*, juce::Button*,
                                                        juce::Button* closeButton, bool)
{
    // The other two button pointers are ignored, in line with createDocumentWindowButton, which
    // makes no such buttons.
    if (closeButton == nullptr)
        return;

    // For a bar 32 high, size is 32 - 4 = 28 and height is 32 / 2.6 = 12.3, truncated to 12. The
    // button then starts 11 below the top of the bar and keeps a gap of 28 / 4 = 7, plus the
    // scaled margin, from the right edge.
    const int size = titleBarH - titleBarH / 8;
    const int height = (int) ((double) titleBarH / 2.6);

    closeButton->setBounds (titleBarX + titleBarW - size - size / 4 - truncatedToScale (3.5f, scale),
                            titleBarY + height - 1, size, height);
}


//==============================================================================
namespace
{
/** The tooltip text as both the bounds and the drawing lay it out. */
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour, float scale)
{
    // The width limit and font are fixed here in one place. If measuring and drawing used
    // different values, lines could break differently and the text would no longer fit the window
    // sized for it.
    return balancedTooltipLayout (text, getRegularFont (14.0f * scale), colour, juce::Justification::left,
                                  (float) truncatedToScale (300.5f, scale));
}

float notNegative (float size)
{
    // Insets such as width - 4 go below zero on very small components; clamping turns those into
    // empty shapes instead of passing negative sizes to the drawing calls.
    return juce::jmax (0.0f, size);
}

void fillRounded (juce::Graphics& g, float x, float y, float w, float h, float radius, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (x, y, notNegative (w), notNegative (h), radius);
}

/** The grey gradient of boxes and tick boxes, between fixed points whatever the box's position. */
void setBoxGradient (juce::Graphics& g, bool down, bool highlighted, float height, juce::Colour plainTop,
                     juce::Colour plainBottom)
{
    // Pressed wins over highlighted, and the plain colours passed by the caller apply when neither
    // is set. The gradient starts at y = 2 and ends at height - 4, so a box 24 high shades from 2
    // to 20.
    const auto top = down ? juce::Colour (0xffe7e7e7) : highlighted ? juce::Colour (0xfff9f9f9) : plainTop;
    const auto bottom = down ? juce::Colour (0xffd9d9d9) : highlighted ? juce::Colour (0xffebebeb) : plainBottom;
    g.setGradientFill (juce::ColourGradient::vertical (top, 2.0f, bottom, height - 4.0f));
}
} // namespace

int LookAndFeelOverlay::textIndent (int height)
{
    // About 30% of the height, with a ceiling of 4: a height of 10 gives 3, and 14 gives 4.2,
    // rounded to 4. Taller buttons stay at 4, so their text area keeps growing.
    return juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
}

std::unique_ptr<juce::DropShadower> LookAndFeelOverlay::createDropShadowerForComponent (juce::Component&)
{
    // The offset is zero, so the shadow spreads evenly around the component, and the blur radius
    // follows the scale.
    return std::make_unique<juce::DropShadower> (
        juce::DropShadow (juce::Colour (0xff000000), truncatedToScale (1.5f, scale), {}));
}

juce::Font LookAndFeelOverlay::getDefaultFont()
{
    return getRegularFont (14.0f * scale);
}

//==============================================================================
void LookAndFeelOverlay::drawButtonBox (juce::Graphics& g, bool highlighted, bool down, bool enabled, float x, float y,
                                        float width, float height)
{
    // This has to be a named local: it opens the half-transparent layer now and closes it when the
    // method returns, after the whole box is drawn. Fading the finished box as one layer keeps the
    // stacked shapes from showing through each other.
    const ScopedFade fade (*this, g, ! enabled);

    // A raised box gives up one pixel of height so that its second shadow, shifted by half a
    // pixel, has room at the bottom. A pressed box takes the full height and loses that second
    // shadow, which makes it look flat.
    const float hh = down ? height : height - 1.0f;
    const juce::Colour shadow (0x33000000);

    fillRounded (g, x, y, width, hh, 3.0f * scale, shadow);

    if (! down)
        fillRounded (g, x + 0.5f, y + 0.5f, width, hh, 4.0f * scale, shadow);

    // The white shape is inset by one and the gradient by two, which leaves a white rim one pixel
    // wide between shadow and face.
    fillRounded (g, x + 1.0f, y + 1.0f, width - 2.0f, hh - 2.0f, 3.0f * scale, juce::Colour (0xffffffff));

    setBoxGradient (g, down, highlighted, height, juce::Colour (0xffeaeaea), juce::Colour (0xffdddddd));
    g.fillRoundedRectangle (x + 2.0f, y + 2.0f, notNegative (width - 4.0f), notNegative (hh - 4.0f), 3.0f * scale);
}

// A scope is active when a fade is wanted and none is running on this look yet. Without the second
// test, a disabled part drawn inside a disabled control would be faded twice, to 0.5 * 0.5 = 0.25.
// An inactive scope touches neither the graphics nor the flag, so the outer scope stays in charge.
LookAndFeelOverlay::ScopedFade::ScopedFade (LookAndFeelOverlay& lookAndFeel, juce::Graphics& g, bool shouldFade)
    : look (lookAndFeel), graphics (g), active (shouldFade && ! lookAndFeel.fading)
{
    if (! active)
        return;

    look.fading = true;
    graphics.beginTransparencyLayer (0.5f);
}

LookAndFeelOverlay::ScopedFade::~ScopedFade()
{
    if (! active)
        return;

    // Each layer begun has to be ended exactly once on the same graphics context, which the active
    // flag ensures. The look's flag is cleared afterwards so that the next control can fade again.
    graphics.endTransparencyLayer();
    look.fading = false;
}

void LookAndFeelOverlay::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The box fills the component from its origin. The colour passed in by the framework is
    // ignored, so a button's own background colour has no effect under this look.
    drawButtonBox (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown, button.isEnabled(), 0.0f, 0.0f,
                   (float) button.getWidth(), (float) button.getHeight());
}

void LookAndFeelOverlay::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    g.setFont (getDefaultFont());

    const int indent = textIndent (button.getHeight());
    // A press moves the text and its highlight down together by one pixel, so that the caption
    // follows the button.
    const int down = isButtonDown ? 1 : 0;
    const int width = button.getWidth() - 2;
    const int height = button.getHeight() - 2 * indent;

    g.setColour (juce::Colours::white);
    // The white copy lies one pixel below the coloured text drawn after it and forms its lower
    // highlight. With an indent of 4 and the button up, white is at 3 and the text at 2.
    g.drawFittedText (button.getButtonText(), 1, indent + down - 1, width, height, juce::Justification::centred, 2);

    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    // Only the coloured copy is dimmed when the button is disabled; the white highlight keeps its
    // strength.
    g.setColour (button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
    g.drawFittedText (button.getButtonText(), 1, indent + down - 2, width, height, juce::Justification::centred, 2);
}

void LookAndFeelOverlay::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool,
                                           bool shouldDrawButtonAsDown)
{
    const bool enabled = button.isEnabled();
    // One layer spans the box and both copies of the text, so a disabled toggle fades as a whole.
    // The drawing below therefore needs no dimmed colours of its own.
    const ScopedFade fade (*this, g, ! enabled);

    const float box = 15.0f * scale;

    // The box always shows its highlighted shading until it is pressed.
    drawTickBox (g, button, 0.0f, 2.0f, box, box, button.getToggleState(), enabled, true, shouldDrawButtonAsDown);

    g.setFont (getRegularFont (14.0f * scale));

    const int tx = (int) box + truncatedToScale (3.5f, scale);
    const int textX = tx + truncatedToScale (4.5f, scale);
    const int width = button.getWidth() - tx;

    // Here the white copy lies one pixel above the coloured text, so the light edge shows on top
    // of the letters rather than below them as on buttons.
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), textX, 0, width, button.getHeight(), juce::Justification::centredLeft, 10);
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.drawFittedText (button.getButtonText(), textX, 1, width, button.getHeight(), juce::Justification::centredLeft, 10);
}

void LookAndFeelOverlay::changeToggleButtonWidthToFitText (juce::ToggleButton& button)
{
    const auto height = button.getHeight();
    const juce::Font font (juce::jmin (13.0f, (float) height * 0.6f));
    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (button.getButtonText()));

    // The text width is rounded up so that no fraction of a pixel is lost, then room for the box
    // is added. That room grows with the height but stops at 24: at scale 1, a height of 20 adds
    // 20 and a height of 30 adds 24, before the last margin. The height itself is left alone.
    button.setSize (textWidth + (int) (scale * ((float) juce::jmin (height, 24) + 0.5f)) + truncatedToScale (8.5f, scale),
                    height);
}

void LookAndFeelOverlay::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The circle is larger than the box asked for and sits lower. At scale 1 the toggle button
    // passes y = 2 and a size of 15, which gives by = 3 and a diameter of 17. The component and
    // the enabled flag are not used; fading is left to the caller.
    const float bx = x, by = y + scale, bw = w + 2.0f * scale, bh = h + 2.0f * scale;
    const juce::Colour shade (0x22000000);

    // Two overlapping translucent ellipses add up to a shadow that is darker towards the middle
    // and softer at its edge.
    g.setColour (shade);
    g.fillEllipse (bx + 1.5f, by + 2.0f, notNegative (bw - 2.0f), notNegative (bh - 2.0f));
    g.fillEllipse (bx + 2.5f, by + 3.0f, notNegative (bw - 4.0f), notNegative (bh - 4.0f));

    g.setColour (juce::Colours::white);
    g.fillEllipse (bx + 2.0f, by + 2.0f, notNegative (bw - 4.0f), notNegative (bh - 4.0f));

    setBoxGradient (g, shouldDrawButtonAsDown, shouldDrawButtonAsHighlighted, h, juce::Colour (0xffe7e7e7),
                    juce::Colour (0xffd9d9d9));
    // With a diameter of 17, the white disc is 13 wide from 2 and this face 10 wide from 3.5,
    // which leaves a white ring 1.5 pixels wide.
    g.fillEllipse (bx + 3.5f, by + 3.5f, notNegative (bw - 7.0f), notNegative (bh - 7.0f));

    if (ticked)
    {
        // The dot's insets scale, unlike the fixed ones of the rings. At scale 1 a circle of 17
        // leaves a dot of 17 - 12 = 5, with its shadow one pixel right and down.
        const float inset = 6.0f * scale;
        const float dot = 12.0f * scale;

        g.setColour (shade);
        g.fillEllipse (bx + inset + 1.0f, by + inset + 1.0f, notNegative (bw - dot), notNegative (bh - dot));
        g.setColour (juce::Colour (0xff000000));
        g.fillEllipse (bx + inset, by + inset, notNegative (bw - dot), notNegative (bh - dot));
    }
}

//==============================================================================
juce::AlertWindow* LookAndFeelOverlay::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The new window is handed to the caller, who has to delete it. It is marked as not opaque
    // because drawAlertBox rounds the corners and leaves pixels there unpainted.
    auto* alert = new juce::AlertWindow (title, message, iconType, associatedComponent);
    alert->setOpaque (false);

    // The window keeps an invisible label of its message for screen readers; this look frames
    // every label, so it stays unseen instead.
    for (auto* child : alert->getChildren())
        if (dynamic_cast<juce::Label*> (child) != nullptr)
            child->setAlpha (0.0f);

    // A single button answers to both Escape and Return and gives the result 0. Returning here
    // also keeps the code below from building shortcuts for buttons that are not wanted.
    if (numButtons == 1)
    {
        alert->addButton (button1, 0, juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey));
        return alert;
    }

    // The shortcuts are the lower-case first letters of the captions, so "Yes" and "No" answer to
    // y and n.
    const juce::KeyPress firstShortcut ((int) juce::CharacterFunctions::toLowerCase (button1[0]), 0, 0);
    juce::KeyPress secondShortcut ((int) juce::CharacterFunctions::toLowerCase (button2[0]), 0, 0);

    // With captions such as "Continue" and "Cancel" both letters are c; the first button keeps it
    // and the second gets an empty key press, so that one key does not stand for two buttons.
    if (secondShortcut == firstShortcut)
        secondShortcut = juce::KeyPress();

    // Results are 1 and 0 for two buttons and 1, 2 and 0 for three, so the last button is the one
    // that gives 0 and answers to Escape. Return is a shortcut with two buttons but not with
    // three. Any other count leaves the window without buttons.
    if (numButtons == 2)
    {
        alert->addButton (button1, 1, juce::KeyPress (juce::KeyPress::returnKey), firstShortcut);
        alert->addButton (button2, 0, juce::KeyPress (juce::KeyPress::escapeKey), secondShortcut);
    }
    else if (numButtons == 3)
    {
        alert->addButton (button1, 1, firstShortcut);
        alert->addButton (button2, 2, secondShortcut);
        alert->addButton (button3, 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }

    return alert;
}

void LookAndFeelOverlay::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                       juce::TextLayout& textLayout)
{
    const auto W = (float) alert.getWidth();
    const auto H = (float) alert.getHeight();

    // Three shapes are stacked from the outside in: shadow, white rim and grey body. Each is inset
    // further and has a smaller radius, which keeps the corners roughly parallel.
    fillRounded (g, 1.0f, 2.0f, W - 2.0f, H - 2.0f, 6.0f * scale, juce::Colour (0x22000000));
    fillRounded (g, 2.0f, 2.0f, W - 4.0f, H - 4.0f, 5.0f * scale, juce::Colour (0xffffffff));
    fillRounded (g, 3.0f, 3.0f, W - 6.0f, H - 6.0f, 4.0f * scale, juce::Colour (0xffeeeeee));

    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffeeeeee), (float) (truncatedToScale (6.5f, scale) + 2),
                                                       juce::Colour (0xffd1d1d1), (float) (truncatedToScale (32.5f, scale) + 2)));
    // The title strip is rounded at all four corners, but the flat fill after it starts at 33 *
    // scale + 2 and covers its lower end. What stays visible is rounded at the top and straight at
    // the bottom.
    g.fillRoundedRectangle (3.0f, 3.0f, notNegative (W - 6.0f), (float) truncatedToScale (40.5f, scale), 4.0f * scale);
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (3.5f, 33.0f * scale + 2.0f, notNegative (W - 6.0f), 40.0f * scale);

    // At scale 1 this is 34.5, the middle of a pixel row, so a line one pixel thick fills that row
    // sharply instead of being spread over two.
    const float y0 = 32.0f * scale + 2.5f;
    const auto line = [&] (float y, juce::uint32 argb, float x0, float x1)
    {
        g.setColour (juce::Colour (argb));
        g.drawLine (x0, y, x1, y);
    };

    // Lines of falling alpha, 0x99, 0x55, 0x22 and fainter, build a shadow that fades downwards
    // under the title.
    line (y0, 0x99000000, 3.0f, W - 3.5f);
    line (y0 + 1.0f, 0x55000000, 3.0f, W - 3.5f);
    line (y0 + 2.0f, 0x22000000, 3.0f, W - 3.5f);

    // Other scales spread the faint end of the shadow over two lines instead of one.
    if (scale == 1.0f)
    {
        line (y0 + 3.0f, 0x11000000, 3.0f, W - 3.5f);
    }
    else
    {
        line (y0 + 3.0f, 0x15000000, 3.0f, W - 3.5f);
        line (y0 + 4.0f, 0x10000000, 3.0f, W - 3.5f);
    }

    // Drawn last because it is opaque and covers the darkest line at the same height. The title
    // thus ends in a white edge with the shadow starting one pixel below.
    line (y0, 0xffffffff, 2.5f, W - 2.5f);

    // The layout carries the window's text colour; the box draws it in black. No icon.
    juce::TextLayout black (textLayout);

    // The copy has lines and runs of its own, so recolouring them leaves the window's layout as it
    // was.
    for (int i = 0; i < black.getNumLines(); ++i)
        for (auto* run : black.getLine (i).runs)
            run->colour = juce::Colour (0xff000000);

    black.draw (g, textArea.withY (textArea.getY() + truncatedToScale (0.5f, scale)).toFloat());
}

int LookAndFeelOverlay::getAlertWindowButtonHeight()
{
    return truncatedToScale (22.5f, scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowMessageFont()
{
    return getRegularFont (14.0f * scale);
}

juce::Font LookAndFeelOverlay::getAlertWindowFont()
{
    return getRegularFont (14.0f * scale);
}

//==============================================================================
void LookAndFeelOverlay::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (juce::Colour (0xffe0e0e0));
    g.fillRect (0, 0, width, height);
}

void LookAndFeelOverlay::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets neither frame nor bevel, just the background.
    if (! editor.isEnabled())
        return;

    // Focus also counts when a child of the editor holds it. A read-only editor keeps the plain
    // outline even then, since typing has no effect there.
    const bool focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly();
    const auto frame = focused ? editor.findColour (juce::TextEditor::focusedOutlineColourId)
                               : editor.findColour (juce::TextEditor::outlineColourId).withMultipliedAlpha (0.75f);

    g.setColour (frame);
    g.drawRect (0, 0, width, height);
    g.setOpacity (1.0f);

    const auto shadow = editor.findColour (juce::TextEditor::shadowColourId);
    // The bevel is told the editor is one pixel taller than it is. Of its two bottom rows the
    // outer one falls outside and is clipped, so the shadow is two pixels thick at the top and
    // sides but one at the bottom.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 1, 2, shadow, shadow);
}

//==============================================================================
void LookAndFeelOverlay::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

juce::Font LookAndFeelOverlay::getPopupMenuFont()
{
    return getRegularFont (14.0f * scale);
}

void LookAndFeelOverlay::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    const auto h = (float) height;

    // The fill is solid background from the menu's edge to the middle and then fades out towards
    // the items, so they seem to slide under the arrow. For scrolling up it fades to the bottom,
    // for scrolling down to the top.
    g.setGradientFill (juce::ColourGradient::vertical (background, h * 0.5f, background.withAlpha (0.0f),
                                                       isScrollUpArrow ? h : 0.0f));
    g.fillRect (1, 1, juce::jmax (0, width - 2), juce::jmax (0, height - 2));

    // y1 is the base of the triangle and y2 its tip. With a height of 20, the up arrow has its
    // base at 12 and its tip at 6; the down arrow swaps the two. Both are 12 wide.
    const float y1 = h * (isScrollUpArrow ? 0.6f : 0.3f);
    const float y2 = h * (isScrollUpArrow ? 0.3f : 0.6f);
    const float centre = (float) width * 0.5f;

    juce::Path arrow;
    arrow.addTriangle (centre - h * 0.3f, y1, centre + h * 0.3f, y1, centre, y2);
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x7f));
    g.fillPath (arrow);
}

void LookAndFeelOverlay::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                    int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        // A separator is half as high as a standard item, or 10 when no standard height is given.
        idealWidth = truncatedToScale (50.5f, scale);
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 2 : 10;
        return;
    }

    auto font = getPopupMenuFont();

    // The font may take at most the item height divided by 1.3: a standard height of 13 caps it at
    // 10. drawMenuItem applies the same limit, so the measured width matches the text drawn.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // Without a standard height, a font of 14 gives 18.2, rounded to 18, and a width of the text
    // plus 36. drawMenuItem then starts the text at 22 and keeps 4 free on the right, which leaves
    // 10 to spare.
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f);
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * idealHeight;
}

void LookAndFeelOverlay::drawMenuItem (juce::Graphics& g, int w, int h, bool isSeparator, bool isActive,
                                       bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                       const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                       const juce::Colour* textColour)
{
    const float halfHeight = (float) h * 0.5f;

    if (isSeparator)
    {
        // A dark line with a faint light one right below it reads as a groove. Nothing else
        // applies to a separator, so the method ends here.
        g.setColour (juce::Colour (0x55000000));
        g.drawLine (5.0f, halfHeight, (float) w - 5.0f, halfHeight);
        g.setColour (juce::Colour (0x22ffffff));
        g.drawLine (5.0f, halfHeight + 1.0f, (float) w - 5.0f, halfHeight + 1.0f);
        return;
    }

    // An item's own colour replaces the menu's text colour, but the highlight below replaces both.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, juce::jmax (0, w - 2), juce::jmax (0, h - 2));
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    // This colour also serves the tick, the shortcut and the submenu arrow further down, so an
    // inactive item is dimmed to 30% in those parts too.
    g.setColour (isActive ? colour : colour.withMultipliedAlpha (0.3f));

    auto font = getPopupMenuFont();

    if (font.getHeight() > (float) h / 1.3f)
        font.setHeight ((float) h / 1.3f);

    g.setFont (font);

    // The column on the left for an icon or tick is 1.25 times the item height, so an item 20 high
    // starts its text at 25.
    const int left = (h * 5) / 4;

    // An icon takes the place of the tick: a ticked item with an icon shows the icon alone. Icons
    // are shrunk to fit but not enlarged.
    if (icon != nullptr)
    {
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, notNegative ((float) left - 4.0f), notNegative ((float) h - 2.0f)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const float a = font.getAscent();
        const juce::Rectangle<float> box (2.0f, halfHeight - a * 0.5f, notNegative ((float) left - 4.0f), a);
        const auto tick = getTickShape (1.0f);

        // In very low items the column is narrower than its margins and the box has no width. For
        // h = 3, left is 3 and 3 - 4 is clamped to 0, so the tick is left out instead of being
        // fitted to an empty area.
        if (! box.isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (box, true));
    }

    g.drawFittedText (text, left, 0, juce::jmax (0, w - left - 4), h, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // Shortcuts use three quarters of the item's font height, slightly narrowed, and are
        // aligned to the right, ending 8 pixels before the edge.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        g.drawText (shortcutKeyText, left, 0, juce::jmax (0, w - left - 8), h, juce::Justification::centredRight, true);
    }

    if (hasSubMenu)
    {
        const float a = getPopupMenuFont().getAscent() * 0.6f;
        // The arrow starts 0.6 of the item height from the right: in an item 200 wide and 20 high,
        // at 188.
        const float x = (float) w - (float) h * 0.6f;

        juce::Path arrow;
        arrow.addTriangle (x, halfHeight - a * 0.5f, x, halfHeight + a * 0.5f, x + a * 0.6f, halfHeight);
        g.fillPath (arrow);
    }
}

//==============================================================================
void LookAndFeelOverlay::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                       juce::ComboBox& box)
{
    // The whole box: the framework's button area lies at the label's right edge and would put
    // most of the box outside the component.
    drawButtonBox (g, false, isButtonDown, box.isEnabled(), 0.0f, 0.0f, (float) width, (float) height);
}

juce::Font LookAndFeelOverlay::getComboBoxFont (juce::ComboBox& box)
{
    // Follows the box height up to a limit of 15: a box 16 high gives 13.6, and one 20 high would
    // give 17 and gets 15.
    return getRegularFont (juce::jmin (15.0f, (float) box.getHeight() * 0.85f));
}

juce::Label* LookAndFeelOverlay::createComboBoxTextBox (juce::ComboBox&)
{
    return new juce::Label (juce::String(), juce::String());
}

void LookAndFeelOverlay::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Starting at 1 and shrinking by the inset keeps the label, which has a frame of its own,
    // inside the edge of the box.
    const int inset = truncatedToScale (2.5f, scale);
    label.setBounds (1, 1, box.getWidth() - inset, box.getHeight() - inset);
    label.setFont (getComboBoxFont (box));
}

//==============================================================================
void LookAndFeelOverlay::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // A minimum horizontal scale of 1.0 keeps the letters at full width, so text that is too long
    // is shortened rather than squeezed.
    drawOverlayLabel (g, label, 1.0f);
}

void LookAndFeelOverlay::drawOverlayLabel (juce::Graphics& g, juce::Label& label, float minimumHorizontalScale)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // During editing the text is left to the label's editor, and an enabled label swaps the black
    // frame for its outline colour.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        const auto colour = label.findColour (juce::Label::textColourId);

        g.setColour (label.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f));
        g.setFont (font);
        // As many lines are allowed as fit the height: 40 with a font of 14 gives 2. A label lower
        // than its font still gets one line, since zero lines would show nothing.
        g.drawFittedText (label.getText(), 0, 0, label.getWidth(), label.getHeight(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())), minimumHorizontalScale);
        g.setColour (juce::Colour (0xff000000));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (0, 0, label.getWidth(), label.getHeight());
}

juce::Font LookAndFeelOverlay::getLabelFont (juce::Label&)
{
    // The label's own font is not consulted, so the labels that drawOverlayLabel paints with this
    // font share one size.
    return getRegularFont (14.0f * scale);
}

//==============================================================================
void LookAndFeelOverlay::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                           juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The position and style arguments are ignored: the slider is drawn as a framed field the size
    // of the whole component, with no track or thumb, and its value shows through the text box.
    const int width = slider.getWidth();
    const int height = slider.getHeight();

    g.setColour (slider.findColour (juce::TextEditor::focusedOutlineColourId));
    g.drawRect (0, 0, width, height, 2);
    g.setOpacity (1.0f);

    const auto shadow = slider.findColour (juce::TextEditor::shadowColourId).withMultipliedAlpha (0.75f);
    // The bevel is four pixels thick but reaches two pixels below the slider, where it is clipped,
    // so the bottom edge shows two rows against four on the other sides.
    juce::LookAndFeel_V2::drawBevel (g, 0, 0, width, height + 2, 4, shadow, shadow);
}

juce::Label* LookAndFeelOverlay::createSliderTextBox (juce::Slider& slider)
{
    auto* label = new juce::Label (juce::String(), juce::String());
    // For a bar the text box lies over the slider itself, so its background is made transparent to
    // let the frame and bevel show. Other styles keep the slider's text box background.
    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto textBoxBackground = slider.findColour (juce::Slider::textBoxBackgroundColourId);

    label->setFont (getRegularFont (14.0f));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, slider.findColour (juce::Label::textColourId));
    label->setColour (juce::Label::backgroundColourId, bar ? juce::Colours::transparentBlack : textBoxBackground);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::TextEditor::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    // The alpha byte is truncated (255.996 x alpha), so the bar's field is 179, not a rounded 178.
    label->setColour (juce::TextEditor::backgroundColourId,
                      textBoxBackground.withAlpha ((juce::uint8) (255.996f * (bar ? 0.7f : 1.0f))));
    label->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    // A starting size; the slider places the label when it lays itself out. The caller takes
    // ownership of the new label.
    label->setSize (50, 20);
    return label;
}

//==============================================================================
juce::Rectangle<int> LookAndFeelOverlay::getTooltipBounds (const juce::String& tipText, juce::Point<int>,
                                                           juce::Rectangle<int>)
{
    // The colour has no influence on the size, so black merely fills the argument; text, font and
    // width limit are the same as in drawTooltip.
    const auto layout = layoutTooltip (tipText, juce::Colours::black, scale);
    // The position stays at the origin and the mouse position and parent area are not used, so the
    // result tells the size of the tip but not where it goes. Fractions of a pixel are cut off.
    return { 0, 0, (int) layout.getWidth(), (int) layout.getHeight() };
}

void LookAndFeelOverlay::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (findColour (juce::TooltipWindow::backgroundColourId));
    // The layout is built afresh from the text for each paint, so a changed scale or text colour
    // takes effect without anything to reset.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId), scale)
        .draw (g, juce::Rectangle<int> (width, height).toFloat());
}
