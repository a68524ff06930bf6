#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

/** Readers of compressed audio files (FLAC, Ogg Vorbis) that know where their audio really ends.

    The framework's readers of these formats read every sample that the file's header promises and
    give silence for whatever does not decode: a file cut short, or one whose audio is damaged,
    reads as complete. These readers decode the same way through the same codec libraries, but
    stop at the first frame that does not decode: from then on lengthInSamples holds the number
    of samples that did, and reads beyond it give silence. A reader of a file from which nothing
    decodes ends with a length of 0. */
namespace DecodedAudioReaders
{
/** A reader of file for the framework's format name ("FLAC file", "Ogg-Vorbis file"); null for
    any other format, or when the file does not open as that format. */
std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const juce::String& formatName);

/** As create, reading from a stream, which the reader takes. */
std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName);

/** Whether the reader's length is still to be found: a FLAC file whose header gives none (as
    streaming encoders write them). Opening never decodes the file; until measureLength has run,
    lengthInSamples reads as the largest int64, and reading ends where the audio does. */
bool isLengthUnknown (const juce::AudioFormatReader& reader);

/** Finds the length of a reader whose length is unknown by decoding the whole file, then reads
    from the start again; true at once for any other reader. False when shouldStop (asked after
    every frame) stopped it, with the length still unknown. Takes as long as decoding the file:
    for a background thread. */
bool measureLength (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop);

/** Whether create has a reader for formats of this name. */
bool handles (const juce::String& formatName);
} // namespace DecodedAudioReaders
