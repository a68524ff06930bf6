/*
 * Builds the settings dialog: a column of page entries on the left and, beside it, an area holding
 * one page container at a time. The constructor sets up the controls of all the pages, and each
 * change of size places them again from design sizes, the frame first because the pages take their
 * width and height from it. The dialog listens to its controls and tells them apart by address.
 * Most changes leave as action messages without a value, while the frame rate and the legacy
 * plug-in ID are written directly, through the editor or else the controller. Both of these may be
 * null.
 */
#include "ui/overlays/SettingsOverlay.h"

#include "core/NumberText.h"
#include "core/ParamController.h"
#include "core/ProductIdentity.h"
#include "ui/frame/ExternalLinks.h"
#include "ui/frame/FontStore.h"
#include "ui/frame/MakerAddresses.h"
#include "ui/frame/SarnivoEditor.h"
#include "ui/overlays/MakerLogo.h"
#include "ui/overlays/SettingsPages.h"

// Shared by all settings dialogs in the process, so a new one opens on the page last chosen in any
// of them. It isn't stored here, so a new process starts at page 0 again.
int SettingsOverlay::lastSelectedPage = 0;

namespace
{
const juce::String localDataDescription =
    juce::String ("Your preferences and presets are saved on this computer as configuration files.")
    + " The local data manager allows browsing, exporting and importing this data." + "\n\n"
    + "Important: These operations affect *all* Sarnivo plugins, not just " + productDisplayName;

const juce::String exportDescription =
    "Creates a zip file containing your Sarnivo-specific local data: preferences and presets.";

const juce::String importDescription =
    "Imports a zipped local data package. This operation overwrites any previously present local data.";

const juce::String deleteTooltip = juce::String ("Delete local data for all Sarnivo plugins.")
                                 + " This includes all preferences and user presets." + " Everything!";
} // namespace

SettingsOverlay::SettingsOverlay (const juce::String& titleText, int hostWrapperType, ParamController* paramController,
                                  SarnivoEditor* owner)
    : WindowOverlay (titleText), wrapperType (hostWrapperType), controller (paramController), editor (owner)
{
    // Has to come before the stored rate is read: it gives the frame-rate slider its range, and a
    // value set earlier would be clipped to the framework's default range.
    configurePages();
    readStoredFrameRate();

    for (int i = 0; i < numPages; ++i)
    {
        auto& entry = pageButtons[(size_t) i];
        entry.setLookAndFeel (&lookAndFeelOverlayButton);
        entry.setButtonText (settingsPageNames[(size_t) i]);
        entry.setRepaintsOnMouseActivity (true);
        // Clicks on the entries arrive in buttonClicked, which finds the page by comparing
        // addresses with this array.
        entry.addListener (this);

        // Hidden as well as unplaced: a zero-size entry would still take the keyboard focus.
        if (i == aaxConfigPage && ! showsAaxPage())
            addChildComponent (entry);
        else
            addAndMakeVisible (entry);
    }

    // Holds only until selectPage below sets the toggle of each entry.
    pageButtons[slidersPage].setToggleState (true, juce::dontSendNotification);

    // Added after the entries, so it's drawn on top of the one it marks; it stays hidden until
    // refreshUpdateMarker decides.
    addChildComponent (updateMarker);

    // The marker asks the editor whether an update is available, so the editor is refreshed before
    // the marker is.
    if (editor != nullptr)
        editor->refreshUpdateState();

    refreshUpdateMarker();

    addAndMakeVisible (pageArea);

    // The first size given to the dialog, which makes the framework call resized and so places
    // everything added above. A control added after this line would stay unplaced until the next
    // change of size.
    setBounds (getX(), getY(), scaled (460.5f), scaled (360.5f));
    selectPage (lastSelectedPage);

    // Left to the end, since the check can show alerts and should meet a finished dialog.
    checkMakerFolderAccess();
}

// Taking the controls out only detaches them. They are members, not owned by the containers, and
// are destroyed with the dialog.
SettingsOverlay::~SettingsOverlay()
{
    // The page containers go before the controls they hold; take the controls out first.
    for (auto& page : pages)
        page.removeAllChildren();
}

