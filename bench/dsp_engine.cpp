#include "DspScenario.h"

#include "dsp/engine/EQDsp.h"
#include "platform/InstructionForms.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
 #include <xmmintrin.h>
#endif

/*  The whole engine as the processor's audio callback runs it: host blocks of 512 or 64 stereo
    frames, cut into chunks of 32, through EQDsp::process in a channel mode, with flush-to-zero
    and denormals-are-zero on as the callback sets them. The scenario of the speed targets: a
    30 Hz high-pass, a +6 dB low shelf at 100 Hz, a +4 dB bell at 1 kHz and a +6 dB high shelf at
    10 kHz, auto gain off, designed through each engine's own design path.

    Counters, from the thread's CPU time: "ns_per_frame" is the time of one stereo host frame
    (both channels); "x_realtime" the audio seconds processed per CPU second; "target_x" the
    real-time factor of the speed targets (0 where they set none); "of_target" x_realtime as a
    share of target_x (1.10: 10 % ahead of the target, 0.90: missed by 10 %; 0 without a target).

    The engine runs the instruction form chosen at load (the header's "instruction_form" line).
    FERROWIN_INSTRUCTION_FORM=portable or =avx2 in the environment runs the portable form or the
    wide form without its AVX-512 loops instead, to measure what other processors get; the
    targetsInEachForm rows run the targets' scenarios in every form the processor has, labelled. */

namespace
{
enum Saturation
{
    saturationOff = 0,   // output stage "Linear", EQ Sat off
    silkyWithEqSat = 1,  // output stage "Silky", EQ Sat on
    toasted = 2          // output stage "Toasted", EQ Sat off
};

enum Signal
{
    noise = 0,
    silenceAfterNoise = 1,        // a quarter second of noise, then four seconds of digital silence
    silenceWithoutFlushToZero = 2 // the same, the engine left to denormals
};

double gainOf (double db) { return std::pow (10.0, db / 20.0); }

/** Flush-to-zero and denormals-are-zero for the scope, as the processor's audio callback sets
    them around every block. */
class ScopedFlushToZero
{
public:
    explicit ScopedFlushToZero (bool on)
    {
#if defined(__SSE__) || defined(_M_X64)
        previous = _mm_getcsr();
        if (on)
            _mm_setcsr (previous | 0x8040u);
#else
        (void) on;
#endif
    }

