/*
 * Lays out the drawn buttons on one tall image and saves it with four enlarged crops for a person
 * to judge; the only things asserted are that the files get written. Without a screenshot folder
 * the test skips before drawing. Otherwise it prints timings, then fills three bands from top to
 * bottom: the grid, the rows at 1.0 and the buttons in place. Each band's top is computed from the
 * one above, and the crops reuse those tops, so a change in one band moves everything below it.
 */
#include "resources/EmbeddedImages.h"
#include "resources/images/ImageRecipes.h"
#include "support/Screenshots.h"
#include "ui/frame/FontStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

// A picture of the button artwork to look at, written only when asked:
//   FERROWIN_SCREENSHOT_DIR=/tmp build/tests/ferrowin_ui_tests --gtest_filter='ButtonContactSheet*'
// (into buttons_contact.png there).
// On a panel-coloured ground it shows every button of one model (FERROWIN_BUTTON_SHEET_MODEL, 0 to
// 4, British unless set) at 1.25 (or FERROWIN_BUTTON_SHEET_SCALE), up beside down; the lit row of
// each model at 1.0; and the buttons where the editor places them, beside their partners.
// Close-ups enlarged by whole pixels are written beside it ("_grid_x2", "_left_x3", "_right_x3",
// "_placed_x2"). It also prints how long one scale and model of buttons takes to draw afresh.

namespace
{
const char* const baseNames[] = { "on",       "hp_3",     "hp_bump",   "lp_1",   "lp_2",       "lowshelf",  "highshelf",
                                  "bell",     "bell_narrow", "bell_wide", "eqsat",  "right",      "left",      "up",
                                  "down",     "bypass",   "auto",      "phaselag", "tilt_lin",  "tilt_v",    "hideBottomBarButton" };
// Indexed by the model number that buttonImageName takes, so the order must match it.
const char* const modelNames[] = { "American", "British", "German", "Soviet", "Japanese" };

// This button has one look for all models; -1 makes buttonImageName leave out the model suffix.
int modelFor (const juce::String& baseName, int model)
{
    return baseName == "hideBottomBarButton" ? -1 : model;
}

// Integer division repeats each source pixel factor times in both directions: with factor 2,
// columns 2 and 3 both read source column 1. No smoothing takes place, so single pixels can be
// judged. The new image is not cleared because every pixel gets written.
juce::Image enlarged (const juce::Image& source, juce::Rectangle<int> area, int factor)
{
    juce::Image big (juce::Image::RGB, area.getWidth() * factor, area.getHeight() * factor, false);
    for (int y = 0; y < big.getHeight(); ++y)
        for (int x = 0; x < big.getWidth(); ++x)
            big.setPixelAt (x, y, source.getPixelAt (area.getX() + x / factor, area.getY() + y / factor));
    return big;
}

// Renders the recipes straight into new images instead of asking EmbeddedImages, which would hand
// back pictures it has already drawn. Filling the table happens before the clock starts, so only
// the 21 buttons in two states, 42 pictures, are timed, including the creation of their images.
double millisecondsToDrawOneSet (float scale, int model)
{
    ImageRecipeTable fresh;
    addButtonImageRecipes (fresh);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (const auto* baseName : baseNames)
        for (const bool down : { false, true })
        {
            const auto& recipe = fresh.at (EmbeddedImages::buttonImageName (baseName, down, scale, modelFor (baseName, model)));
            juce::Image image (juce::Image::ARGB, recipe.width, recipe.height, true, juce::SoftwareImageType());
            recipe.render (image);
        }
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST (ButtonContactSheet, WritesTheSheetWhenAsked)
{
    const auto folder = screenshots::folder();
    if (folder == juce::File())
        GTEST_SKIP() << "FERROWIN_SCREENSHOT_DIR not set";

    // The number is clamped, so 9 shows model 4, and text that is not a number reads as 0.
    const int sheetModel = std::getenv ("FERROWIN_BUTTON_SHEET_MODEL") != nullptr
                               ? juce::jlimit (0, 4, std::atoi (std::getenv ("FERROWIN_BUTTON_SHEET_MODEL")))
                               : 1;
    // The grid's scale: 1.25 unless FERROWIN_BUTTON_SHEET_SCALE names 1 or 1.5.
    const auto gridScale = std::getenv ("FERROWIN_BUTTON_SHEET_SCALE") != nullptr
                               ? (float) std::atof (std::getenv ("FERROWIN_BUTTON_SHEET_SCALE"))
                               : 1.25f;

    // Timings first, while nothing is drawn yet (the first one also pays for the fonts).
    for (int model = 0; model < 5; ++model)
        for (const auto scale : { 1.0f, 1.25f, 1.5f })
            std::cout << "buttons of " << modelNames[model] << " at " << scale << ": "
                      << millisecondsToDrawOneSet (scale, model) << " ms\n";

    const int margin = 16, columnWidth = 440, rowHeight = 40, columns = 2;
    // Rounded up so that an odd count keeps its last row: (21 + 2 - 1) / 2 = 11 rows. The strip
    // then starts at 16 + 24 + 11 * 40 + 16 = 496.
    const int gridRows = ((int) std::size (baseNames) + columns - 1) / columns;
    const int stripTop = margin + 24 + gridRows * rowHeight + 16;
    const int stripRowHeight = 34;
    const int width = juce::jmax (margin * 2 + columnWidth * columns, 980);
    // Six rows: one unlit, then one lit row for each of the five models. With the strip at 496
    // this gives 496 + 24 + 6 * 34 + 16 = 740.
    const int placedTop = stripTop + 24 + 6 * stripRowHeight + 16;
    const int height = placedTop + 24 + scaledPixels (140, gridScale) + margin;

    juce::Image sheet (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF1E1F21u), 0.0f, juce::Colour (0xFF2A2C2Fu), (float) height));
    g.fillAll();

