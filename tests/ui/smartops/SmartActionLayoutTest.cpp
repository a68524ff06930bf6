// Where the smart-operations panel puts its children at the three interface scales, what it
// paints under them, and what a change of scale does.

#include "PanelFixture.h"
#include "ScriptableLearnController.h"
#include "analysis/FrequencyGrids.h"
#include "support/TestEnvironment.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/smartops/SmartActionComponent.h"

#include <gtest/gtest.h>

#include <cmath>

// The file's own names stay its own when it is compiled in a batch with others.
namespace smartActionLayoutTest
{

using smartopstest::ScriptableLearnController;

namespace
{
class SmartActionLayoutTest : public editortest::SarnivoEditorTest
{
public:
    /** A panel at the scale, sized as the editor sizes it. */
    std::unique_ptr<SmartActionComponent> makePanel (float scale)
    {
        auto panel = std::make_unique<SmartActionComponent> (&learn, &processor.paramController);
        panel->setScale (scale);
        panel->setBounds (0, 0, (int) std::floor (383.0f * scale + 0.5f), heightAt (scale));
        return panel;
    }

    static int heightAt (float scale) { return scale == 1.5f ? 903 : (scale == 1.25f ? 753 : 602); }

    ScriptableLearnController learn { processor };
};

using Box = juce::Rectangle<int>;
} // namespace

//==============================================================================
TEST_F (SmartActionLayoutTest, ChildrenSitAtTheirBoundsAtEachScale)
{
    struct Row
    {
        const char* name;
        Box at100, at125, at150;
    };
    const Row rows[] = {
        { "learn", { 145, 214, 181, 31 }, { 181, 268, 226, 39 }, { 218, 321, 272, 47 } },
        { "apply", { 228, 557, 140, 31 }, { 285, 697, 175, 39 }, { 342, 835, 210, 47 } },
        { "cancel", { 146, 557, 79, 31 }, { 183, 697, 99, 39 }, { 219, 835, 119, 47 } },
        { "plot", { 20, 43, 340, 152 }, { 25, 53, 425, 190 }, { 30, 64, 510, 228 } },
        { "backdrop", { 7, 31, 368, 178 }, { 8, 38, 460, 222 }, { 10, 46, 552, 267 } },
        { "spinner", { 166, 95, 48, 48 }, { 207, 118, 60, 60 }, { 249, 142, 72, 72 } },
        // The sum 70 s + y0 is truncated once: 87.5 + 35 gives 122 at 1.25.
        { "status", { 14, 98, 360, 30 }, { 17, 122, 450, 37 }, { 21, 147, 540, 45 } },
        { "reference", { 145, 255, 198, 23 }, { 181, 319, 248, 29 }, { 218, 383, 297, 35 } },
        { "input marker", { 18, 225, 10, 10 }, { 23, 281, 13, 13 }, { 27, 338, 15, 15 } },
    };

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto panel = makePanel (scale);
        // In the order of the rows above.
        const juce::Component* children[] = { &panel->learnButton,     &panel->applyButton, &panel->cancelButton,
                                               &panel->plot,            &panel->plotBackground, &panel->busySpinner,
                                               &panel->statusLabel,     &panel->referenceButton, &panel->inputMarker };
        for (size_t i = 0; i < std::size (rows); ++i)
        {
            const auto& r = rows[i];
            const auto& expected = scale == 1.0f ? r.at100 : (scale == 1.25f ? r.at125 : r.at150);
            EXPECT_EQ (children[i]->getBounds(), expected) << r.name << " at " << scale;
        }
    }
}

TEST_F (SmartActionLayoutTest, TargetTogglesFollowTheSectionNamesWithHalfGapsForSeparators)
{
    struct Case
    {
        juce::StringArray names;
        std::vector<int> xs;
    };
    const Case cases[] = {
        { { "LF", "MF", "HF", "Tilt", "", "HP", "LP" }, { 146, 168, 190, 212, 244, 266 } },
        // No gap at the start of the row, however many separators stand there.
        { { "", "", "LF", "MF" }, { 146, 168 } },
        { { "LF", "", "", "HP" }, { 146, 188 } },
    };

    for (const auto& c : cases)
    {
        learn.sectionNames = c.names;
        auto panel = makePanel (1.0f);
        ASSERT_EQ (panel->targetButtons.size(), (int) c.xs.size()) << c.names.joinIntoString (",");
        for (size_t i = 0; i < c.xs.size(); ++i)
            EXPECT_EQ (panel->targetButtons[(int) i]->getBounds(), Box (c.xs[i], 347, 20, 43))
                << c.names.joinIntoString (",") << " #" << i;
    }
}

