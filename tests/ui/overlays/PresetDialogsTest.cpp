// The preset and instance-name dialogs: their geometry, which names they accept, what they
// report, and what the editor does with it.

#include "DialogTestSupport.h"

#include "core/ProductParameters.h"
#include "ui/frame/ClipboardState.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/overlays/DynamicHelpOverlay.h"
#include "ui/overlays/EditInstanceNameOverlay.h"
#include "ui/overlays/InfoBanner.h"
#include "ui/overlays/PresetOverlays.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace presetDialogsTest
{
using namespace dialogtest;
using namespace editortest;

namespace
{
/** An editor on a processor with two user presets, "Bass Boost" and the current "Warm Vocal". */
class PresetDialogTest : public SarnivoEditorTest
{
public:
    // Saving a preset also makes it the current one, so the order here matters: "Warm Vocal" is
    // saved last and is the preset that menu actions such as overwrite and delete then work on.
    PresetDialogTest()
    {
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();

        bassBoostSlot = controller().findFreeUserPresetSlot();
        EXPECT_TRUE (controller().saveAsUserPreset (bassBoostSlot, "Bass Boost"));
        // The free slot is looked up again because the first save has taken the one found before.
        warmVocalSlot = controller().findFreeUserPresetSlot();
        EXPECT_TRUE (controller().saveAsUserPreset (warmVocalSlot, "Warm Vocal"));
    }

    // The editor was built on the processor, so it goes first, while the base class still holds
    // the processor.
    ~PresetDialogTest() override { editor.reset(); }

    ParamController& controller() { return processor.paramController; }

    int currentSlot() { return controller().getParamManager().currentSlot.load(); }

    // One entry per slot, with an empty string for an unused one. An entry's index is therefore
    // its slot number, and comparing two such lists shows a preset that was added, removed,
    // renamed or moved.
    juce::StringArray presetNames()
    {
        juce::StringArray names;
        for (const auto& slot : controller().getParamManager().slots)
            names.add (slot.used ? slot.name : juce::String());
        return names;
    }

    /** Opens a dialog from the editor's menus and returns it. */
    WindowOverlay& open (int menuId)
    {
        // The ids used here: 2 creates a preset, or tells that all slots are in use; 3 overwrites
        // and 4 deletes the current user preset; 7 shares; 8 overwrites the default preset; 9
        // reverts it; 99 renames the instance. The id passed must open a WindowOverlay, since the
        // result is dereferenced below.
        editor->handleMenuResult (menuId);
        // The overlay is the dialog's content; getDialog() gives the window around it, which is
        // larger by the title bar and frame.
        auto* dialog = dynamic_cast<WindowOverlay*> (editor->getCurrentOverlay());
        EXPECT_NE (dialog, nullptr) << menuId;
        return *dialog;
    }

    /** Clicks a button of the open dialog as a user would and waits until the dialog is gone. */
    void clickAndWaitForClosing (WindowOverlay& dialog, const juce::String& buttonText)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the test goes on with
        // its own checks.
        auto* button = findButton (dialog, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        ASSERT_TRUE (button->isEnabled()) << buttonText;
        // triggerClick() only posts the click, so nothing has happened until messages are pumped.
        // Once the wait has succeeded the dialog is closed, and the caller must not use its
        // reference again.
        button->triggerClick();
        EXPECT_TRUE (testenv::pumpMessagesUntil ([this] { return editor->getDialog() == nullptr; }, 2000)) << buttonText;
    }

    /** Types a name: the field's text with its change notification delivered. */
    static void type (WindowOverlay& dialog, const juce::String& text)
    {
        // The text changes at once, but the field posts its change notification. Until that is
        // delivered the dialog has not judged the new text, and its button still shows the verdict
        // on the old one.
        findNameField (dialog).setText (text, true);
        deliverPostedMessages();
    }

    std::unique_ptr<BaseEditor> editor;
    // Both are slot numbers in the parameter manager's slots; -1 stands until the constructor has
    // found them.
    int bassBoostSlot = -1;
    int warmVocalSlot = -1;
};

/** Counts the processor's reports to the host that its program or state changed. */
struct HostDisplayUpdates : juce::AudioProcessorListener
{
    // Listens from construction to destruction, so a test creates it after its own setup to count
    // only what follows. The processor must outlive it.
    explicit HostDisplayUpdates (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostDisplayUpdates() override { processor.removeListener (this); }

    // Parameter changes are left out of the count; only program and state reports matter to these
    // tests.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++count; }

    juce::AudioProcessor& processor;
    int count = 0;
};

// A child expected in a dialog, with its bounds relative to the dialog's top left corner.
struct Box
{
    const char* buttonText; // nullptr: the name field
    juce::Rectangle<int> bounds;
};
} // namespace

//==============================================================================
TEST_F (PresetDialogTest, SizesAndPlacesAtEachScale)
{
    struct Case
    {
        // Returns a new dialog that the caller owns. Building it inside the loop gives each case
        // an overlay that has not been scaled before.
        std::function<WindowOverlay*()> make;
        float scale;
        int width, height;
        std::vector<Box> boxes;
    };

    auto& c = controller();
    // The numbers for a scale are not always the unscaled ones multiplied. At 1.5 the buttons' top
    // is 152, though 102 * 1.5 is 153; at 1.25 the left edge of "Cancel" is 148, though 119 * 1.25
    // is 148.75. Sizes do follow the factor: 360 x 140 becomes 540 x 210. A new row needs its
    // values from the layout itself.
    const std::vector<Case> cases {
        { [&] { return new AddUserPresetOverlay ("CREATE USER PRESET", c); }, 1.0f, 360, 140,
          { { nullptr, { 114, 66, 230, 20 } }, { "Create preset", { 226, 102, 120, 26 } }, { "Cancel", { 144, 102, 80, 26 } } } },
        { [&] { return new OverwriteUserPresetOverlay (c, "Warm Vocal"); }, 1.5f, 540, 210,
          { { nullptr, { 171, 99, 345, 30 } }, { "Overwrite preset", { 339, 152, 180, 39 } }, { "Cancel", { 216, 152, 120, 39 } } } },
        { [&] { return new EditInstanceNameOverlay (processor); }, 1.5f, 540, 210,
          { { nullptr, { 171, 99, 345, 30 } }, { "Rename Instance", { 339, 152, 180, 39 } }, { "Cancel", { 216, 152, 120, 39 } } } },
        { [] { return new OverwriteDefaultPresetOverlay(); }, 1.0f, 330, 140,
          { { "Yes, overwrite", { 196, 102, 120, 26 } }, { "Cancel", { 114, 102, 80, 26 } } } },
        { [] { return new DeleteUserPresetOverlay ("Warm Vocal"); }, 1.0f, 320, 110,
          { { "Yes, Delete", { 201, 73, 110, 26 } }, { "Cancel", { 119, 73, 80, 26 } } } },
        { [] { return new DeleteUserPresetOverlay ("Warm Vocal"); }, 1.25f, 400, 138,
          { { "Yes, Delete", { 251, 91, 138, 33 } }, { "Cancel", { 148, 91, 100, 33 } } } },
        { [] { return new RevertDefaultPresetOverlay(); }, 1.0f, 360, 140,
          { { "Yes, Delete", { 241, 103, 110, 26 } }, { "Cancel", { 159, 103, 80, 26 } } } },
        { [] { return new CannotCreatePresetOverlay(); }, 1.0f, 320, 110, { { "Ok", { 226, 74, 80, 22 } } } },
    };

    for (const auto& testCase : cases)
    {
        // Takes ownership of the raw pointer from make(), so the dialog is gone before the next
        // case starts.
        std::unique_ptr<WindowOverlay> dialog (testCase.make());
        dialog->setScale (testCase.scale);
        const auto name = dialog->getOverlayTitle() + " at " + juce::String (testCase.scale);

        EXPECT_EQ (dialog->getWidth(), testCase.width) << name;
        EXPECT_EQ (dialog->getHeight(), testCase.height) << name;

        int buttons = 0;
        for (const auto& box : testCase.boxes)
        {
            juce::Component* child = box.buttonText == nullptr ? static_cast<juce::Component*> (&findNameField (*dialog))
                                                               : findButton (*dialog, box.buttonText);
            ASSERT_NE (child, nullptr) << name;
            EXPECT_TRUE (child->isVisible()) << name;
            EXPECT_EQ (child->getBounds(), box.bounds) << name << " " << (box.buttonText != nullptr ? box.buttonText : "field");
            buttons += box.buttonText != nullptr ? 1 : 0;
        }

        // The loop above finds only the buttons that are listed. Counting the visible ones as well
        // catches a button that is shown but not expected.
        int shownButtons = 0;
        for (auto* child : dialog->getChildren())
            shownButtons += dynamic_cast<juce::Button*> (child) != nullptr && child->isVisible() ? 1 : 0;
        EXPECT_EQ (shownButtons, buttons) << name;
    }
}

// The overlays are built directly, without the editor, since only their texts and first state are
// of interest. The create dialog starts with its button disabled for want of a name, while the
// overwrite dialog starts with the preset's own name and can be confirmed straight away.
TEST_F (PresetDialogTest, TextsAsTheUserReadsThem)
{
    EXPECT_EQ (DeleteUserPresetOverlay ("Warm Vocal").getMessage(), "You are about to delete \"Warm Vocal\", are you sure?");
    EXPECT_EQ (RevertDefaultPresetOverlay().getMessage(),
               "You are about to revert your default preset back to the factory setting, are you sure?");
    EXPECT_TRUE (OverwriteDefaultPresetOverlay().getMessage().startsWith ("You are about to overwrite the default preset. Are you sure?\n("));
    EXPECT_EQ (CannotCreatePresetOverlay().getOverlayTitle(), "ALL USER PRESET SLOTS IN USE");

    AddUserPresetOverlay add ("CREATE USER PRESET", controller());
    EXPECT_EQ (findNameField (add).getName(), "presetNameEditor");
    EXPECT_FALSE (findButton (add, "Create preset")->isEnabled());

    OverwriteUserPresetOverlay overwrite (controller(), "Warm Vocal");
    EXPECT_EQ (overwrite.getOverlayTitle(), "OVERWRITE USER PRESET");
    EXPECT_EQ (findNameField (overwrite).getText(), "Warm Vocal");
    EXPECT_EQ (overwrite.presetName, "Warm Vocal");
    EXPECT_TRUE (findButton (overwrite, "Overwrite preset")->isEnabled());
}

//==============================================================================
TEST_F (PresetDialogTest, PresetNamesAcceptedByTheCreateAndOverwriteDialogs)
{
    // A factory preset's name is taken as well; it is tested in capitals below to show that the
    // comparison ignores case.
    const auto factoryName = controller().getPresetName (1);

    // The two flags tell whether the create and the overwrite dialog take the text. They differ
    // only for "Warm Vocal": creating would make a second preset of that name, while overwriting
    // keeps the name the preset already has.
    struct Case
    {
        juce::String text;
        bool create;
        bool overwrite;
    };

    const Case cases[] = {
        { "", false, false },
        { "   ", false, false },
        { "Fresh Start", true, true },
        { "  Fresh Start ", true, true },
        { "Warm Vocal", false, true },          // the current preset's own name
        { "warm vocal", false, false },         // the current name in another case
        { "Bass Boost", false, false },         // another preset's name
        { "BASS boost", false, false },
        { factoryName.toUpperCase(), false, false },
    };

    for (const auto& testCase : cases)
    {
        // Both dialogs are made anew for each text, because an accepted name stays in presetName
        // and would blur the check that a refused one leaves it alone.
        AddUserPresetOverlay create ("CREATE USER PRESET", controller());
        OverwriteUserPresetOverlay overwrite (controller(), "Warm Vocal");

        // The overwrite dialog is used through a pointer to AddUserPresetOverlay, its base class,
        // so one loop body covers both; the button's text and the reported action are what differ.
        for (auto [dialog, accepted, action] : { std::tuple<AddUserPresetOverlay*, bool, const char*> { &create, testCase.create, "addUserPresetOverlay_add" },
                                                 { &overwrite, testCase.overwrite, "overwriteUserPresetOverlay_add" } })
        {
            MessageLog log;
            log.listenTo (*dialog);
            // Empty for neither to be assumed: whatever name the dialog holds now must still be
            // there after a refusal.
            const auto before = dialog->presetName;

            auto& field = findNameField (*dialog);
            field.setText (testCase.text, true);
            deliverPostedMessages();
            EXPECT_TRUE (findButton (*dialog, "Cancel")->isEnabled());
            EXPECT_EQ (findButton (*dialog, dialog == &create ? "Create preset" : "Overwrite preset")->isEnabled(), accepted)
                << dialog->getOverlayTitle() << " '" << testCase.text << "'";

            // Return confirms only what the button would.
            dialog->textEditorReturnKeyPressed (field);
            // The dialog's reports are posted, so the log stays empty until they are delivered
            // here.
            deliverPostedMessages();

            if (accepted)
            {
                // The action has to come before "close", since closing may destroy the dialog
                // whose name the action needs. Only the log listens here, so the dialog survives
                // its own "close".
                EXPECT_EQ (log.messages, juce::StringArray (action, "close")) << testCase.text;
                // Blanks at the ends are dropped, so "  Fresh Start " is stored as "Fresh Start".
                EXPECT_EQ (dialog->presetName, testCase.text.trim());
            }
            else
            {
                EXPECT_TRUE (log.messages.isEmpty()) << dialog->getOverlayTitle() << " '" << testCase.text << "'";
                EXPECT_EQ (dialog->presetName, before);
            }
        }
    }
}

// Four ways lead to a preset name: host state, host rename, paste and the create dialog. Each is
// wrapped as a function from the name given to the name that resulted, with an empty result for a
// refusal, so that one table of cases can hold them all to the same rule.
TEST_F (PresetDialogTest, EveryPathTakesPresetNamesAsTheCreateDialogDoes)
{
    const auto factoryName = controller().getPresetName (1);
    auto& p = processor;

    /** The name a path gave a preset it made or renamed, or empty; a rename is taken back. */
    const auto madeName = [this] (const std::function<void()>& act)
    {
        // Names of all slots, used or not, so that a preset made in a free slot shows up as a
        // change just as a rename does.
        juce::StringArray before;
        for (const auto& slot : controller().getParamManager().slots)
            before.add (slot.name);

        act();

        // The first slot whose name differs decides the result. One act is expected to change at
        // most one name.
        for (int slot = 0; slot < before.size(); ++slot)
        {
            const auto now = controller().getParamManager().slots[(size_t) slot].name;

            if (now == before[slot])
                continue;

            // Taking the rename back keeps "Warm Vocal" a taken name for the cases that follow.
            // Presets made in other slots stay, which is why each path is given a new name of its
            // own.
            if (slot == warmVocalSlot)
                controller().renamePreset (slot, "Warm Vocal");

            return now;
        }

        return juce::String();
    };

    // The name goes into the attribute as it is, without escaping. A name with a quote, "&" or "<"
    // would make the XML malformed, so the cases must not contain these.
    const auto stateText = [] (const juce::String& name)
    { return "<Ferrowin _preset_name=\"" + name + "\" lowBandGainParam=\"-1.5\"/>"; };

    const std::pair<const char*, std::function<juce::String (const juce::String&)>> paths[] = {
        { "host state",
          [&] (const juce::String& name)
          {
              juce::MemoryBlock block;
              // setStateInformation() expects JUCE's binary wrapping of the XML, which this adds,
              // rather than the plain text that a paste takes.
              juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (stateText (name)), block);
              return madeName ([&] { p.setStateInformation (block.getData(), (int) block.getSize()); });
          } },
        { "host rename", [&] (const juce::String& name)
          { return madeName ([&] { p.changeProgramName (warmVocalSlot, name); }); } },
        { "paste", [&] (const juce::String& name)
          { return madeName ([&] { ClipboardState::applyPastedState (controller(), stateText (name)); }); } },
        { "create dialog",
          [this] (const juce::String& name)
          {
              // Nothing is confirmed here: the button's state gives the verdict and
              // getEnteredName() the name that would be used, so this path makes no preset.
              AddUserPresetOverlay create ("CREATE USER PRESET", controller());
              findNameField (create).setText (name, true);
              deliverPostedMessages();
              return findButton (create, "Create preset")->isEnabled() ? create.getEnteredName() : juce::String();
          } },
    };

    for (const auto& [what, path] : paths)
    {
        // A new name for each path, given with blanks around it.
        const auto fresh = "Fresh " + juce::String (what);

        // An empty second value means the name is refused. "Bass  Boost" is refused because its
        // doubled blank folds to one, which gives the taken "Bass Boost"; 33 letters are one more
        // than the limit of 32. Only the last case is accepted: "  Fresh paste " must become
        // "Fresh paste".
        const std::pair<juce::String, juce::String> cases[] = {
            { "bass boost", {} },  { "BASS BOOST", {} }, { "Bass Boost ", {} },    { " Bass Boost", {} },
            { "Bass  Boost", {} }, { "bass   BOOST", {} },
            { "default", {} },     { "DEFAULT", {} },    { factoryName.toLowerCase(), {} },
            { "warm vocal", {} },  { "", {} },           { "   ", {} },            { "Vocal/Bright", {} },
            { juce::String::repeatedString ("a", 33), {} }, { "  " + fresh + " ", fresh },
        };

        for (const auto& [name, made] : cases)
            EXPECT_EQ (path (name), made) << what << " '" << name << "'";
    }
}

TEST_F (PresetDialogTest, ANameWithRunsOfBlanksIsTheNameTheNextSessionShows)
{
    // Each path names a preset with doubled blanks; the settings file is read back with runs of
    // blanks folded, so every path keeps the name folded as well.
    const auto stateText = [] (const juce::String& name)
    { return "<Ferrowin _preset_name=\"" + name + "\" lowBandGainParam=\"-1.5\"/>"; };

    // The host renames a program and the preset is saved under that name.
    processor.setCurrentProgram (warmVocalSlot);
    // The program was made current first because saveUserPreset() saves the current preset, and
    // the new name has to be the one that gets stored.
    processor.changeProgramName (warmVocalSlot, "My  Vocal  Host");
    EXPECT_TRUE (controller().saveUserPreset());

    // The create dialog, as the user types the name and clicks.
    auto& create = open (2);
    // Outer blanks are dropped and each inner run becomes a single blank, which leaves "My Vocal
    // Typed".
    type (create, "  My  Vocal   Typed ");
    clickAndWaitForClosing (create, "Create preset");

    ClipboardState::applyPastedState (controller(), stateText ("My  Vocal  Pasted"));

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (stateText ("My  Vocal  State")), block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    // The names as this session shows them, before anything is read back, to compare with the next
    // session's.
    juce::StringArray programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.add (processor.getProgramName (i));

    for (const auto* name : { "My Vocal Host", "My Vocal Typed", "My Vocal Pasted", "My Vocal State" })
        EXPECT_TRUE (programs.contains (name)) << name << " in " << programs.joinIntoString ("|");

    // Let go of before the next processor is created, so that it takes its names from the stored
    // file and not from a document still held by this session.
    releaseProductSettingsDocument();
    std::unique_ptr<juce::AudioProcessor> nextSession (createFerrowinProcessor());

    // Compares all programs by index and not just the four new names, so a preset that came back
    // in another slot fails as well.
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        EXPECT_EQ (nextSession->getProgramName (i), programs[i]) << "program " << i;
}

TEST_F (PresetDialogTest, ReturnStraightAfterTypingTestsTheNewName)
{
    // The button still shows the verdict on the old text until the field's notification
    // arrives; Return pressed in between must judge the text as it is now.
    OverwriteUserPresetOverlay overwrite (controller(), "Warm Vocal");
    // The button has to be enabled at the start; were it disabled, a refused Return below would
    // prove nothing about which text was judged.
    ASSERT_TRUE (findButton (overwrite, "Overwrite preset")->isEnabled());

    AddUserPresetOverlay create ("CREATE USER PRESET", controller());
    type (create, "Fresh Start");
    ASSERT_TRUE (findButton (create, "Create preset")->isEnabled());

    // Both dialogs now have an enabled button that belongs to an acceptable earlier text.
    for (AddUserPresetOverlay* dialog : { static_cast<AddUserPresetOverlay*> (&overwrite), &create })
    {
        MessageLog log;
        log.listenTo (*dialog);
        const auto before = dialog->presetName;

        auto& field = findNameField (*dialog);
        // The notification is posted but deliberately not delivered before Return is handled.
        // "bass BOOST" is taken by "Bass Boost", so Return has to check the field itself to refuse
        // it.
        field.setText ("bass BOOST", true);
        dialog->textEditorReturnKeyPressed (field);
        // Delivered only now, so that any report Return had posted would reach the log.
        deliverPostedMessages();

        EXPECT_TRUE (log.messages.isEmpty()) << dialog->getOverlayTitle();
        EXPECT_EQ (dialog->presetName, before) << dialog->getOverlayTitle();
    }

    // Instance names are checked against the other instances alive in the process, so this one
    // must exist for as long as its name is to count as taken.
    std::unique_ptr<juce::AudioProcessor> other (createFerrowinProcessor());
    dynamic_cast<SarnivoAudioProcessor&> (*other).setInstanceName ("Drums Bus", false);
    EditInstanceNameOverlay rename (processor);
    const auto ownName = processor.getInstanceName();
    type (rename, "Lead Vox");
    ASSERT_TRUE (findButton (rename, "Rename Instance")->isEnabled());

    auto& field = findNameField (rename);
    field.setText ("Drums Bus", true);
    rename.textEditorReturnKeyPressed (field);
    // Read without pumping messages: an accepted rename would be applied within the call for
    // Return.
    EXPECT_EQ (processor.getInstanceName(), ownName);
}

// The three dialogs with a name of their own share the same limits on typing. They are tested on
// the field, since the filter works on text as it is inserted, before any check of the whole name.
TEST_F (PresetDialogTest, NameFieldsTakeAtMost32CharactersOfTheNameSet)
{
    std::vector<std::unique_ptr<WindowOverlay>> dialogs;
    dialogs.emplace_back (new AddUserPresetOverlay ("CREATE USER PRESET", controller()));
    dialogs.emplace_back (new OverwriteUserPresetOverlay (controller(), {}));
    dialogs.emplace_back (new EditInstanceNameOverlay (processor));

    for (auto& dialog : dialogs)
    {
        auto& field = findNameField (*dialog);
        // Empties the field without a notification, so each insertion starts from nothing and has
        // the whole length available.
        field.setText ({}, false);

        // Typed and pasted text both go through the field's input filter.
        field.insertTextAtCaret (juce::CharPointer_UTF8 ("Mix\"&<>\xc3\xa9/_.;(Lead) +1,-2"));
        // Quote, "&", angle brackets, the accented letter, slash, underscore, full stop and
        // semicolon are dropped one by one, and the rest is kept. Brackets, blank, plus, comma,
        // minus and digits belong to the permitted set.
        EXPECT_EQ (field.getText(), "Mix(Lead) +1,-2") << dialog->getOverlayTitle();

        field.setText ({}, false);
        field.insertTextAtCaret (juce::String::repeatedString ("a", 33));
        // Text that is too long is cut and not refused as a whole: of 33 letters, 32 arrive.
        EXPECT_EQ (field.getText().length(), 32) << dialog->getOverlayTitle();
    }
}

//==============================================================================
TEST_F (PresetDialogTest, InstanceNamesAcceptedByTheRenameDialog)
{
    // Unlike preset names, instance names are compared with case: "Drums Bus" is taken by this
    // other instance, while "drums bus" is free.
    std::unique_ptr<juce::AudioProcessor> other (createFerrowinProcessor());
    auto& otherInstance = dynamic_cast<SarnivoAudioProcessor&> (*other);
    otherInstance.setInstanceName ("Drums Bus", false);
    const auto ownName = processor.getInstanceName();

    EditInstanceNameOverlay dialog (processor);
    auto& field = findNameField (dialog);
    auto& rename = *findButton (dialog, "Rename Instance");
    EXPECT_EQ (field.getText(), ownName);

    // The name the dialog opens with is refused once the field's notification arrives.
    rename.setEnabled (true);
    // The button was enabled by hand just before, so it can only be disabled afterwards if the
    // notification pending since the dialog's construction does it.
    deliverPostedMessages();
    EXPECT_FALSE (rename.isEnabled());

    // The flag tells whether the button is enabled. The own name with a blank after it is refused
    // too, since the text is trimmed before it is compared.
    const std::pair<juce::String, bool> cases[] = {
        { ownName, false },  { ownName + " ", false }, { "", false },         { "   ", false },
        { "Drums Bus", false }, { "drums bus", true }, { "Lead Vox", true },  { " Lead Vox ", true },
    };

    for (const auto& [text, accepted] : cases)
    {
        field.setText (text, true);
        deliverPostedMessages();
        EXPECT_EQ (rename.isEnabled(), accepted) << "'" << text << "'";
    }

    // Blanks alone never rename the instance, not even by Return.
    MessageLog log;
    log.listenTo (dialog);
    // Set without a notification, so the button is still enabled from the last case, " Lead Vox ".
    // Return must therefore find out by itself that the text is blank.
    field.setText ("   ", false);
    dialog.textEditorReturnKeyPressed (field);
    deliverPostedMessages();
    EXPECT_TRUE (log.messages.isEmpty());
    EXPECT_EQ (processor.getInstanceName(), ownName);

    // The trimmed name is applied at once, then reported and the dialog closed.
    field.setText (" Lead Vox ", false);
    dialog.textEditorReturnKeyPressed (field);
    // Checked before messages are delivered, to show that the name does not wait for the posted
    // report.
    EXPECT_EQ (processor.getInstanceName(), "Lead Vox");
    deliverPostedMessages();
    // The action's spelling is part of what listeners compare, so it is tested letter by letter.
    EXPECT_EQ (log.messages, juce::StringArray ("editInstanceNamerOverlay_rename", "close"));
}

//==============================================================================
TEST_F (PresetDialogTest, ConfirmedDialogsActOnTheController)
{
    // Create: a new user preset under the trimmed name, made current.
    auto& create = open (2);
    EXPECT_NE (dynamic_cast<AddUserPresetOverlay*> (&create), nullptr);
    type (create, " Fresh Start ");
    clickAndWaitForClosing (create, "Create preset");
    // The steps build on each other: the preset created here is current, so the overwrite and
    // delete dialogs below act on it and not on "Warm Vocal".
    const auto freshSlot = currentSlot();
    EXPECT_NE (freshSlot, warmVocalSlot);
    EXPECT_EQ (controller().getPresetName (freshSlot), "Fresh Start");

    // Overwrite under a new name: the same slot renamed.
    auto& overwrite = open (3);
    EXPECT_EQ (findNameField (overwrite).getText(), "Fresh Start");
    type (overwrite, "Fresh Start Two");
    clickAndWaitForClosing (overwrite, "Overwrite preset");
    // Same slot, new name: overwriting neither moves the preset nor leaves the old one beside it.
    EXPECT_EQ (currentSlot(), freshSlot);
    EXPECT_EQ (controller().getPresetName (freshSlot), "Fresh Start Two");

    // Delete: the slot is free again.
    clickAndWaitForClosing (open (4), "Yes, Delete");
    EXPECT_FALSE (controller().getParamManager().slots[(size_t) freshSlot].used);
    // The neighbouring preset shows that only the current one was deleted.
    EXPECT_TRUE (controller().getParamManager().slots[(size_t) warmVocalSlot].used);

    // Rename the instance.
    auto& rename = open (99);
    type (rename, "Lead Vox");
    clickAndWaitForClosing (rename, "Rename Instance");
    EXPECT_EQ (processor.getInstanceName(), "Lead Vox");
}

TEST_F (PresetDialogTest, ReturnConfirmsTheDefaultButtonOfEveryDialog)
{
    // Return as the window gets it from the keyboard, with the focus where it is after a click
    // beside the field (the window itself), or nowhere in the window at all.
    const auto pressReturn = [this] {
        // Fetched at each press, as every dialog opened brings its own window.
        auto* window = editor->getDialog();
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        // Goes through the window's peer, as a real key does. JUCE hands it to the focused
        // component, or to the peer's own component if nothing has the focus, so both focus cases
        // reach the window by different ways.
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (testenv::pumpMessagesUntil ([this] { return editor->getDialog() == nullptr; }, 2000)) << "the dialog stayed open";
    };

    for (const bool windowFocused : { true, false })
    {
        SCOPED_TRACE (windowFocused ? "the window focused" : "nothing focused");
        const auto focus = [this, windowFocused] {
            if (windowFocused)
                editor->getDialog()->grabKeyboardFocus();
            else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
        };

        // Create, overwrite under a new name, delete: the user preset made, renamed and gone.
        auto& create = open (2);
        // Typing comes before focus(), which then puts the keyboard focus where this round wants
        // it.
        type (create, windowFocused ? "Fresh Start" : "Fresh Again");
        focus();
        pressReturn();
        const auto freshSlot = currentSlot();
        EXPECT_EQ (controller().getPresetName (freshSlot), windowFocused ? "Fresh Start" : "Fresh Again");

        auto& overwrite = open (3);
        // The name can be the same in both rounds, because the preset is deleted again before the
        // next one.
        type (overwrite, "Fresh Two");
        focus();
        pressReturn();
        EXPECT_EQ (controller().getPresetName (freshSlot), "Fresh Two");

        open (4);
        focus();
        pressReturn();
        EXPECT_FALSE (controller().getParamManager().slots[(size_t) freshSlot].used);

        auto& rename = open (99);
        // The names must differ between the rounds: an instance's own name is refused, so "Lead
        // Vox" would leave the dialog open the second time.
        type (rename, windowFocused ? "Lead Vox" : "Backing Vox");
        focus();
        pressReturn();
        EXPECT_EQ (processor.getInstanceName(), windowFocused ? "Lead Vox" : "Backing Vox");

        // The default preset overwritten with an edit, then reverted to the factory's value.
        auto& gain = controller().getParamManager().getParameter (ProductParams::lowBandGainParam);
        controller().selectPreset (0);
        const auto factoryValue = gain.getNormalisedValue();
        // Picks a value clearly away from the stored one: a factory value of 0.6 gives 0.2 and one
        // of 0.4 gives 0.8, at least 0.3 apart either way. An edit close to the factory value
        // could hide a missing save.
        const auto edited = factoryValue > 0.5f ? 0.2f : 0.8f;
        controller().setNormalisedValue (ProductParams::lowBandGainParam, edited);
        open (8);
        focus();
        pressReturn();
        // Selecting another preset and coming back loads the stored value. Without this, the
        // parameter would still hold the live edit whether it had been saved or not.
        controller().selectPreset (warmVocalSlot);
        controller().selectPreset (0);
        EXPECT_FLOAT_EQ (gain.getNormalisedValue(), edited);

        open (9);
        focus();
        pressReturn();
        controller().selectPreset (warmVocalSlot);
        controller().selectPreset (0);
        EXPECT_FLOAT_EQ (gain.getNormalisedValue(), factoryValue);
        // The next round needs a user preset to be current again, as at the start.
        controller().selectPreset (warmVocalSlot);
    }

    // A name the dialog does not take: Return leaves it open, its button disabled.
    auto& taken = open (2);
    type (taken, "Bass Boost");
    editor->getDialog()->grabKeyboardFocus();
    editor->getDialog()->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    deliverPostedMessages();
    // Pumped first, so a dialog that was about to close would be gone by now.
    EXPECT_NE (editor->getDialog(), nullptr);
    editor->getDialog()->closeButtonPressed();

    // With every user slot taken, "create" only says so; Return closes the notice.
    while (controller().findFreeUserPresetSlot() >= 0)
        ASSERT_TRUE (controller().saveAsUserPreset (controller().findFreeUserPresetSlot(), "P" + juce::String (currentSlot())));

    // The same menu entry opens a notice in place of the create dialog once no slot is free.
    EXPECT_NE (dynamic_cast<CannotCreatePresetOverlay*> (&open (2)), nullptr);
    pressReturn();
}

TEST_F (PresetDialogTest, DefaultPresetIsOverwrittenAndRevertedOnlyWhenConfirmed)
{
    auto& gain = controller().getParamManager().getParameter (ProductParams::lowBandGainParam);
    // Read while "Warm Vocal" is current. The fixture saves its presets without editing this
    // parameter, so the value is the default preset's as well, as the first check below confirms.
    const auto factoryValue = gain.getNormalisedValue();
    const auto edited = factoryValue > 0.5f ? 0.2f : 0.8f;

    controller().setNormalisedValue (ProductParams::lowBandGainParam, edited);
    // The edit belongs to the current user preset; menu 8 offers to store it as the default
    // preset. After "Cancel", selecting slot 0 has to load the factory value and drop the edit.
    clickAndWaitForClosing (open (8), "Cancel");
    controller().selectPreset (0);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), factoryValue);

    controller().setNormalisedValue (ProductParams::lowBandGainParam, edited);
    clickAndWaitForClosing (open (8), "Yes, overwrite");
    // Moves away from slot 0 and back so that the value compared is the one that was stored.
    controller().selectPreset (warmVocalSlot);
    controller().selectPreset (0);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), edited);

    // The counterpart for reverting: cancelled, it must leave the stored edit in place.
    clickAndWaitForClosing (open (9), "Cancel");
    controller().selectPreset (warmVocalSlot);
    controller().selectPreset (0);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), edited);

    // Confirming removes the stored default preset, after which slot 0 gives the factory value
    // again.
    clickAndWaitForClosing (open (9), "Yes, Delete");
    controller().selectPreset (warmVocalSlot);
    controller().selectPreset (0);
    EXPECT_FLOAT_EQ (gain.getNormalisedValue(), factoryValue);
}

