// Run at build time after the framework has written the LV2 bundle's manifest: completes the
// parameter descriptions (units, scales, whole-number scale points) from the parameters
// themselves. Usage: ferrowin_lv2_manifest <bundle>/dsp.ttl

#include "core/Lv2ParameterTurtle.h"
#include "core/ProductParameters.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <bundle>/dsp.ttl\n", argv[0]);
        return 2;
    }

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    auto manifest = file.loadFileAsString();
    juce::String error;

    if (manifest.isEmpty())
        error = "cannot read " + file.getFullPathName();
    else if (Lv2ParameterTurtle::completeManifest (manifest, *createParameters(), error)
             && ! file.replaceWithText (manifest, false, false, "\n"))
        error = "cannot write " + file.getFullPathName();

    if (error.isNotEmpty())
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], error.toRawUTF8());
        return 1;
    }

    return 0;
}
