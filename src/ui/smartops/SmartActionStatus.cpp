// The panel's periodic refresh: the status lines, what is enabled and shown, the range markers
// and highlights, the live curves, and taking over a finished audio-file analysis. Runs at the
// editor's frame rate, so it sets only what changed.

#include "ui/smartops/SmartActionComponent.h"

#include "analysis/FftAnalyser.h"
#include "analysis/LearnController.h"

#include <cmath>

namespace
{
// Both limits must stay above zero, because xOf takes their logarithm; 9 Hz lands on pixel 0 and
// 44000 Hz on the full width.
constexpr double plotLowHz = 9.0, plotHighHz = 44000.0;

void setLabel (juce::Label& label, const juce::String& text)
{
    if (label.getText() != text)
        label.setText (text, juce::dontSendNotification);
}

void setCaption (juce::Button& button, const juce::String& text)
{
    if (button.getButtonText() != text)
        button.setButtonText (text);
}

void setShown (juce::Component& c, bool shown)
{
    if (c.isVisible() != shown)
        c.setVisible (shown);
}

void setUsable (juce::Component& c, bool enabled)
{
    if (c.isEnabled() != enabled)
        c.setEnabled (enabled);
}

/** Where a frequency lies on a layer w pixels wide spanning the plot's range, before truncation. */
double xOf (double f, int w)
{
    // Equal frequency ratios take equal widths: with w = 1000, 1000 Hz gives 1000 * (3 - 0.954) /
    // (4.643 - 0.954), about 554.5. A frequency outside the range lands below 0 or above w, and f
    // must be above zero.
    return w * (std::log10 (f) - std::log10 (plotLowHz)) / (std::log10 (plotHighHz) - std::log10 (plotLowHz));
}
} // namespace

// Goes from controller state to widgets in one pass. A finished analysis is taken over before the
// later checks ask for a reference, and the sliders' visibility is set before updateHighlightBands
// reads it.
void SmartActionComponent::updateStatus()
{
    auto& lc = *learnController;
    const int progress = lc.getAnalysisProgress();
    // Progress -1 stands for no analysis. A finished one does not count as running either, so it
    // reaches the else branch, where releaseFinishedAnalysis hands it over.
    const bool analysing = progress != -1 && ! lc.isAnalysisFinished();

    // The audio-file analysis hides the learn states while it runs.
    if (analysing)
    {
        setLabel (statusLabel, "ANALYZING FILE");
        setCaption (learnButton, "STOP");
        const auto text = "Progress " + juce::String (5 * (progress / 5)) + "%";
        // The text is also the throttle for the curve: progress rounds down to steps of five, so
        // 35 to 39 all read "Progress 35%" and the reference curve is fetched again only when the
        // step changes.
        if (statusDetailLabel.getText() != text)
        {
            statusDetailLabel.setText (text, juce::dontSendNotification);
            showReferenceCurve();
        }
    }
    else
    {
        if (lc.releaseFinishedAnalysis (true))
            takeFinishedAnalysis();

        // The learn state.
        struct Status
        {
            const char* line;
            const char* detail;
            const char* caption;
        };
        const bool learned = lc.hasLearnedInput();
        const bool tooLow = learned && lc.isLearnedInputTooLow();
        Status status;
        // The order of the tests decides: input that is too low wins over a selected operation,
        // and learned input wins over a learn still running.
        if (learned && tooLow)
            status = { "NO AUDIO DETECTED", "Maybe a routing problem?", "LEARN" };
        else if (learned && selectedOperation != -1)
            status = { "", "", "RE-LEARN" };
        else if (learned)
            status = { "LEARNED", "Ready for operation!", "RE-LEARN" };
        else if (lc.isLearning())
            status = lc.isNoAudioDetected() ? Status { "ANALYZING...", "Warning: Input too low", "STOP" }
                     : lc.isLearnStable() ? Status { "ANALYZING...", "Low variance detected", "STOP" }
                                          : Status { "ANALYZING...", "Press \"Stop\" anytime", "STOP" };
        else
            status = { "READY TO LEARN", "Press \"Learn\" to analyze incoming audio", "LEARN" };

        setLabel (statusLabel, status.line);
        setLabel (statusDetailLabel, status.detail);
        setCaption (learnButton, status.caption);
    }

    // What may be used and what shows.
    const bool usable = lc.hasLearnedInput() && ! lc.isLearnedInputTooLow() && ! analysing;
    const bool operationSelected = selectedOperation != -1;
    // Read once, so that the controls in this refresh follow one busy state even if it changes
    // meanwhile.
    const bool busy = lc.isBusy.load() != 0;
    // Flags 0 and 1 show the two range ends, 2 the amount, 3 the loudness button, and those from 4
    // on enable the target buttons. Without usable input and a selected operation they keep their
    // default-constructed values.
    OperationControls controls;
    if (usable && operationSelected)
        lc.getDefaultOperationControls (selectedOperation, controls);

    setUsable (learnInstancesButton, ! lc.getOtherInstanceNames().isEmpty());
    setUsable (operationButton, usable);
    // In JUCE, setEnabled does not redraw a plain component by itself, so the marker is repainted
    // by hand when its state flips.
    if (operationMarker.isEnabled() != usable)
    {
        operationMarker.setEnabled (usable);
        operationMarker.repaint();
    }
    setUsable (operationLabel, usable);

    const bool showBands = usable && ! sectionNames.isEmpty() && operationSelected;
    if (bandsLabel.isVisible() != showBands)
    {
        bandsLabel.setVisible (showBands);
        bandsMarker.setVisible (showBands);
    }

    setShown (busySpinner, busy);
    setUsable (lowestFreqMarker, ! busy);
    setUsable (highestFreqMarker, ! busy);
    const float alpha = busy ? 0.5f : 1.0f;
    // The framework keeps alpha in eight bits, so 0.5 reads back as 128 / 255.
    if (std::abs (plot.getAlpha() - alpha) > 0.01f)
        plot.setAlpha (alpha);
    setUsable (applyButton, ! busy && operationSelected);
    setUsable (cancelButton, ! busy);

    for (auto* c : std::initializer_list<juce::Component*> { &fromLabel, &lowestFreqSlider, &lowestFreqMarker })
        setShown (*c, controls.flags[0]);
    for (auto* c : std::initializer_list<juce::Component*> { &toLabel, &highestFreqSlider, &highestFreqMarker })
        setShown (*c, controls.flags[1]);
    setShown (rangeLabel, controls.flags[2]);
    setShown (amountSlider, controls.flags[2]);
    setShown (matchLoudnessButton, controls.flags[3]);

    updateRangeMarkers();

    // Target toggles show only where an operation can use the learned input.
    const bool showTargets = operationSelected && ! lc.isLearnedInputTooLow() && ! lc.isNoAudioDetected() && ! lc.isLearning();
    for (int k = 0; k < targetButtons.size(); ++k)
    {
        // Target k reads flag 4 + k, so button 2 reads flag 6. The size test disables buttons past
        // the end of the flags instead of reading beyond them; whether they show is decided
        // separately.
        const auto flag = (size_t) (4 + k);
        setUsable (*targetButtons[k], flag < controls.flags.size() && controls.flags[flag]);
        setShown (*targetButtons[k], showTargets);
    }

    setUsable (saveReferenceButton, lc.hasLearnedInput() || lc.hasReference());

    updateHighlightBands();

    // Live curves, only when the controller has new ones.
    if (! analysing)
    {
        if (lc.isLearning())
        {
            // The analyser shows its floor above half the sample rate.
            if (! displaySpectrum.empty() && lc.readDisplaySpectrum (displaySpectrum.data()))
                showCurve (inputSpectrumLayer, displayFrequencies, displaySpectrum, SpectrumAnalyser::displayFloorDb);
            if (hasLearnGrid() && lc.readLiveLearnSpectrum (learnedInputCurve.data()))
            {
                showLearnCurve (learnedInputLayer, learnedInputCurve);
            }
        }
        else
        {
            setShown (inputSpectrumLayer, false);
        }
    }

    if (lc.showsProcessedInput (selectedOperation))
    {
        // A false answer leaves the layer as it stands; it is hidden only when the operation shows
        // no processed input.
        if (hasLearnGrid() && lc.getProcessedLearnedInput (selectedOperation, processedInputCurve.data()))
        {
            showLearnCurve (processedInputLayer, processedInputCurve);
        }
    }
    else
    {
        setShown (processedInputLayer, false);
    }

    // Moves the controller's stability and silence detection on, once per refresh.
    lc.pollLearnStatus (selectedOperation);
}

