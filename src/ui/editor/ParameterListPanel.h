#pragma once

#include "ui/frame/BetterSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ParamManager;

/** Every product parameter as a named slider in a scrolling list: the control surface until the
    product's own controls take its place. The sliders are knobs bound to their parameters; the
    editor listens to them, so each edit is a host gesture and an undo step like any other. */
class ParameterListPanel : public juce::Component
{
public:
    explicit ParameterListPanel (ParamManager& manager);
    ~ParameterListPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Lays the rows out for an interface scale. */
    void setScale (float newScale);

    int getNumRows() const noexcept { return (int) rows.size(); }
    BetterSlider& getSlider (int row) noexcept { return rows[(size_t) row]->slider; }

private:
    struct Row
    {
        juce::Label name;
        BetterSlider slider;
    };

    /** The framework's own dark look (the editor's default look is made for the dialogs and would
        hide the slider tracks), with its texts at the interface scale. */
    struct ListLook : juce::LookAndFeel_V4
    {
        juce::Font getLabelFont (juce::Label&) override;
        float scale = 1.0f;
    };

    ListLook look;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<Row>> rows;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterListPanel)
};
