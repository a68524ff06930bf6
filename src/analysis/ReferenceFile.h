#pragma once

#include "analysis/FrequencyGrids.h"
#include "analysis/LearnCurves.h"
#include "core/SafeXml.h"

#include <juce_core/juce_core.h>

#include <array>

/** Reference files ("*.ferrowinref"): one 63-point curve on the LearnGrid (a reference curve or a
    learned input) as a small XML document that users keep, exchange and load into any instance;
    the analysis cache beside an analysed audio file has the same form.

        <?xml version="1.0" encoding="UTF-8"?>
        (empty line)
        <Reference>
          <Entry freq="8.27" value="-16.317"/>
          ... one Entry per grid point, in grid order ...
        </Reference>

    Lines end with CR LF, numbers are "%g" text (6 significant digits) with "." as the decimal
    point whatever the process locale.

    Files come from anywhere: reading never changes a curve, it returns a LoadResult that the
    caller commits only when it is ok. The grid frequencies are the processor's learn-grid
    frequencies; passing nullptr means this process's LearnGrid. */
class ReferenceFile
{
public:
    static constexpr int numPoints = LearnGrid::numPoints;

    static constexpr const char* wildcard = "*.ferrowinref";
    static constexpr const char* rootTag = "Reference";
    static constexpr const char* entryTag = "Entry";
    static constexpr const char* frequencyAttribute = "freq";
    static constexpr const char* valueAttribute = "value";
    /** Set to "yes" on the root of an analysis cache written beside an audio file, so that a later
        analysis may replace it; readers ignore it. */
    static constexpr const char* cacheAttribute = "analysisCache";

    /** A point without data: missing in the file, or beyond the file's last entry. */
    static constexpr double missingLevelDb = -200.0;
    /** Levels read from a file are held to -200 .. +200 dB. */
    static constexpr double maxLevelDb = 200.0;
    /** An entry belongs to a grid point when its frequency lies within 0.1 Hz of it. */
    static constexpr double frequencyTolerance = 0.1;

    static constexpr size_t maxFileBytes = SafeXml::maxSmallDocumentBytes;
    static constexpr int maxNestingDepth = 16;

    /** What a read produced: on success the curve to take as the reference; on failure `error`
        holds the message for the user and `curve` must not be used. `repaired` tells that one
        point was missing and the odd points were interpolated from the even ones. */
    struct LoadResult
    {
        bool ok = false;
        juce::String error;
        ReferenceCurve curve;
        bool repaired = false;
    };

    /** The document text for 63 levels (dB) at the grid frequencies (a ReferenceCurve's or a
        LearnedInput's levels); empty when a value is not finite. */
    static juce::String toText (const double* levels, const double* gridFrequencies = nullptr, bool asCache = false);

    /** Writes the document through a temporary file that then replaces `file`, so a failed write
        leaves any old file as it was. False when the text cannot be made (a value is not finite)
        or the write fails (folder not writable, disk full). */
    static bool save (const juce::File& file, const double* levels, const double* gridFrequencies = nullptr);

    /** Writes an analysis cache (marked as one) the way save does, but never over a file of the
        user's: only where nothing of that name exists or an earlier cache is; a link, a folder or
        any other non-regular file there is left alone and the call answers false. */
    static bool saveCache (const juce::File& file, const double* levels, const double* gridFrequencies = nullptr);

    /** Whether the path names a regular file, through links: a pipe or device would block or
        never end when read. */
    static bool isRegularFile (const juce::File& file);

    /** Whether the path names a regular file (not a link) that was written by saveCache. */
    static bool isCacheFile (const juce::File& file);

    /** Reads a file: "File doesn't exist" when the path is empty or the file cannot be read;
        "Invalid file format" when it is larger than 64 KiB, nests deeper than 16 elements, is no
        XML, has another root than "Reference" (any letter case), has a number that is not finite
        or no entry that matches the grid; "No frequency/value attributes" for an "Entry" that
        lacks one; "Frequency value of <f> expected for point #<n>" when an entry matches neither
        the next point nor the one after it. Fewer entries than points leave the rest at -200 dB. */
    static LoadResult load (const juce::File& file, const double* gridFrequencies = nullptr);

    /** As load, from the text of a file. */
    static LoadResult parse (const juce::String& text, const double* gridFrequencies = nullptr);

    /** As load, from a parsed document. */
    static LoadResult read (const juce::XmlElement& root, const double* gridFrequencies = nullptr);

    /** The 32 even grid points (0, 2 .. 62) rounded to 6 significant digits, as a file stores
        them: the knots of the repair of a missing point. */
    static const std::array<double, numPoints / 2 + 1>& getRepairFrequencies();
};
