/*
 * Checks the lookup side of the embedded pictures: how button names are built, what unknown names
 * return, and that a picture is drawn once and then shared. The names come from getAllNames(), so
 * a new picture is covered without touching these tests. Sharing is judged by comparing pixel data
 * pointers, not pixel values.
 */
#include "resources/EmbeddedImages.h"
#include "resources/images/ImageRecipes.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (EmbeddedImages, ButtonNamesFollowScaleAndModel)
{
    // The base name, state, scale and model suffix are joined in that order. Scales outside the
    // three known ones become 100, and a model outside 0 to 4 adds no suffix.
    const struct
    {
        const char* base;
        bool down;
        float scale;
        int model;
        const char* expected;
    } cases[] = {
        { "bypass", false, 1.25f, 1, "bypass_up_125_s3_png" },
        { "tilt_v", false, 1.25f, 2, "tilt_v_up_125_png" },       // "German" has no suffix
        { "tilt_v", true, 1.25f, 4, "tilt_v_down_125_s2_png" },
        { "on", false, 1.5f, 0, "on_up_150_s4_png" },
        { "auto", true, 1.0f, 3, "auto_down_100_s5_png" },
        { "hideBottomBarButton", false, 1.0f, -1, "hideBottomBarButton_up_100_png" },
        { "eqsat", false, 1.1f, 7, "eqsat_up_100_png" },          // other scales and models: none
        { "eqsat", false, 2.0f, 5, "eqsat_up_100_png" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EmbeddedImages::buttonImageName (c.base, c.down, c.scale, c.model), c.expected);
}

TEST (EmbeddedImages, UnknownNamesGiveNothing)
{
    for (auto* name : { "", "bypass", "bypass_up_110_png", "bypass_up_100_s1_png", "bypass_up_100_s4",
                        "panel_m5_100_png", "BYPASS_UP_100_S4_PNG", "knob_cap" })
    {
        EXPECT_FALSE (EmbeddedImages::contains (name)) << name;
        EXPECT_TRUE (EmbeddedImages::get (name).isNull()) << name;
        EXPECT_TRUE (EmbeddedImages::sizeOf (name).isEmpty()) << name;
    }

    // Models run from 0 to 4, so these are the nearest values on either side. Unlike button names,
    // a strip asked for at 1.1 does not fall back to the 1.0 picture.
    EXPECT_TRUE (EmbeddedImages::panel (-1, 1.0f).isNull());
    EXPECT_TRUE (EmbeddedImages::panel (5, 1.0f).isNull());
    EXPECT_TRUE (EmbeddedImages::ledStrip (1.1f).isNull());
    EXPECT_TRUE (EmbeddedImages::ledStrip (2.0f).isNull());
}

TEST (EmbeddedImages, EveryNameDrawsOnceAtItsTableSize)
{
    const auto names = EmbeddedImages::getAllNames();
    ASSERT_FALSE (names.isEmpty());

    for (const auto& name : names)
    {
        const auto image = EmbeddedImages::get (name);
        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getBounds(), EmbeddedImages::sizeOf (name)) << name;
        EXPECT_EQ (image.hasAlphaChannel(), ! imageRecipes().at (name).opaque) << name;

        // Later requests share the pixels drawn the first time.
        EXPECT_EQ (EmbeddedImages::get (name).getPixelData(), image.getPixelData()) << name;
    }
}

TEST (EmbeddedImages, ThreadsRacingForOnePictureGetTheSamePixels)
{
    const auto name = EmbeddedImages::getAllNames()[0];
    // Sized before the threads start: each thread writes only its own slot, and the vector never
    // reallocates under them. The slots are read only after every join.
    std::vector<juce::Image> seen (6);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, &name, i] { seen[i] = EmbeddedImages::get (name); });
    for (auto& t : threads)
        t.join();

    for (const auto& image : seen)
        EXPECT_EQ (image.getPixelData(), seen[0].getPixelData());
}
