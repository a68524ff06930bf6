#pragma once

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cstdint>

#include <mutex>
#include <string>
#include <vector>

/** A host's URI map for the LV2 hosts of the tests and benchmarks: the plug-in maps from any of
    its threads (while it is created, and while it parses messages). */
class Lv2UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<Lv2UridMap*> (h)->unmap (urid); } };

private:
    std::mutex mutex;
    std::vector<std::string> uris;
};

/** What the hosts of the tests and benchmarks give the plug-in as it is instantiated: the URI map,
    and the options of a bounded block length, the sequence size and the rate. It holds what the
    features point to, so it stays where it is made. */
class Lv2InstanceFeatures
{
public:
    Lv2InstanceFeatures (Lv2UridMap& urids, double rate, int32_t blockFrames, int32_t sequenceBytes)
        : maxBlock (blockFrames), sequenceSize (sequenceBytes), sampleRate ((float) rate)
    {
        const LV2_URID intType = urids.map (LV2_ATOM__Int);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &maxBlock };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &minBlock };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &maxBlock };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), intType, &sequenceSize };
        options[4] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), urids.map (LV2_ATOM__Float), &sampleRate };
        options[5] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options };
    }

    Lv2InstanceFeatures (const Lv2InstanceFeatures&) = delete;
    Lv2InstanceFeatures& operator= (const Lv2InstanceFeatures&) = delete;

    /** The null-terminated list lilv_plugin_instantiate takes. */
    const LV2_Feature* const* list() const noexcept { return features; }

private:
    int32_t maxBlock, minBlock = 0, sequenceSize;
    float sampleRate;
    LV2_Options_Option options[6] {};
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {};
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
};
