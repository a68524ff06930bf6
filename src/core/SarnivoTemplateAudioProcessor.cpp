#include "core/SarnivoTemplateAudioProcessor.h"

#include "core/ProductParameters.h"
#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include <algorithm>
#include <iterator>

namespace
{
constexpr double constructionSampleRate = 44100.0;

const char* const seedAttribute = "seed";

// Before this version the auto gain measured the whole response, filters included.
const char* const lastLegacyAutoGainVersion = "1.3.0";

constexpr juce::int32 fourCharacterCode (const char (&code)[5]) noexcept
{
    return (juce::int32) (((juce::uint32) (unsigned char) code[0] << 24) | ((juce::uint32) (unsigned char) code[1] << 16)
                          | ((juce::uint32) (unsigned char) code[2] << 8) | (juce::uint32) (unsigned char) code[3]);
}

/** A stored seed read the way C reads an integer (leading blanks, an optional sign, the digits up
    to the first other character; no digits give 0), with the digits reduced as they come, so a
    text of any length neither overflows nor leaves the seed range. */
int32_t readStoredSeed (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    int64_t remainder = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        remainder = (remainder * 10 + (int64_t) (*p - '0')) % dualMonoSeedRange;

    return reduceDualMonoSeed (negative ? -remainder : remainder);
}
} // namespace

//==============================================================================
SarnivoTemplateAudioProcessor::RefreshThread::RefreshThread (EQDsp& processorDsp)
    : juce::Thread ("eq"),
      dsp (&processorDsp)
{
}

SarnivoTemplateAudioProcessor::RefreshThread::~RefreshThread()
{
    stop();
}

void SarnivoTemplateAudioProcessor::RefreshThread::stop()
{
    // A negative time-out waits for as long as a refresh in progress takes: the thread is never
    // killed, and nothing it uses is freed under it.
    stopThread (-1);
}

void SarnivoTemplateAudioProcessor::RefreshThread::run()
{
    // A signal means the thread is being stopped: nothing else wakes it.
    if (wait (intervalMs))
        return;

    while (! threadShouldExit())
    {
        // Until the first block after a preparation nothing is designed or retired: the lock
        // stays free for that block and for a host handing values over before it, which only
        // try it or wait for it.
        if (! dsp->keepsSpareSets())
        {
            // Never queued on the lock: a block only tries it, and a waiter handed the lock as the
            // preparation lets it go holds it until it is scheduled, on a busy machine for
            // milliseconds, while the first block would take the quality asked since the
            // preparation.
            if (! refreshLock.tryLock())
            {
                if (wait (1))
                    return;

                continue;
            }

            // The spare sets may have come since.
            if (! dsp->keepsSpareSets())
            {
                dsp->refresh (true);

                // Engines a change of quality left behind go here, never on the audio thread.
                dsp->releaseRetiredSet();
            }

            refreshLock.unlock();
        }

        // Outside the lock, which a block may try meanwhile.
        if (dsp->takeSetFreed())
            EQDsp::giveFreedMemoryBack();

        if (wait (intervalMs))
            return;
    }
}

bool SarnivoTemplateAudioProcessor::RefreshThread::refresh (bool mayWait)
{
    if (mayWait)
    {
        const RecursiveMutex::ScopedLock sl (refreshLock);
        dsp->refresh (true);
        return true;
    }

    const RecursiveMutex::ScopedTryLock sl (refreshLock);

    if (! sl.isLocked())
        return false;

    dsp->refresh (false);
    return true;
}

//==============================================================================
SarnivoTemplateAudioProcessor::SarnivoTemplateAudioProcessor()
    : SarnivoAudioProcessor (createParameters(),
                             BusesProperties()
                                 .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput ("Output", juce::AudioChannelSet::stereo(), true),
                             {}),
      learnController (*this),
      refreshThread (eqDsp)
{
    buildProductCalibrationSets (calibrationSets);
    makeCustomModelKeys();

    // A channel mode that comes with other values in one block hands over first: the values
    // then reach the engines of the new routing, not the routing on its way out, which goes on
    // playing what it played.
    parametersTakenFirst.push_back (ProductParams::modeParam);

    // So does the quality asked before the first block: its engines, ready since the preparation,
    // take over at once, and the values that come with it reach them.
    parametersTakenFirst.push_back (ProductParams::qualityParam);

    // The band ranges follow the model and the custom settings wherever the controller puts a
    // state in force, before any stored preset is read.
    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        paramController.getParamManager().setRangeRule (ProductParams::eqModelParam, [this] { applyCustomModelRanges(); });
    }

    // The default snap maps, each replaced by the user's entry in the settings file, then every
    // snap map written where the file lacks it.
    installProductSnapMaps (paramController);

    // User presets of earlier sessions, and a stored default preset, before any host state.
    paramController.loadStoredPresets();

    eqDsp.prepare (constructionSampleRate);
    reserveDataAnswers();
    refreshThread.startThread();

    drawDualMonoSeed();

    markReadyForOtherInstances();
    learnController.setReachable (true);
}

