// The product editor's hover-help areas: the surface's controls, or the smart-operations panel's
// while it is open, then the four top-bar controls of the product. They are registered again at
// every refresh, so they follow the layout, the scale and the panel without bookkeeping.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "ui/overlays/DynamicHelpOverlay.h"

namespace
{
/** A control's bounds in editor coordinates (its parent lies at the editor's origin). */
juce::Rectangle<int> boundsInEditor (const juce::Component& editor, const juce::Component& control)
{
    // A control without a parent, or one placed directly in the editor, already has bounds in the
    // right space. Deeper ones are converted from their parent's space, so a container that has
    // moved inside the editor carries its controls' areas along.
    const auto* parent = control.getParentComponent();
    return parent == nullptr || parent == &editor ? control.getBounds() : editor.getLocalArea (parent, control.getBounds());
}

/** Grows or shrinks a rectangle; a width or height that would become negative is 0. */
juce::Rectangle<int> adjusted (juce::Rectangle<int> r, int x, int y, int w, int h)
{
    // The corner shift and the size change are separate, so a shift to the left needs extra width
    // to keep the right edge in place. A 23 x 15 control at (10, 10) adjusted by (-3, -3, 4, 4)
    // becomes 27 x 19 at (7, 7): three pixels more on the left, one on the right.
    return { r.getX() + x, r.getY() + y, juce::jmax (0, r.getWidth() + w), juce::jmax (0, r.getHeight() + h) };
}

/** The smallest rectangle holding both; an empty one leaves the other as it is. */
juce::Rectangle<int> united (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    // Sizes below 1 count as empty, negative ones included. When both are empty the second comes
    // back unchanged.
    if (a.getWidth() < 1 || a.getHeight() < 1)
        return b;
    if (b.getWidth() < 1 || b.getHeight() < 1)
        return a;
    return a.getUnion (b);
}
} // namespace

