// What the panel's buttons and menus do: settings written as text and turned into the operation
// request, LEARN in this and the chosen other instances, the learn-instances and operation menus,
// and previews ending with Apply as one undo step or with Cancel as none.

#include "InMemorySettings.h"
#include "ScriptableLearnController.h"
#include "core/ProductParameters.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/smartops/SmartActionComponent.h"

#include <gtest/gtest.h>

#include <locale>

// The file's own names stay its own when it is compiled in a batch with others.
namespace smartActionCommandsTest
{

using smartopstest::ScriptableLearnController;
using namespace ProductParams;

namespace
{
/** The controls each operation uses, as the product's controller gives them. */
OperationControls controlsFor (int operation)
{
    // Index i of flags lines up with field i of the request's params. For operation 1, flags 3, 7,
    // 8 and 9 are cleared, and the request test below expects fields 7 to 9 to be 0 for it.
    OperationControls c;
    c.flags.fill (true);
    if (operation == 1 || operation == 2)
        for (int i : { 3, 7, 8, 9 })
            c.flags[(size_t) i] = false;
    // Clears 0 to 7, so of the six band targets in fields 4 to 9 just HP (8) and LP (9) stay
    // usable for operation 3.
    if (operation == 3)
        for (int i = 0; i <= 7; ++i)
            c.flags[(size_t) i] = false;
    return c;
}

struct MenuEntry
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
};

// Copies what the tests compare out of the menu, so the result stays valid when a menu is passed
// in as a temporary. Separators are dropped: the indices used in the tests count headers and
// entries alone, and moving a separator does not shift them.
std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuEntry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator)
            out.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked, item.isSectionHeader });
    }
    return out;
}

class SmartActionCommandsTest : public editortest::SarnivoEditorTest
{
public:
    // Fills the control flags of operations 0 to 3 before a test builds its panel, because the
    // fields a request carries depend on them.
    SmartActionCommandsTest()
    {
        for (int op = 0; op < 4; ++op)
            learn.fullOperationControls[op] = controlsFor (op);
    }

    // Hands the panel the addresses of the fixture's learn controller and of the processor's
    // parameter controller. The tests keep the panel in a local, so it is destroyed before either
    // of them.
    std::unique_ptr<SmartActionComponent> makePanel()
    {
        return std::make_unique<SmartActionComponent> (&learn, &processor.paramController);
    }

    float value (int index) { return processor.paramController.getParamManager().getParameter (index).getNormalisedValue(); }

    // Counts under the controller's lock. The number is copied out before the lock is released, so
    // callers can compare it with a later count without holding anything.
    int undoSteps()
    {
        const RecursiveMutex::ScopedLock sl (processor.paramController.getLock());
        return processor.paramController.getUndoHistory().getUndoableCount();
    }

    juce::String stored (const juce::String& key) { return learn.panelState[key]; }

    // The processor comes from the base class, which is constructed before this member, so it
    // already exists when it is passed here.
    ScriptableLearnController learn { processor };
};

// Counts the notifications rather than setting a flag, so a panel that reports its end twice is
// noticed.
class Finished : public SmartActionComponent::Listener
{
public:
    void smartActionFinished (SmartActionComponent*) override { ++count; }
    int count = 0;
};
} // namespace

