// Opening an audio file for the panel (the reader the learn controller analyses it with) reads the
// file's format and where its audio lies, never its metadata: chunks, blocks and tags of any size
// cost the opening thread neither time nor memory. Every sample format the framework reads
// decodes exactly as the framework decodes it; what it cannot decode is refused.

#include "AudioTestFiles.h"
#include "analysis/AudioFileAnalysis.h"
#include "analysis/DecodedAudioReaders.h"
#include "analysis/PcmAudioReaders.h"
#include "support/AllocationCounter.h"
#include "support/ChunkedAudioFiles.h"
#include "support/ProcessCounters.h"
#include "support/Sanitizers.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

// The file's own names stay its own when it is compiled in a batch with others.
namespace audioFileOpeningTest
{
namespace
{
using chunkfiles::Bytes;
using chunkfiles::Chunk;
using chunkfiles::Container;
using testfiles::scratchFile;

// Given as a chunk's claimed size, with at most a few real bytes beside it, so a case can describe
// a huge chunk without holding one in memory. It is 64-bit to match the sizes it is combined with.
constexpr std::int64_t halfAGigabyte = 500'000'000;

/** Bytes of every value: samples of every bit pattern. */
juce::MemoryBlock randomBytes (size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every run
    // and a failing comparison can be repeated.
    std::mt19937 rng (seed);
    juce::MemoryBlock block (size);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    // One draw per byte, of which only the top 8 of 32 bits are kept.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char) (rng() >> 24);
    return block;
}

Chunk wavData (const juce::MemoryBlock& samples)
{
    return { "data", samples };
}

/** WAVE_FORMAT_EXTENSIBLE with the sub-format's GUID as a file holds it. */
Chunk wavExtensible (int channels, double rate, int bits, std::initializer_list<unsigned char> guid)
{
    // The plain format fields come first, under the extensible tag. The 22 written after them is
    // the size of what follows it: 2 bytes of valid bits, 4 of channel mask and 16 of GUID. The
    // mask stays 3 whatever the channel count.
    auto plain = chunkfiles::wavFormat (channels, rate, bits, 0xfffe);
    Bytes b;
    b.raw (plain.head.getData(), plain.head.getSize()).u16 (22).u16 ((unsigned) bits).u32 (3).raw (guid);
    return { "fmt ", b.block() };
}

// wavExtensible appends these bytes as they stand, so each list must hold exactly 16 for the
// extension to be the 22 bytes it declares.
const std::initializer_list<unsigned char> pcmGuid { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
const std::initializer_list<unsigned char> floatGuid { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
const std::initializer_list<unsigned char> ambisonicGuid { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

/** What opening a file cost the calling thread. */
struct OpeningCost
{
    double milliseconds = 0.0;
    // Stays -1 where the thread's reads cannot be counted; expectCheap then leaves the check out
    // instead of passing or failing on a made-up number.
    juce::int64 bytesRead = -1;
    std::size_t allocations = 0;
    // A negative value means no measurement here too, and expectCheap skips it in the same way.
    juce::int64 peakMemoryGrowth = -1;
};

// The cost is filled in even when the opening is refused and the result is null, so tests can hold
// refusals to the same limits as successes.
std::unique_ptr<juce::AudioFormatReader> openMeasured (juce::AudioFormatManager& formats, const juce::File& file, OpeningCost& cost)
{
    // Made before the opening and asked after it, so that the growth it reports spans the whole
    // call.
    testenv::PeakMemoryGrowth memory;
    const auto readBefore = testenv::bytesReadByThisThread();
    const auto start = std::chrono::steady_clock::now();
    // Declared outside the counting scope because the reader must outlive it and go to the caller.
    std::unique_ptr<juce::AudioFormatReader> reader;
    {
        // The scope is kept to the one call, so the allocations counted are those of openReader
        // and not those of the measuring around it. The count is taken before the counter goes.
        testenv::ScopedAllocationCounter counter;
        reader = AudioFileAnalysis::openReader (formats, file);
        cost.allocations = counter.count();
    }
    cost.milliseconds = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    // A negative first reading means there is no counter to subtract from, and bytesRead keeps its
    // -1.
    if (readBefore >= 0)
        cost.bytesRead = testenv::bytesReadByThisThread() - readBefore;
    cost.peakMemoryGrowth = memory.bytes();
    return reader;
}

/** A few heads read, a few objects made: what opening costs whatever the file's metadata. The
    framework's readers took seconds and read, or held, the whole of a chunk. The time is a guard
    against a hang, never a speed target (the benchmark has that). */
void expectCheap (const OpeningCost& cost, const std::string& name)
{
    EXPECT_LT (cost.milliseconds, 1000.0) << name;
    if (cost.bytesRead >= 0)
    {
        // 256 KiB is 262,144 bytes, less than a thousandth of a 500 MB chunk: reading even a small
        // part of such a chunk breaks the limit.
        EXPECT_LT (cost.bytesRead, 256 * 1024) << name;
    }
    EXPECT_LT (cost.allocations, 100u) << name;
    if (cost.peakMemoryGrowth >= 0)
    {
        // 16 MiB leaves room for the allocator's own growth, yet a 256 MiB tag or a 500 MB chunk
        // held in memory would go far beyond it.
        EXPECT_LT (cost.peakMemoryGrowth, 16 << 20) << name;
    }
}

using Frames = std::vector<std::vector<int>>;

/** Every frame of every channel, as the reader hands samples to its callers (integers; floats as
    their bits), once its length is known as the analysis finds it. */
Frames readAll (juce::AudioFormatReader& reader)
{
    // This has to come before lengthInSamples is used, since a reader may open with its length
    // still unknown, as the Ogg Vorbis one does. A failure is recorded and the function goes on,
    // because it must return a value.
    EXPECT_TRUE (DecodedAudioReaders::measureLength (reader, nullptr));
    // Clamped to between 0 and 4,194,304 frames, so that a wrong length shows up as a failed
    // comparison and not as a huge or negative allocation.
    const auto frames = (int) juce::jlimit ((juce::int64) 0, (juce::int64) 1 << 22, reader.lengthInSamples);
    Frames channels (reader.numChannels, std::vector<int> ((size_t) frames));
    // The pointers lead into the vectors of channels, which must not be resized between here and
    // the read.
    std::vector<int*> pointers;
    for (auto& c : channels)
        pointers.push_back (c.data());
    // There are as many destinations as channels, so no channel is left over and the last
    // argument, which would fill such channels with copies, has nothing to act on.
    EXPECT_TRUE (reader.read (pointers.data(), (int) pointers.size(), 0, frames, false));
    return channels;
}

class AudioFileOpeningTest : public ::testing::Test
{
protected:
    // A new fixture is built for each test, so each starts with its own registered formats.
    // Finding a format by extension depends on this call.
    AudioFileOpeningTest() { formats.registerBasicFormats(); }

    /** The framework's own reader of the file, by its extension. */
    std::unique_ptr<juce::AudioFormatReader> frameworkReader (const juce::File& file)
    {
        // An unknown extension gives a null reader, which the callers assert against. The stream
        // is released to createReaderFor, and the true tells it to delete the stream when it
        // cannot make a reader.
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        return std::unique_ptr<juce::AudioFormatReader> (format != nullptr ? format->createReaderFor (file.createInputStream().release(), true) : nullptr);
    }

    // Used both by the opening under test and by frameworkReader, so the two choose among the same
    // formats.
    juce::AudioFormatManager formats;
};

//==============================================================================
TEST_F (AudioFileOpeningTest, MetadataOfAnySizeIsPassedOverWhereTheFileIsOpened)
{
    // Each file twice: with metadata claiming hundreds of megabytes (a sparse file: no disk), and
    // without; the audio after it reads the same.
    const auto stereo16 = randomBytes (4096 * 4, 1);
    // Returns a function that writes the file later, once per variant. The metadata is a parameter
    // of this outer lambda, so the inner one must hold a copy: a reference would dangle by the
    // time a case runs.
    const auto wav = [&] (std::vector<Chunk> metadata, Container container = Container::riff)
    {
        return [=] (const juce::File& file, bool withMetadata)
        {
            // The metadata goes between the format and the audio. Placed after the audio it could
            // be ignored without being passed over, and the case would prove nothing.
            std::vector<Chunk> chunks { chunkfiles::wavFormat (2, 44100.0, 16) };
            if (withMetadata)
                chunks.insert (chunks.end(), metadata.begin(), metadata.end());
            chunks.push_back (wavData (stereo16));
            return chunkfiles::write (file, container, chunks);
        };
    };
    const auto aiff = [&] (std::vector<Chunk> metadata, Container container = Container::aiff)
    {
        return [=] (const juce::File& file, bool withMetadata)
        {
            // The 4096 frames must agree with the 16,384 bytes of stereo16, at 4 bytes a frame. An
            // AIFC file also names its compression, "sowt", which a plain AIFF has no field for.
            std::vector<Chunk> chunks { chunkfiles::aiffCommon (2, 4096, 44100.0, 16, container == Container::aifc ? "sowt" : nullptr) };
            if (withMetadata)
                chunks.insert (chunks.end(), metadata.begin(), metadata.end());
            chunks.push_back (chunkfiles::aiffSound (stereo16));
            return chunkfiles::write (file, container, chunks);
        };
    };

    const auto loops = 64000;
    const auto text = [] (const char* list, const char* id, std::int64_t size)
    {
        // The list type, the inner id and the inner size take 12 bytes of the chunk, and the inner
        // text claims the rest: 499,999,988 of 500,000,000. Both sizes are therefore consistent,
        // and the inner one is as large as the outer.
        return Chunk { "LIST", Bytes().text (list).text (id).u32 ((std::uint64_t) size - 12).block(), size };
    };

    juce::FlacAudioFormat flacFormat;
    // Written once and used as the source of both variants. Its 8192 frames keep it above the 4000
    // demanded of every case below.
    const auto flacSource = testfiles::writeAudio (flacFormat, "source.flac", 44100.0, { std::vector<float> (8192, 0.25f) }, 16);
    // The largest size an ID3v2 tag can state: four bytes of 7 bits each, 2 to the power 28 less
    // 1, or 268,435,455.
    const auto largestId3 = ((std::int64_t) 1 << 28) - 1;

    struct Case
    {
        const char* name;
        const char* extension;
        // Returns whether the file was written. std::function lets lambdas of different types and
        // captures share one table.
        std::function<bool (const juce::File&, bool withMetadata)> write;
    };
    // In each chunk the second field is the bytes really given and the third the size claimed.
    // Where a format counts its entries, the count is in those bytes and agrees with the size:
    // 64,000 loops of 24 bytes after a 36-byte head make 1,536,036.
    const Case cases[] = {
        { "WAV, LIST INFO text of 500 MB", "wav", wav ({ text ("INFO", "INAM", halfAGigabyte) }) },
        { "WAV, LIST adtl label of 500 MB", "wav", wav ({ text ("adtl", "labl", halfAGigabyte) }) },
        { "WAV, bext of 500 MB", "wav", wav ({ { "bext", {}, halfAGigabyte } }) },
        { "WAV, iXML of 500 MB", "wav", wav ({ { "iXML", {}, halfAGigabyte } }) },
        { "WAV, axml of 500 MB", "wav", wav ({ { "axml", {}, halfAGigabyte } }) },
        { "WAV, inst of 500 MB", "wav", wav ({ { "inst", {}, halfAGigabyte } }) },
        { "WAV, Trkn of 500 MB", "wav", wav ({ { "Trkn", {}, halfAGigabyte } }) },
        { "WAV, smpl of 64,000 loops", "wav", wav ({ { "smpl", Bytes().u32 (0).u32 (0).u32 (0).u32 (60).u32 (0).u32 (0).u32 (0).u32 (loops).u32 (0).block(), 36 + 24 * loops } }) },
        { "WAV, cue of 64,000 points", "wav", wav ({ { "cue ", Bytes().u32 (loops).block(), 4 + 24 * loops } }) },
        { "RF64, LIST INFO text of 500 MB", "wav", wav ({ text ("INFO", "INAM", halfAGigabyte) }, Container::rf64) },
        { "AIFF, INST of 500 MB", "aiff", aiff ({ { "INST", {}, halfAGigabyte } }) },
        { "AIFF, cate of 500 MB", "aiff", aiff ({ { "cate", {}, halfAGigabyte } }) },
        { "AIFF, MARK of 65,535 markers", "aiff", aiff ({ { "MARK", Bytes (true).u16 (65535).block(), 2 + 8 * 65535 } }) },
        { "AIFF, COMT of 65,535 comments", "aiff", aiff ({ { "COMT", Bytes (true).u16 (65535).block(), 2 + 8 * 65535 } }) },
        { "AIFC, INST of 500 MB", "aif", aiff ({ { "INST", {}, halfAGigabyte } }, Container::aifc) },
        { "FLAC, 30 padding blocks of 16 MiB", "flac",
          [&] (const juce::File& file, bool withMetadata) { return chunkfiles::writeFlacWithMetadata (flacSource, file, 0, withMetadata ? 30 : 0); } },
        { "FLAC, ID3 tag of 256 MiB", "flac",
          [&] (const juce::File& file, bool withMetadata) { return chunkfiles::writeFlacWithMetadata (flacSource, file, withMetadata ? largestId3 : 0, 0); } },
        { "MP3, ID3 tag of 256 MiB", "mp3",
          [&] (const juce::File& file, bool withMetadata) { return chunkfiles::writeSilentMp3 (file, withMetadata ? largestId3 : 0, 100); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The two files need different names, because scratchFile deletes what stands under the
        // name it is given. The extension is part of the case, since frameworkReader and the
        // format lookup go by it.
        const auto plain = scratchFile (juce::String ("plain.") + c.extension);
        const auto file = scratchFile (juce::String ("metadata.") + c.extension);
        ASSERT_TRUE (c.write (plain, false));
        ASSERT_TRUE (c.write (file, true));
        // Proves that the metadata was really written. The smallest cases are close to the limit:
        // 65,535 markers take 524,282 bytes, and only with the 16,384 bytes of audio does the file
        // pass 524,288.
        ASSERT_GT (file.getSize(), (juce::int64) 1 << 19);

        OpeningCost cost;
        auto reader = openMeasured (formats, file, cost);
        ASSERT_NE (reader, nullptr);
        expectCheap (cost, c.name);
        EXPECT_TRUE (AudioFileAnalysis::isAnalysable (*reader));

        // The reference is the same opening applied to the file without metadata, so any
        // difference comes from the metadata alone.
        auto plainReader = AudioFileAnalysis::openReader (formats, plain);
        ASSERT_NE (plainReader, nullptr);
        const auto expected = readAll (*plainReader);
        // Without these two checks, a pair of readers that both delivered nothing would compare
        // equal and pass.
        ASSERT_FALSE (expected.empty());
        ASSERT_GT (expected[0].size(), 4000u);
        EXPECT_EQ (readAll (*reader), expected);
        file.deleteFile();
    }
}

TEST_F (AudioFileOpeningTest, AnOggVorbisFileOpensOnItsFirstPageAndItsCommentsAreReadWithinABound)
{
    // Comments may carry pictures: 256 KiB and 17 MiB are read where the audio is analysed (what
    // the library keeps is bounded, not what it reads past to find the end); 33 MiB is too much to
    // be metadata, and the file does not decode. Each opens on its first page.
#if FERROWIN_THREAD_SANITIZER
    // One thread decoding tens of megabytes of comments: a minute under this sanitizer, which has
    // nothing to look at here; the other passes run it.
    GTEST_SKIP() << "Starts no thread.";
#endif
    juce::OggVorbisAudioFormat ogg;
    // One second of mono noise at 44.1 kHz; noise gives the decoder changing content to be
    // compared sample by sample.
    const auto x = testenv::uniformNoise (44100, 3);
    const auto source = testfiles::writeAudio (ogg, "source.ogg", 44100.0, { std::vector<float> (x.begin(), x.end()) }, 16);

    struct Case
    {
        size_t titleBytes;
        bool decodes;
    };
    // The sizes stand on both sides of the bound, which therefore lies above 17 MiB and no higher
    // than 33 MiB. Each round replaces the file of the one before.
    for (const auto [titleBytes, decodes] : { Case { 256 << 10, true }, Case { 17 << 20, true }, Case { 33 << 20, false } })
    {
        SCOPED_TRACE (titleBytes);
        const auto file = scratchFile ("comments.ogg");
        ASSERT_TRUE (chunkfiles::writeVorbisWithLongTitle (source, file, titleBytes));
        ASSERT_GT (file.getSize(), (juce::int64) titleBytes);

        OpeningCost cost;
        auto reader = openMeasured (formats, file, cost);
        ASSERT_NE (reader, nullptr);
        // Even the smallest title is 262,144 bytes, which is itself the limit on bytes read, so no
        // case can pass here by reading its comments at the opening, where reads are counted.
        expectCheap (cost, "ogg");
        EXPECT_EQ (reader->sampleRate, 44100.0);
        EXPECT_EQ (reader->numChannels, 1u);
        // The rate and channel count are known at once but the length is not; readAll or
        // measureLength has to settle it before lengthInSamples means anything.
        EXPECT_TRUE (DecodedAudioReaders::isLengthUnknown (*reader));

        if (decodes)
        {
            auto framework = frameworkReader (file);
            ASSERT_NE (framework, nullptr);
            const auto expected = readAll (*framework);
            EXPECT_EQ (readAll (*reader), expected);
            EXPECT_EQ (reader->lengthInSamples, framework->lengthInSamples);
        }
        else
        {
            // The opening succeeded, so this is where undecodable comments come to light.
            // Afterwards the length no longer counts as unknown: a failed measurement is also a
            // final answer.
            EXPECT_FALSE (DecodedAudioReaders::measureLength (*reader, nullptr));
            EXPECT_FALSE (DecodedAudioReaders::isLengthUnknown (*reader));
        }
    }
}

//==============================================================================
TEST_F (AudioFileOpeningTest, EveryFormatTheFrameworkReadsDecodesAsItDecodesIt)
{
    const auto write = [] (Container container, Chunk format, int frameBytes, std::vector<Chunk> before = {})
    {
        return [=] (const juce::File& file)
        {
            auto chunks = before;
            // The format is put ahead of the extra chunks, which then lie between it and the
            // audio, where a reader has to step over them.
            chunks.insert (chunks.begin(), format);
            // 3001 frames is an odd number, so frames of 1, 3 or 9 bytes give audio chunks of odd
            // size too, and the length is no multiple of a power-of-two buffer. The frame size
            // doubles as the seed.
            const auto samples = randomBytes ((size_t) frameBytes * 3001, (unsigned) frameBytes);
            const bool aiff = container == Container::aiff || container == Container::aifc;
            chunks.push_back (aiff ? chunkfiles::aiffSound (samples) : wavData (samples));
            return chunkfiles::write (file, container, chunks);
        };
    };
    const auto common = [] (int channels, int bits, const char* compression = nullptr)
    {
        // The frame count must stay the 3001 that the write lambda above uses, or the head and the
        // sound would disagree.
        return chunkfiles::aiffCommon (channels, 3001, 44100.0, bits, compression);
    };
    const auto byFramework = [] (juce::AudioFormat* format, int channels, int bits)
    {
        return [=] (const juce::File& file)
        {
            // Every channel gets the same noise, and the bit depth serves as its seed.
            const auto x = testenv::uniformNoise (5000, (unsigned) bits);
            std::vector<std::vector<float>> samples ((size_t) channels, std::vector<float> (x.begin(), x.end()));
            // Only the name is passed on, and writeAudio puts it in the scratch folder. The file
            // given must therefore come from scratchFile, or the check on the next line would look
            // elsewhere.
            testfiles::writeAudio (*format, file.getFileName(), 44100.0, samples, bits);
            return file.existsAsFile();
        };
    };

    // The table below keeps pointers to these formats and uses them only when a case is written,
    // so they must live as long as it does.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiffFormat;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    // Three bytes of content. RIFF chunks start at even offsets, so a pad byte that the size does
    // not count follows, and the next chunk begins 12 bytes after this one and not 11.
    const Chunk oddChunk { "junk", Bytes().text ("odd").block() };

    struct Case
    {
        const char* name;
        const char* extension;
        std::function<bool (const juce::File&)> write;
    };
    // The last number given to write is the bytes in a frame, channels times bits over 8: 3
    // channels of 24 bits make 9, and 6 of 32 bits make 24. It must match the format beside it.
    const Case cases[] = {
        { "WAV, 8 bits, mono", "wav", write (Container::riff, chunkfiles::wavFormat (1, 8000.0, 8), 1) },
        { "WAV, 16 bits, stereo", "wav", write (Container::riff, chunkfiles::wavFormat (2, 48000.0, 16), 4) },
        { "WAV, 24 bits, 3 channels", "wav", write (Container::riff, chunkfiles::wavFormat (3, 96000.0, 24), 9) },
        { "WAV, 32-bit integers", "wav", write (Container::riff, chunkfiles::wavFormat (2, 44100.0, 32), 8) },
        { "WAV, 32-bit floats", "wav", write (Container::riff, chunkfiles::wavFormat (2, 44100.0, 32, 3), 8) },
        { "WAV, extensible, 24 bits", "wav", write (Container::riff, wavExtensible (2, 44100.0, 24, pcmGuid), 6) },
        { "WAV, extensible, floats", "wav", write (Container::riff, wavExtensible (6, 44100.0, 32, floatGuid), 24) },
        { "WAV, extensible, ambisonic", "wav", write (Container::riff, wavExtensible (4, 48000.0, 16, ambisonicGuid), 8) },
        { "WAV, an odd-sized chunk before the audio", "wav", write (Container::riff, chunkfiles::wavFormat (2, 44100.0, 16), 4, { oddChunk }) },
        { "RF64, 16 bits", "wav", write (Container::rf64, chunkfiles::wavFormat (2, 44100.0, 16), 4) },
        { "WAV, by the framework's writer, 24 bits", "wav", byFramework (&wav, 2, 24) },
        { "WAV, by the framework's writer, 32-bit floats, 5 channels", "wav", byFramework (&wav, 5, 32) },
        { "AIFF, 8 bits", "aiff", write (Container::aiff, common (1, 8), 1) },
        { "AIFF, 16 bits", "aiff", write (Container::aiff, common (2, 16), 4) },
        { "AIFF, 24 bits, 3 channels", "aiff", write (Container::aiff, common (3, 24), 9) },
        { "AIFF, 32 bits", "aiff", write (Container::aiff, common (2, 32), 8) },
        { "AIFF, an odd-sized chunk before the sound", "aif", write (Container::aiff, common (2, 16), 4, { { "NAME", Bytes().text ("odd").block() } }) },
        { "AIFC, NONE", "aif", write (Container::aifc, common (2, 16, "NONE"), 4) },
        { "AIFC, twos", "aif", write (Container::aifc, common (2, 24, "twos"), 6) },
        { "AIFC, sowt, 16 bits", "aif", write (Container::aifc, common (2, 16, "sowt"), 4) },
        { "AIFC, sowt, 24 bits", "aif", write (Container::aifc, common (1, 24, "sowt"), 3) },
        { "AIFC, fl32", "aif", write (Container::aifc, common (2, 32, "fl32"), 8) },
        { "AIFF, by the framework's writer, 24 bits", "aiff", byFramework (&aiffFormat, 2, 24) },
        { "FLAC, by the framework's writer", "flac", byFramework (&flac, 2, 24) },
        { "Ogg Vorbis, by the framework's writer", "ogg", byFramework (&ogg, 2, 16) },
        { "WAV, carrying Ogg Vorbis", "wav",
          [&] (const juce::File& file)
          {
              const auto carried = scratchFile ("carried.ogg");
              juce::MemoryBlock vorbis;
              // The order matters: the Ogg file has to be written before it can be loaded, and
              // loaded before its bytes become the data chunk. A failed step ends the chain and
              // fails the case.
              return byFramework (&ogg, 1, 16) (carried) && carried.loadFileAsData (vorbis)
                     && chunkfiles::write (file, Container::riff, { chunkfiles::wavFormat (1, 44100.0, 16, 0x674f), { "data", vorbis } });
          } },
        { "MP3, after an ID3 tag", "mp3", [] (const juce::File& file) { return chunkfiles::writeSilentMp3 (file, 1000, 20); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratchFile (juce::String ("format.") + c.extension);
        ASSERT_TRUE (c.write (file));

        auto ours = AudioFileAnalysis::openReader (formats, file);
        auto framework = frameworkReader (file);
        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);

        const auto expected = readAll (*framework);
        // The samples are compared as integers on purpose. Random bytes read as floats include
        // NaNs, which do not equal even themselves, while their bits compare exactly.
        EXPECT_EQ (readAll (*ours), expected);
        EXPECT_EQ (ours->lengthInSamples, framework->lengthInSamples);
        EXPECT_EQ (ours->sampleRate, framework->sampleRate);
        EXPECT_EQ (ours->numChannels, framework->numChannels);
        // Of compressed audio decoded to floats the sample size says nothing.
        if (PcmAudioReaders::handles (ours->getFormatName()))
        {
            EXPECT_EQ (ours->bitsPerSample, framework->bitsPerSample);
        }
        EXPECT_EQ (ours->usesFloatingPointData, framework->usesFloatingPointData);
        EXPECT_EQ (ours->getFormatName(), framework->getFormatName());
    }
}

TEST_F (AudioFileOpeningTest, WhatTheFrameworkCannotDecodeAndMalformedHeadsAreRefused)
{
    // 4096 bytes are 1024 stereo frames of 16 bits, the count given in the 16-bit AIFF heads
    // below, so a case is refused for the defect in its name and not for a wrong length.
    const auto samples = randomBytes (4096, 5);
    const auto wavWith = [&] (std::vector<Chunk> chunks)
    {
        return [=] (const juce::File& file) { return chunkfiles::write (file, Container::riff, chunks); };
    };
    const auto aiffWith = [&] (std::vector<Chunk> chunks, Container container = Container::aifc)
    {
        return [=] (const juce::File& file) { return chunkfiles::write (file, container, chunks); };
    };
    const auto sound = chunkfiles::aiffSound (samples);

    std::vector<Chunk> manyChunks;
    // Each of these takes 12 bytes, 60,000 in all, which would fit within the limit on bytes read.
    // It is the number of chunks that this case tests, as a valid format and audio follow them.
    for (int i = 0; i < 5000; ++i)
        manyChunks.push_back ({ "junk", Bytes().u32 (0).block() });
    manyChunks.push_back (chunkfiles::wavFormat (2, 44100.0, 16));
    manyChunks.push_back (wavData (samples));

    struct Case
    {
        const char* name;
        const char* extension;
        std::function<bool (const juce::File&)> write;
    };
    // The 14-byte format chunk holds 2 + 2 + 4 + 4 + 2 bytes and ends before the bits per sample.
    // The SSND chunk holds only its two 4-byte fields, while its offset points 5000 bytes further.
    const Case cases[] = {
        // The framework refuses these too.
        { "WAV, ADPCM", "wav", wavWith ({ chunkfiles::wavFormat (2, 44100.0, 4, 2), wavData (samples) }) },
        { "WAV, extensible of an unknown sub-format", "wav", wavWith ({ wavExtensible (2, 44100.0, 16, { 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 }), wavData (samples) }) },
        { "WAV, without channels", "wav", wavWith ({ chunkfiles::wavFormat (0, 44100.0, 16), wavData (samples) }) },
        { "WAV, at 0 Hz", "wav", wavWith ({ chunkfiles::wavFormat (2, 0.0, 16), wavData (samples) }) },
        { "WAV, without a format chunk", "wav", wavWith ({ wavData (samples) }) },
        { "AIFC, ima4", "aif", aiffWith ({ chunkfiles::aiffCommon (2, 256, 44100.0, 16, "ima4"), sound }) },
        { "AIFF, below 2 Hz", "aiff", aiffWith ({ chunkfiles::aiffCommon (2, 1024, 1.0, 16), sound }, Container::aiff) },
        // The framework reads these: as noise, from where there is no audio, or after walking
        // through every chunk.
        { "WAV, 12-bit samples", "wav", wavWith ({ chunkfiles::wavFormat (2, 44100.0, 12), wavData (samples) }) },
        { "WAV, 16-bit floats", "wav", wavWith ({ chunkfiles::wavFormat (2, 44100.0, 16, 3), wavData (samples) }) },
        { "WAV, 48-bit floats", "wav", wavWith ({ chunkfiles::wavFormat (2, 44100.0, 48, 3), wavData (samples) }) },
        { "AIFC, fl64 of 32 bits", "aif", aiffWith ({ chunkfiles::aiffCommon (2, 256, 44100.0, 32, "fl64"), sound }) },
        { "AIFF, 20-bit samples", "aiff", aiffWith ({ chunkfiles::aiffCommon (2, 1024, 44100.0, 20), sound }, Container::aiff) },
        { "WAV, without an audio chunk", "wav", wavWith ({ chunkfiles::wavFormat (2, 44100.0, 16) }) },
        { "AIFF, without a sound chunk", "aiff", aiffWith ({ chunkfiles::aiffCommon (2, 1024, 44100.0, 16) }, Container::aiff) },
        { "WAV, a format chunk of 14 bytes", "wav", wavWith ({ { "fmt ", Bytes().u16 (1).u16 (2).u32 (44100).u32 (176400).u16 (4).block() }, wavData (samples) }) },
        { "AIFF, a sound offset beyond its chunk", "aiff", aiffWith ({ chunkfiles::aiffCommon (2, 1024, 44100.0, 16), { "SSND", Bytes (true).u32 (5000).u32 (0).block() } }, Container::aiff) },
        { "WAV, 5,000 chunks before its format", "wav", wavWith (manyChunks) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratchFile (juce::String ("refused.") + c.extension);
        ASSERT_TRUE (c.write (file));

        OpeningCost cost;
        // The file is known to have been written by now, so a null reader here means a refusal and
        // not a missing file.
        EXPECT_EQ (openMeasured (formats, file, cost), nullptr);
        // A refusal must be as cheap as an opening: giving up only after reading everything would
        // fail here.
        expectCheap (cost, c.name);
    }
}

TEST_F (AudioFileOpeningTest, SixtyFourBitFloatsAreReadAsTheirNearestThirtyTwoBitFloats)
{
    // The framework refuses them; audio editors write them. Values beyond a 32-bit float's range
    // become infinite (the analysis counts those as silence).
    const int channels = 2, frames = 300;
    // Interleaved as in the file: the sample of frame i and channel ch is at i * channels + ch.
    std::vector<double> values ((size_t) (channels * frames));
    std::mt19937 rng (9);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    for (auto& v : values)
        v = dist (rng);
    // Index 3 is frame 1 of the second channel, index 4 frame 2 of the first. The one is too large
    // for a 32-bit float; the other is too small and becomes zero.
    values[3] = 1.0e300;
    values[4] = -1.0e-300;

    const auto bytesOf = [&] (bool bigEndian)
    {
        Bytes b (bigEndian);
        for (const double v : values)
        {
            // The bit pattern is copied, not converted, so that Bytes can write it in either byte
            // order without changing the value.
            std::uint64_t bits;
            std::memcpy (&bits, &v, 8);
            b.u64 (bits);
        }
        return b.block();
    };

    struct Case
    {
        const char* name;
        const char* extension;
        std::vector<Chunk> chunks;
        Container container;
    };
    const Case cases[] = {
        { "WAV, IEEE floats", "wav", { chunkfiles::wavFormat (channels, 44100.0, 64, 3), wavData (bytesOf (false)) }, Container::riff },
        { "WAV, extensible IEEE floats", "wav", { wavExtensible (channels, 44100.0, 64, floatGuid), wavData (bytesOf (false)) }, Container::riff },
        { "AIFC, fl64", "aif", { chunkfiles::aiffCommon (channels, frames, 44100.0, 64, "fl64"), chunkfiles::aiffSound (bytesOf (true)) }, Container::aifc },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratchFile (juce::String ("doubles.") + c.extension);
        ASSERT_TRUE (chunkfiles::write (file, c.container, c.chunks));

        OpeningCost cost;
        auto reader = openMeasured (formats, file, cost);
        ASSERT_NE (reader, nullptr);
        expectCheap (cost, c.name);
        // readAll hands back integers, and reading them as float bits below is only right if this
        // holds.
        EXPECT_TRUE (reader->usesFloatingPointData);
        // Checked before readAll, which measures: for uncompressed audio the length is already
        // known when the file opens.
        EXPECT_EQ (reader->lengthInSamples, frames);

        const auto read = readAll (*reader);
        ASSERT_EQ (read.size(), (size_t) channels);

        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                // The cast rounds to the nearest 32-bit float, and the comparison is exact, so a
                // sample that was truncated or scaled on the way would fail.
                float expected = (float) values[(size_t) (i * channels + ch)], got;
                std::memcpy (&got, &read[(size_t) ch][(size_t) i], 4);
                ASSERT_EQ (got, expected) << ch << " " << i;
            }
    }
}

TEST_F (AudioFileOpeningTest, ReadsWhatTheFrameworksReadersGetWrong)
{
    // 2,000 channels of 24 bits: a frame is larger than the framework's read buffer, whose reader
    // then never ends a read. The read runs on a thread of its own, so that such a reader fails
    // the test rather than hang it; it then keeps its reader and its samples to the process's end.
    const int channels = 2000, frames = 5;
    // A frame is 6000 bytes and the whole file's audio only 30,000.
    const auto samples = randomBytes ((size_t) (channels * 3 * frames), 7);
    const auto wide = scratchFile ("wide.wav");
    ASSERT_TRUE (chunkfiles::write (wide, Container::riff, { chunkfiles::wavFormat (channels, 44100.0, 24), wavData (samples) }));
    auto reader = AudioFileAnalysis::openReader (formats, wide);
    ASSERT_NE (reader, nullptr);

    // Shared with the thread, which may outlive this function if its read does not end; a local
    // result would then be written to after it was gone.
    auto result = std::make_shared<Frames>();
    std::promise<void> done;
    auto ended = done.get_future();
    // The thread takes a plain pointer because the reader stays owned here. The lambda is mutable
    // because it owns the promise and has to change it. The result is stored before the promise is
    // set, so a ready future means complete samples.
    std::thread thread ([r = reader.get(), result, d = std::move (done)] () mutable
    {
        *result = readAll (*r);
        d.set_value();
    });
    if (ended.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        // Needed before FAIL leaves the function, because destroying a thread that is still
        // joinable ends the whole process. Releasing the reader next keeps it alive for the thread
        // still using it.
        thread.detach();
        (void) reader.release();
        FAIL() << "the read did not end";
    }
    // Only after this is it certain that the thread has finished with the reader, which is
    // replaced further down.
    thread.join();

    const auto& read = *result;
    ASSERT_EQ (read.size(), (size_t) channels);
    const auto* bytes = static_cast<const unsigned char*> (samples.getData());
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto* s = bytes + 3 * (i * channels + c);
            // A 24-bit sample, lowest byte first in the file, is expected in the top three bytes
            // of the integer with zero below: bytes 01, 02, 03 become 0x03020100. The unsigned
            // casts keep the shift by 24 clear of the sign bit.
            ASSERT_EQ (read[(size_t) c][(size_t) i], (int) (((juce::uint32) s[0] << 8) | ((juce::uint32) s[1] << 16) | ((juce::uint32) s[2] << 24))) << c << " " << i;
        }

    // A chunk of no bytes before the audio: the framework's walk stops at it and finds no audio.
    const auto empty = scratchFile ("empty-chunk.wav");
    ASSERT_TRUE (chunkfiles::write (empty, Container::riff, { chunkfiles::wavFormat (2, 44100.0, 16), { "JUNK", {} }, wavData (randomBytes (4096, 8)) }));
    reader = AudioFileAnalysis::openReader (formats, empty);
    ASSERT_NE (reader, nullptr);
    // 4096 bytes at 4 bytes a frame: all of the audio behind the empty chunk was found.
    EXPECT_EQ (reader->lengthInSamples, 1024);
}

TEST_F (AudioFileOpeningTest, UncompressedAudioEndsWhereItsBytesDo)
{
    // A header that promises more than the file holds (an interrupted copy): the audio ends with
    // the last whole frame. Bytes lost after opening fail the read rather than read as silence.
    const auto file = scratchFile ("short.wav");
    // The data chunk claims 1,048,576 bytes, or 262,144 frames, and is then cut down while its
    // head keeps the claim.
    ASSERT_TRUE (chunkfiles::write (file, Container::riff, { chunkfiles::wavFormat (2, 44100.0, 16), { "data", {}, 1 << 20 } }));
    const auto shortenTo = [&] (juce::int64 size)
    {
        // Opening the stream leaves the existing content in place; moving to the size and
        // truncating there cuts the rest. The stream closes as the lambda returns, before a reader
        // looks at the file.
        juce::FileOutputStream out (file);
        return out.setPosition (size) && out.truncate().wasOk();
    };
    // The heads take 44 bytes: 12 for RIFF, 24 for the format chunk and 8 for the data chunk's
    // own. The 4001 after them are 1000 frames of 4 bytes and one byte of a frame that must not
    // count.
    ASSERT_TRUE (shortenTo (44 + 4001));

    auto reader = AudioFileAnalysis::openReader (formats, file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1000);

    std::vector<int> left (1000), right (1000);
    int* channels[] = { left.data(), right.data() };
    // This read succeeds with the same reader and arguments as the one that must fail, so only the
    // lost bytes can explain the difference.
    EXPECT_TRUE (reader->read (channels, 2, 0, 1000, false));
    // Of 2000 bytes, 1956 are audio, or 489 frames, so the next read for 1000 frames runs past the
    // end of the file.
    ASSERT_TRUE (shortenTo (2000));
    EXPECT_FALSE (reader->read (channels, 2, 0, 1000, false));
}
} // namespace
} // namespace audioFileOpeningTest
