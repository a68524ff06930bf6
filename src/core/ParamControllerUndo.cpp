// The undo half of ParamController: undoing a step first records the state the step is about to
// overwrite, as a step of the same type, so that redo is the same operation run the other way.

#include "core/ParamController.h"

namespace
{
// Empty when currentSlot lies outside the slots. Both the values step and the rename step take the
// name from here, so it is the name the slot has at that moment.
juce::String currentPresetName (const ParamManager& m)
{
    return m.currentSlot >= 0 && m.currentSlot < (int) m.slots.size() ? m.slots[(size_t) m.currentSlot].name : juce::String();
}

// The result has one entry per parameter index, which is how stepValue and the undo loops read it
// back.
std::vector<double> recordValues (const PresetSlot& record, int count)
{
    std::vector<double> values ((size_t) count);

    for (int i = 0; i < count; ++i)
        values[(size_t) i] = record.getValue (i);

    return values;
}

// An index past the stored values reads as 0.0. A step without values would therefore zero
// whatever it is applied to, so callers must not use one as a value source.
double stepValue (const UndoStep& step, int i)
{
    return (size_t) i < step.values.size() ? step.values[(size_t) i] : 0.0;
}

/** Undo of a copy into the record `target` (B for a copy A>B): while target is the live state
    the values go to the parameters, otherwise back into the record. The step holds the record's
    whole custom settings, which replace the live ones: written over them, the copied record's
    would stay beside them. */
bool restoreCopiedRecord (ParamManager& m, const UndoStep& step, bool targetIsB)
{
    // A copy step recorded while linked carries only the flag, no values, so it must not reach the
    // parameters. Example: after a linked copy A>B, undo just sets linked again; its counter step,
    // made while unlinked, holds B's values, and redo writes those back.
    if (! step.linked && m.bActive == targetIsB)
    {
        // Taken before anything else because it can be refused: returning here leaves the
        // parameters and the linked flag untouched, which runHistoryStep relies on when it keeps
        // the step in place.
        if (! m.takeCustomSettings (step.customSettings, false))
            return false;

        for (int i = 0; i < m.getParameterCount(); ++i)
            m.getParameter (i).setValue (true, stepValue (step, i));
    }

    m.linked = step.linked;

    // The record is left alone when it is the live one: the values are in the parameters now, and
    // the next capture brings the record up to date.
    if (step.linked || m.bActive == targetIsB)
        return true;

    auto& record = targetIsB ? m.recordB : m.recordA;

    for (int i = 0; i < record.valueCount; ++i)
    {
        const double v = stepValue (step, i);

        // The mark is raised only by a value that really differs, and one already set is never
        // cleared here.
        if (record.values[(size_t) i] != v)
        {
            record.values[(size_t) i] = v;
            record.changed = true;
        }

        record.present[(size_t) i] = true;
    }

    record.customSettings = step.customSettings;
    return true;
}
} // namespace

//==============================================================================
UndoStep ParamController::makeCounterStep (const UndoStep& step) const
{
    // The step given says what to look at (its type, parameter index or gesture entries); the
    // contents come from the live state. Example: for a step that sets parameter 3 to 0.2 while it
    // stands at 0.7, the counter holds parameter 3 and 0.7.
    const auto& m = *paramManager;
    UndoStep counter;
    counter.type = step.type;
    counter.timeMs = now();

    // Each case fills just the fields that applyUndoStep reads for the same type. A new step type
    // needs a case in both, and one in getUndoDescription.
    switch (step.type)
    {
        case parameterUndoStep:
            counter.parameterIndex = step.parameterIndex;
            counter.normalisedValue = m.getParameter (step.parameterIndex).getNormalisedValue();
            break;

        case presetUndoStep:
            // The slot index is enough: makeSlotCurrent captures the live values into the slot
            // being left, so they are still there when the step returns to it.
            counter.presetSlot = m.currentSlot;
            break;

        case valuesUndoStep:
            counter.values.resize ((size_t) parameterCount);

            for (int i = 0; i < parameterCount; ++i)
                counter.values[(size_t) i] = m.getParameter (i).getValue();

            counter.presetName = currentPresetName (m);
            counter.customSettings = m.customSettings;
            break;

        case abSwitchUndoStep:
            counter.abState = m.bActive;
            break;

        case copyAToBUndoStep:
        case copyBToAUndoStep:
            counter.linked = m.linked;

            if (! m.linked)
            {
                // The record the copy overwrites. While it is the live one it holds the live
                // state only as of the last capture: the live state itself is what goes back.
                const bool intoB = step.type == copyAToBUndoStep;
                PresetSlot live (m.bActive == intoB ? parameterCount : 0);

                if (m.bActive == intoB)
                    m.captureInto (live);

                // Example for a copy A>B: with A active the overwritten record is recordB as
                // stored; with B active it is the fresh capture in live.
                const auto& record = m.bActive == intoB ? live : intoB ? m.recordB : m.recordA;
                counter.values = recordValues (record, parameterCount);
                counter.customSettings = record.customSettings;
            }
            break;

        case renameUndoStep:
            counter.presetName = currentPresetName (m);
            break;

        case gestureUndoStep:
            for (const auto& entry : step.gestureValues)
                counter.gestureValues[entry.first] = m.getParameter (entry.first).getNormalisedValue();
            break;

        default:
            break;
    }

    return counter;
}

