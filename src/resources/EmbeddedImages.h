#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's pictures, found by name as in a table of embedded PNG data
    ("bypass_up_125_s3_png"): button states per scale and EQ model, panels, the display frame,
    lamps, fields and the knob's textures. Each is drawn by code on its first request and then kept
    for the life of the process, so a picture is made once however many editors show it. A name
    the table does not hold answers with an invalid image. Safe from any thread. */
namespace EmbeddedImages
{
    juce::Image get (const juce::String& name);
    bool contains (const juce::String& name);

    /** Width and height the table gives the name, without drawing it; empty for an unknown name. */
    juce::Rectangle<int> sizeOf (const juce::String& name);

    juce::StringArray getAllNames();

    /** "_150" for exactly 1.5, "_125" for exactly 1.25, "_100" for any other scale. */
    juce::String scaleSuffix (float scale);

    /** The suffix of the images that follow the EQ model: "_s4", "_s3", none, "_s5", "_s2" for
        the models 0 to 4; none for -1 (images that do not follow it) or any other value. */
    juce::String modelSuffix (int eqModel);

    /** base + "_up"/"_down" + scale suffix + model suffix + "_png". */
    juce::String buttonImageName (const juce::String& baseName, bool down, float scale, int eqModel);

    // Pictures the editor refers to directly rather than by a name it builds.
    juce::Image panel (int eqModel, float scale);   // invalid outside the models 0 to 4
    juce::Image closedDisplay (float scale);
    juce::Image displayFrame (float scale);
    juce::Image separator (float scale);
    juce::Image ledStrip (float scale);             // invalid for a scale other than 1, 1.25 or 1.5
    juce::Image glow();
    juce::Image darkField (float scale);
    juce::Image knobCap();
    juce::Image knobBodyTexture();
    juce::Image smartOpsDisplay (float scale);
}
