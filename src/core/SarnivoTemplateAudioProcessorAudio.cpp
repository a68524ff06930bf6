// The audio callback, the preparation, the quality and the latency the host is told.
//
// Locks, in one order everywhere: the framework's callback lock, then refreshLock. The host's
// wrapper holds the callback lock around every block; the preparation takes it before
// refreshLock; a quality change builds its engines holding neither, offers them under
// refreshLock alone, and only tries the callback lock to hand them over at once; a set is taken
// under both, refreshLock only tried; the "eq" thread takes refreshLock alone. The audio thread's
// own refresh only tries refreshLock.

#include "core/SarnivoTemplateAudioProcessor.h"

#include "core/ProductParameters.h"
#include "core/ReplacedInstanceOutput.h"

#include <algorithm>
#include <cmath>

using namespace ProductParams;

namespace
{
constexpr int chunkFrames = SampleBlock<double>::maxFrames;

/** Blocks longer than this run the "Live" refresh on the audio thread first: the "eq" thread's
    20 ms would lag too far behind such blocks. */
constexpr int inlineRefreshAbove = 1023;

/** A chunk with an input sample of this magnitude or more, or one that is not a number, is
    silenced before it reaches the engines. */
constexpr double inputLimit = 100000.0;

bool isUsableInput (double x) noexcept
{
    return std::abs (x) < inputLimit; // false for a NaN too
}

/** Marks the thread as running an audio callback while it is in scope. */
thread_local bool insideAudioCallback = false;

struct AudioCallbackScope
{
    AudioCallbackScope() noexcept : previous (insideAudioCallback) { insideAudioCallback = true; }
    ~AudioCallbackScope() { insideAudioCallback = previous; }

    const bool previous;
};
} // namespace

bool SarnivoTemplateAudioProcessor::isInsideRealtimeAudioCallback() const
{
    return insideAudioCallback && ! isNonRealtime();
}

int SarnivoTemplateAudioProcessor::getQualityToUse()
{
    if (isNonRealtime() && alwaysHighestQuality.load())
        return qualityFull;

    return juce::jlimit ((int) qualityFull, (int) qualityLive, parameter (qualityParam).getIntValue());
}

//==============================================================================
void SarnivoTemplateAudioProcessor::processBlockDouble (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&, bool bypassed)
{
    const juce::ScopedNoDenormals noDenormals;
    const AudioCallbackScope callbackScope;

    if (! bypassed && learningActive)
        hasLearnData = true;

    lastBlockBypassed = bypassed;
    const int numFrames = buffer.getNumSamples();

    // A mode asked for while the last routing hand-over ran is followed once that has ended.
    followChannelMode();

    // A set for a new quality taken while audio plays (below) begins a round of settings for its
    // engines, from which the old ones take nothing more: what the host moved in this block
    // joins that round rather than being designed into the old engines first.
    dispatchLimit = eqDsp.isWaitingForSettings() || newSetComesWhilePlaying() ? 0 : -1;
    dispatchParameterChanges();

    if (restartPending.exchange (false))
    {
        eqDsp.restartFromRest (bypassed);
        cameBackFromRest = true;
    }

    const bool offline = isNonRealtime();
    arrivalAfterRest (offline);

    // Engines built for a new quality take over between two blocks. Offline nothing waits for
    // the "eq" thread's next round to free the set the last hand-over left: a render takes a
    // change that came during a hand-over at the same block every time.
    if (eqDsp.hasOfferedSet())
    {
        if (offline)
        {
            const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
            eqDsp.releaseRetiredSet();
        }

        if (takeOfferedQuality (bypassed, false))
            reportLatency ((int) eqDsp.getLatency());
    }

    if (eqDsp.isAtRest())
    {
        // Nothing has been heard since the preparation: "Live" plays the settings given since, or
        // with this block, from this block on (the "eq" thread, which would design them, waits
        // for it while spare sets do, and a host rendering faster than real time outruns it).
        // Offline the lock may be waited for; in real time it is free unless the "eq" thread
        // works just then, whose rebuild then hands over as any change does.
        if (offline)
        {
            const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
            eqDsp.takeMovedLiveDesignsAtRest (bypassed);
        }
        else
        {
            const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock);

            if (refreshing.isLocked())
                eqDsp.takeMovedLiveDesignsAtRest (bypassed);
        }

        // Engines taken at rest (here or by the dispatch above) play from this block on: an LV2
        // host reads the latency after the block.
        takeAnnouncedLatency();
    }

    const bool roundOfSettings = eqDsp.isWaitingForSettings();

    if (roundOfSettings)
        followNewEngineSettings (numFrames, bypassed);

    // The chunks' polls leave the settings of new engines to the next blocks' share, and the
    // host's moves to the block after the one that ends that round: it starts the new engines
    // and runs them for the first time.
    dispatchLimit = roundOfSettings ? 0 : -1;

    // Offline, the block may wait for a rebuild the "eq" thread is making; in real time it skips.
    if (numFrames > inlineRefreshAbove || offline)
        refreshThread.refresh (offline);

    const int32_t feed = learningActive ? (int32_t) analyserFeedLearning
                                        : (isEditorOpen() ? analyserMode : (int32_t) analyserFeedNothing);

    auto input = getBusBuffer (buffer, true, 0);
    auto output = getBusBuffer (buffer, false, 0);
    const auto* inputBus = getBus (true, 0);

    if (inputBus == nullptr || input.getNumChannels() == 0)
        return;

    const auto& layout = inputBus->getCurrentLayout();

    if (layout == juce::AudioChannelSet::mono())
        processMonoBlock (input, output, numFrames, bypassed, feed);
    else if (layout == juce::AudioChannelSet::stereo())
        processStereoBlock (input, output, numFrames, bypassed, feed);
}