//==============================================================================
TEST_F (SmartActionCommandsTest, KnobPositionsAreStoredAsTextAndSentAsValues)
{
    // The knob is a pointer to member, so the table can name it before a panel exists. It is bound
    // to the panel inside the loop.
    struct Case
    {
        BetterSlider SmartActionComponent::*knob;
        double position;
        const char* key;
        const char* text;
    };
    // Both frequency knobs are logarithmic. The low one spans 10 to 10000, so 0.5 gives the square
    // root of 10 * 10000, 316.228. The high one starts at 500 and ends at 40000, so 0.5 gives
    // 4472.14. The amount is linear, -100 + 200 * position: 0.65 gives 30 and 0.5 gives 0.
    const Case cases[] = {
        { &SmartActionComponent::lowestFreqSlider, 0.5, "OP_PARAM_LOWEST_FREQ", "316.228" },
        { &SmartActionComponent::lowestFreqSlider, 0.0, "OP_PARAM_LOWEST_FREQ", "10" },
        { &SmartActionComponent::lowestFreqSlider, 1.0, "OP_PARAM_LOWEST_FREQ", "10000" },
        { &SmartActionComponent::highestFreqSlider, 0.5, "OP_PARAM_HIGHEST_FREQ", "4472.14" },
        { &SmartActionComponent::highestFreqSlider, 1.0, "OP_PARAM_HIGHEST_FREQ", "40000" },
        { &SmartActionComponent::amountSlider, 0.65, "OP_PARAM_AMOUNT", "30" },
        { &SmartActionComponent::amountSlider, 0.5, "OP_PARAM_AMOUNT", "0" },
        { &SmartActionComponent::amountSlider, 0.0, "OP_PARAM_AMOUNT", "-100" },
    };

    auto panel = makePanel();
    // Operation 1 needs no reference, so each storeSettings below is expected to send a request.
    // With the initial -1 there would be none to look at.
    panel->selectedOperation = 1;
    for (const auto& c : cases)
    {
        (panel.get()->*c.knob).setValue (c.position, juce::dontSendNotification);
        // Emptied before each store, so that the size check below counts this case's request
        // alone.
        learn.requests.clear();
        panel->storeSettings();

        EXPECT_EQ (stored (c.key), c.text) << c.key << " " << c.position;
        ASSERT_EQ (learn.requests.size(), 1u);
        const auto& sent = learn.requests.back().params;
        // The stored text has six significant digits while the request carries the unrounded
        // value. 316.228 against 316.2278 differs by less than one part in a million, well inside
        // the relative tolerance of 1e-5.
        const double expected = juce::String (c.text).getDoubleValue();
        // The amount is stored in percent but sent as a fraction in field 2: the text "30" goes
        // out as 0.3 and "-100" as -1.
        if (juce::String (c.key) == "OP_PARAM_AMOUNT")
            EXPECT_NEAR (sent[2], expected / 100.0, 1e-6) << c.position;
        else
            EXPECT_NEAR (sent[juce::String (c.key) == "OP_PARAM_LOWEST_FREQ" ? 0 : 1], expected, expected * 1e-5);
    }
}

TEST_F (SmartActionCommandsTest, StoredTextsKeepAPointWhateverTheProcessLocale)
{
    // A host or another plug-in may switch the process-wide C++ locale to one with a decimal
    // comma; the texts are read back with a point, so "316,228" would come back as 316.
    struct CommaPoint : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        // Groups of three digits, joined by the point below. A text written under this locale
        // would turn 40000 into "40.000", which reads back as 40, so the second knob checks the
        // grouping as the first checks the decimal comma.
        std::string do_grouping() const override { return "\3"; }
        char do_thousands_sep() const override { return '.'; }
    };
    // The locale object takes ownership of the facet, so the plain new needs no delete. The call
    // returns the previous global locale, which is kept to be put back.
    const auto before = std::locale::global (std::locale (std::locale::classic(), new CommaPoint));

    auto panel = makePanel();
    panel->lowestFreqSlider.setValue (0.5, juce::dontSendNotification);
    panel->highestFreqSlider.setValue (1.0, juce::dontSendNotification);
    // No operation is selected here, so nothing is requested, but the texts are written all the
    // same.
    panel->storeSettings();
    // Put back before the checks, so that failure messages and later tests do not run under the
    // comma locale.
    std::locale::global (before);

    EXPECT_EQ (stored ("OP_PARAM_LOWEST_FREQ"), "316.228");
    EXPECT_EQ (stored ("OP_PARAM_HIGHEST_FREQ"), "40000");
}