TEST_F (PresetDialogTest, CancelOkAndTheCloseButtonChangeNothing)
{
    // Taken once before all cases. Each case must end in this state, so a change slipping through
    // one is seen there at the latest.
    const auto names = presetNames();
    const auto instanceName = processor.getInstanceName();

    struct Case
    {
        int menuId;
        // Null for dialogs without a name field. The names typed are ones that confirming would
        // accept, so a mix-up of closing and confirming would show.
        const char* typed;
        const char* closingButton; // nullptr: the window's close button
    };

    const Case cases[] = {
        { 2, "Fresh Start", "Cancel" }, { 2, "Fresh Start", nullptr }, { 3, "Renamed", "Cancel" }, { 3, "Renamed", nullptr },
        { 4, nullptr, "Cancel" },       { 4, nullptr, nullptr },       { 99, "Lead Vox", "Cancel" }, { 99, "Lead Vox", nullptr },
        { 8, nullptr, "Cancel" },       { 9, nullptr, "Cancel" },
    };

    for (const auto& testCase : cases)
    {
        auto& dialog = open (testCase.menuId);

        if (testCase.typed != nullptr)
            type (dialog, testCase.typed);

        if (testCase.closingButton != nullptr)
        {
            clickAndWaitForClosing (dialog, testCase.closingButton);
        }
        else
        {
            // The close button's handler closes the dialog directly, so the check follows without
            // pumping; "Cancel" goes through posted messages.
            editor->getDialog()->closeButtonPressed();
            EXPECT_EQ (editor->getDialog(), nullptr);
        }

        // Anything the dialog posted before it closed is delivered here, before the state is
        // compared.
        deliverPostedMessages();
        EXPECT_EQ (presetNames(), names) << testCase.menuId;
        EXPECT_EQ (currentSlot(), warmVocalSlot) << testCase.menuId;
        EXPECT_EQ (processor.getInstanceName(), instanceName) << testCase.menuId;
    }

    // With every user slot taken, "create" only says so, and "Ok" closes.
    while (controller().findFreeUserPresetSlot() >= 0)
        ASSERT_TRUE (controller().saveAsUserPreset (controller().findFreeUserPresetSlot(), "P" + juce::String (currentSlot())));

    // Taken after the filling, so that the notice is measured against the full list and not the
    // two presets of the fixture.
    const auto full = presetNames();
    auto& notice = open (2);
    EXPECT_NE (dynamic_cast<CannotCreatePresetOverlay*> (&notice), nullptr);
    clickAndWaitForClosing (notice, "Ok");
    EXPECT_EQ (presetNames(), full);
}