// The constructor, layOutFrame and layOutPages all ask here, so the entry's visibility, its place
// in the column and the page's layout can't disagree.
bool SettingsOverlay::showsAaxPage() const noexcept
{
    // By enumerator, never by number: the numbers differ between framework versions.
    return wrapperType == (int) juce::AudioProcessor::wrapperType_AAX;
}

//==============================================================================
void SettingsOverlay::configureLabel (juce::Label& label, const juce::String& text, int page)
{
    label.setLookAndFeel (&lookAndFeelOverlayButton);
    // The framework's default border would indent the text; without it, labels begin at the page's
    // left edge like the controls below them.
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setText (text, juce::dontSendNotification);
    pages[(size_t) page].addAndMakeVisible (label);
}

// A text editor used as a wrapping label: the text can be selected and, where bars are shown,
// scrolled, but not changed.
void SettingsOverlay::configureTextBox (juce::TextEditor& box, const juce::String& text, bool showScrollBars, int page)
{
    box.setLookAndFeel (&textEditorLookAndFeel);
    box.setMultiLine (true, true);
    box.setReadOnly (true);
    box.setSelectAllWhenFocused (false);
    box.setBorder (juce::BorderSize<int> (0));
    box.setCaretVisible (false);
    box.setScrollbarsShown (showScrollBars);
    // Goes in with whatever font the box has now. layOutPages sets the right one through
    // applyTextBoxFont, as it must after each change of scale anyway.
    box.setText (text, true);
    pages[(size_t) page].addAndMakeVisible (box);
}

// The look is a parameter because toggles come in two kinds: those drawn by the general overlay
// look, such as the radio buttons, and the check boxes.
void SettingsOverlay::configureToggle (juce::ToggleButton& toggle, juce::LookAndFeel& look, int page)
{
    toggle.setLookAndFeel (&look);
    toggle.addListener (this);
    pages[(size_t) page].addAndMakeVisible (toggle);
}

void SettingsOverlay::configureTextButton (juce::TextButton& button, int page)
{
    button.setLookAndFeel (&checkboxLookAndFeel);
    button.addListener (this);
    pages[(size_t) page].addAndMakeVisible (button);
}

// The glyph is a private-use character, readable only in the symbol look's font, so the tooltip is
// what tells the user the button's purpose.
void SettingsOverlay::configureIconButton (juce::TextButton& button, juce::juce_wchar glyph, const juce::String& tooltip,
                                           int page)
{
    button.setLookAndFeel (&symbolLookAndFeel);
    button.setButtonText (juce::String::charToString (glyph));
    button.setTooltip (tooltip);
    button.addListener (this);
    pages[(size_t) page].addAndMakeVisible (button);
}

// Sets up a bar slider of whole steps whose value can be dragged, typed or reset by a double
// click. The listener is added last, so nothing done here is taken for a change by the user.
void SettingsOverlay::configureSlider (juce::Slider& slider, double minimum, double maximum, double doubleClickValue,
                                       const juce::String& suffix, int page)
{
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    // A drag moves the value from where it was, not to where the pointer is; a press alone
    // changes nothing (the framework waits for a drag before it moves a bar with a text).
    slider.setSliderSnapsToMousePosition (false);
    slider.setLookAndFeel (&lookAndFeelOverlay);
    slider.setColour (juce::Label::outlineColourId, juce::Colour (0xff444444));
    // The step of 1 also applies to typed values: "99.6" in the sensitivity's box becomes 100.
    slider.setRange (minimum, maximum, 1.0);
    // A double click, or a click with Alt held, returns to the usual value.
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.setTextValueSuffix (suffix);

    // A typed text that is no number in range (the framework reads "abc" as 0) gives the value
    // the slider has, so nothing is stored and the box shows that value again. Typed values start
    // at 1: the stored sensitivity begins at 1.
    slider.valueFromTextFunction = [&slider, suffix, minimum, maximum] (const juce::String& text)
    {
        // For the sensitivity, whose range is 0 to 200, this gives 1, so a typed "0" is refused. A
        // range starting above 1 keeps its own minimum.
        const double lowestTyped = juce::jmax (1.0, minimum);
        double typed = 0.0;
        int consumed = 0;

        // consumed tells where the number ended, so that what follows it can be judged below.
        if (! NumberText::readLeadingDouble (text, typed, &consumed))
            return slider.getValue();

        // Only the unit may follow the number, in any case and with or without a space. With the
        // suffix " FPS", "30 fps" leaves "fps" and gives 30 if that is in range, while "30 x"
        // leaves "x" and keeps the present value.
        const auto rest = text.substring (consumed).trim();
        const bool onlySuffix = rest.isEmpty() || rest.equalsIgnoreCase (suffix.trim());
        return onlySuffix && typed >= lowestTyped && typed <= maximum ? typed : slider.getValue();
    };
    slider.addListener (this);
    pages[(size_t) page].addAndMakeVisible (slider);
}

