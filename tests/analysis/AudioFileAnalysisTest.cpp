/*
 * Runs whole analyses on scratch audio files or on a reader that makes up noise, and checks the
 * published curves, the progress and the refusals. The analysis calls back from its own thread
 * into a list guarded by a mutex; the test thread polls for the end and then compares a copy of
 * that list. A start can be refused at once, so tests assert it before they wait, as polling an
 * analysis that never started would run to the timeout. Whatever a callback refers to is declared
 * before the analysis, so that the analysis is destroyed first.
 */
#include "analysis/AudioFileAnalysis.h"
#include "analysis/FftAnalyser.h"
#include "analysis/DecodedAudioReaders.h"

#include "AudioTestFiles.h"
#include "support/StreamedAudio.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace
{
using Update = AudioFileAnalysis::Update;

// Collects what the "analyzer" thread publishes.
struct Updates
{
    // Guards list, which the analysis thread appends to while the test thread copies it.
    std::mutex mutex;
    // In the order of publication, so back() is the latest curve and, after the end, the final
    // one.
    std::vector<Update> list;

    // The returned function keeps a pointer to this object, so the object has to stay in place and
    // outlive the analysis that calls it.
    AudioFileAnalysis::UpdateCallback callback()
    {
        return [this] (const Update& u)
        {
            std::lock_guard<std::mutex> lock (mutex);
            list.push_back (u);
        };
    }

    // Gives a copy taken under the lock, so a test can index it while blocks still arrive. Two
    // calls during a run may differ in size; a test that needs one consistent view keeps the
    // result in a local.
    std::vector<Update> get()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return list;
    }
};