void SmartActionComponent::updateRangeMarkers()
{
    const double fL = (float) getLowestFrequency();
    const double fH = (float) getHighestFrequency();
    const int w = referenceLayer.getWidth();
    int xL = (int) xOf (fL, w);
    int xH = (int) xOf (fH, w);
    // Crossed limits put both markers halfway, so 300 and 200 both become 250; the sliders keep
    // their values.
    if (fL > fH)
        xL = xH = (xL + xH) / 2;

    // Truncated to whole pixels: 2 at scale 1, 5 at scale 2. The positions below are relative to
    // the layer, so the plot's origin is added to them.
    const int width = (int) (2.5f * uiScale);
    lowestFreqMarker.setBounds (plot.getX() + xL - 1, plot.getY(), width, plot.getHeight());
    highestFreqMarker.setBounds (plot.getX() + xH - 1, plot.getY(), width, plot.getHeight());
}

void SmartActionComponent::updateHighlightBands()
{
    const bool rangeEnabled = lowestFreqSlider.isEnabled() || highestFreqSlider.isEnabled();
    const bool rangeShown = lowestFreqSlider.isVisible() || highestFreqSlider.isVisible();

    // left and right are insets from the two edges, and both stay 0 when no range is in use. The
    // fade then follows the scale, 16 pixels at 1 and 33 at 2, while a range uses a fixed 16.
    int left = 0, right = 0, fade = (int) (16.5f * uiScale);
    if (rangeEnabled && rangeShown)
    {
        const int w = referenceLayer.getWidth();
        left = (int) xOf ((float) getLowestFrequency(), w);
        // Measured from the right edge: with plot and layer both 1000 wide, an upper limit of 1000
        // Hz gives 1000 - 554.5, truncated to 445.
        right = (int) (plot.getWidth() - xOf ((float) getHighestFrequency(), w));
        fade = 16;
    }

    const std::pair<PlotLayer*, juce::uint32> bands[] = { { &learnedInputLayer, 0xFF0099FFu },
                                                          { &referenceLayer, 0xFF999999u },
                                                          { &processedInputLayer, 0xFFCC0066u } };
    for (const auto& [layer, argb] : bands)
        if (! layer->hasAccent (juce::Colour (argb), left, right, fade, fade))
            layer->setAccent (juce::Colour (argb), left, right, fade, fade);
}
