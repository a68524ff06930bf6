#pragma once

// A panel at scale 1.0 on the scriptable learn controller, whose file dialogs and alerts are
// answered and recorded by the test, and whose files lie on a volume type the test chooses.

#include "ScriptableLearnController.h"
#include "support/TestEnvironment.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/smartops/SmartActionComponent.h"

#include <deque>

namespace smartopstest
{
/** The open popup menu window of a panel on the desktop, if any. */
inline juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getNumChildComponents() > 0
                                               && dynamic_cast<SmartActionComponent*> (c) == nullptr
                                               && dynamic_cast<SmartActionLF*> (&c->getLookAndFeel()) != nullptr)
            return c;
    return nullptr;
}

/** Writes a picture for a person to look at when FERROWIN_PANEL_PICTURES names a folder. */
inline void writePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("FERROWIN_PANEL_PICTURES", {});
    if (folder.isEmpty())
        return;

    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

class PanelFixture : public editortest::SarnivoEditorTest
{
public:
    /** On the scriptable controller, or on another (the processor's own, for real files). */
    std::unique_ptr<SmartActionComponent> makePanel (LearnController* controller = nullptr)
    {
        auto panel = std::make_unique<SmartActionComponent> (controller != nullptr ? controller : &learn,
                                                             &processor.paramController);
        panel->setBounds (0, 0, 383, 602);
        panel->chooseFile = [this] (const SmartActionComponent::FileRequest& request, SmartActionComponent::FileChosen chosen)
        {
            requests.push_back (request);
            const auto answer = answers.empty() ? juce::File() : answers.front();
            if (! answers.empty())
                answers.pop_front();
            chosen (answer);
        };
        recordAlerts (*panel);
        panel->askToReplace = [this] (const juce::String& message, std::function<void (bool)> answered)
        {
            questions.add (message);
            answered (replaceAnswer);
        };
        panel->fileSystemTypeOf = [this] (const juce::String&) { return volumeType; };
        return panel;
    }

    void recordAlerts (SmartActionComponent& panel)
    {
        panel.showAlert = [this] (const juce::String& title, const juce::String& message)
        {
            alertTitles.add (title);
            alerts.add (message);
        };
    }

    /** A fresh folder of its own under the test's home. */
    juce::File folder (const juce::String& name)
    {
        auto f = testenv::homeFolder().getChildFile ("panel-files").getChildFile (name);
        f.deleteRecursively();
        f.createDirectory();
        return f;
    }

    static juce::File makeFile (const juce::File& file, const juce::String& text = "x")
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    juce::String history() { return setting ("reference_history", "files"); }

    ScriptableLearnController learn { processor };
    std::deque<juce::File> answers;
    std::vector<SmartActionComponent::FileRequest> requests;
    juce::StringArray alerts, alertTitles, questions;
    bool replaceAnswer = false;
    juce::String volumeType { "ext4" };
};
} // namespace smartopstest