void SarnivoTemplateAudioProcessor::processMonoBlock (const juce::AudioBuffer<double>& input,
                                                      juce::AudioBuffer<double>& output,
                                                      int numFrames,
                                                      bool bypassed,
                                                      int32_t feed)
{
    mainInputIsMono = true;

    // Mono #1 serves alone from now on, from rest: it takes every parameter again.
    if (! eqDsp.monoInput.exchange (true))
    {
        restartFromSilence (bypassed);
        markAllParametersChanged (Parameter::engineChange);
    }

    SampleBlock<double> block;

    for (int start = 0; start < numFrames; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, numFrames - start);
        const double* in = input.getReadPointer (0, start);
        bool usable = true;

        block.count = n;

        for (int i = 0; i < n; ++i)
        {
            block[i] = in[i];
            usable = usable && isUsableInput (in[i]);
        }

        if (! usable)
            std::fill (block.begin(), block.end(), 0.0);

        eqDsp.processMono (block, bypassed, feed);

        double largest = 0.0;

        for (int i = 0; i < n; ++i)
            largest = std::max (largest, std::abs (block[i]));

        if (largest > outputPeak)
            outputPeak = largest;

        if (output.getNumChannels() > 0)
            std::copy (block.begin(), block.end(), output.getWritePointer (0, start));

        pollParameterChanges (n);
    }
}

void SarnivoTemplateAudioProcessor::processStereoBlock (const juce::AudioBuffer<double>& input,
                                                        juce::AudioBuffer<double>& output,
                                                        int numFrames,
                                                        bool bypassed,
                                                        int32_t feed)
{
    mainInputIsMono = false;

    if (eqDsp.monoInput.exchange (false))
    {
        restartFromSilence (bypassed);
        markAllParametersChanged (Parameter::engineChange);
    }

    const int rightInput = input.getNumChannels() > 1 ? 1 : 0;
    SampleBlock<S_Sample> block;

    for (int start = 0; start < numFrames; start += chunkFrames)
    {
        const int n = std::min (chunkFrames, numFrames - start);
        const double* left = input.getReadPointer (0, start);
        const double* right = input.getReadPointer (rightInput, start);
        bool usable = true;

        std::fill (std::begin (block.frames), std::end (block.frames), S_Sample());
        block.count = n;

        for (int i = 0; i < n; ++i)
        {
            block[i] = S_Sample (left[i], right[i]);
            usable = usable && isUsableInput (left[i]) && isUsableInput (right[i]);
        }

        if (! usable)
            std::fill (block.begin(), block.end(), S_Sample());

        eqDsp.process (block, bypassed, feed, &outputPeak);

        if (output.getNumChannels() > 0)
        {
            double* outLeft = output.getWritePointer (0, start);

            for (int i = 0; i < n; ++i)
                outLeft[i] = block[i].left();
        }

        if (output.getNumChannels() > 1)
        {
            double* outRight = output.getWritePointer (1, start);

            for (int i = 0; i < n; ++i)
                outRight[i] = block[i].right();
        }

        pollParameterChanges (n);
    }
}

