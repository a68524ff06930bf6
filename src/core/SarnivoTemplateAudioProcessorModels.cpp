// EQ model selection. A custom model is a set of custom settings of the model's name: an
// expression that replaces the built-in curve laws, and per band a frequency range, a gain range
// and snap maps that replace the band controls' own. The engines take the model and expression
// wherever the model parameter is applied. The ranges, which hosts convert every value with, follow
// the state the moment it changes, on whichever thread changes it; the snap maps, which only the
// editor reads and which allocate, follow on the message thread. A model a host changes during a
// real-time block is compiled and re-ranged on the message thread first (prepareModelForBlocks),
// which also makes the room every engine needs to take it: the model heard before plays until a
// later block hands the compiled text to the engines.

#include "core/SarnivoTemplateAudioProcessor.h"

#include "core/ProductParameters.h"
#include "dsp/design/OperatingLimits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace ProductParams;

namespace
{
/** A band's controls and what they are without a custom model. */
struct StandardBand
{
    const char* name; // in the custom keys
    int freqIndex;
    double minimumHz, maximumHz, defaultHz;
    const char* freqSnapMap;
    int gainIndex;
};

const StandardBand standardBands[] = {
    { "LOW", lowBandFreqParam, 30.0, 1000.0, 80.0, lowBandFreqSnapMap, lowBandGainParam },
    { "MID", midBandFreqParam, 100.0, 10000.0, 500.0, midBandFreqSnapMap, midBandGainParam },
    { "HIGH", highBandFreqParam, 500.0, 40000.0, 12000.0, highBandFreqSnapMap, highBandGainParam },
};

constexpr double standardGainMinimum = -18.0;
constexpr double standardGainMaximum = 18.0;
constexpr double standardGainDefault = 0.0;

constexpr int modelCount = 5;

/** A band's number and its frequency, gain, shape and bypass parameters. */
struct BandParameters
{
    int number;
    int indexes[4];
};

const BandParameters bandParameters[] = {
    { 0, { lowBandFreqParam, lowBandGainParam, lowBandShapeParam, lowBandBypassParam } },
    { 1, { midBandFreqParam, midBandGainParam, midBandShapeParam, midBandBypassParam } },
    { 2, { highBandFreqParam, highBandGainParam, highBandShapeParam, highBandBypassParam } },
};

/** A custom setting read as a number the way the framework reads it (text that is no number
    reads as 0; "inf" and "nan" read as such, for the caller to refuse). */
double readNumber (const juce::String& text)
{
    return text.getDoubleValue();
}

/** The snap-map texts of one band, read under the controller's lock. */
struct BandSnapTexts
{
    juce::String freq, gain;
};
} // namespace

//==============================================================================
void SarnivoTemplateAudioProcessor::makeCustomModelKeys()
{
    const auto& model = parameter (eqModelParam);

    for (int i = 0; i < modelCount; ++i)
    {
        const juce::String prefix = "CUSTOM_MODEL_" + model.valueToText (i) + "_";
        auto& keys = customModelKeys[(size_t) i];
        keys.expression = prefix + "EXPRESSION";

        for (int b = 0; b < 3; ++b)
        {
            const juce::String p = prefix + standardBands[b].name;
            auto& band = keys.bands[(size_t) b];
            band.freqMin = p + "_FREQ_MIN";
            band.freqMax = p + "_FREQ_MAX";
            band.freqDefault = p + "_FREQ_DEFAULT";
            band.freqSnapMap = p + "_FREQ_SNAPMAP";
            band.gainMin = p + "_GAIN_MIN";
            band.gainMax = p + "_GAIN_MAX";
            band.gainDefault = p + "_GAIN_DEFAULT";
            band.gainSnapMap = p + "_GAIN_SNAPMAP";
        }
    }
}

