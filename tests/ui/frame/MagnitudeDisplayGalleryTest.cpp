#include "resources/EmbeddedImages.h"
#include "support/Screenshots.h"
#include "ui/frame/FrequencyMagnitudeDisplay.h"
#include "ui/frame/GlowingBetterSlider.h"
#include "ui/frame/GlowingComboBox.h"
#include "ui/frame/LookAndFeelToolbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The file's own names stay its own when it is compiled in a batch with others.
namespace magnitudeDisplayGalleryTest
{

namespace
{
int scaled (float design, float scale)
{
    return (int) std::floor (design * scale + 0.5f);
}

std::vector<double> logSpaced (double from, double to, int count)
{
    std::vector<double> f ((size_t) count);
    for (int i = 0; i < count; ++i)
        f[(size_t) i] = from * std::pow (to / from, i / (double) (count - 1));
    return f;
}

double octavesFrom (double f, double centre) { return std::log2 (f / centre); }

/** A low shelf up, a bell down and a high shelf up, as the equaliser would draw them. */
double eqCurveDb (double f)
{
    const double lowShelf = 4.0 / (1.0 + std::pow (f / 90.0, 2.0));
    const double bell = -5.5 * std::exp (-std::pow (octavesFrom (f, 800.0), 2.0) / (2.0 * 0.45 * 0.45));
    const double highShelf = 3.0 / (1.0 + std::pow (7000.0 / f, 2.0));
    return lowShelf + bell + highShelf;
}

/** A music-like spectrum: strong lows, falling toward the top, with some ripple. */
double spectrumDb (double f, juce::Random& random)
{
    const double body = 4.0 - 4.2 * std::max (0.0, octavesFrom (f, 120.0)) - 9.0 * std::max (0.0, octavesFrom (40.0, f));
    return body + 4.0 * std::exp (-std::pow (octavesFrom (f, 2500.0), 2.0)) + random.nextDouble() * 5.0 - 2.5;
}

/** The display as the product editor shows it, with curves in all four layers. */
struct DisplayScene
{
    DisplayScene (float s, double range)
    {
        display.scale = s;
        display.background.scale = s;
        display.range = range;
        display.background.range = range;
        display.setBounds (0, 0, scaled (614.0f, s), scaled (170.0f, s));
        display.resized();

        // Styled as the product editor styles the British model's curve.
        const auto colour = juce::Colour (0xEEFE8001).withMultipliedSaturation (1.4f);
        display.curveLayer.setRange (0.9f - (float) range, 0.9f + (float) range, 10.0f, 45000.0f);
        display.curveLayer.setStroke (true, 1.8f * s, colour);
        display.curveLayer.setFill (false, colour);

        curveX = logSpaced (10.0, 45000.0, 512);
        for (const double f : curveX)
            curveY.push_back (eqCurveDb (f));
        display.curveLayer.setPoints (curveX.data(), curveY.data(), (int) curveX.size());

        juce::Random random (7);
        analyserX = logSpaced (8.27, 66400.0, 400);
        for (const double f : analyserX)
            analyserY.push_back (spectrumDb (f, random));
        display.analyserLayer.setPoints (analyserX.data(), analyserY.data(), (int) analyserX.size());
        display.background.analyserScaleLit = true;

        learnX = logSpaced (8.27, 66400.0, 63);
        for (const double f : learnX)
        {
            referenceY.push_back (-6.0 - 3.0 * octavesFrom (f, 1000.0) - 8.0 * std::max (0.0, octavesFrom (50.0, f)));
            learnedY.push_back (spectrumDb (f, random) * 0.8 + eqCurveDb (f));
        }
        display.referenceLayer.setPoints (learnX.data(), referenceY.data(), (int) learnX.size());
        display.learnedLayer.setPoints (learnX.data(), learnedY.data(), (int) learnX.size());

        for (auto* layer : { &display.curveLayer, &display.analyserLayer, &display.referenceLayer, &display.learnedLayer })
            layer->update (false);
    }

    juce::Image snapshot() { return display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f); }

    /** Where a frequency lies in the plot's columns and a curve value in its rows. */
    int columnOf (double f) const
    {
        return display.plot.getX() + (int) (display.plot.getWidth() * std::log (f / 10.0) / std::log (45000.0 / 10.0));
    }

    float rowOf (double db, double span) const
    {
        const auto h = (double) display.plot.getHeight();
        return (float) (display.plot.getY() + h / 2.0 - db * h / span);
    }

    FrequencyMagnitudeDisplay display;
    std::vector<double> curveX, curveY, analyserX, analyserY, learnX, referenceY, learnedY;
};

bool isCurveOrange (juce::Colour c)
{
    return c.getRed() > 170 && c.getRed() > c.getBlue() + 100 && c.getGreen() > 50;
}
} // namespace

