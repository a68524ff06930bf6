// A custom EQ model brings its own band ranges with the state that carries it. Whatever puts such a
// state in force (a host's restore, a preset, the host's program change, a partial state, A/B,
// undo and redo, a paste, the smart-operations panel, the host's change of the model), a value a
// host sets right after it, before any audio block, is read within the ranges of that state: the
// plug-in's value, the host's text at the position the host keeps and what the engine designs
// stay one value, also once blocks have run and the message thread has been.

#include "FreshSettingsTest.h"
#include "core/PreviewSession.h"
#include "core/ProductIdentity.h"
#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"
#include "support/HostStateBlock.h"
#include "support/LowBandRanges.h"
#include "support/ProcessorSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace ProductParams;

using lowBandRanges::narrow;
using lowBandRanges::standard;
using lowBandRanges::wide;
using LowRanges = lowBandRanges::Ranges;

/** What puts the second state in force. */
enum class Entry
{
    restore,
    preset,
    hostProgram,
    partialState,
    abSwitch,
    undo,
    redo,
    paste,
    panelApply,
    panelCancel,
    hostModelChange
};

const char* nameOf (Entry e)
{
    switch (e)
    {
        case Entry::restore: return "the host's restore";
        case Entry::preset: return "a preset";
        case Entry::hostProgram: return "the host's program change";
        case Entry::partialState: return "a partial state";
        case Entry::abSwitch: return "A/B";
        case Entry::undo: return "undo";
        case Entry::redo: return "redo";
        case Entry::paste: return "a paste";
        case Entry::panelApply: return "the smart-operations panel's apply";
        case Entry::panelCancel: return "the smart-operations panel's cancel";
        case Entry::hostModelChange: return "the host's change of the model";
    }

    return "";
}

class CustomRangeFollowsStateTest : public FreshSettingsTest
{
protected:
    /** A value a host sets as text: it asks the plug-in for the text's position, sends that
        position and keeps it. */
    struct HostValue
    {
        int index;
        juce::String text;
        float position;
    };

    Parameter& param (int index) { return processor->paramController.getParamManager().getParameter (index); }
    juce::AudioProcessorParameter& host (int index) { return *processor->getParameters()[index]; }
    ParamController& controller() { return processor->paramController; }

    void makeProcessor()
    {
        session.reset();
        processor = std::make_unique<SarnivoTemplateAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);
    }

    /** A state of the model with the LOW band a bell, carrying the ranges as the model's (and,
        partial, only them and the model). */
    juce::XmlElement stateElement (const LowRanges& ranges, bool partial = false, const juce::String& model = "American")
    {
        juce::XmlElement state (productStateTagName());

        if (partial)
        {
            state.setAttribute ("_Partial_", 1);
        }
        else
        {
            controller().writeCurrentValuesToXml (state);
            state.setAttribute ("lowBandShapeParam", "Bell");
            state.setAttribute ("lowBandGainParam", "3.0");
            state.setAttribute ("lowBandFreqParam", "150");
            state.setAttribute ("autoGainParam", "Off");
        }

        state.setAttribute ("eqModelParam", model);
        lowBandRanges::writeInto (state, ranges, model);
        return state;
    }

    void restore (const LowRanges& ranges)
    {
        const auto text = stateElement (ranges).toString (juce::XmlElement::TextFormat().singleLine());
        testenv::restore (*processor, testenv::hostStateBlock (text));
    }

    /** Blocks, then whatever the message thread has waiting. */
    void runBlocksAndMessages()
    {
        processorSignals::settle (*processor, 512, 4);
        testenv::drainPendingMessages();
    }

    /** Leaves the instance settled in the first state, ready for the entry to bring the second. */
    void prepare (Entry entry, const LowRanges& from, const LowRanges& to)
    {
        switch (entry)
        {
            case Entry::preset:
            case Entry::hostProgram:
                restore (to);
                presetSlot = controller().findFreeUserPresetSlot();
                ASSERT_TRUE (controller().saveAsUserPreset (presetSlot, juce::String ("Ranges ") + juce::String (++presetsMade)));
                restore (from);
                break;

            case Entry::abSwitch:
                restore (to);
                controller().copyAToB();
                controller().selectB();
                ASSERT_TRUE (controller().applyPresetXml (stateElement (from), false));
                break;

            case Entry::undo:
                restore (to);
                ASSERT_TRUE (controller().applyPresetXml (stateElement (from), false));
                break;

            case Entry::redo:
                restore (from);
                ASSERT_TRUE (controller().applyPresetXml (stateElement (to), false));
                ASSERT_TRUE (controller().undo());
                break;

            case Entry::panelApply:
                restore (from);
                session = std::make_unique<PreviewSession> (controller());
                session->open();
                break;

            case Entry::panelCancel:
                restore (to);
                session = std::make_unique<PreviewSession> (controller());
                session->open();
                ASSERT_TRUE (controller().applyPresetXml (stateElement (from), false));
                break;

            case Entry::hostModelChange:
                // The second ranges stay with "American" while "German" brings the first.
                restore (to);
                ASSERT_TRUE (controller().applyPresetXml (stateElement (from, true, "German"), false));
                break;

            case Entry::restore:
            case Entry::partialState:
            case Entry::paste:
                restore (from);
                break;
        }

        runBlocksAndMessages();
    }

    void enter (Entry entry, const LowRanges& to)
    {
        switch (entry)
        {
            case Entry::restore: restore (to); break;
            case Entry::preset: controller().selectPreset (presetSlot); break;
            case Entry::hostProgram: processor->setCurrentProgram (presetSlot); break;
            case Entry::partialState: EXPECT_TRUE (controller().applyPresetXml (stateElement (to, true), false)); break;
            case Entry::abSwitch: controller().selectA(); break;
            case Entry::undo: EXPECT_TRUE (controller().undo()); break;
            case Entry::redo: EXPECT_TRUE (controller().redo()); break;
            case Entry::paste: controller().applyStateXml (stateElement (to), false); break;
            case Entry::panelApply:
                // An operation's result previewed, then kept: the apply passes through the state
                // from before the panel on its way back to the preview.
                EXPECT_TRUE (controller().applyPresetXml (stateElement (to), false));
                session->apply();
                break;
            case Entry::panelCancel: session->cancel(); break;
            case Entry::hostModelChange: hostSets (eqModelParam, "American"); break;
        }
    }

    HostValue hostSets (int index, const juce::String& text)
    {
        HostValue v { index, text, host (index).getValueForText (text) };
        host (index).setValue (v.position);
        return v;
    }

    double read (int index, const juce::String& text)
    {
        double x = 0.0;
        EXPECT_TRUE (param (index).textToValue (text, x)) << text;
        return x;
    }

    /** The LOW band as the engine in use designed it: gain in dB, frequency in Hz. */
    std::pair<double, double> designedLowBand()
    {
        const juce::ScopedLock sl (processor->getCallbackLock());
        const auto& network = processor->eqDsp.stereoEngine().mainNetwork;
        const auto& band = network.scope.bandParams[0];
        return { 20.0 * std::log10 (band.gain), band.frequency * network.sampleRate };
    }

    std::unique_ptr<SarnivoTemplateAudioProcessor> processor;
    std::unique_ptr<PreviewSession> session;
    int presetSlot = -1;
    int presetsMade = 0;
};

