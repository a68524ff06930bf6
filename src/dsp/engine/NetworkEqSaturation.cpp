#include "dsp/design/EQFilterNetwork.h"

template <typename T>
void EQFilterNetwork<T>::processEqSaturation (SampleBlock<T>&, const SampleBlock<T>&, bool) noexcept
{
}

template void EQFilterNetwork<double>::processEqSaturation (SampleBlock<double>&, const SampleBlock<double>&, bool) noexcept;
template void EQFilterNetwork<S_Sample>::processEqSaturation (SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool) noexcept;
