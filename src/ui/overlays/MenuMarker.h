#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A small round badge with an exclamation mark, set beside a menu entry that wants attention. */
class MenuMarker : public juce::Component
{
public:
    MenuMarker();
    ~MenuMarker() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuMarker)
};
