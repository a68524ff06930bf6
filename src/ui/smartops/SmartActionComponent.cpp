/*
 * Runs the panel that learns an input spectrum, shows it beside a reference and previews an
 * operation on the parameters until the user applies or cancels it. Clicks and menu results change
 * the selection; storeSettings() then writes the controls to the controller's panelState and
 * requests the operation, and the constructor reads that state back for the next panel. Learned
 * curves go from the controller into buffers sized once and on to the plot layers. Requests under
 * way are superseded before a preview is kept or dropped, and listeners are told last, because
 * that may delete the panel.
 */
#include "ui/smartops/SmartActionComponent.h"

#include "analysis/LearnController.h"
#include "core/ParamController.h"
#include "core/PreviewSession.h"
#include "platform/FileSystemType.h"
#include "resources/EmbeddedImages.h"
#include "ui/frame/PixelSnap.h"

#include <cmath>
#include <locale>
#include <sstream>

// Shared by all panels in the process; a panel sets it to the user's home folder only while it is
// still empty.
juce::String SmartActionComponent::lastChooserFolder;

namespace
{
/** Six significant digits with a point, as the panel keys are read back; the framework's own
    conversion follows the process-wide locale, which a host may have set to a decimal comma. */
juce::String numberText (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    // The stream's default precision applies: 1234.5678 becomes 1234.57, and 40000 stays 40000.
    out << value;
    return juce::String (out.str());
}

juce::String glyphText (juce::juce_wchar glyph)
{
    return juce::String::charToString (glyph);
}

juce::Colour desaturated (juce::uint32 argb)
{
    const juce::Colour c (argb);
    // Takes 2 % off the saturation; hue, brightness and alpha stay as given.
    return c.withSaturation (c.getSaturation() * 0.98f);
}
} // namespace

