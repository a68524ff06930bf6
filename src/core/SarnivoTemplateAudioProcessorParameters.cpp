// Parameter application: the one place where parameter values become engine settings. The
// dispatcher calls parameterChanged for every parameter whose engine bit is set, always with the
// callback lock held, so no block is processed meanwhile.

#include "core/SarnivoTemplateAudioProcessor.h"

#include "core/ProductParameters.h"
#include "dsp/engine/SaturationConstants.h"

#include <cmath>

using namespace ProductParams;

namespace
{
/** dB from a linear gain (gainFromDecibels goes back). */
double decibelsFromGain (double gain) noexcept
{
    return std::log (gain) / nepersPerDecibel;
}

/** The output stage's drive for the linear "OUT Drive" gain. */
constexpr double driveScale = 1.995;

/** The band gains run from -18 to 18 dB; the calibration curves map that span linearly. */
constexpr double bandGainMinimumDb = -18.0;
constexpr double bandGainMaximumDb = 18.0;
} // namespace

void SarnivoTemplateAudioProcessor::markAllParametersChanged (uint32_t bits)
{
    auto& manager = paramController.getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
        manager.getParameter (i).setChanged (bits);
}

void SarnivoTemplateAudioProcessor::applyEverySettingNow()
{
    // A parameter can mark others as it is applied (the lag switch has its band designed anew):
    // the second pass takes what the first marked again.
    dispatchAllParameterChanges();
    dispatchAllParameterChanges();
}

void SarnivoTemplateAudioProcessor::markParametersMissedByNewEngines()
{
    auto& manager = paramController.getParamManager();

    // The marks now count from here: a set that took the settings before says nothing more.
    ++newEnginesRound;

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        auto& p = manager.getParameter (i);

        if (p.checkAndClearChanged (Parameter::newEnginesChange))
            p.setChanged (Parameter::engineChange);
    }
}

void SarnivoTemplateAudioProcessor::calibratedPair (int set, bool logarithmic, double value, double minimum, double maximum, double& first, double& second) const
{
    evaluateCalibrationSet (first, second, calibrationSets[(size_t) set], dualMonoSeed.load(), logarithmic, value, minimum, maximum);
}

//==============================================================================
SarnivoTemplateAudioProcessor::EngineSetting SarnivoTemplateAudioProcessor::engineSettingOf (int index) noexcept
{
    switch (index)
    {
        case bypassParam: return EngineSetting::forcedBypass;
        case eqSatParam: return EngineSetting::eqSaturation;
        case lowBandLagParam: return EngineSetting::lag;
        case eqModelParam: return EngineSetting::eqModel;

        case lowBandGainParam:
        case lowBandFreqParam:
        case lowBandShapeParam:
        case lowBandBypassParam: return EngineSetting::lowBand;

        case midBandGainParam:
        case midBandFreqParam:
        case midBandShapeParam:
        case midBandBypassParam: return EngineSetting::midBand;

        case highBandGainParam:
        case highBandFreqParam:
        case highBandShapeParam:
        case highBandBypassParam: return EngineSetting::highBand;

        case lpBypassParam:
        case lpFreqParam:
        case lpModeParam: return EngineSetting::lowPass;

        case hpBypassParam:
        case hpFreqParam:
        case hpModeParam: return EngineSetting::highPass;

        case tiltFreqParam:
        case tiltValueParam:
        case tiltBypassParam:
        case tiltTypeParam: return EngineSetting::tilt;

        case outSatModelParam:
        case outSatDriveParam: return EngineSetting::outputStage;

        case outGainParam:
        case autoGainParam: return EngineSetting::outputGain;

        default: return EngineSetting::count;
    }
}