    ~ScopedFlushToZero()
    {
#if defined(__SSE__) || defined(_M_X64)
        _mm_setcsr (previous);
#endif
    }

private:
    unsigned previous = 0;
};

/** The scenario's bands and high-pass, and a saturation setting, on one engine; with
    tiltAtZero, the tilt on at 0 dB as well, as the product starts. */
template <typename T>
void designScenario (EQEngine<T>& engine, int saturation, double midGainDb = 4.0, bool tiltAtZero = false)
{
    const double rate = engine.sampleRate;
    const double bands[3][3] = { { 100.0, 6.0, 0 }, { 1000.0, midGainDb, 0 }, { 10000.0, 6.0, 0 } };

    for (int b = 0; b < 3; ++b)
    {
        if (engine.quality == qualityLive)
            engine.liveEngine.setBand (b, 0, false, bands[b][0] / rate, gainOf (bands[b][1]));
        else
            engine.mainNetwork.designBand (b, 0, false, bands[b][0] / engine.getProcessingRate(), gainOf (bands[b][1]));
    }

    engine.setHighPass (true, highPassNormal, 30.0 / rate);

    if (tiltAtZero)
        engine.setTilt (true, tiltNormal, 650.0 / rate, 1.0);

    for (auto* network : { &engine.mainNetwork, &engine.liveEngine.designNetwork })
    {
        network->saturation.outputModel = saturation == silkyWithEqSat ? saturationSilky : (saturation == toasted ? saturationToasted : saturationLinear);
        network->saturation.eqSaturationOn = saturation == silkyWithEqSat;
        network->saturation.outputDrive = NetworkSaturation<T>::driveForDecibels (6.0);
    }

    engine.liveEngine.dirty = true;
}

template <typename Visit>
void forEachEngineInUse (EQDsp& dsp, Visit&& visit)
{
    switch (dsp.channelMode.load())
    {
        case channelStereo:   visit (dsp.stereoEngine()); break;
        case channelDualMono: visit (dsp.mono1()); visit (dsp.mono2()); break;
        default:              visit (dsp.mono1()); break;
    }
}

/** A DSP prepared for a quality, rate and channel mode, the scenario designed into the engines
    in use, reset, and run for a second so that every fade has ended. */
std::unique_ptr<EQDsp> scenarioDsp (QualityMode quality, double rate, ChannelMode mode, int saturation, bool tiltAtZero = false)
{
    auto dsp = std::make_unique<EQDsp>();
    dsp->channelMode = mode;

    dsp->forEachEngine ([&] (auto& engine) { engine.quality = quality; });
    dsp->forEachEngine ([] (auto& engine) { engine.bypassState = false; });
    dsp->prepare (rate);
    forEachEngineInUse (*dsp, [saturation, tiltAtZero] (auto& engine) { designScenario (engine, saturation, 4.0, tiltAtZero); });
    dsp->reset();
    return dsp;
}

/** The input: one second of stereo noise, or noise followed by silence. */
std::vector<S_Sample> inputSignal (double rate, int signal)
{
    const size_t noiseFrames = (size_t) (signal == noise ? rate : 0.25 * rate);
    const size_t total = (size_t) (signal == noise ? rate : 4.25 * rate);
    auto x = noiseSignal<S_Sample> (noiseFrames, 3);
    x.resize (total);
    return x;
}

/** Processes host blocks of `hostBlock` frames from a looping input, in chunks of 32. */
class HostBlockRunner
{
public:
    HostBlockRunner (EQDsp& d, std::vector<S_Sample> in, int blockFrames) : dsp (d), input (std::move (in)), hostBlock (blockFrames) {}

    void runBlock() noexcept
    {
        for (int done = 0; done < hostBlock;)
        {
            SampleBlock<S_Sample> chunk;
            chunk.count = std::min (SampleBlock<S_Sample>::maxFrames, hostBlock - done);

            for (int i = 0; i < chunk.count; ++i)
            {
                chunk[i] = input[position];
                position = position + 1 == input.size() ? 0 : position + 1;
            }

            dsp.process (chunk, false, analyserFeedNothing, &peak);
            benchmark::DoNotOptimize (chunk.frames);
            done += chunk.count;
        }
    }

