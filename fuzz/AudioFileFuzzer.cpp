// libFuzzer target for the readers of the audio files the panel opens: any bytes, opened as each
// format (WAV and RF64, AIFF and AIFC, FLAC, Ogg Vorbis), give no reader or a reader with at least
// one channel whose length is found and whose reads, within its audio and beyond it, end. An
// uncompressed file's length never exceeds its bytes.

#include "analysis/DecodedAudioReaders.h"
#include "analysis/PcmAudioReaders.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const char* const formats[] = { "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file" };

    for (const auto* name : formats)
    {
        auto stream = std::make_unique<juce::MemoryInputStream> (data, size, false);
        const bool uncompressed = PcmAudioReaders::handles (name);
        auto reader = uncompressed ? PcmAudioReaders::create (std::move (stream), name)
                                   : DecodedAudioReaders::create (std::move (stream), name);

        if (reader == nullptr)
            continue;

        if (reader->numChannels == 0)
            __builtin_trap();

        // The work of measuring is bounded, as a cancel bounds it on the "analyzer" thread.
        int steps = 0;
        const bool measured = DecodedAudioReaders::measureLength (*reader, [&] { return ++steps > 100000; });

        if (reader->lengthInSamples < 0 || (uncompressed && reader->lengthInSamples > (juce::int64) size))
            __builtin_trap();

        // The first block as the analysis reads it (two channels at most), then across the end.
        juce::AudioBuffer<float> buffer (2, 4096);
        const auto length = reader->lengthInSamples;
        reader->read (buffer.getArrayOfWritePointers(), 2, 0, (int) juce::jmin ((juce::int64) 4096, length));

        if (measured && ! DecodedAudioReaders::isLengthUnknown (*reader))
            reader->read (buffer.getArrayOfWritePointers(), 2, juce::jmax ((juce::int64) 0, length - 100), 200);
    }

    return 0;
}
