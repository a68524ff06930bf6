/*
 * Defines the registries that all instances share, each with its lock, and the teardown of the
 * shared objects.
 */
#include "core/ProcessRegistries.h"

#include "core/ProductSettings.h"

#include <atomic>

std::set<SarnivoAudioProcessor*> instanceRegistry;
RecursiveMutex registryLock;

std::set<LearnController*> learnControllerRegistry;
RecursiveMutex learnControllerRegistryLock;

std::set<SarnivoEditor*> liveEditorRegistry;
RecursiveMutex liveEditorRegistryLock;

namespace
{
// Null until a release function is registered; the teardown then skips it.
std::atomic<FontStoreRelease> fontStoreRelease { nullptr };
} // namespace

void setFontStoreRelease (FontStoreRelease release) noexcept
{
    fontStoreRelease = release;
}

void releaseProcessWideObjects()
{
    // The caller holds this lock already; being recursive, it can be taken again.
    const RecursiveMutex::ScopedLock sl (registryLock);

    if (auto release = fontStoreRelease.load())
        release();

    releaseProductSettingsDocument();
}
