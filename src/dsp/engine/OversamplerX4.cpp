#include "dsp/engine/OversamplerX4.h"

#include <algorithm>

template <typename T>
UpsamplerX4<T>::UpsamplerX4()
{
    longStage.design (345, 2.0);
    shortStage.design (47, 2.0);
}

template <typename T>
template <typename Stage>
void UpsamplerX4<T>::run (const T* input, T* output, int numFrames, Stage&& stage) noexcept
{
    while (numFrames > 0)
    {
        const int n = std::min (numFrames, framesPerStep);
        stage (longStage, input, twice, n);
        stage (shortStage, twice, output, 2 * n);
        input += n;
        output += 4 * n;
        numFrames -= n;
    }
}

template <typename T>
void UpsamplerX4<T>::upsample (const T* input, T* output, int numFrames) noexcept
{
    run (input, output, numFrames, [] (HalfBandFir<T>& f, const T* in, T* out, int n) noexcept { f.upsample (in, out, n); });
}

template <typename T>
void UpsamplerX4<T>::zeroStuff (const T* input, T* output, int numFrames) noexcept
{
    run (input, output, numFrames, [] (HalfBandFir<T>& f, const T* in, T* out, int n) noexcept { f.zeroStuff (in, out, n); });
}

template <typename T>
void UpsamplerX4<T>::reset() noexcept
{
    longStage.reset();
    shortStage.reset();
}

template <typename T>
void UpsamplerX4<T>::convertHistory (double evenScale) noexcept
{
    // The second stage takes the first stage's outputs in pairs, so its newest entry is always an
    // odd output: the even outputs sit at odd distances from it.
    auto& history = shortStage.polyphase;
    T* const newest = history.historyHead + history.position;

    for (uint32_t k = 0; k < history.historyLength; ++k)
        newest[k] = (k & 1u) != 0 ? newest[k] * evenScale : T();
}

template <typename T>
void UpsamplerX4<T>::historyToStuffed() noexcept
{
    convertHistory (2.0 / longStage.centreTap);
}

template <typename T>
void UpsamplerX4<T>::historyToInterpolated() noexcept
{
    convertHistory (longStage.centreTap / 2.0);
}

//==================================================================================================
template <typename T>
DownsamplerX4<T>::DownsamplerX4()
{
    longStage.design (345, 1.0);
    shortStage.design (47, 1.0);
}

template <typename T>
void DownsamplerX4<T>::downsample (const T* input, T* output, int numFrames) noexcept
{
    // The long stage takes the short stage's output one sample late: the carried sample, then all
    // of this step's output but its last, which is carried to the next step. Whole steps of 16
    // host-rate frames and shorter ones come out the same.
    while (numFrames > 0)
    {
        const int n = std::min (numFrames, framesPerStep);
        twice[0] = carried;
        shortStage.downsample (input, twice + 1, 2 * n);
        carried = twice[2 * n];
        longStage.downsample (twice, output, n);
        input += 4 * n;
        output += n;
        numFrames -= n;
    }
}

template <typename T>
void DownsamplerX4<T>::reset() noexcept
{
    longStage.reset();
    shortStage.reset();
    carried = T();
}

template class UpsamplerX4<double>;
template class UpsamplerX4<S_Sample>;
template class DownsamplerX4<double>;
template class DownsamplerX4<S_Sample>;