    g.setColour (juce::Colour (0xFF8A8E93u));
    g.setFont (getSemiBoldFont (13.0f));
    g.drawText ("All buttons at " + juce::String (gridScale) + ", " + modelNames[sheetModel] + ": up | down",
                margin, margin, width, 18, juce::Justification::left);

    for (int i = 0; i < (int) std::size (baseNames); ++i)
    {
        // The grid fills row by row: button 5 lands in column 1 of row 2, at x = 16 + 440 = 456
        // and y = 16 + 24 + 80 = 120.
        const juce::String baseName (baseNames[i]);
        const int x = margin + (i % columns) * columnWidth;
        const int y = margin + 24 + (i / columns) * rowHeight;

        g.setColour (juce::Colour (0xFF8A8E93u));
        g.setFont (getRegularFont (12.0f));
        g.drawText (baseName, x, y, 110, 26, juce::Justification::centredLeft);

        const auto up = EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, false, gridScale, modelFor (baseName, sheetModel)));
        const auto down = EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, true, gridScale, modelFor (baseName, sheetModel)));
        g.drawImageAt (up, x + 112, y);
        // Placed after the real width of the up picture. The widest pair, eqsat at 1.5, needs 112
        // + 150 + 8 + 150 = 420 pixels and still fits the 440 of a column.
        g.drawImageAt (down, x + 112 + up.getWidth() + 8, y);
    }

    g.setColour (juce::Colour (0xFF8A8E93u));
    g.setFont (getSemiBoldFont (13.0f));
    g.drawText ("At 1.0: the up row, then the down row of each model", margin, stripTop, width, 18, juce::Justification::left);

    for (int row = 0; row < 6; ++row)
    {
        const int y = stripTop + 24 + row * stripRowHeight;
        // Row 0 shows the unlit buttons of the sheet's model; rows 1 to 5 show the lit ones of
        // models 0 to 4, hence row - 1.
        const bool down = row > 0;
        const int model = down ? row - 1 : sheetModel;

        g.setColour (juce::Colour (0xFF8A8E93u));
        g.setFont (getRegularFont (12.0f));
        g.drawText (down ? juce::String (modelNames[model]) : juce::String ("up"), margin, y, 70, 21, juce::Justification::centredLeft);

        int x = margin + 72;
        for (const auto* baseName : baseNames)
        {
            const auto image = EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, down, 1.0f, modelFor (baseName, model)));
            g.drawImageAt (image, x, y);
            x += image.getWidth() + 4;
        }
    }

    // The buttons where the editor puts them, next to their partners, at the grid's scale.
    g.setColour (juce::Colour (0xFF8A8E93u));
    g.setFont (getSemiBoldFont (13.0f));
    g.drawText ("In place at " + juce::String (gridScale) + ", some lit", margin, placedTop, width, 18, juce::Justification::left);
    {
        const auto r = [gridScale] (double designPixels) { return scaledPixels (designPixels, gridScale); };
        // Step and height are equal at 1.0 and 1.25 but differ at 1.5, where 31-pixel switches sit
        // 32 apart and leave a gap of one pixel. The comparisons can be exact because 1.25 and 1.5
        // are exact floats.
        const int pairStep = gridScale == 1.5f ? 32 : (gridScale == 1.25f ? 26 : 21);
        const int switchHeight = gridScale == 1.5f ? 31 : (gridScale == 1.25f ? 26 : 21);
        const auto place = [&] (const char* baseName, int x, int y, bool lit)
        {
            g.drawImageAt (EmbeddedImages::get (EmbeddedImages::buttonImageName (baseName, lit, gridScale, modelFor (baseName, sheetModel))), x, y);
        };

        // The 20 design pixels on the left leave room for the lag switch, which is placed 10 to
        // the left of x.
        const int x = margin + r (20), y = placedTop + 24 + r (6);

        place ("lowshelf", x, y, true); // low band: shape pair, lag and section switch
        place ("bell", x, y + switchHeight + r (1), false);
        place ("on", x + r (15), y + r (61), true);
        place ("phaselag", x - r (10), y + r (61), false);

        const int mid = x + r (70);
        place ("bell_wide", mid, y, false);
        place ("bell_narrow", mid, y + switchHeight + r (1), true);
        place ("on", mid + r (2), y + r (61), false);

        const int high = x + r (140);
        place ("highshelf", high, y, false);
        place ("bell", high, y + switchHeight + r (1), true);
        place ("on", high + r (2), y + r (61), true);

        const int hp = x + r (210);
        place ("hp_3", hp, y, true);
        place ("hp_bump", hp, y + pairStep, false);
        place ("on", hp + r (2), y + r (48), true);

        const int tilt = x + r (260);
        place ("tilt_lin", tilt, y, false);
        place ("tilt_v", tilt, y + pairStep, true);
        place ("on", tilt + r (2), y + r (49), false);

        const int lp = x + r (310);
        place ("lp_2", lp, y, false);
        place ("lp_1", lp, y + pairStep, true);
        place ("on", lp + r (2), y + r (48), false);

        const int out = x + r (370);
        place ("up", out, y, false);
        place ("down", out + r (26), y, true);

        const int model = x + r (480);
        g.setColour (juce::Colour (0xFF101113u));
        // The dark field goes down before the two arrows, because they overlap its ends: the left
        // one starts 24 design pixels before it and is 25 wide.
        g.fillRect (model, y, r (83), r (21));
        place ("left", model - r (24), y, false);
        place ("right", model + r (83) - (gridScale == 1.0f ? 2 : r (1)), y, true);
        place ("eqsat", model - r (8), y + r (25), true);

        // Clear of the section switches above, which start at 61 and are 15 tall at 1.0, so they
        // end at 76.
        const int lower = y + r (95);
        place ("bypass", x, lower, true);
        place ("auto", x + r (70), lower, true);
        place ("hideBottomBarButton", x + r (120), lower, false);
        place ("bypass", x + r (190), lower, false);
        place ("auto", x + r (260), lower, false);
        place ("hideBottomBarButton", x + r (310), lower, true);
    }

    const auto file = folder.getChildFile ("buttons_contact.png");
    ASSERT_TRUE (screenshots::writePng (sheet, file));
    // Close-ups with whole-pixel enlargement: the 1.25 grid, and the 1.0 rows in two halves.
    const auto sibling = [&file] (const char* tail) { return file.getSiblingFile (file.getFileNameWithoutExtension() + tail); };
    // Everything above the strip, which is the heading and the whole grid. The crops are cut from
    // the sheet in memory and not from the saved file.
    ASSERT_TRUE (screenshots::writePng (enlarged (sheet, { 0, 0, width, stripTop }, 2), sibling ("_grid_x2.png")));
    const auto stripHeight = placedTop - stripTop;
    // The sheet is cut at half its width, 490 of 980, so a button lying across the middle is split
    // between the two files.
    ASSERT_TRUE (screenshots::writePng (enlarged (sheet, { 0, stripTop, width / 2, stripHeight }, 3), sibling ("_left_x3.png")));
    ASSERT_TRUE (screenshots::writePng (enlarged (sheet, { width / 2, stripTop, width / 2, stripHeight }, 3), sibling ("_right_x3.png")));
    ASSERT_TRUE (screenshots::writePng (enlarged (sheet, { 0, placedTop, width, height - placedTop }, 2), sibling ("_placed_x2.png")));
}
