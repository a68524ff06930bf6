#include "ui/overlays/InfoBanner.h"

#include "ui/frame/FontStore.h"

InfoBanner::InfoBanner (juce::Colour colourToUse, const juce::String& textToShow, const juce::String& actionString,
                        int timeoutMs)
    : colour (colourToUse), action (actionString), text (textToShow), timeout (timeoutMs)
{
    closeButton.setButtonText (juce::String::charToString ((juce::juce_wchar) 0xf00d));
    closeButton.setLookAndFeel (&symbolLookAndFeel);
    closeButton.setClickingTogglesState (true);
    addAndMakeVisible (closeButton);
    closeButton.addListener (this);
    setOpaque (true);

    if (timeoutMs != 0)
        startTimer (timeoutMs);
}

InfoBanner::~InfoBanner()
{
    stopTimer();
    closeButton.setLookAndFeel (nullptr);
}

juce::Colour InfoBanner::backgroundFor (juce::Colour c)
{
    const auto lighten = [] (juce::uint8 component) {
        return (juce::uint8) (int) (255.0f - (float) (255 - component) * 0.33333334f);
    };

    return juce::Colour (lighten (c.getRed()), lighten (c.getGreen()), lighten (c.getBlue()), c.getAlpha());
}

void InfoBanner::paint (juce::Graphics& g)
{
    g.fillAll (backgroundFor (colour));

    // The text offsets stay the same at every scale; the room left for the cross does not. A
    // notice a little too long for the bar is narrowed to fit; one far too long for it (a narrow
    // bar, a window partly off the screen) goes over two lines rather than being cut short.
    const int width = getWidth() - (int) (40.5f * scale);
    const int height = getHeight() - (int) (6.5f * scale);
    const auto justification = juce::Justification::centredLeft;
    const auto font = getRegularFont (15.5f * scale);
    const int lines = fitsOnOneLine (font, width) ? 1 : 2;

    g.setFont (font);
    g.setColour (juce::Colour (0x7fffffff));
    g.drawFittedText (text, 6, 4, width, height, justification, lines, 0.8f);
    g.setColour (juce::Colour (0xff000000));
    g.drawFittedText (text, 6, 3, width, height, justification, lines, 0.8f);
}

bool InfoBanner::fitsOnOneLine (const juce::Font& font, int width) const
{
    return font.getStringWidthFloat (text) * 0.8f <= (float) width;
}

void InfoBanner::resized()
{
    if (closeButton.getParentComponent() != this)
        return;

    const int size = (int) (20.5f * scale);
    const int inset = (int) (3.5f * scale);
    closeButton.setBounds (getWidth() - size - inset, inset, size, getHeight() - (int) (6.5f * scale));
}

void InfoBanner::mouseUp (const juce::MouseEvent& event)
{
    // The strip by the cross takes no clicks, so a near miss of the cross does not act; it grows
    // with the cross.
    if (juce::roundToInt (event.position.x) >= closeButton.getX() - (int) (11.5f * scale))
        return;

    if (action.isNotEmpty())
        sendActionMessage (action);
    else
        timerCallback();
}

void InfoBanner::buttonClicked (juce::Button* button)
{
    if (juce::Desktop::getInstance().getAnimator().isAnimating())
        return;

    if (button == &closeButton)
        timerCallback();
}

void InfoBanner::setScale (float newScale)
{
    AbstractOverlay::setScale (newScale);
    symbolLookAndFeel.setScale (newScale);
    repaint();
}

void InfoBanner::timerCallback()
{
    stopTimer();
    sendChangeMessage();
}