bool SarnivoTemplateAudioProcessor::applyEngineSetting (EngineSetting setting, const SettingsTarget& target)
{
    switch (setting)
    {
        case EngineSetting::forcedBypass: applyForcedBypass (target); break;
        case EngineSetting::eqSaturation: applyEqSaturation (target); break;
        case EngineSetting::lag: applyLag (target); break;
        case EngineSetting::eqModel: return applyEqModel (target);
        case EngineSetting::lowBand: updateBandFromParameters (0, lowBandFreqParam, lowBandGainParam, lowBandShapeParam, lowBandBypassParam, target); break;
        case EngineSetting::midBand: updateBandFromParameters (1, midBandFreqParam, midBandGainParam, midBandShapeParam, midBandBypassParam, target); break;
        case EngineSetting::highBand: updateBandFromParameters (2, highBandFreqParam, highBandGainParam, highBandShapeParam, highBandBypassParam, target); break;
        case EngineSetting::lowPass: updateFilterFromParameters (lpFreqParam, lpBypassParam, lpModeParam, target); break;
        case EngineSetting::highPass: updateFilterFromParameters (hpFreqParam, hpBypassParam, hpModeParam, target); break;
        case EngineSetting::tilt: applyTilt (target); break;
        case EngineSetting::outputStage: applyOutputStage (target); break;
        case EngineSetting::outputGain: applyOutputGainAndAutoGain (target); break;
        case EngineSetting::count: break;
    }

    return true;
}

void SarnivoTemplateAudioProcessor::parameterChanged (int index)
{
    // The output peak restarts with every change the listener can hear.
    if (index != bypassParam)
        setData (resetOutputPeakCommand, {});

    const auto setting = engineSettingOf (index);

    if (setting != EngineSetting::count)
    {
        applyEngineSetting (setting, {});
        return;
    }

    switch (index)
    {
        case modeParam:
            applyChannelMode();
            break;

        case qualityParam:
            applyQualityParameter();
            break;

        case showFFTAnalyzerParam:
        {
            auto& analyser = parameter (showFFTAnalyzerParam);
            analyser.checkAndClearChanged (Parameter::engineChange);
            analyserMode = analyser.getIntValue();
            break;
        }

        default: // the editor's own parameters, and indexes outside the table
            break;
    }
}

void SarnivoTemplateAudioProcessor::applySettingsToNewSet (EQDsp::EngineSet& set)
{
    applySettingsToNewSets ({ &set });
}

void SarnivoTemplateAudioProcessor::applySettingsToNewSets (std::initializer_list<EQDsp::EngineSet*> sets)
{
    // Cleared before any value is read: a change from here on is applied again once the blocks
    // take a set, whichever value this reads. Once for all of them, so that they miss the same.
    auto& manager = paramController.getParamManager();

    for (int i = 0; i < manager.getParameterCount(); ++i)
        manager.getParameter (i).checkAndClearChanged (Parameter::newEnginesChange);

    const uint32_t round = ++newEnginesRound;

    for (auto* set : sets)
    {
        if (set == nullptr)
            continue;

        set->settingsRound = round;
        applySettingsTo (*set);
    }
}

void SarnivoTemplateAudioProcessor::applySettingsTo (EQDsp::EngineSet& set)
{
    const SettingsTarget target { &set };

    for (int s = 0; s < (int) EngineSetting::count; ++s)
        if (! applyEngineSetting ((EngineSetting) s, target))
            return;

    set.holdsSettings = true;
}

//==============================================================================
void SarnivoTemplateAudioProcessor::applyForcedBypass (const SettingsTarget& target)
{
    const bool bypassed = parameter (bypassParam).getBoolValue();
    forEachEngineOf (target, [bypassed] (auto& engine) { engine.setForcedBypass (bypassed); });
}

void SarnivoTemplateAudioProcessor::applyLag (const SettingsTarget& target)
{
    auto& lag = parameter (lowBandLagParam);
    lag.checkAndClearChanged (target.bitsTaken());
    const bool on = lag.getBoolValue();
    forEachEngineOf (target, [on] (auto& engine) { engine.setLagOn (on); });

    // The main networks take the lag with the low band's next design (a new set's bands are
    // designed after this).
    if (target.newSet == nullptr)
        parameter (lowBandFreqParam).setChanged (Parameter::engineChange);
}

void SarnivoTemplateAudioProcessor::applyEqSaturation (const SettingsTarget& target)
{
    const bool on = parameter (eqSatParam).getIntValue() != 0;
    forEachEngineOf (target, [on] (auto& engine) { engine.setEqSaturation (on); });
}

