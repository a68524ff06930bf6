// The built VST3's editor, opened by a host after a program change, shows the program's values:
// its switches are lit and its knobs point as the instance's parameters say, as in the editor of
// a second instance given the same state and of a fresh one with the defaults.

#include "HostedPlugin.h"
#include "support/ProcessorSignals.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using testenv::pumpMessagesFor;

/** The hosted editor as the screen shows it, opened in a window of its own, always on top. Other
    tests show their windows near the screen's top-left corner, its centre or its bottom-right
    corner meanwhile: this one sits at the top right. */
juce::Image captureEditor (juce::AudioPluginInstance& plugin, juce::String& error)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "no editor";
        return {};
    }

    juce::Image picture;
    {
        const hosting::EditorWindow window (*editor, { 920, 10 }, true);

        // The opening curtain is gone after a few refreshes.
        pumpMessagesFor (900);
        picture = screenshots::captureScreenArea (editor->getScreenBounds(), error);
    }

    editor.reset();
    return picture;
}

// Controls that "Adding Weight" sets apart from the defaults, where the editor lays them out at
// the interface scale of a fresh install (1.0) with the display hidden.
struct Control
{
    const char* name;
    const char* id;
};

struct Switch
{
    Control control;
    juce::Rectangle<int> bounds;
};

const Switch switches[] = {
    { { "EQ Sat", "eqSatParam" }, { 274, 89, 100, 20 } },
    { { "HP Bypass", "hpBypassParam" }, { 29, 342, 23, 15 } },
    { { "Tilt Bypass", "tiltBypassParam" }, { 209, 343, 23, 15 } },
    { { "LP Bypass", "lpBypassParam" }, { 391, 342, 23, 15 } },
};

struct Knob
{
    Control control;
    juce::Rectangle<int> bounds;

    /** The centre of its face: a square as wide as the knob, at its top. */
    juce::Point<float> centre() const
    {
        return bounds.getTopLeft().toFloat() + juce::Point<float> (0.5f, 0.5f) * (float) bounds.getWidth();
    }
};

const Knob knobs[] = {
    { { "LOW Gain", "lowBandGainParam" }, { 141, 86, 70, 90 } },
    { { "HIGH Gain", "highBandGainParam" }, { 552, 86, 70, 90 } },
};

/** The value (0 to 1) of the control as the instance's state holds it, read through the host's
    parameter from the state's text: JUCE's VST3 hosting does not take the values a program sets
    into its own parameters. -1 when there is none. */
float valueOf (juce::AudioPluginInstance& instance, const Control& control)
{
    const auto state = hosting::stateElement (hosting::pluginStateBlock (instance));
    auto* parameter = processorSignals::findParameter (instance, control.name);

    if (state == nullptr || parameter == nullptr || ! state->hasAttribute (control.id))
        return -1.0f;

    return parameter->getValueForText (state->getStringAttribute (control.id));
}

/** Whether the switch is lit (the accent purple on a good part of it) or not (none of it); none
    while something else lies over it. */
std::optional<bool> isLit (const juce::Image& picture, juce::Rectangle<int> bounds)
{
    int accent = 0;

    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            accent += c.getBlue() - c.getGreen() > 60 && c.getRed() - c.getGreen() > 30 ? 1 : 0;
        }

    const double share = (double) accent / (double) juce::jmax (1, bounds.getWidth() * bounds.getHeight());

    if (share > 0.1)
        return true;

    if (accent == 0)
        return false;

    return std::nullopt;
}

/** The brightest pixel where the knob's white pointer lies at a value (0 to 1): outside the grip
    and inside the rim, the knob turning over 264 degrees with twelve o'clock in the middle. The
    body around the pointer is mid-grey at most. */
