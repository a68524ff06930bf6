#include "ui/smartops/SmartActionComponent.h"

#include "analysis/LearnController.h"
#include "core/ParamController.h"
#include "core/PreviewSession.h"

#include <cmath>

juce::String SmartActionComponent::lastChooserFolder;

namespace
{
juce::String glyphText (juce::juce_wchar glyph)
{
    return juce::String::charToString (glyph);
}

juce::Colour desaturated (juce::uint32 argb)
{
    const juce::Colour c (argb);
    return c.withSaturation (c.getSaturation() * 0.98f);
}
} // namespace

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

    setOpaque (true);
    setLookAndFeel (&panelLookAndFeel);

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
        k.knob->setValue (k.knob->snapValue (k.parameter->getNormalisedValue(), juce::Slider::notDragging),
                          juce::dontSendNotification);
        k.knob->ruler.fadeMode = 0;
        k.knob->ruler.tickCount = k.ticks;
        k.knob->ruler.setVisible (true);
        addAndMakeVisible (k.knob);
        k.knob->setVisible (false);
    }
    amountSlider.ruler.markerValue = 0.5f;

    plotBackground.setImage (makePlotBackdrop (368, 178));
    addAndMakeVisible (plotBackground);

    for (auto* layer : { &inputSpectrumLayer, &referenceLayer, &learnedInputLayer, &processedInputLayer })
        plot.addLayer (layer);
    plot.setOpaque (false);
    plot.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (plot);

    lowestFreqMarker.firstDashIndex = 1;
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
    const auto learnPoints = (size_t) juce::jmax (0, learnController->getLearnPointCount());
    learnFrequencies.assign (learnPoints, 0.0);
    learnedInputCurve.assign (learnPoints, 0.0);
    referenceCurve.assign (learnPoints, 0.0);
    processedInputCurve.assign (learnPoints, 0.0);
    if (! learnController->readLearnFrequencies (learnFrequencies.data()))
        std::fill (learnFrequencies.begin(), learnFrequencies.end(), 0.0);

    if (learnController->hasLearnedInput() && ! learnController->isLearnedInputTooLow())
        refreshFromController();
    else
        learnedInputLayer.setVisible (false);

    if (learnController->hasReference())
    {
        learnController->getReference (referenceCurve.data());
        if (hasLearnGrid())
        {
            referenceLayer.setPoints (learnFrequencies.data(), referenceCurve.data(), (int) learnPoints);
            referenceLayer.setVisible (true);
        }
        referenceCurveChanged = true;
    }

    // The settings this instance's panel left behind (keys ignore case).
    const auto& state = learnController->panelState;
    const auto has = [&state] (const juce::String& key) { return state.containsKey (key); };

    referenceButton.setButtonText (has ("reference_name") ? state["reference_name"] : juce::String ("None"));

    selectedOperation = has ("selectedOperation") ? state["selectedOperation"].getIntValue() : -1;
    operationNames = learnController->getOperationNames();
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

        const auto key = juce::String::formatted ("OP_PARAM_TARGET_%d", k);
        const bool on = has (key) ? state[key].getIntValue() != 0 : learnController->sectionHasGain (name);
        targetButtons[k]->setToggleState (on, juce::dontSendNotification);
        ++k;
    }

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

double SmartActionComponent::getLowestFrequency() const
{
    return lowestFreqParam.convertFromNormalised ((float) lowestFreqSlider.getValue());
}

double SmartActionComponent::getHighestFrequency() const
{
    return highestFreqParam.convertFromNormalised ((float) highestFreqSlider.getValue());
}

double SmartActionComponent::getAmount() const
{
    return amountParam.convertFromNormalised ((float) amountSlider.getValue());
}

juce::Image SmartActionComponent::makePlotBackdrop (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const auto area = image.getBounds().toFloat().reduced (0.5f);
    const float corner = (float) height * 0.045f;
    g.setColour (juce::Colour (0xFF0E0F11u));
    g.fillRoundedRectangle (area, corner);
    g.setColour (juce::Colour (0xFF2A2C30u));
    g.drawRoundedRectangle (area, corner, 1.0f);
    return image;
}

void SmartActionComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF151618u));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (16.0f * uiScale, juce::Font::bold));
    g.drawText ("SMART OPERATIONS", juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 36.0f * uiScale),
                juce::Justification::centred, false);
}