TEST_F (PresetDialogTest, OverwriteKeepsAStoredNameOutsideTheTypingSet)
{
    // Preset files may hold names the field would not take ("&", more than 32 characters);
    // saving over such a preset under its own name still works.
    auto& gain = controller().getParamManager().getParameter (ProductParams::lowBandGainParam);

    // "Long" ten times is 40 characters, over the limit of 32; "&" is outside the permitted set.
    for (const auto& storedName : juce::StringArray { "Kick & Snare", juce::String::repeatedString ("Long", 10) })
    {
        {
            // As a file written before the rule leaves it: no path of today names a preset so.
            const RecursiveMutex::ScopedLock sl (controller().getLock());
            // Written straight into the slot, past the checks in the controller's own methods, and
            // under the lock that guards the slots. The inner block gives the lock back before the
            // dialog opens.
            controller().getParamManager().slots[(size_t) warmVocalSlot].name = storedName;
        }
        // Worked out anew in each round, since the round before has changed the value: a start of
        // 0.4 gives 0.8, and the next round 0.2.
        const auto edited = gain.getNormalisedValue() > 0.5f ? 0.2f : 0.8f;
        controller().setNormalisedValue (ProductParams::lowBandGainParam, edited);

        auto& overwrite = open (3);
        // The input filter applies to typed and pasted text only; text set by the dialog itself is
        // shown in full.
        EXPECT_EQ (findNameField (overwrite).getText(), storedName);
        clickAndWaitForClosing (overwrite, "Overwrite preset");

        EXPECT_EQ (controller().getPresetName (warmVocalSlot), storedName);
        // Selecting another preset in between makes the value come from the saved preset, not from
        // the live edit.
        controller().selectPreset (bassBoostSlot);
        controller().selectPreset (warmVocalSlot);
        EXPECT_FLOAT_EQ (gain.getNormalisedValue(), edited) << storedName;
    }
}