// Written when FERROWIN_SCREENSHOT_DIR names a folder, to be looked at; the probes hold anyway.
TEST (MagnitudeDisplayGallery, ShowsCurvesOverTheGridAtEachScaleAndRange)
{
    for (const float scale : { 1.0f, 1.5f })
        for (const double range : { 18.0, 24.0 })
        {
            DisplayScene scene (scale, range);
            const auto image = scene.snapshot();
            const auto where = "scale " + std::to_string (scale) + " range " + std::to_string (range);

            // The equaliser curve passes through its value at 800 Hz and 60 Hz.
            for (const double f : { 800.0, 60.0 })
            {
                const int x = scene.columnOf (f);
                const float y = scene.rowOf (eqCurveDb (f), 2.0 * range);
                bool found = false;
                for (int row = (int) y - 3; row <= (int) y + 3; ++row)
                    found = found || isCurveOrange (image.getPixelAt (x, row));
                EXPECT_TRUE (found) << where << " at " << f << " Hz";
            }

            // The spectrum's fill lights the field under it (well below its curve) and not above.
            const int x = scene.columnOf (150.0);
            juce::Random ripple (1);
            const float top = scene.rowOf (spectrumDb (150.0, ripple), 96.0);
            const auto below = image.getPixelAt (x, (int) (top + 25.0f * scale));
            const auto above = image.getPixelAt (x, scene.display.plot.getY() + scaled (4.0f, scale));
            EXPECT_GT (below.getBrightness(), above.getBrightness() + 0.05f) << where;

            if (const auto folder = screenshots::folder(); folder != juce::File())
            {
                const auto name = "magnitude-display-r" + juce::String ((int) range) + EmbeddedImages::scaleSuffix (scale) + ".png";
                ASSERT_TRUE (screenshots::writePng (image, folder.getChildFile (name)));
            }
        }
}

namespace
{
/** The glowing selector and drive bar, unlit and lit, on a dark panel at one scale. */
class GlowGallery : public juce::Component
{
public:
    explicit GlowGallery (float s) : scale (s)
    {
        look.setScale (s);
        setLookAndFeel (&look);

        for (int i = 0; i < 2; ++i)
        {
            auto& box = selectors[(size_t) i];
            box.addItemList ({ "American", "British", "German", "Soviet", "Japanese" }, 1);
            box.setSelectedItemIndex (1, juce::dontSendNotification);
            box.glow = (float) i;
            addAndMakeVisible (box);

            auto& bar = drives[(size_t) i];
            bar.setSliderStyle (juce::Slider::LinearBar);
            bar.setRange (0.0, 1.0);
            bar.setValue (0.4, juce::dontSendNotification);
            bar.setColour (juce::Slider::trackColourId, juce::Colour (0x40FFFFFF));
            bar.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFD8D8D8));
            bar.scale = s;
            bar.glow = (float) i;
            bar.glowSourceY = 88;
            addAndMakeVisible (bar);
        }

        setSize (scaled (260.0f, s), scaled (90.0f, s));
    }

    ~GlowGallery() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        for (int i = 0; i < 2; ++i)
        {
            const float x = 20.0f + 120.0f * (float) i;
            selectors[(size_t) i].setBounds (scaled (x, scale), scaled (16.0f, scale), scaled (83.0f, scale), scaled (21.0f, scale));
            drives[(size_t) i].setBounds (scaled (x, scale), scaled (52.0f, scale), scaled (56.0f, scale), scaled (21.0f, scale));
        }
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A2C2F), 0.0f, 0.0f, juce::Colour (0xFF1E1F21), 0.0f,
                                                 (float) getHeight(), false));
        g.fillAll();
    }

    float scale;
    LookAndFeelToolbar look;
    std::array<GlowingComboBox, 2> selectors;
    std::array<GlowingBetterSlider, 2> drives;
};
} // namespace

TEST (MagnitudeDisplayGallery, ShowsTheGlowingControlsUnlitAndLit)
{
    for (const float scale : { 1.0f, 1.5f })
    {
        GlowGallery gallery (scale);
        const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);

        // The selector shows the glow's top rows (light toward its lower edge), the drive bar the
        // bottom rows (light toward its upper edge); probes right of the texts.
        auto probe = [&] (const juce::Component& c, float designY)
        {
            return image.getPixelAt (c.getX() + c.getWidth() * 7 / 10, c.getY() + scaled (designY, scale)).getBrightness();
        };
        EXPECT_GT (probe (gallery.selectors[1], 16.0f), probe (gallery.selectors[0], 16.0f) + 0.1f) << scale;
        EXPECT_GT (probe (gallery.drives[1], 4.0f), probe (gallery.drives[0], 4.0f) + 0.1f) << scale;

        if (const auto folder = screenshots::folder(); folder != juce::File())
        {
            const auto name = "glowing-controls" + EmbeddedImages::scaleSuffix (scale) + ".png";
            ASSERT_TRUE (screenshots::writePng (image, folder.getChildFile (name)));
        }
    }
}
} // namespace magnitudeDisplayGalleryTest