    size_t getPosition() const noexcept { return position; }

private:
    EQDsp& dsp;
    std::vector<S_Sample> input;
    int hostBlock;
    size_t position = 0;
    double peak = 0.0;
};

double targetFor (QualityMode quality, int hostBlock, double rate, int saturation, ChannelMode mode)
{
    if (rate != 48000.0 || mode != channelStereo)
        return 0.0;

    switch (quality)
    {
        case qualityFull: return saturation == silkyWithEqSat && hostBlock == 512 ? 150.0 : 0.0;
        case qualityEco:  return saturation == saturationOff && hostBlock == 512 ? 400.0 : 0.0;
        case qualityLive: return saturation == saturationOff ? (hostBlock == 512 ? 400.0 : 200.0) : 0.0;
        default:          return 0.0;
    }
}

/** CPU time of the calling thread, in seconds. */
double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** The table's columns from the CPU time the host blocks took. */
void setCounters (benchmark::State& state, double seconds, int hostBlock, double rate, double target)
{
    const double frames = (double) state.iterations() * hostBlock;
    const double realTime = frames / rate / seconds;
    state.counters["ns_per_frame"] = 1e9 * seconds / frames;
    state.counters["x_realtime"] = realTime;
    state.counters["target_x"] = target;
    state.counters["of_target"] = target > 0.0 ? realTime / target : 0.0;
}

/** The form asked for in the environment, named in the output's header. */
struct InstructionFormForTheRun
{
    InstructionFormForTheRun()
    {
        const char* asked = std::getenv ("FERROWIN_INSTRUCTION_FORM");

        // Static initialisers run in no fixed order: the choice is made here, whatever the
        // library's own choice at load would be (the same, without the variable).
        if (asked != nullptr && std::strcmp (asked, "portable") == 0)
            chooseInstructionForm (InstructionForm::portable);
        else
            chooseInstructionForm (InstructionForm::wide, asked == nullptr || std::strcmp (asked, "avx2") != 0);

        benchmark::AddCustomContext ("instruction_form", ! wideFormChosen() ? "portable"
                                                         : (wide512Chosen() ? "wide (AVX2 + FMA, AVX-512 loops)" : "wide (AVX2 + FMA)"));
    }
};

const InstructionFormForTheRun instructionFormForTheRun;

/** The engine on one scenario, timed. */
void runScenario (benchmark::State& state, QualityMode quality, double rate, int saturation, ChannelMode mode, int hostBlock, int signal,
                  bool tiltAtZero = false)
{
    auto dsp = scenarioDsp (quality, rate, mode, saturation, tiltAtZero);
    HostBlockRunner runner (*dsp, inputSignal (rate, signal), hostBlock);
    ScopedFlushToZero flushToZero (signal != silenceWithoutFlushToZero);

    // Past every fade and the "Live" take-over; the silence cases start with their noise burst.
    for (int i = 0; i < (int) (rate / hostBlock) / 4; ++i)
        runner.runBlock();

    const double start = threadSeconds();

    for (auto _ : state)
        runner.runBlock();

    setCounters (state, threadSeconds() - start, hostBlock, rate, signal == noise ? targetFor (quality, hostBlock, rate, saturation, mode) : 0.0);
}

/** Arguments: quality, host rate, saturation, channel mode, host block, signal. */
void engineRun (benchmark::State& state)
{
    runScenario (state, (QualityMode) state.range (0), (double) state.range (1), (int) state.range (2), (ChannelMode) state.range (3),
                 (int) state.range (4), (int) state.range (5));
}

/** The targets' rows with the tilt on at 0 dB, as the product starts (a tilt left at its
    default must cost nothing). Arguments: quality, saturation. */
void withTheTiltAtZero (benchmark::State& state)
{
    runScenario (state, (QualityMode) state.range (0), 48000.0, (int) state.range (1), channelStereo, 512, noise, true);
}

enum Form
{
    portableForm = 0,
    avx2Form = 1,
    avx512Form = 2
};

/** Runs the scope in one instruction form and goes back to the run's own form afterwards. */
class ScopedForm
{
public:
    explicit ScopedForm (int form) : wide (wideFormChosen()), wide512 (wide512Chosen())
    {
        const auto asked = form == portableForm ? InstructionForm::portable : InstructionForm::wide;
        had = chooseInstructionForm (asked, form == avx512Form) && (form != avx512Form || wide512Chosen());
    }

    ~ScopedForm() { chooseInstructionForm (wide ? InstructionForm::wide : InstructionForm::portable, wide512); }

