// The product editor's size rules and layout at the three interface scales.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "ui/frame/FontStore.h"

using namespace ProductParams;

namespace
{
/** Sizes fixed per scale rather than scaled from one design length. */
struct FixedSizes
{
    // The tables in fixedSizesFor() fill these fields by position, so a field that is moved or
    // inserted here needs the same change in all three rows.
    int bandKnobWidth, bandKnobHeight;
    // Also the height of the output selector and of the drive slider.
    int switchWidth, switchHeight;
    int sectionSwitchWidth, sectionSwitchHeight;
    // Distance from the top of one switch of a filter pair to the top of the other, and the height
    // of the bypass button. It equals switchHeight at scales 1 and 1.25; at 1.5 it is 32 against
    // 31, which leaves a gap of one pixel.
    int pairStep;
    int outputSelectorWidth;
    int ledSize;
    int bypassWidth;
};

// These are not plain multiples: the band knob's height of 90 would give 112.5 at scale 1.25 but
// is 111, and the output selector's width of 56 would give 84 at 1.5 but is 80.
FixedSizes fixedSizesFor (float scale)
{
    // Comparing floats exactly works because 1.25 and 1.5 have exact binary forms. Every other
    // scale gets the sizes of scale 1.
    if (scale == 1.25f)
        return { 88, 111, 33, 26, 29, 19, 26, 70, 32, 65 };

    if (scale == 1.5f)
        return { 105, 134, 40, 31, 34, 22, 32, 80, 39, 78 };

    return { 70, 90, 27, 21, 23, 15, 21, 56, 26, 52 };
}
} // namespace

// The size of the surface alone, without the panel's width. At scale 1 the height below the top
// bar is 328 + 20 = 348 with the display hidden and 348 + 186 = 534 with it shown; hiding the
// bottom bar takes 126 off either.
juce::Rectangle<int> SarnivoTemplateAudioProcessorEditor::getPreferredEditorSize() const
{
    const bool display = parameter (showFreqMagnitudeParam).getBoolValue();
    const bool hiddenBar = parameter (hideBottomBarParam).getBoolValue();
    const bool open = isPanelOpen();

    int h = topBarHeight + (uiScale == 1.25f ? 410 : uiScale == 1.5f ? 492 : 328);

    // An open panel keeps the bottom bar's height even when the bar is set to hidden.
    if (hiddenBar && ! open)
        h -= scaled (126.0f);

    // The same 186 by which resized() moves the controls down for the display (206 instead of 20).
    // Changing one without the other would cut off the bottom of the surface or leave a gap there.
    if (display || open)
        h += scaled (190.0f) - scaled (4.0f);

    h += scaled (20.0f);

    const int w = uiScale == 1.25f ? 813 : uiScale == 1.5f ? 975 : 650;
    return { w, h };
}

// The panel adds its width beside the surface, while the height is the larger of the two. At scale
// 1 the open window is 650 + 383 = 1033 wide, and its height below the top bar is 574, since the
// surface needs only 534.
void SarnivoTemplateAudioProcessorEditor::updateEditorSize()
{
    auto wanted = getPreferredEditorSize();

    if (isPanelOpen())
        wanted = { juce::jmax (0, wanted.getWidth() + scaled (383.0f)),
                   juce::jmax (0, juce::jmax (scaled (574.0f) + topBarHeight, wanted.getHeight())) };

    // setBounds() leads to resized() only when the size really changes, so with an equal size the
    // layout has to be run directly.
    if (wanted.getWidth() == getWidth() && wanted.getHeight() == getHeight())
        resized();
    else
        setBounds (getX(), getY(), wanted.getWidth(), wanted.getHeight());
}

