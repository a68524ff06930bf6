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
/** The whole screen as the X server shows it, with the windows of dialogs and menus, written to
    the file by ImageMagick's import (started with an argument list); false with the reason in
    error when it cannot be captured. */
inline bool captureScreen (const juce::File& file, juce::String& error)
{
    file.deleteFile();
    juce::ChildProcess import;

    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
    {
        error = "cannot start ImageMagick's import";
        return false;
    }

    const auto output = import.readAllProcessOutput();

    if (import.getExitCode() != 0 || ! file.existsAsFile())
    {
        error = "import failed: " + output;
        return false;
    }

    return true;
}

/** What the screen shows of an area in screen coordinates, windows of other processes over it
    included; an invalid image with the reason in error when the screen cannot be captured. */
inline juce::Image captureScreenArea (juce::Rectangle<int> area, juce::String& error)
{
    const auto file = juce::File::createTempFile (".png");
    juce::Image picture;

    if (captureScreen (file, error))
        picture = juce::ImageFileFormat::loadFrom (file).getClippedImage (area).createCopy();

    file.deleteFile();
    return picture;
}
} // namespace screenshots
