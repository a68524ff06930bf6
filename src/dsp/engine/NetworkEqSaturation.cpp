#include "dsp/design/EQFilterNetwork.h"
#include "dsp/engine/SaturationConstants.h"
#include "dsp/engine/SaturationMath.h"
#include "dsp/engine/SaturationMeter.h"
#include "dsp/engine/SectionProcessing.h"

#include <algorithm>

/*  The EQ saturation: only what the boosting sections added to the signal (the boost difference)
    goes through the saturation polynomial, and only the distortion it makes, the residue, is
    added to the signal. Cuts and unboosted material pass linearly. */

template <typename T>
void EQFilterNetwork<T>::processEqSaturation (SampleBlock<T>& block,
                                              const SampleBlock<T>& boostDifference,
                                              bool splitMade) noexcept
{
    if (! splitMade)
        return;

    auto& s = saturation;
    const int count = std::min (block.count, boostDifference.count);
    const double k = s.outputDrive / saturationGainConstants.plus50Db;
    const T kk (k);
    T servo = s.eqServo;

    SampleBlock<T> residue;
    residue.count = count;

    // The servo follows the slow part of the saturator's output, so the polynomial works on the
    // difference without its content below about 2 Hz and its asymmetry makes no offset.
    for (int i = 0; i < count; ++i)
    {
        const T u = boostDifference[i] * k;
        const T p = saturationPolynomial (u - servo);
        servo = servo + p * s.servoRate;
        residue[i] = (p - u) / kk;
    }

    s.eqServo = servo;
    processSection (s.eqResidueHighPass, residue);

    for (int i = 0; i < count; ++i)
        block[i] = block[i] + residue[i];

    updateSaturationMeter (s.eqSaturationMeter, boostDifference, residue, s.meterRelease);
}

template void EQFilterNetwork<double>::processEqSaturation (SampleBlock<double>&, const SampleBlock<double>&, bool) noexcept;
template void EQFilterNetwork<S_Sample>::processEqSaturation (SampleBlock<S_Sample>&, const SampleBlock<S_Sample>&, bool) noexcept;
