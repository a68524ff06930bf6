/*
 * Gives the dialogs that derive from it their common pixel geometry, panel background, button
 * placement and Return key handling. Layout lengths pass through one conversion from design units
 * to whole pixels, so sizes, margins and button places truncate alike. resized() derives the
 * margin from the current scale and the wide button pair is placed by that margin, so a dialog
 * must have its scale, size and geometry before it places those buttons.
 */
#include "ui/overlays/WindowOverlay.h"

#include <cmath>
#include <limits>

namespace
{
// The geometry is computed in single precision and truncated, never rounded: 420.5 x 1.25 gives
// 525, not 526. A NaN or endless scale gives 0 rather than an undefined conversion.
int scaled (float length, float scale)
{
    const auto value = length * scale;
    if (!std::isfinite (value))
        return 0;

    // The largest int becomes 2147483648 as a float, one more than an int holds; half of it,
    // 1073741824, is exact and converts without overflow.
    constexpr auto limit = (float) std::numeric_limits<int>::max() / 2.0f;
    return (int) juce::jlimit (-limit, limit, value);
}
} // namespace

WindowOverlay::WindowOverlay (const juce::String& titleText)
    : title (titleText)
{
}

WindowOverlay::~WindowOverlay() = default;

void WindowOverlay::mouseDown (const juce::MouseEvent&) {}

void WindowOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

void WindowOverlay::resized()
{
    windowWidth = scaled (420.5f, scale);
    windowHeight = scaled (200.5f, scale);
    borderWidth = scaled (2.5f, scale);
    // At scale 1.0 this is 420 + 2 = 422 wide and 200 high; with a margin of 14 the content area
    // is 392 by 172.
    windowBounds = {0, 0, windowWidth + borderWidth, windowHeight};
    margin = scaled (14.5f, scale);
    contentArea = {margin, 0, windowWidth - 2 * margin, windowHeight - 2 * margin};
}

void WindowOverlay::buttonClicked (juce::Button*) {}

bool WindowOverlay::keyPressed (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::returnKey) || key.getModifiers().isAnyModifierKeyDown())
        return false;

    auto* button = getDefaultButton();

    if (button == nullptr || ! button->isEnabled() || ! button->isVisible())
        return false;

    // triggerClick() posts the click, so the button's listeners run after this method has
    // returned, not inside the key handler.
    button->triggerClick();
    return true;
}

int WindowOverlay::truncatedSize (float designSize) const
{
    return scaled (designSize, scale);
}

void WindowOverlay::addTextButton (juce::TextButton& button)
{
    button.setLookAndFeel (&lookAndFeelOverlay);
    button.addListener (this);
    addAndMakeVisible (button);
}

void WindowOverlay::setDesignSize (float designWidth, float designHeight)
{
    setSize (juce::jmax (0, truncatedSize (designWidth)), juce::jmax (0, truncatedSize (designHeight)));
}

void WindowOverlay::placeButtonPair (juce::Button& confirm, juce::Button* cancel, int confirmX, int y, int confirmWidth, int height)
{
    confirm.setBounds (confirmX, y, confirmWidth, height);

    if (cancel != nullptr)
    {
        const auto cancelWidth = truncatedSize (80.5f);
        cancel->setBounds (confirmX - truncatedSize (2.5f) - cancelWidth, y, cancelWidth, height);
    }
}

void WindowOverlay::placeWideButtonPair (juce::Button& confirm, juce::Button& cancel)
{
    const auto width = truncatedSize (120.5f);
    // Each length is truncated on its own: at 1.0 the pair starts 13 + 25 = 38 pixels above the
    // bottom edge and is 26 high, which leaves 12 below it.
    placeButtonPair (confirm,
                     &cancel,
                     getWidth() - margin - width,
                     getHeight() - truncatedSize (13.5f) - truncatedSize (25.5f),
                     width,
                     truncatedSize (26.5f));
}

void WindowOverlay::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);

    lookAndFeelOverlayButton.setScale (newScale);
    lookAndFeelOverlaySymbol.setScale (newScale);
}

void WindowOverlay::paintWindow (juce::Graphics& g, const juce::String&)
{
    const auto w = getWidth();
    const auto h = getHeight();
    // Replaces what resized() stored by the real component size, so the value depends on which of
    // the two ran last.
    windowBounds = {0, 0, w, h};

    // Reaches above the overlay, the excess clipped. The corners are square: a rounded rectangle
    // of radius 0 would leave the last corner pixel a little transparent.
    g.setColour (juce::Colour (0xffeeeeee));
    g.fillRect (juce::Rectangle<float> (0.0f, -10.0f, (float) w, (float) h + 10.0f));

    struct ShadowLine
    {
        float y;
        juce::uint32 argb;
    };

    // At 1.0 the shadow is short and reaches the left edge; scaled windows get one line more,
    // starting a pixel in.
    static constexpr ShadowLine unscaledShadow[] = {
        {0.5f, 0x99000000}, {1.5f, 0x55000000}, {2.5f, 0x22000000}, {3.5f, 0x11000000}};
    static constexpr ShadowLine scaledShadow[] = {
        {0.5f, 0x99000000}, {1.5f, 0x50000000}, {2.5f, 0x20000000}, {3.5f, 0x10000000}, {4.5f, 0x09000000}};

    const auto drawShadow = [&g, w] (const auto& lines, float left)
    {
        for (const auto& line : lines)
        {
            g.setColour (juce::Colour (line.argb));
            g.drawLine (left, line.y, (float) w - 0.5f, line.y, 1.0f);
        }
    };

    if (scale == 1.0f)
        drawShadow (unscaledShadow, 0.0f);
    else
        drawShadow (scaledShadow, 1.0f);

    // Drawn last, on the pixel row of the first shadow line, so the highlight covers that line and
    // the shadow shows from the second row down.
    g.setColour (juce::Colour (0xeeffffff));
    g.drawLine (0.0f, 0.5f, (float) w, 0.5f, 1.0f);
}