TEST_F (SmartActionLayoutTest, TheTargetRowMovesBelowTheControlsTheOperationShows)
{
    learn.operationControls[0] = { true, true, true, true };  // range, amount and loudness
    learn.operationControls[1] = { false, false, true, false }; // amount only
    learn.operationControls[3] = { false, false, false, false };
    learn.operationControls[-1] = { true, true, true, true };

    const std::pair<int, int> cases[] = { { 3, 347 }, { 1, 477 }, { 0, 497 }, { -1, 497 } };
    auto panel = makePanel (1.0f);
    for (const auto& [operation, y] : cases)
    {
        panel->selectedOperation = operation;
        panel->resized();
        EXPECT_EQ (panel->bandsLabel.getY(), y) << operation;
        EXPECT_EQ (panel->bandsMarker.getY(), y + 5) << operation;
        EXPECT_EQ (panel->targetButtons[0]->getY(), y) << operation;
    }
}

TEST_F (SmartActionLayoutTest, KnobsGetEditableValueBoxesAndTheLayersTheirOutlines)
{
    const std::tuple<float, int, int, float> cases[] = { { 1.0f, 55, 21, 1.8f }, { 1.25f, 69, 26, 2.25f }, { 1.5f, 83, 32, 2.7f } };
    for (const auto& [scale, boxWidth, boxHeight, outline] : cases)
    {
        auto panel = makePanel (scale);
        for (auto* knob : { &panel->lowestFreqSlider, &panel->highestFreqSlider, &panel->amountSlider })
        {
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
            EXPECT_TRUE (knob->isTextBoxEditable());
            EXPECT_EQ (knob->getTextBoxWidth(), boxWidth) << scale;
            EXPECT_EQ (knob->getTextBoxHeight(), boxHeight) << scale;
        }
        EXPECT_FLOAT_EQ (panel->processedInputLayer.getStrokeThickness(), outline);
        EXPECT_EQ (panel->processedInputLayer.getStrokeColour(), juce::Colour (0xFFCC0066u));
        EXPECT_EQ (panel->referenceLayer.getStrokeColour(), juce::Colour (0x66999999u));
        EXPECT_EQ (panel->learnedInputLayer.getStrokeColour(), juce::Colour (0xFF0099FFu));
        EXPECT_EQ (panel->inputSpectrumLayer.getStrokeColour(), juce::Colour (0x99FFFFFFu));
        EXPECT_EQ (panel->inputSpectrumLayer.getFadeInWidth(), (int) (50.5f * scale)) << scale;
        EXPECT_EQ (panel->learnedInputLayer.getFadeInWidth(), 0);
    }
}

TEST_F (SmartActionLayoutTest, AnEqualScaleChangesNothingAndOtherScalesPickTheirBackdrop)
{
    auto panel = makePanel (1.0f);
    const auto image = panel->plotBackground.getImage();
    const auto learnBounds = panel->learnButton.getBounds();

    panel->setScale (1.0f);
    EXPECT_EQ (panel->plotBackground.getImage(), image); // the same pixel data, not a new copy
    EXPECT_FLOAT_EQ (panel->panelLookAndFeel.getScale(), 1.0f);

    // The scale alone lays nothing out: the editor's new bounds do.
    panel->setScale (2.0f);
    EXPECT_EQ (panel->learnButton.getBounds(), learnBounds);
    EXPECT_EQ (panel->plotBackground.getImage(), image); // any other scale shows the 1.0 drawing
    for (auto* look : std::initializer_list<ScalableLookAndFeel*> {
             &panel->panelLookAndFeel, &panel->symbolLookAndFeel, &panel->verticalCheckboxLookAndFeel,
             &panel->glasButtonLookAndFeel, &panel->nakedLookAndFeel, &panel->nakedBigLookAndFeel,
             &panel->bigRotarySliderLookAndFeel, &panel->smallRotarySliderLookAndFeel })
        EXPECT_FLOAT_EQ (look->getScale(), 2.0f);

    panel->setBounds (0, 0, 766, 1204);
    EXPECT_EQ (panel->learnButton.getBounds(), Box (291, 430, 363, 63));

    // Each size is drawn once and shared between panels and scale changes.
    panel->setScale (1.25f);
    const auto at125 = panel->plotBackground.getImage();
    EXPECT_EQ (at125.getHeight(), 223);
    auto other = makePanel (1.25f);
    EXPECT_EQ (other->plotBackground.getImage(), at125);
}

