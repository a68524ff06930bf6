/*  An offline LV2 host on lilv, as a batch renderer or a bounce without the free-wheeling port
    runs a plug-in: it loads one bundle, gives the plug-in parameter values as patch:Set messages
    on its control port with the first block, then runs blocks of 512 frames back to back, as fast
    as the machine allows, without any pause or message loop of its own between them.

        ferrowin_lv2_render BUNDLE_DIR PLUGIN_URI IN OUT [-w SECONDS] [-c SYMBOL VALUE]... [-p PROPERTY_URI VALUE]...

    IN and OUT hold raw interleaved 32-bit floats in the machine's byte order at 48 kHz, as many
    channels as the plug-in has audio inputs (IN) and outputs (OUT). Control inputs stay at their
    defaults but those given with -c (the free-wheeling port, say). It prints the latency the plug-in reports after the first block and after the last,
    and where it changed between, on lines of their own:
        latency after the first block: N
        latency M from frame F
        latency after the last block: N
    (a latency port is read after run(); F counts from the input's start). Exit status 0 on
    success, 1 when the plug-in or a file cannot be used, 2 on a wrong command line.

    With -w, the parameters go with the first of SECONDS of silent blocks played at the pace of
    real time, as a host that plays before it renders gives the plug-in's own threads their time;
    the output leaves those blocks out. */

#include "support/Lv2HostFeatures.h"

#include <lilv/lilv.h>
#include <stdlib.h> // realpath
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace lv2Render
{
constexpr double rate = 48000.0;
constexpr uint32_t blockFrames = 512;
constexpr uint32_t sequenceBytes = 64 * 1024;

struct Options
{
    std::string bundle, uri, in, out;
    double warmUpSeconds = 0.0;
    std::vector<std::pair<std::string, float>> controls, parameters;
};

bool parse (int argc, char** argv, Options& options)
{
    if (argc < 5)
        return false;

    options.bundle = argv[1];
    options.uri = argv[2];
    options.in = argv[3];
    options.out = argv[4];

    const auto number = [] (const char* text, double& value)
    {
        char* end = nullptr;
        value = std::strtod (text, &end);
        return end != text && *end == '\0';
    };

    for (int i = 5; i < argc;)
    {
        const std::string option (argv[i]);
        double value = 0.0;

        if (option == "-w" && i + 1 < argc && number (argv[i + 1], value) && value >= 0.0)
        {
            options.warmUpSeconds = value;
            i += 2;
        }
        else if ((option == "-p" || option == "-c") && i + 2 < argc && number (argv[i + 2], value))
        {
            (option == "-p" ? options.parameters : options.controls).emplace_back (argv[i + 1], (float) value);
            i += 3;
        }
        else
        {
            return false;
        }
    }

    return true;
}

bool readFloats (const std::string& path, std::vector<float>& samples)
{
    std::ifstream file (path, std::ios::binary);

    if (! file.is_open())
        return false;

    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    samples.resize (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.begin() + (std::ptrdiff_t) (samples.size() * sizeof (float)), reinterpret_cast<char*> (samples.data()));
    return bytes.size() % sizeof (float) == 0;
}

bool writeFloats (const std::string& path, const std::vector<float>& samples)
{
    std::ofstream file (path, std::ios::binary);
    file.write (reinterpret_cast<const char*> (samples.data()), (std::streamsize) (samples.size() * sizeof (float)));
    return file.good();
}

/** The plug-in's ports as this host connects them. */
struct Ports
{
    std::vector<uint32_t> audioIn, audioOut;

    struct Control
    {
        uint32_t index;
        float value; // an input's default until given
        bool input;
    };

    std::vector<Control> controls;
    int latency = -1; // into controls
    uint32_t atomIn = UINT32_MAX, atomOut = UINT32_MAX;
};

bool findPorts (LilvWorld* world, const LilvPlugin* plugin, Ports& ports)
{
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);
    LilvNode* reportsLatency = lilv_new_uri (world, LV2_CORE__reportsLatency);
    bool usable = true;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool input = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            (input ? ports.audioIn : ports.audioOut).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass))
        {
            LilvNode* value = nullptr;

            if (input)
                lilv_port_get_range (plugin, port, &value, nullptr, nullptr);
            else if (lilv_port_has_property (plugin, port, reportsLatency))
                ports.latency = (int) ports.controls.size();

            ports.controls.push_back ({ i, value != nullptr ? lilv_node_as_float (value) : 0.0f, input });
            lilv_node_free (value);
        }
        else if (lilv_port_is_a (plugin, port, atomClass) && (input ? ports.atomIn : ports.atomOut) == UINT32_MAX)
        {
            (input ? ports.atomIn : ports.atomOut) = i;
        }
        else if (! lilv_port_has_property (plugin, port, optional))
        {
            std::cerr << "port " << i << " has a type this host does not support\n";
            usable = false;
        }
    }

    for (auto* node : { inputClass, audioClass, controlClass, atomClass, optional, reportsLatency })
        lilv_node_free (node);

    return usable;
}