// Turns an analysis that hangs into a failed expectation: false after timeoutMs, true as soon as
// isFinished() holds. An analysis that was never started is not finished either, so it costs the
// full timeout.
bool waitUntilFinished (const AudioFileAnalysis& analysis, int timeoutMs = 60000)
{
    // The steady clock is not moved by changes of the system time, so the timeout keeps its
    // length.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! analysis.isFinished())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

using testfiles::scratchFile;
using testfiles::writeAudio;

std::vector<float> noise (size_t n, unsigned seed, double gain = 0.25)
{
    // Scaled in double and narrowed to float last, the sample type the files and comparisons use.
    const auto x = testenv::uniformNoise (n, seed);
    std::vector<float> out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (float) (gain * x[i]);
    return out;
}

// A reader that makes up noise, for lengths, rates and failures no file would have.
class ScriptedReader : public juce::AudioFormatReader
{
public:
    // failingRead counts calls from zero: 0 fails the first read, 2 lets two through and fails the
    // third. The default -1 never matches, as the count starts at 0 and goes up.
    ScriptedReader (double rate, int channels, juce::int64 length, int failingRead = -1)
        : juce::AudioFormatReader (nullptr, "Scripted"), failingRead (failingRead)
    {
        // The base class fields are set without any check, so a test can offer a NaN rate or zero
        // channels and see how the analysis takes it.
        sampleRate = rate;
        numChannels = (unsigned) channels;
        lengthInSamples = length;
        // With the floating point flag set, the framework takes the int buffers as holding float
        // bits and does not convert them; readSamples() writes floats into them for that reason.
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    // The position is ignored: samples come from a running generator, so reading the same place
    // twice gives different noise. This reader suits counts, rates and lengths, not comparisons of
    // a repeated read.
    bool readSamples (int* const* destChannels, int numDestChannels, int offset, juce::int64, int numSamples) override
    {
        // The failed call is counted too, so with failingRead 2 the counter stands at 3 after the
        // failure.
        if (reads++ == failingRead)
            return false;

        // A null pointer marks a channel the caller does not want. It is skipped and draws no
        // random numbers.
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                    reinterpret_cast<float*> (destChannels[c])[offset + i] = dist (rng);

        return true;
    }

    // Atomic because the analysis thread counts while the test thread may look.
    std::atomic<int> reads { 0 };

private:
    const int failingRead;
    // A fixed seed, so each new reader starts the same sequence.
    std::mt19937 rng { 7 };
    std::uniform_real_distribution<float> dist { -0.5f, 0.5f };
};

// With the formats a learn controller registers.
class AudioFileAnalysisTest : public ::testing::Test
{
protected:
    // The formats have to be registered before a file is opened, since the manager finds no reader
    // without them.
    AudioFileAnalysisTest() { formats.registerBasicFormats(); }

    /** Every update of a whole analysis of the file; none when it does not start or end. */
    std::vector<Update> analyseToTheEnd (const juce::File& file)
    {
        // An analysis that ends without publishing gives an empty list as well, so a caller cannot
        // tell that from a refused start or a timeout. Tests that expect a curve therefore check
        // for an empty list first.
        Updates updates;
        AudioFileAnalysis analysis (formats, updates.callback());
        if (! analysis.start (file) || ! waitUntilFinished (analysis))
            return {};
        return updates.get();
    }

    // A fixture member, so it outlives the analyses that test bodies create with it.
    juce::AudioFormatManager formats;
};

//==============================================================================
TEST_F (AudioFileAnalysisTest, MonoAndTheSameAudioAsIdenticalStereoGiveTheSameCurve)
{
    const double rate = 44100.0;
    const auto x = noise (3 * 44100, 11);
    juce::WavAudioFormat wav;
    const auto mono = writeAudio (wav, "mono.wav", rate, { x });
    const auto stereo = writeAudio (wav, "stereo.wav", rate, { x, x });

    Updates monoUpdates, stereoUpdates;
    {
        // Both run at the same time, each with its own list. The scope ends them before the lists
        // are compared.
        AudioFileAnalysis a (formats, monoUpdates.callback()), b (formats, stereoUpdates.callback());
        ASSERT_TRUE (a.start (mono));
        ASSERT_TRUE (b.start (stereo));
        ASSERT_TRUE (waitUntilFinished (a));
        ASSERT_TRUE (waitUntilFinished (b));
    }

    const auto m = monoUpdates.get(), s = stereoUpdates.get();
    ASSERT_FALSE (m.empty());
    ASSERT_EQ (m.size(), s.size());
    // Compared exactly: a second identical channel must not raise the level, as the 3 dB of a
    // plain power sum would, nor leave a rounding difference.
    EXPECT_EQ (m.back().curve.levels, s.back().curve.levels);

    // Noise fills the bands below half the rate; the bands above it stay without data.
    const auto& grid = LearnGrid::shared();
    for (int i = 0; i < LearnGrid::numPoints; ++i)
    {
        const double f = grid.getFrequency (i), level = m.back().curve.levels[(size_t) i];

        // At 44100 Hz this starts at 22050 Hz. Points up to 30 Hz, and from 20 kHz to half the
        // rate, are left unchecked, because bands at the edges may hold little or no data.
        if (f > rate / 2)
        {
            EXPECT_EQ (level, -200.0) << i;
        }
        else if (f > 30.0 && f < 20000.0)
        {
            EXPECT_GT (level, -60.0) << i;
        }
    }
}

TEST_F (AudioFileAnalysisTest, UsesTheAnalyserSizeOfTheFilesRate)
{
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    juce::WavAudioFormat wav;
    // A quarter of a second: 24000 frames hold two analyser frames of 11520 and a bit, enough for
    // a spectrum.
    ASSERT_TRUE (analysis.start (writeAudio (wav, "96k.wav", 96000.0, { noise (24000, 3) })));
    ASSERT_TRUE (waitUntilFinished (analysis));

    const auto list = updates.get();
    ASSERT_FALSE (list.empty());
    // 11520 samples at 96 kHz last 0.12 s.
    EXPECT_EQ (list.back().fftSize, 11520);
    EXPECT_EQ (list.back().sampleRate, 96000.0);
}

TEST_F (AudioFileAnalysisTest, ReportsProgressPerBlockAndOneHundredAtTheEnd)
{
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    // -1 means there is no analysis, as opposed to 0 for one that has just begun.
    EXPECT_EQ (analysis.getProgress(), -1);
    EXPECT_FALSE (analysis.isFinished());

    juce::WavAudioFormat wav;
    // 4096 frames make two blocks of 2048.
    ASSERT_TRUE (analysis.start (writeAudio (wav, "4096.wav", 8000.0, { noise (4096, 5) })));
    ASSERT_TRUE (waitUntilFinished (analysis));

    const auto list = updates.get();
    ASSERT_EQ (list.size(), 2u);
    // An update's progress counts the frames before its block, while framesAnalysed includes the
    // block: 0 of 4096 gives 0 with 2048 analysed, then 2048 of 4096 gives 50 with 4096 analysed.
    // No update carries 100; it comes from getProgress() after the end.
    EXPECT_EQ (list[0].progress, 0);
    EXPECT_EQ (list[1].progress, 50);
    EXPECT_EQ (list[0].framesAnalysed, 2048);
    EXPECT_EQ (list[1].framesAnalysed, 4096);
    EXPECT_EQ (list[1].totalFrames, 4096);
    EXPECT_EQ (analysis.getProgress(), 100);

    // Called with false, the finished analysis stays and the progress remains 100. Called with
    // true, it is let go and the state returns to "no analysis", so a further release finds
    // nothing and returns false.
    EXPECT_TRUE (analysis.releaseFinished (false));
    EXPECT_EQ (analysis.getProgress(), 100);
    EXPECT_TRUE (analysis.releaseFinished (true));
    EXPECT_EQ (analysis.getProgress(), -1);
    EXPECT_FALSE (analysis.isFinished());
    EXPECT_FALSE (analysis.releaseFinished (true));
}

TEST_F (AudioFileAnalysisTest, AnEmptyFileEndsWithoutACurve)
{
    // Refused where it is chosen, as audio too short to analyse.
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    juce::WavAudioFormat wav;
    // One channel without samples. The refusal is synchronous: start() returns false, the reason
    // can be read at once and no update follows.
    EXPECT_FALSE (analysis.start (writeAudio (wav, "empty.wav", 44100.0, { {} })));
    EXPECT_EQ (analysis.getRefusal(), AudioFileAnalysis::tooShortText (44100.0));
    EXPECT_TRUE (updates.get().empty());
    EXPECT_EQ (analysis.getProgress(), -1);
}

TEST_F (AudioFileAnalysisTest, TellsWhetherTheReleasedAnalysisReadAnything)
{
    // The callback ignores the updates; the flag kept by the analysis itself is what is tested.
    AudioFileAnalysis analysis (formats, [] (const Update&) {});
    EXPECT_FALSE (analysis.releasedAnalysisHadUpdates());

    juce::WavAudioFormat wav;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        const char* name;
        // A function, so that each analysis starts inside the loop, after the one before it has
        // been released.
        std::function<bool()> start;
        bool hadUpdates;
    };
    // One analysis runs all the cases in turn, with the answers true, false, false, true, so a
    // flag left over from the previous case would show. Failing read 0 lets no block out; failing
    // read 1 lets one out before the analysis ends early.
    const Case cases[] = {
        { "a file of 4096 frames", [&] { return analysis.start (writeAudio (wav, "4096.wav", 8000.0, { noise (4096, 5) })); }, true },
        { "an Ogg Vorbis file shorter than one frame", [&] { return analysis.start (writeAudio (ogg, "short.ogg", 44100.0, { noise (1000, 5) }, 16)); }, false },
        { "a failed first read", [&] { return analysis.start (std::make_unique<ScriptedReader> (8000.0, 1, 4 * 2048, 0)); }, false },
        { "a failed second read", [&] { return analysis.start (std::make_unique<ScriptedReader> (8000.0, 1, 4 * 2048, 1)); }, true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.start()) << c.name;
        ASSERT_TRUE (waitUntilFinished (analysis)) << c.name;
        // The flag describes the released analysis, so the release has to come before the
        // question.
        ASSERT_TRUE (analysis.releaseFinished (true)) << c.name;
        EXPECT_EQ (analysis.releasedAnalysisHadUpdates(), c.hadUpdates) << c.name;
    }
}

TEST_F (AudioFileAnalysisTest, CancelStopsBeforeTheNextBlockAndDiscardAlsoDropsTheEnd)
{
    for (const bool discard : { false, true })
    {
        // A handshake that holds the analysis thread inside its first update until the test has
        // cancelled, so the cancel falls between the first and second block whatever the thread
        // timing.
        juce::WaitableEvent inFirstUpdate, mayContinue;
        std::atomic<int> count { 0 };

        AudioFileAnalysis analysis (formats, [&] (const Update&)
        {
            // Later updates would pass without waiting and just raise the count. The wait has a
            // limit, so a test that fails early does not block the thread for good.
            if (count++ == 0)
            {
                inFirstUpdate.signal();
                mayContinue.wait (10000);
            }
        });

        // A hundred blocks, so a cancel that did nothing would show as a count well above 1.
        ASSERT_TRUE (analysis.start (std::make_unique<ScriptedReader> (8000.0, 2, 100 * 2048)));
        ASSERT_TRUE (inFirstUpdate.wait (10000));
        EXPECT_FALSE (analysis.isFinished());
        EXPECT_EQ (analysis.getProgress(), 0);

        // The cancel comes before the signal: the other way round, the thread could already be in
        // its second block. The signal in turn comes before discard(), which waits for the thread
        // and would otherwise sit out the callback's ten seconds.
        analysis.cancel();
        mayContinue.signal();
        if (discard)
        {
            // Returns once the thread has ended; that end is never taken over.
            analysis.discard();
            EXPECT_EQ (analysis.getProgress(), -1);
            EXPECT_FALSE (analysis.releaseFinished (true));
        }
        else
        {
            ASSERT_TRUE (waitUntilFinished (analysis));
            // A cancelled analysis still counts as finished and reports 100, although one block of
            // a hundred was read.
            EXPECT_EQ (analysis.getProgress(), 100);
        }
        // One update in both rounds: neither way of stopping lets a second block through.
        EXPECT_EQ (count.load(), 1);
    }
}

TEST_F (AudioFileAnalysisTest, StopsAtTheFirstFailedRead)
{
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    // Ten blocks long, with the third read failing.
    auto reader = std::make_unique<ScriptedReader> (8000.0, 1, 10 * 2048, 2);
    // Taken before the move, which leaves the unique_ptr empty.
    auto* readerSeen = reader.get();
    ASSERT_TRUE (analysis.start (std::move (reader)));
    ASSERT_TRUE (waitUntilFinished (analysis));

    // Two good reads and the failed one: no retry and no skipping ahead.
    EXPECT_EQ (readerSeen->reads.load(), 3);
    ASSERT_EQ (updates.get().size(), 2u);
    // A failed read ends the analysis like a normal end, with the two published blocks kept.
    EXPECT_EQ (analysis.getProgress(), 100);
}

TEST_F (AudioFileAnalysisTest, ACutOffFileIsAnalysedOnlyAsFarAsItsSamplesReach)
{
    // An interrupted copy or download: the header still promises every sample, and the
    // framework reads the missing ones as silence.
    const int kept = 8192;
    const auto x = noise (44100, 11);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    const std::pair<juce::AudioFormat*, const char*> writers[] = { { &wav, "cut.wav" }, { &aiff, "cut.aiff" } };

    for (const auto& [format, name] : writers)
    {
        const auto file = writeAudio (*format, name, 44100.0, { x, x }, 16);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << name;
        // A frame takes 4 bytes, two channels of 16 bits, so the samples fill 44100 * 4 = 176400
        // bytes and the rest counts as header.
        const auto headerBytes = bytes.getSize() - x.size() * 4;
        // Shrinking the block drops bytes from its end and leaves the header as written, with its
        // promise of 44100 frames.
        bytes.setSize (headerBytes + kept * 4);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << name;

        const auto list = analyseToTheEnd (file);
        ASSERT_FALSE (list.empty()) << name;
        // The allowance covers a length worked out from the file size with the header bytes
        // counted as audio: 44 header bytes, for example, would permit 8192 + 11 = 8203 frames.
        EXPECT_LE (list.back().totalFrames, (juce::int64) (kept + headerBytes / 4)) << name;
        // The total has to be the shortened length as well, or the analysis would end short of its
        // own total.
        EXPECT_EQ (list.back().framesAnalysed, list.back().totalFrames) << name;
    }
}

TEST_F (AudioFileAnalysisTest, ACutOffCompressedFileIsAnalysedOnlyAsFarAsItDecodes)
{
    // The framework's readers of these formats give the missing end as silence, to the length
    // the header promises; half a file of silence pulls the curve down by 3 dB.
    const int frames = 2 * 44100;
    // Steady noise takes about the same number of bytes per second throughout, so half the bytes
    // hold roughly half the audio.
    const auto x = noise ((size_t) frames, 13);
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<juce::AudioFormat*, const char*> writers[] = { { &flac, "cut.flac" }, { &ogg, "cut.ogg" } };

    for (const auto& [format, name] : writers)
    {
        const auto file = writeAudio (*format, name, 44100.0, { x, x }, 16);
        const auto whole = analyseToTheEnd (file);
        ASSERT_FALSE (whole.empty()) << name;
        // The uncut file gives exactly its 88200 frames, which makes it a sound reference for the
        // cut one.
        EXPECT_EQ (whole.back().framesAnalysed, frames) << name;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << name;
        bytes.setSize (bytes.getSize() / 2);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << name;

        const auto cut = analyseToTheEnd (file);
        ASSERT_FALSE (cut.empty()) << name;
        // Encoded frames vary in size and the cut may fall inside one, so the count is only
        // bounded: between 22050 and 66150 frames, around the expected 44100.
        EXPECT_GT (cut.back().framesAnalysed, frames / 4) << name;
        EXPECT_LT (cut.back().framesAnalysed, frames * 3 / 4) << name;
        // A tolerance of 1 dB allows for the different stretch of noise but not for the 3 dB that
        // added silence would cost.
        EXPECT_NEAR (cut.back().curve.levels[30], whole.back().curve.levels[30], 1.0) << name; // 641 Hz
    }
}

TEST_F (AudioFileAnalysisTest, ACompressedFileReadToItsEndReadsTheSameFromTheStartAgain)
{
    // Read past where the audio ends (the whole file, and one cut in half), then from the start:
    // the second read decodes again and gives the first read's samples.
    const int frames = 44100;
    const auto x = noise ((size_t) frames, 19);
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const std::pair<juce::AudioFormat*, const char*> writers[] = { { &flac, "again.flac" }, { &ogg, "again.ogg" } };

    for (const auto& [format, name] : writers)
        for (const bool cut : { false, true })
        {
            SCOPED_TRACE (juce::String (name) + (cut ? " cut" : " whole"));
            const auto file = writeAudio (*format, name, 44100.0, { x, x }, 16);

            if (cut)
            {
                juce::MemoryBlock bytes;
                ASSERT_TRUE (file.loadFileAsData (bytes));
                bytes.setSize (bytes.getSize() / 2);
                ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            }

            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
            ASSERT_NE (reader, nullptr);
            // The framework's reader serves to name the format and is then replaced. The name is
            // fetched before the assignment destroys that reader.
            reader = DecodedAudioReaders::create (file, reader->getFormatName());
            ASSERT_NE (reader, nullptr);

            const int block = 4096;
            juce::AudioBuffer<float> first (2, block), again (2, block), rest (2, block);
            ASSERT_TRUE (reader->read (&first, 0, block, 0, true, true));

            // The last block starts at 11 * 4096 = 45056, past the 44100 frames, so the decoder
            // runs off the end. The results are not checked, since reads there may fail.
            for (juce::int64 pos = block; pos < frames + block; pos += block)
                reader->read (&rest, 0, block, pos, true, true);

            // Reading to the end settles the length at what decoded: below 44100 for the cut file,
            // at most 44100 for the whole one.
            EXPECT_LT (reader->lengthInSamples, cut ? frames : frames + 1);
            // Jumping back to 0 is the step under test: the decoder has to restart without any
            // state left from the end.
            ASSERT_TRUE (reader->read (&again, 0, block, 0, true, true));

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    ASSERT_EQ (again.getSample (c, i), first.getSample (c, i)) << c << " " << i;
        }
}

/** A FLAC file as a streaming encoder writes it: the framework's writer, then no length in the
    header. */
juce::File writeFlacWithoutLength (const juce::String& name, double rate, const std::vector<float>& samples)
{
    juce::FlacAudioFormat flac;
    const auto file = writeAudio (flac, name, rate, { samples }, 16);
    // EXPECT rather than ASSERT, because an ASSERT returns without a value and this function has
    // to return the file.
    EXPECT_TRUE (streamedaudio::blankFlacLength (file));
    return file;
}

/** Counts the bytes read through it. */
class CountingStream : public juce::InputStream
{
public:
    // Owns the source but only refers to the counter, which has to outlive the reader that takes
    // this stream.
    CountingStream (std::unique_ptr<juce::InputStream> source, std::atomic<juce::int64>& counter)
        : in (std::move (source)), bytesRead (counter) {}

    juce::int64 getTotalLength() override { return in->getTotalLength(); }
    bool isExhausted() override { return in->isExhausted(); }
    juce::int64 getPosition() override { return in->getPosition(); }
    // Moving is not counted, so bytes that are skipped over do not show in the total.
    bool setPosition (juce::int64 position) override { return in->setPosition (position); }

    int read (void* dest, int numBytes) override
    {
        const int got = in->read (dest, numBytes);
        // A negative result, an error, must not lower the count.
        bytesRead += juce::jmax (0, got);
        return got;
    }

private:
    std::unique_ptr<juce::InputStream> in;
    std::atomic<juce::int64>& bytesRead;
};

std::vector<float> quietTone (size_t n, unsigned seed)
{
    auto x = noise (n, seed, 0.002);
    // A sine of 0.05 radians per sample, about 64 Hz at a rate of 8000, over noise at a gain of
    // 0.002.
    for (size_t i = 0; i < n; ++i)
        x[i] += 0.3f * (float) std::sin (0.05 * (double) i);
    return x;
}

TEST_F (AudioFileAnalysisTest, AFlacWithoutALengthIsNotDecodedWhereItIsOpened)
{
    // Ten minutes at 8 kHz: opening it reads its header, not its audio; the analysis thread
    // measures it and reports its whole length.
    const int frames = 10 * 60 * 8000;
    const auto file = writeFlacWithoutLength ("streamed.flac", 8000.0, quietTone ((size_t) frames, 23));
    // The file has to be much larger than the 256 KiB allowed below, or reading all of it could
    // pass unnoticed.
    ASSERT_GT (file.getSize(), 1 << 20);

    std::atomic<juce::int64> bytesRead { 0 };
    // Built from a stream instead of the file, so that the bytes read can be counted.
    auto reader = DecodedAudioReaders::create (std::make_unique<CountingStream> (file.createInputStream(), bytesRead), "FLAC file");
    ASSERT_NE (reader, nullptr);
    EXPECT_LT (bytesRead.load(), (juce::int64) 256 * 1024);
    EXPECT_TRUE (DecodedAudioReaders::isLengthUnknown (*reader));

    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (analysis.start (std::move (reader)));
    // start() must not wait for the measuring, which decodes ten minutes of audio on the analysis
    // thread.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));

    // Also leaves when the analysis ends without an update, so the check for an empty list fails
    // instead of the loop running on.
    while (updates.get().empty() && ! analysis.isFinished())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const auto first = updates.get();
    ASSERT_FALSE (first.empty());
    // The total is right in the very first update, so the length was measured before the first
    // block was published.
    EXPECT_EQ (first.front().totalFrames, frames);
    EXPECT_EQ (first.front().framesAnalysed, AudioFileAnalysis::blockSize);

    // Given up while it runs, it stops.
    analysis.discard();
    EXPECT_EQ (analysis.getProgress(), -1);
}

TEST_F (AudioFileAnalysisTest, AFlacWithoutALengthIsAnalysedToItsEndAndReadsAgainFromTheStart)
{
    // 24123 frames are eleven blocks of 2048 and 1595 more, so the incomplete last block has to be
    // counted too.
    const int frames = 3 * 8000 + 123;
    const auto x = quietTone ((size_t) frames, 29);
    const auto file = writeFlacWithoutLength ("streamed-short.flac", 8000.0, x);

    const auto list = analyseToTheEnd (file);
    ASSERT_GT (list.size(), 2u);
    EXPECT_EQ (list.back().totalFrames, frames);
    EXPECT_EQ (list.back().framesAnalysed, frames);
    // With the total known from the start, the middle update stands near 50. A total that only
    // grew along with the reading could not give such progress.
    EXPECT_GT (list[list.size() / 2].progress, 20);

    // Measured, then read from the start: the samples as written.
    auto reader = DecodedAudioReaders::create (file, "FLAC file");
    ASSERT_NE (reader, nullptr);
    // No stop function, so it measures to the end.
    ASSERT_TRUE (DecodedAudioReaders::measureLength (*reader, nullptr));
    EXPECT_FALSE (DecodedAudioReaders::isLengthUnknown (*reader));
    EXPECT_EQ (reader->lengthInSamples, frames);

    juce::AudioBuffer<float> head (1, 512);
    ASSERT_TRUE (reader->read (&head, 0, 512, 0, true, false));
    // The file holds 16 bits, a step of about 0.00003, so the samples match within 0.0001 but not
    // exactly.
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR (head.getSample (0, i), x[(size_t) i], 1.0e-4) << i;

    // Stopped before the end, the length stays unknown and reading still starts at the start.
    auto stopped = DecodedAudioReaders::create (file, "FLAC file");
    ASSERT_NE (stopped, nullptr);
    // The stop function says yes the first time it is asked, so the measuring gives up and returns
    // false.
    EXPECT_FALSE (DecodedAudioReaders::measureLength (*stopped, [] { return true; }));
    EXPECT_TRUE (DecodedAudioReaders::isLengthUnknown (*stopped));
    ASSERT_TRUE (stopped->read (&head, 0, 512, 0, true, false));
    EXPECT_NEAR (head.getSample (0, 100), x[100], 1.0e-4);
}

TEST_F (AudioFileAnalysisTest, AFlacFromWhichNothingDecodesGivesNoCurve)
{
    // A valid header promising a second of audio, followed by bytes that are no audio frames.
    juce::FlacAudioFormat flac;
    const auto file = writeAudio (flac, "damaged.flac", 44100.0, { noise (44100, 17) }, 16);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Makes sure of the FLAC signature before the offset of the first audio frame is taken from
    // the header.
    ASSERT_EQ (std::string ((const char*) bytes.getData(), 4), "fLaC");
    const auto audioStart = testfiles::flacAudioStart (bytes);

    // A FLAC frame starts with the byte 0xFF, so neither filler can look like one.
    for (const unsigned char filler : { (unsigned char) 0x00, (unsigned char) 0x5a })
    {
        SCOPED_TRACE ((int) filler);
        // The header stays whole and the junk has the length of the audio it replaces, so neither
        // the header nor the file size gives the damage away.
        juce::MemoryBlock damaged (bytes.getData(), audioStart);
        std::vector<unsigned char> junk (bytes.getSize() - audioStart, filler);
        damaged.append (junk.data(), junk.size());
        ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()));

        // Either it does not start or it ends without an update: never a curve of silence.
        EXPECT_TRUE (analyseToTheEnd (file).empty());
    }
}