void SarnivoTemplateAudioProcessor::updateBandFromParameters (int band, int freqIndex, int gainIndex, int shapeIndex, int bypassIndex, const SettingsTarget& target)
{
    auto& frequency = parameter (freqIndex);
    auto& gain = parameter (gainIndex);
    auto& shape = parameter (shapeIndex);
    auto& bypass = parameter (bypassIndex);

    for (auto* p : { &frequency, &gain, &shape, &bypass })
        p->checkAndClearChanged (target.bitsTaken());

    const double rate = preparedSampleRate.load();
    const double hz = frequency.getProcessingValue();
    const double linearGain = gain.getProcessingValue();
    const int type = shape.getIntValue();
    const bool off = bypass.getBoolValue();

    if (target.newSet != nullptr || eqDsp.modeInUse() != channelDualMono)
    {
        forEachEngineOf (target, [&] (auto& engine) { engine.setBand (band, type, off, hz / rate, linearGain); });
        return;
    }

    // "Dual Mono*": each channel's gain and frequency through its own calibration curve.
    double gainDb[2], hzPair[2];
    calibratedPair (calibrationLowGain + 2 * band, false, decibelsFromGain (linearGain), bandGainMinimumDb, bandGainMaximumDb, gainDb[0], gainDb[1]);
    const auto range = frequency.getLimits(); // both ends of one range, whatever the message thread does
    calibratedPair (calibrationLowFrequency + 2 * band, true, hz, range.minimum, range.maximum, hzPair[0], hzPair[1]);

    const double gains[2] = { gainFromDecibels (gainDb[0]), gainFromDecibels (gainDb[1]) };

    if (eqDsp.monoInput.load())
    {
        eqDsp.mono1().setBand (band, type, off, 0.5 * (hzPair[0] + hzPair[1]) / rate, 0.5 * (gains[0] + gains[1]));
        return;
    }

    eqDsp.mono1().setBand (band, type, off, hzPair[0] / rate, gains[0]);
    eqDsp.mono2().setBand (band, type, off, hzPair[1] / rate, gains[1]);
}

void SarnivoTemplateAudioProcessor::updateFilterFromParameters (int freqIndex, int bypassIndex, int modeIndex, const SettingsTarget& target)
{
    auto& frequency = parameter (freqIndex);
    auto& bypass = parameter (bypassIndex);
    auto& mode = parameter (modeIndex);

    for (auto* p : { &frequency, &bypass, &mode })
        p->checkAndClearChanged (target.bitsTaken());

    const bool highPass = freqIndex == hpFreqParam;
    const double rate = preparedSampleRate.load();
    const double hz = frequency.getProcessingValue();
    const bool on = ! bypass.getBoolValue();
    const int filterMode = mode.getIntValue();

    const auto set = [highPass, on, filterMode] (auto& engine, double f)
    {
        if (highPass)
            engine.setHighPass (on, filterMode, f);
        else
            engine.setLowPass (on, filterMode, f);
    };

    if (target.newSet != nullptr || eqDsp.modeInUse() != channelDualMono)
    {
        forEachEngineOf (target, [&] (auto& engine) { set (engine, hz / rate); });
        return;
    }

    double hzPair[2];
    const auto range = frequency.getLimits(); // both ends of one range, whatever the message thread does
    calibratedPair (highPass ? calibrationHighPassFrequency : calibrationLowPassFrequency, true, hz, range.minimum, range.maximum, hzPair[0], hzPair[1]);

    if (eqDsp.monoInput.load())
    {
        set (eqDsp.mono1(), 0.5 * (hzPair[0] + hzPair[1]) / rate);
        return;
    }

    set (eqDsp.mono1(), hzPair[0] / rate);
    set (eqDsp.mono2(), hzPair[1] / rate);
}

//==============================================================================
void SarnivoTemplateAudioProcessor::applyTilt (const SettingsTarget& target)
{
    auto& frequency = parameter (tiltFreqParam);
    auto& value = parameter (tiltValueParam);
    auto& bypass = parameter (tiltBypassParam);
    auto& type = parameter (tiltTypeParam);

    for (auto* p : { &frequency, &value, &bypass, &type })
        p->checkAndClearChanged (target.bitsTaken());

    const double f = frequency.getProcessingValue() / preparedSampleRate.load();
    const double gain = value.getProcessingValue();
    const bool on = ! bypass.getBoolValue();
    const int tiltType = type.getIntValue();

    forEachEngineOf (target, [=] (auto& engine) { engine.setTilt (on, tiltType, f, gain); });
}

