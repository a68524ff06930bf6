#pragma once

#include "dsp/design/CWeightingGrid.h"
#include "dsp/design/EQBandExpression.h"
#include "dsp/design/EQTypes.h"
#include "dsp/design/FilterSections.h"
#include "dsp/design/FrequencyResponse.h"
#include "dsp/design/HandOverRule.h"
#include "dsp/engine/NetworkSaturation.h"
#include "dsp/engine/SwitchFade.h"

#include <algorithm>
#include <cstdint>
#include <vector>

/** The complete equaliser of one engine at one processing rate.

    A plain record, compiled for `double` (mono engines) and `S_Sample` (stereo engine): T is only
    the type of the filter states; every coefficient, frequency and flag is the same in both.
    Holders: each engine's main network ("Full"/"Eco"), the four networks of the "Live" path and
    its rebuild snapshot, and the learn fit's private network.

    The designs write coefficients, flags and fade switches; the block processing writes filter
    states and fade positions; copyFrom carries a design from one network to another.

    A fade is a SwitchFade (its length and position) beside the switch it runs towards; the
    lengths come from prepare: 50 ms for the switches of the filters, the lag and auto gain, 20 ms
    for the hand-over from one design to another (a move, a band or the tilt switched).
    A gain that belongs to a design (the auto-gain factor) moves with that design's fade.

    Where the members are defined:
      EQFilterNetwork.cpp  construction, copyFrom, prepare, computeResponse, updateResponse
      EQBandDesign.cpp  selectModel, designBand, bellQ (the models' shelf laws: EQModelLaws.h;
                        the custom model's scope: EQBandExpression.h)
      EQPassFilterDesign.cpp  designHighPass, designLowPass
      EQTiltDesign.cpp  designTilt
      dsp/engine/NetworkBandStage.cpp  the band and tilt stage
      dsp/engine/NetworkFilterStage.cpp  high-/low-pass and auto gain, the lag, the "Eco" direct
                                         path and the "Full" chain
      dsp/engine/NetworkSaturationStages.cpp  the output stage's saturation models and the EQ
                                              saturation of boosts
      dsp/engine/NetworkSaturation.{h,cpp}  the saturation stages' fixed filters and state
      dsp/engine/NetworkReset.cpp  reset and copyStateFrom

    Thread safety: none of its own (only the scope has a lock). The holder serialises designs,
    processing and evaluation; the evaluation and updateResponse allocate nothing, so they may
    follow a design on the audio thread.
*/
template <typename T>
class EQFilterNetwork
{
public:
    EQFilterNetwork();
    ~EQFilterNetwork();

    EQFilterNetwork (const EQFilterNetwork&) = delete;
    EQFilterNetwork& operator= (const EQFilterNetwork&) = delete;

    /** Makes this network carry the other's design: coefficients, prototypes, switches, settings
        and the auto-gain factor, never filter states. A fade whose length differs lands at the
        end its switch selects; with an equal length its position is kept, so a running fade
        continues. Allocates nothing between networks prepared at the same rate. */
    EQFilterNetwork& copyFrom (const EQFilterNetwork& other);

    /** Sets the rate the network runs at (the host rate times baseRateDivisor), the two factors,
        the 50 ms fade lengths with every fade at rest, the saturation stages' fixed filters at
        stageOversampling times the rate, and the auto-gain response grid. A rate that is not
        finite and positive counts as 44100 Hz. Filter histories are left as they are. */
    void prepare (uint32_t baseRateDivisor, uint32_t stageOversampling, double rate);

    /** Puts the network at rest, as after preparation with zeros in every memory: every fade at
        the end its switch selects, the auto-gain ramp ended at the target factor, every filter
        history zero except the output stage's level filters and gain units, which rest at their
        steady state for a constant level of 1. Designs are kept. */
    void reset() noexcept;

    /** Takes over the other network's running state (filter histories, fade positions, the
        auto-gain ramp, the saturation stages' state), so that with the same design it goes on
        exactly where the other stands. copyFrom carries the design. */
    void copyStateFrom (const EQFilterNetwork& other) noexcept;