//==============================================================================
void SarnivoTemplateAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // What the preparation itself takes is no pause of the host's: a slow one while it plays
    // (building "Live", a busy machine) must not count as a stop.
    const double began = juce::Time::getMillisecondCounterHiRes();
    SarnivoAudioProcessor::prepareToPlay (sampleRate, maximumExpectedSamplesPerBlock);

    // Built before the locks are taken: no block waits for them.
    auto spareSets = makeSpareSets (getQualityToUse());

    const juce::ScopedLock callbackLock (getCallbackLock());
    const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);

    // A new quality for the engines in use: "Live" designs into its own networks, the others
    // into the main networks, so every parameter reaches them again.
    parameter (qualityParam).checkAndClearChanged (Parameter::engineChange);
    const int quality = getQualityToUse();

    if (quality != eqDsp.qualityInUse())
        markAllParametersChanged (Parameter::engineChange);

    eqDsp.setQualityForPreparation (quality);
    eqDsp.prepare (preparedSampleRate.load());
    reserveDataAnswers();

    // Another main input layout than mono or stereo keeps the last known one.
    if (const auto* inputBus = getBus (true, 0))
    {
        const auto& layout = inputBus->getCurrentLayout();

        if (layout == juce::AudioChannelSet::stereo())
            mainInputIsMono = false;
        else if (layout == juce::AudioChannelSet::mono())
            mainInputIsMono = true;
    }

    if (eqDsp.monoInput.exchange (mainInputIsMono) != mainInputIsMono)
        markAllParametersChanged (Parameter::engineChange);

    if (! isRemote())
        dispatchAllParameterChanges();

    const auto latency = (int) eqDsp.getLatency();
    setLatencyWhileStopped (latency);
    reportedLatency = latency;
    latencyChanged = false;

    // The engines come to rest in the bypass state the next block will ask for; a new engine
    // starts bypassed and would otherwise fade the equalised sound in over its bypass ramp.
    const bool bypassed = parameter (bypassParam).getBoolValue() || lastBlockBypassed;
    eqDsp.forEachEngine ([bypassed] (auto& engine) { engine.bypassState = bypassed; });

    eqDsp.reset();
    dispatchLimit = -1; // no hand-over outlives the preparation (a mode applied above began one)
    eqDsp.keepSpareSets (std::move (spareSets));
    cameBackFromRest = true;
    preparationMs = preparationMs.load() + juce::Time::getMillisecondCounterHiRes() - began;
}

std::vector<std::unique_ptr<EQDsp::EngineSet>> SarnivoTemplateAudioProcessor::makeSpareSets (int quality)
{
    std::vector<std::unique_ptr<EQDsp::EngineSet>> sets;

    if (isRemote() || isNonRealtime())
        return sets;

    for (const int other : { (int) qualityFull, (int) qualityEco, (int) qualityLive })
        if (other != quality)
            sets.push_back (EQDsp::makeEngineSet (other, preparedSampleRate.load(), engineExtras));

    applySettingsToNewSets ({ sets[0].get(), sets[1].get() });

    // "Live" is heard from the design it holds: made here, the first block only takes it.
    for (auto& set : sets)
        if (set->stereo.quality == qualityLive)
            set->forEachEngine ([] (auto& engine) { engine.liveEngine.rebuild(); });

    return sets;
}

void SarnivoTemplateAudioProcessor::arrivalAfterRest (bool offline) noexcept
{
    // A host that stops and starts again leaves far more than this between two blocks; one that
    // resets or prepares the processor while it plays (a VST3 host's restart of the component)
    // only what the call itself takes.
    // An instance's first block may come in the middle of a stream too: JUCE's LV2 hosting, and
    // hosts at a change of rate, make a new instance while they play.
    constexpr double playingGapMs = 250.0;
    const double now = juce::Time::getMillisecondCounterHiRes();
    const bool firstBlock = lastBlockMs < 0.0;
    const bool wasPlaying = firstBlock || now - lastBlockMs - preparationMs.exchange (0.0) < playingGapMs;
    lastBlockMs = now;

    // The output of the instance this one replaced, when the host goes on playing at once.
    if (firstBlock && departureTakenMs >= 0.0 && now - departureTakenMs >= playingGapMs)
        eqDsp.forgetDepartingOutput();

    if (cameBackFromRest.exchange (false) && wasPlaying && ! offline)
        eqDsp.fadeInFromSilence();
}

