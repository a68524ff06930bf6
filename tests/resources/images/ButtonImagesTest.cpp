/*
 * Checks the button artwork against the sizes, names and look the editor expects. One size table
 * drives most tests: they walk its entries over scales and states, and over models where a button
 * has them, build each picture's name and compare what EmbeddedImages returns. The look is judged
 * from pixels by small helpers for colourfulness, hue and difference, while the symbols are
 * measured as paths before they are drawn. The arrays of scales and suffixes share one index order
 * with the table's size columns, so they must change together.
 */
#include "resources/EmbeddedImages.h"
#include "resources/images/ButtonGlyphs.h"
#include "resources/images/ModelAccents.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{
// Each button's bounds in the editor layout at the scales 1.0, 1.25 and 1.5.
struct ButtonSizes
{
    const char* baseName;
    int width100, height100, width125, height125, width150, height150;
};

// Sizes are written out instead of computed because no single rounding gives them: a height of 21
// at 1.0 becomes 31 at 1.5 for hp_3 but 32 for bypass.
const ButtonSizes buttonSizes[] = {
    { "on", 23, 15, 29, 19, 34, 22 },          // section switches
    { "phaselag", 23, 15, 29, 19, 34, 22 },    // section switch
    { "hp_3", 27, 21, 33, 26, 40, 31 },        // switches
    { "hp_bump", 27, 21, 33, 26, 40, 31 },
    { "lp_1", 27, 21, 33, 26, 40, 31 },
    { "lp_2", 27, 21, 33, 26, 40, 31 },
    { "lowshelf", 27, 21, 33, 26, 40, 31 },
    { "bell", 27, 21, 33, 26, 40, 31 },
    { "bell_narrow", 27, 21, 33, 26, 40, 31 },
    { "tilt_lin", 27, 21, 33, 26, 40, 31 },
    { "tilt_v", 27, 21, 33, 26, 40, 31 },
    { "up", 27, 21, 33, 26, 40, 31 },
    { "down", 27, 21, 33, 26, 40, 31 },
    { "highshelf", 27, 20, 33, 25, 40, 30 },   // switch width, R(20) tall
    { "bell_wide", 27, 20, 33, 25, 40, 30 },
    { "eqsat", 100, 20, 125, 25, 150, 30 },    // R(100) x R(20)
    { "right", 25, 20, 31, 25, 38, 30 },       // R(25) x R(20)
    { "left", 25, 20, 31, 25, 38, 30 },
    { "bypass", 52, 21, 65, 26, 78, 32 },      // bypass width x pair step
    { "auto", 27, 20, 34, 25, 41, 30 },        // R(27) x R(20)
    { "hideBottomBarButton", 50, 18, 63, 23, 75, 27 },
};

const char* const scaleSuffixes[] = { "_100", "_125", "_150" };
const float scales[] = { 1.0f, 1.25f, 1.5f };
// Indexed by model number. The third entry is empty, so that model's names go straight from the
// scale to "_png".
const char* const modelSuffixes[] = { "_s4", "_s3", "", "_s5", "_s2" }; // American .. Japanese

bool followsModel (const juce::String& baseName)
{
    return baseName != "hideBottomBarButton";
}

// A button without models still gets one entry, the empty suffix, so that loops over the result
// run once for it and do not skip it.
std::vector<const char*> modelSuffixesOf (const juce::String& baseName)
{
    if (followsModel (baseName))
        return { std::begin (modelSuffixes), std::end (modelSuffixes) };
    return { "" };
}

// Index 2 is handled by the default branch. The rectangle starts at 0, 0, as an image's own bounds
// do, so the two can be compared directly.
juce::Rectangle<int> expectedSize (const ButtonSizes& entry, int scaleIndex)
{
    switch (scaleIndex)
    {
        case 0: return { entry.width100, entry.height100 };
        case 1: return { entry.width125, entry.height125 };
        default: return { entry.width150, entry.height150 };
    }
}

// The spread between the largest and smallest channel, from 0 for any grey to 1 for a pure colour:
// (200, 150, 100) gives 100 / 255, about 0.39. Alpha plays no part here.
float chroma (juce::Colour c)
{
    const auto r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    return (float) (juce::jmax (r, g, b) - juce::jmin (r, g, b)) / 255.0f;
}