    /** The complex response of the network at every grid point into out (which must hold one
        element per point). out2, when given and not out itself, receives the response before the
        high- and low-pass (bands, tilt and auto-gain factor). The auto-gain factor is left out
        with skipAutoGain; analog evaluates the prototypes instead of the digital sections (the
        high-pass has no prototype and is taken digitally in both). The low-band lag, an all-pass,
        is not part of the response. Allocates nothing. */
    void computeResponse (const FrequencyGrid& grid,
                          std::vector<Complex>& out,
                          std::vector<Complex>* out2,
                          bool skipAutoGain,
                          bool analog) const;

    /** The same on raw arrays of n points (n at most the grid's size). */
    void computeResponse (const FrequencyGrid& grid,
                          Complex* out,
                          Complex* out2,
                          size_t n,
                          bool skipAutoGain,
                          bool analog) const;

    /** Recomputes autoGainFactor from the response on responseGrid while auto gain is on:
        1 / the C-weighted RMS of the bands and tilt (with legacyAutoGain, of the whole response).
        The bands' and tilt's measure is taken again only when what it reads has changed since
        this network's last one, or since measureTwin's: otherwise that one's factor, which the
        same arithmetic on the same coefficients would give bit for bit. Allocates nothing. */
    void updateResponse();

    /** Ends a design: updateResponse(), or with deferResponseUpdate the measure left for later
        (responseHeld). */
    void measureOrHoldResponse();

    /** The factor the auto-gain stage applies once at rest: autoGainFactor while auto gain is
        on, else 1. */
    double autoGainTarget() const noexcept { return autoGainOn ? autoGainFactor : 1.0; }

    /** The gain the auto-gain stage applies now: within its ramp, where the ramp stands. */
    double heardGain() const noexcept
    {
        const double r = gainFade.weight();
        return gainFade.restsAt (true) ? appliedGain : r * appliedGain + (1.0 - r) * previousGain;
    }

    //==============================================================================================
    // Designs, defined with the band, filter and tilt designs. Frequencies are normalised to
    // sampleRate, gains linear. Each ends with measureOrHoldResponse().

    /** Chooses the model the bands are designed under: builtInModel (0 to 4), or, when
        customText is not empty and compiles into the scope, the custom model (5) it describes.
        False when a text did not compile: its parse error then waits in the scope. The bands are
        not designed again here. Allocates (compiling). */
    bool selectModel (int builtInModel, const juce::String& customText);

    /** selectModel with the custom text compiled elsewhere (none: the built-in model). Allocates
        only to make room for an expression larger than the scope has held or reserved room for
        (EQBandExpression::reserveRoomFor). */
    bool selectCompiledModel (int builtInModel, const CompiledExpression::Ptr& custom);

    /** The other network's model, sharing its compiled custom model rather than compiling the
        text again (the parse error stays with the other network). */
    void selectModelOf (const EQFilterNetwork& other);

    /** Band 0 low, 1 mid, 2 high under the network's model, with the low band's lag. */
    void designBand (int band, int type, bool off, double f, double gain);
    /** The bands on in `next` that are off here, flat here and not there (bandsLeavingFlat), or
        whose design moves far from this one's to next's (another shape or model, more than an
        octave or 6 dB): taking next's design over, such a band starts from rest behind a
        cross-fade rather than with this one's state. */
    uint32_t bandsToRestart (const EQFilterNetwork& next) const noexcept;

    /** The bands flat here (standing still) that are on and not flat in `next`: taking next's
        design over, they start from rest. */
    uint32_t bandsLeavingFlat (const EQFilterNetwork& next) const noexcept;

    /** A move the new design should not take the old one's state over for: another shape or
        model, more than an octave, more than 6 dB. */
    static bool isFarMove (const BandParams& from, const BandParams& to, bool otherModel) noexcept;

    /** How long the design a host's ramp leaves runs on beside the new one (bands, filters). */
    static constexpr double rampBlendSeconds = 0.001;

    /** The longest a design from rest runs unheard before its hand-over begins: 150 ms, what
        the slowest band (a shelf at 10 Hz) takes. */
    uint32_t settleLimit() const noexcept { return (uint32_t) (0.15 * sampleRate); }

