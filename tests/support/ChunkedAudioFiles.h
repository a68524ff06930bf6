#pragma once

#include <juce_core/juce_core.h>

#include <ogg/ogg.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

/** Audio files put together piece by piece, with metadata of any size: WAV, RF64, AIFF and AIFC
    chunk by chunk, FLAC metadata blocks, ID3 tags before MP3 and FLAC audio, Ogg Vorbis comments. For the tests of what
    opening a file reads. What metadata claims beyond the bytes a test gives is left a hole of a
    sparse file: a chunk of 500 MB costs neither disk nor time to write. */
namespace chunkfiles
{
/** Writes a file from its start: bytes, and holes that read as zeros and take no disk. */
class SparseWriter
{
public:
    explicit SparseWriter (const juce::File& file) : out (replaced (file)) {}

    bool ok() const { return ! out.failedToOpen() && fine; }

    SparseWriter& bytes (const void* data, size_t size)
    {
        // An empty chunk's block has no storage to point at: nothing to write.
        if (size > 0)
            fine = fine && out.write (data, size);

        return *this;
    }

    SparseWriter& bytes (const juce::MemoryBlock& block) { return bytes (block.getData(), block.getSize()); }

    SparseWriter& hole (std::int64_t size)
    {
        fine = fine && (size <= 0 || out.setPosition (out.getPosition() + size));
        return *this;
    }

    /** Ends the file where the last piece ends (a hole included); false when a piece failed. */
    bool finish()
    {
        fine = fine && out.truncate().wasOk();
        out.flush();
        return ok() && out.getStatus().wasOk();
    }

private:
    static const juce::File& replaced (const juce::File& file)
    {
        file.deleteFile();
        return file;
    }

    juce::FileOutputStream out;
    bool fine = true;
};

/** Bytes in the order of a file format: little-endian for RIFF, big-endian for IFF. */
class Bytes
{
public:
    explicit Bytes (bool bigEndianNumbers = false) : bigEndian (bigEndianNumbers) {}

    Bytes& text (const char* characters)
    {
        out.write (characters, strlen (characters));
        return *this;
    }

    Bytes& u8 (unsigned v) { return number (v, 1); }
    Bytes& u16 (unsigned v) { return number (v, 2); }
    Bytes& u32 (std::uint64_t v) { return number (v, 4); }
    Bytes& u64 (std::uint64_t v) { return number (v, 8); }

    Bytes& raw (const void* data, size_t size)
    {
        out.write (data, size);
        return *this;
    }

    Bytes& raw (std::initializer_list<unsigned char> values)
    {
        for (auto v : values)
            out.writeByte ((char) v);
        return *this;
    }

    juce::MemoryBlock block() const { return out.getMemoryBlock(); }

private:
    Bytes& number (std::uint64_t v, int size)
    {
        for (int i = 0; i < size; ++i)
            out.writeByte ((char) (v >> (8 * (bigEndian ? size - 1 - i : i))));
        return *this;
    }

    bool bigEndian;
    juce::MemoryOutputStream out;
};

/** One chunk: its four-character id, the first bytes of its body, and the body's size as its
    head claims it (by default the size of those bytes). */
struct Chunk
{
    const char* id;
    juce::MemoryBlock head;
    std::int64_t size = -1;

