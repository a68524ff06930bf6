#include "core/UndoHistory.h"

UndoHistory::UndoHistory (int count)
    : steps ((size_t) capacity)
    , parameterCount (count)
{
}

void UndoHistory::push (const UndoStep& step)
{
    end = cursor;
    steps[(size_t) end] = step;
    end = wrap (end + 1);
    cursor = end;

    if (cursor == tail)
        tail = wrap (tail + 1);
}

void UndoHistory::removeNewest()
{
    // Only the newest undoable step may go: were redoable steps kept, moving the end back would
    // carry the cursor forward over steps that were never redone.
    end = cursor;

    if (end != tail)
    {
        end = wrap (end - 1);
        cursor = end;
    }
}

UndoStep& UndoHistory::newestUndoable() noexcept
{
    return steps[(size_t) wrap (cursor - 1)];
}

const UndoStep& UndoHistory::newestUndoable() const noexcept
{
    return steps[(size_t) wrap (cursor - 1)];
}

const UndoStep& UndoHistory::nextRedoable() const noexcept
{
    return steps[(size_t) cursor];
}

bool UndoHistory::recordValueChange (int index, float oldValue, uint32_t nowMs)
{
    auto pushSingle = [&]
    {
        UndoStep step;
        step.type = parameterUndoStep;
        step.parameterIndex = index;
        step.normalisedValue = oldValue;
        step.timeMs = nowMs;
        push (step);
        return true;
    };

    if (! canUndo())
        return pushSingle();

    auto& newest = newestUndoable();

    if (newest.type != parameterUndoStep && newest.type != gestureUndoStep)
        return pushSingle();

    const uint32_t dt = nowMs - newest.timeMs;
    const bool sameParameter = newest.type == parameterUndoStep ? newest.parameterIndex == index
                                                                : newest.gestureValues.count (index) != 0;

    if (dt < joinIntervalMs)
    {
        if (newest.type == parameterUndoStep && ! sameParameter)
        {
            newest.type = gestureUndoStep;
            newest.gestureValues = { { newest.parameterIndex, newest.normalisedValue }, { index, oldValue } };
            newest.parameterIndex = 0;
            newest.normalisedValue = 0.0f;
        }
        else if (newest.type == gestureUndoStep)
        {
            newest.gestureValues.emplace (index, oldValue); // an existing entry keeps its earlier value
        }
    }
    else if (! (dt < continueIntervalMs && sameParameter))
    {
        return pushSingle();
    }

    // A new edit makes every redoable step stale, also when it joins the newest step.
    newest.timeMs = nowMs;
    end = cursor;
    return false;
}

void UndoHistory::stepBack (const UndoStep& redoStep)
{
    cursor = wrap (cursor - 1);
    steps[(size_t) cursor] = redoStep;
}

void UndoHistory::stepForward (const UndoStep& undoStep)
{
    steps[(size_t) cursor] = undoStep;
    cursor = wrap (cursor + 1);
}

int UndoHistory::pruneForDeletedPreset (int deletedSlot)
{
    end = cursor;

    // Newest to oldest: while the deleted slot was current, its edits go; a preset change sets
    // which slot was current before it, and a change back into the deleted slot goes too.
    int current = deletedSlot;
    int returnSlot = -1;

    for (int p = cursor; p != tail;)
    {
        p = wrap (p - 1);
        auto& step = steps[(size_t) p];

        switch (step.type)
        {
            case parameterUndoStep:
            case valuesUndoStep:
            case renameUndoStep:
            case gestureUndoStep:
                if (current == deletedSlot)
                    step = UndoStep();
                break;

            case presetUndoStep:
                current = step.presetSlot;

                if (step.presetSlot == deletedSlot)
                    step = UndoStep();
                else if (returnSlot < 0)
                    returnSlot = step.presetSlot;
                break;

            default:
                break;
        }
    }

    // Preset changes that now lead back to the slot already current do nothing: drop them.
    current = deletedSlot;

    for (int p = cursor; p != tail;)
    {
        p = wrap (p - 1);
        auto& step = steps[(size_t) p];

        if (step.type != presetUndoStep)
            continue;

        if (step.presetSlot == current)
            step = UndoStep();
        else
            current = step.presetSlot;
    }

    std::vector<UndoStep> kept;

    for (int p = tail; p != end; p = wrap (p + 1))
        if (steps[(size_t) p].type != emptyUndoStep)
            kept.push_back (std::move (steps[(size_t) p]));

    if (! kept.empty() && kept.back().type == presetUndoStep && kept.back().presetSlot == returnSlot)
        kept.pop_back();

    steps.assign ((size_t) capacity, UndoStep());
    std::move (kept.begin(), kept.end(), steps.begin());
    tail = 0;
    end = cursor = (int) kept.size();

    return returnSlot >= 0 ? returnSlot : 0;
}
