#pragma once

#include "dsp/design/EQFilterNetwork.h"

/** The output stage followed by the EQ saturation on one block, bit for bit what
    processOutStage and then processEqSaturation give (meters included), in a single pass over
    the frames.

    Both stages are feedback loops that wait on their own previous frame (the EQ saturation's
    servo above all); run frame by frame side by side, the processor works on one while the other
    waits. The "Full" chain and the "Live" path call this wherever the two stages follow each
    other. */
template <typename T>
void processSaturationStages (EQFilterNetwork<T>& network,
                              SampleBlock<T>& block,
                              const SampleBlock<T>& boostDifference,
                              bool splitMade) noexcept;