float pointerBrightness (const juce::Image& picture, juce::Point<float> centre, float value)
{
    const auto angle = juce::degreesToRadians (-132.0f + 264.0f * value);
    float brightest = 0.0f;

    for (float radius = 21.0f; radius <= 26.0f; radius += 1.0f)
    {
        const auto at = centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius;
        brightest = juce::jmax (brightest, picture.getPixelAt ((int) at.x, (int) at.y).getBrightness());
    }

    return brightest;
}

/** Where the picture does not show the instance's values, its knobs' pointers checked to be away
    from where the other instance's values would put them: empty when it shows them all. */
juce::StringArray differencesFrom (const juce::Image& picture,
                                   juce::AudioPluginInstance& instance,
                                   juce::AudioPluginInstance& other)
{
    juce::StringArray differences;

    for (const auto& s : switches)
    {
        const bool on = valueOf (instance, s.control) >= 0.5f;
        const auto lit = isLit (picture, s.bounds);

        if (lit != on)
            differences.add (juce::String (s.control.name)
                             + (! lit.has_value() ? " unclear" : on ? " not lit" : " lit"));
    }

    for (const auto& k : knobs)
    {
        if (pointerBrightness (picture, k.centre(), valueOf (instance, k.control)) < 0.6f)
            differences.add (juce::String (k.control.name) + " pointer missing at its value");

        if (pointerBrightness (picture, k.centre(), valueOf (other, k.control)) > 0.45f)
            differences.add (juce::String (k.control.name) + " pointer at the other instance's value");
    }

    return differences;
}
} // namespace

TEST (EditorProgramHostTest, TheEditorOpensWithTheControlsOfTheChosenProgram)
{
    juce::String error;
    const auto probe = juce::File::createTempFile (".png");
    const bool canCapture = screenshots::captureScreen (probe, error);
    probe.deleteFile();

    if (! canCapture)
        GTEST_SKIP() << "no display to capture: " << error;

    auto chosen = hosting::loadBuiltVst3 (48000.0, 512, error);
    auto restored = hosting::loadBuiltVst3 (48000.0, 512, error);
    auto fresh = hosting::loadBuiltVst3 (48000.0, 512, error);
    ASSERT_TRUE (chosen != nullptr && restored != nullptr && fresh != nullptr) << error;

    // "Adding Weight": other band gains and frequencies, filters, tilt and output stage.
    chosen->setCurrentProgram (11);
    hosting::processSilence (*chosen, 512);

    ASSERT_TRUE (hosting::restorePluginStateBlock (*restored, hosting::pluginStateBlock (*chosen)));
    hosting::processSilence (*restored, 512);

    // Each control probed looks different in the two: a pointer a good 10 degrees away.
    for (const auto& s : switches)
    {
        ASSERT_GE (valueOf (*fresh, s.control), 0.0f) << s.control.name;
        ASSERT_NE (valueOf (*chosen, s.control) >= 0.5f, valueOf (*fresh, s.control) >= 0.5f) << s.control.name;
    }

    for (const auto& k : knobs)
    {
        ASSERT_GE (valueOf (*fresh, k.control), 0.0f) << k.control.name;
        const float apart = std::abs (valueOf (*chosen, k.control) - valueOf (*fresh, k.control));
        ASSERT_GT (apart * 264.0f, 10.0f) << k.control.name;
    }

    // Other test processes share the display and may put a window over a capture for a moment:
    // a picture that differs is taken again.
    struct Case
    {
        const char* what;
        juce::AudioPluginInstance& instance;
        juce::AudioPluginInstance& other;
    };

    const Case cases[] = { { "after the program change", *chosen, *fresh },
                           { "with the program's state", *restored, *fresh },
                           { "with the defaults", *fresh, *chosen } };

    for (const auto& c : cases)
    {
        juce::StringArray differences;

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            const auto picture = captureEditor (c.instance, error);
            ASSERT_TRUE (picture.isValid()) << error;
            differences = differencesFrom (picture, c.instance, c.other);

            if (differences.isEmpty())
                break;
        }

        EXPECT_TRUE (differences.isEmpty()) << c.what << ": " << differences.joinIntoString (", ");
    }
}