/** The most colourful pixel of a picture: on a lit button, the lamp-coloured legend or its halo. */
juce::Colour mostColourfulPixel (const juce::Image& image)
{
    // Starts as transparent black with a score of 0, which is also the result for a picture that
    // is grey throughout. Scores are weighted by alpha, so a strong colour in a nearly transparent
    // pixel does not beat a solid one.
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (const auto c = image.getPixelAt (x, y); chroma (c) * c.getFloatAlpha() > chroma (best) * best.getFloatAlpha())
                best = c;
    return best;
}

// Hue is a circle from 0 to 1, so the shorter way round counts: 0.98 and 0.03 are 0.95 apart
// directly but only 0.05 across the wrap.
float hueDistance (float a, float b)
{
    const auto d = std::abs (a - b);
    return juce::jmin (d, 1.0f - d);
}

/** The picture with everything but its outermost ring of pixels cleared. */
juce::Image outerRing (const juce::Image& image)
{
    // Copies of a juce::Image share their pixels, so clearing without createCopy() would erase the
    // picture that EmbeddedImages hands out to everyone else.
    auto ring = image.createCopy();
    ring.clear (image.getBounds().reduced (1));
    return ring;
}

// Walks the bounds of the first picture only, so both must have the same size, as the two states
// of one button do.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}
} // namespace

TEST (ButtonImages, EveryButtonStateScaleAndModelHasItsLayoutSize)
{
    // A set, so that two combinations producing the same name would make the final count too
    // small.
    std::set<juce::String> required;

    for (const auto& entry : buttonSizes)
        for (int scaleIndex = 0; scaleIndex < 3; ++scaleIndex)
            for (const auto* state : { "_up", "_down" })
                for (const auto* model : modelSuffixesOf (entry.baseName))
                {
                    const auto name = juce::String (entry.baseName) + state + scaleSuffixes[scaleIndex] + model + "_png";
                    required.insert (name);

                    const auto image = EmbeddedImages::get (name);
                    ASSERT_TRUE (image.isValid()) << name;
                    EXPECT_EQ (image.getBounds(), expectedSize (entry, scaleIndex)) << name;
                    EXPECT_EQ (EmbeddedImages::sizeOf (name), expectedSize (entry, scaleIndex)) << name;
                }

    // Twenty buttons in 5 models, 3 scales and 2 states give 600 names, and hideBottomBarButton
    // adds 3 * 2 = 6.
    EXPECT_EQ (required.size(), 606u);

    // No other picture answers to a button's name.
    int buttonNames = 0;
    // The state is part of the prefix, so "bell" does not also match "bell_narrow_up_...". The
    // break counts each name once.
    for (const auto& name : EmbeddedImages::getAllNames())
        for (const auto& entry : buttonSizes)
            if (name.startsWith (juce::String (entry.baseName) + "_up_") || name.startsWith (juce::String (entry.baseName) + "_down_"))
            {
                EXPECT_EQ (required.count (name), 1u) << name;
                ++buttonNames;
                break;
            }
    EXPECT_EQ (buttonNames, 606);
}

TEST (ButtonImages, NamesTheEditorBuildsAreFound)
{
    struct Case
    {
        const char* baseName;
        bool down;
        float scale;
        int model;
        const char* expected;
    };
    // The 1.1 case shows that an odd scale still leads to a picture that exists, the one at 1.0.
    const Case cases[] = {
        { "bypass", false, 1.25f, 1, "bypass_up_125_s3_png" },
        { "tilt_v", false, 1.25f, 2, "tilt_v_up_125_png" },
        { "tilt_v", true, 1.25f, 4, "tilt_v_down_125_s2_png" },
        { "on", true, 1.5f, 3, "on_down_150_s5_png" },
        { "eqsat", false, 1.1f, 0, "eqsat_up_100_s4_png" },
        { "hideBottomBarButton", false, 1.0f, -1, "hideBottomBarButton_up_100_png" },
        { "hideBottomBarButton", true, 1.5f, -1, "hideBottomBarButton_down_150_png" },
    };

    for (const auto& c : cases)
    {
        const auto name = EmbeddedImages::buttonImageName (c.baseName, c.down, c.scale, c.model);
        EXPECT_EQ (name, c.expected);
        EXPECT_TRUE (EmbeddedImages::get (name).isValid()) << name;
    }
}