TEST_F (AudioFileAnalysisTest, RefusesReadersItCannotAnalyseAndKeepsTheCurrentAnalysis)
{
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());

    // Nothing reads these: the progress stays "no analysis".
    const auto text = scratchFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    EXPECT_FALSE (analysis.start (text));
    const auto fakeWav = scratchFile ("fake.wav");
    ASSERT_TRUE (fakeWav.replaceWithText ("RIFF but not really"));
    EXPECT_FALSE (analysis.start (fakeWav));
    EXPECT_FALSE (analysis.start (scratchFile ("missing.wav")));
    EXPECT_FALSE (analysis.start (juce::File()));
    EXPECT_FALSE (analysis.start (std::unique_ptr<juce::AudioFormatReader>()));
    EXPECT_EQ (analysis.getProgress(), -1);

    // A finished analysis, so the refusals below have something they could disturb.
    ASSERT_TRUE (analysis.start (std::make_unique<ScriptedReader> (8000.0, 1, 4096)));
    ASSERT_TRUE (waitUntilFinished (analysis));
    const size_t published = updates.get().size();

    struct Case
    {
        double rate;
        int channels;
    };
    // One hertz outside either limit, then rates that are no rates, then no channels. NaN needs
    // its own entry: it compares false with everything, so a check for "below the minimum or above
    // the maximum" would let it in.
    const Case refused[] = { { 7999.0, 1 },
                             { 768001.0, 2 },
                             { 0.0, 1 },
                             { -44100.0, 1 },
                             { std::numeric_limits<double>::quiet_NaN(), 1 },
                             { std::numeric_limits<double>::infinity(), 2 },
                             { 44100.0, 0 } };

    for (const auto& c : refused)
    {
        EXPECT_FALSE (analysis.start (std::make_unique<ScriptedReader> (c.rate, c.channels, 4096))) << c.rate << " Hz, " << c.channels;
        // A refused start leaves the finished analysis in place; otherwise the progress would fall
        // back to -1 or 0.
        EXPECT_EQ (analysis.getProgress(), 100);
        EXPECT_TRUE (analysis.isFinished());
    }

    juce::WavAudioFormat wav;
    // The rate limit holds for files as well as for readers handed over directly.
    EXPECT_FALSE (analysis.start (writeAudio (wav, "4k.wav", 4000.0, { noise (4096, 1) })));
    EXPECT_EQ (updates.get().size(), published);

    // The limits themselves are fine.
    EXPECT_TRUE (analysis.start (std::make_unique<ScriptedReader> (8000.0, 1, 4096)));
    // At 768 kHz, 4096 frames last about 5 ms, too short to analyse, so the length is exactly one
    // analyser frame. This start also replaces the one above, finished or not.
    EXPECT_TRUE (analysis.start (std::make_unique<ScriptedReader> (768000.0, 3, SpectrumAnalyser::getFftSizeFor (768000.0))));
    ASSERT_TRUE (waitUntilFinished (analysis));
}

