#include "support/Lv2HostFeatures.h"

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/*  The built LV2 bundle of this tree through lilv, as a host runs it: a new instance at 48 kHz,
    stereo, host blocks of 512, everything at the product's defaults (the tilt on at 0 dB among
    them) but the speed targets' scenario, set by patch:Set messages on the control port: a 30 Hz
    high-pass ("Normal"), a +6 dB low shelf at 100 Hz, a +4 dB bell at 1 kHz, a +6 dB high shelf at
    10 kHz, auto gain off, the quality, and for "Full" the "Silky" output stage with EQ saturation.

    The quality is built on the plug-in's own message thread and taken over between blocks: each
    row plays blocks at the pace of real time until the latency port reports the new quality, and
    half a second more (the cross-fade, the "Live" kernel from the "eq" thread), before it times
    60 s of white noise through run().

    Counters, as the engine's rows give them, from the CPU time of the thread that calls run():
    "ns_per_frame", "x_realtime", "target_x", "of_target"; and "x_realtime_process", the same
    from the whole process's CPU time (the plug-in's message and "eq" threads too), no target;
    "latency", what the plug-in reports (the quality in use: 183, 16 and 0 frames at 48 kHz).

    With setting 1 the rows leave the bands, the high-pass and the auto gain at the product's
    defaults as well (the three bands at 0 dB): only the quality, and for "Full" its saturation,
    are set. */

namespace
{
constexpr double rate = 48000.0;
constexpr int blockFrames = 512;
constexpr int timedBlocks = (int) (60.0 * rate / blockFrames);
constexpr size_t noiseBlocks = 94; // about a second of noise, looped
constexpr uint32_t sequenceBytes = 64 * 1024;

enum Row
{
    fullSilkyWithEqSat = 0,
    eco = 1,
    live = 2
};

double cpuSeconds (clockid_t clock) noexcept
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

/** The lilv world with only the built bundle loaded, shared by the rows. */
struct BuiltBundle
{
    BuiltBundle()
    {
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, FERROWIN_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world, FERROWIN_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
    }

    ~BuiltBundle() { lilv_world_free (world); }

    uint32_t portIndex (const char* symbol) const
    {
        LilvNode* node = lilv_new_string (world, symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        return port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
};

/** One instance of the plug-in with its ports connected, white noise at its inputs. */
class HostedInstance
{
public:
    explicit HostedInstance (const BuiltBundle& bundle)
    {
        const Lv2InstanceFeatures features (urids, rate, blockFrames, sequenceBytes);

        if (bundle.plugin == nullptr)
            return;

        instance = lilv_plugin_instantiate (bundle.plugin, rate, features.list());

        if (instance == nullptr)
            return;

        std::mt19937 generator (3);
        std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);

        for (auto& channel : noise)
        {
            channel.resize (noiseBlocks * blockFrames);

            for (auto& x : channel)
                x = uniform (generator);
        }

        for (auto& channel : output)
            channel.resize (blockFrames);

        lv2_atom_forge_init (&forge, &urids.mapFeature);

        const char* audioIn[2] = { "audio_in_1", "audio_in_2" };
        const char* audioOut[2] = { "audio_out_1", "audio_out_2" };

        for (int c = 0; c < 2; ++c)
        {
            inputPort[c] = bundle.portIndex (audioIn[c]);
            lilv_instance_connect_port (instance, bundle.portIndex (audioOut[c]), output[(size_t) c].data());
        }

        lilv_instance_connect_port (instance, bundle.portIndex ("in"), controlIn.data());
        lilv_instance_connect_port (instance, bundle.portIndex ("out"), controlOut.data());
        lilv_instance_connect_port (instance, bundle.portIndex ("latency"), &latency);
        lilv_instance_connect_port (instance, bundle.portIndex ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance, bundle.portIndex ("enabled"), &enabled);
        lilv_instance_activate (instance);
        clearControlInput();
    }

    ~HostedInstance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isLoaded() const noexcept { return instance != nullptr; }

    /** Parameters (plain values, by the parameter ids of the plug-in's URIs) for the next block. */
    void setParameters (const std::vector<std::pair<const char*, float>>& values)
    {
        lv2_atom_forge_set_buffer (&forge, controlIn.data(), sequenceBytes);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& [id, value] : values)
        {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map ((std::string (FERROWIN_LV2_URI ":") + id).c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
    }

    /** One host block: the next noise at the inputs, the output sequence's capacity given back. */
    void runBlock() noexcept
    {
        for (int c = 0; c < 2; ++c)
            lilv_instance_connect_port (instance, inputPort[c], noise[(size_t) c].data() + position * blockFrames);

        auto* out = reinterpret_cast<LV2_Atom*> (controlOut.data());
        out->size = sequenceBytes - (uint32_t) sizeof (LV2_Atom);
        out->type = chunkType;

        lilv_instance_run (instance, blockFrames);
        position = position + 1 == noiseBlocks ? 0 : position + 1;
    }

    /** Runs a block and clears the messages it took. */
    void runBlockWithMessages()
    {
        runBlock();
        clearControlInput();
    }

    int reportedLatency() const noexcept { return (int) latency; }

    /** The last block's gain in dB (not a number where the output is not). */
    double lastBlockGainDb() const noexcept
    {
        const size_t last = (position + noiseBlocks - 1) % noiseBlocks;
        double in = 0.0, out = 0.0;

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < blockFrames; ++i)
            {
                const double x = noise[c][last * blockFrames + (size_t) i], y = output[c][(size_t) i];
                in += x * x;
                out += y * y;
            }
        }

        return 10.0 * std::log10 (out / in);
    }

private:
    void clearControlInput() noexcept
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (controlIn.data());
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->atom.type = sequenceType;
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    Lv2UridMap urids;
    LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence);
    LV2_URID chunkType = urids.map (LV2_ATOM__Chunk);
    LV2_Atom_Forge forge {};
    LilvInstance* instance = nullptr;

