#pragma once

#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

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