TEST_F (PresetDialogTest, OverwriteDeleteAndRevertWithoutWriteAccessSayWhyAndChangeNothing)
{
    // Permission bits do not stop the superuser, so the writes below would succeed and the test
    // would fail for no good reason.
    if (! testenv::writePermissionsApply())
        GTEST_SKIP() << "the superuser writes anywhere";

    // A stored default preset, so that reverting it has to change the file.
    clickAndWaitForClosing (open (8), "Yes, overwrite");
    // Menu items 3 and 4 need a user preset to be current, and the cases expect "Warm Vocal".
    controller().selectPreset (warmVocalSlot);

    const auto folder = config.getMakerFolder();
    const auto file = folder.getChildFile ("Ferrowin.conf");
    // The baselines are taken after the default preset was stored and before access is withdrawn.
    // They cover everything a failed action might leave behind: file, names, undo steps and
    // reports to the host.
    const auto stored = file.loadFileAsString();
    const auto names = presetNames();
    const auto undoSteps = controller().getUndoHistory().getUndoableCount();
    HostDisplayUpdates hostUpdates (processor);

    struct Case
    {
        int menuId;
        const char* typed;
        const char* button;
        const char* notice;
    };

    // Saving under a new name and under the same name are separate cases, since only the first
    // could leave a renamed preset behind.
    const Case cases[] = {
        { 3, "Cold Vocal", "Overwrite preset", "Preset not saved" },
        { 3, "Warm Vocal", "Overwrite preset", "Preset not saved" },
        { 4, nullptr, "Yes, Delete", "Preset not deleted" },
        { 9, nullptr, "Yes, Delete", "Default preset not reverted" },
    };

    // Withdraws write access from the folder, not the file: the file can still be read, but no new
    // file can be created beside it or put in its place.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notice);
        auto& dialog = open (c.menuId);

        if (c.typed != nullptr)
            type (dialog, c.typed);

        clickAndWaitForClosing (dialog, c.button);
        deliverPostedMessages();

        ASSERT_NE (editor->banner, nullptr);
        EXPECT_EQ (editor->banner->getText(), juce::String (c.notice) + ": \"Ferrowin.conf\" could not be written. Nothing has been changed.");
        // Closed in every round, so that the next case finds its own banner and not this one.
        editor->banner->getCloseButton().triggerClick();
        deliverPostedMessages();

        // No new name shown, told to the host or left as an undo step; no other preset current.
        EXPECT_EQ (presetNames(), names);
        EXPECT_EQ (currentSlot(), warmVocalSlot);
        EXPECT_EQ (controller().getUndoHistory().getUndoableCount(), undoSteps);
        EXPECT_EQ (hostUpdates.count, 0);
    }

    // Given back before the last checks, so that the folder can be written and cleaned up again.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (file.loadFileAsString(), stored);

    // The next session shows the presets as this one does.
    ParamController next (createParameters(), "Ferrowin.conf");
    // A new controller on the same file knows only what is stored, so it shows whether file and
    // memory still agree.
    next.loadStoredPresets();
    EXPECT_EQ (next.getPresetName (warmVocalSlot), "Warm Vocal");
    // The default preset stored at the start is still there, because reverting it failed.
    EXPECT_TRUE (next.getParamManager().slots[0].used);
}

