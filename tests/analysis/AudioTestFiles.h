#pragma once

#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

/** Audio files written for the tests, in the process's temporary home folder. */
namespace testfiles
{
inline juce::File scratchFile (const juce::String& name)
{
    auto folder = testenv::homeFolder().getChildFile ("audio-files");
    folder.createDirectory();
    auto file = folder.getChildFile (name);
    file.deleteFile();
    return file;
}

/** Writes the channels through the framework's writer of the format (24 bits where it has them). */
inline juce::File writeAudio (juce::AudioFormat& format,
                              const juce::String& name,
                              double rate,
                              const std::vector<std::vector<float>>& channels,
                              int bits = 24)
{
    const auto file = scratchFile (name);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file),
                                                                             rate,
                                                                             (unsigned) channels.size(),
                                                                             bits,
                                                                             {},
                                                                             format.getQualityOptions().isEmpty() ? 0 : format.getQualityOptions().size() - 1));
    EXPECT_NE (writer, nullptr) << name;
    if (writer == nullptr)
        return file;

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    pointers.push_back (nullptr);

    EXPECT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), channels.empty() ? 0 : (int) channels[0].size()));
    return file;
}
/** Writes frames of one channel, sampleAt (frame) each, in 16 bits through the format's writer at
    its fastest setting, a piece at a time: an hour of audio never sits in memory whole. */
inline juce::File writeLongAudio (juce::AudioFormat& format,
                                  const juce::File& file,
                                  double rate,
                                  juce::int64 frames,
                                  const std::function<float (juce::int64)>& sampleAt)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    EXPECT_NE (writer, nullptr) << file.getFileName();
    if (writer == nullptr)
        return file;

    std::vector<float> piece (1 << 16);
    for (juce::int64 done = 0; done < frames;)
    {
        const auto n = (int) std::min ((juce::int64) piece.size(), frames - done);
        for (int i = 0; i < n; ++i)
            piece[(size_t) i] = sampleAt (done + i);

        const float* channels[] = { piece.data(), nullptr };
        EXPECT_TRUE (writer->writeFromFloatArrays (channels, 1, n));
        done += n;
    }
    return file;
}

/** Makes a FLAC file look as a streaming encoder writes it: the header's total-samples field
    zeroed (36 bits at the end of STREAMINFO's rate/channels/bits word), in place. */
inline void blankFlacLength (const juce::File& file)
{
    unsigned char head[26] {};
    {
        juce::FileInputStream in (file);
        ASSERT_EQ (in.read (head, (int) sizeof (head)), (int) sizeof (head));
    }

    // "fLaC", the first block's head (type 0: STREAMINFO), then 10 bytes of block and frame sizes.
    ASSERT_EQ (std::string ((const char*) head, 4), "fLaC");
    ASSERT_EQ (head[4] & 0x7f, 0);
    head[21] &= 0xf0;
    std::fill (head + 22, head + 26, (unsigned char) 0);

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && out.setPosition (21));
    ASSERT_TRUE (out.write (head + 21, 5));
}
/** Where a FLAC file's first audio frame begins: after "fLaC" and the metadata blocks, each with
    a 4-byte head, up to the one marked last. */
inline size_t flacAudioStart (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    size_t start = 4;
    for (bool last = false; ! last && start + 4 <= bytes.getSize();)
    {
        last = (data[start] & 0x80) != 0;
        start += 4 + (size_t) ((data[start + 1] << 16) | (data[start + 2] << 8) | data[start + 3]);
    }
    return start;
}
} // namespace testfiles
