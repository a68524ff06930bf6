#pragma once

#include "core/PresetSlot.h"
#include "ui/frame/BetterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LearnController;
class ParamController;
class PreviewSession;

/** The smart-operations panel as the product editor sees it: its listeners, its three range and
    amount knobs, the snapshot of the values taken when it opens, and the operations the editor
    calls. This is the panel's outer shape only: it learns nothing and offers no operation yet, so
    storing its settings requests nothing; Cancel restores the snapshot. */
class SmartActionComponent : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The panel's operation was applied or cancelled; undo recording is on again. */
        virtual void smartActionFinished (SmartActionComponent* panel) = 0;
    };

    SmartActionComponent (LearnController& learnControllerToUse, ParamController& paramControllerToUse);
    ~SmartActionComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Writes the panel's settings for the learn controller and requests the chosen operation. */
    void storeSettings();

    /** Brings the status texts in line with the learn controller. */
    void updateStatus();

    /** Gives the scale to the panel's looks and lays it out again. */
    void setScale (float newScale);
    float getScale() const noexcept { return scale; }

    /** The panel's Cancel: the values of the snapshot come back (through the preview session
        when there is one), undo recording is switched on again, and every listener hears that
        the operation finished. */
    void cancelOperation();

    BetterSlider lowestFrequencyKnob, highestFrequencyKnob, amountKnob;

    ParamController* paramController;
    LearnController* learnController;

    /** The live values from before the panel opened; a resumed panel gets the same ones. */
    PresetSlot snapshot;

    /** The processor's preview session behind the snapshot, when the editor gives one: Cancel
        ends it, which restores the values and undo recording as they were before the panel. */
    PreviewSession* preview = nullptr;

    /** The reference curve is also drawn on the editor's main display. One switch for the panel
        and the editor's display menu: either side inverts it. */
    bool showReferenceOnMainDisplay = false;

    /** The main display's copy of the reference is out of date; set when the switch turns on or
        the reference changes, cleared by the editor's refresh when it copies the curve. */
    bool referenceCurveChanged = false;

private:
    juce::ListenerList<Listener> listeners;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionComponent)
};