void SarnivoTemplateAudioProcessor::applyOutputStage (const SettingsTarget& target)
{
    // The drive belongs to its model: a new program's model and drive reach the network
    // together, so the model fades from the old one at its drive to the new one at its own.
    auto& model = parameter (outSatModelParam);
    auto& drive = parameter (outSatDriveParam);

    for (auto* p : { &model, &drive })
        p->checkAndClearChanged (target.bitsTaken());

    const int saturationModel = model.getIntValue();
    const double linearDrive = drive.getProcessingValue() * driveScale;

    forEachEngineOf (target, [=] (auto& engine)
    {
        engine.setOutputDrive (linearDrive);
        engine.setOutputStage (saturationModel);
    });
}

void SarnivoTemplateAudioProcessor::applyOutputGainAndAutoGain (const SettingsTarget& target)
{
    // Each keeps its own engine bit: the other one is applied again when its turn comes.
    const double gain = parameter (outGainParam).getProcessingValue();
    const bool autoGain = parameter (autoGainParam).getBoolValue();

    forEachEngineOf (target, [=] (auto& engine)
    {
        // The display's curves carry the output gain; the response measured for auto gain does
        // not, so only the switch itself measures it anew.
        if (engine.outputGain != gain)
        {
            engine.outputGain = gain;
            engine.raiseCurveFlags();
        }

        engine.setAutoGain (autoGain);
    });
}

void SarnivoTemplateAudioProcessor::applyChannelMode()
{
    eqDsp.channelMode = parameter (modeParam).getIntValue();
    followChannelMode();
}

void SarnivoTemplateAudioProcessor::followChannelMode()
{
    // The engines the new mode brings in start from rest and are heard only after every
    // parameter has reached them. While the old routing plays on, the blocks apply them a few at
    // a time (followNewEngineSettings); all at once they take several times a block's share, and
    // the rest of this block's dispatch leaves them to that. In "Live" the hand-over then waits
    // for the "eq" thread's design of all the round applied (one of part of it is never taken).
    // Taken at once (at rest, with mono input, or back to the routing in use, whose engines missed
    // what changed meanwhile), they are applied now.
    if (! eqDsp.beginRoutingChange())
        return;

    markAllParametersChanged (Parameter::engineChange);

    if (eqDsp.holdRoutingForSettings())
    {
        dispatchLimit = 0;
        return;
    }

    applyEverySettingNow();
}

void SarnivoTemplateAudioProcessor::applyQualityParameter()
{
    auto& quality = parameter (qualityParam);
    quality.checkAndClearChanged (Parameter::engineChange);

    if (getQualityToUse() == eqDsp.qualityAsked())
        return;

    // The engines for a new quality are built where no real-time block waits for them: here
    // before the first preparation and while rendering offline (the change then comes at this
    // block), else on the message thread, holding no lock a block takes. Parameters are applied
    // under the callback lock, even on the message thread, so it never builds them here.
    if (! isPrepared.load() || isNonRealtime())
    {
        setQuality (getQualityToUse());
        return;
    }

    // Asked before the first block since the preparation: the set made for it then takes over
    // here, however soon the host's blocks come. Only the message thread (a VST3 host's
    // controller) waits for the "eq" thread's round to do so: any other may be the audio thread
    // (an LV2 host hands its values over right before the block, a VST3 host with it).
    const bool mayWait = juce::MessageManager::existsAndIsCurrentThread() && ! isInsideRealtimeAudioCallback();
    bool taken = false;

    if (takeSpareQuality (getQualityToUse(), mayWait, taken))
    {
        if (taken)
            reportLatency ((int) eqDsp.getLatency());

        return;
    }

    // The "eq" thread held the refresh lock: the next dispatch, at the latest the first block's,
    // tries again while the spare set is there.
    if (eqDsp.hasSpareSet (getQualityToUse()))
    {
        quality.setChanged (Parameter::engineChange);
        return;
    }

    messageThreadWork->ask (messageThreadWork->qualityPending);
}