    /** How long the whole network, started from rest with its present designs, takes to settle
        (each design as its own start from rest is held back, BiquadCoefficients::framesToSettle),
        in host-rate frames: what a path coming in from rest must run unheard. */
    uint32_t hostFramesToSettleFromRest() const noexcept;

    /** A move no larger than one step of a host's ramp (a quarter of a dB, a 24th of an octave,
        the same shape): a design in the middle of its hand-over follows it in place. */
    static bool isRampStep (const BandParams& from, const BandParams& to) noexcept;

    /** The host's rate, where the lag and the "Eco" tilt run. */
    double hostSampleRate() const noexcept { return sampleRate / (double) std::max<uint32_t> (1, baseRateDivisor); }

    /** The bell quality of a built-in model at a linear gain. */
    static double bellQ (int model, double gain);
    void designHighPass (bool on, int mode, double f);
    void designLowPass (bool on, int mode, double f);
    void designTilt (bool on, int type, double f, double gain);

    //==============================================================================================
    // Processing stages, on one block of 1 to 32 frames at the network's rate, in place, on the
    // audio thread: no allocation, no lock. They write filter states only.

    /** The three bands and the tilt cascade. With EQ saturation on and a boosting band or tilt
        section, the boosting sections run first and what they added to the signal is written to
        boostDifference (same frame count), for the EQ saturation; splitMade tells whether that
        happened. With every band and the tilt off, block and states stay untouched. */
    void processBands (SampleBlock<T>& block, SampleBlock<T>& boostDifference, bool& splitMade) noexcept;

    /** The enabled band sections alone: no tilt, no boost split (the bands of the "Eco" path). */
    void processEnabledBands (SampleBlock<T>& block) noexcept;

    /** The tilt's single section, as "Eco" runs it at the host rate. */
    void processEcoTilt (SampleBlock<T>& block) noexcept;

    /** The output stage's saturation model at the saturation rate; "Linear" (or any value outside
        the models) leaves block and state untouched. */
    void processOutStage (SampleBlock<T>& block) noexcept;

    /** Saturates the boost difference that processBands split off for this block and adds the
        distortion residue to block; without a split nothing happens. */
    void processEqSaturation (SampleBlock<T>& block, const SampleBlock<T>& boostDifference, bool splitMade) noexcept;

    /** The last stage: high-pass, low-pass, auto gain. Every switch of the two filters (on/off and
        mode) is a 50 ms linear fade, and the auto-gain factor moves by a 50 ms ramp, except in a
        network with instantSwitching, where switches and the factor apply at once. */
    void processFilters (SampleBlock<T>& block) noexcept;

    /** The low band's lag, an all-pass cascade with a 50 ms on/off fade, at the host rate. */
    void processLag (SampleBlock<T>& block) noexcept;

    /** The light path of "Eco" at the processing rate: the bands, the high-pass and the low-pass
        with their fades, without tilt, saturation or auto gain. */
    void processBandsDirect (SampleBlock<T>& block) noexcept;

    /** The auto-gain factor alone, as "Eco" applies it at the host rate after its tilt (the
        "Full" chain applies it within processFilters). */
    void processAutoGain (SampleBlock<T>& block) noexcept;

    /** The "Full" chain on one block at the processing rate: bands and tilt, output stage, EQ
        saturation, high-/low-pass and auto gain. A new output model waits for the bands' and the
        tilt's hand-overs to end (NetworkSaturation::inputHandsOver). */
    void processChain (SampleBlock<T>& block) noexcept;

    /** A hand-over of a band or of the tilt runs (or holds a design back while it settles): what
        feeds the output stage is neither the old setting nor the new one. */
    bool bandsOrTiltHandOver() const noexcept;

    //==============================================================================================
    int32_t model = eqModelAmerican; // EQModel
    double sampleRate = 44100.0;
    EQBandExpression<T> scope;

    bool ecoMode = false;          // serves "Eco": tilt as one section at the host rate, steep LP of
                                   // second order, no lag
    bool instantSwitching = false; // fades jump to their ends, auto gain applies at once ("Live")
    bool legacyAutoGain = false;   // auto gain measures the whole response, filters included
    uint32_t baseRateDivisor = 1;  // sampleRate / host rate; the lag and the Eco tilt run at the host rate
    uint32_t stageOversampling = 1;