TEST_F (AudioFileAnalysisTest, ReadsTheFrameworksFormats)
{
    const auto x = noise (44100, 9);
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    const std::pair<juce::AudioFormat*, const char*> writers[] = {
        { &wav, "x.wav" }, { &aiff, "x.aiff" }, { &flac, "x.flac" }, { &ogg, "x.ogg" }
    };

    for (const auto& [format, name] : writers)
    {
        const auto file = writeAudio (*format, name, 44100.0, { x, x }, format == &ogg ? 16 : 24);
        const auto list = analyseToTheEnd (file);
        ASSERT_FALSE (list.empty()) << name;
        // Far above the -200 of a band without data, so the file was decoded to sound and not to
        // silence.
        EXPECT_GT (list.back().curve.levels[30], -60.0) << name; // 641 Hz
    }

    // JUCE reads MP3 but does not write it, so no test file can be made here and the registration
    // alone is checked.
    EXPECT_NE (formats.findFormatForFileExtension ("mp3"), nullptr);
}

TEST_F (AudioFileAnalysisTest, StartingAnotherOrDestroyingStopsTheRunningAnalysis)
{
    Updates updates;
    auto analysis = std::make_unique<AudioFileAnalysis> (formats, updates.callback());

    // A file of almost three hours: it would run for a long time.
    ASSERT_TRUE (analysis->start (std::make_unique<ScriptedReader> (44100.0, 2, (juce::int64) 44100 * 10000)));
    // Waits for a first update, so the next start meets an analysis that is really running.
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return ! updates.get().empty(); }, 10000));

    ASSERT_TRUE (analysis->start (std::make_unique<ScriptedReader> (8000.0, 1, 4096)));
    ASSERT_TRUE (waitUntilFinished (*analysis));

    // Once the second started, only its blocks were published.
    const auto list = updates.get();
    // The second reader gives two blocks of 2048, the last two entries. The entry before them must
    // be the first reader's, which shows that no late block of it slipped in between.
    ASSERT_GE (list.size(), 3u);
    EXPECT_EQ (list[list.size() - 1].sampleRate, 8000.0);
    EXPECT_EQ (list[list.size() - 2].sampleRate, 8000.0);
    EXPECT_EQ (list[list.size() - 3].sampleRate, 44100.0);

    // Destroyed while 441 million frames are still to be read, so the destructor has to stop the
    // thread and not wait for the end of the audio.
    ASSERT_TRUE (analysis->start (std::make_unique<ScriptedReader> (44100.0, 2, (juce::int64) 44100 * 10000)));
    analysis.reset(); // must not hang
}