TEST_F (PresetDialogTest, APresetAddedAfterAnotherProgramFilledTheSlotsGoesWhereThereIsRoomOrSaysThereIsNone)
{
    // The dialog opens with free slots; another instance fills them while it is open, and then
    // one of them is freed again.
    auto& add = open (2);
    // Typed while slots are free, so the name is accepted and the button enabled; whether there is
    // room has to be checked again when saving.
    type (add, "Late");
    // A second controller on the same settings file plays the other instance.
    ParamController other (createParameters(), "Ferrowin.conf");

    // Runs until no slot is free; the counter gives each preset a name of its own, as a repeated
    // one would be refused.
    for (int n = 1; other.findFreeUserPresetSlot() >= 0; ++n)
        ASSERT_TRUE (other.saveAsUserPreset (other.findFreeUserPresetSlot(), "Theirs " + juce::String (n)));

    const auto full = config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString();
    const auto names = presetNames();
    clickAndWaitForClosing (add, "Create preset");
    deliverPostedMessages();

    ASSERT_NE (editor->banner, nullptr);
    EXPECT_EQ (editor->banner->getText(), "Preset not saved: every user preset slot in \"Ferrowin.conf\" is taken. Nothing has been changed.");
    EXPECT_EQ (config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString(), full);
    // Not even a slot that this instance had still shown as free may carry the new name after the
    // failure.
    EXPECT_EQ (presetNames(), names);
    editor->banner->getCloseButton().triggerClick();
    deliverPostedMessages();

    // A slot freed by the other: the same add finds it.
    const int freed = other.getParamManager().factoryCount + 5;
    // Selected first because deleteUserPreset() acts on the current preset of the controller it is
    // called on.
    other.selectPreset (freed);
    ASSERT_TRUE (other.deleteUserPreset());
    auto& again = open (2);
    type (again, "Late");
    clickAndWaitForClosing (again, "Create preset");
    // All other slots are full, so the freed one is the only place where the preset can go.
    EXPECT_EQ (currentSlot(), freed);
    EXPECT_EQ (controller().getPresetName (freed), "Late");
}