    SwitchFade hpFade { 1600, false }; // on/off: towards the filter while it is on
    bool hpOff = true;
    FirstAndSecondOrder<T> hpThirdOrder; // "Normal"
    SwitchFade hpModeFade { 1600, false }; // towards "Bump" while it is selected
    bool hpNormalMode = true;
    StateVariableSection<T> hpBumpSection; // "Bump"

    bool lpAnalogOn = false;  // read by the analog evaluation
    bool lpDigitalOn = false; // read by the digital evaluation and the processing
    SwitchFade lpFade { 1600, false }; // on/off: towards the filter while it is on
    bool lpOff = true;
    SwitchFade lpModeFade { 1600, false }; // towards "Steep" while it is selected
    bool lpSmoothMode = true;
    StateVariableFirstOrder<T> lpFirstOrder; // "Smooth"
    StateVariableSection<T> lpEcoSection;    // "Steep" in "Eco"
    FactoredThirdOrder<T> lpThirdOrder;      // "Steep" otherwise
    AnalogFirstOrder lpAnalogFirstOrder;
    std::vector<AnalogSection> lpAnalog; // prototype of "Steep": one section in "Eco", else two

    /** The paths of the high-pass ("Normal" first, "Bump" second) and of the low-pass ("Smooth"
        first, "Steep" second: of second order in "Eco"), as a design on its way out keeps them. */
    struct HighPassPaths
    {
        FirstAndSecondOrder<T> normal;
        StateVariableSection<T> bump;
    };

    struct LowPassPaths
    {
        StateVariableFirstOrder<T> smooth;
        StateVariableSection<T> eco;
        FactoredThirdOrder<T> steep;
    };

    /** A filter's former design after a move: the path that ran, copied with its state, runs on
        beside the new design while the fade hands over. After a far move (more than an octave)
        the new design starts from rest: taken over, the former state would drain through it as
        a thump. After a nearer one it goes on from the former state, and the fade hides the
        little that stirs up. A design from rest runs unheard until its start has died away
        (SwitchFade::holdFor), then fades in.

        One step of a host's ramp (a 24th of an octave) while no hand-over runs goes on from the
        former design's state at once, and the former design runs on beside it, on that same
        state, for rampBlendSeconds: under a deep cut the state is many times the output, and the
        new coefficients on it alone would step.

        A move asked for while the hand-over runs meets it as a band's does (BandFade): it
        replaces a design nothing of which has been heard yet, moves one a ramp's step away in
        place, and otherwise overtakes (a ramp's blend that a larger move meets becomes a whole
        hand-over): the path coming in, with its state, is frozen beside the
        outgoing one at the weight it reached, the two go out together, and the fade starts over
        towards the newest design (from the frozen path's state within an octave, else from rest).
        Only a move far from the newest design while a frozen path still fades out waits. */
    template <typename Paths>
    struct FilterMove
    {
        Paths outgoing;
        Paths frozen;              // an overtaken hand-over's incoming path, of the same mode,
        double frozenWeight = 0.0; // and its share of the side on its way out (0: none)
        bool secondPath = false; // the outgoing design is of the second path
        SwitchFade fade = SwitchFade::curvedFade (882, true); // towards the new design; at rest there
        double frequency = 0.0;  // where the filter was last designed while on
        double outgoingFrequency = 0.0; // where the outgoing design stands
    };

    FilterMove<HighPassPaths> hpMove;
    FilterMove<LowPassPaths> lpMove;
    uint32_t hpPathsInUse = 0, lpPathsInUse = 0; // bit 0 the first path, bit 1 the second: not at rest

    bool tiltOn = false;
    BiquadCascade<T> tiltSections; // 3 sections
    std::vector<AnalogSection> tiltAnalog;
    uint32_t tiltBoostMask = 0;
    bool tiltUnity = false;
    StateVariableSection<T> tiltEcoSection; // runs at the host rate
    AnalogSection tiltEcoAnalog;
    bool tiltEcoUnity = false; // the Eco tilt is 0 dB and left out