// Builds the widgets first, then fills the buffers and curves, and restores the stored settings
// last, so that those win over the defaults set on the way. Both controllers are dereferenced
// unchecked, so neither may be null. The toggles are set silently: a notification would reach
// buttonClicked() and storeSettings(), which would overwrite panelState before it has been read
// back.
SmartActionComponent::SmartActionComponent (LearnController* learnControllerToUse, ParamController* paramControllerToUse)
    : lowestFreqParam ("fromFreq", "fromFreq", {}, 10.0, 10000.0, 10.0),
      highestFreqParam ("toFreq", "toFreq", {}, 500.0, 40000.0, 40000.0),
      amountParam ("amount", "amount", "%", 1, {}, 0, -100.0, 100.0, 30.0),
      paramController (paramControllerToUse),
      learnController (learnControllerToUse),
      snapshot (paramControllerToUse->getParameterCount())
{
    if (lastChooserFolder.isEmpty())
        lastChooserFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();

    lowestFreqParam.createDefaultSnapMap();
    highestFreqParam.createDefaultSnapMap();
    amountParam.setSnapMap (":::5");

    formatManager.registerBasicFormats();

    // An opaque component has to cover every pixel of its bounds itself; the first fill in paint()
    // does that and must stay.
    setOpaque (true);
    setLookAndFeel (&panelLookAndFeel);

    // All four curves get the same ranges, offset and interpolation, so they can be compared on
    // one pair of axes.
    for (auto* layer : { &inputSpectrumLayer, &referenceLayer, &learnedInputLayer, &processedInputLayer })
    {
        layer->setRange (-60.0f, 60.0f, 9.0f, 44000.0f);
        layer->setYOffset (-20.0f);
        layer->setFlipY (true);
        layer->setNegateY (false);
        layer->setInterpolation (4, true);
    }
    inputSpectrumLayer.setFill (true, juce::Colour (0x0CFFFFFFu));
    inputSpectrumLayer.update (false);
    referenceLayer.setVisible (false);

    // Buttons; the stacking order of the children follows the order they are added in.
    const auto learnColour = desaturated (0xFF3061A3u);
    const auto applyColour = desaturated (0xFFB91C57u);
    struct ButtonSetup
    {
        juce::TextButton* button;
        juce::String text;
        juce::LookAndFeel* look;
        bool repaintsOnMouse;
        juce::Colour colour;
    };
    const ButtonSetup buttons[] = {
        { &learnButton, "LEARN", &panelLookAndFeel, true, learnColour },
        { &learnInstancesButton, glyphText (0xF085), &symbolLookAndFeel, true, learnColour },
        { &applyButton, "APPLY", &panelLookAndFeel, true, applyColour },
        { &cancelButton, "CANCEL", &panelLookAndFeel, true, {} },
        { &referenceButton, "None", &glasButtonLookAndFeel, false, {} },
        { &saveReferenceButton, glyphText (0xF0C7), &symbolLookAndFeel, true, {} },
        { &operationButton, "None", &glasButtonLookAndFeel, false, {} },
    };
    for (const auto& b : buttons)
    {
        b.button->setButtonText (b.text);
        // A default colour is transparent and marks a button that keeps the colours of its look.
        // Where a colour is given, the on and off states share it, so toggling does not change it.
        if (! b.colour.isTransparent())
        {
            b.button->setColour (juce::TextButton::buttonColourId, b.colour);
            b.button->setColour (juce::TextButton::buttonOnColourId, b.colour);
        }
        b.button->addListener (this);
        b.button->setRepaintsOnMouseActivity (b.repaintsOnMouse);
        b.button->setLookAndFeel (b.look);
        addAndMakeVisible (b.button);
    }
    // The loop above saw these two as plain text buttons and registered the panel for ordinary
    // clicks only. The cast picks the learn button's own listener interface, so the panel is
    // registered with both.
    learnButton.addListener (static_cast<LearnButton::Listener*> (this));
    learnInstancesButton.addListener (static_cast<LearnButton::Listener*> (this));
    saveReferenceButton.setEnabled (false);

    // One toggle per named section; the empty name between the band and filter sections has none.
    sectionNames = learnController->getSectionNames();
    for (const auto& name : sectionNames)
    {
        if (name.isEmpty())
            continue;

        auto* toggle = targetButtons.add (new juce::ToggleButton (name));
        toggle->addListener (this);
        toggle->setLookAndFeel (&verticalCheckboxLookAndFeel);
        toggle->setRepaintsOnMouseActivity (true);
        toggle->setToggleState (learnController->sectionHasGain (name), juce::dontSendNotification);
        addAndMakeVisible (toggle);
    }

    matchLoudnessButton.setButtonText ("Match Loudness");
    matchLoudnessButton.addListener (this);
    matchLoudnessButton.setLookAndFeel (&panelLookAndFeel);
    addAndMakeVisible (matchLoudnessButton);

    struct KnobSetup
    {
        BetterSlider* knob;
        Parameter* parameter;
        juce::LookAndFeel* look;
        int ticks;
    };
    const KnobSetup knobs[] = { { &lowestFreqSlider, &lowestFreqParam, &smallRotarySliderLookAndFeel, 36 },
                                { &highestFreqSlider, &highestFreqParam, &smallRotarySliderLookAndFeel, 36 },
                                { &amountSlider, &amountParam, &bigRotarySliderLookAndFeel, 42 } };
    for (const auto& k : knobs)
    {
        k.knob->addListener (this);
        k.knob->setLookAndFeel (k.look);
        k.knob->attachParameter (k.parameter, 0);
        k.knob->setSliderStyle (juce::Slider::RotaryVerticalDrag);
        k.knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // From here on the knob holds the parameter's normalised position, not hertz or percent;
        // the getters below convert it back.
        k.knob->setValue (k.knob->snapValue (k.parameter->getNormalisedValue(), juce::Slider::notDragging),
                          juce::dontSendNotification);
        k.knob->ruler.fadeMode = 0;
        k.knob->ruler.tickCount = k.ticks;
        k.knob->ruler.setVisible (true);
        addAndMakeVisible (k.knob);
        // addAndMakeVisible() has just shown the knob, so hiding it has to come after; its place
        // in the stacking order is kept.
        k.knob->setVisible (false);
    }
    amountSlider.ruler.markerValue = 0.5f;

    // setScale() swaps this image for a new scale but returns early when the scale is unchanged,
    // so the first image has to be loaded here.
    plotBackground.setImage (EmbeddedImages::smartOpsDisplay (1.0f));
    addAndMakeVisible (plotBackground);

    for (auto* layer : { &inputSpectrumLayer, &referenceLayer, &learnedInputLayer, &processedInputLayer })
        plot.addLayer (layer);
    // The background image was added first and lies behind the plot, so the plot must stay
    // see-through. Mouse clicks pass through it as well.
    plot.setOpaque (false);
    plot.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plot);

    lowestFreqMarker.firstDashIndex = 1;
    // addChildComponent() adds a child without showing it, unlike the calls around it; the spinner
    // further down is added the same way.
    addChildComponent (lowestFreqMarker);
    addChildComponent (highestFreqMarker);

    struct LabelSetup
    {
        juce::Label* label;
        const char* text;
        juce::Justification justification;
        juce::LookAndFeel* look;
        bool hidden;
    };
    const LabelSetup labels[] = {
        { &statusLabel, "", juce::Justification::centred, &nakedBigLookAndFeel, false },
        { &statusDetailLabel, "", juce::Justification::centred, &nakedLookAndFeel, false },
        { &inputLabel, "INPUT", juce::Justification::centredLeft, &nakedLookAndFeel, false },
        { &referenceLabel, "REFERENCE", juce::Justification::centredLeft, &nakedLookAndFeel, false },
        { &operationLabel, "OPERATION", juce::Justification::centredLeft, &nakedLookAndFeel, false },
        { &bandsLabel, "BANDS", juce::Justification::centredLeft, &nakedLookAndFeel, true },
        { &rangeLabel, "RANGE", juce::Justification::centred, &nakedLookAndFeel, true },
        { &fromLabel, "FROM", juce::Justification::centred, &nakedLookAndFeel, true },
        { &toLabel, "TO", juce::Justification::centred, &nakedLookAndFeel, true },
    };
    for (const auto& l : labels)
    {
        l.label->setText (l.text, juce::dontSendNotification);
        l.label->setJustificationType (l.justification);
        l.label->setLookAndFeel (l.look);
        addAndMakeVisible (l.label);
        l.label->setVisible (! l.hidden);
    }

    // These marks act as the legend of the plot: blue, grey and magenta are the stroke colours
    // that resized() gives the learned input, the reference and the processed curve. A colour
    // changed here has to change there too.
    const std::pair<SmartActionMarker*, juce::uint32> markers[] = { { &inputMarker, 0xFF0099FFu },
                                                                    { &referenceMarker, 0xFF999999u },
                                                                    { &operationMarker, 0xFFCC0066u },
                                                                    { &bandsMarker, 0xFFCC0066u } };
    for (const auto& [marker, argb] : markers)
    {
        marker->setMarkColour (juce::Colour (argb));
        addAndMakeVisible (marker);
    }
    bandsMarker.setVisible (false);

    busySpinner.setMarkColour (juce::Colour (0xFFCC0066u));
    addChildComponent (busySpinner);

    // Sized once; the status display reuses them.
    displayFrequencies.assign ((size_t) juce::jmax (0, learnController->getDisplayPointCount()), 0.0);
    displaySpectrum.assign (displayFrequencies.size(), 0.0);
    learnController->readDisplayFrequencies (displayFrequencies.data());
    // A negative count is raised to 0 before the cast, since -1 as a size_t would ask for an
    // enormous buffer. The controller writes through bare pointers, so the buffers must have their
    // size before it is called.
    const auto learnPoints = (size_t) juce::jmax (0, learnController->getLearnPointCount());
    learnFrequencies.assign (learnPoints, 0.0);
    learnedInputCurve.assign (learnPoints, 0.0);
    referenceCurve.assign (learnPoints, 0.0);
    processedInputCurve.assign (learnPoints, 0.0);
    // When no grid can be read, the zeros make hasLearnGrid() false, and no learned or reference
    // curve is drawn on a half-filled axis.
    if (! learnController->readLearnFrequencies (learnFrequencies.data()))
        std::fill (learnFrequencies.begin(), learnFrequencies.end(), 0.0);

    // The knob positions this sets are replaced by restoreKnob() further down; what stays from it
    // is the curve and the double-click positions of the two frequency knobs.
    if (learnController->hasLearnedInput() && ! learnController->isLearnedInputTooLow())
        refreshFromController();
    else
        learnedInputLayer.setVisible (false);

    if (learnController->hasReference())
    {
        learnController->getReference (referenceCurve.data());
        // Without a grid the reference is read but not drawn; the changed flag is set in both
        // cases.
        if (hasLearnGrid())
        {
            showLearnCurve (referenceLayer, referenceCurve);
        }
        referenceCurveChanged = true;
    }

    // The settings this instance's panel left behind (keys ignore case).
    const auto& state = learnController->panelState;
    const auto has = [&state] (const juce::String& key) { return state.containsKey (key); };

    referenceButton.setButtonText (has ("reference_name") ? state["reference_name"] : juce::String ("None"));

    // -1 stands for no operation, here as in storeSettings() and after "None" is chosen in the
    // menu.
    selectedOperation = has ("selectedOperation") ? state["selectedOperation"].getIntValue() : -1;
    operationNames = learnController->getOperationNames();
    // The test is false for -1 and for an index past the end of the list, so both show "None" and
    // not the empty string the array would return.
    operationButton.setButtonText (juce::isPositiveAndBelow (selectedOperation, operationNames.size())
                                       ? operationNames[selectedOperation]
                                       : juce::String ("None"));

    restoreKnob (lowestFreqSlider, lowestFreqParam, "OP_PARAM_LOWEST_FREQ", 10.0, 10.0, 10000.0);
    restoreKnob (highestFreqSlider, highestFreqParam, "OP_PARAM_HIGHEST_FREQ", 40000.0, 500.0, 40000.0);
    restoreKnob (amountSlider, amountParam, "OP_PARAM_AMOUNT", 30.0, -100.0, 100.0);

    matchLoudnessButton.setToggleState (has ("OP_PARAM_MATCH_LOUDNESS") && state["OP_PARAM_MATCH_LOUDNESS"].getIntValue() != 0,
                                        juce::dontSendNotification);

    // The key counts toggles, not section names: the empty separator has no toggle of its own.
    int k = 0;
    for (const auto& name : sectionNames)
    {
        if (name.isEmpty())
            continue;

        // With the section names A, an empty one and B, the toggle of B has index 1 and the key
        // OP_PARAM_TARGET_1. Without a stored key the toggle follows whether the section has a
        // gain.
        const auto key = juce::String::formatted ("OP_PARAM_TARGET_%d", k);
        const bool on = has (key) ? state[key].getIntValue() != 0 : learnController->sectionHasGain (name);
        targetButtons[k]->setToggleState (on, juce::dontSendNotification);
        ++k;
    }

    chooseFile = [this] (const FileRequest& request, FileChosen chosen)
    {
        // launchAsync() returns while the dialog is still open, so the chooser has to live on in a
        // member. A new request replaces it and destroys the one before.
        fileChooser = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true,
                                                           false, nullptr);
        const int flags = request.saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                               | juce::FileBrowserComponent::warnAboutOverwriting
                                         : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
        // A dismissed dialog calls back too, with an empty File, so the receiver has to expect
        // one.
        fileChooser->launchAsync (flags, [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                                  { chosen (chooser.getResult()); });
    };
    showAlert = [] (const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    askToReplace = [] (const juce::String& message, std::function<void (bool)> answered)
    {
        // With a callback given, the box returns at once and the answer comes later: 1 for
        // "Replace", 0 for "Cancel".
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Ferrowin", message, "Replace",
                                            "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([answered] (int button)
                                                                                 { answered (button != 0); }));
    };
    fileSystemTypeOf = [] (const juce::String& path) { return FileSystemType::of (path); };

    // Takes the keyboard focus from whichever component of the process holds it, not just from a
    // child of this panel.
    juce::Component::unfocusAllComponents();
}

