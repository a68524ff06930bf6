#include "analysis/AudioFileAnalysis.h"
#include "support/StreamedAudio.h"

#include <benchmark/benchmark.h>

// What opening an audio file costs the thread that opens it (the panel's message thread): the
// reader chosen and the analysis started, then given up, as opening the next file does. The file
// is an hour of FLAC at 8 kHz without a length in its header, as streaming encoders write it;
// the length is measured on the "analyzer" thread. The target is under 50 ms.
namespace
{
void BM_OpenHourOfFlacWithoutLength (benchmark::State& state)
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ferrowin-bench-hour.flac");
    if (! streamedaudio::writeStreamedFlac (file, 8000.0, 3600 * 8000))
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
} // namespace

BENCHMARK (BM_OpenHourOfFlacWithoutLength)->Unit (benchmark::kMillisecond)->UseRealTime();
