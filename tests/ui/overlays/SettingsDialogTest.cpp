// The settings dialog: its window, page menu and pages at the three scales, the page it reopens
// on, and what its controls store, in the settings and on disk, once the editor has heard of them.

#include "core/GlobalParamList.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/MakerAddresses.h"
#include "ui/overlays/DialogTestSupport.h"
#include "ui/overlays/SettingsOverlay.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace settingsDialogTest
{
using namespace editortest;

namespace
{
using Rect = juce::Rectangle<int>;

// Plain ints, because the dialog takes the wrapper type as one.
constexpr int aax = (int) juce::AudioProcessor::wrapperType_AAX;
constexpr int standalone = (int) juce::AudioProcessor::wrapperType_Standalone;

/** A press as the user makes it: the button's own click path, then what it posted. */
void userClick (juce::Button& button)
{
    button.triggerClick();
    // Two rounds are needed: triggerClick only posts the click, and the action strings are posted
    // in turn once that click runs.
    dialogtest::deliverPostedMessages(); // the click
    dialogtest::deliverPostedMessages(); // the action strings it sent
}

/** Visible menu entries, top to bottom. */
std::vector<int> menuRows (SettingsOverlay& dialog)
{
    std::vector<int> rows;

    // An entry that is not offered keeps empty bounds and is left out here, so the list has seven
    // rows standalone and eight under AAX.
    for (auto& entry : dialog.pageButtons)
        if (! entry.getBounds().isEmpty())
            rows.push_back (entry.getY());

    return rows;
}

/** Runs the message loop until the closed alert has gone away. */
bool noAlertLeft()
{
    // Leaving the modal state finishes through the message loop, so the alert can still be modal
    // right after it was closed. This waits for any modal component, not for one particular alert.
    return testenv::pumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });
}

juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    // At scale 1 one image pixel is one component pixel, so x and y can be given in component
    // coordinates. Each call paints the component anew.
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f).getPixelAt (x, y);
}

//==============================================================================
class SettingsDialogTest : public SarnivoEditorTest
{
public:
    SettingsDialogTest()
    {
        // The page is static and shared by the whole process. It is set back before and after each
        // test, so the order of the tests does not matter.
        SettingsOverlay::lastSelectedPage = 0;
        editor = std::make_unique<BaseEditor> (processor);
        editor->stopTimerThread();
    }

    ~SettingsDialogTest() override
    {
        // The editor goes first, together with a dialog still open in it, so that nothing they do
        // on the way out can outlast the reset below.
        editor.reset();
        SettingsOverlay::lastSelectedPage = 0;
    }

    /** The dialog as the top bar's settings button opens it, with a log of what it reports. */
    SettingsOverlay& open()
    {
        // The toggle is flipped without notification and the handler is then called directly, so
        // the dialog exists when this method goes on, with no click to wait for.
        editor->settingsButton.setToggleState (! editor->settingsButton.getToggleState(), juce::dontSendNotification);
        editor->buttonClicked (&editor->settingsButton);
        auto* dialog = dynamic_cast<SettingsOverlay*> (editor->getCurrentOverlay());

        // Thrown rather than asserted: a fatal assertion can only leave a function that returns
        // void, and this one owes its caller a reference. The test framework reports the exception
        // as a failure.
        if (dialog == nullptr)
            throw std::runtime_error ("no settings dialog");

        // Emptied at each opening, so a test compares the log with what this dialog alone has
        // reported.
        log.messages.clear();
        log.listenTo (*dialog);
        return *dialog;
    }

    std::unique_ptr<juce::XmlElement> readFile (const juce::String& path)
    {
        // Null when the file is missing or is not well-formed XML; the callers turn that into a
        // readable value.
        return juce::XmlDocument::parse (juce::File (path));
    }

    /** A key of the product settings file as it stands on disk. */
    juce::String productFileKey (const juce::String& section, const juce::String& key)
    {
        // Parsed from disk at each call, past whatever the controller holds in memory, so a change
        // that was never written is noticed.
        const auto root = readFile (controller().getSettingsFilePath());
        const auto* element = root != nullptr ? root->getChildByName (section) : nullptr;
        // A missing file or section gives "(missing)", while a section without the key gives an
        // empty text. A failed comparison thus tells the two apart.
        return element != nullptr ? element->getStringAttribute (key) : "(missing)";
    }

    /** A setting of "global.conf" as it stands on disk. */
    juce::String globalFileKey (const juce::String& key)
    {
        // Here a setting is a child element with the value as its text, unlike the product file,
        // which keeps values as attributes of a section.
        const auto root = readFile (processor.globalParamList.filePath);
        const auto* element = root != nullptr ? root->getChildByName (key) : nullptr;
        return element != nullptr ? element->getAllSubText() : "(missing)";
    }

    ParamController& controller() { return processor.paramController; }

    std::unique_ptr<BaseEditor> editor;
    // Still alive when the editor and its dialog go, as the destructor resets the editor in its
    // body, before the members are destroyed.
    dialogtest::MessageLog log;
};