SmartActionComponent::~SmartActionComponent()
{
    // The looks are members that go before the widgets that use them, children's children
    // included. A preview still open is settled by the editor: nothing is clicked on the way out.
    releaseLooks (*this);
}

void SmartActionComponent::releaseLooks (juce::Component& component)
{
    // Deepest first, so no widget is ever left on a look that is about to go.
    for (auto* child : component.getChildren())
        releaseLooks (*child);
    component.setLookAndFeel (nullptr);
}

// Reads a stored number, clamps it to the given range, converts it to a position and snaps that.
// The fallback counts only when the key is absent; text without a number reads as 0 and is then
// clamped. For the highest frequency, "50000" gives 40000 and "abc" gives 500. The knob has its
// value at once, and only the listeners are told later.
void SmartActionComponent::restoreKnob (BetterSlider& knob, Parameter& parameter, const juce::String& key,
                                        double fallback, double minimum, double maximum)
{
    const auto& state = learnController->panelState;
    double stored = state.containsKey (key) ? state[key].getDoubleValue() : fallback;

    // The framework reads "nan" and "inf" as numbers; here they are text without one, so 0.
    if (! std::isfinite (stored))
        stored = 0.0;

    const float position = parameter.convertToNormalised (juce::jlimit (minimum, maximum, stored));
    knob.setValue (knob.snapValue (position, juce::Slider::notDragging), juce::sendNotificationAsync);
}

bool SmartActionComponent::hasLearnGrid() const
{
    // Until the controller has given its grid the buffer holds 0 Hz, which the logarithmic axis
    // cannot place; a layer also keeps the logarithms of the first grid it was given.
    return ! learnFrequencies.empty() && learnFrequencies.front() > 0.0;
}

// The slider stores a position, so its value must go through the parameter to become hertz;
// reading the slider directly would give the wrong unit.
double SmartActionComponent::getLowestFrequency() const
{
    return lowestFreqParam.convertFromNormalised ((float) lowestFreqSlider.getValue());
}

