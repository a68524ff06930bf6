// Opening and closing the smart-operations panel. Its open flag and its preview session belong to
// the processor, so both outlive this editor; the refresh keeps the surface locked meanwhile.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/SarnivoTemplateAudioProcessor.h"

void SarnivoTemplateAudioProcessorEditor::beginPanelPreview()
{
    auto& preview = templateProcessor.smartPanelPreview;

    // Opened here only for a panel that opens fresh (or whose flag was set without one); a
    // resumed panel finds the session open with the values from before its first preview.
    preview.open();
    smartActionPanel.snapshot = preview.getSnapshot();
    smartActionPanel.preview = &preview;
    paramController->setUndoEnabled (false);
}

void SarnivoTemplateAudioProcessorEditor::openSmartPanel()
{
    smartOpsButton.setToggleState (false, juce::dontSendNotification);

    if (isPanelOpen())
        return;

    *panelOpenFlag = true;

    // The top bar, the panel and the darkness bands; the refresh repeats it on every tick.
    lockForOpenPanel (true);

    if (! background.panelOpen)
    {
        background.panelOpen = true;
        background.repaint();
    }

    beginPanelPreview();
    templateProcessor.learnController.requestEqCurveUpdate();
    smartActionPanel.storeSettings();
    // Its first picture already shows the status, not the controls as built until the next tick.
    smartActionPanel.updateStatus();

    lastPanelOpenState = true;
    updateEditorSize();
}

void SarnivoTemplateAudioProcessorEditor::smartActionFinished (SmartActionComponent* panel)
{
    if (panel != &smartActionPanel || ! isPanelOpen())
        return;

    smartActionPanel.setVisible (false);

    for (auto* control : std::initializer_list<juce::Component*> { &copyAToBButton, &copyBToAButton, &stateAButton, &stateBButton,
                                                                   &undoButton, &redoButton, &previousPresetButton,
                                                                   &nextPresetButton, &presetBox, &smartOpsButton })
        control->setEnabled (true);

    darknessLayer.setVisible (false);

    if (background.panelOpen)
    {
        background.panelOpen = false;
        background.repaint();
    }

    auto& learn = templateProcessor.learnController;

    if (showReferenceCurve && learn.hasReference() && learn.hasLearnedInput() && ! learn.isLearnedInputTooLow())
    {
        learn.getLearnedInput (learnedInputDb);
        templateProcessor.sendControl (3, {});
    }

    // A preview never outlives its panel: one that the panel left unsettled goes back to the
    // values from before it. The host then hears the values the panel left.
    templateProcessor.smartPanelPreview.cancel();
    smartActionPanel.preview = nullptr;
    templateProcessor.notifyHostOfChangedParameters();

    *panelOpenFlag = false;
    lastPanelOpenState = false;
    updateEditorSize();
}
