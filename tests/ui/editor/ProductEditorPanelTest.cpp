// Opening and closing the smart-operations panel: the wider window, the locked surface, undo
// recording, the resumed panel of a new editor, and the values from before the panel, which the
// processor keeps while a preview shows.

#include "core/ProductParameters.h"
#include "support/Screenshots.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace ProductParams;

namespace
{
class ProductPanelTest : public editortest::SarnivoEditorTest
{
public:
    Parameter& parameter (int index) { return processor.paramController.getParamManager().getParameter (index); }

    /** An editor whose clock stands still; the tests run its ticks. */
    std::unique_ptr<editortest::ProductEditor> openEditor()
    {
        auto e = std::make_unique<editortest::ProductEditor> (processor);
        e->stopTimerThread();
        e->onTimerTick();
        return e;
    }

    static std::vector<juce::Component*> lockedControls (editortest::ProductEditor& e)
    {
        return { &e.undoButton,   &e.redoButton,        &e.copyAToBButton,   &e.copyBToAButton, &e.stateAButton,
                 &e.stateBButton, &e.previousPresetButton, &e.nextPresetButton, &e.presetBox,     &e.smartOpsButton };
    }
};
} // namespace

//==============================================================================
TEST_F (ProductPanelTest, SmartOpsOpensThePanelWiderWithTheSurfaceLockedAndUndoOff)
{
    auto& controller = processor.paramController;
    controller.setNormalisedValue (lowBandGainParam, 0.7f);
    const auto undoText = controller.getUndoText();
    auto e = openEditor();
    ASSERT_EQ (e->getWidth(), 650);

    e->smartOpsButton.setToggleState (true, juce::dontSendNotification);
    e->buttonClicked (&e->smartOpsButton);

    EXPECT_TRUE (processor.smartPanelOpen);
    EXPECT_FALSE (e->smartOpsButton.getToggleState());
    EXPECT_EQ (e->getWidth(), 1033);
    EXPECT_EQ (e->getHeight(), 602);
    EXPECT_TRUE (e->smartActionPanel.isVisible());
    EXPECT_TRUE (e->darknessLayer.isVisible());
    EXPECT_TRUE (e->background.panelOpen);
    EXPECT_FALSE (controller.isUndoEnabled());
    EXPECT_FLOAT_EQ ((float) e->smartActionPanel.snapshot.values[lowBandGainParam], (float) parameter (lowBandGainParam).getValue());

    for (int tick = 0; tick < 2; ++tick)
    {
        for (auto* control : lockedControls (*e))
            EXPECT_FALSE (control->isEnabled()) << control->getTitle() << " after " << tick << " ticks";

        e->onTimerTick();
    }

    // Edits meanwhile record nothing; a second click does nothing more.
    controller.setNormalisedValue (midBandGainParam, 0.9f);
    e->buttonClicked (&e->smartOpsButton);
    EXPECT_EQ (e->getWidth(), 1033);
    EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.9f);

    // Cancel by a click on the shaded surface: values and recording back, the window as before.
    e->buttonClicked (&e->darknessLayer);
    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_TRUE (controller.isUndoEnabled());
    EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.5f);
    EXPECT_FLOAT_EQ (parameter (lowBandGainParam).getNormalisedValue(), 0.7f);
    EXPECT_EQ (controller.getUndoText(), undoText);
    EXPECT_FALSE (e->smartActionPanel.isVisible());
    EXPECT_FALSE (e->darknessLayer.isVisible());
    EXPECT_FALSE (e->background.panelOpen);
    EXPECT_EQ (e->getWidth(), 650);
    EXPECT_TRUE (e->presetBox.isEnabled());
    EXPECT_TRUE (e->smartOpsButton.isEnabled());

    // The shaded surface is no button while the panel is closed.
    controller.setNormalisedValue (midBandGainParam, 0.9f);
    e->buttonClicked (&e->darknessLayer);
    EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.9f);
}

TEST_F (ProductPanelTest, AReopenedEditorResumesThePanelWithTheValuesFromBeforeIt)
{
    auto& controller = processor.paramController;
    controller.setNormalisedValue (lowBandGainParam, 0.7f);

    {
        auto e = openEditor();
        e->buttonClicked (&e->smartOpsButton);
        controller.setNormalisedValue (lowBandGainParam, 0.4f); // a preview
    }

    // No editor, no preview: the values from before it, and edits meanwhile are undo steps.
    EXPECT_TRUE (processor.smartPanelOpen);
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
    EXPECT_TRUE (controller.isUndoEnabled());
    EXPECT_FLOAT_EQ (parameter (lowBandGainParam).getNormalisedValue(), 0.7f);
    controller.setNormalisedValue (midBandGainParam, 0.2f);
    ASSERT_TRUE (controller.undo());
    EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.5f);
    ASSERT_TRUE (controller.redo());
    ASSERT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.2f);
    const auto afterEdit = controller.getUndoText();

    auto e = openEditor();
    EXPECT_EQ (e->getWidth(), 1033);
    EXPECT_TRUE (e->smartActionPanel.isVisible());
    EXPECT_TRUE (e->darknessLayer.isVisible());
    EXPECT_FALSE (controller.isUndoEnabled());

    for (auto* control : lockedControls (*e))
        EXPECT_FALSE (control->isEnabled()) << control->getTitle();

    EXPECT_FLOAT_EQ ((float) parameter (midBandGainParam).convertToNormalised (e->smartActionPanel.snapshot.values[midBandGainParam]), 0.2f)
        << "the resumed panel starts from the values it finds";

    controller.setNormalisedValue (lowBandGainParam, 0.9f); // its preview
    e->smartActionPanel.cancelOperation();
    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_FLOAT_EQ (parameter (lowBandGainParam).getNormalisedValue(), 0.7f);
    EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.2f);
    EXPECT_TRUE (controller.isUndoEnabled());
    EXPECT_EQ (controller.getUndoText(), afterEdit);
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
}

