#pragma once

#include "core/ParamList.h"

/** The maker-wide settings that all of the maker's products share, kept in "global.conf" in the
    maker's data folder. Constructing the list builds the seven settings, draws a random id and
    reads the file, creating it from these defaults when it is missing (so the id is drawn and
    stored only on the first run). */
class GlobalParamList : public ParamList
{
public:
    enum Index
    {
        sliderModeIndex = 0,
        mouseSensitivityIndex,
        useOpenGLIndex,
        checkForUpdateIndex,
        showUpdateNotificationsIndex,
        cacheAnalyzedAudioFilesIndex,
        idIndex,
        settingCount
    };

    GlobalParamList();

    /** The change check run by the editor's periodic refresh: at most once a second, re-reads the
        file when its modification time differs from the one last read. True when it re-read. */
    bool checkForFileChange (juce::int64 nowMs = juce::Time::currentTimeMillis());

    /** Modification time of a file in milliseconds, 0 when it cannot be examined. */
    static juce::int64 getModificationTimeMs (const juce::String& path);

    juce::String fileName { "global.conf" };
    juce::String filePath;
    juce::int64 fileTimeMs = 0;
    juce::int64 lastCheckMs = 0;
};
