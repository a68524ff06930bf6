#include "analysis/AudioFileAnalysis.h"
#include "support/ChunkedAudioFiles.h"
#include "support/StreamedAudio.h"

#include <benchmark/benchmark.h>

// What opening an audio file costs the thread that opens it (the panel's message thread): the
// reader chosen and the analysis started, then given up, as opening the next file does. The file
// is an hour of FLAC at 8 kHz without a length in its header, as streaming encoders write it;
// the length is measured on the "analyzer" thread. The target is under 50 ms.
namespace
{
/** Opens the file (written when written is true) as the panel does, then gives it up, per
    iteration; deletes it at the end. */
void measureOpening (benchmark::State& state, const juce::File& file, bool written)
{
    if (! written)
    {
        state.SkipWithError ("the file could not be written");
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    AudioFileAnalysis analysis (formats, nullptr);

    for (auto _ : state)
    {
        if (! analysis.start (file))
        {
            state.SkipWithError ("the file did not open");
            break;
        }

        analysis.discard();
    }

    file.deleteFile();
}

void BM_OpenHourOfFlacWithoutLength (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ferrowin-bench-hour.flac");
    measureOpening (state, file, streamedaudio::writeStreamedFlac (file, 8000.0, 3600 * 8000));
}

// The same for a file whose metadata claims hundreds of megabytes before a second of audio (a
// sparse file): a WAV with a text of 500 MB, an AIFF with instrument data of 500 MB, a FLAC with 30
// padding blocks of 16 MiB, an MP3 after an ID3 tag of 256 MiB. The framework's readers took
// seconds for each; the target is the same 50 ms, whatever the metadata.
void BM_OpenFileWithOversizedMetadata (benchmark::State& state)
{
    using chunkfiles::Bytes;
    using chunkfiles::Container;
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const std::int64_t halfAGigabyte = 500'000'000;
    const juce::MemoryBlock second ((size_t) 44100 * 4, true);
    juce::File file;
    bool written = false;

    switch (state.range (0))
    {
        case 0:
            file = folder.getChildFile ("ferrowin-bench-metadata.wav");
            written = chunkfiles::write (file, Container::riff,
                                         { chunkfiles::wavFormat (2, 44100.0, 16),
                                           { "LIST", Bytes().text ("INFO").text ("INAM").u32 (halfAGigabyte - 12).block(), halfAGigabyte },
                                           { "data", second } });
            state.SetLabel ("WAV, LIST of 500 MB");
            break;
        case 1:
            file = folder.getChildFile ("ferrowin-bench-metadata.aiff");
            written = chunkfiles::write (file, Container::aiff,
                                         { chunkfiles::aiffCommon (2, 44100, 44100.0, 16), { "INST", {}, halfAGigabyte }, chunkfiles::aiffSound (second) });
            state.SetLabel ("AIFF, INST of 500 MB");
            break;
        case 2:
        {
            juce::FlacAudioFormat flac;
            const auto source = folder.getChildFile ("ferrowin-bench-source.flac");
            file = folder.getChildFile ("ferrowin-bench-metadata.flac");
            written = streamedaudio::writeMono (flac, source, 44100.0, 44100, [] (juce::int64) { return 0.1f; })
                      && chunkfiles::writeFlacWithMetadata (source, file, 0, 30);
            source.deleteFile();
            state.SetLabel ("FLAC, 30 padding blocks of 16 MiB");
            break;
        }
        default:
            file = folder.getChildFile ("ferrowin-bench-metadata.mp3");
            written = chunkfiles::writeSilentMp3 (file, ((std::int64_t) 1 << 28) - 1, 100);
            state.SetLabel ("MP3, ID3 tag of 256 MiB");
            break;
    }

    measureOpening (state, file, written);
}
} // namespace

BENCHMARK (BM_OpenHourOfFlacWithoutLength)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_OpenFileWithOversizedMetadata)->DenseRange (0, 3)->Unit (benchmark::kMillisecond)->UseRealTime();
