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

void Background::paint (juce::Graphics& g)
{
    const auto r = [this] (double designPixels) { return (int) std::floor (designPixels * (double) scale + 0.5); };
    auto& manager = paramController->getParamManager();
    const bool displayShown = manager.getParameter (ProductParams::showFreqMagnitudeParam).getBoolValue() || panelOpen;
    const int model = manager.getParameter (ProductParams::eqModelParam).getIntValue();

    const auto panelImage = EmbeddedImages::panel (model, scale);

    if (panelImage.isValid())
        g.drawImageAt (panelImage, 0, r (displayShown ? 206 : 20));

    if (! displayShown)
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
    g.drawLine (0.0f, (float) getHeight(), (float) getWidth(), (float) getHeight(), (float) r (1.5));
}