    BiquadCascade<T> bandSections; // low, mid, high
    std::vector<AnalogSection> bandAnalog;
    uint32_t bandAnalogMask = 0;   // band on, for the analog evaluation
    uint32_t bandEnableMask = 0;   // band processed, for the digital evaluation and the processing
    uint32_t bandBoostMask = 0;    // band on with a gain above 1
    uint32_t bandIdentityMask = 0; // band section exactly the identity: skipped everywhere
    uint32_t bandFlatMask = 0;     // band section within flatTolerance of flat, not the identity: left out of
                                   // the signal path, its state standing still (leaving it, it starts from rest)
    uint32_t bandPrototypeOnlyMask = 0; // bell at or above half the rate: its section passes the
                                        // signal through, its prototype stays in the analog target

    /** The band and tilt chain as it runs on one side of a hand-over: its sections with their
        states, which of them run, and the designs they hold (to judge how far a new one moves). */
    struct ChainSide
    {
        StateVariableSection<T> bands[3];
        StateVariableSection<T> tilt[3]; // the tilt cascade; "Eco" runs its tilt apart (TiltFade)
        uint32_t bandRun = 0;    // bands that filter (none on at the identity or flat)
        uint32_t bandFollow = 0; // bands on at the identity: their state follows the signal
        uint32_t bandBoost = 0;  // filtering bands that boost
        uint32_t tiltRun = 0;    // tilt sections that filter (none while off or at 0 dB)
        uint32_t tiltBoost = 0;  // filtering tilt sections that boost

        BandParams bandParams[3];
        int32_t bandModel[3] { -1, -1, -1 };
        uint32_t bandOn = 0;
        BandParams tiltParams;
        bool tiltOn = false, tiltFlat = false; // on; at 0 dB, where its sections are left out
    };

    /** The hand-over of the whole band and tilt chain from one design to another: the chain as
        it was heard runs on, with its states, beside the chain as designed now, and one fade mixes
        the two at the end of the chain. A fade inside the chain would be heard through whatever
        follows it there: an element fading ahead of a deep cut lets through, around the cut tone,
        what its fade adds beside it.

        An element that moves far (more than an octave or 6 dB, another shape or model), is
        switched on or leaves 0 dB starts from rest: the former state, taken over, would drain
        through it as a thump. After a nearer move it goes on from its state, and the fade hides
        the little that stirs up. A chain with an element from rest runs unheard on the signal until
        that start has died away (SwitchFade::holdFor); only then does the fade begin. A host
        ramp's step at rest blends over a millisecond only: under a deep cut the state is many
        times the output, and the new coefficients on it would still step.

        A change asked for while the hand-over runs meets it by one rule (handOver::meet): one
        that nothing of the new chain has been heard of yet simply changes it; a ramp's step moves
        it in place; a change that brings every element back to the chain on its way out turns
        the fade back where it stands; anything else starts a new hand-over from what is heard
        now. That mix (the new chain at the weight it had reached, the old one at the rest) is
        frozen and becomes the side on its way out, and the fade starts again towards the latest
        design. A far change while a frozen mix still goes out waits for the fade's end. */
    struct ChainFade
    {
        ChainSide outgoing, frozen;
        double frozenWeight = 0.0; // the share of `frozen` in the side on its way out (0: none)
        SwitchFade fade = SwitchFade::curvedFade (882, true); // towards the chain as designed; at rest there
        uint32_t clock = 0;        // frames run since the hand-over began
        uint32_t settledAt[4] {};  // when each element's start from rest has died away (bands, tilt)
    };

    ChainFade chainFade;
    int32_t bandModels[3] { -1, -1, -1 }; // the model each band was last designed under

    /** The chain's hand-over runs. */
    bool chainFading() const noexcept { return fadeFarMoves && ! chainFade.fade.restsAt (true); }

    /** The chain as it runs now, its states included, as a side of a hand-over. */
    void takeChainInto (ChainSide& side) const noexcept;

    bool fadeFarMoves = false;      // the engines' main networks ("Live" cross-fades whole networks)