const SarnivoTemplateAudioProcessor::CustomModelKeys& SarnivoTemplateAudioProcessor::keysOfCurrentModel()
{
    return customModelKeys[(size_t) juce::jlimit (0, modelCount - 1, parameter (eqModelParam).getIntValue())];
}

bool SarnivoTemplateAudioProcessor::applyEqModel (const SettingsTarget& target)
{
    auto& model = parameter (eqModelParam);
    model.checkAndClearChanged (target.bitsTaken());
    const int m = juce::jlimit (0, modelCount - 1, model.getIntValue());
    const bool inUse = target.newSet == nullptr;

    // A host's automation of the model in a real-time block: what compiles and re-ranges is done
    // on the message thread first, while the old model plays.
    const bool realTime = isInsideRealtimeAudioCallback();
    juce::String expression;
    CompiledExpression::Ptr compiled;

    {
        // The controller's lock may be held across file I/O: never wait for it here.
        const RecursiveMutex::ScopedTryLock sl (paramController.getLock());

        if (sl.isLocked())
            expression = paramController.getParamManager().getCustomSetting (customModelKeys[(size_t) m].expression);

        if (! sl.isLocked() || (realTime && ! takePreparedModel (m, expression, target, compiled)))
        {
            model.setChanged (target.bitsTaken());
            return false;
        }

        // A host's automation of the model outside a real-time block reaches the parameter without
        // the controller: its ranges follow here, before the host's next value.
        if (inUse && ! realTime)
            applyCustomModelRanges();
    }

    if (! realTime)
        compiled = compileOffTheAudioThread (expression);

    // With a custom text, band values still on their way reach the engines before the text
    // does: it refuses a filter by keeping what the band had, and met at its former values (those
    // a restore or a host's block is replacing) a band would keep a filter its new values refuse.
    // The model is taken first among the values of a block, and "Live" designs its bands at its
    // next read, which its "eq" thread may make before the band values are applied. A built-in
    // model refuses nothing: its bands take the values with it, in one hand-over.
    if (inUse && expression.isNotEmpty())
        for (const auto& band : bandParameters)
            if (std::any_of (std::begin (band.indexes), std::end (band.indexes),
                             [this] (int index) { return parameter (index).hasChanged (Parameter::engineChange); }))
                updateBandFromParameters (band.number, band.indexes[0], band.indexes[1], band.indexes[2], band.indexes[3]);

    forEachEngineOf (target, [m, &compiled] (auto& engine) { engine.setCompiledModel (m, compiled); });

    // The bands are designed again under the new model.
    if (inUse)
        for (const auto& band : standardBands)
            parameter (band.freqIndex).setChanged (Parameter::engineChange);

    return true;
}

bool SarnivoTemplateAudioProcessor::takePreparedModel (int model, const juce::String& text, const SettingsTarget& target,
                                                       CompiledExpression::Ptr& compiled)
{
    if (rangedModel.load() == model)
    {
        if (text.isEmpty())
            return true;

        const std::unique_lock<std::mutex> lock (preparedModelLock, std::try_to_lock);

        if (lock.owns_lock() && preparedModel.text == text)
        {
            // An engine the message thread has not made room in yet (a set taken since, a scope
            // busy) waits for it with the rest.
            bool roomMade = true;
            forEachEngineOf (target, [&] (auto& engine) { roomMade = roomMade && engine.hasRoomForModel (*preparedModel.compiled); });

            if (roomMade)
            {
                compiled = preparedModel.compiled;
                return true;
            }
        }
    }

    messageThreadWork->ask (messageThreadWork->modelPending);
    return false;
}

CompiledExpression::Ptr SarnivoTemplateAudioProcessor::compileOffTheAudioThread (const juce::String& text)
{
    if (text.isEmpty())
        return {};

    {
        const std::lock_guard<std::mutex> lock (preparedModelLock);

        if (preparedModel.text == text)
            return preparedModel.compiled;
    }

    // Compiled holding no lock a block tries.
    auto compiled = CompiledExpression::compile (text);
    const std::lock_guard<std::mutex> lock (preparedModelLock);
    preparedModel = { text, compiled };
    return compiled;
}