// Writes the name directly instead of going through renamePreset, which would record a new undo
// step while the history is being walked.
void ParamController::renameCurrentPreset (const juce::String& name)
{
    auto& m = *paramManager;

    // The default preset keeps its name until a preset has been selected.
    if (m.currentSlot == 0 && ! m.presetSelected)
        return;

    if (m.currentSlot < 0 || m.currentSlot >= (int) m.slots.size())
        return;

    auto& slot = m.slots[(size_t) m.currentSlot];

    // A values step carries the preset name even when no rename took place, so an equal name must
    // not raise the change marks.
    if (slot.name != name)
    {
        slot.name = name;
        slot.changed = true;
        m.namesChanged = true;
    }
}

// False means the step was refused and the caller leaves the history as it is. The cases use
// makeSlotCurrent and switchToRecord rather than selectPreset, selectA or selectB, since those
// record undo steps of their own.
bool ParamController::applyUndoStep (const UndoStep& step)
{
    auto& m = *paramManager;

    switch (step.type)
    {
        case parameterUndoStep:
            m.getParameter (step.parameterIndex).setNormalisedValue (true, Parameter::valueChange, step.normalisedValue);
            break;

        case presetUndoStep:
            // A slot outside the list changes nothing but still counts as applied, so the history
            // moves past the step.
            if (step.presetSlot >= 0 && step.presetSlot < (int) m.slots.size())
                return makeSlotCurrent (step.presetSlot);
            break;

        case valuesUndoStep:
            // The step holds the whole custom settings of its time: they replace the live ones,
            // so that settings the undone operation added go too.
            if (! m.takeCustomSettings (step.customSettings, false))
                return false;

            for (int i = 0; i < parameterCount; ++i)
                m.getParameter (i).setValue (true, stepValue (step, i));

            renameCurrentPreset (step.presetName);
            break;

        case abSwitchUndoStep:
            return switchToRecord (step.abState);

        case copyAToBUndoStep:
            return restoreCopiedRecord (m, step, true);

        case copyBToAUndoStep:
            return restoreCopiedRecord (m, step, false);

        case renameUndoStep:
            renameCurrentPreset (step.presetName);
            break;

        case gestureUndoStep:
            for (const auto& [index, value] : step.gestureValues)
                m.getParameter (index).setNormalisedValue (true, Parameter::valueChange, value);
            break;

        default:
            break;
    }

    return true;
}

//==============================================================================
bool ParamController::runHistoryStep (bool backwards)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! undoEnabled || ! (backwards ? undoHistory.canUndo() : undoHistory.canRedo()))
        return false;

    const UndoStep step = backwards ? undoHistory.newestUndoable() : undoHistory.nextRedoable();
    // Must be made before the step is applied: afterwards the live state is already the restored
    // one, and the opposite step would change nothing.
    const UndoStep counter = makeCounterStep (step);

    // Refused, it stays where it is: nothing changed.
    if (! applyUndoStep (step))
        return false;

    paramManager->followRanges();

    // The history moves only after a successful apply, with the counter step handed over for the
    // opposite direction.
    if (backwards)
        undoHistory.stepBack (counter);
    else
        undoHistory.stepForward (counter);

    abEqual = paramManager->abStatesEqual();
    presetModified = paramManager->isPresetModified();
    historyChanged = true;
    return true;
}

bool ParamController::undo()
{
    return runHistoryStep (true);
}

bool ParamController::redo()
{
    return runHistoryStep (false);
}