double SmartActionComponent::getHighestFrequency() const
{
    return highestFreqParam.convertFromNormalised ((float) highestFreqSlider.getValue());
}

// In percent, from -100 to 100; storeSettings() divides it by 100 for the operation.
double SmartActionComponent::getAmount() const
{
    return amountParam.convertFromNormalised ((float) amountSlider.getValue());
}

void SmartActionComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = uiScale;

    g.setColour (juce::Colour (0xFF272727u));
    g.fillRect (0.0f, 0.0f, w, h);

    // Left, right and bottom edges; the top joins the editor's top bar.
    g.setColour (juce::Colour (0xFF343434u));
    // A line one pixel thick has to run along pixel centres, hence the halves: at whole
    // coordinates it would be smeared over two rows or columns.
    g.drawLine (0.5f, h - 0.5f, w + 0.5f, h - 0.5f);
    g.drawLine (w - 0.5f, 0.5f, w - 0.5f, h + 0.5f);
    g.drawLine (0.5f, 0.5f, 0.5f, h + 0.5f);

    g.setColour (juce::Colours::white);
    g.setFont (getSemiBoldFont (26.0f * s));
    g.drawSingleLineText ("SMART OPERATIONS", scaled (14.5f), scaled (28.5f));

    // Engraved line between the reference and operation rows: a dark row over a light one, each
    // on whole device pixels at every scale.
    const float y = 265.0f * s + (float) scaled (28.5f);
    // At scale 1.0 y is 265 + 28 = 293, so the two rows are asked for at 292.5 and 293.5, one
    // directly under the other.
    const float x1 = 15.0f * s + 0.5f;
    const float x2 = w - 15.0f * s + 0.5f;
    g.setColour (juce::Colour (0xFF000000u));
    g.drawLine (x1, pixelCentre (y - 0.5f), x2, pixelCentre (y - 0.5f));
    g.setColour (juce::Colour (0x19FFFFFFu));
    g.drawLine (x1, pixelCentre (y + 0.5f), x2, pixelCentre (y + 0.5f));
}

// Cuts off the fraction: 28.5 gives 28 at scale 1.0 and 35 at 1.25. Sums of scaled lengths can
// therefore differ from the scaled sum: 319.5 and 28.5 give 347 at 1.0, not 348. Keep the terms
// apart when moving a control, or it shifts by a pixel against its neighbours.
int SmartActionComponent::scaled (float designPixels) const noexcept
{
    return (int) (designPixels * uiScale);
}

// The row of section toggles moves down to leave room for the other controls of the selected
// operation. At scale 1.0 it starts at 319 + 28 = 347; any of the first three flags adds 130 once,
// the fourth adds 20, so with all of them it starts at 497.
int SmartActionComponent::targetRowY()
{
    int y = scaled (319.5f) + scaled (28.5f);
    OperationControls controls;
    learnController->getDefaultOperationControls (selectedOperation, controls);
    if (controls.flags[0] || controls.flags[1] || controls.flags[2])
        y += scaled (130.5f);
    if (controls.flags[3])
        y += scaled (20.5f);
    return y;
}

