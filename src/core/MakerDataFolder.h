#pragma once

#include <juce_core/juce_core.h>

/** The maker's name: the folder in the user's application-data directory that holds the files of
    all the maker's products, and the root tag of their settings files. */
constexpr const char* makerName = "Sarnivo";

/** The user's application-data directory: on Linux $XDG_CONFIG_HOME when it holds an absolute
    path, otherwise ~/.config (JUCE's own look-up does not read the variable); elsewhere JUCE's
    user application-data directory. Read anew on every call. */
juce::File getUserApplicationDataFolder();

/** The full path of a file in the maker's data folder; with an empty fileName, the path of the
    folder itself, without a separator at the end. */
juce::String getMakerDataFile (const juce::String& fileName);

/** Creates the maker's data folder (with missing parents) when it does not exist; true when it
    is there afterwards. */
bool createMakerDataFolder();

/** Keeps a copy of a settings file that cannot be read beside it (its name and ".unreadable",
    numbered "-2", "-3" ... when an earlier copy of other bytes has that name), or finds one with
    the same bytes: a file kept as it is makes one copy however often it is found. Only a regular
    file of at most the size a settings file may have is copied (SafeXml::maxDocumentBytes),
    never a pipe, a device or a folder. The copy, or a null File when none could be made. */
juce::File keepCopyOfUnreadableFile (const juce::File& file);
