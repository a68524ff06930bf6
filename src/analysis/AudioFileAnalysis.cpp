#include "analysis/AudioFileAnalysis.h"

#include "analysis/DecodedAudioReaders.h"
#include "analysis/FftAnalyser.h"
#include "analysis/PcmAudioReaders.h"

#include <cmath>

namespace
{
/** The frames to read. An uncompressed file cut short (an interrupted copy or download) ends where
    its bytes do (its reader sees to that); a compressed file's size tells nothing of its length:
    its reader finds where the audio ends while it decodes (see the analysis loop). */
juce::int64 framesToAnalyse (const juce::AudioFormatReader& reader)
{
    return juce::jmax ((juce::int64) 0, reader.lengthInSamples);
}

bool hasLearnedFrame (const SpectrumAnalyser& analyser)
{
    for (int band = 0; band < LearnGrid::numPoints; ++band)
        if (analyser.getLearnedFrameCount (band) > 0)
            return true;

    return false;
}
} // namespace

AudioFileAnalysis::AnalyzerThread::AnalyzerThread (std::unique_ptr<juce::AudioFormatReader> fileReader,
                                                   UpdateCallback callback)
    : juce::Thread ("analyzer"), reader (std::move (fileReader)), onUpdate (std::move (callback))
{
}

AudioFileAnalysis::AnalyzerThread::~AnalyzerThread()
{
    signalThreadShouldExit();
    waitForThreadToExit (-1);
}

void AudioFileAnalysis::AnalyzerThread::run()
{
    // A file whose header gives no length is measured here, never where it was opened.
    if (! DecodedAudioReaders::measureLength (*reader, [this] { return threadShouldExit(); }))
    {
        progress = 100;
        return;
    }

    // Two channels are read as left and right, one as mono; further channels are ignored.
    const int numChannels = reader->numChannels >= 2 ? 2 : 1;
    juce::int64 length = framesToAnalyse (*reader);

    auto analyser = std::make_unique<SpectrumAnalyser>();
    analyser->setRawDisplay (true); // nobody watches this display

    if (analyser->prepare (reader->sampleRate))
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        bool frameComplete = false;
        Update update;
        update.totalFrames = length;
        update.sampleRate = reader->sampleRate;
        update.fftSize = analyser->getFftSize();

        for (juce::int64 pos = 0; pos < length; pos += blockSize)
        {
            if (threadShouldExit())
                break;

            int n = (int) juce::jmin ((juce::int64) blockSize, length - pos);

            if (! reader->read (buffer.getArrayOfWritePointers(), numChannels, pos, n))
                break;

            // A compressed file's reader shortens its length where decoding ended (a file cut
            // short, damaged audio): what lies beyond is not part of the file's sound.
            length = juce::jmin (length, reader->lengthInSamples);
            n = (int) juce::jmin ((juce::int64) n, length - pos);
            update.totalFrames = length;

            if (n <= 0)
                break;

            // Frame by frame, so each hop's update runs and no completed frame is skipped at any
            // sample rate. A sample that is not finite (a damaged float file) counts as silence.
            const float* left = buffer.getReadPointer (0);
            const float* right = buffer.getReadPointer (numChannels - 1);

            for (int i = 0; i < n; ++i)
            {
                const float l = std::isfinite (left[i]) ? left[i] : 0.0f;

                if (numChannels == 2)
                    analyser->pushStereoSample (l, std::isfinite (right[i]) ? right[i] : 0.0f);
                else
                    analyser->pushMonoSample (l);
            }

            progress = (int) (pos * 100 / length);

            // Until one frame is learned there is no spectrum: every band would read as no data.
            frameComplete = frameComplete || hasLearnedFrame (*analyser);

            if (! frameComplete)
                continue;

            update.progress = progress;
            update.framesAnalysed = pos + n;
            analyser->getLearnedSpectrum (update.curve.levels.data());

            if (onUpdate)
                onUpdate (update);
            updated = true;
        }

        // Audio that decoded, too little of it; a file from which nothing decodes is no audio file.
        tooShort = ! frameComplete && ! threadShouldExit() && length > 0 && length < analyser->getFftSize();
    }

    analyser.reset();
    progress = 100;
}