    /** A design asked for while the section's own hand-over runs waits for that fade's end (the
        latest asked for wins): designed at once, it would change the design under the fade, in
        one sample. Only a switch turned back (on or off again, as designed) applies at once:
        its fade simply runs back from where it stands. */
    struct WaitingDesign
    {
        bool waiting = false;
        bool on = false;
        int type = 0;  // the band's shape, the tilt's type or the filter's mode
        double f = 0.0, gain = 1.0;
    };

    WaitingDesign waitingBands[3], waitingTilt, waitingHighPass, waitingLowPass;

    /** Designs the waiting designs whose fades have ended, at a block start. True when one was
        designed (the curves are then out of date). Allocates nothing. */
    bool applyWaitingDesigns();

    /** The hand-over of the "Eco" tilt, which runs apart from the bands at the host rate, as the
        chain's (ChainFade): a change during it starts from what is heard, the section that was
        coming in frozen beside the former one. */
    struct TiltFade
    {
        StateVariableSection<T> outgoing[3]; // the former cascade (the "Eco" tilt's in outgoing[0]),
        bool outgoingIsDry = true;           // or nothing: the tilt was off or at 0 dB
        uint32_t outgoingBoostMask = 0;      // the former cascade's boosting sections
        SwitchFade fade = SwitchFade::curvedFade (882, false); // towards the tilt while it is on
        BandParams params;                   // type, frequency and gain of the last design while on
        BandParams outgoingParams;           // those of the former cascade, when it is not dry

        StateVariableSection<T> frozen[3]; // an overtaken hand-over's incoming cascade,
        bool frozenIsDry = false;          // or nothing (it was at 0 dB or heading off),
        uint32_t frozenBoostMask = 0;      // its boosting sections,
        double frozenWeight = 0.0;         // and its share of the side on its way out (0: none)
        bool towardsDry = false;           // switched off during a hand-over: fading to the signal itself
    };

    TiltFade tiltFade;

    /** The end the tilt's fade runs towards is its cascade's (the block's): while it is on, or
        while it fades to the signal itself. */
    bool tiltFadeTowardsBlock() const noexcept { return tiltOn || tiltFade.towardsDry; }

    /** The "Eco" tilt's hand-over runs. */
    bool tiltFading() const noexcept { return fadeFarMoves && ecoMode && ! tiltFade.fade.restsAt (tiltFadeTowardsBlock()); }

    bool lagOn = false;
    SwitchFade lagFade { 1600, false }; // towards the lag while it is in effect
    bool lagInactive = true;
    BiquadCascade<T> lagSections; // two second-order all-passes

    NetworkSaturation<T> saturation;

    CWeightingGrid cWeighting;
    FrequencyGrid responseGrid; // the cWeighting frequencies at sampleRate, built by prepare
    bool analogResponse = false;      // the response is evaluated from the prototypes
    bool deferResponseUpdate = false; // designs leave autoGainFactor alone
    bool responseHeld = false;        // a design left autoGainFactor behind it (deferResponseUpdate)
    bool autoGainOn = false;
    double appliedGain = 1.0, previousGain = 1.0; // the ends of the auto-gain ramp
    double autoGainFactor = 1.0;
    SwitchFade gainFade { 1600, true }; // towards appliedGain

    /** Everything the measure of the bands and tilt reads, bit for bit: the rate (which builds the
        grid), the form of evaluation, and the coefficients of each section it multiplies in. */
    struct MeasureKey
    {
        static constexpr size_t capacity = 48;
        double values[capacity] {};
        size_t used = 0;
        bool complete = true; // false when more than capacity values were read: never matched

        void add (double v) noexcept;
        void add (const BiquadCoefficients& c) noexcept;
        void add (const AnalogSection& a) noexcept;
        bool matches (const MeasureKey& other) const noexcept;
    };

    /** The last measure taken (or shared) and what it read. */
    struct Measure
    {
        MeasureKey key;
        double factor = 1.0;
        bool valid = false;
    };

    Measure lastMeasure;

    // A network designed alongside this one, to the same settings and before it (an engine's
    // design record beside its main network): its last measure serves this one when both read
    // the same. Never copied.
    const EQFilterNetwork* measureTwin = nullptr;

