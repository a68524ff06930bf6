#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button whose right click goes to its own listeners instead of clicking it. */
class LearnButton : public juce::TextButton
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void learnButtonRightClicked (LearnButton* button) = 0;
    };

    LearnButton() : juce::TextButton (juce::String()) {}
    ~LearnButton() override = default;

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }
    using juce::Button::addListener;
    using juce::Button::removeListener;

    /** Left button: an ordinary click. Right button alone: only the learn listeners hear it, last
        added first. Neither (a keyboard trigger): nothing. */
    void internalClickCallback (const juce::ModifierKeys& modifiers) override;

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LearnButton)
};

/** Two squares chasing each other round a square track while the learn controller works. */
class Spinner : public juce::Component, private juce::Timer
{
public:
    static constexpr float phaseStep = 0.18849556f;
    static constexpr float fullTurn = 6.2831855f;

    Spinner();
    ~Spinner() override;

    void setMarkColour (juce::Colour newColour);
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** One step of the animation; a hidden spinner stays where it is. */
    void timerCallback() override;

    juce::Colour colour { 0xFFF0FFFFu };
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spinner)
};

/** The colour key of a panel row: a solid square, half transparent while disabled. */
class SmartActionMarker : public juce::Component
{
public:
    SmartActionMarker() = default;
    ~SmartActionMarker() override = default;

    void setMarkColour (juce::Colour newColour);
    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::Colour colour { 0x00000000u };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionMarker)
};

/** A dashed vertical line, strongest at mid-height, marking one end of the operation's range. */
class SmartActionDisplayMarker : public juce::Component
{
public:
    SmartActionDisplayMarker() = default;
    ~SmartActionDisplayMarker() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** 0: the line starts with a dash at the top, 1: with a gap. */
    int firstDashIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SmartActionDisplayMarker)
};