// Places everything from uiScale, the height and the selected operation. setScale() does no
// layout, so it has to come before the new bounds, and a newly chosen operation needs another call
// because targetRowY() depends on it; showPanelMenu() makes that call after a menu result.
void SmartActionComponent::resized()
{
    const int y0 = scaled (28.5f);
    const int h = getHeight();
    const auto at = [this] (juce::Component& c, float x, int y, float w, float ht)
    { c.setBounds (scaled (x), y, scaled (w), scaled (ht)); };

    at (learnButton, 145.5f, scaled (186.5f) + y0, 181.5f, 31.5f);
    at (learnInstancesButton, 326.5f, scaled (186.5f) + y0, 40.5f, 31.5f);
    at (applyButton, 228.5f, h - scaled (45.5f), 140.5f, 31.5f);
    at (cancelButton, 146.5f, h - scaled (45.5f), 79.5f, 31.5f);
    at (referenceButton, 145.5f, scaled (227.5f) + y0, 198.5f, 23.5f);
    at (saveReferenceButton, 343.5f, scaled (225.5f) + y0, 23.5f, 23.5f);
    at (operationButton, 145.5f, scaled (281.5f) + y0, 222.5f, 23.5f);

    const int yB = targetRowY();
    at (bandsMarker, 18.5f, yB + scaled (5.5f), 10.5f, 10.5f);
    at (bandsLabel, 36.5f, yB, 80.5f, 20.5f);

    // Each named section has its toggle, in order; an empty name is a half-width gap, but none
    // at the start of the row.
    const int rowStart = scaled (146.5f);
    int x = rowStart, j = 0;
    for (const auto& name : sectionNames)
    {
        if (name.isEmpty())
        {
            // At scale 1.0 a toggle takes 20 + 2 pixels and a gap 10. With the names A, an empty
            // one and B, A stands at 146 and B at 146 + 22 + 10 = 178.
            if (x != rowStart)
                x += scaled (20.5f) / 2;
            continue;
        }
        if (j < targetButtons.size())
            targetButtons[j++]->setBounds (x, yB, scaled (20.5f), scaled (43.5f));
        x += scaled (20.5f) + scaled (2.5f);
    }

    at (matchLoudnessButton, 147.5f, scaled (435.5f) + y0, 200.5f, 23.5f);
    at (fromLabel, 146.5f, scaled (328.5f) + y0, 51.5f, 20.5f);
    at (toLabel, 211.5f, scaled (328.5f) + y0, 51.5f, 20.5f);
    at (rangeLabel, 297.5f, scaled (311.5f) + y0, 70.5f, 20.5f);
    at (lowestFreqSlider, 146.5f, scaled (349.5f) + y0, 51.5f, 75.5f);
    at (highestFreqSlider, 211.5f, scaled (349.5f) + y0, 51.5f, 75.5f);
    at (amountSlider, 297.5f, scaled (332.5f) + y0, 70.5f, 93.5f);

    // Compared first: an unchanged style would still refresh the knob's look.
    const int boxWidth = scaled (55.5f), boxHeight = scaled (21.5f);
    // The constructor left the knobs without a text box, so it first appears here. The false
    // passed below is the read-only flag: the box can be edited.
    for (auto* knob : { &lowestFreqSlider, &highestFreqSlider, &amountSlider })
        if (knob->getTextBoxPosition() != juce::Slider::TextBoxBelow || knob->isTextBoxEditable() == false
            || knob->getTextBoxWidth() != boxWidth || knob->getTextBoxHeight() != boxHeight)
            knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);

    const auto y0f = (float) y0;
    // The plot has to stay inside its background: at scale 1.0 it starts 13 pixels further right
    // and 12 further down, and measures 340 by 152 against 368 by 178. Move or resize the two
    // together.
    at (plot, 20.0f, (int) (15.0f * uiScale + y0f), 340.0f, 152.0f);
    at (plotBackground, 7.0f, (int) (3.0f * uiScale + y0f), 368.0f, 178.0f);
    at (statusLabel, 14.0f, (int) (70.0f * uiScale + y0f), 360.0f, 30.0f);
    at (statusDetailLabel, 14.0f, (int) (88.0f * uiScale + y0f), 360.0f, 30.0f);
    statusLabel.setFont (getSemiBoldFont (20.0f * uiScale));
    statusDetailLabel.setFont (getRegularFont (14.0f * uiScale));

    at (inputLabel, 36.5f, scaled (192.5f) + y0, 80.5f, 20.5f);
    at (referenceLabel, 36.5f, scaled (228.5f) + y0, 80.5f, 20.5f);
    at (operationLabel, 36.5f, scaled (282.5f) + y0, 80.5f, 20.5f);
    // The marks take their height from the labels, so the labels must have been placed before this
    // point.
    at (inputMarker, 18.5f, inputLabel.getY() + scaled (5.5f), 10.5f, 10.5f);
    at (referenceMarker, 18.5f, referenceLabel.getY() + scaled (5.5f), 10.5f, 10.5f);
    at (operationMarker, 18.5f, operationLabel.getY() + scaled (5.5f), 10.5f, 10.5f);

    struct LayerOutline
    {
        PlotLayer* layer;
        float margin, width;
        juce::uint32 colour;
    };
    const LayerOutline outlines[] = { { &processedInputLayer, 0.5f, 1.8f, 0xFFCC0066u },
                                      { &referenceLayer, 0.5f, 1.8f, 0x66999999u },
                                      { &learnedInputLayer, 0.5f, 1.5f, 0xFF0099FFu },
                                      { &inputSpectrumLayer, 50.5f, 1.5f, 0x99FFFFFFu } };
    for (const auto& o : outlines)
    {
        // Both compare first: an unchanged layout rebuilds no curve.
        o.layer->setMargins (scaled (o.margin), scaled (o.margin), 0, 0);
        o.layer->setStroke (true, o.width * uiScale, juce::Colour (o.colour));
    }

    // Centred on the plot, whose bounds must already be set. At scale 1.0 the spinner is 48 wide,
    // so x is 20 + (340 - 48) / 2 = 166.
    const int spinnerSize = scaled (48.5f);
    busySpinner.setBounds (plot.getX() + (plot.getWidth() - spinnerSize) / 2,
                           plot.getY() + (plot.getHeight() - spinnerSize) / 2, spinnerSize, spinnerSize);

    // The range lines span the plot; their x follows the knobs.
    for (auto* marker : { &lowestFreqMarker, &highestFreqMarker })
        marker->setBounds (marker->getX(), plot.getY(), juce::jmax (1, marker->getWidth()), plot.getHeight());
}

// Storing the settings also requests the operation, so a drag leads to one request at its end and
// not to one for each movement.
void SmartActionComponent::sliderDragEnded (juce::Slider*)
{
    storeSettings();
}

// The menus open asynchronously: showPanelMenu() returns at once, and the choice arrives later in
// the handler passed to it. The menu for the save button opens at the reference button and shares
// its handler, so the identifiers in the two menus must not clash.
void SmartActionComponent::buttonClicked (juce::Button* button)
{
    if (button == &learnButton)
        toggleLearning();
    else if (button == &learnInstancesButton)
        showPanelMenu (buildLearnInstancesMenu(), learnInstancesButton,
                       [this] (int result) { handleLearnInstancesResult (result); }, referenceButton.getWidth());
    else if (button == &operationButton)
        showPanelMenu (buildOperationMenu(), operationButton,
                       [this] (int result) { handleOperationResult (result); }, operationButton.getWidth());
    else if (button == &referenceButton)
        showPanelMenu (buildReferenceMenu(), referenceButton, [this] (int result) { handleMenuResult (result); },
                       referenceButton.getWidth());
    else if (button == &saveReferenceButton)
        showPanelMenu (buildReferenceFileMenu(), referenceButton, [this] (int result) { handleMenuResult (result); },
                       referenceButton.getWidth());
    else if (button == &applyButton)
        applyOperation();
    else if (button == &cancelButton)
        cancelOperation();
    else if (button == &matchLoudnessButton)
        storeSettings();

    for (auto* toggle : targetButtons)
        if (button == toggle)
            storeSettings();

    if (button == &learnInstancesButton || button == &learnButton)
        repaint();
}

bool SmartActionComponent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    // The panel swallows every key it is given, so none reaches the host through it.
    return true;
}

