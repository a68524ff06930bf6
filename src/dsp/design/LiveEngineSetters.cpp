#include "dsp/design/LiveEngine.h"

#include <cmath>

/*  The "Live" design setters: store, design into the design network, mark dirty. */

namespace
{
/** From this fraction of the rate up, a band is left to the correction kernel. */
constexpr double kernelOnlyFrequency = 0.39;
} // namespace

template <typename T>
void LiveEngine<T>::designStoredBand (int band)
{
    const auto& b = stored.bands[band];
    designNetwork.designBand (band, b.type, b.off, b.frequency, b.gain);

    if (designNetwork.model == eqModelCustom)
    {
        leaveUnplayableCustomBandsToKernel();
        return;
    }

    // Its digital section bends too far from the prototype up there: the band stays in the
    // target response and the kernel alone realises it.
    if (! b.off && b.frequency >= kernelOnlyFrequency)
        designNetwork.bandEnableMask &= ~(1u << band);
}

template <typename T>
void LiveEngine<T>::leaveUnplayableCustomBandsToKernel() noexcept
{
    // A custom model's filters need not lie near their band's frequency, and the kernel cannot draw
    // a narrow one: its bands keep their sections wherever they are set. Only a filter made at or
    // above half the rate, whose section is a constant, is left to the kernel: its section passes
    // the signal (a constant 0 would silence what the prototype passes below half the rate) and
    // its prototype stays in the target, as a built-in bell's does up there.
    auto& n = designNetwork;

    for (int k = 0; k < 3; ++k)
    {
        const uint32_t bit = 1u << k;
        auto& section = n.bandSections.sections[(size_t) k];
        const auto& prototype = n.bandAnalog[(size_t) k];
        const bool constant = section.b1 == 0.0 && section.b2 == 0.0 && section.minusA1 == 0.0 && section.minusA2 == 0.0;
        const bool shaped = prototype.num2 != 0.0 || prototype.num1 != 0.0 || prototype.den2 != 0.0 || prototype.den1 != 0.0;

        if ((n.bandAnalogMask & bit) == 0 || ! constant || ! shaped)
            continue;

        if (section.b0 == 0.0)
            section.setIdentity();

        if (section.isIdentity())
        {
            n.bandPrototypeOnlyMask |= bit;
            n.bandIdentityMask &= ~bit;
        }
    }
}

template <typename T>
void LiveEngine<T>::setBand (int band, int type, bool off, double f, double gain)
{
    if (band < 0 || band > 2)
        return;

    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.bands[band] = { off, type, f, gain };
    designStoredBand (band);
    bandsToDesign &= ~(1u << band);
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setModelExpression (int model, const juce::String& text)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    storeModel (model, text);
    designNetwork.selectModel (model, text);
    designBandsUnderNewModel();
}

template <typename T>
void LiveEngine<T>::setCompiledModelExpression (int model, const CompiledExpression::Ptr& custom)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    storeModel (model, custom != nullptr ? custom->source : juce::String());
    designNetwork.selectCompiledModel (model, custom);
    designBandsUnderNewModel();
}

template <typename T>
void LiveEngine<T>::storeModel (int model, const juce::String& text)
{
    stored.model = model;

    if (text != stored.expression)
        ++stored.expressionSerial;

    stored.expression = text;
}

template <typename T>
void LiveEngine<T>::designBandsUnderNewModel() noexcept
{
    // Designed with the values they have when the design is next read: band values that come
    // with the model (a restored state, a host's block) must not meet it at their former ones.
    // A custom model refuses a filter by keeping what the band had, and the band would have a
    // filter its new values refuse.
    bandsToDesign = 7u;
    dirty = true;
}

template <typename T>
void LiveEngine<T>::designWaitingBands()
{
    for (int band = 0; band < 3; ++band)
        if ((bandsToDesign & (1u << band)) != 0)
            designStoredBand (band);

    bandsToDesign = 0;
}

template <typename T>
void LiveEngine<T>::setHighPass (bool on, int mode, double f)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.highPassOn = on;
    stored.highPassMode = mode;
    stored.highPassFrequency = f;
    designNetwork.designHighPass (on, mode, f);
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setLowPass (bool on, int mode, double f)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.lowPassOn = on;
    stored.lowPassMode = mode;
    stored.lowPassFrequency = f;
    designNetwork.designLowPass (on, mode, f);

    // The low-pass stays in the target response; the kernel alone realises it.
    if (on)
        designNetwork.lpDigitalOn = false;

    dirty = true;
}

template <typename T>
void LiveEngine<T>::setTilt (bool on, int type, double f, double gain)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.tiltOn = on;
    stored.tiltType = type;
    stored.tiltFrequency = f;
    stored.tiltGain = gain;
    designNetwork.designTilt (on, type, f, gain);
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setLagOn (bool on)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.lagOn = on;
    designNetwork.lagOn = on;
    bandsToDesign |= 1u;
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setEqSaturation (bool on)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.eqSaturationOn = on;
    designNetwork.saturation.eqSaturationOn = on;
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setOutputStage (int model)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.outputModel = model;
    designNetwork.saturation.outputModel = model;
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setOutputDrive (double drive)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.outputDrive = drive;
    designNetwork.saturation.outputDrive = drive;
    dirty = true;
}

template <typename T>
void LiveEngine<T>::setAutoGain (bool on)
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    stored.autoGainOn = on;
    designNetwork.autoGainOn = on;

    if (! designNetwork.deferResponseUpdate)
        designNetwork.updateResponse();

    dirty = true;
}