TEST_F (PresetDialogTest, APresetAnotherInstanceReplacedWhileTheDialogWasOpenIsNeitherSavedOverNorDeleted)
{
    struct Case
    {
        int menuId;
        const char* button;
        const char* notice;
    };

    const Case cases[] = {
        { 3, "Overwrite preset", "Preset not saved" },
        { 4, "Yes, Delete", "Preset not deleted" },
    };

    ParamController other (createParameters(), "Ferrowin.conf");
    int round = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notice);
        // Both names get the same number, as the counter moves on only after the second: "Mine 0"
        // and "Theirs 0", then "Mine 1" and "Theirs 1". New names are needed because the other
        // instance's preset stays stored.
        const auto mine = "Mine " + juce::String (round), theirs = "Theirs " + juce::String (round++);
        ASSERT_TRUE (controller().saveAsUserPreset (controller().findFreeUserPresetSlot(), mine));
        const int slot = currentSlot();
        deliverPostedMessages();

        // From here on the dialog refers to this instance's own preset; the slot changes hands
        // behind it.
        auto& dialog = open (c.menuId);

        // Meanwhile another instance deletes it and stores its own preset in the slot it freed.
        other.followStoredPresets();
        // The other controller has just caught up with the stored presets, so the slot holds the
        // preset saved above and can be deleted there.
        other.selectPreset (slot);
        ASSERT_TRUE (other.deleteUserPreset());
        ASSERT_TRUE (other.saveAsUserPreset (other.findFreeUserPresetSlot(), theirs));
        // The case depends on the slot being the same one. In another slot the new preset would
        // not be in danger, and the checks below would pass without testing anything.
        ASSERT_EQ (other.getParamManager().currentSlot.load(), slot);
        // Read after the other instance's writes, so equality below means that confirming wrote
        // nothing on top of them.
        const auto stored = config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString();

        clickAndWaitForClosing (dialog, c.button);
        deliverPostedMessages();

        ASSERT_NE (editor->banner, nullptr);
        EXPECT_EQ (editor->banner->getText(),
                   juce::String (c.notice) + ": another instance changed or deleted it meanwhile; the preset list is up to date now. Nothing has been changed.");
        editor->banner->getCloseButton().triggerClick();
        deliverPostedMessages();

        EXPECT_EQ (config.getMakerFolder().getChildFile ("Ferrowin.conf").loadFileAsString(), stored);
        // The refusal also brings this instance up to date: its slot now shows the other's preset.
        EXPECT_EQ (controller().getPresetName (slot), theirs);
    }
}