TEST_F (SmartActionCommandsTest, TheRequestCarriesWhatEachOperationUsesAndNothingRunsWithoutItsNeeds)
{
    auto panel = makePanel();
    panel->matchLoudnessButton.setToggleState (true, juce::dontSendNotification);
    // Button k is stored as OP_PARAM_TARGET_k and travels in request field 4 + k. Switching off 1
    // and 5 therefore clears fields 5 and 9, and a mix of on and off shows up a mistake in the
    // order.
    for (int k = 0; k < panel->targetButtons.size(); ++k)
        panel->targetButtons[k]->setToggleState (k != 1 && k != 5, juce::dontSendNotification); // MF, LP off

    struct Case
    {
        int operation;
        bool reference;
        bool requested;
        std::array<double, 7> fields3to9; // loudness, LF, MF, HF, Tilt, HP, LP
    };
    // The first row has a reference but no operation, so the missing operation alone holds the
    // request back. Operations 0 and 2 wait for a reference, while 1 and 3 go out without one.
    // Field 3 carries the loudness toggle even for 1 and 3, whose control flag 3 is cleared.
    const Case cases[] = {
        { -1, true, false, {} },
        { 0, false, false, {} },
        { 2, false, false, {} },
        { 0, true, true, { 1, 1, 0, 1, 1, 1, 0 } },
        { 1, false, true, { 1, 1, 0, 1, 0, 0, 0 } },
        { 3, false, true, { 1, 0, 0, 0, 0, 1, 0 } },
    };
    for (const auto& c : cases)
    {
        // One panel serves all the cases, so whether a reference exists has to be asked at each
        // store and cannot be remembered from when the panel was built.
        learn.referenceAvailable = c.reference;
        learn.requests.clear();
        learn.panelState.clear();
        panel->selectedOperation = c.operation;
        panel->storeSettings();

        // The keys are written whether or not a request follows.
        EXPECT_EQ (stored ("selectedOperation"), juce::String (c.operation));
        EXPECT_EQ (stored ("OP_PARAM_MATCH_LOUDNESS"), "1");
        // The stored targets are the raw button states, not filtered by the operation. Operation 1
        // stores "1" for target 4 although its request has 0 in field 8.
        EXPECT_EQ (stored ("OP_PARAM_TARGET_4"), "1");
        EXPECT_EQ (stored ("OP_PARAM_TARGET_5"), "0");
        ASSERT_EQ (learn.requests.size(), c.requested ? 1u : 0u) << c.operation;
        if (! c.requested)
            continue;

        const auto& r = learn.requests.back();
        EXPECT_EQ (r.operation, c.operation);
        // The two frequencies are sent for operation 3 as well, although its control flags 0 and 1
        // are cleared.
        EXPECT_NEAR (r.params[0], panel->getLowestFrequency(), 1e-9);
        EXPECT_NEAR (r.params[1], panel->getHighestFrequency(), 1e-9);
        // Example for operation 3: LF and HF are on, but flags 4 to 7 are cleared, so fields 4 to
        // 7 are 0. HP is on and flag 8 is set, so field 8 is 1. LP may be used but is off, so
        // field 9 is 0.
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (r.params[3 + i], c.fields3to9[(size_t) i]) << "operation " << c.operation << " field " << 3 + i;
        // Fields from 10 up have no control in this panel and must go out as zero.
        for (int i = 10; i < OperationParams::numValues; ++i)
            EXPECT_EQ (r.params[i], 0.0);
    }
}

TEST_F (SmartActionCommandsTest, ADoubleClickOnARangeKnobReturnsItToTheLastSuggestedFrequency)
{
    auto panel = makePanel();
    panel->selectedOperation = 1;
    // These values are set after the panel was built, so it learns of them through
    // refreshFromController, which makes them the frequencies a double-click returns to.
    learn.learnedInputAvailable = true;
    learn.suggestedLow = 40.0;
    learn.suggestedHigh = 16000.0;
    panel->refreshFromController();

    struct Case
    {
        BetterSlider SmartActionComponent::*knob;
        double suggested;
    };
    for (const auto& c : { Case { &SmartActionComponent::lowestFreqSlider, 40.0 },
                           Case { &SmartActionComponent::highestFreqSlider, 16000.0 } })
    {
        auto& knob = panel.get()->*c.knob;
        // Moves the knob well away from its suggestion, so the return is visible: 0.9 is about
        // 5012 Hz on the low knob and about 25800 Hz on the high one, against 40 and 16000.
        knob.setValue (0.9, juce::dontSendNotification);
        learn.requests.clear();

        knob.mouseDoubleClick (controlevents::at (knob, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, nullptr, 2));

        const double frequency = &knob == &panel->lowestFreqSlider ? panel->getLowestFrequency() : panel->getHighestFrequency();
        EXPECT_NEAR (frequency, c.suggested, c.suggested * 1e-5);
        // The way back to the suggestion counts as one change of setting: one request, not one for
        // each click or for each knob.
        EXPECT_EQ (learn.requests.size(), 1u);
    }
}

TEST_F (SmartActionCommandsTest, SettingTogglesRequestAgainAndKeysAreSwallowed)
{
    auto panel = makePanel();
    panel->selectedOperation = 1;
    // The handler is called directly, so the toggle state itself does not change. What counts is
    // that each click asks for a new result, even for the loudness toggle, whose flag operation 1
    // has cleared.
    panel->buttonClicked (&panel->matchLoudnessButton);
    panel->buttonClicked (panel->targetButtons[2]);
    EXPECT_EQ (learn.requests.size(), 2u);
    // Returning true tells JUCE that the key is used up, so it is not passed on to the parent
    // components.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress ('a'), panel.get()));
}

