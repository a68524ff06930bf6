#include "analysis/PcmAudioReaders.h"

#include "analysis/DecodedAudioReaders.h"

#include <cstring>
#include <limits>
#include <optional>

namespace
{
const char* const wavName = "WAV file";
const char* const aiffName = "AIFF file";

// Audio files have a handful of chunks before their audio; a file with thousands is no audio file,
// and walking them all would cost time in proportion to its size.
constexpr int maxChunks = 4096;

// Samples are read through a buffer of about this many bytes (at least one frame).
constexpr int readBufferBytes = 1 << 16;

enum class Encoding
{
    unsigned8,
    signed8,
    int16,
    int24,
    int32,
    float32,
    float64
};

/** What the header says of the audio. */
struct Layout
{
    double sampleRate = 0.0;
    unsigned numChannels = 0;
    unsigned bitsPerSample = 0;
    Encoding encoding = Encoding::int16;
    bool littleEndian = true;
    juce::int64 dataStart = 0;
    juce::int64 dataBytes = 0;
    juce::int64 frames = std::numeric_limits<juce::int64>::max(); // AIFF's COMM gives a count
};

bool readExactly (juce::InputStream& in, void* dest, int size)
{
    return in.read (dest, size) == size;
}

bool isId (const juce::uint8* p, const char* id)
{
    return std::memcmp (p, id, 4) == 0;
}

/** The encoding of integer samples of this size; false for sizes the framework cannot read. */
bool integerEncoding (unsigned bits, bool signedBytes, Encoding& encoding)
{
    switch (bits)
    {
        case 8: encoding = signedBytes ? Encoding::signed8 : Encoding::unsigned8; return true;
        case 16: encoding = Encoding::int16; return true;
        case 24: encoding = Encoding::int24; return true;
        case 32: encoding = Encoding::int32; return true;
        default: return false;
    }
}

//==============================================================================
class PcmReader final : public juce::AudioFormatReader
{
public:
    PcmReader (juce::InputStream* in, const char* name, const Layout& layout)
        : juce::AudioFormatReader (in, name)
        , dataStart (layout.dataStart)
        , bytesPerFrame ((int) (layout.numChannels * (layout.bitsPerSample / 8)))
        , encoding (layout.encoding)
        , littleEndian (layout.littleEndian)
    {
        sampleRate = layout.sampleRate;
        numChannels = layout.numChannels;
        bitsPerSample = layout.bitsPerSample;
        usesFloatingPointData = layout.encoding == Encoding::float32 || layout.encoding == Encoding::float64;

        // An interrupted copy still promises every frame in its header: the audio ends where the
        // bytes do.
        auto bytes = juce::jmax ((juce::int64) 0, layout.dataBytes);
        if (const auto total = input->getTotalLength(); total >= 0)
            bytes = juce::jmin (bytes, juce::jmax ((juce::int64) 0, total - dataStart));

        lengthInSamples = juce::jmin (layout.frames, bytes / bytesPerFrame);
        framesPerRead = juce::jmax (1, readBufferBytes / bytesPerFrame);
        buffer.malloc ((size_t) framesPerRead * (size_t) bytesPerFrame);
    }