TEST_F (SmartActionLayoutTest, PaintingShowsTheFillEdgesTitleAndSeparator)
{
    auto panel = makePanel (1.0f);
    for (auto* child : panel->getChildren())
        child->setVisible (false);

    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    const auto at = [&image] (int x, int y) { return image.getPixelAt (x, y).getARGB(); };
    // The renderer's line coverage may fall a hair short of full.
    const auto near = [&image] (int x, int y, juce::uint32 argb)
    {
        const auto c = image.getPixelAt (x, y);
        const juce::Colour e (argb);
        return std::abs (c.getRed() - e.getRed()) <= 2 && std::abs (c.getGreen() - e.getGreen()) <= 2
               && std::abs (c.getBlue() - e.getBlue()) <= 2;
    };

    EXPECT_EQ (at (200, 400), 0xFF272727u); // background
    EXPECT_TRUE (near (0, 300, 0xFF343434u));   // left edge
    EXPECT_TRUE (near (382, 300, 0xFF343434u)); // right edge
    EXPECT_TRUE (near (200, 601, 0xFF343434u)); // bottom edge
    EXPECT_EQ (at (200, 0), 0xFF272727u);   // no top edge
    EXPECT_TRUE (near (100, 292, 0xFF000000u)); // the separator's dark line at 265 + 28 - 0.5
    EXPECT_TRUE (near (100, 293, juce::Colour (0xFF272727u).interpolatedWith (juce::Colours::white, 0x19 / 255.0f).getARGB()));
    EXPECT_EQ (at (10, 292), 0xFF272727u);  // it starts 15 pixels in

    // The title is white text left of x = 14 + its width, on the baseline 28.
    int white = 0;
    for (int y = 5; y < 28; ++y)
        for (int x = 14; x < 250; ++x)
            white += at (x, y) == 0xFFFFFFFFu ? 1 : 0;
    EXPECT_GT (white, 100);
    for (int x = 0; x < 383; ++x)
        EXPECT_NE (at (x, 31), 0xFFFFFFFFu) << x; // nothing white below the baseline's descent-free caps
}

// At 125 % and 150 % the separator falls between pixel rows: it is drawn on whole rows, a fully
// dark one over a light one, never two half-dark rows.
TEST_F (SmartActionLayoutTest, TheSeparatorLiesOnWholePixelRowsAtEveryScale)
{
    for (const float scale : { 1.25f, 1.5f })
    {
        auto panel = makePanel (scale);
        for (auto* child : panel->getChildren())
            child->setVisible (false);

        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
        const int darkRow = (int) std::floor (265.0f * scale + (float) (int) (28.5f * scale) - 0.5f);
        const int x = panel->getWidth() / 2;

        EXPECT_LE (image.getPixelAt (x, darkRow).getRed(), 2) << scale;
        EXPECT_GT (image.getPixelAt (x, darkRow + 1).getRed(), 0x27) << scale;
        EXPECT_EQ (image.getPixelAt (x, darkRow - 1).getARGB(), 0xFF272727u) << scale;
        EXPECT_EQ (image.getPixelAt (x, darkRow + 2).getARGB(), 0xFF272727u) << scale;
    }
}

//==============================================================================
namespace
{
using smartopstest::findMenuWindow;

juce::PopupMenu twoItems()
{
    juce::PopupMenu menu;
    menu.addItem (1, "Match Reference");
    menu.addSeparator();
    menu.addItem (2, "Deresonate", true, true);
    return menu;
}
} // namespace

