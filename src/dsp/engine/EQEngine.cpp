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
void EQEngine<T>::setHighPass (bool on, int mode, double f)
{
    const double processingF = f / (double) factor;

    if (quality == qualityLive)
        liveEngine.setHighPass (on, mode, processingF);
    else
        mainNetwork.designHighPass (on, mode, processingF);

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::setLowPass (bool on, int mode, double f)
{
    const double processingF = f / (double) factor;

    if (quality == qualityLive)
        liveEngine.setLowPass (on, mode, processingF);
    else
        mainNetwork.designLowPass (on, mode, processingF);

    raiseCurveFlags();
}

template <typename T>
void EQEngine<T>::setTilt (bool on, int type, double f, double gain)
{
    const double processingF = f / (double) factor;

    if (quality == qualityLive)
        liveEngine.setTilt (on, type, processingF, gain);
    else
        mainNetwork.designTilt (on, type, processingF, gain);

    raiseCurveFlags();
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
