/*
 * Paints the backdrop of a frequency plot: black fill, grid, labels and a fade at the right edge.
 * paint derives one plot rectangle from the component's size and scale, then places frequencies on
 * it logarithmically and decibels linearly around its middle. decibelGrid does no drawing: it
 * turns the range into the decibel values that get lines and labels, and paint turns those into
 * pixels. The painting order matters, because the fade dims whatever was drawn before it, while
 * the decibel labels drawn after it keep their full colour.
 */
#include "ui/frame/FrequencyMagnitudeDisplayBackground.h"

#include "ui/frame/FontStore.h"
#include "ui/frame/PixelSnap.h"

#include <cmath>

namespace
{
constexpr juce::uint32 labelColour = 0xFFD0D0D0;

// The grid's left edge is 10 Hz and its width spans log10 (44000 / 10) decades.
constexpr float ln10 = 2.3025851f;
constexpr float decadesShown = 3.6425633f;

constexpr float labelledFrequencies[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };

// Whole decibels of a range; ranges beyond any display are held at 1000 dB so the loops stay short.
int wholeDecibels (double range)
{
    // The limit comes before the cast, so the value fits an int; the cast drops the fraction, 18.9
    // giving 18.
    return (int) juce::jlimit (0.0, 1000.0, range);
}
} // namespace