    bool readSamples (int* const* dest, int numDestChannels, int offset, juce::int64 start, int numSamples) override
    {
        // Before the start: silence, as after the end.
        if (start < 0)
        {
            const int silent = (int) juce::jmin ((juce::int64) numSamples, -start);
            clear (dest, numDestChannels, offset, silent);
            offset += silent;
            numSamples -= silent;
            start = 0;
        }

        clearSamplesBeyondAvailableLength (dest, numDestChannels, offset, start, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (! input->setPosition (dataStart + start * bytesPerFrame))
        {
            clear (dest, numDestChannels, offset, numSamples);
            return false;
        }

        while (numSamples > 0)
        {
            const int n = juce::jmin (framesPerRead, numSamples);

            // Fewer bytes than the file had when it opened: it has changed since; what is missing
            // is not silence.
            if (! readExactly (*input, buffer, n * bytesPerFrame))
            {
                clear (dest, numDestChannels, offset, numSamples);
                return false;
            }

            convert (dest, numDestChannels, offset, n);
            offset += n;
            numSamples -= n;
        }

        return true;
    }

private:
    static void clear (int* const* dest, int numDestChannels, int offset, int numSamples)
    {
        for (int c = 0; c < numDestChannels; ++c)
            if (dest[c] != nullptr && numSamples > 0)
                std::memset (dest[c] + offset, 0, (size_t) numSamples * sizeof (int));
    }

    template <typename Endianness>
    void convertAs (int* const* dest, int numDestChannels, int offset, int n) const
    {
        using namespace juce;
        const auto channels = (int) numChannels;

        switch (encoding)
        {
            case Encoding::unsigned8: ReadHelper<AudioData::Int32, AudioData::UInt8, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::signed8: ReadHelper<AudioData::Int32, AudioData::Int8, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::int16: ReadHelper<AudioData::Int32, AudioData::Int16, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::int24: ReadHelper<AudioData::Int32, AudioData::Int24, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::int32: ReadHelper<AudioData::Int32, AudioData::Int32, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::float32: ReadHelper<AudioData::Float32, AudioData::Float32, Endianness>::read (dest, offset, numDestChannels, buffer, channels, n); break;
            case Encoding::float64: readDoubles (dest, numDestChannels, offset, n); break;
        }
    }

    /** 64-bit floats, which the framework has no conversion for, as 32-bit floats (a value beyond
        their range becomes infinite, as any conversion to them makes it). */
    void readDoubles (int* const* dest, int numDestChannels, int offset, int n) const
    {
        const auto channels = (int) numChannels;

        for (int c = 0; c < numDestChannels; ++c)
        {
            auto* target = reinterpret_cast<float*> (dest[c]);

            if (target == nullptr)
                continue;

            if (c >= channels)
            {
                std::memset (target + offset, 0, (size_t) n * sizeof (float));
                continue;
            }

            for (int i = 0; i < n; ++i)
            {
                juce::uint64 bits;
                std::memcpy (&bits, buffer + ((size_t) i * (size_t) channels + (size_t) c) * 8, 8);
                bits = littleEndian ? juce::ByteOrder::swapIfBigEndian (bits) : juce::ByteOrder::swapIfLittleEndian (bits);
                double value;
                std::memcpy (&value, &bits, 8);
                target[offset + i] = (float) value;
            }
        }
    }

    void convert (int* const* dest, int numDestChannels, int offset, int n) const
    {
        if (littleEndian)
            convertAs<juce::AudioData::LittleEndian> (dest, numDestChannels, offset, n);
        else
            convertAs<juce::AudioData::BigEndian> (dest, numDestChannels, offset, n);
    }

    const juce::int64 dataStart;
    const int bytesPerFrame;
    const Encoding encoding;
    const bool littleEndian;
    int framesPerRead = 1;
    juce::HeapBlock<char> buffer;
};

//==============================================================================
/** What a chunk's visitor wants next. */
enum class Walk
{
    next,
    done,
    refused
};

/** Visits the chunks from the stream's position up to end, at most maxChunks of them: visit
    (id, size, position of the chunk's head) is called with the stream at the chunk's body, which
    it may read; then the stream moves past the chunk and its pad byte, whatever the visit read.
    False when a visit refused the file. */
template <typename Visit>
bool walkChunks (juce::InputStream& in, juce::int64 end, bool bigEndian, Visit&& visit)
{
    for (int chunks = 0; chunks < maxChunks; ++chunks)
    {
        const auto position = in.getPosition();
        juce::uint8 head[8];

        if (position >= end || in.isExhausted() || ! readExactly (in, head, 8))
            break;

        const auto size = bigEndian ? juce::ByteOrder::bigEndianInt (head + 4) : juce::ByteOrder::littleEndianInt (head + 4);
        const auto next = visit (head, size, position);

        if (next != Walk::next)
            return next == Walk::done;

        // Every chunk is passed over unread, however large it claims to be.
        if (! in.setPosition (position + 8 + (juce::int64) size + (size & 1)))
            break;
    }

    return true;
}

//==============================================================================
/** The sub-formats of WAVE_FORMAT_EXTENSIBLE that the framework reads, as their GUIDs lie in a file. */
const juce::uint8 pcmGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
const juce::uint8 floatGuid[16] = { 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
const juce::uint8 ambisonicGuid[16] = { 0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xd3, 0x11, 0x86, 0x44, 0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00 };

enum class WavFormat
{
    refused,
    pcm,
    oggVorbis
};

/** Reads a "fmt " chunk of size bytes into layout. */
WavFormat readWavFormat (juce::InputStream& in, juce::uint32 size, Layout& layout)
{
    juce::uint8 f[16];
    if (size < 16 || ! readExactly (in, f, 16))
        return WavFormat::refused;

    const auto tag = juce::ByteOrder::littleEndianShort (f);
    layout.numChannels = juce::ByteOrder::littleEndianShort (f + 2);
    layout.sampleRate = (double) (juce::int32) juce::ByteOrder::littleEndianInt (f + 4);
    layout.bitsPerSample = juce::ByteOrder::littleEndianShort (f + 14);
    bool isFloat = tag == 3;

    switch (tag)
    {
        case 1:
        case 3:
            break;

        case 0xfffe: // WAVE_FORMAT_EXTENSIBLE
        {
            juce::uint8 x[24];
            if (size < 40 || ! readExactly (in, x, 24))
                return WavFormat::refused;

            const auto* guid = x + 8;
            isFloat = std::memcmp (guid, floatGuid, 16) == 0;
            if (! isFloat && std::memcmp (guid, pcmGuid, 16) != 0 && std::memcmp (guid, ambisonicGuid, 16) != 0)
                return WavFormat::refused;
            break;
        }

        case 0x674f: case 0x6750: case 0x6751: case 0x676f: case 0x6770: case 0x6771: // Ogg Vorbis modes
            return WavFormat::oggVorbis;

        default:
            return WavFormat::refused;
    }

    if (isFloat)
    {
        layout.encoding = layout.bitsPerSample == 64 ? Encoding::float64 : Encoding::float32;
        return layout.bitsPerSample == 32 || layout.bitsPerSample == 64 ? WavFormat::pcm : WavFormat::refused;
    }

    return integerEncoding (layout.bitsPerSample, false, layout.encoding) ? WavFormat::pcm : WavFormat::refused;
}

/** The layout of a RIFF or RF64 WAVE file; oggVorbis is set (and nothing returned) when its audio
    is Ogg Vorbis. */
std::optional<Layout> readWavLayout (juce::InputStream& in, bool& oggVorbis)
{
    const auto start = in.getPosition();
    juce::uint8 head[12];

    if (! readExactly (in, head, 12) || ! isId (head + 8, "WAVE"))
        return {};

    const bool rf64 = isId (head, "RF64");
    if (! rf64 && ! isId (head, "RIFF"))
        return {};

    // The chunks end where the container says (in RF64, where its "ds64" chunk says).
    juce::int64 end = start + 8 + juce::ByteOrder::littleEndianInt (head + 4);
    juce::int64 rf64DataBytes = 0;

    if (rf64)
    {
        juce::uint8 ds64[24];
        if (! readExactly (in, ds64, 24) || ! isId (ds64, "ds64"))
            return {};

        const auto size = juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (size < 28)
            return {};

        // 64-bit sizes, kept where sums of positions cannot overflow.
        const auto limit = (juce::uint64) 1 << 62;
        end = start + 8 + (juce::int64) juce::jmin (juce::ByteOrder::littleEndianInt64 (ds64 + 8), limit);
        rf64DataBytes = (juce::int64) juce::jmin (juce::ByteOrder::littleEndianInt64 (ds64 + 16), limit);
        if (! in.setPosition (start + 20 + (juce::int64) size + (size & 1)))
            return {};
    }

    Layout layout;
    bool haveFormat = false, haveData = false;

    const bool walked = walkChunks (in, end, false, [&] (const juce::uint8* id, juce::uint32 size, juce::int64 position)
    {
        if (isId (id, "fmt ") && ! haveFormat)
        {
            const auto format = readWavFormat (in, size, layout);
            oggVorbis = format == WavFormat::oggVorbis;
            if (format != WavFormat::pcm)
                return Walk::refused;
            haveFormat = true;
        }
        else if (isId (id, "data") && ! haveData)
        {
            layout.dataStart = position + 8;
            layout.dataBytes = rf64 ? rf64DataBytes : (juce::int64) size;
            haveData = true;
        }

        return haveFormat && haveData ? Walk::done : Walk::next;
    });

    if (! walked || ! haveFormat || ! haveData)
        return {};

    return layout;
}

//==============================================================================
/** The sample rate of an AIFF "COMM" chunk, an 80-bit extended float, converted as the framework
    converts it (whole numbers from 2 Hz up to 2^30 Hz); 0 outside that range. */
double aiffSampleRate (const juce::uint8* bytes)
{
    const int byte0 = bytes[0];

    if ((byte0 & 0x80) != 0 || byte0 <= 0x3f || byte0 > 0x40 || (byte0 == 0x40 && bytes[1] > 0x1c))
        return 0.0;

    auto rate = juce::ByteOrder::bigEndianInt (bytes + 2);
    rate >>= (16414 - juce::ByteOrder::bigEndianShort (bytes));
    return (double) (int) rate;
}

/** Reads a "COMM" chunk of size bytes into layout; false for what the framework does not read. */
bool readAiffCommon (juce::InputStream& in, juce::uint32 size, Layout& layout)
{
    juce::uint8 c[22];
    const int bytes = size >= 22 ? 22 : 18;

    if (size < 18 || ! readExactly (in, c, bytes))
        return false;

    layout.numChannels = juce::ByteOrder::bigEndianShort (c);
    layout.frames = juce::ByteOrder::bigEndianInt (c + 2);
    layout.bitsPerSample = juce::ByteOrder::bigEndianShort (c + 6);
    layout.sampleRate = aiffSampleRate (c + 8);
    layout.littleEndian = false;

    // AIFC names its encoding; plain AIFF is big-endian integers.
    if (bytes == 22)
    {
        const auto* type = c + 18;

        if (isId (type, "sowt"))
        {
            layout.littleEndian = true;
        }
        else if (isId (type, "fl32") || isId (type, "FL32"))
        {
            layout.encoding = Encoding::float32;
            return layout.bitsPerSample == 32;
        }
        else if (isId (type, "fl64") || isId (type, "FL64"))
        {
            layout.encoding = Encoding::float64;
            return layout.bitsPerSample == 64;
        }
        else if (! isId (type, "NONE") && ! isId (type, "twos"))
        {
            return false;
        }
    }

    return integerEncoding (layout.bitsPerSample, true, layout.encoding);
}

std::optional<Layout> readAiffLayout (juce::InputStream& in)
{
    const auto start = in.getPosition();
    juce::uint8 head[12];

    if (! readExactly (in, head, 12) || ! isId (head, "FORM") || ! (isId (head + 8, "AIFF") || isId (head + 8, "AIFC")))
        return {};

    const juce::int64 end = start + 8 + juce::ByteOrder::bigEndianInt (head + 4);
    Layout layout;
    bool haveCommon = false, haveSound = false;

    const bool walked = walkChunks (in, end, true, [&] (const juce::uint8* id, juce::uint32 size, juce::int64 position)
    {
        if (isId (id, "FVER"))
        {
            // A version the framework does not know ends the walk there.
            juce::uint8 version[4];
            if (size < 4 || ! readExactly (in, version, 4))
                return Walk::done;
            if (const auto v = juce::ByteOrder::bigEndianInt (version); v != 0 && v != 0xa2805140)
                return Walk::done;
        }
        else if (isId (id, "COMM") && ! haveCommon)
        {
            if (! readAiffCommon (in, size, layout))
                return Walk::refused;
            haveCommon = true;
        }
        else if (isId (id, "SSND") && ! haveSound)
        {
            // The sample bytes follow an offset and a block size, from offset on.
            juce::uint8 s[8];
            if (size < 8 || ! readExactly (in, s, 8))
                return Walk::refused;

            const auto offset = (juce::int64) juce::ByteOrder::bigEndianInt (s);
            if (offset > (juce::int64) size - 8)
                return Walk::refused;

            layout.dataStart = position + 16 + offset;
            layout.dataBytes = (juce::int64) size - 8 - offset;
            haveSound = true;
        }

        return haveCommon && haveSound ? Walk::done : Walk::next;
    });

    if (! walked || ! haveCommon || ! haveSound)
        return {};

    return layout;
}

bool isReadable (const Layout& layout)
{
    return layout.sampleRate > 0.0 && layout.numChannels > 0;
}
} // namespace

namespace PcmAudioReaders
{
bool handles (const juce::String& formatName)
{
    return formatName == wavName || formatName == aiffName;
}

std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName)
{
    if (stream == nullptr || ! handles (formatName))
        return {};

    const auto start = stream->getPosition();
    const bool wav = formatName == wavName;
    bool oggVorbis = false;
    const auto layout = wav ? readWavLayout (*stream, oggVorbis) : readAiffLayout (*stream);

    if (oggVorbis)
        return stream->setPosition (start) ? DecodedAudioReaders::create (std::move (stream), "Ogg-Vorbis file") : nullptr;

    if (! layout || ! isReadable (*layout))
        return {};

    return std::make_unique<PcmReader> (stream.release(), wav ? wavName : aiffName, *layout);
}
} // namespace PcmAudioReaders