TEST_F (AudioFileAnalysisTest, SamplesThatAreNotFiniteCountAsSilence)
{
    // A damaged float file against the same audio with zeros in place of the damage.
    std::vector<float> zeroed = noise (8 * 2048, 21);
    std::vector<float> damaged = zeroed;
    // Six places, 1000, 4000 and so on up to 16000, spread over the 16384 samples.
    for (size_t i = 1000; i < damaged.size(); i += 3000)
    {
        zeroed[i] = 0.0f;
        damaged[i] = i % 2 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    }

    juce::WavAudioFormat wav;
    Updates clean, broken;
    {
        AudioFileAnalysis a (formats, clean.callback()), b (formats, broken.callback());
        // Written with 32 bits, which WAV files store here as floats; integer samples could not
        // hold a NaN.
        ASSERT_TRUE (a.start (writeAudio (wav, "zeroed.wav", 44100.0, { zeroed }, 32)));
        ASSERT_TRUE (b.start (writeAudio (wav, "damaged.wav", 44100.0, { damaged }, 32)));
        ASSERT_TRUE (waitUntilFinished (a));
        ASSERT_TRUE (waitUntilFinished (b));
    }

    ASSERT_FALSE (broken.get().empty());
    // Equal to the last bit: a bad sample has to become zero before the transform, where a single
    // NaN would spread over the whole frame.
    EXPECT_EQ (broken.get().back().curve.levels, clean.get().back().curve.levels);
}
} // namespace