void SarnivoTemplateAudioProcessorEditor::resized()
{
    // Nothing is laid out until the parameter controller exists, the base class's part included.
    if (paramController == nullptr)
        return;

    // The base layout goes first: layOutTopBar() measures from the undo/redo and help buttons,
    // which nothing here places.
    SarnivoEditor::resized();
    presetBox.fixedWidth = scaled (160.0f);

    const bool open = isPanelOpen();
    const int T = topBarHeight;
    const bool displayOn = parameter (showFreqMagnitudeParam).getBoolValue();
    // Distance from the top bar to the controls. At scale 1 the display occupies 26 to 196 of the
    // 206 pixels. An open panel makes this room even when the display parameter is off.
    const int D = displayOn || open ? scaled (206.0f) : scaled (20.0f);
    const auto preferred = getPreferredEditorSize();
    const int pw = preferred.getWidth(), ph = preferred.getHeight();

    if (open)
    {
        // The panel is taller than the surface: the container, its background and the darkness
        // reach down to the window's bottom so that no strip of the window is left undrawn.
        const int panelWidth = scaled (383.0f);
        // Has to agree with the height updateEditorSize() gives the window, which is worked out
        // from the same 574.
        const int fullHeight = juce::jmax (0, juce::jmax (scaled (574.0f) + T, ph));
        contentContainer.setBounds (panelWidth, 0, pw, fullHeight);
        darknessLayer.setBounds (contentContainer.getX(), T, contentContainer.getWidth(), juce::jmax (0, contentContainer.getHeight() - T));
        background.setBounds (0, T, pw, juce::jmax (0, fullHeight - T));
        smartActionPanel.setBounds (0, 0, panelWidth, fullHeight);
    }
    else
    {
        contentContainer.setBounds (0, 0, pw, ph);
        topBarRightInset = 0;
        background.setBounds (contentContainer.getX(), T, contentContainer.getWidth(), juce::jmax (0, contentContainer.getHeight() - T));
    }

    // Zero with the panel closed, the panel's width with it open.
    topBarLeftInset = contentContainer.getX();

    // The pictures behind the controls follow the shape laid out here, not the parameter itself,
    // which may already stand for the shape the next tick gives the window.
    if (background.displayShown != displayOn)
    {
        background.displayShown = displayOn;
        background.repaint();
    }

    // The surface reads the container's width, so the container is placed before this. The
    // captions come last because they are positioned from the bounds their owners have just
    // received.
    layOutSurface (T, T + D);
    layOutTopBar();
    layOutKnobTextBoxesAndCaptions();
}

