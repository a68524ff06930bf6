#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

/** Mouse events and a gesture recorder for the tests of the shared controls. */
namespace controlevents
{
/** A mouse event at the position in the component's own coordinates; originator is where it
    arose (the component itself unless given). */
inline juce::MouseEvent at (juce::Component& component,
                            juce::Point<float> position,
                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            juce::Component* originator = nullptr,
                            int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &component, originator != nullptr ? originator : &component, now, position, now,
                             clicks, false);
}

/** A left-button drag event at the position, pressed at pressedAt; dragged: the framework has seen
    the pointer move (or the button held) enough to count it as a drag. */
inline juce::MouseEvent dragAt (juce::Component& component,
                                juce::Point<float> position,
                                juce::Point<float> pressedAt,
                                bool dragged = true)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, pressedAt, now, 1, dragged);
}

inline juce::MouseWheelDetails wheel (float deltaY, bool reversed = false, bool smooth = false)
{
    return { 0.0f, deltaY, reversed, smooth, false };
}

/** Writes down what a slider tells its listeners: "start", "value" and "end". */
struct SliderRecorder : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { events.push_back ("value"); }
    void sliderDragStarted (juce::Slider*) override { events.push_back ("start"); }
    void sliderDragEnded (juce::Slider*) override { events.push_back ("end"); }

    std::vector<std::string> take()
    {
        auto taken = events;
        events.clear();
        return taken;
    }

    std::vector<std::string> events;
};
} // namespace controlevents
