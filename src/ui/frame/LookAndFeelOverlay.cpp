#include "ui/frame/LookAndFeelOverlay.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/LookAndFeelColourTable.h"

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
    lookAndFeelColourTable::apply (*this, overlayColours);
}

juce::Typeface::Ptr LookAndFeelOverlay::getTypefaceForFont (const juce::Font& font)
{
    if (auto* store = FontStore::getInstance())
        return store->regular;

    return ScalableLookAndFeel::getTypefaceForFont (font);
}

void LookAndFeelOverlay::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                     int titleSpaceX, int, const juce::Image*, bool)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xffffffff), (float) truncatedToScale (6.5f, scale),
                                                       juce::Colour (0xffd1d1d1), (float) truncatedToScale (32.5f, scale)));
    g.fillRect (0, 0, w, 2 * h);

    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (0.5f, 33.0f * scale + 0.5f, (float) juce::jmax (0, w - 2), (float) (2 * h));

    const int textX = titleSpaceX + truncatedToScale (10.5f, scale);
    const auto title = window.getName();

    g.setFont (getSemiBoldFont (16.0f * scale));
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (title, textX, 1, w, h, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff111111));
    g.drawText (title, textX, 0, w, h, juce::Justification::centredLeft, true);
}

juce::Button* LookAndFeelOverlay::createDocumentWindowButton (int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    const juce::Colour cross (0xff050505);
    auto* button = new juce::ShapeButton ("close", cross, cross, cross);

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
    if (closeButton == nullptr)
        return;

    const int size = titleBarH - titleBarH / 8;
    const int height = (int) ((double) titleBarH / 2.6);

    closeButton->setBounds (titleBarX + titleBarW - size - size / 4 - truncatedToScale (3.5f, scale),
                            titleBarY + height - 1, size, height);
}

//==============================================================================
namespace
{
int symbolIndent (int height)
{
    return juce::jmin (4, juce::roundToInt ((float) height * 0.3f));
}

bool isArrowGlyph (const juce::String& text)
{
    for (auto glyph : { 0xf060, 0xf061, 0xf062, 0xf063, 0xf0d8 })
        if (text == juce::String::charToString ((juce::juce_wchar) glyph))
            return true;

    return false;
}

juce::Colour symbolColour (juce::Button& button)
{
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    return button.isEnabled() ? colour : colour.withMultipliedAlpha (0.5f);
}
} // namespace

void LookAndFeelOverlaySymbol::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool isButtonDown)
{
    const int indent = symbolIndent (button.getHeight());
    const int down = isButtonDown ? 1 : 0;
    const int width = button.getWidth() - 2;
    const int height = button.getHeight() - 2 * indent;

    g.setFont (juce::Font (getIconTypeface()).withHeight (11.0f * scale));
    g.setColour (juce::Colours::white);
    g.drawFittedText (button.getButtonText(), 1, indent + down, width, height, juce::Justification::centred, 2);
    g.setColour (symbolColour (button));
    g.drawFittedText (button.getButtonText(), 1, indent + down - 1, width, height, juce::Justification::centred, 2);
}

void LookAndFeelOverlaySymbol::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const bool enabled = button.isEnabled();

    if (! enabled)
        g.beginTransparencyLayer (0.5f);

    const int indent = symbolIndent (button.getHeight());
    const float height = (isArrowGlyph (button.getButtonText()) ? 10.0f : 11.0f) * scale;

    g.setFont (juce::Font (getIconTypeface()).withHeight (height));
    g.setColour (symbolColour (button));
    g.drawFittedText (button.getButtonText(), 1, indent, button.getWidth() - 2, button.getHeight() - 2 * indent,
                      juce::Justification::centred, 2);

    if (! enabled)
        g.endTransparencyLayer();
}