void SmartActionComponent::resized()
{
    // Provisional arrangement at design pixels, scaled and truncated.
    const auto at = [this] (juce::Component& c, float x, float y, float w, float h)
    {
        c.setBounds ((int) (x * uiScale), (int) (y * uiScale), (int) (w * uiScale), (int) (h * uiScale));
    };

    at (plotBackground, 7.5f, 40.0f, 368.0f, 178.0f);
    at (plot, 7.5f, 40.0f, 368.0f, 178.0f);
    at (busySpinner, 167.5f, 105.0f, 48.0f, 48.0f);
    at (lowestFreqMarker, 60.0f, 40.0f, 1.0f, 178.0f);
    at (highestFreqMarker, 320.0f, 40.0f, 1.0f, 178.0f);
    at (statusLabel, 7.5f, 222.0f, 368.0f, 24.0f);
    at (statusDetailLabel, 7.5f, 246.0f, 368.0f, 18.0f);

    at (inputMarker, 16.0f, 285.0f, 10.0f, 10.0f);
    at (inputLabel, 32.0f, 278.0f, 110.0f, 24.0f);
    at (learnButton, 150.0f, 276.0f, 166.0f, 28.0f);
    at (learnInstancesButton, 320.0f, 276.0f, 50.0f, 28.0f);

    at (referenceMarker, 16.0f, 323.0f, 10.0f, 10.0f);
    at (referenceLabel, 32.0f, 316.0f, 110.0f, 24.0f);
    at (referenceButton, 150.0f, 314.0f, 166.0f, 28.0f);
    at (saveReferenceButton, 320.0f, 314.0f, 50.0f, 28.0f);

    at (operationMarker, 16.0f, 361.0f, 10.0f, 10.0f);
    at (operationLabel, 32.0f, 354.0f, 110.0f, 24.0f);
    at (operationButton, 150.0f, 352.0f, 220.0f, 28.0f);

    at (rangeLabel, 16.0f, 392.0f, 150.0f, 20.0f);
    at (fromLabel, 16.0f, 412.0f, 70.0f, 18.0f);
    at (toLabel, 96.0f, 412.0f, 70.0f, 18.0f);
    at (lowestFreqSlider, 21.0f, 430.0f, 60.0f, 60.0f);
    at (highestFreqSlider, 101.0f, 430.0f, 60.0f, 60.0f);
    at (amountSlider, 200.0f, 398.0f, 92.0f, 92.0f);
    at (matchLoudnessButton, 150.0f, 396.0f, 220.0f, 24.0f);

    at (bandsMarker, 16.0f, 507.0f, 10.0f, 10.0f);
    at (bandsLabel, 32.0f, 500.0f, 80.0f, 24.0f);
    for (int i = 0; i < targetButtons.size(); ++i)
        at (*targetButtons[i], 100.0f + 45.0f * (float) i, 500.0f, 45.0f, 24.0f);

    at (cancelButton, 16.0f, 556.0f, 170.0f, 32.0f);
    at (applyButton, 198.0f, 556.0f, 170.0f, 32.0f);
}

void SmartActionComponent::sliderDragEnded (juce::Slider*)
{
    storeSettings();
}

void SmartActionComponent::buttonClicked (juce::Button* button)
{
    if (button == &cancelButton)
        cancelOperation();
}

bool SmartActionComponent::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
}

void SmartActionComponent::storeSettings()
{
}

void SmartActionComponent::updateStatus()
{
}

void SmartActionComponent::refreshFromController()
{
    learnController->getLearnedInput (learnedInputCurve.data());
    if (hasLearnGrid())
    {
        learnedInputLayer.setPoints (learnFrequencies.data(), learnedInputCurve.data(), (int) learnedInputCurve.size());
        learnedInputLayer.setVisible (true);
    }

    double low = 10.0, high = 40000.0;
    learnController->suggestHpLpFrequencies (&low, &high);
    for (auto [knob, param, value] : { std::tuple<BetterSlider*, Parameter*, double> { &lowestFreqSlider, &lowestFreqParam, low },
                                       std::tuple<BetterSlider*, Parameter*, double> { &highestFreqSlider, &highestFreqParam, high } })
        knob->setValue (knob->snapValue (param->convertToNormalised (value), juce::Slider::notDragging),
                        juce::sendNotificationAsync);
}

void SmartActionComponent::setScale (float newScale)
{
    if (uiScale == newScale)
        return;

    uiScale = newScale;
    for (auto* look : std::initializer_list<ScalableLookAndFeel*> {
             &panelLookAndFeel, &symbolLookAndFeel, &verticalCheckboxLookAndFeel, &glasButtonLookAndFeel,
             &nakedLookAndFeel, &nakedBigLookAndFeel, &bigRotarySliderLookAndFeel, &smallRotarySliderLookAndFeel })
        look->setScale (newScale);

    // Rounded, not truncated: the 1.25 backdrop is 460 x 223.
    plotBackground.setImage (makePlotBackdrop ((int) std::lround (368.0f * newScale), (int) std::lround (178.0f * newScale)));
    resized();
    repaint();
}

void SmartActionComponent::cancelOperation()
{
    if (preview != nullptr && preview->isOpen())
    {
        preview->cancel();
    }
    else
    {
        // A snapshot never captured holds no parameter, and applying it changes nothing.
        const RecursiveMutex::ScopedLock sl (paramController->getLock());
        paramController->getParamManager().applyValues (snapshot);
    }

    paramController->setUndoEnabled (true);
    notifyFinished();
}

void SmartActionComponent::notifyFinished()
{
    // Last added first; a listener may close the editor, which deletes this panel.
    juce::Component::SafePointer<SmartActionComponent> alive (this);
    for (int i = listeners.size(); --i >= 0;)
    {
        if (alive == nullptr)
            return;
        if (i < listeners.size())
            listeners.getUnchecked (i)->smartActionFinished (this);
    }
}