void SettingsOverlay::configurePages()
{
    // Sliders
    configureLabel (continuousDragLabel, "Continuous Drag", slidersPage);
    configureToggle (velocityModeButton, lookAndFeelOverlay, slidersPage);
    // Radio groups work among the children of one parent: the two modes exclude each other because
    // both lie on this page.
    velocityModeButton.setRadioGroupId (1);
    velocityModeButton.setTooltip ("Velocity: Control movement depends on mouse speed.");
    configureToggle (linearModeButton, lookAndFeelOverlay, slidersPage);
    linearModeButton.setRadioGroupId (1);
    linearModeButton.setTooltip ("Linear: Control movement proportional to mouse movement.");
    configureLabel (dragSensitivityLabel, "Drag Sensitivity", slidersPage);
    configureSlider (dragSensitivitySlider, 0.0, 200.0, 100.0, "%", slidersPage);
    dragSensitivitySlider.setTooltip ("Linear mode mouse sensivity.");
    configureLabel (mouseConfigurationLabel, "Mouse Configuration", slidersPage);
    configureToggle (invertMouseButtonsToggle, checkboxLookAndFeel, slidersPage);
    configureToggle (mouseButtonsPicture, lookAndFeelOverlay, slidersPage);
    mouseButtonsPicture.setRepaintsOnMouseActivity (true);

    // Graphics
    configureLabel (interfaceScaleLabel, "User Interface Scale", graphicsPage);

    for (auto* button : { &scale100Button, &scale125Button, &scale150Button })
    {
        configureToggle (*button, lookAndFeelOverlay, graphicsPage);
        button->setRadioGroupId (22);
    }

    configureLabel (framerateLabel, "Framerate", graphicsPage);
    // Only the rates the editor's clock runs at.
    configureSlider (framerateSlider, (double) SarnivoEditor::minFramesPerSecond, (double) SarnivoEditor::maxFramesPerSecond,
                     25.0, " FPS", graphicsPage);
    // Shown until the stored rate is read; the editor's own default.
    framerateSlider.setValue (25.0, juce::dontSendNotification);

    // Processing
    configureLabel (processingLabel, "Processing", processingPage);
    configureTextBox (processingInfoText, {}, true, processingPage);
    configureToggle (highestQualityToggle, checkboxLookAndFeel, processingPage);

    // AAX Config
    configureLabel (aaxConfigLabel, "AAX Configuration", aaxConfigPage);
    // This page is set up under every wrapper; the hidden entry and the skipped layout are what
    // keep it from being offered.
    configureTextBox (aaxIntroText,
                      "These settings are meant to troubleshoot AAX specific issues. Use only if advised to do so.",
                      true,
                      aaxConfigPage);
    configureTextBox (aaxPluginIdText,
                      juce::String ("Fix an AAX Plugin ID issue preventing Protools from identifying ") + productDisplayName
                          + " on recall.",
                      true,
                      aaxConfigPage);
    configureToggle (legacyPluginIdToggle, checkboxLookAndFeel, aaxConfigPage);

    // Local Data
    configureLabel (localDataLabel, "Local Data Management", localDataPage);
    configureIconButton (deleteLocalDataButton, 0xf1f8, deleteTooltip, localDataPage);
    configureIconButton (viewLocalDataButton, 0xf07c, "View the local data directory in Finder/Explorer.", localDataPage);
    configureTextBox (localDataText, localDataDescription, false, localDataPage);
    configureLabel (exportLabel, "Local Data Export", localDataPage);
    configureTextBox (exportText, exportDescription, false, localDataPage);
    configureTextButton (exportZipButton, localDataPage);
    configureLabel (importLabel, "Local Data Import", localDataPage);
    configureTextBox (importText, importDescription, false, localDataPage);
    configureTextButton (importZipButton, localDataPage);

    // Updates
    configureLabel (productUpdatesLabel, "Product Updates", updatesPage);
    // Empty until refreshUpdateStatus writes the first status.
    configureTextBox (updateStatusText, {}, false, updatesPage);
    configureTextButton (checkForUpdatesButton, updatesPage);
    configureTextButton (downloadLatestButton, updatesPage);
    // Stays disabled until a status that sets the buttons allows the download.
    downloadLatestButton.setEnabled (false);
    configureLabel (automaticLookupsLabel, "Automatic Lookups", updatesPage);
    configureToggle (automaticLookupsToggle, checkboxLookAndFeel, updatesPage);

    // Help
    configureLabel (documentationLabel, "Documentation and Support", helpPage);

    for (auto* button : { &userManualButton, &videoTutorialButton, &reportBugButton, &supportButton })
        configureTextButton (*button, helpPage);

    // About
    configureLabel (productNameLabel, productDisplayName, aboutPage);
    // Replaces the look configureLabel has just given, as the product's name is drawn larger than
    // other labels.
    productNameLabel.setLookAndFeel (&lookAndFeelBigLabel);
    // The arguments after the shape fit the button to it, keep its proportions and leave out the
    // shadow. The fitted size is provisional, since layOutPages sets the bounds. The logo is added
    // directly, without this dialog as its listener.
    logoButton.setShape (makeMakerLogo(), true, true, false);
    pages[aboutPage].addAndMakeVisible (logoButton);
    configureIconButton (websiteButton, 0xf0ac, "Sarnivo website", aboutPage);
    configureIconButton (facebookButton, 0xf09a, "Sarnivo Facebook page", aboutPage);
    configureIconButton (twitterButton, 0xf099, "Sarnivo @ Twitter", aboutPage);
    configureTextBox (aboutText, {}, true, aboutPage);
    // Taken once, at the design scale.
    aboutText.setBorder (juce::BorderSize<int> (scaled (2.5f)));
}