// One click does one of three things, tested in this order: stop a running file analysis, stop
// learning, or start learning. Each of the first two returns, so a click that stops something
// never starts a new run.
void SmartActionComponent::toggleLearning()
{
    // Any progress other than -1 counts as an analysis that has begun; it is running until it is
    // also reported as finished.
    if (learnController->getAnalysisProgress() != -1 && ! learnController->isAnalysisFinished())
    {
        // A running file analysis goes first: this click only stops it.
        learnController->analysedAudioFile.stoppedByUser = true;
        learnController->cancelAudioFileAnalysis();
        return;
    }

    if (learnController->isLearning())
    {
        // Stops every visited controller that is learning, whether or not this panel started it or
        // its name is selected now.
        LearnController::visitLearnControllers ([] (LearnController& c)
                                                {
                                                    if (c.isLearning())
                                                        c.stopLearning();
                                                });

        // An input that is missing or too low leaves the curve and knobs as they were. Otherwise
        // the knobs take the new suggestion first, and storeSettings() then requests the operation
        // with those values.
        if (learnController->hasLearnedInput() && ! learnController->isLearnedInputTooLow())
        {
            refreshFromController();
            if (selectedOperation != -1)
                storeSettings();
        }
        return;
    }

    if (allInstancesSelected)
    {
        LearnController::visitLearnControllers ([] (LearnController& c) { c.startLearning(); });
    }
    else
    {
        learnController->startLearning();
        if (! selectedInstanceNames.isEmpty())
        {
            // Instances are matched by name, so two that share a chosen name both start.
            const auto chosen = selectedInstanceNames;
            auto* own = learnController;
            LearnController::visitLearnControllers ([&chosen, own] (LearnController& c)
                                                    {
                                                        // Started above already, whatever its name.
                                                        if (&c != own && chosen.contains (c.getInstanceName()))
                                                            c.startLearning();
                                                    });
        }
    }

    plot.setVisible (true);
    // Hidden toggles keep their state, and storeSettings() reads it whether they are visible or
    // not.
    for (auto* toggle : targetButtons)
    {
        toggle->setEnabled (false);
        toggle->setVisible (false);
    }
}

// Item 8000 is "Select All", 8001 this instance and 8002 + k the name at index k;
// handleLearnInstancesResult() decodes the same numbers. The own instance is ticked but disabled,
// because a click on LEARN starts it in every case. The names are kept in a member until the
// result arrives.
juce::PopupMenu SmartActionComponent::buildLearnInstancesMenu()
{
    learnMenuInstanceNames = learnController->getOtherInstanceNames();
    // The comparison includes the order of the names. Two empty lists are equal as well, so with
    // no other instance present and none chosen, "Select All" is ticked.
    if (learnMenuInstanceNames == selectedInstanceNames)
        allInstancesSelected = true;

    juce::PopupMenu menu;
    menu.addSectionHeader ("Trigger LEARN for plugin instances:");
    menu.addItem (8001, learnController->getInstanceName() + " (this plugin)", false, true);
    for (int k = 0; k < learnMenuInstanceNames.size(); ++k)
        menu.addItem (8002 + k, learnMenuInstanceNames[k], true,
                      allInstancesSelected || selectedInstanceNames.contains (learnMenuInstanceNames[k]));
    menu.addSeparator();
    menu.addItem (8000, "Select All", true, allInstancesSelected);
    return menu;
}

void SmartActionComponent::handleLearnInstancesResult (int result)
{
    if (result == 8000)
    {
        allInstancesSelected = true;
    }
    else if (result >= 8002 && result <= 8999)
    {
        // The names the menu showed, not a list read again: an instance that came or went while
        // the menu was open must not shift the choice onto its neighbour.
        const int k = result - 8002;
        if (! juce::isPositiveAndBelow (k, learnMenuInstanceNames.size()))
            return;

        // Choosing a single name ends "Select All" and toggles just that name: result 8003 is the
        // second name the menu showed. A dismissed menu gives 0 and changes nothing.
        allInstancesSelected = false;
        const auto name = learnMenuInstanceNames[k];
        const int at = selectedInstanceNames.indexOf (name);
        if (at >= 0)
            selectedInstanceNames.remove (at);
        else
            selectedInstanceNames.add (name);
    }
}

// The identifier is 5000 plus the index into operationNames, so it stays valid inside a submenu
// too. Only the text up to the first separator is dropped: "A > B > C" shows as "B > C". An
// operation that lacks its reference is shown disabled with the reason added.
void SmartActionComponent::addOperationEntry (juce::PopupMenu& menu, int k)
{
    const bool blocked = learnController->operationNeedsReference (k) && ! learnController->hasReference();
    auto text = operationNames[k];
    if (text.contains (" > "))
        text = text.fromFirstOccurrenceOf (" > ", false, false);
    menu.addItem (5000 + k, blocked ? text + " (reference required)" : text, ! blocked, selectedOperation == k);
}

// Turns the flat list of names into a menu with one level of submenus: neighbours with the same
// text before " > " form a group. "A > x", "A > y" and "z" give a submenu A with the items 5000
// and 5001, then the plain item 5002. The names are read again here, and handleOperationResult()
// uses the same list for the index.
juce::PopupMenu SmartActionComponent::buildOperationMenu()
{
    operationNames = learnController->getOperationNames();

    juce::PopupMenu menu;
    menu.addItem (6000, "None", true, false);
    menu.addSeparator();

    for (int k = 0; k < operationNames.size();)
    {
        const auto& name = operationNames[k];
        if (name.isEmpty())
        {
            menu.addSeparator(); // the menu itself never shows two in a row
            ++k;
        }
        else if (! name.contains (" > "))
        {
            addOperationEntry (menu, k);
            ++k;
        }
        else
        {
            const auto title = name.upToFirstOccurrenceOf (" > ", false, false);
            juce::PopupMenu group;
            // Only adjacent names are gathered, so the same title further down the list opens a
            // second submenu.
            int last = k;
            for (; last < operationNames.size() && operationNames[last].contains (" > ")
                   && operationNames[last].upToFirstOccurrenceOf (" > ", false, false) == title;
                 ++last)
                addOperationEntry (group, last);

            // The last entry decides for the whole group, so operations under one title should
            // agree on whether they need a reference.
            const bool usable = ! learnController->operationNeedsReference (last - 1) || learnController->hasReference();
            menu.addSubMenu (title, group, group.getNumItems() > 0 && usable);
            // The entry at k meets the conditions of the inner loop itself, so last is at least k
            // + 1 and the outer loop always moves on.
            k = last;
        }
    }
    return menu;
}

