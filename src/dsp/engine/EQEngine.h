#pragma once

#include "dsp/design/EQFilterNetwork.h"
#include "dsp/design/EQTypes.h"
#include "dsp/design/LiveEngine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** One processing engine on sample type T (`double` for the mono engines, `S_Sample` for the
    stereo engine): everything one signal path needs at one sample rate and quality.

    Held here so far: the quality, the oversampling factor and rate, the main network of "Full"
    and "Eco", the "Live" path, the two curve flags, and the filter setters that route a design to
    the network of the engine's quality. The oversampling filters, delay lines, bypass fade,
    analyser, learn accumulator and output gain join them with the engine's preparation and
    processing.

    Threads: the setters run where parameters are applied (the audio thread at a block start, or
    another thread while the audio callback is held off). In "Full" and "Eco" they design the main
    network in place; in "Live" they go through the "Live" path's design lock, which the "eq"
    thread holds only for the short snapshot of a rebuild.
*/
template <typename T>
class EQEngine
{
public:
    /** Quality "Full", factor 1 at 44100 Hz; the "Live" path prepared at 44100 Hz with a kernel. */
    EQEngine();
    ~EQEngine();

    EQEngine (const EQEngine&) = delete;
    EQEngine& operator= (const EQEngine&) = delete;

    //==============================================================================================
    // Filter setters. f is normalised to the host rate; the setters divide it by the oversampling
    // factor. "Live" stores and designs through the "Live" path, the other qualities design the
    // main network. Each raises both curve flags. They allocate nothing.

    void setHighPass (bool on, int mode, double f);
    void setLowPass (bool on, int mode, double f);
    void setTilt (bool on, int type, double f, double gain);

    /** The custom model's error text of the network in use (the "Live" design network in "Live",
        else the main network), which is then cleared; empty when there is none. */
    juce::String takeExpressionError();

    /** Both curve flags: the display curves and the learn-grid curve are out of date. */
    void raiseCurveFlags() noexcept;

    //==============================================================================================
    int32_t quality = qualityFull; // QualityMode
    uint32_t factor = 1;           // oversampling factor of the main network: 1, 2 or 4
    double sampleRate = 44100.0;   // the host rate of the last preparation

    EQFilterNetwork<T> mainNetwork; // "Full" and "Eco"
    LiveEngine<T> liveEngine;       // "Live"

    // Raised by every filter setter and by the parameter application; read and cleared by the
    // data queries.
    std::atomic<bool> responseCurvesOutOfDate { false };
    std::atomic<bool> learnCurveOutOfDate { false };

private:
    /** The "Live" path's setter in "Live", else the main network's design; then the curve flags. */
    template <typename... Args>
    void designByQuality (void (LiveEngine<T>::*live) (Args...), void (EQFilterNetwork<T>::*main) (Args...), Args... args);
};

extern template class EQEngine<double>;
extern template class EQEngine<S_Sample>;