// With no controller or no stored value, the slider keeps the 25 set in configurePages. The value
// is set without notification; otherwise opening the dialog would write the setting back and
// announce a change.
void SettingsOverlay::readStoredFrameRate()
{
    juce::String text;

    if (controller == nullptr || ! controller->getSetting ("refreshRate", "fps", {}, text))
        return;

    // Shown as the rate the editor runs at.
    framerateSlider.setValue ((double) SarnivoEditor::parseRefreshRate (text), juce::dontSendNotification);
}

//==============================================================================
void SettingsOverlay::paint (juce::Graphics& g)
{
    paintWindow (g, title);
}

// The base goes first because scaled() depends on the new scale, the looks next, and the bounds
// last: the change of size runs resized, which should find everything else up to date.
void SettingsOverlay::setScale (float newScale)
{
    WindowOverlay::setScale (newScale);

    lookAndFeelOverlay.setScale (newScale);
    lookAndFeelBigLabel.setScale (newScale);
    checkboxLookAndFeel.setScale (newScale);
    symbolLookAndFeel.setScale (newScale);

    setBounds (getX(), getY(), scaled (460.5f), scaled (360.5f));
}

void SettingsOverlay::resized()
{
    // The order matters: layOutPages reads the size of pageArea, which layOutFrame sets.
    layOutFrame();
    layOutPages();
}