TEST_F (PresetDialogTest, DeleteSparesAPresetSelectedAfterTheQuestion)
{
    auto& question = open (4);
    // The dialog keeps the name it asked about, which is what lets a later confirmation notice
    // that another preset is current.
    EXPECT_EQ (dynamic_cast<DeleteUserPresetOverlay&> (question).presetName, "Warm Vocal");

    // The host selects another user preset while the question is open.
    controller().selectPreset (bassBoostSlot);
    // Created after the selection, whose own report to the host would otherwise be counted.
    HostDisplayUpdates updates (processor);
    clickAndWaitForClosing (question, "Yes, Delete");

    EXPECT_TRUE (controller().getParamManager().slots[(size_t) bassBoostSlot].used);
    EXPECT_TRUE (controller().getParamManager().slots[(size_t) warmVocalSlot].used);
    EXPECT_EQ (currentSlot(), bassBoostSlot);
    EXPECT_EQ (updates.count, 0) << "the host was told of a delete that did not happen";

    // Asked again about the current preset, the delete happens and the host hears of it.
    clickAndWaitForClosing (open (4), "Yes, Delete");
    // The new question names "Bass Boost", which is still current when it is confirmed.
    EXPECT_FALSE (controller().getParamManager().slots[(size_t) bassBoostSlot].used);
    EXPECT_GT (updates.count, 0);
}