//==============================================================================
TEST_F (CustomRangeFollowsStateTest, AValueSetRightAfterAStateIsReadWithinTheRangesItBrings)
{
    struct Case
    {
        const LowRanges& from;
        const LowRanges& to;
        const char *gain, *frequency;
    };

    // Values outside the first ranges, or inside both at other positions: a value read within the
    // first ranges is either limited to them or lands elsewhere once the second ones are in force.
    const Case directions[] = {
        { standard, wide, "25", "5000" },
        { wide, standard, "12", "500" },
        { narrow, standard, "12", "500" },
        { wide, narrow, "-5", "250" },
    };

    const Entry allEntries[] = { Entry::restore, Entry::preset, Entry::hostProgram, Entry::partialState, Entry::abSwitch,
                                 Entry::undo, Entry::redo, Entry::paste, Entry::panelApply, Entry::panelCancel,
                                 Entry::hostModelChange };

    for (const auto entry : allEntries)
    {
        for (const auto& c : directions)
        {
            // A partial state adds its custom settings to the live ones: it cannot take a range away.
            if (entry == Entry::partialState && c.to.gainMin == nullptr)
                continue;

            const auto what = juce::String (nameOf (entry)) + ", " + c.from.name + " to " + c.to.name + " ranges";
            SCOPED_TRACE (what);

            makeProcessor();
            prepare (entry, c.from, c.to);

            if (testing::Test::HasFatalFailure())
                return;

            enter (entry, c.to);
            const HostValue values[] = { hostSets (lowBandGainParam, c.gain), hostSets (lowBandFreqParam, c.frequency) };
            runBlocksAndMessages();

            for (const auto& v : values)
            {
                const double wanted = read (v.index, v.text);
                const double tolerance = v.index == lowBandFreqParam ? wanted * 0.01 : 0.05;
                const auto hostText = host (v.index).getText (v.position, 100);
                EXPECT_NEAR (param (v.index).getValue(), wanted, tolerance) << "the plug-in's value of " << v.text;
                EXPECT_NEAR (read (v.index, hostText), wanted, tolerance) << "the host's text of " << v.text << ": " << hostText;
                EXPECT_NEAR (host (v.index).getValue(), v.position, 1e-4f) << "the plug-in's position of " << v.text;
            }

            // The ranges are those of the state in force, not only consistent with one another.
            const auto& gain = param (lowBandGainParam);
            const auto& frequency = param (lowBandFreqParam);
            EXPECT_EQ (gain.getMinimum(), c.to.gainMin != nullptr ? read (lowBandGainParam, c.to.gainMin) : -18.0);
            EXPECT_EQ (gain.getMaximum(), c.to.gainMax != nullptr ? read (lowBandGainParam, c.to.gainMax) : 18.0);
            EXPECT_EQ (frequency.getMinimum(), c.to.freqMin != nullptr ? read (lowBandFreqParam, c.to.freqMin) : 30.0);
            EXPECT_EQ (frequency.getMaximum(), c.to.freqMax != nullptr ? read (lowBandFreqParam, c.to.freqMax) : 1000.0);

            const auto [gainDb, frequencyHz] = designedLowBand();
            EXPECT_NEAR (gainDb, read (lowBandGainParam, c.gain), 0.05) << "the engine's gain";
            EXPECT_NEAR (frequencyHz, read (lowBandFreqParam, c.frequency), read (lowBandFreqParam, c.frequency) * 0.01) << "the engine's frequency";

            session.reset();
            processor->releaseResources();
            processor.reset();
        }
    }
}
} // namespace
