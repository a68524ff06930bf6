// libFuzzer target for pasted text: any bytes handed to the paste as the clipboard's text.
// Afterwards every parameter holds a finite value within its range, no stored user preset is
// gone or renamed, a text that is no state changed nothing, and pasting a copy of the state that
// resulted changes nothing.

#include "core/SarnivoTemplateAudioProcessor.h"
#include "FuzzSession.h"
#include "ui/frame/ClipboardState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
struct Session
{
    juce::ScopedJuceInitialiser_GUI juce;
    SarnivoTemplateAudioProcessor processor;
    ParamController& controller = processor.paramController;

    std::vector<std::pair<juce::String, bool>> userSlots()
    {
        const RecursiveMutex::ScopedLock sl (controller.getLock());
        const auto& m = controller.getParamManager();
        std::vector<std::pair<juce::String, bool>> result;

        for (size_t i = (size_t) m.factoryCount; i < m.slots.size(); ++i)
            result.emplace_back (m.slots[i].name, m.slots[i].used);

        return result;
    }
};

std::unique_ptr<Session> session;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Presets a pasted text names are stored in the settings folder.
    startIsolatedSession (session);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& s = *session;
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);

    const auto stateBefore = ClipboardState::makeStateText (s.controller);
    const auto slotsBefore = s.userSlots();
    const auto result = ClipboardState::applyPastedState (s.controller, text);

    if (! result.recognised && (result.applied || ClipboardState::makeStateText (s.controller) != stateBefore))
        __builtin_trap();

    const auto slotsAfter = s.userSlots();

    for (size_t i = 0; i < slotsBefore.size(); ++i)
        if (slotsBefore[i].second && slotsAfter[i] != slotsBefore[i])
            __builtin_trap();

    {
        const RecursiveMutex::ScopedLock sl (s.controller.getLock());
        const auto& m = s.controller.getParamManager();

        for (int i = 0; i < m.getParameterCount(); ++i)
        {
            const auto& p = m.getParameter (i);
            const double v = p.getValue();

            if (! std::isfinite (v) || v < p.getMinimum() || v > p.getMaximum())
                __builtin_trap();
        }
    }

    const auto copied = ClipboardState::makeStateText (s.controller);
    const auto again = ClipboardState::applyPastedState (s.controller, copied);

    if (! again.recognised || again.applied || ClipboardState::makeStateText (s.controller) != copied)
        __builtin_trap();

    return 0;
}