void SarnivoTemplateAudioProcessor::leaveOutputForSuccessor()
{
    // Only the LV2 wrapper's hosts replace an instance while they play. The audio thread has
    // stopped: the host deletes no instance it is running. It played until the host began
    // making its successor, however long making and preparing that took.
    if (wrapperType != wrapperType_LV2 || lastBlockMs < 0.0)
        return;

    const double successorBegun = ReplacedInstanceOutput::lastInstanceMakingMs();
    const double playedUntil = successorBegun > lastBlockMs ? successorBegun : juce::Time::getMillisecondCounterHiRes();

    if (playedUntil - lastBlockMs >= ReplacedInstanceOutput::claimWithinMs)
        return;

    juce::MemoryBlock state;
    SarnivoTemplateAudioProcessor::getStateInformation (state);
    ReplacedInstanceOutput::leave (std::move (state), preparedSampleRate.load(), eqDsp.departingOutput());
}

void SarnivoTemplateAudioProcessor::takeOutputOfReplacedInstance (const void* state, int sizeInBytes)
{
    if (wrapperType != wrapperType_LV2 || sizeInBytes <= 0 || ! isPrepared.load() || isInsideRealtimeAudioCallback())
        return;

    // The successor is an instance that has played nothing yet.
    const juce::ScopedLock callbackLock (getCallbackLock());

    if (lastBlockMs >= 0.0)
        return;

    const auto frames = ReplacedInstanceOutput::claim (state, (size_t) sizeInBytes, preparedSampleRate.load());

    if (eqDsp.takeDepartingOutput (frames))
        departureTakenMs = juce::Time::getMillisecondCounterHiRes();
}

void SarnivoTemplateAudioProcessor::restartFromSilence (bool bypassed) noexcept
{
    // The delay lines start empty: the output comes back through a fade once they have filled.
    eqDsp.restartFromRest (bypassed);
    eqDsp.fadeInFromSilence();
}

void SarnivoTemplateAudioProcessor::takeRestoredStateAtOnce()
{
    // Before the first preparation the preparation applies everything; a restore inside a
    // real-time audio callback leaves the values to the blocks that follow.
    if (! isPrepared.load() || isRemote() || isInsideRealtimeAudioCallback())
        return;

    const juce::ScopedLock callbackLock (getCallbackLock());
    const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);

    // Otherwise the blocks would take the values on a few at a time, and "Live" would take the
    // restored design from the refresh thread's next round, once a running cross-fade had ended,
    // and fade in from what played before: from a design at the ceiling, the ceiling stays for
    // nearly the whole fade. Whatever played before is also cleared: a runaway goes with it.
    applyEverySettingNow();
    eqDsp.restartLivePaths();
}

void SarnivoTemplateAudioProcessor::setQuality (int quality)
{
    quality = juce::jlimit ((int) qualityFull, (int) qualityLive, quality);

    if (quality == eqDsp.qualityAsked())
        return;

    // A set built for another quality and not taken yet is dropped. Nothing can be taken after
    // that, so the quality in use is then the one that plays.
    {
        const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
        eqDsp.offerEngineSet (nullptr);
    }

    if (quality == eqDsp.qualityInUse())
    {
        reportLatencyOfSetToBeHeard();
        return;
    }

    // Handed over at once when no block runs, else by the next block.
    bool taken = false;
    int latency = 0;
    bool spareOffered = false;

    // Before the first block since the preparation, the set for it is ready.
    {
        const juce::ScopedTryLock callbackLock (getCallbackLock());

        if (callbackLock.isLocked())
            spareOffered = takeSpareQuality (quality, ! insideAudioCallback, taken);

        if (taken)
            latency = (int) eqDsp.getLatency();
    }

    if (! spareOffered)
        taken = offerNewSet (quality, latency);

    if (! taken || ! isPrepared.load())
        return;

    // The host hears of the new latency once the blocks may run again: a VST3 host handles the
    // restart this asks for right here, while a block waiting for the callback lock would wait
    // for it too.
    reportLatency (latency);

    // New "Live" engines are heard once rebuilt: here at once, not at the "eq" thread's next round.
    refreshThread.refresh (true);
}

