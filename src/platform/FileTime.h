#pragma once

#include <juce_core/juce_core.h>

namespace FileTime
{
/** When the file at path was last modified, in milliseconds since 1970, through links; 0 when it
    cannot be examined. The framework's own reading keeps only whole seconds here, so two writes
    within one second would look alike: a settings file another process rewrote, or a cache
    written in the same second as its audio file. */
juce::int64 modificationMs (const juce::String& path);
} // namespace FileTime
