#include "resources/EmbeddedImages.h"
#include "support/Screenshots.h"
#include "ui/frame/LookAndFeelOverlayVariants.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace overlayLooksGalleryTest
{

namespace
{
int design (float value, float scale)
{
    return (int) (value * scale);
}

/** The dialogs' controls on the dialog face at one scale: box buttons, round tick boxes, check
    boxes, a symbol button, engraved text buttons and toggles, a label and a text field, enabled
    and disabled where that draws differently. */
class Gallery : public juce::Component
{
public:
    explicit Gallery (float s) : scale (s)
    {
        for (auto* look : std::initializer_list<ScalableLookAndFeel*> { &overlay, &textEditor, &checkbox, &symbol, &button })
            look->setScale (s);

        const auto add = [this] (juce::Component& c, juce::LookAndFeel& look, bool enabled = true)
        {
            c.setLookAndFeel (&look);
            c.setEnabled (enabled);
            addAndMakeVisible (c);
        };

        add (boxButton, overlay);
        add (boxButtonOff, overlay, false);
        radioOn.setToggleState (true, juce::dontSendNotification);
        add (radioOn, overlay);
        add (radioOff, overlay);
        checkOn.setToggleState (true, juce::dontSendNotification);
        add (checkOn, checkbox);
        add (checkOff, checkbox);
        checkDisabled.setToggleState (true, juce::dontSendNotification);
        add (checkDisabled, checkbox, false);
        add (closeSymbol, symbol);
        add (textButton, button);
        pageOn.setToggleState (true, juce::dontSendNotification);
        add (pageOn, button);
        add (pageOff, button);
        add (label, textEditor);
        add (field, textEditor);
        // Text takes the field's colours when it is inserted: after the look is set.
        field.setText ("Preset 1");

        setSize (design (460.5f, s), design (200.5f, s));
    }

    ~Gallery() override
    {
        for (auto* c : getChildren())
            c->setLookAndFeel (nullptr);
    }

    void resized() override
    {
        const auto at = [this] (juce::Component& c, float x, float y, float w, float h)
        {
            c.setBounds (design (x, scale), design (y, scale), design (w, scale), design (h, scale));
        };

        at (boxButton, 15.5f, 15.5f, 120.5f, 26.5f);
        at (boxButtonOff, 150.5f, 15.5f, 120.5f, 26.5f);
        at (closeSymbol, 290.5f, 15.5f, 26.5f, 26.5f);
        at (radioOn, 15.5f, 55.5f, 130.5f, 24.5f);
        at (radioOff, 150.5f, 55.5f, 130.5f, 24.5f);
        at (checkOn, 15.5f, 90.5f, 130.5f, 24.5f);
        at (checkOff, 150.5f, 90.5f, 130.5f, 24.5f);
        at (checkDisabled, 290.5f, 90.5f, 150.5f, 24.5f);
        at (textButton, 15.5f, 125.5f, 120.5f, 26.5f);
        at (pageOn, 150.5f, 125.5f, 100.5f, 24.5f);
        at (pageOff, 260.5f, 125.5f, 100.5f, 24.5f);
        at (label, 15.5f, 165.5f, 100.5f, 20.5f);
        at (field, 120.5f, 165.5f, 150.5f, 20.5f);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffeeeeee)); }

    float scale;
    LookAndFeelOverlay overlay;
    LfTextEditor textEditor;
    LookAndFeelOverlayCheckbox checkbox;
    LookAndFeelOverlaySymbol symbol;
    LookAndFeelOverlayButton button;

    juce::TextButton boxButton { "Yes, Delete" }, boxButtonOff { "Cancel" };
    juce::TextButton closeSymbol { juce::String::charToString ((juce::juce_wchar) 0xf00d) };
    juce::ToggleButton radioOn { "Full" }, radioOff { "Eco" };
    juce::ToggleButton checkOn { "Check for updates" }, checkOff { "Notify me" }, checkDisabled { "Unavailable" };
    juce::TextButton textButton { "Rename Instance" };
    juce::ToggleButton pageOn { "Interface" }, pageOff { "Mouse" };
    juce::Label label { {}, "Name:" };
    juce::TextEditor field;
};
} // namespace

// Written when FERROWIN_SCREENSHOT_DIR names a folder, to be looked at; the probes hold anyway.
TEST (OverlayLooksGallery, ShowsTheDialogControlsAtEachScale)
{
    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        Gallery gallery (scale);
        const auto image = gallery.createComponentSnapshot (gallery.getLocalBounds(), true, 1.0f);
        const auto pixel = [&] (juce::Component& c, int dx, int dy) { return image.getPixelAt (c.getX() + dx, c.getY() + dy); };

        // The disabled box button is paler than the enabled one at the same spot of its face.
        const int faceY = gallery.boxButton.getHeight() / 2;
        EXPECT_GT (pixel (gallery.boxButtonOff, 4, faceY).getBrightness(),
                   pixel (gallery.boxButton, 4, faceY).getBrightness() + 0.01f) << scale;

        // The ticked round box has its black dot at the box's centre; the unticked one is light there.
        const int centre = design (15.0f, scale) / 2 + 1;
        const int centreY = 2 + (int) scale + design (15.0f, scale) / 2 + 1;
        EXPECT_LT (pixel (gallery.radioOn, centre, centreY).getBrightness(), 0.2f) << scale;
        EXPECT_GT (pixel (gallery.radioOff, centre, centreY).getBrightness(), 0.8f) << scale;

        // The engraved page toggle is black when on and grey when off; the label gets its black frame.
        const auto darkest = [&] (juce::Component& c)
        {
            float level = 1.0f;
            for (int y = 0; y < c.getHeight(); ++y)
                for (int x = 0; x < c.getWidth(); ++x)
                    level = juce::jmin (level, pixel (c, x, y).getBrightness());
            return level;
        };
        EXPECT_LT (darkest (gallery.pageOn), 0.15f) << scale;
        EXPECT_GT (darkest (gallery.pageOff), 0.45f) << scale;
        EXPECT_LT (pixel (gallery.label, 0, gallery.label.getHeight() / 2).getBrightness(), 0.1f) << scale;

        if (const auto folder = screenshots::folder(); folder != juce::File())
        {
            const auto name = "overlay-looks-gallery" + EmbeddedImages::scaleSuffix (scale) + ".png";
            ASSERT_TRUE (screenshots::writePng (image, folder.getChildFile (name)));
        }
    }
}
} // namespace overlayLooksGalleryTest
