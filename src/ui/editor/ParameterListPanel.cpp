/*
 * Builds one row, a name and a slider, for each parameter of the manager and stacks the rows in a
 * content component that the viewport scrolls vertically. The constructor creates the rows first
 * and calls setScale last; setScale hands the scale to the look and the text boxes and ends in
 * resized, which computes all positions from it.
 */
#include "ui/editor/ParameterListPanel.h"

#include "core/ParamManager.h"
#include "core/Parameter.h"
#include "ui/frame/FontStore.h"

#include <cmath>

namespace
{
int scaled (float size, float scale)
{
    return (int) std::floor (size * scale + 0.5f);
}
} // namespace

ParameterListPanel::ParameterListPanel (ParamManager& manager)
{
    setLookAndFeel (&look);
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);

    for (int i = 0; i < manager.getParameterCount(); ++i)
    {
        auto row = std::make_unique<Row>();
        row->name.setText (manager.getParameter (i).getName(), juce::dontSendNotification);
        row->name.setJustificationType (juce::Justification::centredRight);
        row->slider.setSliderStyle (juce::Slider::LinearHorizontal);
        row->slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 20);
        content.addAndMakeVisible (row->name);
        content.addAndMakeVisible (row->slider);
        rows.push_back (std::move (row));
    }

    setScale (1.0f);
}

ParameterListPanel::~ParameterListPanel()
{
    // The look is a member and is destroyed before the Component base, so the panel has to let go
    // of it first.
    setLookAndFeel (nullptr);
}

void ParameterListPanel::paint (juce::Graphics& g)
{
    g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId));
}

juce::Font ParameterListPanel::ListLook::getLabelFont (juce::Label&)
{
    return getRegularFont (14.0f * scale);
}

void ParameterListPanel::setScale (float newScale)
{
    scale = newScale;
    look.scale = newScale;

    for (auto& row : rows)
    {
        // The second argument means read-only, so the negation carries each box's present state
        // over.
        row->slider.setTextBoxStyle (juce::Slider::TextBoxRight, ! row->slider.isTextBoxEditable(), scaled (100.0f, scale),
                                     scaled (20.0f, scale));
    }

    // A new scale need not change the panel's size, so the layout is run by hand.
    resized();
}

void ParameterListPanel::resized()
{
    viewport.setBounds (getLocalBounds());

    const int rowHeight = scaled (30.0f, scale);
    const int labelWidth = scaled (130.0f, scale);
    const int gap = scaled (10.0f, scale);
    const int width = viewport.getMaximumVisibleWidth() - viewport.getScrollBarThickness();

    // Ten rows at scale 1 give 310: 30 each plus the gap, half of which lies above the first row.
    content.setSize (juce::jmax (0, width), rowHeight * (int) rows.size() + gap);

    int y = gap / 2;

    for (auto& row : rows)
    {
        row->name.setBounds (0, y, labelWidth, rowHeight);
        row->slider.setBounds (labelWidth + gap, y, juce::jmax (0, width - labelWidth - 2 * gap), rowHeight);
        y += rowHeight;
    }
}