namespace
{
TEST_F (AudioFileAnalysisTest, AudioShorterThanOneAnalysisFrameIsRefusedWithItsReason)
{
    // Without a complete frame there is no spectrum: such a file once became a reference whose
    // every band read -200 dB. Refused where it is chosen when its header gives its length, and
    // at its end, without any curve, when only decoding finds it.
    Updates updates;
    AudioFileAnalysis analysis (formats, updates.callback());
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const int frame = SpectrumAnalyser::getFftSizeFor (rate);
        // At 96 kHz the frame is 11520 / 96000 = 0.12 s. The bound of 0.09 s makes the 0.05 s file
        // below too short at both rates.
        EXPECT_GE (frame / rate, 0.09);

        // One sample short of a frame, against exactly one frame further down, so the limit is
        // tested on both sides.
        EXPECT_FALSE (analysis.start (writeAudio (wav, "short.wav", rate, { noise ((size_t) (frame - 1), 3) })));
        EXPECT_EQ (analysis.getRefusal(), AudioFileAnalysis::tooShortText (rate));
        EXPECT_TRUE (analysis.getRefusal().startsWith ("Audio too short to analyse")) << analysis.getRefusal();
        EXPECT_FALSE (analysis.start (writeAudio (aiff, "short.aiff", rate, { noise ((size_t) (rate * 0.05), 3) })));
        // Holds in the second round too, because the release at the end of the first put the state
        // back to "no analysis".
        EXPECT_EQ (analysis.getProgress(), -1);

        // One frame is enough.
        ASSERT_TRUE (analysis.start (writeAudio (wav, "frame.wav", rate, { noise ((size_t) frame, 3) })));
        // An accepted start clears the reason left by the refused ones before it.
        EXPECT_TRUE (analysis.getRefusal().isEmpty());
        ASSERT_TRUE (waitUntilFinished (analysis));
        ASSERT_TRUE (analysis.releaseFinished (true));
        EXPECT_TRUE (analysis.releasedAnalysisHadUpdates());
        EXPECT_TRUE (analysis.getRefusal().isEmpty());
    }

