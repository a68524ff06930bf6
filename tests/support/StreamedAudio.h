#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/** Long audio files, written a piece at a time so that an hour of audio never sits in memory
    whole: for the tests, the benchmarks and the screenshots. */
namespace streamedaudio
{
/** Writes frames of one channel, sampleAt (frame) each, in 16 bits through the format's writer at
    its fastest setting; false when the writer could not be made or a write failed. */
inline bool writeMono (juce::AudioFormat& format,
                       const juce::File& file,
                       double rate,
                       juce::int64 frames,
                       const std::function<float (juce::int64)>& sampleAt)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;

    std::vector<float> piece (1 << 16);
    for (juce::int64 done = 0; done < frames;)
    {
        const auto n = (int) std::min ((juce::int64) piece.size(), frames - done);
        for (int i = 0; i < n; ++i)
            piece[(size_t) i] = sampleAt (done + i);

        const float* channels[] = { piece.data(), nullptr };
        if (! writer->writeFromFloatArrays (channels, 1, n))
            return false;
        done += n;
    }
    return true;
}

/** Makes a FLAC file look as a streaming encoder writes it: the header's total-samples field
    zeroed (36 bits at the end of STREAMINFO's rate/channels/bits word), in place. False when the
    file does not start with "fLaC" and STREAMINFO. */
inline bool blankFlacLength (const juce::File& file)
{
    unsigned char head[26] {};
    {
        juce::FileInputStream in (file);
        if (in.read (head, (int) sizeof (head)) != (int) sizeof (head))
            return false;
    }

    // "fLaC", the first block's head (type 0: STREAMINFO), then 10 bytes of block and frame sizes.
    if (juce::String::fromUTF8 ((const char*) head, 4) != "fLaC" || (head[4] & 0x7f) != 0)
        return false;

    head[21] &= 0xf0;
    std::fill (head + 22, head + 26, (unsigned char) 0);

    juce::FileOutputStream out (file);
    return out.openedOk() && out.setPosition (21) && out.write (head + 21, 5);
}

/** Frames of a tone at the rate as a FLAC file without a length: the file a streaming encoder
    leaves. */
inline bool writeStreamedFlac (const juce::File& file, double rate, juce::int64 frames)
{
    juce::FlacAudioFormat flac;
    return writeMono (flac, file, rate, frames, [] (juce::int64 i) { return 0.3f * (float) std::sin (0.05 * (double) i); })
           && blankFlacLength (file);
}
} // namespace streamedaudio