TEST_F (SmartActionCommandsTest, LearnStartsInThisAndTheChosenInstancesAndStopsInAll)
{
    auto otherOwned = createFerrowinProcessor();
    // The cast to a reference throws if the processor is of another type, so the test stops here
    // rather than going on with a null pointer.
    auto& other = dynamic_cast<SarnivoTemplateAudioProcessor&> (*otherOwned);
    processor.setInstanceName ("Alpha", false);
    other.setInstanceName ("Beta", false);

    ScriptableLearnController otherLearn { other };
    learn.setReachable (true);
    otherLearn.setReachable (true);

    auto panel = makePanel();
    // Other instances are chosen by name, so this must match the name given to the second
    // processor above.
    panel->selectedInstanceNames = { "Beta" };

    panel->buttonClicked (&panel->learnButton);
    EXPECT_TRUE (learn.learning);
    EXPECT_TRUE (otherLearn.learning);
    EXPECT_EQ (otherLearn.countOf ("startLearning"), 1);

    // The same button stops learning, and it does so in the other instance too, not just in the
    // one that was clicked.
    panel->buttonClicked (&panel->learnButton);
    EXPECT_FALSE (learn.learning);
    EXPECT_FALSE (otherLearn.learning);

    // Beta unticked: only this instance learns.
    panel->handleLearnInstancesResult (0);
    learn.otherInstances = { "Beta" };
    // The menu has to be built before its result is handed in, because an id is looked up in the
    // names the menu showed. 8002 is the first other instance, here Beta.
    panel->buildLearnInstancesMenu();
    panel->handleLearnInstancesResult (8002);
    // This also covers the 0 above, which JUCE returns for a menu closed without a choice. Had it
    // emptied the selection, 8002 would have ticked Beta again instead of unticking it.
    EXPECT_TRUE (panel->selectedInstanceNames.isEmpty());

    panel->buttonClicked (&panel->learnButton);
    EXPECT_TRUE (learn.learning);
    EXPECT_FALSE (otherLearn.learning);
    // Still the single start from the first click: the third click did not reach Beta.
    EXPECT_EQ (otherLearn.countOf ("startLearning"), 1);

    // A file analysis in progress takes the click: learning neither stops nor starts.
    learn.analysisProgress = 40;
    panel->buttonClicked (&panel->learnButton);
    EXPECT_TRUE (learn.learning);
    EXPECT_EQ (learn.countOf ("cancelAudioFileAnalysis"), 1);

    // Both controllers are withdrawn while they still exist, before the end of the scope destroys
    // them.
    learn.setReachable (false);
    otherLearn.setReachable (false);
}

TEST_F (SmartActionCommandsTest, TheLearnInstancesMenuListsTheInstancesAndActsOnTheNamesItShowed)
{
    processor.setInstanceName ("Alpha", false);
    auto panel = makePanel();
    learn.otherInstances = { "Beta", "Gamma" };

    const auto entries = entriesOf (panel->buildLearnInstancesMenu());
    // The header, this instance, two others and "Select All". Ids do not follow the position: the
    // last row has 8000, this instance 8001, and the others count up from 8002.
    ASSERT_EQ (entries.size(), 5u);
    EXPECT_TRUE (entries[0].header);
    EXPECT_EQ (entries[0].text, "Trigger LEARN for plugin instances:");
    EXPECT_EQ (entries[1].id, 8001);
    EXPECT_EQ (entries[1].text, "Alpha (this plugin)");
    // This instance takes part in LEARN in any case, so its row is ticked but cannot be clicked.
    EXPECT_FALSE (entries[1].enabled);
    EXPECT_TRUE (entries[1].ticked);
    EXPECT_EQ (entries[2].id, 8002);
    EXPECT_EQ (entries[3].id, 8003);
    EXPECT_EQ (entries[3].text, "Gamma");
    EXPECT_EQ (entries[4].id, 8000);
    EXPECT_EQ (entries[4].text, "Select All");
    EXPECT_FALSE (entries[4].ticked);

    // Beta went away while the menu was open: the second entry is still Gamma.
    learn.otherInstances = { "Gamma" };
    // 8003 - 8002 = 1, the second of the names shown, Beta and Gamma. In the current list of one
    // name that index would be out of range.
    panel->handleLearnInstancesResult (8003);
    EXPECT_EQ (panel->selectedInstanceNames, juce::StringArray ({ "Gamma" }));
    // Choosing the same entry again takes the name out, so an entry works as a toggle.
    panel->handleLearnInstancesResult (8003);
    EXPECT_TRUE (panel->selectedInstanceNames.isEmpty());

    panel->handleLearnInstancesResult (8000);
    EXPECT_TRUE (panel->allInstancesSelected);
    EXPECT_TRUE (entriesOf (panel->buildLearnInstancesMenu()).back().ticked);

    // With no other instance the empty choice equals the empty list.
    learn.otherInstances.clear();
    // With the flag off, the tick cannot come from an earlier "Select All" and has to come from
    // comparing the names.
    panel->allInstancesSelected = false;
    EXPECT_TRUE (entriesOf (panel->buildLearnInstancesMenu()).back().ticked);
}

