// A drag on a slider of the built VST3's editor, made with the mouse through the X server while a
// host shows the editor: the host sees one gesture around the edit.

#include "FakeMouse.h"
#include "HostedPlugin.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using hosting::Format;
using hosting::formatName;

/** What the host hears of its parameters: gesture begins and ends, and value changes. */
struct GestureRecorder : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float) override { ++values[index]; }
    void parameterGestureChanged (int index, bool starting) override { (starting ? begins : ends)[index]++; }

    std::map<int, int> begins, ends, values;
};

using testenv::pumpMessagesFor;

class EditorGestureHostTest : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (EditorGestureHostTest, ASliderDragIsOneGestureAtTheHost)
{
    if (! fakemouse::available())
        GTEST_SKIP() << "no display with the X test extension";

    juce::String error;
    auto plugin = hosting::loadBuilt (GetParam(), 48000.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The low band's gain.
    juce::AudioProcessorParameter* gain = nullptr;

    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (32) == "LOW Gain")
            gain = parameter;

    ASSERT_NE (gain, nullptr);
    const int gainIndex = gain->getParameterIndex();
    const float before = gain->getValue();

    GestureRecorder host;

    for (auto* parameter : plugin->getParameters())
        parameter->addListener (&host);

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    {
        // Other tests show their windows on the same display meanwhile, near its top-left corner
        // or its centre: this one stays on top, near the bottom-right corner.
        const hosting::EditorWindow window (*editor, { 900, 800 }, true);
        pumpMessagesFor (600);

        // The LOW gain knob at the stored scale of a fresh install (1.0), the display hidden:
        // 141 pixels from the left, its face from 86 pixels down (below the 28-pixel top bar and
        // the closed display). Dragged upwards, as the knob turns.
        const auto origin = editor->getScreenPosition();
        const int x = origin.x + 141 + 35;
        const int y = origin.y + 86 + 35;
        const bool moved = fakemouse::drag (x, y, x, y - 80, 12, [] { pumpMessagesFor (30); });
        ASSERT_TRUE (moved);
        pumpMessagesFor (300);
    }

    editor.reset();

    for (auto* parameter : plugin->getParameters())
        parameter->removeListener (&host);

    EXPECT_EQ (host.begins[gainIndex], 1);
    EXPECT_EQ (host.ends[gainIndex], 1);
    EXPECT_GE (host.values[gainIndex], 1);
    EXPECT_NE (gain->getValue(), before);

    // Nothing else was touched.
    for (const auto& [index, count] : host.begins)
        EXPECT_TRUE (index == gainIndex || count == 0) << "a gesture on parameter " << index;
}

// Through JUCE's LV2 hosting the embedded editor stays blank on a bare virtual display, so no
// mouse reaches it: the check is made through the VST3 alone.
INSTANTIATE_TEST_SUITE_P (BuiltPlugin, EditorGestureHostTest, testing::Values (Format::vst3), formatName);
