/*
 * Fills the base dialog's field with the processor's current name, turns down a name that a
 * registered instance already has, and on confirming renames the processor before it notifies
 * listeners.
 */
#include "ui/overlays/EditInstanceNameOverlay.h"

#include "core/ProcessRegistries.h"
#include "core/SarnivoAudioProcessor.h"

EditInstanceNameOverlay::EditInstanceNameOverlay (SarnivoAudioProcessor& processorToRename)
    : NameEntryOverlay ("RENAME INSTANCE",
                        "Rename this specific plugin instance.",
                        "Instance name:",
                        "Rename Instance",
                        {}),
      processor (&processorToRename)
{
    // The notification runs the name test once it is delivered: the unchanged name is refused.
    instanceNameEditor.setText (processor->getInstanceName(), true);
}

bool EditInstanceNameOverlay::isAcceptableName (const juce::String& name) const
{
    if (name.isEmpty())
        return false;

    // Held over the whole loop, early return included, because the loop dereferences the
    // registered pointers.
    const RecursiveMutex::ScopedLock sl (registryLock);

    for (const auto* instance : instanceRegistry)
        if (instance->getInstanceName() == name)
            return false;

    return true;
}

void EditInstanceNameOverlay::confirm (const juce::String& name)
{
    // Renamed before either message goes out, so a listener that reads the name finds the new one.
    processor->setInstanceName (name, false);
    sendActionMessage ("editInstanceNamerOverlay_rename");
    sendChangeMessage();
}