//==============================================================================
AudioFileAnalysis::AudioFileAnalysis (juce::AudioFormatManager& formatManager, UpdateCallback callback)
    : formats (formatManager), onUpdate (std::move (callback))
{
}

AudioFileAnalysis::~AudioFileAnalysis()
{
    current.reset();
}

bool AudioFileAnalysis::isAnalysable (const juce::AudioFormatReader& reader)
{
    return std::isfinite (reader.sampleRate)
           && reader.sampleRate >= SpectrumAnalyser::minSampleRate
           && reader.sampleRate <= SpectrumAnalyser::maxSampleRate
           && reader.numChannels >= 1;
}

bool AudioFileAnalysis::holdsOneFrame (const juce::AudioFormatReader& reader)
{
    // A compressed file's length is found on the analyser's thread, which tells of it there.
    return DecodedAudioReaders::isLengthUnknown (reader) || reader.lengthInSamples >= SpectrumAnalyser::getFftSizeFor (reader.sampleRate);
}

juce::String AudioFileAnalysis::tooShortText (double sampleRate)
{
    const auto seconds = SpectrumAnalyser::getFftSizeFor (sampleRate) / juce::jmax (1.0, sampleRate);
    return "Audio too short to analyse: it needs at least " + juce::String (seconds, 2) + " seconds";
}

bool AudioFileAnalysis::start (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
        return false;

    return start (openReader (formats, file));
}

std::unique_ptr<juce::AudioFormatReader> AudioFileAnalysis::openReader (juce::AudioFormatManager& formats,
                                                                        const juce::File& file)
{
    // The formats that claim the extension, in registration order, each on a fresh stream; the
    // first reader wins. FLAC and Ogg Vorbis go straight to the readers that know where their
    // audio ends: the framework's would read what does not decode as silence, and its FLAC
    // reader decodes a file without a length whole before it returns. WAV and AIFF go to readers
    // that pass over metadata chunks unread: the framework's read them whole, however large; so
    // does its MP3 reader with ID3 tags, which it is handed the file without.
    // Opening reads headers only, so it costs the caller nothing in proportion to the file's
    // length or to any chunk's size.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();

        if (stream == nullptr)
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader;

        const auto name = format->getFormatName();

        if (DecodedAudioReaders::handles (name))
            reader = DecodedAudioReaders::create (std::move (stream), name);
        else if (PcmAudioReaders::handles (name))
            reader = PcmAudioReaders::create (std::move (stream), name);
        else
            reader.reset (format->createReaderFor (DecodedAudioReaders::skipId3Tags (std::move (stream)).release(), true));

        if (reader != nullptr)
            return reader;
    }

    return {};
}

bool AudioFileAnalysis::start (std::unique_ptr<juce::AudioFormatReader> reader)
{
    refusal.clear();

    if (reader == nullptr || ! isAnalysable (*reader))
        return false;

    // Shorter audio gives no spectrum at all: every band would read as no data.
    if (! holdsOneFrame (*reader))
    {
        refusal = tooShortText (reader->sampleRate);
        return false;
    }

    // The running analysis ends before the new one begins, so their updates never interleave.
    current.reset();
    current = std::make_unique<AnalyzerThread> (std::move (reader), onUpdate);
    current->startThread();
    return true;
}

void AudioFileAnalysis::discard()
{
    current.reset();
}

void AudioFileAnalysis::cancel()
{
    if (current != nullptr)
        current->signalThreadShouldExit();
}

int AudioFileAnalysis::getProgress() const
{
    return current != nullptr ? current->getProgress() : -1;
}

bool AudioFileAnalysis::isFinished() const
{
    return current != nullptr && ! current->isThreadRunning();
}

bool AudioFileAnalysis::releaseFinished (bool release)
{
    const bool finished = isFinished();

    if (finished && release)
    {
        releasedHadUpdates = current->hasUpdated();
        refusal = current->wasTooShort() ? tooShortText (current->getSampleRate()) : juce::String();
        current.reset();
    }

    return finished;
}
