#include "resources/EmbeddedImages.h"
#include "support/Screenshots.h"
#include "ui/frame/BetterSlider.h"
#include "ui/frame/ComboSlider.h"
#include "ui/frame/LEDComponent.h"
#include "ui/frame/LookAndFeelToolbar.h"
#include "ui/frame/RotaryKnobDrawing.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace controlsGalleryTest
{

namespace
{
/** The top bar's look for the selector and the value text, with the knob face drawn over. */
class GalleryLook : public LookAndFeelToolbar
{
public:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                           juce::Slider& slider) override
    {
        drawRotaryKnob (g, x, y, width, height, slider, scale);
    }
};

int scaled (float design, float scale)
{
    return (int) std::floor (design * scale + 0.5f);
}

/** The shared controls on a dark panel at one scale: a 42-tick knob with its marker at
    12 o'clock, a selector, and the clip and gain lamps unlit and lit. */
class Gallery : public juce::Component
{
public:
    explicit Gallery (float s) : scale (s)
    {
        look.setScale (s);
        setLookAndFeel (&look);

        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, true, scaled (80.0f, s), scaled (20.0f, s));
        knob.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFD8D8D8));
        knob.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        knob.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
        knob.setRange (0.0, 1.0);
        knob.setValue (0.3, juce::dontSendNotification);
        knob.scale = s;
        knob.ruler.scale = s;
        knob.ruler.tickCount = 42;
        knob.ruler.markerValue = 0.5f;
        knob.addAndMakeVisible (knob.ruler, 0);
        addAndMakeVisible (knob);

        selector.addItemList ({ "American", "British", "German", "Soviet", "Japanese" }, 1);
        selector.setSelectedItemIndex (1, juce::dontSendNotification);
        addAndMakeVisible (selector);

        for (int i = 0; i < 4; ++i)
        {
            auto& led = leds[(size_t) i];
            led.scale = s;
            led.colourRow = i < 2 ? 1u : 2u; // red clip lamp, green gain lamp
            led.level = i % 2 == 0 ? 0.0f : 1.0f;
            addAndMakeVisible (led);
        }

        setSize (scaled (420.0f, s), scaled (150.0f, s));
    }

    ~Gallery() override { setLookAndFeel (nullptr); }

    void resized() override
    {
        knob.setBounds (scaled (24.0f, scale), scaled (20.0f, scale), scaled (80.0f, scale), scaled (100.0f, scale));
        selector.setBounds (scaled (130.0f, scale), scaled (58.0f, scale), scaled (110.0f, scale), scaled (24.0f, scale));

        const int tile = EmbeddedImages::ledStrip (scale).getWidth();
        for (int i = 0; i < 4; ++i)
            leds[(size_t) i].setBounds (scaled (270.0f + 36.0f * (float) i, scale), scaled (57.0f, scale), tile, tile);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A2C2F), 0.0f, 0.0f, juce::Colour (0xFF1E1F21), 0.0f,
                                                 (float) getHeight(), false));
        g.fillAll();
    }

    float scale;
    GalleryLook look;
    BetterSlider knob { "gallery knob" };
    ComboSlider selector;
    std::array<LEDComponent, 4> leds;
};
} // namespace

// Written when FERROWIN_SCREENSHOT_DIR names a folder, to be looked at; the probes hold anyway.
TEST (ControlsGallery, ShowsTheSharedControlsAtEachScale)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        Gallery gallery (scale);
        const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);

        // The marker tick lies at 12 o'clock on the ruler, above the knob's face.
        const auto rulerTop = gallery.knob.getBounds().getTopLeft() + gallery.knob.ruler.getBounds().getTopLeft();
        const auto area = gallery.knob.ruler.knobArea;
        const auto marker = image.getPixelAt (rulerTop.x + (int) area.getCentreX(), rulerTop.y + scaled (2.0f, scale));
        EXPECT_GT (marker.getBrightness(), 0.6f) << scale;

        // The lit lamps are brighter than the unlit ones.
        const auto lampCentre = [&] (int i) { return image.getPixelAt (gallery.leds[(size_t) i].getBounds().getCentreX(),
                                                                        gallery.leds[(size_t) i].getBounds().getCentreY()); };
        EXPECT_GT (lampCentre (1).getBrightness(), lampCentre (0).getBrightness() + 0.2f) << scale;
        EXPECT_GT (lampCentre (3).getBrightness(), lampCentre (2).getBrightness() + 0.2f) << scale;

        if (const auto folder = screenshots::folder(); folder != juce::File())
        {
            const auto name = "controls-gallery" + EmbeddedImages::scaleSuffix (scale) + ".png";
            ASSERT_TRUE (screenshots::writePng (image, folder.getChildFile (name)));
        }
    }
}
} // namespace controlsGalleryTest