//==============================================================================
TEST (SettingsDialogLayout, WindowMenuBadgeAndPageAreaAtTheThreeScales)
{
    struct Case
    {
        float scale;
        int wrapper;
        // The window is 460 by 360 times the scale, which comes out whole at the three scales: 575
        // by 450 and 690 by 540.
        Rect window;
        // The tops of the entries. The first top and the row pitch are rounded once and then added
        // up: at 1.25, 15 gives 19 and 23 gives 29, so the third row is at 19 + 29 + 29 = 77,
        // where scaling 61 directly would give 76.
        std::vector<int> menu;
        // The badge moves with its menu row. The extra AAX entry comes above it and pushes it down
        // by one pitch: 113 + 23 = 136 at scale 1, and 172 + 35 = 207 at 1.5.
        Rect badge;
        // Positions are rounded but sizes cut off: at 1.5 the y of 22.5 becomes 23, while the
        // width of 487.5 becomes 487.
        Rect pageArea;
    };

    const Case cases[] = {
        { 1.0f, standalone, { 0, 0, 460, 360 }, { 15, 38, 61, 84, 107, 130, 153 }, { 66, 113, 10, 10 }, { 120, 15, 325, 340 } },
        { 1.25f, standalone, { 0, 0, 575, 450 }, { 19, 48, 77, 106, 135, 164, 193 }, { 83, 143, 13, 13 }, { 150, 19, 406, 425 } },
        { 1.5f, standalone, { 0, 0, 690, 540 }, { 23, 58, 93, 128, 163, 198, 233 }, { 99, 172, 15, 15 }, { 180, 23, 487, 510 } },
        { 1.0f, aax, { 0, 0, 460, 360 }, { 15, 38, 61, 84, 107, 130, 153, 176 }, { 66, 136, 10, 10 }, { 120, 15, 325, 340 } },
        { 1.5f, aax, { 0, 0, 690, 540 }, { 23, 58, 93, 128, 163, 198, 233, 268 }, { 99, 207, 15, 15 }, { 180, 23, 487, 510 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + (c.wrapper == aax ? " AAX" : " Standalone"));
        // Neither a controller nor an editor is given; the layout has to work from the wrapper and
        // the scale alone.
        SettingsOverlay dialog ("SETTINGS", c.wrapper, nullptr, nullptr);
        dialog.setScale (c.scale);

        EXPECT_EQ (dialog.getBounds(), c.window);
        EXPECT_EQ (menuRows (dialog), c.menu);
        EXPECT_EQ (dialog.updateMarker.getBounds(), c.badge);
        EXPECT_EQ (dialog.pageArea.getBounds(), c.pageArea);

        for (auto& entry : dialog.pageButtons)
        {
            if (! entry.getBounds().isEmpty())
            {
                // The tops were compared above, so y is set to 0 here. The casts cut off: at 1.25
                // the entry is 125 wide and 28 high, one pixel less than the pitch of 29, so
                // neighbours do not touch.
                EXPECT_EQ (entry.getBounds().withY (0), Rect ((int) (15.5f * c.scale), 0, (int) (100.5f * c.scale), (int) (22.5f * c.scale)));
            }
        }

        // The AAX entry and page exist only under that wrapper: not placed, not clickable.
        const bool offered = c.wrapper == aax;
        // Compared with offered instead of merely tested, so an entry wrongly placed under another
        // wrapper fails as well as one missing under AAX.
        EXPECT_EQ (! dialog.pageButtons[SettingsOverlay::aaxConfigPage].getBounds().isEmpty(), offered);
        EXPECT_EQ (! dialog.legacyPluginIdToggle.getBounds().isEmpty(), offered);
        EXPECT_EQ (! dialog.aaxIntroText.getBounds().isEmpty(), offered);
    }
}

TEST (SettingsDialogLayout, PageRowsAtDesignScale)
{
    // The AAX wrapper is used because its page is laid out under no other, and the table includes
    // its controls.
    SettingsOverlay dialog ("SETTINGS", aax, nullptr, nullptr);
    dialog.setScale (1.0f);

    // Bounds are relative to each control's own page, so y starts again near 0 for every group,
    // and controls of different pages may share the same place.
    const std::pair<juce::Component*, Rect> rows[] = {
        // Sliders
        { &dialog.velocityModeButton, { 0, 34, 110, 22 } },
        { &dialog.linearModeButton, { 110, 34, 64, 22 } },
        { &dialog.dragSensitivityLabel, { 0, 68, 325, 22 } },
        { &dialog.dragSensitivitySlider, { 0, 102, 60, 18 } },
        { &dialog.mouseConfigurationLabel, { 0, 136, 325, 22 } },
        { &dialog.invertMouseButtonsToggle, { 0, 170, 325, 22 } },
        { &dialog.mouseButtonsPicture, { 0, 204, 192, 56 } },
        // Graphics
        { &dialog.scale100Button, { 0, 34, 325, 22 } },
        { &dialog.scale125Button, { 0, 62, 325, 22 } },
        { &dialog.scale150Button, { 0, 90, 325, 22 } },
        { &dialog.framerateLabel, { 0, 134, 325, 22 } },
        { &dialog.framerateSlider, { 0, 168, 60, 22 } },
        // Processing and AAX Config
        { &dialog.processingInfoText, { 0, 34, 325, 45 } },
        { &dialog.highestQualityToggle, { 0, 89, 325, 22 } },
        { &dialog.aaxPluginIdText, { 0, 92, 325, 35 } },
        { &dialog.legacyPluginIdToggle, { 0, 126, 325, 22 } },
        // Local Data
        { &dialog.deleteLocalDataButton, { 269, 0, 26, 22 } },
        { &dialog.viewLocalDataButton, { 297, 0, 26, 22 } },
        { &dialog.localDataText, { 0, 34, 325, 85 } },
        { &dialog.exportLabel, { 0, 132, 240, 22 } },
        { &dialog.exportText, { 0, 156, 325, 30 } },
        { &dialog.exportZipButton, { 0, 191, 225, 22 } },
        { &dialog.importLabel, { 0, 225, 325, 22 } },
        { &dialog.importText, { 0, 249, 325, 30 } },
        { &dialog.importZipButton, { 0, 284, 325, 22 } },
        // Updates
        { &dialog.updateStatusText, { 0, 34, 325, 35 } },
        { &dialog.checkForUpdatesButton, { 0, 79, 325, 22 } },
        { &dialog.downloadLatestButton, { 0, 103, 325, 22 } },
        { &dialog.automaticLookupsLabel, { 0, 137, 325, 22 } },
        { &dialog.automaticLookupsToggle, { 0, 161, 325, 22 } },
        // Help
        { &dialog.userManualButton, { 0, 34, 325, 22 } },
        { &dialog.videoTutorialButton, { 0, 58, 325, 22 } },
        { &dialog.reportBugButton, { 0, 92, 325, 22 } },
        { &dialog.supportButton, { 0, 116, 325, 22 } },
        // About: the text reaches 5 pixels below the page area.
        { &dialog.logoButton, { 0, 0, 26, 25 } },
        { &dialog.productNameLabel, { 32, 1, 241, 22 } },
        { &dialog.websiteButton, { 241, 0, 26, 22 } },
        { &dialog.aboutText, { 0, 34, 325, 311 } },
    };

    // The components are told apart in a failure by their index among their parent's children.
    for (const auto& [component, expected] : rows)
        EXPECT_EQ (component->getBounds(), expected) << component->getParentComponent()->getChildren().indexOf (component);

    // "Linear" stays right beside "Velocity" at any scale.
    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.linearModeButton.getX(), dialog.velocityModeButton.getRight());
    // The picture starts six rows down, and the row is rounded before it is multiplied: 34 * 1.25
    // = 42.5 gives 43, so y is 258. The width is 30 scaled to 38 plus half the page width of 406,
    // which makes 241; at scale 1 the same sum is 30 + 162 = 192.
    EXPECT_EQ (dialog.mouseButtonsPicture.getBounds(), Rect (0, 43 * 6, 38 + 406 / 2, 70));
}

