#pragma once

#include "core/ParamController.h"

/** A stretch of previews that ends as one undo step or not at all, for the smart-operations
    panel. Opening it takes a snapshot of the live state and switches undo recording off, so the
    operation results applied meanwhile (ParamController::applyPresetXml) record nothing. apply()
    keeps the previewed state as a single step whose undo returns to the snapshot; cancel() puts
    the snapshot back and leaves the history as it was before opening. A session still open when
    it is destroyed is cancelled, so recording never stays off. */
class PreviewSession
{
public:
    explicit PreviewSession (ParamController& controller);
    ~PreviewSession();

    /** Takes the snapshot and stops recording; nothing when already open. */
    void open();

    /** Keeps the previewed state as one undo step and ends the session. */
    void apply();

    /** Returns to the snapshot without an undo step and ends the session. */
    void cancel();

    /** Takes the live values as the snapshot, when open: a state the host restored meanwhile
        replaces the preview and stands, and a later cancel comes back to it, not to the values
        from before the host's. */
    void rebase();

    bool isOpen() const noexcept { return opened; }

    /** The state from before the session. */
    const PresetSlot& getSnapshot() const noexcept { return snapshot; }

private:
    ParamController& controller;
    PresetSlot snapshot;
    bool opened = false;
    bool wasRecording = true;

    JUCE_DECLARE_NON_COPYABLE (PreviewSession)
};