    std::int64_t claimedSize() const { return size < 0 ? (std::int64_t) head.getSize() : size; }
};

/** The container around the chunks: "RIFF" + "WAVE", "RF64" + "WAVE" (sizes in a "ds64" chunk),
    "FORM" + "AIFF" or "AIFC". */
enum class Container
{
    riff,
    rf64,
    aiff,
    aifc
};

/** Writes the file: container head, chunks, pad bytes after odd sizes. What a chunk claims beyond
    its head's bytes is a hole; a head longer than the size its chunk claims is written whole (a
    chunk that lies about its size). For RF64 the "ds64" chunk comes first, with the file's and the
    "data" chunk's sizes, and every 32-bit size that does not fit reads 0xFFFFFFFF. */
inline bool write (const juce::File& file, Container container, const std::vector<Chunk>& chunks)
{
    const bool bigEndian = container == Container::aiff || container == Container::aifc;
    const bool rf64 = container == Container::rf64;

    std::vector<Chunk> all;
    if (rf64)
        all.push_back ({ "ds64", {}, 28 });
    all.insert (all.end(), chunks.begin(), chunks.end());

    std::int64_t body = 4, dataSize = 0;
    for (const auto& c : all)
    {
        body += 8 + c.claimedSize() + (c.claimedSize() & 1);
        if (juce::String (c.id) == "data")
            dataSize = c.claimedSize();
    }

    SparseWriter out (file);
    const auto size32 = [] (std::int64_t v) { return (std::uint64_t) juce::jmin (v, (std::int64_t) 0xffffffff); };
    Bytes head (bigEndian);
    head.text (bigEndian ? "FORM" : rf64 ? "RF64" : "RIFF").u32 (rf64 ? 0xffffffff : size32 (body));
    head.text (container == Container::aiff ? "AIFF" : container == Container::aifc ? "AIFC" : "WAVE");
    out.bytes (head.block());

    for (const auto& c : all)
    {
        const bool isDs64 = juce::String (c.id) == "ds64";
        const auto claimed = c.claimedSize();
        Bytes chunkHead (bigEndian);
        chunkHead.text (c.id).u32 (rf64 && ! isDs64 ? size32 (claimed) : (std::uint64_t) claimed);
        if (isDs64)
            chunkHead.u64 ((std::uint64_t) body).u64 ((std::uint64_t) dataSize).u64 (0).u32 (0);
        out.bytes (chunkHead.block()).bytes (c.head);
        out.hole (claimed + (claimed & 1) - (isDs64 ? 28 : (std::int64_t) c.head.getSize()));
    }

    // A hole at the end still counts: the file is as long as its chunks claim.
    return out.finish();
}

/** The head of an ID3v2.4 tag whose body of size bytes (below 2^28) follows it. */
inline juce::MemoryBlock id3Head (std::int64_t size)
{
    Bytes b;
    b.text ("ID3").u8 (4).u8 (0).u8 (0);
    for (int shift = 21; shift >= 0; shift -= 7)
        b.u8 ((unsigned) (size >> shift) & 0x7f);
    return b.block();
}

/** A copy of a FLAC file with metadata added: an ID3v2 tag of id3Size bytes before it (none when
    0) and paddingBlocks blocks of PADDING of the largest size (2^24 - 1 bytes) after its
    STREAMINFO. False when the source is no FLAC file. */
inline bool writeFlacWithMetadata (const juce::File& source, const juce::File& target, std::int64_t id3Size, int paddingBlocks)
{
    juce::MemoryBlock original;
    if (! source.loadFileAsData (original) || original.getSize() < 42 || original.toString().substring (0, 4) != "fLaC")
        return false;

    const auto* bytes = static_cast<const unsigned char*> (original.getData());
    const bool streamInfoWasLast = (bytes[4] & 0x80) != 0;
    const int largest = (1 << 24) - 1;

    SparseWriter out (target);
    if (id3Size > 0)
        out.bytes (id3Head (id3Size)).hole (id3Size);

    // "fLaC" and STREAMINFO, no longer the last block.
    juce::MemoryBlock head (bytes, 42);
    static_cast<unsigned char*> (head.getData())[4] &= 0x7f;
    out.bytes (head);

    for (int i = 0; i < paddingBlocks; ++i)
    {
        const bool last = streamInfoWasLast && i == paddingBlocks - 1;
        out.bytes (Bytes (true).u8 (last ? 0x81u : 0x01u).u8 (0xff).u8 (0xff).u8 (0xff).block()).hole (largest);
    }

    out.bytes (bytes + 42, original.getSize() - 42);
    return out.finish();
}

/** A copy of an Ogg Vorbis file (one stream) whose comment header holds a title of titleBytes
    bytes in place of its comments; the headers end their page, as encoders page them.
    False when the source is no such file. */
inline bool writeVorbisWithLongTitle (const juce::File& source, const juce::File& target, size_t titleBytes)
{
    juce::MemoryBlock original;
    if (! source.loadFileAsData (original))
        return false;

    ogg_sync_state sync;
    ogg_sync_init (&sync);
    auto* buffer = ogg_sync_buffer (&sync, (long) original.getSize());
    std::memcpy (buffer, original.getData(), original.getSize());
    ogg_sync_wrote (&sync, (long) original.getSize());

    ogg_stream_state in {}, out {};
    ogg_page page;
    ogg_packet packet;
    bool started = false;
    long packets = 0;
    SparseWriter file (target);
    const auto writePage = [&] (const ogg_page& p) { file.bytes (p.header, (size_t) p.header_len).bytes (p.body, (size_t) p.body_len); };

    while (ogg_sync_pageout (&sync, &page) == 1)
    {
        if (! started)
        {
            ogg_stream_init (&in, ogg_page_serialno (&page));
            ogg_stream_init (&out, ogg_page_serialno (&page));
            started = true;
        }

        ogg_stream_pagein (&in, &page);

        while (ogg_stream_packetout (&in, &packet) == 1)
        {
            juce::MemoryBlock comment;
            if (packets == 1)
            {
                // "\x03vorbis", an empty vendor, one comment, a framing bit.
                Bytes b;
                b.u8 (3).text ("vorbis").u32 (0).u32 (1).u32 (6 + titleBytes).text ("TITLE=");
                comment = b.block();
                comment.append (std::string (titleBytes, 'x').data(), titleBytes);
                comment.append ("\x01", 1);
                packet.packet = static_cast<unsigned char*> (comment.getData());
                packet.bytes = (long) comment.getSize();
            }

            ogg_stream_packetin (&out, &packet);
            ++packets;

            // The identification header alone on the first page; the other two end theirs, on
            // pages of the largest size (libogg's small ones take time in the square of their count).
            while (packets == 1 || packets == 3 ? ogg_stream_flush_fill (&out, &page, 1 << 16) != 0 : ogg_stream_pageout (&out, &page) != 0)
                writePage (page);
        }
    }

    while (ogg_stream_flush (&out, &page) != 0)
        writePage (page);

    if (started)
    {
        ogg_stream_clear (&in);
        ogg_stream_clear (&out);
    }
    ogg_sync_clear (&sync);
    return packets > 3 && file.finish();
}

/** An MPEG-1 layer III frame of silence at 44.1 kHz and 128 kbit/s, stereo: its head, then zeros. */
inline juce::MemoryBlock silentMp3Frame()
{
    juce::MemoryBlock frame (417, true);
    const unsigned char head[] = { 0xff, 0xfb, 0x90, 0x44 };
    frame.copyFrom (head, 0, sizeof (head));
    return frame;
}

/** An MP3 file of frames frames of silence after an ID3v2 tag of id3Size bytes (none when 0). */
inline bool writeSilentMp3 (const juce::File& file, std::int64_t id3Size, int frames)
{
    SparseWriter out (file);
    if (id3Size > 0)
        out.bytes (id3Head (id3Size)).hole (id3Size);
    const auto frame = silentMp3Frame();
    for (int i = 0; i < frames; ++i)
        out.bytes (frame);
    return out.finish();
}

/** A "fmt " chunk of plain PCM (format 1) or IEEE floats (format 3). */
inline Chunk wavFormat (int channels, double rate, int bits, int formatTag = 1)
{
    Bytes b;
    const int blockAlign = channels * bits / 8;
    b.u16 ((unsigned) formatTag).u16 ((unsigned) channels).u32 ((std::uint64_t) rate);
    b.u32 ((std::uint64_t) (rate * blockAlign)).u16 ((unsigned) blockAlign).u16 ((unsigned) bits);
    return { "fmt ", b.block() };
}

/** A "COMM" chunk; AIFC adds the compression type ("NONE", "sowt", "fl32" ...) and its name. */
inline Chunk aiffCommon (int channels, std::uint32_t frames, double rate, int bits, const char* compression = nullptr)
{
    Bytes b (true);
    b.u16 ((unsigned) channels).u32 (frames).u16 ((unsigned) bits);

    // The rate as an 80-bit extended float: exponent, then a 64-bit mantissa with its top bit set.
    int exponent = 16383 + 63;
    auto mantissa = (std::uint64_t) rate;
    while (mantissa != 0 && (mantissa & ((std::uint64_t) 1 << 63)) == 0)
    {
        mantissa <<= 1;
        --exponent;
    }
    b.u16 ((unsigned) exponent).u64 (mantissa);

    if (compression != nullptr)
        b.text (compression).u8 (0).u8 (0); // an empty Pascal string, padded to an even size
    return { "COMM", b.block() };
}

/** An "SSND" chunk around the sample bytes (offset and block size 0). */
inline Chunk aiffSound (const juce::MemoryBlock& samples)
{
    Bytes b (true);
    b.u32 (0).u32 (0).raw (samples.getData(), samples.getSize());
    return { "SSND", b.block() };
}
} // namespace chunkfiles
