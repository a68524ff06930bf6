#include "core/PluginFactory.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Below the top bar, until the product's own controls exist, the editor offers a plain control
// for every host parameter.
TEST (SarnivoTemplateAudioProcessorEditor, ShowsAControlPerParameterBelowTheTopBarAndPaints)
{
    auto processor = createFerrowinProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 650);
    EXPECT_EQ (editor->getHeight(), 356);

    juce::StringArray labels;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            labels.add (label->getText());

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);

    // The rows are made as they scroll into view: the first ones show names, units and values.
    for (auto* text : { "LOW Gain", "dB", "LOW Freq", "85", "EQ Model", "American" })
        EXPECT_TRUE (labels.contains (text)) << text << " among " << labels.joinIntoString ("|");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), editor->getWidth());

    processor->editorBeingDeleted (editor.get());
}