template <typename T>
bool LiveEngine<T>::isRampStep (const LiveDesignValues& from, const LiveDesignValues& to) noexcept
{
    using Network = EQFilterNetwork<T>;
    const auto nearBy = [] (double a, double b, double decibels) { return std::abs (20.0 * std::log10 (b / a)) <= decibels; };
    const auto filterStep = [] (double a, double b) { return std::abs (std::log2 (b / a)) <= 1.0 / 24.0; };

    if (from.model != to.model || from.expressionSerial != to.expressionSerial || from.lagOn != to.lagOn
        || from.eqSaturationOn != to.eqSaturationOn || from.outputModel != to.outputModel || from.autoGainOn != to.autoGainOn
        || ! nearBy (from.outputDrive, to.outputDrive, 0.25))
        return false;

    for (int band = 0; band < 3; ++band)
    {
        const auto& a = from.bands[band];
        const auto& b = to.bands[band];

        if (a.off != b.off)
            return false;

        if (! a.off
            && (! Network::isRampStep ({ a.type, a.frequency, a.gain }, { b.type, b.frequency, b.gain })
                || (a.frequency >= kernelOnlyFrequency) != (b.frequency >= kernelOnlyFrequency)))
            return false;
    }

    // A tilt at 0 dB is left out: leaving it, it starts from rest as one switched on.
    if (from.tiltOn != to.tiltOn
        || (to.tiltOn
            && ((from.tiltGain == 1.0) != (to.tiltGain == 1.0)
                || ! Network::isRampStep ({ from.tiltType, from.tiltFrequency, from.tiltGain }, { to.tiltType, to.tiltFrequency, to.tiltGain }))))
        return false;

    if (from.highPassOn != to.highPassOn || (to.highPassOn && (from.highPassMode != to.highPassMode || ! filterStep (from.highPassFrequency, to.highPassFrequency))))
        return false;

    return from.lowPassOn == to.lowPassOn && (! to.lowPassOn || (from.lowPassMode == to.lowPassMode && filterStep (from.lowPassFrequency, to.lowPassFrequency)));
}

template <typename T>
juce::String LiveEngine<T>::takeExpressionError()
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    designWaitingBands();
    return designNetwork.scope.takeError();
}

template <typename T>
ExpressionError LiveEngine<T>::takeExpressionErrorRecord()
{
    const RecursiveMutex::ScopedLock designing (designMutex);
    designWaitingBands();
    return designNetwork.scope.takeErrorRecord();
}

// The class itself is instantiated with the rest of LiveEngine; these members are defined here.
template void LiveEngine<double>::designStoredBand (int);
template void LiveEngine<double>::designWaitingBands();
template ExpressionError LiveEngine<double>::takeExpressionErrorRecord();
template void LiveEngine<double>::leaveUnplayableCustomBandsToKernel() noexcept;
template void LiveEngine<double>::setBand (int, int, bool, double, double);
template void LiveEngine<double>::setModelExpression (int, const juce::String&);
template void LiveEngine<double>::setCompiledModelExpression (int, const CompiledExpression::Ptr&);
template void LiveEngine<double>::storeModel (int, const juce::String&);
template void LiveEngine<double>::designBandsUnderNewModel() noexcept;
template void LiveEngine<double>::setHighPass (bool, int, double);
template void LiveEngine<double>::setLowPass (bool, int, double);
template void LiveEngine<double>::setTilt (bool, int, double, double);
template void LiveEngine<double>::setLagOn (bool);
template void LiveEngine<double>::setEqSaturation (bool);
template void LiveEngine<double>::setOutputStage (int);
template void LiveEngine<double>::setOutputDrive (double);
template void LiveEngine<double>::setAutoGain (bool);
template juce::String LiveEngine<double>::takeExpressionError ();
template bool LiveEngine<double>::isRampStep (const LiveDesignValues&, const LiveDesignValues&) noexcept;
template bool LiveEngine<S_Sample>::isRampStep (const LiveDesignValues&, const LiveDesignValues&) noexcept;
template void LiveEngine<S_Sample>::designStoredBand (int);
template void LiveEngine<S_Sample>::designWaitingBands();
template ExpressionError LiveEngine<S_Sample>::takeExpressionErrorRecord();
template void LiveEngine<S_Sample>::leaveUnplayableCustomBandsToKernel() noexcept;
template void LiveEngine<S_Sample>::setBand (int, int, bool, double, double);
template void LiveEngine<S_Sample>::setModelExpression (int, const juce::String&);
template void LiveEngine<S_Sample>::setCompiledModelExpression (int, const CompiledExpression::Ptr&);
template void LiveEngine<S_Sample>::storeModel (int, const juce::String&);
template void LiveEngine<S_Sample>::designBandsUnderNewModel() noexcept;
template void LiveEngine<S_Sample>::setHighPass (bool, int, double);
template void LiveEngine<S_Sample>::setLowPass (bool, int, double);
template void LiveEngine<S_Sample>::setTilt (bool, int, double, double);
template void LiveEngine<S_Sample>::setLagOn (bool);
template void LiveEngine<S_Sample>::setEqSaturation (bool);
template void LiveEngine<S_Sample>::setOutputStage (int);
template void LiveEngine<S_Sample>::setOutputDrive (double);
template void LiveEngine<S_Sample>::setAutoGain (bool);
template juce::String LiveEngine<S_Sample>::takeExpressionError ();