TEST (ButtonImages, UnknownNamesGiveNothing)
{
    // Near misses of real names: a wrong scale, model, state or letter case, a missing ending, a
    // model suffix on the button that has none, and a doubled underscore. Lookup has to match the
    // whole name exactly.
    for (const auto* name : { "bypass_up_110_png", "bypass_up_100_s1_png", "tilt_v_up_125_s_png", "tilt_v_up_125_s2",
                              "bypass_up_100", "bypass_UP_100_png", "Bypass_up_100_png", "bypass_pressed_100_png",
                              "hideBottomBarButton_up_100_s4_png", "hideBottomBarButton_up_100_s2_png",
                              "bell_mid_up_100_png", "phaselag_png", "on_up_100_s6_png", "on_up_100__png", "" })
    {
        EXPECT_FALSE (EmbeddedImages::contains (name)) << name;
        EXPECT_FALSE (EmbeddedImages::get (name).isValid()) << name;
        EXPECT_TRUE (EmbeddedImages::sizeOf (name).isEmpty()) << name;
    }
}

TEST (ButtonImages, LitPicturesGlowInTheModelsAccentAndUnlitOnesStayNeutral)
{
    // The model loop runs from 0 to 4 for buttons that follow the model, and exactly once, with
    // -1, for the one that does not.
    for (const auto& entry : buttonSizes)
        for (int scaleIndex = 0; scaleIndex < 3; ++scaleIndex)
            for (int model = followsModel (entry.baseName) ? 0 : -1; model < (followsModel (entry.baseName) ? 5 : 0); ++model)
            {
                const auto up = EmbeddedImages::get (EmbeddedImages::buttonImageName (entry.baseName, false, scales[scaleIndex], model));
                const auto down = EmbeddedImages::get (EmbeddedImages::buttonImageName (entry.baseName, true, scales[scaleIndex], model));
                const auto where = juce::String (entry.baseName) + " scale " + juce::String (scales[scaleIndex]) + " model " + juce::String (model);
                ASSERT_TRUE (up.isValid() && down.isValid()) << where;

                // Distinct at a glance: most of the cap changes, not a few pixels.
                EXPECT_GT (differingPixels (up, down), up.getWidth() * up.getHeight() / 2) << where;

                // The halo stays on the cap: the cut-out around it is the same in both states.
                EXPECT_EQ (differingPixels (outerRing (up), outerRing (down)), 0) << where;

                // The unlit print is grey; the lit legend carries the accent's hue, brightly.
                EXPECT_LT (chroma (mostColourfulPixel (up)), 0.06f) << where;
                // Without a model there is no accent to compare with, so for this button only the
                // checks above apply.
                if (model < 0)
                    continue;

                // Strong colour is required before the hue is compared, because the hue of a
                // nearly grey pixel says little. The hue tolerance of 0.02 is about 7 degrees of
                // the colour circle.
                const auto lit = mostColourfulPixel (down);
                EXPECT_GT (chroma (lit), 0.5f) << where;
                EXPECT_LT (hueDistance (lit.getHue(), modelAccentColour (model).getHue()), 0.02f) << where;
            }
}

TEST (ButtonImages, SymbolsAreCentredAndInsideTheCap)
{
    for (const auto& entry : buttonSizes)
        for (int scaleIndex = 0; scaleIndex < 3; ++scaleIndex)
            for (const bool down : { false, true })
            {
                const auto size = expectedSize (entry, scaleIndex);
                // The glyph is built for the final pixel size, so its coordinates are picture
                // pixels and need no scaling before the checks.
                const auto glyph = makeButtonGlyph (entry.baseName, size.getWidth(), size.getHeight(), scales[scaleIndex], down);
                const auto where = juce::String (entry.baseName) + " scale " + juce::String (scales[scaleIndex]);
                ASSERT_FALSE (glyph.isEmpty()) << where;

                // The box around all parts together. Centring is a property of the whole symbol,
                // since single parts may well sit off centre.
                juce::Rectangle<float> ink;
                for (const auto& part : glyph.parts)
                    ink = ink.isEmpty() ? part.getBounds() : ink.getUnion (part.getBounds());

                // Clear of the cut-out and the bevel (two pixels at each edge).
                EXPECT_TRUE (size.toFloat().reduced (2.0f).contains (ink)) << where << ": " << ink.toString();

                // The vertical tolerance is wider than the horizontal one. For a 27 x 21 button
                // the centre may lie between 12.9 and 14.1 across and between 9 and 12 down.
                EXPECT_NEAR (ink.getCentreX(), size.toFloat().getCentreX(), 0.6f) << where;
                EXPECT_NEAR (ink.getCentreY(), size.toFloat().getCentreY(), 1.5f) << where;
            }

    EXPECT_TRUE (makeButtonGlyph ("no_such_button", 27, 21, 1.0f, false).isEmpty());
}