TEST (SettingsDialogLayout, TheAaxEntryIsOutOfReachOfTheKeyboardUnderOtherWrappers)
{
    // Tab must not land on an entry nobody can see, nor Return open an empty page from it.
    for (const int wrapper : { standalone, aax })
    {
        SCOPED_TRACE (wrapper == aax ? "AAX" : "Standalone");
        SettingsOverlay dialog ("SETTINGS", wrapper, nullptr, nullptr);
        dialog.setScale (1.0f);

        // The traverser gives the components in the order Tab would visit them, so being absent
        // from this list means being out of the keyboard's reach.
        const auto reachable = juce::KeyboardFocusTraverser().getAllComponents (&dialog);
        const auto* aaxEntry = &dialog.pageButtons[SettingsOverlay::aaxConfigPage];
        EXPECT_EQ (std::find (reachable.begin(), reachable.end(), aaxEntry) != reachable.end(), wrapper == aax);
        // An entry offered under both wrappers must be there each time, otherwise an empty list
        // would pass for a hidden AAX entry.
        EXPECT_NE (std::find (reachable.begin(), reachable.end(), &dialog.pageButtons[SettingsOverlay::localDataPage]),
                   reachable.end());
    }
}

TEST (SettingsDialogLayout, AnEqualScaleDoesNotLayOutAgainButKeepsTheSize)
{
    // Counts the layout passes by overriding resized, and still lets the dialog lay itself out so
    // that its bounds stay real.
    struct Counting : SettingsOverlay
    {
        using SettingsOverlay::SettingsOverlay;
        void resized() override
        {
            ++layouts;
            SettingsOverlay::resized();
        }
        int layouts = 0;
    };

    Counting dialog ("SETTINGS", standalone, nullptr, nullptr);
    dialog.setScale (1.25f);
    // Shows that the counter works at all before a low count is relied on below.
    const auto layouts = dialog.layouts;
    EXPECT_GT (layouts, 0);

    dialog.setSize (10, 10);
    // Set back after setSize, because that call causes a layout pass of its own which must not be
    // counted.
    dialog.layouts = 0;
    // The scale is the one already set, so the size alone needs restoring. A second, explicit
    // layout in setScale would make the count 2.
    dialog.setScale (1.25f);
    EXPECT_EQ (dialog.getBounds(), Rect (0, 0, 575, 450)); // the size comes back ...
    EXPECT_EQ (dialog.layouts, 1);                        // ... through the size change alone
}

//==============================================================================
TEST_F (SettingsDialogTest, ReopensOnThePageShownLast)
{
    // A pointer valid only until the close below is delivered; the editor destroys the dialog
    // then.
    auto* first = &open();
    EXPECT_EQ (first->getSelectedPage(), SettingsOverlay::slidersPage);
    EXPECT_TRUE (first->pageButtons[SettingsOverlay::slidersPage].getToggleState());
    EXPECT_TRUE (first->pageArea.getChildren().contains (&first->pages[SettingsOverlay::slidersPage]));

    userClick (first->pageButtons[SettingsOverlay::helpPage]);
    ASSERT_EQ (first->getSelectedPage(), SettingsOverlay::helpPage);
    // Pages are swapped rather than hidden: the one shown is the only child of the page area.
    EXPECT_EQ (first->pageArea.getNumChildComponents(), 1);
    EXPECT_TRUE (first->pageArea.getChildren().contains (&first->pages[SettingsOverlay::helpPage]));

    // A click on the entry already shown keeps it on.
    userClick (first->pageButtons[SettingsOverlay::helpPage]);
    EXPECT_TRUE (first->pageButtons[SettingsOverlay::helpPage].getToggleState());

    // Exactly one entry may be on, so the pages left behind are checked along with the current
    // one.
    for (int i = 0; i < SettingsOverlay::numPages; ++i)
        EXPECT_EQ (first->pageButtons[(size_t) i].getToggleState(), i == SettingsOverlay::helpPage) << i;

    // The overlay's change message is its request to be closed. It is posted, so the editor lets
    // the dialog go during the delivery that follows.
    first->sendChangeMessage();
    dialogtest::deliverPostedMessages();
    ASSERT_EQ (editor->getDialog(), nullptr);

    auto& second = open();
    EXPECT_EQ (second.getSelectedPage(), SettingsOverlay::helpPage);
    EXPECT_TRUE (second.pageButtons[SettingsOverlay::helpPage].getToggleState());
    EXPECT_FALSE (second.pageButtons[SettingsOverlay::slidersPage].getToggleState());

    // Another instance's dialog too: the page is the process's.
    SettingsOverlay elsewhere ("SETTINGS", standalone, nullptr, nullptr);
    // Neither a click nor an editor is involved here, so the page must come from the shared static
    // at construction.
    EXPECT_EQ (elsewhere.getSelectedPage(), SettingsOverlay::helpPage);
}