// T is the lower edge of the top bar and B the line from which the controls are measured. Many
// controls are placed relative to one set earlier, such as lowFreqKnob, then lowShelfButton, then
// lowBypassButton, so a statement moved above its anchor would use the bounds of the previous
// layout.
void SarnivoTemplateAudioProcessorEditor::layOutSurface (int T, int B)
{
    const auto R = [this] (float v) { return scaled (v); };
    const auto f = fixedSizesFor (uiScale);
    const int containerWidth = contentContainer.getWidth();
    // Placed from the editor's own right edge: with the panel open they lie beyond the surface.
    const int editorRight = getWidth();

    magnitudeDisplay.setBounds (R (16), T + R (26), R (614), R (170));
    analyserLabel.setBounds (containerWidth - R (46), T + R (26), R (37), R (16));
    analyserSelector.setBounds (containerWidth - R (46), T + R (41), R (37), R (16));

    eqModelSelector.setBounds (R (282), B + R (16), R (83), R (21));
    const auto model = eqModelSelector.getBounds();
    eqModelPreviousButton.setBounds (model.getX() - R (24), model.getY(), R (25), R (20));
    // The arrow overlaps the selector's right edge by two pixels at scale 1 and by one scaled
    // pixel otherwise.
    eqModelNextButton.setBounds (uiScale == 1.0f ? model.getRight() - 2 : model.getRight() - R (1), model.getY(), R (25), R (20));
    eqSatButton.setBounds (model.getX() - R (8), model.getY() + R (25), R (100), R (20));

    outStageSelector.setBounds (R (452), B + R (230), f.outputSelectorWidth, f.switchHeight);
    const auto out = outStageSelector.getBounds();
    // The next arrow stands to the right of the previous one. At scale 1 the step is 26 and the
    // switch 27 wide, so they share one column of pixels.
    outStageNextButton.setBounds (out.getX() + R (26), out.getY() + R (23), f.switchWidth, f.switchHeight);
    outStagePreviousButton.setBounds (out.getX(), out.getY() + R (23), f.switchWidth, f.switchHeight);
    outDriveSlider.setBounds (out.getX(), out.getY() + R (65), f.outputSelectorWidth, f.switchHeight);

    outGainKnob.setBounds (R (545), B + R (244), R (50), R (70));
    const auto gain = outGainKnob.getBounds();
    // Covers the gain knob's value box: at scale 1 that box is the bottom 18 of the knob's 70
    // pixels, hence the offset of 52, and the button is one pixel wider on each side.
    peakPopupButton.setBounds (gain.getX() - R (1), gain.getY() + R (52), R (52), R (18));
    autoGainButton.setBounds (gain.getX() + R (53), B + R (248), R (27), R (20));

    hpFreqKnob.setBounds (R (62), B + R (242), R (50), R (70));
    lpFreqKnob.setBounds (R (331), B + R (242), R (50), R (70));
    tiltFreqKnob.setBounds (R (149), B + R (242), R (50), R (70));
    tiltGainKnob.setBounds (tiltFreqKnob.getX() + R (94), B + R (242), R (50), R (70));

    // In each band the gain knob stands 112 to the right of the frequency knob. At scale 1 a knob
    // is 70 wide, which leaves a column of 42 between them for the shape switches, placed at an
    // offset of 77.
    lowFreqKnob.setBounds (R (29), B + R (38), f.bandKnobWidth, f.bandKnobHeight);
    lowGainKnob.setBounds (lowFreqKnob.getX() + R (112), lowFreqKnob.getY(), f.bandKnobWidth, f.bandKnobHeight);
    midFreqKnob.setBounds (R (234), B + R (91), f.bandKnobWidth, f.bandKnobHeight);
    midGainKnob.setBounds (midFreqKnob.getX() + R (112), midFreqKnob.getY(), f.bandKnobWidth, f.bandKnobHeight);
    highFreqKnob.setBounds (R (440), B + R (38), f.bandKnobWidth, f.bandKnobHeight);
    highGainKnob.setBounds (highFreqKnob.getX() + R (112), highFreqKnob.getY(), f.bandKnobWidth, f.bandKnobHeight);

    lowDragLabel.setBounds (lowFreqKnob.getX() + R (70), lowFreqKnob.getY() - R (23), R (63), R (24));
    midDragLabel.setBounds (midFreqKnob.getX() + R (71), midFreqKnob.getY() - R (23), R (63), R (24));
    highDragLabel.setBounds (highFreqKnob.getX() + R (70), highFreqKnob.getY() - R (23), R (63), R (24));

    lowShelfButton.setBounds (lowFreqKnob.getX() + R (77), lowFreqKnob.getY() + R (13), f.switchWidth, f.switchHeight);
    lowBellButton.setBounds (lowShelfButton.getX(), lowShelfButton.getY() + f.switchHeight + R (1), f.switchWidth, f.switchHeight);
    // The height is a scaled 20, but the switch below is still stepped by the fixed switch height.
    // At scale 1 that leaves 21 + 1 - 20 = 2 pixels between them.
    midBellButton.setBounds (midFreqKnob.getX() + R (77), midFreqKnob.getY() + R (13), f.switchWidth, R (20));
    midNarrowBellButton.setBounds (midBellButton.getX(), midBellButton.getY() + f.switchHeight + R (1), f.switchWidth, f.switchHeight);
    highShelfButton.setBounds (highFreqKnob.getX() + R (77), highFreqKnob.getY() + R (13), f.switchWidth, R (20));
    highBellButton.setBounds (highShelfButton.getX(), highShelfButton.getY() + f.switchHeight + R (1), f.switchWidth, f.switchHeight);

    // The low band has two switches in this row. At scale 1, measured from the shape switch's left
    // edge, the lag switch covers -10 to 13 and this one 15 to 38; the other bands have a single
    // switch at an offset of 2.
    lowBypassButton.setBounds (lowShelfButton.getX() + R (15), lowShelfButton.getY() + R (61), f.sectionSwitchWidth, f.sectionSwitchHeight);
    midBypassButton.setBounds (midBellButton.getX() + R (2), midBellButton.getY() + R (61), f.sectionSwitchWidth, f.sectionSwitchHeight);
    highBypassButton.setBounds (highShelfButton.getX() + R (2), highShelfButton.getY() + R (61), f.sectionSwitchWidth, f.sectionSwitchHeight);
    lowLagButton.setBounds (lowShelfButton.getX() - R (10), lowShelfButton.getY() + R (61), f.sectionSwitchWidth, f.sectionSwitchHeight);

    // Each filter pair hangs from its frequency knob's top, with the second switch one pairStep
    // below the first.
    hpNormalButton.setBounds (R (27), hpFreqKnob.getY() + R (4), f.switchWidth, f.switchHeight);
    hpBumpButton.setBounds (R (27), hpNormalButton.getY() + f.pairStep, f.switchWidth, f.switchHeight);
    hpBypassButton.setBounds (R (29), hpFreqKnob.getY() + R (52), f.sectionSwitchWidth, f.sectionSwitchHeight);
    lpSteepButton.setBounds (R (389), lpFreqKnob.getY() + R (4), f.switchWidth, f.switchHeight);
    lpSmoothButton.setBounds (R (389), lpSteepButton.getY() + f.pairStep, f.switchWidth, f.switchHeight);
    lpBypassButton.setBounds (R (391), lpFreqKnob.getY() + R (52), f.sectionSwitchWidth, f.sectionSwitchHeight);
    tiltNormalButton.setBounds (R (207), tiltFreqKnob.getY() + R (4), f.switchWidth, f.switchHeight);
    tiltVShapeButton.setBounds (tiltNormalButton.getX(), tiltNormalButton.getY() + f.pairStep, f.switchWidth, f.switchHeight);
    tiltBypassButton.setBounds (tiltNormalButton.getX() + R (2), tiltNormalButton.getY() + R (49), f.sectionSwitchWidth, f.sectionSwitchHeight);

    hpFilterLabel.setBounds (hpFreqKnob.getX() - R (20), hpFreqKnob.getY() - R (38), R (80), R (20));
    tiltFilterLabel.setBounds (tiltFreqKnob.getX() + R (39), tiltFreqKnob.getY() - R (38), R (80), R (20));
    lpFilterLabel.setBounds (lpFreqKnob.getX() + R (20), lpFreqKnob.getY() - R (38), R (80), R (20));
    outStageLabel.setBounds (out.getX() - R (3), out.getY() - R (25), R (80), R (20));
    outputLabel.setBounds (gain.getX() + R (19), gain.getY() - R (38), R (80), R (20));

    clipLed.setBounds (R (599), B + R (293), f.ledSize, f.ledSize);
    // Stands directly on the auto-gain button, its lower edge touching the button's top at every
    // scale.
    autoGainLed.setBounds (R (599), autoGainButton.getY() - f.ledSize, f.ledSize, f.ledSize);

    displayButton.setBounds (editorRight - R (68), T + R (2), R (58), R (18));
    hideBottomBarButton.setBounds (editorRight - R (52), B + R (182), R (50), R (18));
}

