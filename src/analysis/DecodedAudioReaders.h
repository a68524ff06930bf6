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
    decodes ends with a length of 0.

    Opening reads no more than a few small heads, whatever the file's metadata: FLAC's metadata
    blocks and ID3 tags are passed over from their heads (the codec library would read each one
    whole), and an Ogg Vorbis file opens on its identification header alone; its comments, which
    may be large, are read where the audio is measured or first read, within a bound (a file whose
    headers exceed it does not decode). */
namespace DecodedAudioReaders
{
/** A reader of file for the framework's format name ("FLAC file", "Ogg-Vorbis file"); null for
    any other format, or when the file does not open as that format. */
std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const juce::String& formatName);

/** As create, reading from a stream, which the reader takes. */
std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName);

/** Whether the reader's length is still to be found: a FLAC file whose header gives none (as
    streaming encoders write them), an Ogg Vorbis file whose headers are still to be read. Opening
    never decodes the file; until measureLength has run, lengthInSamples reads as the largest
    int64, and reading ends where the audio does. */
bool isLengthUnknown (const juce::AudioFormatReader& reader);

/** Finds the length of a reader whose length is unknown: decodes a FLAC file whole, then reads
    from the start again; reads an Ogg Vorbis file's headers. True at once for any other reader.
    False when shouldStop (asked after every frame or read) stopped it, with the length still
    unknown, or when the file does not decode. Takes as long as decoding the file: for a
    background thread. */
bool measureLength (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop);

/** The stream from after the ID3v2 tags at its position (MP3 and FLAC files may start with them),
    found from the tags' heads alone: the framework's MP3 reader reads through a tag, however
    large. The stream itself when it starts with none. */
std::unique_ptr<juce::InputStream> skipId3Tags (std::unique_ptr<juce::InputStream> stream);

/** Whether create has a reader for formats of this name. */
bool handles (const juce::String& formatName);
} // namespace DecodedAudioReaders
