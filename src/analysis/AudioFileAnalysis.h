#pragma once

#include "analysis/FrequencyGrids.h"
#include "analysis/LearnCurves.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>

/** Takes a reference curve from an audio file: the file is read in blocks of 2048 frames on a
    thread of its own ("analyzer") into a private SpectrumAnalyser in learning mode, and after
    every block the learned spectrum so far is handed to the owner's callback. One analysis runs
    at a time; starting another stops the running one first.

    The learn controller owns one of these, on its audio-format manager, and forwards its
    audio-file operations:
    analyseAudioFile -> start, cancelAudioFileAnalysis -> cancel, getAnalysisProgress ->
    getProgress, isAnalysisFinished -> isFinished, releaseFinishedAnalysis -> releaseFinished.
    All of them are for the message thread.

    The callback runs on the "analyzer" thread. Starting, releasing or destroying an analysis
    waits for that thread to end, so never do it while holding a lock the callback takes. */
class AudioFileAnalysis
{
public:
    static constexpr int blockSize = 2048;
    static constexpr int numPoints = LearnGrid::numPoints;

    /** What the analysis publishes after each block. */
    struct Update
    {
        /** The learned spectrum so far in dB on the LearnGrid, to become the reference curve;
            -200 dB where a band has no data (for instance above half the file's sample rate). */
        ReferenceCurve curve;
        /** Percent: the position at the start of the block just analysed, of the file's length. */
        int progress = 0;
        juce::int64 framesAnalysed = 0;
        juce::int64 totalFrames = 0;
        double sampleRate = 0.0;
        int fftSize = 0;
    };

    using UpdateCallback = std::function<void (const Update&)>;

    /** Runs the file's blocks; owned by AudioFileAnalysis. */
    class AnalyzerThread : public juce::Thread
    {
    public:
        AnalyzerThread (std::unique_ptr<juce::AudioFormatReader> reader, UpdateCallback onUpdate);

        /** Asks the thread to exit and waits, without time limit, until it has ended (it stops
            before its next block); then releases the reader. */
        ~AnalyzerThread() override;

        void run() override;

        /** 0 at the start, the position of each analysed block, 100 once the run has ended
            (also after a cancel or a failed read). */
        int getProgress() const noexcept { return progress.load(); }

        /** Whether any block reached the callback: an empty or unreadable file sends none, and
            neither does audio too short to fill one analysis frame. */
        bool hasUpdated() const noexcept { return updated.load(); }

        double getSampleRate() const noexcept { return reader != nullptr ? reader->sampleRate : 0.0; }

        /** The run ended at the end of the audio before one analysis frame was complete. */
        bool wasTooShort() const noexcept { return tooShort.load(); }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        UpdateCallback onUpdate;
        std::atomic<int> progress { 0 };
        std::atomic<bool> updated { false };
        std::atomic<bool> tooShort { false };

        JUCE_DECLARE_NON_COPYABLE (AnalyzerThread)
    };

    /** Files are opened with the formats registered in `formats` (the controller's manager,
        with the framework's basic formats: WAV, AIFF, FLAC, Ogg Vorbis, MP3), which must outlive
        this object. */
    AudioFileAnalysis (juce::AudioFormatManager& formats, UpdateCallback onUpdate);
    ~AudioFileAnalysis();

    /** Opens the file with the first registered format that handles its extension and reads it,
        then starts analysing it in place of the current analysis. False, with the current
        analysis untouched, when no format reads the file or the reader is refused (see
        isAnalysable). */
    bool start (const juce::File& file);

    /** The reader start uses for file: the first registered format that claims its extension
        and reads it; null when none does. Reads the file's header, never its audio: a file's
        length, when its header gives none, is measured on the "analyzer" thread. */
    static std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file);

    /** As start, for a reader that is already open. */
    bool start (std::unique_ptr<juce::AudioFormatReader> reader);

    /** Asks the current analysis to stop before its next block; nothing without one. */
    void cancel();

    /** Stops the current analysis and waits for its thread: no update follows, and its end is
        never reported (getProgress reads -1). */
    void discard();

    /** The current analysis's progress in percent, or -1 when there is none. */
    int getProgress() const;

    /** An analysis exists and its thread has ended. */
    bool isFinished() const;

    /** Whether the current analysis has finished; when it has and release is true, it is
        destroyed (getProgress then reads -1). */
    bool releaseFinished (bool release);

    /** Whether the analysis last destroyed by releaseFinished sent any update; false before
        the first. */
    bool releasedAnalysisHadUpdates() const noexcept { return releasedHadUpdates; }

    /** A reader fit to analyse: a finite sample rate within 8 kHz .. 768 kHz and at least one
        channel (audio files come from anywhere). */
    static bool isAnalysable (const juce::AudioFormatReader& reader);

    /** Whether an analysable reader holds at least one analysis frame of audio, as far as its
        header tells (shorter audio gives no spectrum at all; start refuses it). */
    static bool holdsOneFrame (const juce::AudioFormatReader& reader);

    /** What the user is told of audio shorter than one analysis frame at this rate. */
    static juce::String tooShortText (double sampleRate);

    /** Why the last start refused its file, or why the analysis released last read nothing, when
        its audio was too short to analyse (tooShortText); empty otherwise. */
    juce::String getRefusal() const { return refusal; }

private:
    juce::AudioFormatManager& formats;
    UpdateCallback onUpdate;
    std::unique_ptr<AnalyzerThread> current;
    bool releasedHadUpdates = false;
    juce::String refusal;

    JUCE_DECLARE_NON_COPYABLE (AudioFileAnalysis)
};
