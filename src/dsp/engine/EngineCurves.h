#pragma once

#include "dsp/design/FrequencyResponse.h"

#include <cstddef>
#include <vector>

/** The frequencies on which an engine's display curves are evaluated, each list with its
    FrequencyGrid at the engine's processing rate (the host rate times the oversampling factor):

      requested  the frequencies the editor last asked for (empty until it asks), at most
                 maxRequestedFrequencies
      learn      the analyser's 63 learn-grid frequencies
      display    the analyser's 400 display frequencies

    The grids are built by the engine's preparation. Room for the largest lists, and for the
    responses evaluated on them, is reserved at construction, so a later build of lists within
    those sizes, and every evaluation, allocates nothing.
*/
struct EngineCurves
{
    static constexpr size_t maxRequestedFrequencies = 512;
    static constexpr size_t numLearnFrequencies = 63;
    static constexpr size_t numDisplayFrequencies = 400;

    EngineCurves()
        : learnFrequencies (numLearnFrequencies, 0.0),
          displayFrequencies (numDisplayFrequencies, 0.0)
    {
        requestedFrequencies.reserve (maxRequestedFrequencies);
        requestedGrid.reserve (maxRequestedFrequencies);
        response.reserve (maxRequestedFrequencies);
        responseBeforeFilters.reserve (maxRequestedFrequencies);
        learnGrid.reserve (numLearnFrequencies);
        displayGrid.reserve (numDisplayFrequencies);
    }

    /** Builds the three grids from their lists at the processing rate. */
    void buildGrids (double processingRate)
    {
        requestedGrid.build (requestedFrequencies, processingRate);
        learnGrid.build (learnFrequencies, processingRate);
        displayGrid.build (displayFrequencies, processingRate);
    }

    std::vector<double> requestedFrequencies;
    FrequencyGrid requestedGrid;
    std::vector<double> learnFrequencies;
    FrequencyGrid learnGrid;
    std::vector<double> displayFrequencies;
    FrequencyGrid displayGrid;

    // Room for one evaluation on any of the grids: the whole response and the one before the
    // high- and low-pass.
    std::vector<Complex> response, responseBeforeFilters;
};