TEST_F (SmartActionCommandsTest, TheOperationMenuOffersTheOperationsAndMarksThoseNeedingAReference)
{
    auto panel = makePanel();
    panel->selectedOperation = 1;

    const auto entries = entriesOf (panel->buildOperationMenu());
    // An operation's id is 5000 plus its index, so selectedOperation 1 is the row with 5001.
    // "None" has an id of its own, 6000, outside that run.
    const std::vector<std::pair<int, juce::String>> expected = { { 6000, "None" },
                                                                 { 5000, "Match Reference (reference required)" },
                                                                 { 5001, "Deresonate" },
                                                                 { 5002, "Deresonate by Reference (reference required)" },
                                                                 { 5003, "Auto HP/LP" } };
    ASSERT_EQ (entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (entries[i].id, expected[i].first);
        EXPECT_EQ (entries[i].text, expected[i].second);
        // The expected state is read from the text: the two entries that say a reference is
        // required are disabled while the controller has none.
        EXPECT_EQ (entries[i].enabled, ! expected[i].second.contains ("required"));
        EXPECT_EQ (entries[i].ticked, expected[i].first == 5001);
    }

    learn.referenceAvailable = true;
    for (const auto& e : entriesOf (panel->buildOperationMenu()))
        EXPECT_TRUE (e.enabled) << e.text;

    // The height is 24 at scale 1 and grows with the scale: 24 * 1.25 = 30 and 24 * 1.5 = 36.
    for (auto [scale, height] : { std::pair { 1.0f, 24 }, { 1.25f, 30 }, { 1.5f, 36 } })
    {
        panel->setScale (scale);
        EXPECT_EQ (panel->getMenuItemHeight(), height) << scale;
    }
}

TEST_F (SmartActionCommandsTest, ChoosingNoneHidesTheOperationControlsAndRequestsNothing)
{
    auto panel = makePanel();
    panel->buildOperationMenu();
    panel->handleOperationResult (5001);
    EXPECT_EQ (panel->operationButton.getButtonText(), "Deresonate");
    EXPECT_EQ (learn.requests.size(), 1u);

    panel->handleOperationResult (6000);
    EXPECT_EQ (panel->selectedOperation, -1);
    EXPECT_EQ (panel->operationButton.getButtonText(), "None");
    EXPECT_FALSE (panel->amountSlider.isVisible());
    EXPECT_FALSE (panel->matchLoudnessButton.isVisible());
    EXPECT_FALSE (panel->applyButton.isEnabled());
    // The count is still that of the first choice. "None" is stored as "-1" but asks for no
    // computation.
    EXPECT_EQ (learn.requests.size(), 1u);
    EXPECT_EQ (stored ("selectedOperation"), "-1");
}