    bool had = false;

private:
    bool wide, wide512;
};

/** The targets' rows (48 kHz stereo, host blocks of 512, noise) in each instruction form in one
    table, whatever form the run chose. Arguments: quality, saturation, form (0 portable, 1 AVX2,
    2 AVX2 with the AVX-512 loops; a form the processor lacks is skipped). */
void targetsInEachForm (benchmark::State& state)
{
    const int form = (int) state.range (2);
    const ScopedForm scoped (form);

    if (! scoped.had)
    {
        state.SkipWithError ("this processor lacks the form");
        return;
    }

    state.SetLabel (form == portableForm ? "portable" : (form == avx2Form ? "AVX2" : "AVX-512 loops"));
    runScenario (state, (QualityMode) state.range (0), 48000.0, (int) state.range (1), channelStereo, 512, noise);
}

/** "Live" with a parameter change every 50 ms of audio: the audio thread designs the change, the
    "eq" thread's rebuild (its time left out: another thread's work) installs it, and the audio thread
    takes it over with its 20 ms cross-fade. */
void liveWithParameterChanges (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int hostBlock = (int) state.range (1);
    auto dsp = scenarioDsp (qualityLive, rate, channelStereo, saturationOff);
    HostBlockRunner runner (*dsp, inputSignal (rate, noise), hostBlock);
    ScopedFlushToZero flushToZero (true);

    const double changeEvery = 0.05 * rate;
    double untilChange = changeEvery;
    int change = 0;

    double eqThreadSeconds = 0.0;
    const double start = threadSeconds();

    for (auto _ : state)
    {
        untilChange -= hostBlock;

        if (untilChange <= 0.0)
        {
            untilChange += changeEvery;
            designScenario (dsp->stereoEngine(), saturationOff, (++change % 2 == 0) ? 4.0 : 5.0);

            const double rebuildStart = threadSeconds();
            dsp->refresh();
            eqThreadSeconds += threadSeconds() - rebuildStart;
        }

        runner.runBlock();
    }

    setCounters (state, threadSeconds() - start - eqThreadSeconds, hostBlock, rate, hostBlock == 512 ? 400.0 : 200.0);
}

/** One of the two settings the worst case swaps between at every block: each element is far
    from its place in the other (bands two octaves and 24 dB apart, the tilt 8 dB, the filters
    more than three octaves, another output model). */
void poseFarSetting (EQEngine<S_Sample>& engine, int pose)
{
    const double rate = engine.sampleRate;
    const double bandHz[2][3] = { { 100.0, 1000.0, 10000.0 }, { 400.0, 4000.0, 2500.0 } };
    const double bandDb[2][3] = { { 12.0, -12.0, 12.0 }, { -12.0, 12.0, -12.0 } };

    for (int b = 0; b < 3; ++b)
        engine.setBand (b, 0, false, bandHz[pose][b] / rate, gainOf (bandDb[pose][b]));

    engine.setTilt (true, tiltNormal, (pose == 0 ? 650.0 : 2600.0) / rate, gainOf (pose == 0 ? 4.0 : -4.0));
    engine.setHighPass (true, highPassNormal, (pose == 0 ? 30.0 : 300.0) / rate);
    engine.setLowPass (true, lowPassSmooth, (pose == 0 ? 20000.0 : 2000.0) / rate);
    engine.setOutputStage (pose == 0 ? saturationSilky : saturationToasted);
}

/** A share of the sorted times: the one below which `share` of them lie. */
double sortedShare (const std::vector<double>& sorted, double share)
{
    return sorted[std::min (sorted.size() - 1, (size_t) (share * (double) sorted.size()))];
}

/** The worst case of changes: every band, the tilt, both filters and the output model moved far
    at the start of every host block, each block designing them as the processor's would, in
    "Full" with "Silky" and EQ saturation, against the same engine left at the first setting.
    Each host block's CPU time (the thread's), in µs: "steady_median" and "steady_max" at rest,
    "moving_median", "moving_p99" and "moving_max" under the moves; "block_us" is the block's
    duration, "p99_of_block" moving_p99 over it (the aim: under 0.5 at 192 kHz with blocks of
    64), "p99_of_steady" moving_p99 over steady_median. Arguments: rate, host block. */
void everyElementMovedFarEveryBlock (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int hostBlock = (int) state.range (1);
    auto dsp = scenarioDsp (qualityFull, rate, channelStereo, silkyWithEqSat);
    auto& engine = dsp->stereoEngine();
    engine.setEqSaturation (true);
    poseFarSetting (engine, 0);
    dsp->reset();
    HostBlockRunner runner (*dsp, inputSignal (rate, noise), hostBlock);
    ScopedFlushToZero flushToZero (true);
    const int blocks = (int) state.max_iterations;

    for (int i = 0; i < (int) (rate / hostBlock); ++i)
        runner.runBlock();

    std::vector<double> steady, moving;
    steady.reserve ((size_t) blocks);
    moving.reserve ((size_t) blocks);

    for (int i = 0; i < blocks; ++i)
    {
        const double start = threadSeconds();
        runner.runBlock();
        steady.push_back (1e6 * (threadSeconds() - start));
    }

    int pose = 0;

    for (auto _ : state)
    {
        const double start = threadSeconds();
        pose = 1 - pose;
        poseFarSetting (engine, pose);
        runner.runBlock();
        moving.push_back (1e6 * (threadSeconds() - start));
    }

    std::sort (steady.begin(), steady.end());
    std::sort (moving.begin(), moving.end());
    const double blockMicroseconds = 1e6 * hostBlock / rate;
    state.counters["steady_median"] = sortedShare (steady, 0.5);
    state.counters["steady_max"] = steady.back();
    state.counters["moving_median"] = sortedShare (moving, 0.5);
    state.counters["moving_p99"] = sortedShare (moving, 0.99);
    state.counters["moving_max"] = moving.back();
    state.counters["block_us"] = blockMicroseconds;
    state.counters["p99_of_block"] = sortedShare (moving, 0.99) / blockMicroseconds;
    state.counters["p99_of_steady"] = sortedShare (moving, 0.99) / sortedShare (steady, 0.5);
}

void allQualitiesRatesAndSaturations (benchmark::internal::Benchmark* b)
{
    for (int quality : { qualityFull, qualityEco, qualityLive })
        for (int rate : { 44100, 48000, 96000, 192000 })
            for (int saturation : { saturationOff, silkyWithEqSat, toasted })
                b->Args ({ quality, rate, saturation, channelStereo, 512, noise });
}

void modesBlocksAndSilence (benchmark::internal::Benchmark* b)
{
    for (int quality : { qualityFull, qualityEco, qualityLive })
    {
        for (int mode : { channelDualMono, channelSum })
            b->Args ({ quality, 48000, silkyWithEqSat, mode, 512, noise });

        for (int saturation : { saturationOff, silkyWithEqSat })
            b->Args ({ quality, 48000, saturation, channelStereo, 64, noise });

        for (int signal : { silenceAfterNoise, silenceWithoutFlushToZero })
            b->Args ({ quality, 48000, silkyWithEqSat, channelStereo, 512, signal });
    }
}

void targetRowsInEachForm (benchmark::internal::Benchmark* b)
{
    const int rows[3][2] = { { qualityFull, silkyWithEqSat }, { qualityEco, saturationOff }, { qualityLive, saturationOff } };

    for (const auto& row : rows)
        for (int form : { portableForm, avx2Form, avx512Form })
            b->Args ({ row[0], row[1], form });
}

// On a shared machine run them with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the best of the repetitions: ns_per_frame of the "min" row, x_realtime of the "max" row.
double lowest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double highest (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

BENCHMARK (engineRun)
    ->ArgNames ({ "quality", "rate", "sat", "mode", "block", "signal" })
    ->Apply (allQualitiesRatesAndSaturations)
    ->Apply (modesBlocksAndSilence)
    ->ComputeStatistics ("min", lowest)
    ->ComputeStatistics ("max", highest)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (targetsInEachForm)
    ->ArgNames ({ "quality", "sat", "form" })
    ->Apply (targetRowsInEachForm)
    ->ComputeStatistics ("min", lowest)
    ->ComputeStatistics ("max", highest)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (withTheTiltAtZero)
    ->ArgNames ({ "quality", "sat" })
    ->Args ({ qualityFull, silkyWithEqSat })
    ->Args ({ qualityEco, saturationOff })
    ->Args ({ qualityLive, saturationOff })
    ->ComputeStatistics ("min", lowest)
    ->ComputeStatistics ("max", highest)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (everyElementMovedFarEveryBlock)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 512 })
    ->Args ({ 192000, 64 })
    ->Args ({ 192000, 512 })
    ->Iterations (4000)
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (liveWithParameterChanges)
    ->ArgNames ({ "rate", "block" })
    ->Args ({ 48000, 512 })
    ->Args ({ 48000, 64 })
    ->Args ({ 192000, 64 })
    ->ComputeStatistics ("min", lowest)
    ->ComputeStatistics ("max", highest)
    ->Unit (benchmark::kMicrosecond);