TEST_F (SmartActionLayoutTest, AMenuKeepsThePanelLookAfterThePanelIsGone)
{
    auto panel = makePanel (1.5f);
    panel->addToDesktop (0);
    panel->setVisible (true);

    int results = 0;
    panel->showPanelMenu (twoItems(), panel->operationButton, [&results] (int) { ++results; });
    ASSERT_TRUE (testenv::pumpMessagesUntil ([] { return findMenuWindow() != nullptr; }, 2000));

    panel.reset();
    auto* window = findMenuWindow();
    ASSERT_NE (window, nullptr);
    auto* look = dynamic_cast<SmartActionLF*> (&window->getLookAndFeel());
    ASSERT_NE (look, nullptr);
    EXPECT_FLOAT_EQ (look->getScale(), 1.5f);

    // Painting the menu with its panel gone draws with the look the menu holds.
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (window->getWidth() / 2, window->getHeight() - 3).getARGB(), 0xFF323232u);

    juce::PopupMenu::dismissAllActiveMenus();
    testenv::pumpMessagesUntil ([] { return findMenuWindow() == nullptr; }, 2000);
    EXPECT_EQ (findMenuWindow(), nullptr);
    EXPECT_EQ (results, 0); // nobody left to hear it
}

TEST_F (SmartActionLayoutTest, MenuRowsFollowTheScaleAndSeparatorsTheStandardHeight)
{
    // The panel asks for 24/30/36-pixel rows; items keep the look's own height, separators take half.
    const struct
    {
        float scale;
        int item, separator;
    } cases[] = { { 1.0f, 21, 12 }, { 1.25f, 26, 15 }, { 1.5f, 32, 18 } };

    for (const auto& c : cases)
    {
        auto panel = makePanel (c.scale);
        panel->addToDesktop (0);
        panel->setVisible (true);
        auto* own = panel.get();
        const auto menuWindow = [own]() -> juce::Component*
        {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* w = desktop.getComponent (i); w != nullptr && w != own && w->getNumChildComponents() >= 3
                                                         && dynamic_cast<SmartActionLF*> (&w->getLookAndFeel()) != nullptr)
                    return w;
            return nullptr;
        };

        panel->showPanelMenu (twoItems(), panel->operationButton, [] (int) {});
        ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return menuWindow() != nullptr; }, 2000)) << c.scale;

        std::vector<int> heights;
        for (auto* row : menuWindow()->getChildren())
            heights.push_back (row->getHeight());
        EXPECT_EQ (heights, (std::vector<int> { c.item, c.separator, c.item })) << c.scale;

        juce::PopupMenu::dismissAllActiveMenus();
        testenv::pumpMessagesUntil ([&] { return menuWindow() == nullptr; }, 2000);
    }
}

TEST_F (SmartActionLayoutTest, AMenuResultReachesTheLivePanelWhichLaysItselfOutAgain)
{
    learn.operationControls[-1] = { true, true, true, true };
    learn.operationControls[1] = { false, false, false, false };
    auto panel = makePanel (1.0f);
    ASSERT_EQ (panel->bandsLabel.getY(), 497);
    panel->addToDesktop (0);
    panel->setVisible (true);

    int chosen = -1;
    auto* p = panel.get();
    panel->showPanelMenu (twoItems(), panel->operationButton,
                          [&chosen, p] (int result)
                          {
                              chosen = result;
                              p->selectedOperation = 1;
                          });
    ASSERT_TRUE (testenv::pumpMessagesUntil ([] { return findMenuWindow() != nullptr; }, 2000));

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&chosen] { return chosen != -1; }, 2000));
    EXPECT_EQ (chosen, 0);
    EXPECT_EQ (panel->bandsLabel.getY(), 347); // laid out for the operation the callback chose
}

//==============================================================================
TEST_F (SmartActionLayoutTest, CurvesWithoutDataAtTheTopRunOnToTheDisplaysEdge)
{
    // Learned from audio at 44.1 kHz: the bands above 22,050 Hz hold no data, and the band that
    // 22,050 Hz cuts holds part of its power only.
    const auto& grid = LearnGrid::shared();
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    learn.learnFrequencies = grid.getFrequencies();
    size_t cut = 0;

    for (size_t i = 0; i < learn.learnedInput.size(); ++i)
    {
        const bool empty = grid.getFrequency ((int) i) * std::exp (-0.5 * grid.getStep()) > 22050.0;
        cut = ! empty ? i : cut;
        learn.learnedInput[i] = empty ? -200.0 : -30.0;
        learn.reference[i] = empty ? -200.0 : -20.0;
    }
    learn.learnedInput[cut] = -36.0;
    learn.reference[cut] = -26.0;

    auto panel = makePanel (1.0f);
    panel->refreshFromController();

    for (auto* layer : { &panel->learnedInputLayer, &panel->referenceLayer })
    {
        const auto& pixels = layer->getPixelCurve();
        ASSERT_FALSE (pixels.empty());
        EXPECT_TRUE (layer->isVisible());

        // Flat to the last column: no drop at the end, nor a step where the data ends.
        EXPECT_NEAR (pixels.back(), pixels[pixels.size() / 2], 1.0f);
        EXPECT_NEAR (pixels[pixels.size() * 9 / 10], pixels[pixels.size() / 2], 1.0f);
        EXPECT_LT (pixels.back(), (float) layer->getHeight());
    }
}

