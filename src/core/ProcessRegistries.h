#pragma once

#include "platform/RecursiveMutex.h"

#include <set>

class SarnivoAudioProcessor;
class LearnController;
class SarnivoEditor;

/** What all instances in one host process share: the registries of live processors, learn
    controllers and open editors, each behind its own lock (recursive, priority-inheriting). They
    live from plug-in load to process exit.

    Lock order: registryLock before the font store's lock and before productSettingsAccessLock.
    No code takes registryLock while it holds a processor's callback lock, the font store's lock
    or a settings-document lock. */

/** Every constructed processor, from the end of its base construction until its destruction
    begins. Read by instance naming, the learn controller's instance list and the broadcast. */
extern std::set<SarnivoAudioProcessor*> instanceRegistry;
extern RecursiveMutex registryLock;

/** Every live learn controller (the product processor enters its own, the controller's
    destructor erases it). */
extern std::set<LearnController*> learnControllerRegistry;
extern RecursiveMutex learnControllerRegistryLock;

/** Every open editor (its constructor enters it, its destructor erases it); an editor's refresh
    checks membership before each tick. */
extern std::set<SarnivoEditor*> liveEditorRegistry;
extern RecursiveMutex liveEditorRegistryLock;

/** How the editor's process-wide font store is taken down when the last processor goes: the
    store registers this when it first creates itself. The function takes the store's own lock
    and is called with registryLock held. */
using FontStoreRelease = void (*)();
void setFontStoreRelease (FontStoreRelease release) noexcept;

/** Run by the processor leaving the registry last, with registryLock held: releases the font
    store and the parsed product settings document; both are made again on next use. */
void releaseProcessWideObjects();