void SettingsOverlay::layOutFrame()
{
    WindowOverlay::resized();

    // Entries are 22.5 units high and 23.5 apart, which leaves a gap of one unit.
    const auto step = scaled (23.5f);
    int y = scaled (15.5f);
    int updatesY = y;

    for (int i = 0; i < numPages; ++i)
    {
        auto& entry = pageButtons[(size_t) i];

        if (i == aaxConfigPage && ! showsAaxPage())
        {
            // Not offered: no size, so it can be neither seen nor clicked.
            entry.setBounds ({});
            // Skips the step below as well, so the entries after the missing one move up and leave
            // no hole in the column.
            continue;
        }

        entry.setBounds (scaled (15.5f), y, scaled (100.5f), scaled (22.5f));

        // The row is noted in the loop because it depends on whether an entry above it was
        // skipped.
        if (i == updatesPage)
            updatesY = y;

        y += step;
    }

    // Lies within the entry, which spans 15.5 to 116 units across. At 6.5 down and 10.5 high it
    // ends at 17 of 22.5, roughly in the middle of the row.
    updateMarker.setBounds (scaled (66.5f), updatesY + scaled (6.5f), scaled (10.5f), scaled (10.5f));
    // In design units the area is 460.5 - 135.5 = 325 wide and 360.5 - 20.5 = 340 high. It ends at
    // 445.5 across and 355.5 down, leaving margins of 15 and 5.
    pageArea.setBounds (scaled (120.5f), scaled (15.5f), getWidth() - scaled (135.5f), getHeight() - scaled (20.5f));

    // The constructor's setBounds gets here without setScale having run, so this look is given the
    // scale here too.
    lookAndFeelOverlay.setScale (scale);

    // The pages not on show are sized as well, so selectPage can swap them without a new layout.
    for (auto& page : pages)
        page.setBounds (0, 0, pageArea.getWidth(), pageArea.getHeight());
}

// setFont counts only for text put in later, such as the next update status; the second call
// changes the text already there. Both are needed. At scale 1.5 the height is 21.
void SettingsOverlay::applyTextBoxFont (juce::TextEditor& box)
{
    const auto font = getRegularFont (14.0f * scale);
    box.setFont (font);
    box.applyFontToAllText (font);
}