// Bounds are read at the moment of the call and handed on as plain rectangles, so the layout has
// to be finished first. An area does not follow a control that moves later.
void SarnivoTemplateAudioProcessorEditor::registerHelpAreas (DynamicHelpOverlay* overlay)
{
    // The base class is called before the null check and so receives a null overlay too; only the
    // product's own areas are skipped then.
    SarnivoEditor::registerHelpAreas (overlay);

    if (overlay == nullptr)
        return;

    const auto at = [this] (const juce::Component& c) { return boundsInEditor (*this, c); };
    const auto add = [overlay] (juce::Rectangle<int> r, const char* key, HelpTipPlacement placement, int flag = -1) {
        overlay->addHelpArea (r, key, placement, flag);
    };
    // Rounds halves upwards: 30 at scale 1.25 is 37.5 and gives 38.
    const auto R = [this] (float v) { return (int) std::floor (v * uiScale + 0.5f); };

    const auto below = HelpTipPlacement::below, left = HelpTipPlacement::left, above = HelpTipPlacement::above,
               right = HelpTipPlacement::right, automatic = HelpTipPlacement::automatic;

    // The two branches exclude each other: with the panel open none of the surface's controls gets
    // an area of its own, and the darkness over them answers with a single one.
    if (isPanelOpen())
    {
        auto& panel = smartActionPanel;
        const auto panelArea = [&] (const juce::Component& c, const char* key, HelpTipPlacement placement) {
            add (at (c), key, placement, 0);
        };

        panelArea (darknessLayer, "SOlockedArea", left);
        panelArea (panel.learnButton, "SOLearnButton", right);
        panelArea (panel.applyButton, "SOApplyButton", above);
        panelArea (panel.cancelButton, "SOCancelButton", above);
        panelArea (panel.referenceButton, "SOReferenceButton", above);
        panelArea (panel.saveReferenceButton, "SOSaveReferenceButton", above);
        panelArea (panel.operationButton, "SOOperationButton", above);

        // The operation's own controls come and go with the chosen operation.
        const std::pair<const juce::Component*, const char*> optional[] = { { &panel.lowestFreqSlider, "SORangeFrom" },
                                                                             { &panel.highestFreqSlider, "SORangeTo" },
                                                                             { &panel.amountSlider, "SOAmount" },
                                                                             { &panel.matchLoudnessButton, "SOMatchLoudness" } };

        // isShowing() also asks the parents, so a control counts only while the panel itself is
        // visible.
        for (const auto& [control, key] : optional)
            if (control->isShowing())
                panelArea (*control, key, above);

        // One area over the whole row of target switches, hidden ones between included.
        if (! panel.targetButtons.isEmpty() && panel.targetButtons.getFirst()->isShowing())
            add (united (at (*panel.targetButtons.getFirst()), at (*panel.targetButtons.getLast())), "SOBands", above, 0);
    }
    else
    {
        // The margins in these helpers are plain pixels, the same at every scale.
        const auto frame = [&] (const juce::Component& c) { return adjusted (at (c), -3, -3, 4, 4); };
        // Reaches 21 pixels above the control and, since the height grows by 28, 7 below it.
        const auto knob = [&] (const juce::Component& c) { return adjusted (at (c), 0, -21, 0, 28); };
        // Reaches 27 pixels above and 9 below. The width always grows by 4, so dx decides where it
        // goes: -4 puts it all on the left, -2 splits it evenly.
        const auto bandKnob = [&] (const juce::Component& c, int dx) { return adjusted (at (c), dx, -27, 4, 36); };
        const auto pair = [&] (const juce::Component& a, const juce::Component& b) { return united (at (a), at (b)); };

        add (united (pair (eqModelSelector, eqModelPreviousButton), at (eqModelNextButton)), "eqModel", above);
        add (adjusted (at (eqSatButton), -2, -2, 4, 4), "eqSat", above);
        add (knob (hpFreqKnob), "hpFreq", above);
        add (adjusted (pair (hpBumpButton, hpNormalButton), -3, -3, 4, 4), "hpShape", above);
        add (frame (hpBypassButton), "hpOnOff", above);
        add (knob (tiltFreqKnob), "tiltFreq", above);
        add (knob (tiltGainKnob), "tiltGain", above);
        add (adjusted (pair (tiltNormalButton, tiltVShapeButton), -3, -3, 4, 4), "tiltShape", above);
        add (frame (tiltBypassButton), "tiltOnOff", above);
        add (knob (lpFreqKnob), "lpFreq", above);
        add (adjusted (pair (lpSmoothButton, lpSteepButton), -3, -3, 4, 4), "lpShape", above);
        add (frame (lpBypassButton), "lpOnOff", above);

        add (frame (highBypassButton), "highBandOnOff", automatic);
        add (bandKnob (highFreqKnob, -4), "highBandFreq", automatic);
        add (bandKnob (highGainKnob, -2), "highBandGain", automatic);
        add (pair (highBellButton, highShelfButton), "highBandShape", automatic);
        add (frame (midBypassButton), "midBandOnOff", automatic);
        add (bandKnob (midFreqKnob, -4), "midBandFreq", automatic);
        add (bandKnob (midGainKnob, -4), "midBandGain", automatic);
        add (pair (midBellButton, midNarrowBellButton), "midBandShape", automatic);
        add (frame (lowBypassButton), "lowBandOnOff", automatic);
        add (frame (lowLagButton), "lowBandLag", automatic);
        add (bandKnob (lowFreqKnob, -4), "lowBandFreq", automatic);
        add (bandKnob (lowGainKnob, -2), "lowBandGain", automatic);
        add (pair (lowBellButton, lowShelfButton), "lowBandShape", automatic);
        // Only the selector gets the knob margin; the arrows below it are joined as they are. At
        // scale 1 the area runs from 21 pixels above the selector's top to 44 below it, which is
        // exactly where the drive slider's area begins (65 - 21).
        add (united (united (knob (outStageSelector), at (outStageNextButton)), at (outStagePreviousButton)), "outSat", automatic);

        add (at (autoGainButton), "autoGain", right);
        add (frame (clipLed), "outGainTrim", right);
        add (knob (outDriveSlider), "outSatDrive", right);
        add (knob (outGainKnob), "outGain", right);
        add (at (hideBottomBarButton), "hideBottomBarButton", right);
        add (at (displayButton), "frequencyMagnitude", below);

        if (displayButton.getToggleState())
        {
            const auto display = at (magnitudeDisplay);
            // The rounded margin is doubled, rather than the double being rounded, so both sides
            // grow equally: at scale 1.25 by 5 pixels left and right and 10 above and below.
            add (adjusted (at (analyserSelector), -R (4.0f), -R (8.0f), 2 * R (4.0f), 2 * R (8.0f)), "frequencyMagnitudeAnalyzer", below);
            // This strip lies inside the display's area, which is added after it.
            add ({ display.getX(), display.getY(), R (30.0f), display.getHeight() }, "leftRuler", above, 0);
            add (display, "frequencyMagnitudeDisplay", above);
        }
    }

    // Outside the branch, so these four are registered whether the panel is open or not.
    add (at (smartOpsButton), "learn", below);
    add (at (qualitySelector), "qualityMode", below);
    add (at (modeSelector), "processMode", below);
    add (at (bypassButton), "bypass", below);
}