TEST_F (PresetDialogTest, HelpLayerClosingClosesTheOpenDialogToo)
{
    editor->helpButton.setToggleState (true, juce::dontSendNotification);
    // The toggle was set without a notification, so the handler is called by hand; it then finds
    // the button switched on and opens the help layer.
    editor->buttonClicked (&editor->helpButton);
    ASSERT_NE (editor->helpOverlay, nullptr);

    open (8);
    ASSERT_NE (editor->getDialog(), nullptr);

    // A change message from the help overlay asks the editor to close it. It is sent
    // asynchronously, hence the delivery before the checks.
    editor->helpOverlay->sendChangeMessage();
    deliverPostedMessages();

    EXPECT_EQ (editor->helpOverlay, nullptr);
    EXPECT_EQ (editor->getDialog(), nullptr);
    EXPECT_EQ (editor->getCurrentOverlay(), nullptr);
}

//==============================================================================
TEST_F (PresetDialogTest, ConfirmationReportsTheActionBeforeClosing)
{
    // No editor is involved: the log is the listener, so "close" destroys nothing and the same
    // dialog can be clicked twice.
    OverwriteDefaultPresetOverlay dialog;
    MessageLog log;
    log.listenTo (dialog);
    findButton (dialog, "Yes, overwrite")->triggerClick();
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return log.messages.size() == 2; }, 2000));
    EXPECT_EQ (log.messages, juce::StringArray ("overwriteDefaultPresetOverlay_overwrite", "close"));

    log.messages.clear();
    findButton (dialog, "Cancel")->triggerClick();
    ASSERT_TRUE (testenv::pumpMessagesUntil ([&] { return log.messages.size() == 1; }, 2000));
    // The wait ends at the first message, so the rest are delivered as well to show that "Cancel"
    // reports no action after it.
    deliverPostedMessages();
    EXPECT_EQ (log.messages, juce::StringArray ("close"));
}

TEST_F (PresetDialogTest, ReplacedDialogsReportNothing)
{
    // Confirmed, but replaced before its messages arrive: its operation never runs.
    auto& create = open (2);
    type (create, "Fresh Start");
    // Calls the handler directly, which leaves its reports posted but not delivered; a click
    // through the message loop would have completed the operation.
    dynamic_cast<AddUserPresetOverlay&> (create).buttonClicked (findButton (create, "Create preset"));
    // Opens the revert dialog in place of the create dialog while those reports are still waiting.
    // The reference to the create dialog must not be used after this.
    editor->handleMenuResult (9);
    deliverPostedMessages();

    EXPECT_FALSE (controller().presetNameExists ("Fresh Start", false));
    EXPECT_NE (dynamic_cast<RevertDefaultPresetOverlay*> (editor->getCurrentOverlay()), nullptr);
    editor->closeDialog();
}

TEST_F (PresetDialogTest, OpenDialogFollowsTheInterfaceScale)
{
    auto& dialog = open (2);
    EXPECT_EQ (dialog.getWidth(), 360);

    // The dialog stays open and is scaled in place, so the reference remains valid.
    editor->setUIScale (1.5f);
    EXPECT_EQ (editor->getDialog()->getTitleBarHeight(), 45);
    // The window is the content plus a frame of 2 in each direction, which does not grow with the
    // scale. In height the title bar is added: 210 + 45 + 2 = 257.
    EXPECT_EQ (editor->getDialog()->getWidth(), 540 + 2);
    EXPECT_EQ (editor->getDialog()->getHeight(), 210 + 45 + 2);
    EXPECT_EQ (dialog.getWidth(), 540);
    EXPECT_EQ (dialog.getHeight(), 210);
    EXPECT_EQ (findButton (dialog, "Create preset")->getBounds(), juce::Rectangle<int> (339, 152, 180, 39));
    EXPECT_EQ (findNameField (dialog).getFont().getHeight(), 21.0f);
    editor->closeDialog();
}

TEST_F (PresetDialogTest, NameDialogsOpenWithTheFieldFocusedAndItsTextSelected)
{
    // Keyboard focus needs a component that is showing on the desktop, so the editor is put there
    // first.
    editor->addToDesktop (0);
    editor->setVisible (true);

    // Create, overwrite or rename (the field starts with the preset's name), share, instance name.
    for (const int menuId : { 2, 3, 7, 99 })
    {
        SCOPED_TRACE (menuId);
        auto& dialog = open (menuId);
        auto& field = findNameField (dialog);
        const auto before = field.getText();

        // The focus arrives through messages after the dialog has opened, so it has to be waited
        // for.
        EXPECT_TRUE (testenv::pumpMessagesUntil ([&field] { return field.hasKeyboardFocus (false); }, 2000));
        // For the create dialog, whose field is empty, this is the empty range from 0 to 0.
        EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, before.length()));

        // A key typed into the window replaces the whole text.
        auto* peer = editor->getDialog()->getPeer();
        ASSERT_NE (peer, nullptr);
        // Sent to the window's peer, which passes it to the focused field. With all the text
        // selected, the letter replaces it and is not added to it.
        EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress ('q', {}, 'q')));
        EXPECT_EQ (field.getText(), "q");

        editor->closeDialog();
    }

    // Undoes the addition to the desktop before the fixture destroys the editor.
    editor->removeFromDesktop();
}
} // namespace presetDialogsTest
