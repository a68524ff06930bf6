#pragma once

#include <juce_graphics/juce_graphics.h>

/** Pictures a test writes for a developer to look at, only when FERROWIN_SCREENSHOT_DIR names a
    folder (relative to the working folder or absolute); tests that only draw them skip otherwise. */
namespace screenshots
{
/** The folder to write to, or a null file when none is asked for. */
inline juce::File folder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("FERROWIN_SCREENSHOT_DIR", {});
    return path.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

/** Writes the image to the file as a PNG, replacing what was there; false when it cannot. */
inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace screenshots