    EXPECT_FALSE (updates.get().empty());
    // Looks at each update and not just the last: every published curve has at least one band with
    // data.
    for (const auto& update : updates.get())
        EXPECT_GT (*std::max_element (update.curve.levels.begin(), update.curve.levels.end()), -200.0);

    // A compressed file's length is found while it decodes.
    Updates oggUpdates;
    // A separate analysis and list, so the check for no updates is not mixed with those published
    // above.
    AudioFileAnalysis oggAnalysis (formats, oggUpdates.callback());
    juce::OggVorbisAudioFormat ogg;
    // 2000 frames are about 45 ms. The start is accepted because the length is not known yet, and
    // the refusal follows at the end with the same text as for a WAV file.
    ASSERT_TRUE (oggAnalysis.start (writeAudio (ogg, "short.ogg", 44100.0, { noise (2000, 3) }, 16)));
    ASSERT_TRUE (waitUntilFinished (oggAnalysis));
    ASSERT_TRUE (oggAnalysis.releaseFinished (true));
    EXPECT_FALSE (oggAnalysis.releasedAnalysisHadUpdates());
    EXPECT_EQ (oggAnalysis.getRefusal(), AudioFileAnalysis::tooShortText (44100.0));
    EXPECT_TRUE (oggUpdates.get().empty());
}
} // namespace
