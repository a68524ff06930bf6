#include "HostedPlugin.h"

namespace hosting
{
juce::File builtVst3Bundle()
{
    // <bundle>.vst3/Contents/<arch>-linux/<name>.so
    return juce::File (FERROWIN_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File builtLv2Bundle()
{
    return juce::File (FERROWIN_LV2_BUNDLE);
}

namespace
{
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                        const juce::String& fileOrIdentifier,
                                                        double sampleRate,
                                                        int blockSize,
                                                        juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrIdentifier);

    if (found.isEmpty())
    {
        error = "no plug-in found in " + fileOrIdentifier;
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);

    if (instance != nullptr)
    {
        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
    }

    return instance;
}
} // namespace

std::unique_ptr<juce::AudioPluginInstance> loadBuiltVst3 (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    return instantiate (format, builtVst3Bundle().getFullPathName(), sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> loadBuiltLv2 (double sampleRate, int blockSize, juce::String& error)
{
    // One format object per process: it owns the LV2 world that the instance keeps using.
    static juce::LV2PluginFormat format;
    juce::FileSearchPath path (builtLv2Bundle().getParentDirectory().getFullPathName());
    format.searchPathsForPlugins (path, false, false);
    return instantiate (format, FERROWIN_LV2_URI, sampleRate, blockSize, error);
}
} // namespace hosting