TEST_F (SmartActionCommandsTest, PreviewsEndAsOneUndoStepOnApplyAndAsNoneOnCancel)
{
    // Runs the four combinations of both ways to hold the earlier values, the processor's preview
    // session and a bare snapshot in the panel, with both ways to end. The visible outcome must
    // not depend on the way the values are held.
    for (const bool withSession : { true, false })
    {
        for (const bool apply : { true, false })
        {
            SCOPED_TRACE (juce::String (withSession ? "session " : "snapshot ") + (apply ? "apply" : "cancel"));
            auto& controller = processor.paramController;
            controller.setNormalisedValue (lowBandGainParam, 0.7f);
            controller.setNormalisedValue (midBandGainParam, 0.5f);
            // Read back from the parameters rather than taken as 0.7 and 0.5, so the later
            // comparisons use what the parameters really hold.
            const float low = value (lowBandGainParam), mid = value (midBandGainParam);

            auto panel = makePanel();
            Finished finished;
            panel->addListener (&finished);
            if (withSession)
            {
                // The session belongs to the processor. The panel gets a pointer to it and the
                // session's snapshot, and both must be in place before the first result arrives.
                processor.smartPanelPreview.open();
                panel->preview = &processor.smartPanelPreview;
                panel->snapshot = processor.smartPanelPreview.getSnapshot();
            }
            else
            {
                // Without a session the same preparation is done by hand. The snapshot has to come
                // before the first delivery, or the preview would count as the value to go back
                // to, and recording is off so that deliveries add no undo steps.
                controller.captureValuesInto (panel->snapshot);
                controller.setUndoEnabled (false);
            }
            // Taken after the setup, so steps recorded by setting the starting values are not
            // counted as the preview's.
            const int stepsBefore = undoSteps();
            panel->buildOperationMenu();

            panel->handleOperationResult (5001);
            ASSERT_TRUE (learn.deliverResult (controller, lowBandGainParam, 0.2f));
            panel->handleOperationResult (5003);
            EXPECT_FLOAT_EQ (value (lowBandGainParam), low); // the first preview is gone
            ASSERT_TRUE (learn.deliverResult (controller, lowBandGainParam, 0.3f));
            // Going back to an operation chosen before starts a new preview. Its two results
            // change different parameters, so that the undo step has to cover both.
            panel->handleOperationResult (5001);
            ASSERT_TRUE (learn.deliverResult (controller, lowBandGainParam, 0.4f));
            ASSERT_TRUE (learn.deliverResult (controller, midBandGainParam, 0.9f));

            panel->buttonClicked (apply ? &panel->applyButton : &panel->cancelButton);
            EXPECT_EQ (finished.count, 1);
            EXPECT_TRUE (controller.isUndoEnabled());

            // Whatever the thread still had in hand lands nowhere.
            EXPECT_FALSE (learn.deliverResult (controller, lowBandGainParam, 0.95f));

            if (apply)
            {
                // Four results under three choices were accepted, yet one step is added.
                EXPECT_EQ (undoSteps(), stepsBefore + 1);
                EXPECT_FLOAT_EQ (value (lowBandGainParam), 0.4f);
                EXPECT_FLOAT_EQ (value (midBandGainParam), 0.9f);
                // A single undo leads straight to the values from before the panel, passing over
                // 0.2 and 0.3, which were left behind on the way.
                ASSERT_TRUE (controller.undo());
                EXPECT_FLOAT_EQ (value (lowBandGainParam), low);
                EXPECT_FLOAT_EQ (value (midBandGainParam), mid);
                ASSERT_TRUE (controller.redo());
                EXPECT_FLOAT_EQ (value (lowBandGainParam), 0.4f);
                EXPECT_FLOAT_EQ (value (midBandGainParam), 0.9f);
            }
            else
            {
                // Cancel brings the values back without recording anything, so there is no step
                // that would undo the cancelling.
                EXPECT_EQ (undoSteps(), stepsBefore);
                EXPECT_FLOAT_EQ (value (lowBandGainParam), low);
                EXPECT_FLOAT_EQ (value (midBandGainParam), mid);
            }
            EXPECT_FALSE (processor.smartPanelPreview.isOpen());
        }
    }
}

TEST_F (SmartActionCommandsTest, AResultForAChoiceLeftBehindIsNeverApplied)
{
    auto& controller = processor.paramController;
    controller.setNormalisedValue (lowBandGainParam, 0.6f);
    const float low = value (lowBandGainParam);

    auto panel = makePanel();
    controller.captureValuesInto (panel->snapshot);
    // Recording is off as it is while a preview runs, and the snapshot above holds the 0.6 that
    // must survive.
    controller.setUndoEnabled (false);
    panel->buildOperationMenu();

    panel->handleOperationResult (5001);
    panel->handleOperationResult (6000); // "None" while Deresonate was computing
    // A false return means the delivery was turned down: the later choice withdrew the request
    // that this result belongs to.
    EXPECT_FALSE (learn.deliverResult (controller, lowBandGainParam, 0.1f));
    EXPECT_FLOAT_EQ (value (lowBandGainParam), low);
}
} // namespace smartActionCommandsTest