// Each row works one control, delivers what it posted and then looks at the result, on disk and
// where possible also in the editor or the processor. The rows share one dialog and run in order:
// a row that turns something off clicks the toggle that the row before it turned on.
TEST_F (SettingsDialogTest, KeyAndFileEffects)
{
    struct Case
    {
        const char* what;
        std::function<void (SettingsOverlay&)> act;
        std::function<void (SettingsOverlay&)> check;
    };

    const Case cases[] = {
        { "framerate moved below 5: the slider stops at the lowest rate",
          [] (SettingsOverlay& d) { d.framerateSlider.setValue (0.0, juce::sendNotificationSync); },
          [this] (SettingsOverlay& d)
          {
              // Set from code, an out-of-range value is brought to the nearest rate, here 0 to 5;
              // typed text outside the range is refused instead. At 5 frames a second the refresh
              // period is 1000 / 5 = 200 ms.
              EXPECT_EQ (d.framerateSlider.getValue(), 5.0);
              EXPECT_EQ (productFileKey ("refreshRate", "fps"), "5");
              EXPECT_EQ (editor->getFramesPerSecond(), 5);
              EXPECT_EQ ((int) editor->getRefreshPeriodMs(), 200);
          } },
        { "framerate 100",
          [] (SettingsOverlay& d) { d.framerateSlider.setValue (100.0, juce::sendNotificationSync); },
          [this] (SettingsOverlay&)
          {
              EXPECT_EQ (productFileKey ("refreshRate", "fps"), "100");
              EXPECT_EQ (editor->getFramesPerSecond(), 100);
          } },
        { "invert on: the picture goes off, stepped mode",
          [] (SettingsOverlay& d) { userClick (d.invertMouseButtonsToggle); },
          [this] (SettingsOverlay& d)
          {
              // The toggle and the picture show one setting from two sides, so exactly one of them
              // is on: the toggle for mode 1, the picture for mode 0.
              EXPECT_TRUE (d.invertMouseButtonsToggle.getToggleState());
              EXPECT_FALSE (d.mouseButtonsPicture.getToggleState());
              EXPECT_EQ (productFileKey ("sliderIncrement", "mode"), "1");
          } },
        { "picture on: invert goes off, continuous mode",
          [] (SettingsOverlay& d) { userClick (d.mouseButtonsPicture); },
          [this] (SettingsOverlay& d)
          {
              EXPECT_TRUE (d.mouseButtonsPicture.getToggleState());
              EXPECT_FALSE (d.invertMouseButtonsToggle.getToggleState());
              EXPECT_EQ (productFileKey ("sliderIncrement", "mode"), "0");
          } },
        { "highest quality on",
          [] (SettingsOverlay& d) { userClick (d.highestQualityToggle); },
          [this] (SettingsOverlay&)
          {
              // The change must arrive twice, in the file for the next start and in the
              // processor's flag for the running instance.
              EXPECT_EQ (productFileKey ("rendering", "always_highest_quality"), "yes");
              EXPECT_TRUE (processor.alwaysHighestQuality.load());
          } },
        { "highest quality off",
          [] (SettingsOverlay& d) { userClick (d.highestQualityToggle); },
          [this] (SettingsOverlay&)
          {
              EXPECT_EQ (productFileKey ("rendering", "always_highest_quality"), "no");
              EXPECT_FALSE (processor.alwaysHighestQuality.load());
          } },
        { "daily check on: both global keys",
          [] (SettingsOverlay& d) { userClick (d.automaticLookupsToggle); },
          [this] (SettingsOverlay&)
          {
              // One toggle writes two keys, and they must not drift apart; the row after this one
              // checks the same for turning it off.
              EXPECT_EQ (globalFileKey ("checkForUpdate"), "yes");
              EXPECT_EQ (globalFileKey ("showUpdateNotifications"), "yes");
          } },
        { "daily check off",
          [] (SettingsOverlay& d) { userClick (d.automaticLookupsToggle); },
          [this] (SettingsOverlay&)
          {
              EXPECT_EQ (globalFileKey ("checkForUpdate"), "no");
              EXPECT_EQ (globalFileKey ("showUpdateNotifications"), "no");
          } },
        { "drag sensitivity",
          [] (SettingsOverlay& d) { d.dragSensitivitySlider.setValue (37.0, juce::sendNotificationSync); },
          [this] (SettingsOverlay&) { EXPECT_EQ (globalFileKey ("mouseSensitivity"), "37"); } },
    };

    // Stored before the dialog opens, which takes its controls' states from the settings. The rows
    // toggle from this start, so they need it to be known.
    store ("sliderIncrement", "mode", "0");
    auto& dialog = open();
    ASSERT_TRUE (dialog.mouseButtonsPicture.getToggleState());
    ASSERT_FALSE (dialog.invertMouseButtonsToggle.getToggleState());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.act (dialog);
        // The slider rows depend on this delivery: setValue only makes the dialog post its report.
        // The button rows have already been delivered by userClick.
        dialogtest::deliverPostedMessages();
        c.check (dialog);
    }
}