void SettingsOverlay::layOutPages()
{
    // Positions below are relative to the page container, which fills pageArea. Most are built
    // from two steps, r (34.5 units) between groups and d (24.5) between neighbouring rows, with
    // rows 22.5 high.
    const int w = pageArea.getWidth();
    const int h = pageArea.getHeight();
    const int r = scaled (34.5f);
    const int d = scaled (24.5f);
    const int row = scaled (22.5f);

    const auto fullRow = [w, row] (juce::Component& c, int y) { c.setBounds (0, y, w, row); };

    // The sensitivity's text box is set only when it changes: setting it rebuilds the box.
    const auto boxWidth = scaled (50.5f);
    const auto boxHeight = scaled (18.5f);

    // Compares the properties that setTextBoxStyle would set. Its false means "not read-only", so
    // typed text reaches the function given in configureSlider. Needless rebuilding would also
    // throw away a text being typed.
    if (dragSensitivitySlider.getTextBoxPosition() != juce::Slider::TextBoxBelow
        || dragSensitivitySlider.getTextBoxWidth() != boxWidth || dragSensitivitySlider.getTextBoxHeight() != boxHeight
        || dragSensitivitySlider.isTextBoxEditable() != true)
        dragSensitivitySlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, boxHeight);

    // Sliders
    fullRow (continuousDragLabel, 0);
    velocityModeButton.setBounds (0, r, scaled (110.5f), row);
    linearModeButton.setBounds (velocityModeButton.getRight(), r, scaled (64.5f), row);
    fullRow (dragSensitivityLabel, 2 * r);
    dragSensitivitySlider.setBounds (0, 3 * r, scaled (60.5f), scaled (18.5f));
    fullRow (mouseConfigurationLabel, 4 * r);
    fullRow (invertMouseButtonsToggle, 5 * r);
    mouseButtonsPicture.setBounds (0, 6 * r, scaled (30.5f) + w / 2, scaled (56.5f));

    // Graphics
    fullRow (interfaceScaleLabel, 0);
    // In design units the scale buttons lie at 34.5, 63 and 91.5, the frame-rate label at 136.5
    // and its slider at 171.
    const int y100 = r;
    const int y125 = y100 + scaled (28.5f);
    const int y150 = y125 + scaled (28.5f);
    const int yF = y150 + r + scaled (10.5f);
    fullRow (scale100Button, y100);
    fullRow (scale125Button, y125);
    fullRow (scale150Button, y150);
    fullRow (framerateLabel, yF);
    framerateSlider.setBounds (0, yF + r, scaled (60.5f), row);

    // Processing
    applyTextBoxFont (processingInfoText);
    fullRow (processingLabel, 0);
    processingInfoText.setBounds (0, r, w, scaled (45.5f));
    fullRow (highestQualityToggle, r + scaled (55.5f));

    // AAX Config: nothing placed, and no font given, under any other wrapper.
    if (showsAaxPage())
    {
        applyTextBoxFont (aaxIntroText);
        applyTextBoxFont (aaxPluginIdText);
        fullRow (aaxConfigLabel, 0);
        aaxIntroText.setBounds (0, r, w, scaled (35.5f));
        aaxPluginIdText.setBounds (0, 2 * r + d, w, scaled (35.5f));
        fullRow (legacyPluginIdToggle, 3 * r + d);
    }

    // Help
    fullRow (documentationLabel, 0);
    // Two pairs: the rows lie at 34.5 and 59, then at 93.5 and 118, so the wider step separates
    // manual and tutorial from bug report and support.
    fullRow (userManualButton, r);
    fullRow (videoTutorialButton, r + d);
    fullRow (reportBugButton, 2 * r + d);
    fullRow (supportButton, 2 * r + 2 * d);

    // Updates
    applyTextBoxFont (updateStatusText);
    fullRow (productUpdatesLabel, 0);
    updateStatusText.setBounds (0, r, w, scaled (35.5f));
    // The status box ends at 70 units, so the buttons follow at 80 and 104.5, the lookups label at
    // 139 and its toggle at 163.5.
    const int y1 = r + scaled (45.5f);
    const int y2 = y1 + d;
    const int y3 = y2 + r;
    fullRow (checkForUpdatesButton, y1);
    fullRow (downloadLatestButton, y2);
    fullRow (automaticLookupsLabel, y3);
    fullRow (automaticLookupsToggle, y3 + d);

    // Local Data
    applyTextBoxFont (localDataText);
    applyTextBoxFont (importText);
    applyTextBoxFont (exportText);
    fullRow (localDataLabel, 0);
    // The icons lie over the right end of the full-width label. They get the clicks because
    // configurePages adds them after it; added before, they would be covered by the label.
    deleteLocalDataButton.setBounds (w - scaled (56.5f), 0, scaled (26.5f), row);
    viewLocalDataButton.setBounds (w - scaled (28.5f), 0, scaled (26.5f), row);
    localDataText.setBounds (0, r, w, scaled (85.5f));
    // Each position builds on the one before, so a changed height moves all that follows. In
    // design units the export part starts at 133, its button is at 193, the import text at 252 and
    // its button at 287.5, ending at 310 of the page's 340.
    const int yE = r + scaled (98.5f);
    const int yX = yE + d + scaled (35.5f);
    const int yI = yX + r + d;
    exportLabel.setBounds (0, yE, scaled (240.5f), row);
    exportText.setBounds (0, yE + d, w, scaled (30.5f));
    exportZipButton.setBounds (0, yX, w - scaled (100.5f), row);
    fullRow (importLabel, yX + r);
    importText.setBounds (0, yI, w, scaled (30.5f));
    fullRow (importZipButton, yI + scaled (35.5f));

    // About
    aboutText.setScrollBarThickness (scaled (8.5f));
    applyTextBoxFont (aboutText);
    productNameLabel.setBounds (scaled (32.5f), 1, w - scaled (84.5f), row);
    logoButton.setBounds (0, 0, scaled (26.5f), scaled (25.5f));
    websiteButton.setBounds (w - scaled (84.5f), 0, scaled (26.5f), row);
    facebookButton.setBounds (w - scaled (56.5f), 0, scaled (26.5f), row);
    twitterButton.setBounds (w - scaled (28.5f), 0, scaled (26.5f), row);
    const int yA = d + scaled (10.5f);
    // Takes the rest of the page and runs 5 unscaled pixels past its bottom edge, where the
    // container clips it.
    aboutText.setBounds (0, yA, w, h - yA + 5);
}