TEST_F (ProductPanelTest, AStateTheHostRestoresWhileAPreviewShowsStands)
{
    auto& controller = processor.paramController;
    controller.setNormalisedValue (midBandGainParam, 0.6f);
    juce::MemoryBlock hostState;
    processor.getStateInformation (hostState);
    controller.setNormalisedValue (midBandGainParam, 0.3f);

    auto e = openEditor();

    for (const bool apply : { false, true })
    {
        SCOPED_TRACE (apply ? "apply" : "cancel");
        controller.setNormalisedValue (midBandGainParam, 0.3f);
        const auto undoText = controller.getUndoText();
        e->buttonClicked (&e->smartOpsButton);
        controller.setNormalisedValue (midBandGainParam, 0.95f); // a preview

        processor.setStateInformation (hostState.getData(), (int) hostState.getSize());
        EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.6f);

        if (apply)
            e->smartActionPanel.applyOperation();
        else
            e->smartActionPanel.cancelOperation();

        EXPECT_FLOAT_EQ (parameter (midBandGainParam).getNormalisedValue(), 0.6f) << "what the host loaded stands";
        EXPECT_TRUE (controller.isUndoEnabled());
        EXPECT_FALSE (processor.smartPanelPreview.isOpen());
        EXPECT_FALSE (processor.smartPanelOpen);

        if (! apply)
        {
            EXPECT_EQ (controller.getUndoText(), undoText);
        }
    }
}

TEST_F (ProductPanelTest, APanelClosingLeavesNoPreviewBehind)
{
    auto& controller = processor.paramController;
    auto e = openEditor();
    e->buttonClicked (&e->smartOpsButton);
    controller.setNormalisedValue (highBandGainParam, 0.9f);

    // Another panel, or a report while the flag is clear, closes nothing.
    SmartActionComponent stranger (&processor.learnController, &controller);
    e->smartActionFinished (&stranger);
    EXPECT_TRUE (processor.smartPanelOpen);
    EXPECT_TRUE (processor.smartPanelPreview.isOpen());

    // A panel that reports without settling its preview: the values from before it come back.
    e->smartActionFinished (&e->smartActionPanel);
    EXPECT_FALSE (processor.smartPanelOpen);
    EXPECT_FALSE (processor.smartPanelPreview.isOpen());
    EXPECT_TRUE (controller.isUndoEnabled());
    EXPECT_FLOAT_EQ (parameter (highBandGainParam).getNormalisedValue(), 0.5f);
}

TEST_F (ProductPanelTest, OpenPanelPicture)
{
    auto e = openEditor();
    e->buttonClicked (&e->smartOpsButton);

    // Past the opening fade, so that the picture shows the editor as its user sees it.
    for (int tick = 0; tick < 4; ++tick)
        e->onTimerTick();

    const auto picture = e->createComponentSnapshot (e->getLocalBounds());

    // The display's zero line in its full colour: nothing shades the top of the display.
    EXPECT_GT (picture.getPixelAt (700, 133).getBrightness(), 0.8f);

    if (const auto folder = screenshots::folder(); folder != juce::File())
    {
        EXPECT_TRUE (screenshots::writePng (picture, folder.getChildFile ("panel-open_100.png")));
    }
}

// The panel is taller than the surface (by 40, 50 and 60 pixels): the strip under the surface is
// the surface's colour, darkened like the rest of it, never the editor's bare black.
TEST_F (ProductPanelTest, TheStripUnderTheSurfaceIsDrawnAtEveryScale)
{
    struct Case
    {
        float scale;
        int surfaceHeight; // the window's height with the display and without the panel
    };

    for (const auto c : { Case { 1.0f, 562 }, Case { 1.25f, 703 }, Case { 1.5f, 843 } })
    {
        auto e = openEditor();
        e->setUIScale (c.scale);
        e->buttonClicked (&e->smartOpsButton);

        for (int tick = 0; tick < 4; ++tick)
            e->onTimerTick();

        ASSERT_GT (e->getHeight(), c.surfaceHeight) << c.scale;
        const auto picture = e->createComponentSnapshot (e->getLocalBounds());
        const int panelWidth = e->smartActionPanel.getWidth();

        // The window's last rows hold the surface's bottom edge line.
        for (int y = c.surfaceHeight; y < e->getHeight() - 3; y += 3)
            for (const int x : { panelWidth + 5, (panelWidth + e->getWidth()) / 2, e->getWidth() - 5 })
                EXPECT_NE (picture.getPixelAt (x, y).getARGB(), 0xff000000u) << c.scale << " at " << x << ", " << y;

        e->smartActionFinished (&e->smartActionPanel);
    }
}

