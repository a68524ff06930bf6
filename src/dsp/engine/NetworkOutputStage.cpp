#include "dsp/design/EQFilterNetwork.h"

template <typename T>
void EQFilterNetwork<T>::processOutStage (SampleBlock<T>&) noexcept
{
}

template void EQFilterNetwork<double>::processOutStage (SampleBlock<double>&) noexcept;
template void EQFilterNetwork<S_Sample>::processOutStage (SampleBlock<S_Sample>&) noexcept;
