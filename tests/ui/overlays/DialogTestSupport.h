#pragma once

#include "support/TestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace dialogtest
{
/** Runs the message loop until everything posted before this call has been delivered. */
inline void deliverPostedMessages()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    ASSERT_TRUE (testenv::pumpMessagesUntil ([delivered] { return *delivered; }));
}

/** What an overlay broadcasts, in the order it arrives: action strings, and "close" for a change
    message. */
struct MessageLog : juce::ChangeListener, juce::ActionListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { messages.add ("close"); }
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }

    void listenTo (juce::Component& overlay)
    {
        dynamic_cast<juce::ChangeBroadcaster&> (overlay).addChangeListener (this);
        dynamic_cast<juce::ActionBroadcaster&> (overlay).addActionListener (this);
    }

    juce::StringArray messages;
};

/** The dialog's button with this text; nullptr when there is none. */
inline juce::TextButton* findButton (juce::Component& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}

/** The dialog's editable text field. */
inline juce::TextEditor& findNameField (juce::Component& dialog)
{
    for (auto* child : dialog.getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && ! field->isReadOnly())
            return *field;

    throw std::runtime_error ("no name field");
}
} // namespace dialogtest
