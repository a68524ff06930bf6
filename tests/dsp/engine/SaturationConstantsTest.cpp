#include "dsp/engine/SaturationConstants.h"

#include <gtest/gtest.h>

namespace
{
TEST (SaturationConstants, AreTheComputedDoublesNotTheRoundedDecimals)
{
    EXPECT_EQ (nepersPerDecibel, 0.1151292546497023);

    // The doubles exp (dB x 0.1151292546497023) gives, written out: -80 dB is not 1e-4.
    EXPECT_EQ (saturationGainConstants.minus80Db, 9.999999999999991e-05);
    EXPECT_EQ (saturationGainConstants.minus20Db, 0.09999999999999998);
    EXPECT_EQ (saturationGainConstants.plus50Db, 316.22776601683825);
    EXPECT_EQ (saturationGainConstants.plus38Db, 79.4328234724282);
    EXPECT_EQ (saturationGainConstants.minus40Db, 0.009999999999999995);
}
} // namespace
