#include "analysis/DecodedAudioReaders.h"

#include <FLAC/stream_decoder.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
const char* const flacName = "FLAC file";
const char* const oggName = "Ogg-Vorbis file";

// ID3v2 tags in a row at a file's start that are passed over; a file with more is no audio file.
constexpr int maxId3Tags = 16;

// Metadata blocks a FLAC file may have; the format sets no limit, real files have a handful.
constexpr int maxFlacBlocks = 1024;

// What opening an Ogg Vorbis file may keep: its three headers as they lie at its start (the
// comments among them, which may carry pictures and which the Vorbis library keeps whole). A file
// whose headers need more has headers too large to be metadata; it is refused rather than parsed.
constexpr juce::int64 maxVorbisHeaderBytes = 32 << 20;

// What it may read once it has left its start to find the end of the audio: the library looks at
// a few pages there (and at the headers of any further stream chained to the first).
constexpr juce::int64 maxVorbisSeekingBytes = 32 << 20;

// Where the first page of an Ogg stream may start, as the Vorbis library looks for it.
constexpr int oggFirstPageSearch = 1 << 16;

/** Moves the stream past the ID3v2 tags that start at its position, reading their heads alone,
    and returns the position there. A tag whose end lies beyond the stream's leaves it at its end. */
juce::int64 skipId3TagsIn (juce::InputStream& in)
{
    auto position = in.getPosition();
    const auto total = in.getTotalLength();

    for (int i = 0; i < maxId3Tags; ++i)
    {
        juce::uint8 head[10];

        if (! in.setPosition (position) || in.read (head, 10) != 10 || std::memcmp (head, "ID3", 3) != 0
            || head[3] == 0xff || head[4] == 0xff || ((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0)
            break;

        // A size of 28 bits in four 7-bit bytes, after the 10-byte head; version 4 may add a footer.
        const juce::int64 size = ((juce::int64) head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
        const bool footer = head[3] == 4 && (head[5] & 0x10) != 0;
        position += 10 + size + (footer ? 10 : 0);

        if (total >= 0 && position >= total)
        {
            position = total;
            break;
        }
    }

    in.setPosition (position);
    return position;
}

/** A FLAC file as its decoder is shown it: "fLaC", the STREAMINFO block marked as the last block,
    then the file's audio frames. The other metadata blocks (pictures, padding, comments, seek
    tables) and ID3 tags before them are passed over from their heads: the decoder would read every
    one whole, however large, and keep a seek table in memory. It finds its way without one. */
class FlacAudioView final : public juce::InputStream
{
public:
    /** Null when the stream holds no FLAC metadata that ends within it. */
    static std::unique_ptr<juce::InputStream> open (std::unique_ptr<juce::InputStream> source)
    {
        if (source == nullptr)
            return {};

        const auto total = source->getTotalLength();
        auto position = skipId3TagsIn (*source);
        juce::uint8 head[42];

        // STREAMINFO comes first and has 34 bytes.
        if (total < 0 || source->read (head, 42) != 42 || std::memcmp (head, "fLaC", 4) != 0 || (head[4] & 0x7f) != 0
            || head[5] != 0 || head[6] != 0 || head[7] != 34)
            return {};

        bool last = (head[4] & 0x80) != 0;
        position += 42;

        for (int blocks = 1; ! last; ++blocks)
        {
            juce::uint8 block[4];
            if (blocks >= maxFlacBlocks || ! source->setPosition (position) || source->read (block, 4) != 4)
                return {};

            last = (block[0] & 0x80) != 0;
            position += 4 + (((juce::int64) block[1] << 16) | (block[2] << 8) | block[3]);
        }

        if (position > total)
            return {};

        head[4] = 0x80;
        return std::unique_ptr<juce::InputStream> (new FlacAudioView (std::move (source), head, position, total - position));
    }

    juce::int64 getTotalLength() override { return headSize + audioLength; }
    bool isExhausted() override { return position >= getTotalLength(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, getTotalLength(), newPosition);
        return position == newPosition;
    }

    int read (void* dest, int numBytes) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;

        if (position < headSize && numBytes > 0)
        {
            done = (int) juce::jmin ((juce::int64) numBytes, headSize - position);
            std::memcpy (out, head + position, (size_t) done);
        }

        if (done < numBytes && position + done < getTotalLength() && source->setPosition (audioStart + position + done - headSize))
        {
            const auto wanted = (int) juce::jmin ((juce::int64) (numBytes - done), getTotalLength() - position - done);
            done += juce::jmax (0, source->read (out + done, wanted));
        }

        position += done;
        return done;
    }

private:
    static constexpr juce::int64 headSize = 42;

    FlacAudioView (std::unique_ptr<juce::InputStream> in, const juce::uint8* headBytes, juce::int64 start, juce::int64 length)
        : source (std::move (in)), audioStart (start), audioLength (length)
    {
        std::memcpy (head, headBytes, (size_t) headSize);
    }

    std::unique_ptr<juce::InputStream> source;
    juce::uint8 head[headSize];
    const juce::int64 audioStart, audioLength;
    juce::int64 position = 0;
};

/** The part common to both: decoded samples wait in a reservoir that holds one decoder output
    (a FLAC frame, a Vorbis packet), reads are served from it in order, and the first output that
    does not come ends the audio there. */
class DecodedReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    bool readSamples (int* const* dest, int numDestChannels, int offset, juce::int64 start, int numSamples) override
    {
        bool seekFailed = false;

        while (numSamples > 0)
        {
            // Out of order: a position the decoder cannot be moved to is a failed read. Once the
            // audio has ended only an earlier position is sought (the end stays where it was found).
            if (start < reservoirStart || (! ended && start > reservoirStart + reservoirLength))
            {
                if (! seekTo (start))
                {
                    seekFailed = true;
                    break;
                }

                ended = false;
            }

            const auto available = reservoirStart + reservoirLength - start;

            if (available <= 0)
            {
                if (ended || ! decodeNext())
                {
                    endAudio();
                    break;
                }

                continue;
            }

            const int n = (int) juce::jmin ((juce::int64) numSamples, available);
            const auto from = (size_t) (start - reservoirStart);

            for (int c = 0; c < numDestChannels; ++c)
                if (dest[c] != nullptr)
                {
                    const auto& source = reservoir[(size_t) juce::jmin (c, (int) reservoir.size() - 1)];
                    std::memcpy (dest[c] + offset, source.data() + from, (size_t) n * sizeof (int));
                }

            start += n;
            offset += n;
            numSamples -= n;
        }

        // Beyond the audio that decoded: silence, as every reader gives past its end.
        for (int c = 0; c < numDestChannels; ++c)
            if (dest[c] != nullptr && numSamples > 0)
                std::memset (dest[c] + offset, 0, (size_t) numSamples * sizeof (int));

        return numSamples == 0 || (ended && ! seekFailed);
    }

protected:
    /** Decodes the next output into the reservoir; false when none came. */
    virtual bool decodeNext() = 0;

    /** Moves decoding so that the next output starts at position; false when it cannot. */
    virtual bool seekTo (juce::int64 position) = 0;

    /** Makes room for n samples per channel following the reservoir's present ones. */
    void startOutput (juce::int64 position, int n)
    {
        reservoir.resize (juce::jmax ((size_t) 1, (size_t) numChannels));

        for (auto& channel : reservoir)
            channel.assign ((size_t) n, 0);

        reservoirStart = position;
        reservoirLength = n;
    }

    void endAudio()
    {
        if (! ended)
            lengthInSamples = juce::jmin (lengthInSamples, reservoirStart + reservoirLength);

        ended = true;
    }

    std::vector<std::vector<int>> reservoir;
    juce::int64 reservoirStart = 0;
    juce::int64 reservoirLength = 0;
    bool ended = false;
};

//==============================================================================
class FlacReader final : public DecodedReader
{
public:
    explicit FlacReader (juce::InputStream* in) : DecodedReader (in, flacName)
    {
        decoder = FLAC__stream_decoder_new();

        if (decoder == nullptr
            || FLAC__stream_decoder_init_stream (decoder, readBytes, seekBytes, tellBytes, lengthBytes, atEnd, useFrame, useMetadata,
                                                 noteError, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK
            || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder))
            return;

        ok = sampleRate > 0 && numChannels > 0;

        // Without a length in the header (streaming encoders write none) the length is what
        // decodes; finding it takes as long as decoding the file, so it is left to measureLength.
        if (ok && lengthInSamples == 0)
        {
            lengthInSamples = std::numeric_limits<juce::int64>::max();
            lengthUnknown = true;
        }
    }

    bool isLengthUnknown() const noexcept { return lengthUnknown; }

    bool measure (const std::function<bool()>& shouldStop)
    {
        if (! lengthUnknown)
            return true;

        if (! rewind())
            return false;

        while (decodeNext())
        {
            if (shouldStop != nullptr && shouldStop())
            {
                rewind();
                return false;
            }
        }

        endAudio();
        lengthUnknown = false;
        return rewind();
    }

    ~FlacReader() override
    {
        if (decoder != nullptr)
            FLAC__stream_decoder_delete (decoder);
    }

    bool opened() const noexcept { return ok; }

private:
    /** Back to the first frame, keeping the length (the header, read again, gives none). */
    bool rewind()
    {
        const auto length = lengthInSamples;
        ok = FLAC__stream_decoder_reset (decoder) && FLAC__stream_decoder_process_until_end_of_metadata (decoder);
        lengthInSamples = length;
        ended = failed = false;
        reservoirStart = reservoirLength = 0;
        return ok;
    }

    bool decodeNext() override
    {
        if (! ok || failed)
            return false;

        const auto before = reservoirStart + reservoirLength;
        nextStart = before;
        gotFrame = false;

        // Metadata after the first frame, if any, is passed over until the next frame comes.
        while (! gotFrame && ! failed)
            if (! FLAC__stream_decoder_process_single (decoder)
                || FLAC__stream_decoder_get_state (decoder) >= FLAC__STREAM_DECODER_END_OF_STREAM)
                break;

        return gotFrame && ! failed;
    }

    bool seekTo (juce::int64 position) override
    {
        if (! ok || position >= lengthInSamples)
            return false;

        // After damage or a failed seek the decoder has stopped: it starts afresh from the sought
        // frame.
        if ((failed || FLAC__stream_decoder_get_state (decoder) > FLAC__STREAM_DECODER_END_OF_STREAM)
            && ! FLAC__stream_decoder_flush (decoder))
            return false;

        failed = false;

        // The decoder hands the frame that holds the position from the position on.
        nextStart = position;
        reservoirStart = position;
        reservoirLength = 0;
        return FLAC__stream_decoder_seek_absolute (decoder, (FLAC__uint64) position) && ! failed;
    }

    static FLAC__StreamDecoderReadStatus readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        const auto got = reader.input->read (buffer, (int) juce::jmin (*bytes, (size_t) 1 << 20));
        *bytes = got > 0 ? (size_t) got : 0;
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderSeekStatus seekBytes (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        return reader.input->setPosition ((juce::int64) offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellBytes (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* self)
    {
        *offset = (FLAC__uint64) static_cast<FlacReader*> (self)->input->getPosition();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthBytes (const FLAC__StreamDecoder*, FLAC__uint64* length, void* self)
    {
        const auto total = static_cast<FlacReader*> (self)->input->getTotalLength();

        if (total < 0)
            return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;

        *length = (FLAC__uint64) total;
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool atEnd (const FLAC__StreamDecoder*, void* self)
    {
        return static_cast<FlacReader*> (self)->input->isExhausted();
    }

    static FLAC__StreamDecoderWriteStatus useFrame (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                    const FLAC__int32* const buffer[], void* self)
    {
        auto& reader = *static_cast<FlacReader*> (self);
        const int n = (int) frame->header.blocksize;

        // The decoder hands a damaged frame on as silence, after reporting it.
        if (reader.failed)
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;

        const int channels = (int) juce::jmin ((unsigned) frame->header.channels, reader.numChannels);
        const int shift = 32 - (int) reader.bitsPerSample;

        // A frame of another layout than the header's is damage, not audio.
        if (channels < 1 || frame->header.bits_per_sample != reader.bitsPerSample || shift < 0)
        {
            reader.failed = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        reader.startOutput (reader.nextStart, n);

        for (int c = 0; c < (int) reader.reservoir.size(); ++c)
        {
            const auto* source = buffer[juce::jmin (c, channels - 1)];
            auto* target = reader.reservoir[(size_t) c].data();

            for (int i = 0; i < n; ++i)
                target[i] = (int) ((juce::uint32) source[i] << shift);
        }

        reader.gotFrame = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void useMetadata (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* self)
    {
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
            return;

        auto& reader = *static_cast<FlacReader*> (self);
        const auto& info = metadata->data.stream_info;
        reader.sampleRate = info.sample_rate;
        reader.bitsPerSample = info.bits_per_sample;
        reader.numChannels = info.channels;
        reader.lengthInSamples = (juce::int64) info.total_samples;
    }

    // A lost sync, a bad header or a checksum that does not match: the audio ends before it.
    static void noteError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* self)
    {
        static_cast<FlacReader*> (self)->failed = true;
    }

    FLAC__StreamDecoder* decoder = nullptr;
    juce::int64 nextStart = 0;
    bool ok = false, failed = false, gotFrame = false, lengthUnknown = false;
};

//==============================================================================
/** Opening reads the identification header alone (rate and channels). The other two headers,
    the comments among them, are read where the audio is first read or measured: on the thread
    that analyses it, never where the file was chosen. */
class VorbisReader final : public DecodedReader
{
public:
    explicit VorbisReader (juce::InputStream* in) : DecodedReader (in, oggName)
    {
        usesFloatingPointData = true;
        bitsPerSample = 32;
        streamStart = input->getPosition();
        announced = readIdentification();
        lengthInSamples = std::numeric_limits<juce::int64>::max();
    }

    ~VorbisReader() override
    {
        if (isOpen)
            ov_clear (&file);
    }

    bool opened() const noexcept { return announced; }
    bool isLengthUnknown() const noexcept { return announced && ! isOpen && ! failed; }

    /** Reads the headers and finds the length; false when the stream does not open as the
        identification header announced, or shouldStop (asked before every read) stopped it. */
    bool open (const std::function<bool()>& shouldStop)
    {
        if (isOpen || failed || ! announced)
            return isOpen && ! failed;

        stopRequest = &shouldStop;
        stopped = false;
        openingBudget = maxVorbisHeaderBytes;
        seekingBudget = maxVorbisSeekingBytes;
        leftStart = false;
        const ov_callbacks callbacks { readBytes, seekBytes, nullptr, tellBytes };
        const bool opensNow = input->setPosition (streamStart) && ov_open_callbacks (this, &file, nullptr, 0, callbacks) == 0;
        stopRequest = nullptr;
        openingBudget = -1;

        if (! opensNow)
        {
            // Stopped, it may open later; otherwise it never will, and holds no audio.
            failed = ! stopped;
            if (failed)
                lengthInSamples = 0;
            return false;
        }

        isOpen = true;
        const auto* info = ov_info (&file, -1);
        failed = info == nullptr || info->channels != (int) numChannels || (double) info->rate != sampleRate;

        lengthInSamples = failed ? 0 : juce::jmax ((ogg_int64_t) 0, ov_pcm_total (&file, -1));

        return ! failed;
    }

private:
    /** The rate and channels of the first Vorbis stream's identification header, from the
        stream's first pages (the first starting within 64 KiB, as the Vorbis library looks for
        it); false when there is none. */
    bool readIdentification()
    {
        ogg_sync_state sync;
        ogg_sync_init (&sync);
        ogg_page page;
        juce::int64 fed = 0, pageStart = 0;
        bool found = false;

        while (! found && pageStart < oggFirstPageSearch)
        {
            const long result = ogg_sync_pageseek (&sync, &page);

            if (result < 0)
            {
                pageStart -= result; // bytes that are no page
            }
            else if (result == 0)
            {
                // A page has at most 65307 bytes.
                char* buffer = fed < oggFirstPageSearch + 65536 ? ogg_sync_buffer (&sync, 4096) : nullptr;
                const int got = buffer != nullptr ? input->read (buffer, 4096) : 0;

                if (got <= 0)
                    break;

                ogg_sync_wrote (&sync, got);
                fed += got;
            }
            else
            {
                // The streams' first pages come before any other.
                if (! ogg_page_bos (&page))
                    break;

                pageStart += result;
                found = identify (page);
            }
        }

        ogg_sync_clear (&sync);
        return found;
    }

    bool identify (ogg_page& page)
    {
        ogg_stream_state stream;
        if (ogg_stream_init (&stream, ogg_page_serialno (&page)) != 0)
            return false;

        ogg_packet packet;
        bool found = ogg_stream_pagein (&stream, &page) == 0 && ogg_stream_packetout (&stream, &packet) == 1
                     && vorbis_synthesis_idheader (&packet) == 1;

        if (found)
        {
            vorbis_info info;
            vorbis_comment comment;
            vorbis_info_init (&info);
            vorbis_comment_init (&comment);
            found = vorbis_synthesis_headerin (&info, &comment, &packet) == 0 && info.channels > 0 && info.rate > 0;

            if (found)
            {
                sampleRate = (double) info.rate;
                numChannels = (unsigned) info.channels;
            }

            vorbis_comment_clear (&comment);
            vorbis_info_clear (&info);
        }

        ogg_stream_clear (&stream);
        return found;
    }

    bool decodeNext() override
    {
        if (! open (nullptr))
            return false;

        float** pcm = nullptr;
        int link = 0;
        const auto position = reservoirStart + reservoirLength;
        const long got = ov_read_float (&file, &pcm, 4096, &link);

        // 0 is the end of the stream, below 0 a hole or damage: the audio ends here.
        if (got <= 0 || pcm == nullptr)
            return false;

        const auto* info = ov_info (&file, link);
        const int channels = info != nullptr ? juce::jmin (info->channels, (int) numChannels) : 0;

        if (channels < 1)
            return false;

        startOutput (position, (int) got);

        for (int c = 0; c < (int) reservoir.size(); ++c)
            std::memcpy (reservoir[(size_t) c].data(), pcm[juce::jmin (c, channels - 1)], (size_t) got * sizeof (float));

        return true;
    }

    bool seekTo (juce::int64 position) override
    {
        if (! open (nullptr) || ov_pcm_seek (&file, (ogg_int64_t) position) != 0)
            return false;

        reservoirStart = position;
        reservoirLength = 0;
        return true;
    }

    static size_t readBytes (void* buffer, size_t size, size_t count, void* self)
    {
        auto& reader = *static_cast<VorbisReader*> (self);

        if (size == 0)
            return 0;

        auto wanted = (juce::int64) juce::jmin (size * count, (size_t) 1 << 20);

        // While opening: within the budget, and not once the analysis is given up.
        if (reader.openingBudget >= 0)
        {
            if (reader.stopRequest != nullptr && *reader.stopRequest != nullptr && (*reader.stopRequest)())
            {
                reader.stopped = true;
                return 0;
            }

        }

        // The headers are read from the start on; what is read after the library went elsewhere
        // (the end of the file) counts apart, so that large comments and a search of the end do
        // not add up.
        auto& budget = reader.leftStart ? reader.seekingBudget : reader.openingBudget;

        if (reader.openingBudget >= 0)
            wanted = juce::jmin (wanted, budget);

        const auto got = wanted > 0 ? reader.input->read (buffer, (int) wanted) : 0;

        if (got > 0 && reader.openingBudget >= 0)
            budget -= got;

        return got > 0 ? (size_t) got / size : 0;
    }

    static int seekBytes (void* self, ogg_int64_t offset, int whence)
    {
        auto& reader = *static_cast<VorbisReader*> (self);
        auto& in = *reader.input;

        if (whence == SEEK_CUR)
            offset += in.getPosition();
        else if (whence == SEEK_END)
            offset += in.getTotalLength();

        // A seek that goes anywhere ends the reading of the headers from the start.
        if (offset != in.getPosition())
            reader.leftStart = true;

        return in.setPosition (offset) ? 0 : -1;
    }

    static long tellBytes (void* self) { return (long) static_cast<VorbisReader*> (self)->input->getPosition(); }

    OggVorbis_File file {};
    const std::function<bool()>* stopRequest = nullptr;
    juce::int64 streamStart = 0, openingBudget = -1, seekingBudget = -1;
    bool leftStart = false;
    bool announced = false, isOpen = false, failed = false, stopped = false;
};

template <typename Reader>
std::unique_ptr<juce::AudioFormatReader> openWith (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    // The reader owns the stream from here on.
    auto reader = std::make_unique<Reader> (stream.release());

    if (! reader->opened())
        return {};

    return reader;
}
} // namespace

namespace DecodedAudioReaders
{
bool handles (const juce::String& formatName)
{
    return formatName == flacName || formatName == oggName;
}

bool isLengthUnknown (const juce::AudioFormatReader& reader)
{
    if (const auto* flac = dynamic_cast<const FlacReader*> (&reader))
        return flac->isLengthUnknown();

    const auto* vorbis = dynamic_cast<const VorbisReader*> (&reader);
    return vorbis != nullptr && vorbis->isLengthUnknown();
}

bool measureLength (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop)
{
    if (auto* flac = dynamic_cast<FlacReader*> (&reader))
        return flac->measure (shouldStop);

    auto* vorbis = dynamic_cast<VorbisReader*> (&reader);
    return vorbis == nullptr || vorbis->open (shouldStop);
}

std::unique_ptr<juce::InputStream> skipId3Tags (std::unique_ptr<juce::InputStream> stream)
{
    if (stream == nullptr)
        return {};

    const auto start = stream->getPosition();
    const auto end = skipId3TagsIn (*stream);

    if (end == start)
        return stream;

    return std::make_unique<juce::SubregionStream> (stream.release(), end, -1, true);
}

std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const juce::String& formatName)
{
    return handles (formatName) ? create (file.createInputStream(), formatName) : nullptr;
}

std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName)
{
    if (formatName == flacName)
        return openWith<FlacReader> (FlacAudioView::open (std::move (stream)));

    if (formatName == oggName)
        return openWith<VorbisReader> (std::move (stream));

    return {};
}
} // namespace DecodedAudioReaders
