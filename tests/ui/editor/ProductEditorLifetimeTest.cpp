// An editor closed while everything it can open shows: the smart-operations panel, a panel menu,
// a menu of the display and a dialog. Nothing of it stays behind on the desktop or in the modal
// stack, and under the leak checker no memory of it does.

#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/WindowOverlay.h"

#include <gtest/gtest.h>

namespace
{
int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

class ProductEditorLifetime : public editortest::SarnivoEditorTest
{
};
} // namespace

TEST_F (ProductEditorLifetime, TwentyEditorsClosedWithThePanelMenusAndADialogOpenLeaveNothingBehind)
{
    auto& desktop = juce::Desktop::getInstance();
    const int desktopBefore = desktop.getNumComponents();
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = std::make_unique<editortest::ProductEditor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->onTimerTick();

        editor->smartOpsButton.setToggleState (true, juce::dontSendNotification);
        editor->buttonClicked (&editor->smartOpsButton);
        ASSERT_TRUE (editor->smartActionPanel.isVisible());

        // A panel menu, then the display's range menu over it, then a dialog.
        auto& panel = editor->smartActionPanel;
        panel.showPanelMenu (panel.buildOperationMenu(), panel.operationButton, [] (int) {});
        auto& display = editor->magnitudeDisplay;
        display.mouseUp (controlevents::at (display, { 3.0f, 50.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        auto* overlay = new WindowOverlay ("Empty dialog");
        overlay->setSize (300, 120);
        editor->showOverlay (overlay);
        editor->onTimerTick();
        testenv::pumpMessagesUntil ([] { return modalCount() >= 2; }, 2000);
        EXPECT_GE (modalCount(), 2) << "the menus show";
        EXPECT_NE (editor->getDialog(), nullptr);

        editor.reset();
        testenv::drainPendingMessages();
    }

    testenv::pumpMessagesUntil ([] { return modalCount() == 0; }, 2000);
    EXPECT_EQ (modalCount(), 0);
    EXPECT_EQ (desktop.getNumComponents(), desktopBefore);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}