bool SarnivoTemplateAudioProcessor::offerNewSet (int quality, int& latency)
{
    // Built, prepared and given the settings here, holding no lock the audio thread takes: it
    // goes on playing, and takes the set without designing anything but what changes meanwhile.
    auto set = EQDsp::makeEngineSet (quality, preparedSampleRate.load(), engineExtras);

    if (! isRemote())
        applySettingsToNewSet (*set);

    {
        const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
        eqDsp.offerEngineSet (std::move (set));
    }

    reportLatencyOfSetToBeHeard();

    const juce::ScopedTryLock callbackLock (getCallbackLock());

    if (! callbackLock.isLocked() || ! takeOfferedQuality (lastBlockBypassed, ! insideAudioCallback))
        return false;

    latency = (int) eqDsp.getLatency();
    return true;
}

void SarnivoTemplateAudioProcessor::followQuality (int qualityRead)
{
    setQuality (qualityRead);

    // While the set was built, the quality asked was the one in use: a restore or a host that
    // asked for that one meanwhile found nothing to do. Now that the set is offered, a change
    // from here on finds it offered and asks for another round; one from before is read here.
    if (getQualityToUse() != qualityRead)
        messageThreadWork->ask (messageThreadWork->qualityPending);
}

void SarnivoTemplateAudioProcessor::followQualityParameter()
{
    // Released (a host stops the processing before it deletes the plug-in), the next preparation
    // takes the quality asked; a host tears its side down meanwhile, and hearing of a latency then
    // could reach it half gone.
    if (! isPrepared.load())
        return;

    const uint32_t sequence = restoreSequence.load();
    const int quality = getQualityToUse();

    if ((sequence & 1u) != 0 || restoreSequence.load() != sequence)
        return;

    followQuality (quality);
}

int SarnivoTemplateAudioProcessor::newSettingsPerBlock (int numFrames) const
{
    // A setting's design takes up to about 45 us (a band near the top of 384 kHz): one per
    // 0.1 ms of audio keeps a block of 32 frames at 384 kHz (83 us) on time, and a block of 512
    // at 48 kHz takes them all.
    constexpr double secondsPerSetting = 0.0001;
    const double rate = preparedSampleRate.load();
    return std::max (1, (int) (numFrames / (rate * secondsPerSetting)));
}

juce::int64 SarnivoTemplateAudioProcessor::newSettingsDeadline (int numFrames) const
{
    // Settings cost from under a microsecond (a switch the engines only read) to a band's design
    // (several microseconds once its auto-gain measure waits for the end of the round), which a
    // count cannot tell apart. A hundredth of the block's duration holds about one design in a
    // block of 32 frames at 48 kHz, so a block of the round costs about what one carrying a gain
    // change does; the whole sweep then lasts a few milliseconds of audio at any block length.
    // Offline the count alone decides, so that every render takes them at the same blocks.
    constexpr double shareOfBlock = 0.01;
    const double seconds = shareOfBlock * numFrames / preparedSampleRate.load();
    return juce::Time::getHighResolutionTicks()
         + std::max ((juce::int64) 1, (juce::int64) (seconds * (double) juce::Time::getHighResolutionTicksPerSecond()));
}

