#include "core/PluginFactory.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

// Below the top bar, until the product's own controls exist, the editor offers a slider for every
// parameter, with its name and its value text.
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

    for (auto* text : { "LOW Gain", "0.0 dB", "LOW Freq", "85 Hz", "EQ Model", "American", "Show FFT Analyzer" })
        EXPECT_TRUE (labels.contains (text)) << text << " among " << labels.joinIntoString ("|");

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    EXPECT_EQ (image.getWidth(), editor->getWidth());

    processor->editorBeingDeleted (editor.get());
}

//==============================================================================
namespace
{
using ListEditorTest = editortest::SarnivoEditorTest;
} // namespace

TEST_F (ListEditorTest, ListSlidersFollowValuesChangedElsewhereAndEditWithUndo)
{
    editortest::ProductEditor editor (processor);
    editor.stopTimerThread();
    editor.onTimerTick();

    auto& controller = processor.paramController;
    auto& manager = controller.getParamManager();
    ASSERT_EQ (editor.registeredSliders.size(), manager.getParameterCount());

    const auto slidersMatch = [&] {
        for (auto* slider : editor.registeredSliders)
            if (std::abs (slider->getValue() - manager.getParameter (slider->parameterIndex).getNormalisedValue()) > 1.0e-6)
                return false;
        return true;
    };

    // Another preset, and a value the host set: the list follows at the next refresh.
    controller.selectPreset (5);
    controller.setNormalisedValueFromHost (controller.getHostIndexForParam (1), 0.25f);
    editor.onTimerTick();
    EXPECT_TRUE (slidersMatch());

    // A drag on a slider of the list is an edit with its undo step.
    auto& slider = *editor.registeredSliders[0];
    const auto undoBefore = controller.getUndoText();
    {
        const juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (0.8, juce::sendNotificationSync);
    }
    EXPECT_NEAR (manager.getParameter (0).getNormalisedValue(), 0.8, 1.0e-3);
    EXPECT_NE (controller.getUndoText(), undoBefore);
}
