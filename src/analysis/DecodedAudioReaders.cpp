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
class VorbisReader final : public DecodedReader
{
public:
    explicit VorbisReader (juce::InputStream* in) : DecodedReader (in, oggName)
    {
        usesFloatingPointData = true;
        bitsPerSample = 32;

        const ov_callbacks callbacks { readBytes, seekBytes, nullptr, tellBytes };

        if (ov_open_callbacks (input, &file, nullptr, 0, callbacks) != 0)
            return;

        isOpen = true;

        if (const auto* info = ov_info (&file, -1); info != nullptr && info->channels > 0 && info->rate > 0)
        {
            sampleRate = (double) info->rate;
            numChannels = (unsigned) info->channels;
            lengthInSamples = juce::jmax ((ogg_int64_t) 0, ov_pcm_total (&file, -1));
            ok = true;
        }
    }

    ~VorbisReader() override
    {
        if (isOpen)
            ov_clear (&file);
    }

    bool opened() const noexcept { return ok; }

private:
    bool decodeNext() override
    {
        if (! ok)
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
        if (! ok || ov_pcm_seek (&file, (ogg_int64_t) position) != 0)
            return false;

        reservoirStart = position;
        reservoirLength = 0;
        return true;
    }

    static size_t readBytes (void* buffer, size_t size, size_t count, void* stream)
    {
        if (size == 0)
            return 0;

        const auto got = static_cast<juce::InputStream*> (stream)->read (buffer, (int) juce::jmin (size * count, (size_t) 1 << 20));
        return got > 0 ? (size_t) got / size : 0;
    }

    static int seekBytes (void* stream, ogg_int64_t offset, int whence)
    {
        auto& in = *static_cast<juce::InputStream*> (stream);

        if (whence == SEEK_CUR)
            offset += in.getPosition();
        else if (whence == SEEK_END)
            offset += in.getTotalLength();

        return in.setPosition (offset) ? 0 : -1;
    }

    static long tellBytes (void* stream) { return (long) static_cast<juce::InputStream*> (stream)->getPosition(); }

    OggVorbis_File file {};
    bool isOpen = false, ok = false;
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
    const auto* flac = dynamic_cast<const FlacReader*> (&reader);
    return flac != nullptr && flac->isLengthUnknown();
}

bool measureLength (juce::AudioFormatReader& reader, const std::function<bool()>& shouldStop)
{
    auto* flac = dynamic_cast<FlacReader*> (&reader);
    return flac == nullptr || flac->measure (shouldStop);
}

std::unique_ptr<juce::AudioFormatReader> create (const juce::File& file, const juce::String& formatName)
{
    return handles (formatName) ? create (file.createInputStream(), formatName) : nullptr;
}

std::unique_ptr<juce::AudioFormatReader> create (std::unique_ptr<juce::InputStream> stream, const juce::String& formatName)
{
    if (formatName == flacName)
        return openWith<FlacReader> (std::move (stream));

    if (formatName == oggName)
        return openWith<VorbisReader> (std::move (stream));

    return {};
}
} // namespace DecodedAudioReaders
