#pragma once

#include "core/PresetSlot.h"

#include <cstdint>
#include <map>
#include <vector>

/** What an undo step restores. 0 is an empty record. */
enum UndoStepType : int32_t
{
    emptyUndoStep = 0,
    parameterUndoStep = 1,  ///< one parameter changed
    presetUndoStep = 2,     ///< the current preset changed
    valuesUndoStep = 3,     ///< all parameter values replaced
    abSwitchUndoStep = 4,   ///< switch between the A and B records
    copyAToBUndoStep = 5,   ///< copy A to B
    copyBToAUndoStep = 6,   ///< copy B to A
    renameUndoStep = 7,     ///< the current preset was renamed
    gestureUndoStep = 8     ///< several parameters changed together
};

/** One undo record; which fields count depends on the type. */
struct UndoStep
{
    juce::String presetName;                ///< types 3, 7
    int32_t parameterIndex = 0;             ///< type 1
    float normalisedValue = 0.0f;           ///< type 1
    std::vector<double> values;             ///< types 3, 5, 6: one plain value per parameter
    int32_t presetSlot = 0;                 ///< type 2
    bool abState = false;                   ///< type 4: false = A, true = B
    bool linked = false;                    ///< types 5, 6
    std::map<int32_t, float> gestureValues; ///< type 8: parameter index to normalised value
    CustomSettings customSettings;          ///< types 3, 5, 6
    int32_t type = emptyUndoStep;
    uint32_t timeMs = 0;                    ///< millisecond counter when made or last extended
};

/** The ring of 256 undo records behind the parameter controller: the undoable steps run from the
    tail up to the cursor, the redoable ones from the cursor up to the end, all positions modulo
    256, and one position always stays free, so at most 255 steps are kept. It has no lock: the
    controller calls it under its own. */
class UndoHistory
{
public:
    static constexpr int capacity = 256;

    /** Edits of one parameter closer together than this (ms) join the newest step; edits of
        different parameters that close become one multi-parameter step. */
    static constexpr uint32_t joinIntervalMs = 50;

    /** Continued edits of the parameters of the newest step within this time (ms) extend it. */
    static constexpr uint32_t continueIntervalMs = 1000;

    explicit UndoHistory (int parameterCount);

    /** Adds a step after the newest undoable one, discarding every redoable step; drops the
        oldest step when the ring is full. */
    void push (const UndoStep& step);

    /** Takes the newest undoable step away (redoable steps go with it). */
    void removeNewest();

    bool canUndo() const noexcept { return cursor != tail; }
    bool canRedo() const noexcept { return cursor != end; }

    /** The step at cursor - 1; only valid when canUndo(). */
    UndoStep& newestUndoable() noexcept;
    const UndoStep& newestUndoable() const noexcept;

    /** The step at the cursor; only valid when canRedo(). */
    const UndoStep& nextRedoable() const noexcept;

    /** Records that parameter index changed from oldValue at time nowMs, outside a gesture: the
        change joins the newest step when it follows it closely, otherwise a new single-parameter
        step is pushed. Either way every redoable step is discarded. True when a step was pushed. */
    bool recordValueChange (int index, float oldValue, uint32_t nowMs);

    /** Moves the cursor back over the newest undoable step and stores in its place the step that
        redo will apply. Only when canUndo(). */
    void stepBack (const UndoStep& redoStep);

    /** Stores in place of the next redoable step the step that undo will apply and moves the
        cursor past it. Only when canRedo(). */
    void stepForward (const UndoStep& undoStep);

    /** Forgets the steps that belong to a deleted preset slot and the preset changes that lead
        into it, compacts the ring, and returns the slot to select afterwards (0 when no earlier
        preset is known). Redoable steps are discarded. */
    int pruneForDeletedPreset (int deletedSlot);

    int getUndoableCount() const noexcept { return wrap (cursor - tail); }
    int getRedoableCount() const noexcept { return wrap (end - cursor); }
    int getParameterCount() const noexcept { return parameterCount; }
    int getCursor() const noexcept { return cursor; }
    int getEnd() const noexcept { return end; }
    int getTail() const noexcept { return tail; }

private:
    static int wrap (int position) noexcept { return (position % capacity + capacity) % capacity; }

    std::vector<UndoStep> steps;
    int parameterCount;
    int end = 0;
    int cursor = 0;
    int tail = 0;
};