void SarnivoTemplateAudioProcessorEditor::layOutTopBar()
{
    const auto R = [this] (float v) { return scaled (v); };
    const auto f = fixedSizesFor (uiScale);
    const auto redo = redoButton.getBounds();
    const auto help = helpButton.getBounds();
    // What is left for the preset box up to the help button's right edge, after the stepping
    // buttons (24), two slots of 36 and five gaps of 6. At scale 1, with redo ending at 100 and
    // help ending at 640, that is 641 - 100 - 24 - 72 - 30 = 415.
    const int room = help.getRight() + R (1) - redo.getRight() - R (24) - 2 * R (36) - 5 * R (6);
    // A fixedWidth of -1 stands for no fixed width and gives up to 214. Either width yields to the
    // room available, so a narrow bar shrinks the box.
    const int presetWidth = presetBox.fixedWidth == -1 ? juce::jmin (room, R (214)) : juce::jmin (room, presetBox.fixedWidth);

    if (presetBox.requestedScale != uiScale)
        presetBox.setScale (uiScale);

    presetBox.setBounds (redo.getRight() + R (6), R (3), presetWidth, R (22));
    // The two stepping buttons are stacked, 11 pixels each at scale 1, to match the preset box's
    // height of 22.
    previousPresetButton.setBounds (presetBox.getRight() + R (1), R (3), R (24), R (11));
    nextPresetButton.setBounds (presetBox.getRight() + R (1), previousPresetButton.getBottom(), R (24), R (11));
    stateAButton.setBounds (previousPresetButton.getRight() + R (6), R (3), R (36), R (22));
    // A and B share one slot, as do the two copy buttons, which is why the room above counts only
    // two widths of 36.
    stateBButton.setBounds (stateAButton.getBounds());
    copyAToBButton.setBounds (stateAButton.getRight() + R (1), R (3), R (36), R (22));
    copyBToAButton.setBounds (copyAToBButton.getBounds());

    // From here the chain runs leftwards from the help button: bypass, mode, quality.
    // smartOpsButton belongs to the left-hand chain and follows the copy slot.
    bypassButton.setBounds (help.getX() - R (58), R (4), f.bypassWidth, f.pairStep);
    modeSelector.setBounds (bypassButton.getX() - R (72), R (3), R (71), R (22));
    qualitySelector.setBounds (modeSelector.getX() - R (47), R (3), R (46), R (22));
    smartOpsButton.setBounds (copyAToBButton.getRight() + R (6), R (3), R (60), R (22));
}