int render (const Options& options)
{
    const std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> worldOwner (lilv_world_new(), lilv_world_free);
    LilvWorld* world = worldOwner.get();
    char* resolved = realpath (options.bundle.c_str(), nullptr);
    const std::string bundlePath = (resolved != nullptr ? std::string (resolved) : options.bundle) + "/";
    std::free (resolved);
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);

    LilvNode* uri = lilv_new_uri (world, options.uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    lilv_node_free (uri);

    Ports ports;
    std::vector<float> in;

    if (plugin == nullptr || ! findPorts (world, plugin, ports) || ports.audioIn.empty() || ports.audioOut.empty())
    {
        std::cerr << "no usable plug-in " << options.uri << " in " << options.bundle << "\n";
        return 1;
    }

    for (const auto& [symbol, value] : options.controls)
    {
        LilvNode* node = lilv_new_string (world, symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, node);
        lilv_node_free (node);
        const uint32_t index = port != nullptr ? lilv_port_get_index (plugin, port) : UINT32_MAX;
        auto control = std::find_if (ports.controls.begin(), ports.controls.end(), [index] (const auto& c) { return c.index == index; });

        if (control == ports.controls.end() || ! control->input)
        {
            std::cerr << "no control input " << symbol << "\n";
            return 1;
        }

        control->value = value;
    }

    if (! readFloats (options.in, in))
    {
        std::cerr << "cannot read " << options.in << "\n";
        return 1;
    }

    Lv2UridMap urids;
    const Lv2InstanceFeatures features (urids, rate, blockFrames, sequenceBytes);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features.list());

    if (instance == nullptr)
    {
        std::cerr << "the plug-in did not instantiate\n";
        return 1;
    }

    const size_t inChannels = ports.audioIn.size(), outChannels = ports.audioOut.size();
    const size_t frames = in.size() / inChannels;
    std::vector<std::vector<float>> inBlock (inChannels, std::vector<float> (blockFrames));
    std::vector<std::vector<float>> outBlock (outChannels, std::vector<float> (blockFrames));
    std::vector<float> out (frames * outChannels);
    std::vector<uint8_t> atomIn (sequenceBytes), atomOut (sequenceBytes);

    for (size_t c = 0; c < inChannels; ++c)
        lilv_instance_connect_port (instance, ports.audioIn[c], inBlock[c].data());

    for (size_t c = 0; c < outChannels; ++c)
        lilv_instance_connect_port (instance, ports.audioOut[c], outBlock[c].data());

    for (auto& control : ports.controls)
        lilv_instance_connect_port (instance, control.index, &control.value);

    if (ports.atomIn != UINT32_MAX)
        lilv_instance_connect_port (instance, ports.atomIn, atomIn.data());

    if (ports.atomOut != UINT32_MAX)
        lilv_instance_connect_port (instance, ports.atomOut, atomOut.data());

    // The first block's messages: one patch:Set for each parameter asked.
    LV2_Atom_Forge forge {};
    lv2_atom_forge_init (&forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&forge, atomIn.data(), sequenceBytes);
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);

    for (const auto& [property, value] : options.parameters)
    {
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (property.c_str()));
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
        lv2_atom_forge_float (&forge, value);
        lv2_atom_forge_pop (&forge, &object);
    }

    lv2_atom_forge_pop (&forge, &sequence);

    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk);
    const auto reportedLatency = [&] { return ports.latency >= 0 ? (int) ports.controls[(size_t) ports.latency].value : 0; };
    int latency = 0;

    // The warm-up's blocks come first; frames count from the input's start.
    const auto warmUpFrames = (long) std::ceil (options.warmUpSeconds * rate / blockFrames) * (long) blockFrames;
    const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockFrames / rate));
    auto nextBlock = std::chrono::steady_clock::now();

    lilv_instance_activate (instance);

    for (long start = -warmUpFrames; start < (long) frames; start += blockFrames)
    {
        const bool warmingUp = start < 0;
        const uint32_t n = warmingUp ? blockFrames : (uint32_t) std::min<size_t> (blockFrames, frames - (size_t) start);

        for (size_t c = 0; c < inChannels; ++c)
            for (uint32_t i = 0; i < n; ++i)
                inBlock[c][i] = warmingUp ? 0.0f : in[((size_t) start + i) * inChannels + c];

        // The output sequence's capacity, given back before every block.
        auto* outAtom = reinterpret_cast<LV2_Atom*> (atomOut.data());
        outAtom->size = sequenceBytes - (uint32_t) sizeof (LV2_Atom);
        outAtom->type = chunkType;

        lilv_instance_run (instance, n);

        if (warmingUp)
        {
            nextBlock += blockDuration;
            std::this_thread::sleep_until (nextBlock);
        }
        else
        {
            for (size_t c = 0; c < outChannels; ++c)
                for (uint32_t i = 0; i < n; ++i)
                    out[((size_t) start + i) * outChannels + c] = outBlock[c][i];
        }

        if (start == -warmUpFrames)
        {
            latency = reportedLatency();
            std::cout << "latency after the first block: " << latency << "\n";

            // The messages are taken: later blocks get an empty sequence.
            auto* inSequence = reinterpret_cast<LV2_Atom_Sequence*> (atomIn.data());
            inSequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            inSequence->atom.type = sequenceType;
            inSequence->body.unit = 0;
            inSequence->body.pad = 0;
        }
        else if (reportedLatency() != latency)
        {
            latency = reportedLatency();
            std::cout << "latency " << latency << " from frame " << start << "\n";
        }
    }

    std::cout << "latency after the last block: " << reportedLatency() << "\n";

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    if (! writeFloats (options.out, out))
    {
        std::cerr << "cannot write " << options.out << "\n";
        return 1;
    }

    return 0;
}
} // namespace lv2Render

int main (int argc, char** argv)
{
    lv2Render::Options options;

    if (! lv2Render::parse (argc, argv, options))
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_DIR PLUGIN_URI IN OUT [-w SECONDS] [-c SYMBOL VALUE]... [-p PROPERTY_URI VALUE]...\n";
        return 2;
    }

    return lv2Render::render (options);
}
