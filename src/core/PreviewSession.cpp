/*
 * Brackets changes to the live parameters between open() and either apply() or cancel(). Each call
 * runs whole under the controller's lock, and both endings restore the recording setting found at
 * opening.
 */
#include "core/PreviewSession.h"

PreviewSession::PreviewSession (ParamController& c)
    : controller (c)
    , snapshot (c.getParameterCount())
{
}

PreviewSession::~PreviewSession()
{
    cancel();
}

void PreviewSession::open()
{
    const RecursiveMutex::ScopedLock sl (controller.getLock());

    // A second open() would take previewed values as the snapshot and remember recording as off,
    // which the end of the session would then restore.
    if (opened)
        return;

    controller.captureValuesInto (snapshot);
    wasRecording = controller.isUndoEnabled();
    controller.setUndoEnabled (false);
    opened = true;
}

void PreviewSession::apply()
{
    const RecursiveMutex::ScopedLock sl (controller.getLock());

    if (! opened)
        return;

    // Back to the snapshot without a step, then forward to the preview with one: its undo
    // returns to the state from before the session.
    PresetSlot previewed (controller.getParameterCount());
    // With a gain of 0 before and 3 previewed, 3 is kept here, 0 is applied unrecorded, then 3 is
    // applied with a step that leads back to 0.
    controller.captureValuesInto (previewed);
    controller.applyValuesWithUndo (snapshot);
    controller.setUndoEnabled (wasRecording);
    controller.applyValuesWithUndo (previewed);
    opened = false;
}

void PreviewSession::cancel()
{
    const RecursiveMutex::ScopedLock sl (controller.getLock());

    if (! opened)
        return;

    // Applied before recording comes back on, or the return itself could become an undo step.
    controller.applyValuesWithUndo (snapshot);
    controller.setUndoEnabled (wasRecording);
    opened = false;
}

void PreviewSession::rebase()
{
    const RecursiveMutex::ScopedLock sl (controller.getLock());

    if (opened)
        controller.captureValuesInto (snapshot);
}