void SarnivoTemplateAudioProcessor::prepareModelForBlocks()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::String text;

    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        text = paramController.getParamManager().getCustomSetting (keysOfCurrentModel().expression);
        applyCustomModelRanges();
    }

    if (const auto compiled = compileOffTheAudioThread (text))
        makeRoomForModel (*compiled);
}

void SarnivoTemplateAudioProcessor::makeRoomForModel (const CompiledExpression& compiled)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto makeRoom = [&compiled] (auto& engine) { engine.reserveRoomForModel (compiled); };

    // The set in use and the spare sets change only between blocks, under the callback lock. A
    // set offered is replaced under the refresh lock, which the "eq" thread may hold through a
    // rebuild: waited for here, the next block would wait behind it too, so it is only tried. An
    // engine left without room takes the model at a later round (takePreparedModel), the old
    // model playing on meanwhile.
    const juce::ScopedLock callbackLock (getCallbackLock());
    eqDsp.forEachEngine (makeRoom);
    eqDsp.forEachSpareEngine (makeRoom);

    const RecursiveMutex::ScopedTryLock refreshing (refreshThread.refreshLock);

    if (refreshing.isLocked())
        eqDsp.forEachOfferedEngine (makeRoom);
}

void SarnivoTemplateAudioProcessor::applyCustomModelRanges()
{
    const auto& manager = paramController.getParamManager();
    const int model = juce::jlimit (0, modelCount - 1, parameter (eqModelParam).getIntValue());
    const auto& keys = customModelKeys[(size_t) model];

    // A range in force stays until a model without one comes; one that does not make sense is
    // ignored. Frequencies map logarithmically, so theirs must lie above 0. What is left is
    // narrowed to what the engine runs, the default into the range.
    const auto applyRange = [] (Parameter& p, uint64_t& mask, uint64_t bit, const juce::String& minText, const juce::String& maxText,
                                double defaultValue, bool frequency, double standardMin, double standardMax, double standardDefault)
    {
        if (minText.isNotEmpty() && maxText.isNotEmpty())
        {
            double minimum = readNumber (minText);
            double maximum = readNumber (maxText);
            const bool usable = std::isfinite (minimum) && std::isfinite (maximum) && std::isfinite (defaultValue)
                             && minimum < maximum && (! frequency || minimum > 0.0);

            const double lowest = frequency ? operatingLimits::lowestBandHz : -operatingLimits::largestBandGainDb;
            const double highest = frequency ? operatingLimits::highestBandHz : operatingLimits::largestBandGainDb;
            minimum = juce::jlimit (lowest, highest, minimum);
            maximum = juce::jlimit (lowest, highest, maximum);

            // A range wholly beyond one end has nothing left.
            if (usable && minimum < maximum)
            {
                p.setRange (p.getDecimals(), true, minimum, maximum, juce::jlimit (minimum, maximum, defaultValue));
                mask |= bit;
            }
        }
        else if ((mask & bit) != 0)
        {
            p.setRange (p.getDecimals(), true, standardMin, standardMax, standardDefault);
            mask &= ~bit;
        }
    };

    for (int b = 0; b < 3; ++b)
    {
        const auto& band = standardBands[b];
        const auto& k = keys.bands[(size_t) b];
        const uint64_t bit = 1u << b;

        const double freqDefault = readNumber (manager.getCustomSetting (k.freqDefault));
        applyRange (parameter (band.freqIndex), customFreqRangeMask, bit, manager.getCustomSetting (k.freqMin),
                    manager.getCustomSetting (k.freqMax), freqDefault == 0.0 ? band.defaultHz : freqDefault, true,
                    band.minimumHz, band.maximumHz, band.defaultHz);
        applyRange (parameter (band.gainIndex), customGainRangeMask, bit, manager.getCustomSetting (k.gainMin),
                    manager.getCustomSetting (k.gainMax), readNumber (manager.getCustomSetting (k.gainDefault)), false,
                    standardGainMinimum, standardGainMaximum, standardGainDefault);
    }

    rangedModel = model;
    messageThreadWork->ask (messageThreadWork->snapMapsPending);
}