void SarnivoTemplateAudioProcessor::followNewEngineSettings (int numFrames, bool bypassed)
{
    // Two passes through every marked parameter, in the order of a full dispatch, a block's
    // share at a time: the second takes what the first marked again (the lag switch has its
    // band designed anew) and what the host moved behind it. The passes only move forwards, so
    // a host that keeps moving parameters cannot hold the new engines back; what it moves after
    // them reaches the engines as any later change.
    // The block that begins the wait leaves them to the next ones: it took the engines or the
    // mode, and the mode's own setting.
    if (eqDsp.settingsWaitCount() != newSettingsSweep.wait)
    {
        newSettingsSweep = { eqDsp.settingsWaitCount(), 0, 0 };
        return;
    }

    int budget = newSettingsPerBlock (numFrames);
    const juce::int64 deadline = isInsideRealtimeAudioCallback() ? newSettingsDeadline (numFrames) : 0;

    // The engines that wait are not heard: each design leaves its auto-gain measure, most of
    // its cost, for after the round, which takes it once.
    eqDsp.holdResponsesOfWaitingEngines (true);

    while (newSettingsSweep.pass < 2 && dispatchInOrderFrom (newSettingsSweep.position, budget, deadline))
    {
        ++newSettingsSweep.pass;
        newSettingsSweep.position = 0;
    }

    eqDsp.holdResponsesOfWaitingEngines (false);

    if (newSettingsSweep.pass < 2)
        return;

    // Then those measures, a network's each (about a band's design), from the same share.
    while (eqDsp.holdsAMeasure())
    {
        if (budget <= 0)
            return;

        eqDsp.measureOneHeldResponse();
        spendShare (budget, deadline);
    }

    // Working out how long the engines take to settle from rest, and starting them from rest,
    // each cost about as much again, and so does their first run, which comes in the block that
    // tells them ready: each waits for a block with share left.
    if (budget <= 0)
        return;

    if (eqDsp.workOutSettleTimeOfWaitingEngines())
        spendShare (budget, deadline);

    if (budget <= 0)
        return;

    if (eqDsp.startWaitingEnginesFromRest (bypassed))
        spendShare (budget, deadline);

    if (budget <= 0)
        return;

    eqDsp.newSetHasItsSettings();
}

bool SarnivoTemplateAudioProcessor::takeOfferedSetUnderRefreshLock (bool bypassed, bool designsAtOnce, bool mayWait)
{
    // An offer withdrawn or replaced on the message thread writes the quality asked from the
    // quality in use, which a take under way has not written yet: the quality asked would stay
    // at the one left, and a change back to it would find nothing to do while the set taken
    // plays. Offers are made under the refresh lock, so takes are too. Waited for only before
    // anything has played and where the caller may wait; otherwise only tried, as the callback
    // lock is held: a busy lock (the "eq" thread's refresh) leaves the set to the next block.
    const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock, mayWait && eqDsp.isAtRest());

    if (! refreshing.isLocked())
        return false;

    if (offeredSetAwaitsHostLatency())
    {
        messageThreadWork->ask (messageThreadWork->latencyPending);
        return false;
    }

    return eqDsp.takeOfferedSet (bypassed, designsAtOnce);
}

bool SarnivoTemplateAudioProcessor::newSetComesWhilePlaying()
{
    if (isNonRealtime() || eqDsp.isAtRest() || restartPending.load() || ! eqDsp.mayTakeOfferedSet())
        return false;

    // The set offered is read under the lock it is offered under; a busy lock leaves the take to
    // the next block anyway.
    const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock);
    return refreshing.isLocked() && ! offeredSetAwaitsHostLatency();
}

bool SarnivoTemplateAudioProcessor::offeredSetAwaitsHostLatency() const
{
    // Where telling the host calls into it, the message thread tells it before the set may play;
    // only before anything has played since the preparation does the block take it at once (a
    // host that renders faster than real time hears the quality it chose from its first block).
    return isInsideRealtimeAudioCallback() && reportingLatencyCallsHost() && ! eqDsp.isAtRest()
        && eqDsp.getOfferedLatency() != (int64_t) reportedLatency.load();
}

bool SarnivoTemplateAudioProcessor::takeOfferedQuality (bool bypassed, bool mayWait)
{
    // A thread that may not wait leaves "Live" rebuilds to the "eq" thread once audio has played:
    // taken there, the new engines hand over from the old ones. At rest nothing has been heard:
    // the set takes over at once, its "Live" paths rebuilt here if no other rebuild holds them.
    const bool designsAtOnce = mayWait || eqDsp.isAtRest();

    if (! takeOfferedSetUnderRefreshLock (bypassed, designsAtOnce, mayWait))
        return false;

    // The new engines miss what changed since they took the settings, or all of them when they
    // came without ("Dual Mono*" sets its two engines apart). While the old ones play on, the
    // blocks apply those a few at a time, as any other change (followNewEngineSettings): all at
    // once they could take longer than a short block lasts, and the callback lock is held.
    if (eqDsp.setInUseCameWithSettings() && eqDsp.settingsRoundOfSetInUse() == newEnginesRound.load()
        && eqDsp.modeInUse() != channelDualMono)
        markParametersMissedByNewEngines();
    else
        markAllParametersChanged (Parameter::engineChange);

    // Taken at rest, the new engines are heard from the next block, and rendering offline no
    // block waits: everything is applied now. At rest "Live" takes its design at once too, so
    // that block plays the current setting however fast the host runs.
    const bool atRest = ! eqDsp.isChangingQuality();

    if (atRest || isNonRealtime())
    {
        applyEverySettingNow();
        eqDsp.newSetHasItsSettings();
    }

    if (atRest && mayWait)
    {
        const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
        eqDsp.takeLiveDesignsAtOnce();
        eqDsp.startFromRestWithDesigns (bypassed, false);
    }
    else if (atRest)
    {
        const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock);
        eqDsp.startFromRestWithDesigns (bypassed, refreshing.isLocked());
    }

    return true;
}