    std::vector<float> noise[2];
    std::vector<float> output[2];
    std::vector<uint8_t> controlIn = std::vector<uint8_t> (sequenceBytes);
    std::vector<uint8_t> controlOut = std::vector<uint8_t> (sequenceBytes);
    uint32_t inputPort[2] {};
    size_t position = 0;
    float latency = 0.0f, freeWheeling = 0.0f, enabled = 1.0f;
};

/** Plays blocks at the pace of real time, so that the plug-in's threads run between them as in a
    host, until `done` holds or `seconds` have passed; false when they passed first. */
template <typename Done>
bool playInRealTime (HostedInstance& plugin, double seconds, Done&& done)
{
    const auto blockDuration = std::chrono::duration<double> (blockFrames / rate);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    auto next = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() < end)
    {
        plugin.runBlock();

        if (done())
            return true;

        next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
        std::this_thread::sleep_until (next);
    }

    return false;
}

void hostedDefaults (benchmark::State& state)
{
    static const BuiltBundle bundle;
    const int row = (int) state.range (0);
    const bool scenarioBands = state.range (1) == 0;
    HostedInstance plugin (bundle);

    if (! plugin.isLoaded())
    {
        state.SkipWithError ("the built LV2 bundle did not load: " FERROWIN_LV2_BUNDLE);
        return;
    }

    plugin.runBlock();
    const int defaultLatency = plugin.reportedLatency();

    std::vector<std::pair<const char*, float>> scenario;

    if (scenarioBands)
        scenario.insert (scenario.end(), {
            { "hpBypassParam", 0.0f },      { "hpFreqParam", 30.0f },      { "hpModeParam", 0.0f },
            { "lowBandGainParam", 6.0f },   { "lowBandFreqParam", 100.0f },
            { "midBandGainParam", 4.0f },   { "midBandFreqParam", 1000.0f },
            { "highBandGainParam", 6.0f },  { "highBandFreqParam", 10000.0f },
            { "autoGainParam", 0.0f },
        });

    scenario.push_back ({ "qualityParam", (float) row });

    if (row == fullSilkyWithEqSat)
    {
        scenario.push_back ({ "outSatModelParam", 1.0f });
        scenario.push_back ({ "eqSatParam", 1.0f });
    }

    plugin.setParameters (scenario);
    plugin.runBlockWithMessages();

    // "Full" is the default quality; the others are in use once the host hears their latency.
    const bool qualityChanges = row != fullSilkyWithEqSat;

    if (! playInRealTime (plugin, 5.0, [&] { return ! qualityChanges || plugin.reportedLatency() != defaultLatency; }))
    {
        state.SkipWithError ("the quality never took over");
        return;
    }

    playInRealTime (plugin, 0.5, [] { return false; });

    const double start = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    const double processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);

    for (auto _ : state)
        plugin.runBlock();

    const double seconds = cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - start;
    const double processSeconds = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;

    // The scenario's high shelf lifts white noise by almost 4 dB; at the defaults (or with auto
    // gain on) it would stay near 0 dB.
    if (scenarioBands && ! (plugin.lastBlockGainDb() > 2.0))
    {
        state.SkipWithError ("the output lacks the scenario's boost");
        return;
    }

    if (! scenarioBands && ! (std::abs (plugin.lastBlockGainDb()) < 1.0))
    {
        state.SkipWithError ("the output at the defaults is not near 0 dB");
        return;
    }

    const double target = row == fullSilkyWithEqSat ? 150.0 : 400.0;
    const double frames = (double) state.iterations() * blockFrames;
    const double realTime = frames / rate / seconds;
    state.counters["ns_per_frame"] = 1e9 * seconds / frames;
    state.counters["x_realtime"] = realTime;
    state.counters["x_realtime_process"] = frames / rate / processSeconds;
    state.counters["target_x"] = target;
    state.counters["of_target"] = realTime / target;
    state.counters["latency"] = plugin.reportedLatency();
    state.SetLabel (std::string (row == fullSilkyWithEqSat ? "Full, Silky, EQ Sat" : (row == eco ? "Eco" : "Live"))
                    + (scenarioBands ? "" : ", bands at the defaults"));
}

// As the engine's rows: with --benchmark_repetitions=5 read x_realtime of the "max" row.
double lowest (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double highest (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

BENCHMARK (hostedDefaults)
    ->ArgNames ({ "quality", "setting" })
    ->ArgsProduct ({ { fullSilkyWithEqSat, eco, live }, { 0, 1 } })
    ->Iterations (timedBlocks)
    ->ComputeStatistics ("min", lowest)
    ->ComputeStatistics ("max", highest)
    ->Unit (benchmark::kMicrosecond);