// Results from 5000 to 5999 select an operation, and 6000 clears the selection and hides the
// controls that belong to one. Any other result, such as the 0 of a dismissed menu, returns before
// the running preview is touched.
void SmartActionComponent::handleOperationResult (int result)
{
    if (result >= 5000 && result < 6000)
    {
        const int k = result - 5000;
        if (! juce::isPositiveAndBelow (k, operationNames.size()))
            return;

        selectedOperation = k;
        if (operationButton.getButtonText() != operationNames[k])
            operationButton.setButtonText (operationNames[k]);
    }
    else if (result == 6000)
    {
        selectedOperation = -1;
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &lowestFreqSlider, &highestFreqSlider, &amountSlider, &fromLabel, &toLabel, &rangeLabel,
                 &matchLoudnessButton, &bandsLabel, &bandsMarker })
            c->setVisible (false);
        if (operationButton.getButtonText() != "None")
            operationButton.setButtonText ("None");
        applyButton.setEnabled (false);
        for (auto* toggle : targetButtons)
        {
            toggle->setEnabled (false);
            toggle->setVisible (false);
        }
    }
    else
    {
        return;
    }

    // Previews never stack: the next one starts from the values from before the panel.
    restoreSnapshot();
    // This has to follow the restore: it requests the new preview, whose changes the restore would
    // otherwise wipe out. For "None" it only saves the settings.
    storeSettings();
    statusLabel.setText ({}, juce::dontSendNotification);
    statusDetailLabel.setText ({}, juce::dontSendNotification);
}

// Writes the controls to panelState and then requests the selected operation with the same values,
// so each call may start a new preview. The constructor reads these keys back, so a key renamed
// here has to be renamed there. The toggles are numbered as in targetButtons, without the empty
// section names.
void SmartActionComponent::storeSettings()
{
    auto& state = learnController->panelState;
    state.set ("selectedOperation", juce::String (selectedOperation));
    state.set ("OP_PARAM_LOWEST_FREQ", numberText (getLowestFrequency()));
    state.set ("OP_PARAM_HIGHEST_FREQ", numberText (getHighestFrequency()));
    state.set ("OP_PARAM_AMOUNT", numberText (getAmount()));
    state.set ("OP_PARAM_MATCH_LOUDNESS", matchLoudnessButton.getToggleState() ? "1" : "0");
    for (int k = 0; k < targetButtons.size(); ++k)
        state.set (juce::String::formatted ("OP_PARAM_TARGET_%d", k), targetButtons[k]->getToggleState() ? "1" : "0");

    // The settings are saved by now, so they survive even when no operation is selected or its
    // reference is missing; only the request is left out.
    if (selectedOperation == -1)
        return;
    if (learnController->operationNeedsReference (selectedOperation) && ! learnController->hasReference())
        return;

    OperationParams params;
    params[OperationParams::lowestFrequencyIndex] = getLowestFrequency();
    params[OperationParams::highestFrequencyIndex] = getHighestFrequency();
    // The knob works in percent, the operation in fractions: 30 is passed on as 0.3.
    params[OperationParams::amountIndex] = getAmount() / 100.0;
    params[OperationParams::matchLoudnessIndex] = matchLoudnessButton.getToggleState() ? 1.0 : 0.0;

    OperationControls controls;
    learnController->getDefaultOperationControls (selectedOperation, controls);
    // Stops at the shorter of the two, the toggles or the target fields, so no write goes past the
    // end of the parameters.
    for (int k = 0; k < targetButtons.size() && OperationParams::firstTargetIndex + k < OperationParams::numValues; ++k)
    {
        const int field = OperationParams::firstTargetIndex + k;
        // A target counts only when the operation offers it and its toggle is on. A toggle left on
        // from another operation is therefore sent as 0.
        params[field] = controls.flags[(size_t) field] && targetButtons[k]->getToggleState() ? 1.0 : 0.0;
    }

    learnController->requestOperation (selectedOperation, params);
}

void SmartActionComponent::showLearnCurve (PlotLayer& layer, std::vector<double>& levels)
{
    // Bands without data read -200 dB; a processed curve adds the operation's gain to them, so
    // anything far below what a band can learn counts.
    showCurve (layer, learnFrequencies, levels, -150.0);
}

// Changes the caller's levels in place before it draws them. With a limit of -150, the levels -20,
// -25, -40, -200, -200 become -20 followed by four times -25: the two bands without data and the
// cut band at -40 take the level below them. If every band lacks data, nothing is filled and the
// levels are drawn as they are.
void SmartActionComponent::showCurve (PlotLayer& layer, const std::vector<double>& frequencies,
                                      std::vector<double>& levels, double noData)
{
    // Bands without data (above half the sample rate the spectrum was measured at) take the level
    // of the last band with data: the curve runs on to the display's edge instead of falling out
    // of it there. A band holds the power summed over its width, so the one that half the sample
    // rate cuts reads low: it takes the level of the band below it too.
    auto end = levels.size();

    // Only the run at the upper end is searched, so a band without data between two others keeps
    // its level.
    while (end > 0 && levels[end - 1] <= noData)
        --end;

    // Skipped when no band was missing, as then none was cut, and when a single band has data,
    // which is the only level left to copy.
    if (end < levels.size() && end > 1)
        --end;

    // The copied element lies just before the filled range, so the fill does not overwrite its own
    // source.
    if (end > 0)
        std::fill (levels.begin() + (std::ptrdiff_t) end, levels.end(), levels[end - 1]);

    // The shorter length limits the count, so neither array is read past its end if the two ever
    // differ.
    layer.setPoints (frequencies.data(), levels.data(), (int) juce::jmin (frequencies.size(), levels.size()));
    layer.setVisible (true);
}