SarnivoTemplateAudioProcessor::~SarnivoTemplateAudioProcessor()
{
    leaveOutputForSuccessor();

    // No other instance reaches this one from here on, and no deferred work is run for it.
    learnController.setReachable (false);
    leaveInstanceRegistry();

    // The controller outlives this part of the processor.
    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        paramController.getParamManager().setRangeRule (-1, nullptr);
    }

    // Hosts may delete the processor on their own thread while the plug-in's message thread runs
    // (the framework's LV2 wrapper does): wait for deferred work under way, and let the object go
    // on the message thread, after any message already queued for it (and once no thread of ours
    // can trigger it any more).
    messageThreadWork->detach();

    learnController.stopLearnThread();
    refreshThread.stop();

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([work = messageThreadWork] {});
}

//==============================================================================
void SarnivoTemplateAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        extraStateElement.setAttribute (seedAttribute, (int) dualMonoSeed.load());
    }

    SarnivoAudioProcessor::getStateInformation (destData);
}

void SarnivoTemplateAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A preview showing now gives way to the host's state: no result still on its way lands on
    // it, and the panel's cancel comes back to it (below).
    learnController.supersedeRequests();

    // The message thread's quality round reads nothing of the values on their way.
    ++restoreSequence;
    SarnivoAudioProcessor::setStateInformation (data, sizeInBytes);
    ++restoreSequence;

    applyLegacyAutoGain (versionToNumber (processorVersion) < versionToNumber (lastLegacyAutoGainVersion));

    juce::String storedSeed;
    bool found = false;

    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        found = extraStateElement.hasAttribute (seedAttribute);

        if (found)
            storedSeed = extraStateElement.getStringAttribute (seedAttribute);
    }

    // Every parameter was marked changed by the restore, so the next dispatch applies them all
    // with this seed.
    if (found)
        dualMonoSeed = readStoredSeed (storedSeed);

    smartPanelPreview.rebase();
    takeRestoredStateAtOnce();
    takeOutputOfReplacedInstance (data, sizeInBytes);
}

juce::StringArray SarnivoTemplateAudioProcessor::namedExtraStateAttributes() const
{
    return { seedAttribute };
}

void SarnivoTemplateAudioProcessor::applyLegacyAutoGain (bool legacy)
{
    // A restore runs on the host's thread while the message thread may be building a quality's
    // engines from these extras: the switch is written only when it changes, which this build's
    // states never make it do.
    if (engineExtras.legacyAutoGain != legacy)
        engineExtras.legacyAutoGain = legacy;

    const auto differs = [legacy] (const auto& engine)
    {
        return engine.liveEngine.designNetwork.legacyAutoGain != legacy || engine.mainNetwork.legacyAutoGain != legacy
               || engine.mainDesign.legacyAutoGain != legacy;
    };

    // This build's version never changes the switch; should one ever do, the networks change
    // only while no audio block runs.
    bool anyDiffers = false;
    eqDsp.forEachEngine ([&] (const auto& engine) { anyDiffers = anyDiffers || differs (engine); });

    if (! anyDiffers)
        return;

    const juce::ScopedLock callbackLock (getCallbackLock());

    const auto apply = [legacy] (auto& network)
    {
        if (network.legacyAutoGain == legacy)
            return false;

        network.legacyAutoGain = legacy;

        if (! network.deferResponseUpdate)
            network.updateResponse();

        return true;
    };

    const auto applyToEngine = [&apply] (auto& engine)
    {
        {
            auto& live = engine.liveEngine;
            const RecursiveMutex::ScopedLock sl (live.designMutex);

            if (apply (live.designNetwork))
                live.dirty = true;
        }

        apply (engine.mainDesign);
        apply (engine.mainNetwork);
    };

    eqDsp.forEachEngine (applyToEngine);
    eqDsp.forEachSpareEngine (applyToEngine);
}

void SarnivoTemplateAudioProcessor::drawDualMonoSeed()
{
    dualMonoSeed = random.nextInt (dualMonoSeedRange);
}

//==============================================================================
juce::AudioProcessorEditor* SarnivoTemplateAudioProcessor::createEditor()
{
    return new SarnivoTemplateAudioProcessorEditor (*this, &smartPanelOpen);
}

juce::int32 SarnivoTemplateAudioProcessor::getAAXPluginIDForMainBusConfig (const juce::AudioChannelSet& mainInputLayout,
                                                                           const juce::AudioChannelSet& mainOutputLayout,
                                                                           bool idForAudioSuite) const
{
    struct Configuration
    {
        int inputs, outputs;
    };

    constexpr Configuration supported[] = { { 2, 2 }, { 1, 1 } };
    const juce::int32 base = idForAudioSuite ? fourCharacterCode ("jyaa") : fourCharacterCode ("jcaa");

    for (juce::int32 index = 0; index < (juce::int32) std::size (supported); ++index)
        if (mainInputLayout.size() == supported[index].inputs && mainOutputLayout.size() == supported[index].outputs)
            return base + index;

    return base - 1;
}

bool SarnivoTemplateAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto in0 = layouts.getChannelSet (true, 0);
    const auto out0 = layouts.getChannelSet (false, 0);
    const auto in1 = layouts.getChannelSet (true, 1);
    const bool singleInput = layouts.inputBuses.size() == 1;

    if (in0 == mono && out0 == mono)
        return singleInput || in1.isDisabled() || in1 == mono;

    if (in0 == stereo && out0 == stereo)
        return singleInput || in1.isDisabled() || in1 == mono || in1 == stereo;

    return false;
}
