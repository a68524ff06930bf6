#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** Readers of uncompressed audio files (WAV and RF64, AIFF and AIFC) that read only what the
    audio needs.

    The framework's readers of these formats read every metadata chunk they know whole while the
    file opens (texts, loops, cue points, markers, broadcast and XML fields), however large a chunk
    claims to be: a chunk of a few hundred megabytes holds the opening thread for seconds or
    minutes, and as much memory. These readers take the format chunk ("fmt ", "COMM") and the place
    of the audio chunk ("data", "SSND") and seek past every other chunk, so opening costs a few
    small reads per chunk whatever the chunks' sizes.

    Samples are converted by the framework's own conversions: a file the framework reads gives the
    same samples through these. 64-bit floats (WAV, plain and extensible, and AIFC "fl64"), which
    the framework refuses, are read as 32-bit floats. What cannot be decoded is refused: samples
    of another size than 8, 16, 24 or 32 bits, floats of other than 32 or 64 bits, compressed AIFC. A file cut short
    ends where its bytes do, and a read that finds fewer bytes than opening did fails. A WAV file
    that carries Ogg Vorbis is handed to the Ogg Vorbis reader, as the framework does. */
namespace PcmAudioReaders
{
/** Whether create has a reader for the framework's format of this name ("WAV file", "AIFF file"). */
bool handles (const juce::String& formatName);

/** A reader of the stream (which it takes) as the named format; null when the stream does not
    hold audio of that format that can be read. */
std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName);
} // namespace PcmAudioReaders