// One click in a radio group changes two buttons, and each change is reported. The message names
// the setting and not the button, so the receiver has to read which button is on; taking the
// sender for the chosen one would let one of the two deliveries store the old value.
TEST_F (SettingsDialogTest, RadioGroupsReportTwiceAndEachDeliveryReadsTheNewState)
{
    auto& dialog = open();
    ASSERT_TRUE (dialog.velocityModeButton.getToggleState());
    ASSERT_TRUE (dialog.scale100Button.getToggleState());

    userClick (dialog.linearModeButton);
    // The toggle turned off by the group reports as well; both deliveries see "Linear" on.
    EXPECT_EQ (log.messages, juce::StringArray ({ "changeSettings_sliderMode", "changeSettings_sliderMode" }));
    EXPECT_EQ (globalFileKey ("sliderMode"), "linear");
    EXPECT_FALSE (dialog.velocityModeButton.getToggleState());

    // Each click is compared with the whole log, so the reports of the one before have to go.
    log.messages.clear();
    userClick (dialog.scale150Button);
    EXPECT_EQ (log.messages, juce::StringArray ({ "changeSettings_scale", "changeSettings_scale" }));
    EXPECT_EQ (editor->getUIScale(), 1.5f);
    // The open editor and the stored setting are checked apart, since a scale applied but not
    // stored would be lost at the next start.
    EXPECT_EQ (setting ("ui_scale", "scale").getFloatValue(), 1.5f);
    EXPECT_EQ (dialog.getWidth(), 690); // the open dialog follows the editor's scale
    EXPECT_EQ (dialog.getHeight(), 540);

    // A click on the toggle already on reports once and changes nothing.
    log.messages.clear();
    userClick (dialog.scale150Button);
    EXPECT_EQ (log.messages, juce::StringArray ({ "changeSettings_scale" }));
    EXPECT_TRUE (dialog.scale150Button.getToggleState());
    EXPECT_EQ (editor->getUIScale(), 1.5f);
}

TEST_F (SettingsDialogTest, FrameRateSliderOffersAndShowsOnlyTheRatesTheEditorRuns)
{
    // What the editor runs at for the stored text (a negative number reads as a large one).
    const std::pair<const char*, double> cases[] = {
        { "0", 5.0 }, { "-3", 100.0 }, { "250", 100.0 }, { "40", 40.0 }, { "3", 5.0 }, { "nine", 5.0 },
        { "99999999999999999999", 100.0 },
    };

    // Values outside 5 to 100 go to the nearer end: 0 and 3 show as 5, 250 as 100, while 40 stays.
    // Text without a number ends at 5 like zero, and a number too long for any integer ends at
    // 100.
    for (const auto& [stored, shown] : cases)
    {
        // Put into the settings as raw text, past the slider, as a file edited by hand could hold
        // it.
        store ("refreshRate", "fps", stored);
        SettingsOverlay dialog ("SETTINGS", standalone, &controller(), nullptr);
        EXPECT_EQ (dialog.framerateSlider.getMinimum(), 5.0);
        EXPECT_EQ (dialog.framerateSlider.getMaximum(), 100.0);
        EXPECT_EQ (dialog.framerateSlider.getValue(), shown) << stored;
        // The corrected rate is for display: with "250" stored the slider shows 100, and the
        // setting still says "250" afterwards.
        EXPECT_EQ (setting ("refreshRate", "fps"), stored) << "showing it stores nothing";
    }
}