    /** Where a fade of a "Full" network hands the level of its two designs' gains on to the
        auto-gain stage: one factor per frame of the block in process, while `tracked`. */
    struct GainTrack
    {
        double factors[SampleBlock<double>::maxFrames + 1];
        bool tracked = false;
    };

    GainTrack gainTrack;

    /** The track for a fade of this block, when it carries gains in a network whose auto-gain
        stage follows in the same block ("Full"); else nullptr, and the fade mixes at its gains. */
    double* gainTrackFor (const SwitchFade& fade, int frames) noexcept
    {
        if (ecoMode || ! fade.carriesGain())
            return nullptr;

        if (! gainTrack.tracked)
        {
            std::fill (gainTrack.factors, gainTrack.factors + frames, 1.0);
            gainTrack.tracked = true;
        }

        return gainTrack.factors;
    }

    /** Owed by the engine before the next block of an "Eco" network: the factor its decimator's
        history (between the bands at the processing rate and the tilt at the host rate) is to be
        scaled by, since a design moved the auto-gain factor; 1 when nothing is owed. */
    double decimatorScale = 1.0;

private:
    /** How a change of one element of the band and tilt chain (0-2 the bands, 3 the tilt), which
        leaves it on or off with the design `asked`, meets the chain's hand-over (ChainFade). */
    handOver::Meets meetChain (int element, bool on, const BandParams& asked, bool rampStep, bool nearMove) const noexcept;

    /** Every element of the chain, with `element` changed so, is at the design `side` holds. */
    bool chainReturnsTo (const ChainSide& side, int element, bool on, const BandParams& asked) const noexcept;

    /** Before a change of the chain's design: a new hand-over (a ramp's step blends briefly), an
        overtake of the running one, or a replacement of a chain nothing has been heard of. */
    void beginChainChange (handOver::Meets meets, bool rampStep) noexcept;

    /** A hand-over that stands at its start holds there until every element from rest has
        settled. */
    void holdChainUntilSettled() noexcept;

    /** The chain on its way out becomes the one designed (`leaving` goes out), the fade running
        back from where it stands. */
    void turnChainBack (ChainSide& leaving) noexcept;

    /** Every fade at the end its switch selects (the low-pass's as its on flag says), the
        auto-gain ramp ended. */
    void putFadesAtRest() noexcept;

    /** Where a design changes the signal, in the order of the stages. */
    enum class Stage
    {
        band0,
        band1,
        band2,
        tilt,
        highPass,
        lowPass
    };

    /** After a design at `stage`: the auto-gain factor it brings is heard with it. When the
        design started or steers a fade (`fade`, running towards the block when towardsBlock), the
        fade's departing side keeps the gain it was heard at (heardBefore): the old design at its
        old factor, the new at its new. Without a fade the design changes in one step, and so
        does its factor. */
    void carryAutoGain (Stage stage, double heardBefore, double targetBefore, SwitchFade* fade, bool towardsBlock) noexcept;

    /** In "Eco", whose auto gain follows the decimator and the tilt: scales every state the
        signal passes between `stage` and the auto-gain stage by the ratio of the old factor to
        the new, so that what is on its way there goes on at the level it was heard at. */
    void scaleStatesAfter (Stage stage, double ratio) noexcept;

    // Room for the auto-gain measurement, so updateResponse allocates nothing.
    std::vector<Complex> measuredResponse, measuredBeforeFilters;

    /** The bands and tilt at one grid point (without the auto-gain factor), and the high- and
        low-pass multiplied into h: computeResponse's two halves. */
    Complex bandsAndTiltAt (Complex z, double omega, bool analog) const noexcept;
    void applyFiltersAt (Complex& h, Complex z, double omega, bool analog) const noexcept;

    /** What the measure of the bands and tilt would read now. */
    MeasureKey measureKey() const noexcept;

    // Working blocks of the processing stages (one stage at a time uses them). Members rather than
    // locals, so that a block does not spend its time clearing samples it overwrites anyway.
    struct StageBuffers
    {
        SampleBlock<T> dry, boostDifference;
    };

    StageBuffers buffers;
};