void SarnivoTemplateAudioProcessorEditor::layOutKnobTextBoxesAndCaptions()
{
    const auto R = [this] (float v) { return scaled (v); };

    const auto setTextBox = [] (juce::Slider& knob, juce::Slider::TextEntryBoxPosition position, int width, int height) {
        // A box that is already right is left alone, so a repeated layout does not rebuild it.
        if (knob.getTextBoxPosition() == position && knob.isTextBoxEditable() && knob.getTextBoxWidth() == width
            && knob.getTextBoxHeight() == height)
            return;

        // The false means not read-only, matching the isTextBoxEditable() test above.
        knob.setTextBoxStyle (position, false, width, height);
        knob.repaint();
        knob.lookAndFeelChanged();
    };

    for (auto* knob : { &lowGainKnob, &lowFreqKnob, &midGainKnob, &midFreqKnob, &highGainKnob, &highFreqKnob })
        setTextBox (*knob, juce::Slider::TextBoxBelow, R (54), R (18));

    for (auto* knob : { &hpFreqKnob, &lpFreqKnob, &outGainKnob, &tiltFreqKnob, &tiltGainKnob })
        setTextBox (*knob, juce::Slider::TextBoxBelow, R (50), R (18));

    setTextBox (outDriveSlider, juce::Slider::TextBoxAbove, R (50), R (18));

    // A strip above the owner, wider than it on both sides (lengths truncated, not rounded).
    const auto t = [this] (float v) { return (int) (v * uiScale); };

    for (auto* caption : controlLabels)
    {
        caption->scale = uiScale;
        caption->repaint();

        const auto owner = caption->owner->getBounds();
        // At scale 1 an owner 50 wide at x 62 gets a strip 70 wide at x 52. The strip starts 21
        // pixels above the owner and is 20 high, so it ends one pixel short of it.
        caption->setBounds (owner.getX() - t (10.5f), owner.getY() - t (21.5f), juce::jmax (0, owner.getWidth() + 2 * t (10.5f)),
                            juce::jmax (0, t (20.5f)));
        caption->setFont (getSemiBoldFont ((float) R (12.5f)));
    }
}