bool SarnivoTemplateAudioProcessor::takeSpareQuality (int quality, bool mayWait, bool& taken)
{
    taken = false;

    {
        // At rest the "eq" thread's round is waited for where that may be: a host that hands the
        // value over before it renders faster than real time finds the quality taken, and its
        // latency told, before the first block.
        const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock, mayWait && eqDsp.isAtRest());

        if (! refreshing.isLocked() || ! eqDsp.offerSpareSet (quality))
            return false;
    }

    // Offered: should the take not happen here, the next block takes it, still at rest.
    taken = takeOfferedQuality (lastBlockBypassed, mayWait);
    return true;
}

void SarnivoTemplateAudioProcessor::reportLatency (int latency)
{
    if (latency == reportedLatency.load())
        return;

    // Telling a VST3 host calls into it, which the framework turns into a posted message from
    // here: the message thread tells it at its next round instead (a set taken at the first
    // block, where nothing played before it, comes this way).
    if (isInsideRealtimeAudioCallback() && reportingLatencyCallsHost())
    {
        messageThreadWork->ask (messageThreadWork->latencyPending);
        return;
    }

    // VST3 and LV2 hosts take a new latency at any time (a component restart, the latency port
    // read after every block); JUCE's LV2 wrapper even prepares only once, before the host
    // restores the state, so a later preparation would never come.
    if (reportingLatencyCallsHost() || wrapperType == wrapperType_LV2)
    {
        // Told before it is noted as reported: a block takes an offered set only once its latency
        // is the one reported, so no block plays it before the host has heard of it.
        announceLatency (latency);
        latencyChanged = false;
        reportedLatency = latency;
        return;
    }

    reportedLatency = latency;

    const auto announce = [this, latency]
    {
        announceLatency (latency);
        latencyChanged = false;
    };

    if (getReaperExtension() != nullptr)
    {
        const auto isRunning = reaperApi().Audio_IsRunning;

        if (isRunning != nullptr && isRunning() != 0)
            latencyChanged = true;
        else
            announce();
    }
    else if (isPrepared.load())
    {
        latencyChanged = true;
    }
    else
    {
        announce();
    }
}

bool SarnivoTemplateAudioProcessor::reportingLatencyCallsHost() const
{
    // The host type (read from the host's executable path) is looked up only for the format that
    // needs it. LV2 hosts read the latency port after each block (announceLatency).
    const auto isLogicOrReaper = []
    {
        const juce::PluginHostType host;
        return host.isLogic() || host.isReaper();
    };

    return wrapperType == wrapperType_AAX || wrapperType == wrapperType_VST3
        || (wrapperType == wrapperType_AudioUnit && isLogicOrReaper());
}

void SarnivoTemplateAudioProcessor::reportLatencyOfSetToBeHeard()
{
    // The preparation tells the host itself.
    if (! reportingLatencyCallsHost() || ! isPrepared.load())
        return;

    int64_t latency = 0;

    {
        const RecursiveMutex::ScopedLock refreshing (refreshThread.refreshLock);
        latency = eqDsp.getOfferedLatency();

        if (latency < 0)
            latency = (int64_t) eqDsp.getLatency();
    }

    reportLatency ((int) latency);
}

void SarnivoTemplateAudioProcessor::releaseResources()
{
    SarnivoAudioProcessor::releaseResources();
    messageThreadWork->waitForRunInProgress();
}

void SarnivoTemplateAudioProcessor::reset()
{
    restartPending = true;
}

double SarnivoTemplateAudioProcessor::getTailLengthSeconds() const
{
    const double rate = preparedSampleRate.load();
    return rate > 0.0 ? (double) eqDsp.getLatency() / rate : 0.0;
}