//==============================================================================
void SettingsOverlay::selectPage (int page)
{
    // A number outside the pages changes nothing, so selectedPage and the shared lastSelectedPage
    // are only given valid indices here.
    if (page < 0 || page >= numPages)
        return;

    // Set without notification: a notified change would come back through buttonClicked and select
    // a page again.
    for (int i = 0; i < numPages; ++i)
        pageButtons[(size_t) i].setToggleState (i == page, juce::dontSendNotification);

    // Detaches the page shown before without deleting it, since the containers are members. The
    // area thus holds one page, and controls of the others can't take the focus.
    pageArea.removeAllChildren();
    pageArea.addAndMakeVisible (pages[(size_t) page], 0);
    pages[(size_t) page].toFront (false);

    selectedPage = page;
    lastSelectedPage = page;
}

void SettingsOverlay::refreshUpdateMarker()
{
    // Without an editor there is no update state to ask for, and the marker stays hidden.
    updateMarker.setVisible (editor != nullptr && editor->isUpdateAvailable());
}

void SettingsOverlay::openLink (const juce::String& address)
{
    // The editor tells when no opener could be started and offers the address to copy.
    if (editor != nullptr)
        editor->openLink (address);
    else
        openExternalLink (address);
}

// Stores the flag, removes the host's cache file and tells the user to restart, in that order, so
// the message appears once the other two steps have been attempted.
void SettingsOverlay::setLegacyPluginId (bool on)
{
    const juce::String value (on ? "1" : "0");

    // The editor's way is taken when there is one, the controller's only without it, so the value
    // isn't written twice. With neither, nothing is stored.
    if (editor != nullptr)
        editor->changeSetting ("on_load", "AAX_useLegacyPluginID", value);
    else if (controller != nullptr)
        controller->setSetting ("on_load", "AAX_useLegacyPluginID", value);

    // The host's cache of installed plug-ins would keep the old identity; a failed deletion
    // changes nothing that a restart of the host would not.
    const auto cache = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Preferences")
                           .getChildFile ("Avid")
                           .getChildFile ("Pro Tools")
                           .getChildFile ("InstalledAAXPlugIns");

    // Looks for a file only: a missing entry or a folder of that name is left alone.
    if (cache.existsAsFile())
        cache.deleteFile();

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon,
                                            "Flag updated",
                                            "Legacy Plugin ID support is now " + juce::String (on ? "active" : "inactive")
                                                + ". Please restart Pro Tools and reload the affected session.",
                                            {},
                                            nullptr);
}

void SettingsOverlay::buttonClicked (juce::Button* button)
{
    // Page entries are checked first and end the call, so they never reach the settings below.
    for (int i = 0; i < numPages; ++i)
        if (button == &pageButtons[(size_t) i])
            return selectPage (i);

    if (button == &linearModeButton || button == &velocityModeButton)
    {
        sendActionMessage ("changeSettings_sliderMode");
        repaint();
    }
    else if (button == &mouseButtonsPicture || button == &invertMouseButtonsToggle)
    {
        // The picture and the toggle say the same thing in opposite senses.
        auto& other = button == &mouseButtonsPicture ? static_cast<juce::Button&> (invertMouseButtonsToggle)
                                                      : static_cast<juce::Button&> (mouseButtonsPicture);
        // The clicked button already has its new state here: with the inversion just switched on,
        // the picture goes off. The other one is set without notification, or its own click would
        // run this branch again and send a second message.
        other.setToggleState (! button->getToggleState(), juce::dontSendNotification);
        sendActionMessage ("changeSettings_sliderIncrementMode");
        repaint();
    }
    else if (button == &scale100Button || button == &scale125Button || button == &scale150Button)
    {
        sendActionMessage ("changeSettings_scale");
    }
    else if (button == &highestQualityToggle)
    {
        sendActionMessage ("changeSettings_useHighestQualityRendering");
    }
    else if (button == &legacyPluginIdToggle)
    {
        // Passes the state after the click, so the toggle and the stored flag agree.
        setLegacyPluginId (legacyPluginIdToggle.getToggleState());
    }
    else if (button == &checkForUpdatesButton)
    {
        // Stays until the lookup under way, or the one started now, ends.
        updateStatusText.setText ("Searching...", false);
        sendActionMessage ("infoOverlay_checkForUpdate");
    }
    else if (button == &downloadLatestButton)
    {
        sendActionMessage ("updateNotificationBanner_download");
    }
    else if (button == &automaticLookupsToggle)
    {
        sendActionMessage ("changeSettings_checkForUpdate");
        repaint();
    }
    else if (button == &importZipButton)
    {
        importLocalDataPackage();
    }
    else if (button == &exportZipButton)
    {
        exportLocalDataPackage();
    }
    else if (button == &deleteLocalDataButton)
    {
        confirmLocalDataDeletion();
    }
    else if (button == &viewLocalDataButton)
    {
        viewLocalData();
    }
    else if (controller != nullptr)
    {
        // The addresses are made with the controller's help; without one, these buttons do
        // nothing.
        if (button == &userManualButton)
            openLink (makerAddresses::userManual (*controller));
        else if (button == &videoTutorialButton)
            openLink (makerAddresses::videoTutorial (*controller));
        else if (button == &reportBugButton)
            openLink (makerAddresses::bugReport (*controller));
        else if (button == &supportButton)
            openLink (makerAddresses::supportMail (*controller, productDisplayName));
        else if (button == &websiteButton)
            openLink (makerAddresses::productPage (*controller));
        else if (button == &facebookButton)
            openLink (makerAddresses::facebookPage (*controller));
        else if (button == &twitterButton)
            openLink (makerAddresses::twitterPage (*controller));
    }
}