TEST_F (SettingsDialogTest, TypedValuesThatAreNoNumberInRangeAreRefused)
{
    auto& dialog = open();
    // These two values are what a refused entry has to fall back to in the first rows.
    dialog.framerateSlider.setValue (40.0, juce::sendNotificationSync);
    dialog.dragSensitivitySlider.setValue (80.0, juce::sendNotificationSync);
    dialogtest::deliverPostedMessages();

    const auto typeInto = [] (juce::Slider& slider, const juce::String& text)
    {
        // The slider keeps its value text in a child label. Setting that text with a synchronous
        // notification is what the end of typing does, and the slider has corrected the text by
        // the time it is read back.
        for (auto* child : slider.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
                return box->setText (text, juce::sendNotificationSync), box->getText();

        // A non-fatal failure, because the lambda has to return a text; the comparisons that
        // follow then fail too.
        ADD_FAILURE() << "no value box";
        return juce::String();
    };

    struct Case
    {
        juce::Slider* slider;
        const char* typed;
        const char* stored; // what the setting holds afterwards
        // What the value box itself says after the entry, with its unit. A refused text must not
        // stay visible.
        const char* shown;
    };

    // The two settings live in different files, so each has a reader of its own.
    const auto fps = [this] { return productFileKey ("refreshRate", "fps"); };
    const auto sensitivity = [this] { return globalFileKey ("mouseSensitivity"); };
    // The rows depend on their order, as a refusal keeps the value of the last accepted entry: "0"
    // is refused after "150%" and leaves 150. Numbers out of range are refused, not clamped. The
    // field's own unit and blanks around the number are accepted, but other text after it is not,
    // so "60 FPS" counts and "12abc" does not.
    const Case cases[] = {
        { &dialog.framerateSlider, "abc", "40", "40 FPS" },      { &dialog.framerateSlider, "4", "40", "40 FPS" },
        { &dialog.framerateSlider, "-5", "40", "40 FPS" },       { &dialog.framerateSlider, "101", "40", "40 FPS" },
        { &dialog.framerateSlider, "12abc", "40", "40 FPS" },    { &dialog.framerateSlider, "nan", "40", "40 FPS" },
        { &dialog.framerateSlider, "", "40", "40 FPS" },         { &dialog.framerateSlider, "60 FPS", "60", "60 FPS" },
        { &dialog.framerateSlider, " 75 ", "75", "75 FPS" },     { &dialog.dragSensitivitySlider, "abc", "80", "80%" },
        { &dialog.dragSensitivitySlider, "250", "80", "80%" },   { &dialog.dragSensitivitySlider, "-1", "80", "80%" },
        { &dialog.dragSensitivitySlider, "150%", "150", "150%" }, { &dialog.dragSensitivitySlider, "0", "150", "150%" },
    };

    for (const auto& c : cases)
    {
        const bool isFps = c.slider == &dialog.framerateSlider;
        SCOPED_TRACE (juce::String (isFps ? "framerate " : "sensitivity ") + "\"" + c.typed + "\"");
        // The text is read before the delivery, since the box is corrected at once; the stored
        // value needs the posted report first.
        const auto shown = typeInto (*c.slider, c.typed);
        dialogtest::deliverPostedMessages();
        EXPECT_EQ (isFps ? fps() : sensitivity(), c.stored);
        EXPECT_EQ (shown, c.shown);
    }
}

namespace
{
/** Presses the field in its middle, moves it by each step in turn (as drags) and lets go. */
void pressAndDrag (juce::Slider& field, const std::vector<juce::Point<float>>& steps)
{
    const auto pressedAt = field.getLocalBounds().getCentre().toFloat();
    // The last argument says whether the pointer has moved since the press, so it is false here
    // and true for each drag.
    field.mouseDown (controlevents::dragAt (field, pressedAt, pressedAt, false));
    auto at = pressedAt;

    for (const auto& step : steps)
    {
        // The steps are relative and add up, while the place of the press stays fixed, so the
        // distance from it grows as in a real drag.
        at += step;
        field.mouseDrag (controlevents::dragAt (field, at, pressedAt, true));
    }

    // With no steps this is the end of a plain click, not of a drag.
    field.mouseUp (controlevents::dragAt (field, at, pressedAt, ! steps.empty()));
}
} // namespace

TEST_F (SettingsDialogTest, ValueFieldsMoveOnlyWhenDraggedAndAtTheKnobsPace)
{
    auto& dialog = open();
    // The frame rate field has to be on the page shown, because the last part of the test opens
    // its text editor, which needs a showing component.
    dialog.selectPage (SettingsOverlay::graphicsPage);

    struct Case
    {
        const char* name;
        bool linear;
        int sensitivity;
        std::vector<juce::Point<float>> steps;
        // Signed changes from the start value, one for each field, as the two have different
        // ranges.
        double fpsChange, sensitivityChange; // with a tolerance of one step
    };

    // Linear: a knob moves over its whole range in 550 pixels at 100 % sensitivity, in 150 at
    // 200 %; up raises the value. A press that is held (the framework calls that a drag) or
    // wiggles a pixel, and sideways drags, move nothing.
    const Case cases[] = {
        { "held press", true, 100, { { 0.0f, 0.0f } }, 0.0, 0.0 },
        { "held press, one pixel down", true, 100, { { 0.0f, 1.0f } }, 0.0, 0.0 },
        { "sideways", true, 100, { { 40.0f, 0.0f }, { -80.0f, 0.0f } }, 0.0, 0.0 },
        { "55 up", true, 100, { { 0.0f, -20.0f }, { 0.0f, -35.0f } }, 95.0 * 55 / 550, 200.0 * 55 / 550 },
        { "55 down at 200 %", true, 200, { { 0.0f, 55.0f } }, -95.0 * 55 / 150, -200.0 * 55 / 150 },
        { "velocity, held press", false, 100, { { 0.0f, 0.0f } }, 0.0, 0.0 },
        { "velocity, sideways", false, 100, { { 60.0f, 0.0f } }, 0.0, 0.0 },
    };

    // For 55 pixels up at 100 % the frame rate rises by 95 * 55 / 550 = 9.5 and the sensitivity by
    // 200 * 55 / 550 = 20. For 55 down at 200 % they fall by about 34.8 and 73.3. From starts of
    // 50 and 200 neither reaches the end of its range, which would falsify the sums.
    for (const auto& c : cases)
    {
        for (auto* field : { &dialog.framerateSlider, &dialog.dragSensitivitySlider })
        {
            const bool fps = field == &dialog.framerateSlider;
            SCOPED_TRACE (juce::String (c.name) + (fps ? ", frame rate" : ", sensitivity"));
            // Set without notification, so the editor is not told. The fields have to follow the
            // mode and sensitivity that the dialog's own controls show.
            dialog.linearModeButton.setToggleState (c.linear, juce::dontSendNotification);
            dialog.velocityModeButton.setToggleState (! c.linear, juce::dontSendNotification);
            dialog.dragSensitivitySlider.setValue (c.sensitivity, juce::dontSendNotification);
            // The sensitivity field is itself the setting that governs the drag, so it has to
            // start at the row's sensitivity; the frame rate can start in the middle.
            const double start = fps ? 50.0 : (double) c.sensitivity;
            field->setValue (start, juce::dontSendNotification);

            pressAndDrag (*field, c.steps);
            EXPECT_NEAR (field->getValue() - start, fps ? c.fpsChange : c.sensitivityChange, 1.0);
        }
    }

    // Velocity: the pace follows the pointer's speed, up raises; the same moves take the field
    // as far through its range as they take a knob with the same settings.
    dialog.linearModeButton.setToggleState (false, juce::dontSendNotification);
    dialog.velocityModeButton.setToggleState (true, juce::dontSendNotification);
    dialog.dragSensitivitySlider.setValue (100.0, juce::dontSendNotification);
    // A slider outside the dialog that serves as the measure: the field is compared with it
    // instead of with fixed numbers, as the result of a velocity drag is hard to work out by hand.
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (5.0, 100.0); // the frame rates, without the whole steps
    knob.setBounds (0, 0, 40, 40);
    // The measure takes its drag behaviour from the editor's own functions, so no pace is written
    // down in this test.
    SarnivoEditor::applyMouseSettingsTo (knob, SarnivoEditor::computeSliderMouseSettings (0, 100, 0));

    for (const float step : { -4.0f, -12.0f, 8.0f })
    {
        SCOPED_TRACE (step);
        // Ten equal moves, so the pointer keeps one speed during the drag: slow up, fast up, then
        // down.
        const std::vector<juce::Point<float>> steps (10, { 0.0f, step });
        knob.setValue (50.0, juce::dontSendNotification);
        dialog.framerateSlider.setValue (50.0, juce::dontSendNotification);
        pressAndDrag (knob, steps);
        pressAndDrag (dialog.framerateSlider, steps);

        // Without this, two sliders that both stood still would agree and pass.
        EXPECT_GT (std::abs (knob.getValue() - 50.0), 1.0);
        // The y axis points down, so a negative step is a move up and must raise the value.
        EXPECT_EQ (knob.getValue() > 50.0, step < 0.0);
        // Half a unit of tolerance, since the field takes whole frame rates and the knob any value
        // between them.
        EXPECT_NEAR (dialog.framerateSlider.getValue(), knob.getValue(), 0.5);
    }

    // A click without a drag still opens the text for typing.
    juce::Label* box = nullptr;
    for (auto* child : dialog.framerateSlider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (box->isShowing()); // where the text editor can take the keyboard focus
    dialog.framerateSlider.setValue (40.0, juce::dontSendNotification);
    const auto middle = box->getLocalBounds().getCentre().toFloat();
    dialog.framerateSlider.mouseDown (controlevents::dragAt (dialog.framerateSlider, middle, middle, false));
    // The release goes to the label as well, because a click on the text is the label's to handle.
    // The cast uses the public declaration in Component; the call is virtual, so the label's own
    // version runs.
    static_cast<juce::Component&> (*box).mouseUp (controlevents::dragAt (*box, middle, middle, false));
    dialog.framerateSlider.mouseUp (controlevents::dragAt (dialog.framerateSlider, middle, middle, false));
    // The press alone must not change the rate, even though the slider received it before the text
    // opened.
    EXPECT_EQ (dialog.framerateSlider.getValue(), 40.0);
    EXPECT_TRUE (box->isBeingEdited());
}

TEST_F (SettingsDialogTest, LinksOpenThroughTheArgumentListLauncher)
{
    juce::StringArray opened;
    // Replaces the launcher by one that records the address, so no browser starts. Program and
    // address come as separate list entries, which keeps the address in one piece whatever
    // characters it holds.
    const auto previous = setLinkLauncher ([&opened] (const juce::StringArray& arguments)
                                           {
                                               EXPECT_EQ (arguments.size(), 2);
                                               EXPECT_EQ (arguments[0], "xdg-open");
                                               opened.add (arguments[1]);
                                               // Reports success, so the dialog goes on as after a
                                               // link that was really opened.
                                               return true;
                                           });

    store ("addresses", "support_mail", "help@sarnivo.example");
    auto& dialog = open();

    // The order of this list gives the indices used below: 0 is the manual, 1 the video, 3 the
    // support mail and 4 the website.
    for (auto* button : { &dialog.userManualButton, &dialog.videoTutorialButton, &dialog.reportBugButton,
                          &dialog.supportButton, &dialog.websiteButton, &dialog.facebookButton, &dialog.twitterButton })
        userClick (*button);

    // Put back before the first fatal assertion. Leaving the test earlier would keep a launcher
    // that refers to the local list after its end.
    setLinkLauncher (previous);

    // Fatal, because the checks below index into the list.
    ASSERT_EQ (opened.size(), 7);
    EXPECT_TRUE (opened[0].startsWith ("https://docs."));
    EXPECT_TRUE (opened[1].startsWith ("https://www.youtube."));
    EXPECT_EQ (opened[3], "mailto:help@sarnivo.example?subject=Technical%20support%20for%20Ferrowin");
    EXPECT_EQ (opened[4], "https://www.sarnivo.example/products/ferrowin");

    for (const auto& address : opened)
    {
        EXPECT_TRUE (isOpenableLink (address)) << address;

        // Until real addresses are configured, every one lies under a reserved domain: none may
        // lead to an account that a stranger could register.
        const auto host = address.startsWith ("mailto:") ? address.fromFirstOccurrenceOf ("@", false, false).upToFirstOccurrenceOf ("?", false, false)
                                                         : juce::URL (address).getDomain();
        // For a mail address the host is the text between the "@" and the "?", so the subject
        // cannot be taken for a part of it.
        EXPECT_TRUE (host.endsWith (".example")) << address;
    }

    // A blank in the name is escaped like the rest of the subject.
    EXPECT_TRUE (makerAddresses::supportMail (controller(), "Ferrowin Pro").endsWith ("for%20Ferrowin%20Pro"));

    // An address stored as a link already gets its scheme once.
    for (const auto* stored : { "help@sarnivo.example", "mailto:help@sarnivo.example", "MAILTO:help@sarnivo.example" })
    {
        // The address is read from the settings at each call. The last form shows that a scheme in
        // capitals is recognised too and comes out once, in lower case.
        controller().setSetting ("addresses", "support_mail", stored);
        EXPECT_TRUE (makerAddresses::supportMail (controller(), "Ferrowin").startsWith ("mailto:help@sarnivo.example?subject=")) << stored;
    }
}

TEST_F (SettingsDialogTest, LegacyPluginIdFlagIsStoredAndTheHostCacheRemoved)
{
    const auto cache = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Preferences/Avid/Pro Tools/InstalledAAXPlugIns");

    // Built directly and not through the editor's button, because the toggle is laid out under the
    // AAX wrapper only.
    SettingsOverlay dialog ("SETTINGS", aax, &controller(), editor.get());

    for (const bool on : { true, false })
    {
        // Made anew in each round, since the round before has removed it. The call also creates
        // the folders above the file.
        ASSERT_TRUE (cache.create().wasOk());
        userClick (dialog.legacyPluginIdToggle);

        // This flag is stored as "1" or "0", not as the "yes" and "no" of other switches.
        EXPECT_EQ (setting ("on_load", "AAX_useLegacyPluginID"), on ? "1" : "0");
        EXPECT_FALSE (cache.exists());

        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        // Fatal, as the lines below read through the pointer; it is null when nothing is modal or
        // when the modal component is no alert.
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->getName(), "Flag updated");
        EXPECT_EQ (alert->getDescription(), juce::String ("Flag updated. Legacy Plugin ID support is now ") + (on ? "active" : "inactive")
                                            + ". Please restart Pro Tools and reload the affected session.");
        alert->exitModalState (0);
        // Waited for before the next click, so that the next round finds its own alert and not the
        // one just closed.
        ASSERT_TRUE (noAlertLeft());
    }

    // A folder of that name is not the cache: it stays.
    ASSERT_TRUE (cache.createDirectory().wasOk());
    userClick (dialog.legacyPluginIdToggle);
    EXPECT_TRUE (cache.isDirectory());

    // Whether an alert appears is not part of this check, but one left open would stay modal and
    // disturb the tests that follow.
    if (auto* alert = juce::Component::getCurrentlyModalComponent())
        alert->exitModalState (0);
    EXPECT_TRUE (noAlertLeft());
    // The dialog has rightly left the folder alone, so the test has to remove it; otherwise the
    // path would be taken in a later run.
    cache.deleteRecursively();
}

TEST_F (SettingsDialogTest, CheckForUpdatesSaysSearchingAndAsksTheEditor)
{
    // No editor is given, so nobody answers the request and the status text stays at what the
    // click itself has set.
    SettingsOverlay dialog ("SETTINGS", standalone, &controller(), nullptr);
    // The fixture's log is attached by hand, because this dialog was not opened through open().
    log.listenTo (dialog);

    userClick (dialog.checkForUpdatesButton);
    EXPECT_EQ (dialog.getUpdateStatusText(), "Searching...");
    EXPECT_EQ (log.messages, juce::StringArray ({ "infoOverlay_checkForUpdate" }));
}

TEST_F (SettingsDialogTest, UpdateBadgeShowsOnlyWhileAnUpdateIsKnown)
{
    EXPECT_FALSE (open().updateMarker.isVisible());

    // The result of the last check is written into the settings, so no request goes out. The
    // dialog is opened afterwards and has to find it there.
    store ("last_update_check", "version", "99.0.0");
    store ("last_update_check", "time", juce::String (juce::Time::currentTimeMillis()));
    auto& dialog = open();
    EXPECT_TRUE (dialog.updateMarker.isVisible());

    // The badge: blue disc, white mark in the middle.
    dialog.updateMarker.setSize (30, 30);
    // In a square of 30 the centre is (15, 15). The point (5, 15) lies 10 pixels left of it,
    // inside the disc but beside the mark, and the corner (0, 0) lies outside the disc and stays
    // transparent.
    EXPECT_EQ (pixelAt (dialog.updateMarker, 5, 15), juce::Colour (0xff0084f2));
    EXPECT_EQ (pixelAt (dialog.updateMarker, 0, 0).getAlpha(), 0);
    // Brightness is compared instead of an exact white, which leaves room for smoothed edges of
    // the mark.
    EXPECT_GT (pixelAt (dialog.updateMarker, 15, 12).getBrightness(), 0.9f);
}

//==============================================================================
TEST (SettingsDialogMousePicture, CaptionsFollowTheStateAndTheMouseIsDrawn)
{
    // Drawn on its own at 192 by 56, the size it has in the dialog at scale 1, so the pixel
    // positions below are those of the real page.
    MouseToggleButton picture;
    picture.setSize (192, 56);

    picture.setToggleState (true, juce::dontSendNotification);
    // The captions tell what each mouse button does in the current state, so toggling swaps them
    // and does not change the words.
    EXPECT_EQ (picture.getLeftCaption(), "Continuous");
    EXPECT_EQ (picture.getRightCaption(), "Stepped");

    picture.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (picture.getLeftCaption(), "Stepped");
    EXPECT_EQ (picture.getRightCaption(), "Continuous");

    const auto symbol = MouseToggleButton::makeMouseSymbol().getBounds();
    // The symbol's own size before it is fitted into the picture, with some room for how curves
    // are measured.
    EXPECT_NEAR (symbol.getWidth(), 254.0f, 2.0f);
    EXPECT_GT (symbol.getHeight(), symbol.getWidth());

    const auto image = picture.createComponentSnapshot (picture.getLocalBounds(), false, 1.0f);

    // The palm rest in the middle is filled; the slot between the buttons is not.
    EXPECT_EQ (image.getPixelAt (96, 48), juce::Colour (0xff202020));
    // This point is at the left edge near the bottom, beside the mouse, where the background has
    // to stay transparent.
    EXPECT_EQ (image.getPixelAt (2, 50).getAlpha(), 0);

    // Both captions are inside the picture: some dark ink left of the mouse and right of it,
    // none in the outermost column.
    const auto inkIn = [&image] (int x0, int x1)
    {
        // Goes over the columns from x0 up to but not including x1. The alpha is tested along with
        // the brightness because a transparent pixel can read as black and would pass for ink.
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0 && image.getPixelAt (x, y).getBrightness() < 0.3f)
                    return true;
        return false;
    };

    EXPECT_TRUE (inkIn (0, 57));
    // The two strips mirror each other: 192 - 57 = 135, so the mouse in the middle is left out on
    // both sides.
    EXPECT_TRUE (inkIn (135, 192));
    // Ink in the very first column would mean that the left caption runs into the edge and may be
    // cut off.
    EXPECT_FALSE (inkIn (0, 1));
}
} // namespace
} // namespace settingsDialogTest