void SarnivoTemplateAudioProcessor::applyCustomModelSnapMaps()
{
    JUCE_ASSERT_MESSAGE_THREAD

    BandSnapTexts texts[3];

    {
        const RecursiveMutex::ScopedLock sl (paramController.getLock());
        const auto& manager = paramController.getParamManager();
        const auto& keys = keysOfCurrentModel();

        for (int b = 0; b < 3; ++b)
        {
            texts[b].freq = manager.getCustomSetting (keys.bands[(size_t) b].freqSnapMap);
            texts[b].gain = manager.getCustomSetting (keys.bands[(size_t) b].gainSnapMap);
        }
    }

    const auto applySnapMap = [this] (int index, uint64_t& mask, uint64_t bit, const juce::String& text, const char* standard)
    {
        if (text.isNotEmpty())
        {
            parameter (index).setSnapMap (text);
            mask |= bit;
        }
        else if ((mask & bit) != 0)
        {
            // The user's own "snap" entry, when there is one, still wins over the standard list.
            paramController.setSnapMapFromSettings (index, standard, true);
            mask &= ~bit;
        }
    };

    for (int b = 0; b < 3; ++b)
    {
        const auto& band = standardBands[b];
        const uint64_t bit = 1u << b;
        applySnapMap (band.freqIndex, customFreqSnapMask, bit, texts[b].freq, band.freqSnapMap);
        applySnapMap (band.gainIndex, customGainSnapMask, bit, texts[b].gain, bandGainSnapMap);
    }

    // The editor shows what depends on the model anew.
    parameter (eqModelParam).setChanged (Parameter::editorChange);
}

//==============================================================================
SarnivoTemplateAudioProcessor::MessageThreadWork::MessageThreadWork (SarnivoTemplateAudioProcessor& ownerToServe)
    : owner (ownerToServe), processor (&ownerToServe)
{
    // Without a message loop (a processor made for a test of its own) nothing would call it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        startTimerHz (timerHz);
}

SarnivoTemplateAudioProcessor::MessageThreadWork::~MessageThreadWork()
{
    stopTimer();
    cancelPendingUpdate();
}

void SarnivoTemplateAudioProcessor::MessageThreadWork::ask (std::atomic<bool>& flag)
{
    flag = true;

    // Only the owner asks, so it is alive; the lock is for runs, which may take long. Work posted
    // runs in its place among the messages; the timer runs only what the audio thread asked.
    if (owner.isInsideRealtimeAudioCallback())
        askedByAudioThread = true;
    else
        triggerAsyncUpdate();
}

void SarnivoTemplateAudioProcessor::MessageThreadWork::timerCallback()
{
    if (askedByAudioThread.exchange (false))
        handleAsyncUpdate();
}

void SarnivoTemplateAudioProcessor::MessageThreadWork::handleAsyncUpdate()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);

    if (processor == nullptr)
        return;

    if (modelPending.exchange (false))
        processor->prepareModelForBlocks();

    if (snapMapsPending.exchange (false))
        processor->applyCustomModelSnapMaps();

    if (qualityPending.exchange (false))
        processor->followQualityParameter();

    if (latencyPending.exchange (false))
        processor->reportLatencyOfSetToBeHeard();
}

void SarnivoTemplateAudioProcessor::MessageThreadWork::waitForRunInProgress()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
}

void SarnivoTemplateAudioProcessor::MessageThreadWork::detach()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    processor = nullptr;
    stopTimer();
    cancelPendingUpdate();
}