void SettingsOverlay::sliderDragStarted (juce::Slider* slider)
{
    // The fields drag as the editor's knobs do, with the settings this dialog shows as the press
    // begins: a drag of the sensitivity keeps one pace while it changes the setting.
    if (slider != &dragSensitivitySlider && slider != &framerateSlider)
        return;

    // Read from the controls rather than the stored settings. The sensitivity is cut to a whole
    // number, and the two switches are passed as 1 or 0.
    const auto settings = SarnivoEditor::computeSliderMouseSettings (linearModeButton.getToggleState() ? 1 : 0,
                                                                     (int) dragSensitivitySlider.getValue(),
                                                                     invertMouseButtonsToggle.getToggleState() ? 1 : 0);
    SarnivoEditor::applyMouseSettingsTo (*slider, settings);
}

void SettingsOverlay::sliderValueChanged (juce::Slider* slider)
{
    if (slider == &dragSensitivitySlider)
    {
        // Only announced, not stored here, unlike the frame rate below.
        sendActionMessage ("changeSettings_mouseSensitivity");
    }
    else if (slider == &framerateSlider)
    {
        // Whole steps: stored as a plain integer ("25").
        const juce::String rate ((int) framerateSlider.getValue());

        // The rate is written before it is announced, through the editor if there is one and
        // otherwise the controller. The message goes out even when both are null.
        if (editor != nullptr)
            editor->changeSetting ("refreshRate", "fps", rate);
        else if (controller != nullptr)
            controller->setSetting ("refreshRate", "fps", rate);

        sendActionMessage ("changeSettings_framerate");
    }
}

// Gathers what is known about the last lookup, lets UpdateStatus::compose turn it into a text and
// button states, and applies the result. The wording and the rules live there, not here.
void SettingsOverlay::refreshUpdateStatus (const juce::String& error)
{
    juce::String version, time;

    if (controller != nullptr)
    {
        // A value not stored yet comes back as the empty default. Without a controller both
        // strings stay empty too, so compose has to cope with that.
        controller->getSetting ("last_update_check", "version", {}, version);
        controller->getSetting ("last_update_check", "time", {}, time);
    }

    const bool available = editor != nullptr && editor->isUpdateAvailable();
    const auto status = UpdateStatus::compose (error, version, time, available, clock());

    updateStatusText.setText (status.text, false);

    // A status that doesn't set the buttons leaves both as the previous one had them.
    if (status.setsButtons)
    {
        checkForUpdatesButton.setEnabled (status.checkEnabled);
        downloadLatestButton.setEnabled (status.downloadEnabled);
    }

    // Asked again last, so the mark on the page entry follows the same editor state as the text
    // just shown.
    refreshUpdateMarker();
}