TEST_F (SmartActionLayoutTest, TheLiveSpectrumWhileLearningRunsOnToTheDisplaysEdge)
{
    // Measured at 44.1 kHz: the analyser's floor above 22,050 Hz, and the band that 22,050 Hz
    // cuts holds part of its power only.
    const auto& grid = DisplayGrid::shared();
    ASSERT_EQ (grid.size(), learn.displayPoints);
    learn.displayFrequencies = grid.getFrequencies();
    int cut = -1;

    for (int i = 0; i < grid.size(); ++i)
    {
        const bool empty = grid.getFrequency (i) * std::exp (-0.5 * grid.getStep()) > 22050.0;
        cut = ! empty ? i : cut;
        learn.displaySpectrum[(size_t) i] = empty ? -100.0 : -30.0;
    }
    learn.displaySpectrum[(size_t) cut] = -36.0;

    learn.learning = true;
    learn.displaySpectrumFresh = true;
    auto panel = makePanel (1.0f);
    panel->updateStatus();

    const auto& layer = panel->inputSpectrumLayer;
    const auto& pixels = layer.getPixelCurve();
    ASSERT_FALSE (pixels.empty());
    EXPECT_TRUE (layer.isVisible());

    // Flat to the last column: no drop at the end, nor a step where the data ends.
    EXPECT_NEAR (pixels.back(), pixels[pixels.size() / 2], 1.0f);
    EXPECT_NEAR (pixels[pixels.size() * 9 / 10], pixels[pixels.size() / 2], 1.0f);
    EXPECT_LT (pixels.back(), (float) layer.getHeight());
}

TEST_F (SmartActionLayoutTest, TheLearnedPanelWithMatchReferenceLooksWhole)
{
    learn.learnedInputAvailable = true;
    learn.referenceAvailable = true;
    for (size_t i = 0; i < learn.learnedInput.size(); ++i)
    {
        learn.learnedInput[i] = -24.0 - 8.0 * std::sin ((double) i * 0.2);
        learn.reference[i] = -20.0 - 0.15 * (double) i;
    }
    learn.operationControls[0] = { true, true, true, true };

    // Where to leave the pictures for a person to look at; none are written without it.
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FERROWIN_PANEL_PICTURES", {});

    for (const float scale : { 1.0f, 1.25f, 1.5f })
    {
        auto panel = makePanel (scale);
        panel->selectedOperation = 0;
        panel->operationButton.setButtonText ("Match Reference");
        panel->referenceButton.setButtonText ("Reference mix of the album master - final.wav");
        panel->statusLabel.setText ("Input learned", juce::dontSendNotification);
        panel->statusDetailLabel.setText ("Choose an operation and press Apply", juce::dontSendNotification);
        for (auto* c : std::initializer_list<juce::Component*> { &panel->lowestFreqSlider, &panel->highestFreqSlider,
                                                                 &panel->amountSlider, &panel->matchLoudnessButton,
                                                                 &panel->fromLabel, &panel->toLabel, &panel->rangeLabel })
            c->setVisible (true);
        panel->resized();
        panel->refreshFromController();

        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
        if (folder.isNotEmpty())
        {
            juce::File file (juce::File (folder).getChildFile ("smart-panel-" + juce::String (scale, 2) + ".png"));
            juce::FileOutputStream out (file);
            if (out.openedOk())
            {
                out.setPosition (0);
                out.truncate();
                juce::PNGImageFormat().writeImageToStream (image, out);
            }
        }

        if (scale == 1.0f)
        {
            // The backdrop's dark screen behind the plot, and the panel grey where no child is.
            const auto screen = image.getPixelAt (30, 180);
            EXPECT_LT (screen.getBrightness(), 0.12f);
            EXPECT_EQ (image.getPixelAt (100, 570).getARGB(), 0xFF272727u);
            EXPECT_EQ (panel->bandsLabel.getY(), 497);
        }
    }
}
} // namespace smartActionLayoutTest
