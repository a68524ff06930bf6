#include "dsp/engine/EQEngine.h"

template <typename T>
EQEngine<T>::EQEngine()
{
    // The "Live" path holds a valid network and kernel from the start.
    liveEngine.prepare (44100.0);
    liveEngine.rebuild();
}

template <typename T>
EQEngine<T>::~EQEngine() = default;

template <typename T>
template <typename... Args>
void EQEngine<T>::designByQuality (void (LiveEngine<T>::*live) (Args...), void (EQFilterNetwork<T>::*main) (Args...), Args... args)
{
    if (quality == qualityLive)
        (liveEngine.*live) (args...);
    else
        (mainNetwork.*main) (args...);

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::setHighPass (bool on, int mode, double f)
{
    designByQuality (&LiveEngine<T>::setHighPass, &EQFilterNetwork<T>::designHighPass, on, mode, f / (double) factor);
}

template <typename T>
void EQEngine<T>::setLowPass (bool on, int mode, double f)
{
    designByQuality (&LiveEngine<T>::setLowPass, &EQFilterNetwork<T>::designLowPass, on, mode, f / (double) factor);
}

template <typename T>
void EQEngine<T>::setTilt (bool on, int type, double f, double gain)
{
    designByQuality (&LiveEngine<T>::setTilt, &EQFilterNetwork<T>::designTilt, on, type, f / (double) factor, gain);
}

template <typename T>
juce::String EQEngine<T>::takeExpressionError()
{
    return quality == qualityLive ? liveEngine.takeExpressionError() : mainNetwork.scope.takeError();
}

template <typename T>
void EQEngine<T>::raiseCurveFlags() noexcept
{
    responseCurvesOutOfDate = true;
    learnCurveOutOfDate = true;
}

template class EQEngine<double>;
template class EQEngine<S_Sample>;
