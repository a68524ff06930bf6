/*
 * Draws the backdrop in layers, back to front: the panel image, a fill that continues it to the
 * bottom edge, then the display pictures and separator, and last a black line. Each paint reads
 * the EQ model, the scale and the two public flags afresh, so a change to them shows at the next
 * paint.
 */
#include "ui/editor/Background.h"

#include "core/ParamController.h"
#include "core/ProductParameters.h"
#include "resources/EmbeddedImages.h"
#include "ui/frame/SliceDrawing.h"

#include <cmath>

Background::Background (ParamController* controller) : paramController (controller)
{
    setInterceptsMouseClicks (false, false);
}

void Background::setScale (float newScale)
{
    if (scale == newScale)
        return;

    scale = newScale;
    resized();
}

juce::Colour Background::surfaceColour (const juce::Image& panelImage)
{
    // The mean of the panel's lowest tenth: the brushed surface between the controls.
    const juce::Image::BitmapData pixels (panelImage, juce::Image::BitmapData::readOnly);
    // The jmax keeps at least one row for images under ten rows high; a height of 400 samples rows
    // 360 to 399.
    const int top = panelImage.getHeight() - juce::jmax (1, panelImage.getHeight() / 10);
    double red = 0.0, green = 0.0, blue = 0.0;
    int count = 0;

    for (int y = juce::jmax (0, top); y < panelImage.getHeight(); ++y)
        for (int x = 0; x < panelImage.getWidth(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            red += c.getFloatRed();
            green += c.getFloatGreen();
            blue += c.getFloatBlue();
            ++count;
        }

    if (count == 0)
        return juce::Colour (0xff000000);

    return juce::Colour::fromFloatRGBA ((float) (red / count), (float) (green / count), (float) (blue / count), 1.0f);
}

void Background::paint (juce::Graphics& g)
{
    // Rounds half up to whole pixels: at scale 1.25, 206 gives 257.5 and so 258.
    const auto r = [this] (double designPixels) { return (int) std::floor (designPixels * (double) scale + 0.5); };
    const bool displayArea = displayShown || panelOpen;
    const int model = paramController->getParamManager().getParameter (ProductParams::eqModelParam).getIntValue();

    const auto panelImage = EmbeddedImages::panel (model, scale);

    if (panelImage.isValid())
    {
        const int panelTop = r (displayArea ? 206 : 20);
        g.drawImageAt (panelImage, 0, panelTop);

        // Below the panel (the window is taller while the smart panel is open) the surface goes on
        // in the panel's own colour.
        const int panelBottom = panelTop + panelImage.getHeight();

        if (panelBottom < getHeight())
        {
            // Image comparison checks for shared pixel data, not equal pixels. Holding the image
            // here also keeps that data alive, so a new panel cannot reuse its address and match
            // by accident.
            if (panelImage != surfaceSource)
            {
                surfaceSource = panelImage;
                surfaceFill = surfaceColour (panelImage);
            }

            g.setColour (surfaceFill);
            g.fillRect (0, panelBottom, getWidth(), getHeight() - panelBottom);
        }
    }

    if (! displayArea)
    {
        g.drawImageAt (EmbeddedImages::closedDisplay (scale), 0, 0);
        g.drawImageAt (EmbeddedImages::separator (scale), 0, r (20));
    }
    else
    {
        const int frameBand = r (40);
        drawNineSlice (g, EmbeddedImages::displayFrame (scale), getWidth(), r (206), 0, frameBand, 0, frameBand);

        // At 150 % the separator sits two design pixels higher, over the frame's last rows.
        g.drawImageAt (EmbeddedImages::separator (scale), 0, scale == 1.5f ? r (204) : r (206));
    }

    g.setColour (juce::Colour (0xff000000));
    // The line is centred on the bottom edge, so half its thickness falls outside the component:
    // at scale 1 it is 2 thick and one row shows.
    g.drawLine (0.0f, (float) getHeight(), (float) getWidth(), (float) getHeight(), (float) r (1.5));
}