// Brings the learned input curve and the two frequency knobs up to date. The buffer is filled even
// without a grid, but then no curve is shown. Callers check first that an input has been learned
// and is not too low.
void SmartActionComponent::refreshFromController()
{
    learnController->getLearnedInput (learnedInputCurve.data());
    if (hasLearnGrid())
    {
        showLearnCurve (learnedInputLayer, learnedInputCurve);
    }

    // The whole range from 10 to 40000 Hz is the starting point, and it stands if the call leaves
    // a value alone.
    double low = 10.0, high = 40000.0;
    learnController->suggestHpLpFrequencies (&low, &high);
    for (auto [knob, param, value] : { std::tuple<BetterSlider*, Parameter*, double> { &lowestFreqSlider, &lowestFreqParam, low },
                                       std::tuple<BetterSlider*, Parameter*, double> { &highestFreqSlider, &highestFreqParam, high } })
    {
        const float position = param->convertToNormalised (value);
        // Only the notification is deferred, not the value: toggleLearning() calls storeSettings()
        // right after this method and already reads the new positions. The knob takes the snapped
        // position, while the double click returns to the unsnapped one.
        knob->setValue (knob->snapValue (position, juce::Slider::notDragging), juce::sendNotificationAsync);

        // A double click, or a click with Option, brings the knob back to the suggestion rather
        // than to the parameter's default.
        knob->setDoubleClickReturnValue (true, position, juce::ModifierKeys::altModifier);
    }
}

// Hands the scale to the looks and reloads the background image at the new size. A new scalable
// look has to join this list, or its widgets keep drawing at the old scale.
void SmartActionComponent::setScale (float newScale)
{
    if (uiScale == newScale)
        return;

    uiScale = newScale;
    for (auto* look : std::initializer_list<ScalableLookAndFeel*> {
             &panelLookAndFeel, &symbolLookAndFeel, &verticalCheckboxLookAndFeel, &glasButtonLookAndFeel,
             &nakedLookAndFeel, &nakedBigLookAndFeel, &bigRotarySliderLookAndFeel, &smallRotarySliderLookAndFeel })
        look->setScale (newScale);

    // No layout here: the editor sets the panel's new bounds right after.
    plotBackground.setImage (EmbeddedImages::smartOpsDisplay (newScale));
}

// Opens a menu in the panel's look and passes the result to the handler later. The handlers
// capture the bare panel pointer, so they may run only while the panel exists. The weak pointer
// checks that, as the panel can be deleted while its menu is open.
void SmartActionComponent::showPanelMenu (juce::PopupMenu menu, juce::Component& target,
                                          std::function<void (int)> onResult, int minimumWidth)
{
    auto look = std::make_shared<SmartActionLF>();
    look->setScale (uiScale);
    menu.setLookAndFeel (look.get());

    // The callback outlives the menu's window, so the look it keeps does too.
    juce::Component::SafePointer<SmartActionComponent> alive (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&target)
                            .withMinimumWidth (minimumWidth)
                            .withStandardItemHeight (getMenuItemHeight()),
                        [alive, look, onResult = std::move (onResult)] (int result)
                        {
                            if (alive == nullptr)
                                return;
                            if (onResult)
                                onResult (result);
                            // Checked again because the handler itself may have led to the panel's
                            // deletion. The layout runs after a dismissed menu too, and after a
                            // choice it moves the toggle row to suit the operation.
                            if (alive != nullptr)
                                alive->resized();
                        });
}

// Puts back the parameter values from before the preview. Requests are superseded first, since a
// result that arrived afterwards would overwrite the restored values. An open session's snapshot
// goes before the panel's own.
void SmartActionComponent::restoreSnapshot()
{
    learnController->supersedeRequests();

    // The session's snapshot when the editor gave one; a snapshot never captured holds no
    // parameter, and applying it changes nothing.
    const auto& values = preview != nullptr && preview->isOpen() ? preview->getSnapshot() : snapshot;
    // Held until all values are applied, so that another thread using this lock cannot come in
    // between them.
    const RecursiveMutex::ScopedLock sl (paramController->getLock());
    if (values.valueCount > 0)
        paramController->applyValuesWithUndo (values);
}

// Drops the preview and closes the panel's work. With an open session, its cancel() takes the
// place of restoreSnapshot(), so the requests have to be superseded here for that path as well.
void SmartActionComponent::cancelOperation()
{
    learnController->supersedeRequests();

    if (preview != nullptr && preview->isOpen())
        preview->cancel();
    else
        restoreSnapshot();

    // Undo has to be on again before the listeners are told, since nothing may touch the panel
    // once one of them has deleted it.
    paramController->setUndoEnabled (true);
    notifyFinished();
}

// Keeps the previewed values as the result. An open session does this itself; without one, the
// values are recorded here as an undo step from the state before the panel.
void SmartActionComponent::applyOperation()
{
    // A result still on its way would land after the step was recorded, outside it.
    learnController->supersedeRequests();

    if (preview != nullptr && preview->isOpen())
    {
        preview->apply();
    }
    else
    {
        // Held across capture, restore and second apply, so no other holder of the lock sees the
        // old values in between. restoreSnapshot() takes the same lock again, which needs a
        // recursive mutex. It is released at the end of this block, before any listener runs.
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        PresetSlot previewed (paramController->getParameterCount());
        paramController->captureValuesInto (previewed);
        // The previewed values are already saved, so the old ones can go back first. With undo on,
        // applying the saved ones then records a step from the values before the panel to the
        // result, and not from the preview to itself.
        restoreSnapshot();
        paramController->setUndoEnabled (true);
        paramController->applyValuesWithUndo (previewed);
    }

    paramController->setUndoEnabled (true);
    notifyFinished();
}

// Has to be the last thing a caller does with the panel: after it returns, the members may be
// gone.
void SmartActionComponent::notifyFinished()
{
    // Last added first; a listener may close the editor, which deletes this panel.
    juce::Component::SafePointer<SmartActionComponent> alive (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (alive == nullptr)
            return;
        // A listener may remove others while the loop runs, so the index is checked against the
        // current size before each use.
        if (i < listeners.size())
            listeners.getUnchecked (i)->smartActionFinished (this);
    }
}
