#include "analysis/AudioFileAnalysis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// What opening an audio file costs the thread that opens it (the panel's message thread): the
// reader chosen and the analysis started, then given up, as opening the next file does. The file
// is an hour of FLAC at 8 kHz without a length in its header, as streaming encoders write it;
// the length is measured on the "analyzer" thread. The target is under 50 ms.
namespace
{
juce::File makeHourWithoutLength()
{
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("ferrowin-bench-hour.flac");
    file.deleteFile();

    {
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (new juce::FileOutputStream (file), 8000.0, 1, 16, {}, 0));
        std::vector<float> piece (1 << 16);

        for (juce::int64 done = 0; writer != nullptr && done < 3600 * 8000; done += (juce::int64) piece.size())
        {
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = 0.3f * (float) std::sin (0.05 * (double) (done + (juce::int64) i));

            const float* channels[] = { piece.data(), nullptr };
            writer->writeFromFloatArrays (channels, 1, (int) piece.size());
        }
    }

    // The total-samples field of STREAMINFO (the low 4 bits of byte 21 and bytes 22..25) zeroed.
    unsigned char head[26] {};
    {
        juce::FileInputStream in (file);
        in.read (head, (int) sizeof (head));
    }
    head[21] &= 0xf0;
    std::fill (head + 22, head + 26, (unsigned char) 0);
    juce::FileOutputStream out (file);
    out.setPosition (21);
    out.write (head + 21, 5);
    return file;
}

void BM_OpenHourOfFlacWithoutLength (benchmark::State& state)
{
    const auto file = makeHourWithoutLength();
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