// Captures and pushes in one go, so it has to be called before the change. An operation that may
// still be refused calls makeUndoStep first and pushUndoStep only on success, as selectPreset
// does.
void ParamController::recordUndoStep (int type)
{
    const RecursiveMutex::ScopedLock sl (lock);

    pushUndoStep (makeUndoStep (type));
}

// Passes on a step with nothing but its type set. That suits types whose state is read wholly from
// the live side; a gesture step made this way would have no entries, and a parameter step no
// chosen index.
UndoStep ParamController::makeUndoStep (int type) const
{
    UndoStep step;
    step.type = type;
    return makeCounterStep (step);
}

// With undo disabled the step is dropped here, so callers need not test for it.
void ParamController::pushUndoStep (const UndoStep& step)
{
    const RecursiveMutex::ScopedLock sl (lock);

    if (! undoEnabled)
        return;

    undoHistory.push (step);
    historyChanged = true;
}

// Returns the slot that deleteUserPreset makes current next, which the caller checks against the
// list before using it.
int ParamController::pruneUndoForDeletedPreset (int deletedSlot)
{
    const RecursiveMutex::ScopedLock sl (lock);
    historyChanged = true;
    return undoHistory.pruneForDeletedPreset (deletedSlot);
}

bool ParamController::canUndo() const
{
    const RecursiveMutex::ScopedLock sl (lock);
    return undoEnabled && undoHistory.canUndo();
}

bool ParamController::canRedo() const
{
    const RecursiveMutex::ScopedLock sl (lock);
    return undoEnabled && undoHistory.canRedo();
}

juce::String ParamController::getUndoText() const
{
    const RecursiveMutex::ScopedLock sl (lock);
    // The lock taken above covers both the test and the fetch, so the history cannot empty between
    // them; canUndo takes the same recursive lock again.
    return canUndo() ? getUndoDescription (undoHistory.newestUndoable()) : juce::String();
}

juce::String ParamController::getRedoText() const
{
    const RecursiveMutex::ScopedLock sl (lock);
    // A redoable step is a counter step from an earlier undo, so the text names the state that
    // redo will bring back.
    return canRedo() ? getUndoDescription (undoHistory.nextRedoable()) : juce::String();
}

//==============================================================================
juce::String ParamController::getUndoDescription (const UndoStep& step) const
{
    const RecursiveMutex::ScopedLock sl (lock);
    const auto& m = *paramManager;

    // Parameter and gesture steps store normalised values; this turns one into display text, for
    // example "3.5" with the label "dB" into "3.5 dB".
    auto valueText = [&m] (int index, float normalised)
    {
        const auto& parameter = m.getParameter (index);
        auto text = parameter.normalisedToText (normalised);
        const auto label = parameter.getLabel();
        return label.isEmpty() ? text : text + " " + label;
    };

    auto quoted = [] (const juce::String& text) { return "\"" + text + "\""; };

    switch (step.type)
    {
        case parameterUndoStep:
            return "Change " + quoted (m.getParameter (step.parameterIndex).getName()) + " parameter value back to "
                   + valueText (step.parameterIndex, step.normalisedValue);

        case presetUndoStep:
        {
            // A slot no longer in the list is shown as an empty pair of quotes.
            const bool valid = step.presetSlot >= 0 && step.presetSlot < (int) m.slots.size();
            return "Change the current preset back to " + quoted (valid ? m.slots[(size_t) step.presetSlot].name : juce::String());
        }

        case valuesUndoStep:
            return "Restore " + quoted (step.presetName) + " preset values";

        case abSwitchUndoStep:
            return juce::String::formatted ("Restore A/B back to %c", step.abState ? 'B' : 'A');

        case copyAToBUndoStep:
            return step.linked ? "Revert A>B to initial state" : "Restore overwritten values by copy A>B operation";

        case copyBToAUndoStep:
            return step.linked ? "Revert B>A to initial state" : "Restore overwritten values by copy B>A operation";

        case renameUndoStep:
            return "Restore the preset name back to " + quoted (step.presetName);

        case gestureUndoStep:
        {
            // At most six entries are listed; the sixth is always followed by " <...>".
            constexpr int listedEntries = 6;
            juce::String text;
            int listed = 0;

            for (const auto& [index, value] : step.gestureValues)
            {
                text << (listed == 0 ? "Change " : " and ") << quoted (m.getParameter (index).getName()) << " to "
                     << valueText (index, value);

                if (++listed == listedEntries)
                {
                    text << " <...>";
                    break;
                }
            }

            // Stays empty for a gesture step without entries.
            return text;
        }

        default:
            return {};
    }
}