FrequencyMagnitudeDisplayBackground::FrequencyMagnitudeDisplayBackground()
{
    setBufferedToImage (true);
    // An opaque component must cover its whole area itself; the fillAll at the start of paint does
    // that.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

// Lines step by a sixth of the range and labels by a third, and only even values qualify. Range 18
// gives steps of 3 and 6: lines at 6 and 12, labels at 6, 12 and 18. A range that is zero,
// negative or not finite returns an empty grid.
FrequencyMagnitudeDisplayBackground::DecibelGrid FrequencyMagnitudeDisplayBackground::decibelGrid (double range)
{
    DecibelGrid grid;

    if (! std::isfinite (range) || range <= 0.0)
        return grid;

    const int whole = wholeDecibels (range);

    // Owners give multiples of 6; a smaller range still gets every line and label rather than a
    // step of zero.
    const int lineStep = juce::jmax (1, wholeDecibels (range / 6.0));
    const int labelStep = juce::jmax (1, wholeDecibels (range / 3.0));

    // Stops short of the range itself, where paint draws the plot's borders.
    if (whole >= 3)
        for (int i = 2; i < whole; i += 2)
            if (i % lineStep == 0)
                grid.lines.push_back ({ i, juce::jlimit (0.0f, 1.0f, (float) (0.13 * i / range)) });

    for (int i = 2; i <= whole; i += 2)
        if (i % labelStep == 0)
            grid.labels.push_back (i);

    return grid;
}

// Leaves its font and colour set on g, so drawing that follows must choose its own colour.
void FrequencyMagnitudeDisplayBackground::drawText (juce::Graphics& g, const juce::String& text, int x, int y, int width,
                                                    int height, juce::Justification justification, juce::Colour colour,
                                                    float fontHeight)
{
    g.setFont (getRegularFont (fontHeight));
    g.setColour (colour);
    g.drawText (text, x, y, width, height, justification, true);
}

void FrequencyMagnitudeDisplayBackground::paint (juce::Graphics& g)
{
    const float s = scale;
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float fontHeight = 15.0f * s;

    g.fillAll (juce::Colour (0xFF000000));

    // Margins at scale 1 are 31 px left, 6 right, 7 above and 18 below: a 600 x 385 component has
    // a 563 x 360 plot.
    const float xm = 31.0f * s;
    const float ym = 7.0f * s;
    const float w = width - 37.0f * s;
    const float h = height - 25.0f * s;
    const float yMid = ym + h / 2.0f;
    // The full height covers twice the range: 360 px at range 18 is 10 px per dB. For a range of
    // zero or less the grid is empty and this factor goes unused.
    const auto pxPerDb = (float) (h / (2.0 * range));

    // Offset from the plot's left edge: the decades above 10 Hz as a share of the width, cut to a
    // whole pixel, less a half. With w = 400, 1000 Hz gives 219.6, so 218.5.
    auto xf = [w] (float f) { return (float) (int) (w * (std::log (f) / ln10 - 1.0f) / decadesShown) - 0.5f; };

    for (const float f : labelledFrequencies)
    {
        const auto text = f < 1000.0f ? juce::String (juce::roundToInt (f)) : juce::String (juce::roundToInt (f / 1000.0f)) + "k";
        drawText (g, text, (int) xf (f) + (int) xm - (int) (19.5f * s), (int) (ym + h), (int) (40.5f * s), (int) (20.5f * s),
                  juce::Justification::centred, juce::Colour (labelColour), fontHeight);
    }

    // The grid's labels start at 2 dB, so the zero needs its own call.
    drawText (g, "0", (int) xm - (int) (33.5f * s), (int) yMid - (int) (10.5f * s), (int) (26.5f * s), (int) (20.5f * s),
              juce::Justification::centredRight, juce::Colour (labelColour), fontHeight);

    const auto grid = decibelGrid (range);

    for (const auto& line : grid.lines)
    {
        const auto n = (float) (int) ((float) line.decibels * pxPerDb);
        g.setColour (juce::Colours::white.withAlpha (line.opacity));
        g.drawLine (xm + 1.0f, pixelCentre (yMid - n), xm + w - 1.0f, pixelCentre (yMid - n), 1.0f);
        g.drawLine (xm + 1.0f, pixelCentre (yMid + n + 1.0f), xm + w - 1.0f, pixelCentre (yMid + n + 1.0f), 1.0f);
    }

    // 20 Hz to 40 kHz; the decades and 20 Hz, 20 kHz brighter.
    for (float decade = 10.0f; decade <= 10000.0f; decade *= 10.0f)
    {
        // The first decade starts at 20 Hz and the last ends at 40 kHz. The float comparisons are
        // exact because these powers of ten and their small multiples are whole numbers a float
        // can hold.
        for (int k = decade == 10.0f ? 2 : 1; k <= (decade == 10000.0f ? 4 : 9); ++k)
        {
            const float f = decade * (float) k;
            const bool major = k == 1 || f == 20.0f || f == 20000.0f;
            const float x = pixelCentre (xm + xf (f));
            g.setColour (juce::Colour (major ? 0x22FFFFFFu : 0x11FFFFFFu));
            g.drawLine (x, ym + 1.0f, x, ym + h, 1.0f);
        }
    }

    g.setColour (juce::Colour (0x33FFFFFF));
    g.drawLine (xm, pixelCentre (yMid), xm + w, pixelCentre (yMid), 1.0f);

    g.setColour (juce::Colour (0x22FFFFFF));
    g.drawLine (xm + 0.5f, pixelCentre (ym), xm + w, pixelCentre (ym), 1.0f);
    g.drawLine (xm + 0.5f, pixelCentre (ym + h), xm + w, pixelCentre (ym + h), 1.0f);

    // Painted after the grid and the frequency labels so that they fade out, but before the
    // analyser's labels, which stand in this strip.
    const int fadeWidth = (int) (60.5f * s);
    const auto fadeLeft = (float) (getWidth() - fadeWidth);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, fadeLeft, 0.0f, juce::Colours::black, width, 0.0f, false));
    g.fillRect (getWidth() - fadeWidth, 0, fadeWidth, getHeight());

    for (const int i : grid.labels)
    {
        const int n = (int) ((float) i * pxPerDb);
        const int x = (int) xm - (int) (35.5f * s);
        const int boxWidth = (int) (27.5f * s), boxHeight = (int) (20.5f * s);
        drawText (g, juce::String (i), x, (int) yMid - n - (int) (10.5f * s), boxWidth, boxHeight,
                  juce::Justification::centredRight, juce::Colour (labelColour), fontHeight);
        drawText (g, "-" + juce::String (i), x, (int) yMid + n - (int) (10.5f * s), boxWidth, boxHeight,
                  juce::Justification::centredRight, juce::Colour (labelColour), fontHeight);
    }

    // The analyser's own scale: -48 .. +48 dB over the same height.
    const auto analyserColour = juce::Colour (analyserScaleLit ? 0xFFAAAAAAu : 0xFF666666u);

    for (const int v : { -16, 0, 16, 32, 48 })
    {
        // v grows downwards, hence the negated text: with h = 360 and scale 1, v = -16 lands 60 px
        // above the middle and reads 16.
        const int y = (int) ((float) v * h / 96.0f + ym + 1.5f + h / 2.0f);
        drawText (g, juce::String (-v), (int) (xm + w) - (int) (30.5f * s), y - (int) (11.5f * s), (int) (34.5f * s),
                  (int) (20.5f * s), juce::Justification::right, analyserColour, fontHeight);
    }
}
