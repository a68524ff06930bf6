// The share dialog: its layout at each scale, the copy, and the mail link it hands the desktop.

#include "DialogTestSupport.h"

#include "ui/frame/ExternalLinks.h"
#include "ui/overlays/SharePresetOverlay.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace sharePresetDialogTest
{
using namespace dialogtest;

namespace
{
/** Records the links the dialog opens instead of opening them. */
class RecordedLinks
{
public:
    // Installing the recorder returns the launcher that was there before, which is kept for the
    // destructor. The lambda holds this, so the object must stay where it is while installed.
    // launches is declared before previous and is therefore already built when the launcher can
    // first be called.
    RecordedLinks()
        : previous (setLinkLauncher ([this] (const juce::StringArray& arguments)
                                     {
                                         // One launch becomes one entry, with the program and its
                                         // arguments on separate lines, so the number of entries
                                         // is the number of launches.
                                         launches.add (arguments.joinIntoString ("\n"));
                                         return true;
                                     }))
    {
    }

    // Puts back the launcher found at construction, so nested recorders have to end in reverse
    // order.
    ~RecordedLinks() { setLinkLauncher (previous); }

    juce::StringArray launches;

private:
    LinkLauncher previous;
};

/** The dialog with a small state text in place of the plug-in's. */
struct ShareDialog : SharePresetOverlay
{
    // The text has quotes, angle brackets and a space inside a value, which gives the mail link's
    // escaping something to work on.
    ShareDialog() { setStateText ("<Ferrowin a=\"1\" b=\"x y\"/>"); }

    using SharePresetOverlay::codeEditor;
    using SharePresetOverlay::copyButton;
    using SharePresetOverlay::emailButton;
    using SharePresetOverlay::nameEditor;
};
} // namespace

TEST (SharePresetDialog, MailLinkCarriesTheNamedCodeEscapedByteForByte)
{
    RecordedLinks links;
    ShareDialog dialog;
    dialog.nameEditor.insertTextAtCaret ("My Mix");
    // A JUCE text editor reports changes through a posted message, so the queue has to run before
    // the code can show the name. The assertion after it stops the test early, as the link is
    // built from this code.
    deliverPostedMessages();
    ASSERT_EQ (dialog.codeEditor.getText(), "<Ferrowin _preset_name=\"My Mix\" a=\"1\" b=\"x y\"/>");

    dialog.buttonClicked (&dialog.emailButton);

    // The body is percent-encoded: a space is %20, a quote %22, an equals sign %3D and a line
    // break %0A, while letters, digits, hyphens, full stops and underscores stay as they are. Thus
    // "My Mix" with its quotes becomes %22My%20Mix%22.
    const juce::String expected =
        "xdg-open\n"
        "mailto:?subject=Ferrowin%20Preset&body="
        "This%20e-mail%20contains%20a%20Ferrowin%20Preset.%20To%20load%20it%2C%20just%20copy%20and%20paste%20the%20code%20"
        "below%20into%20a%20Ferrowin%20instance.%0A%0A--------%20copy%20code%20below%20this%20line%20--------%0A%0A"
        "%3CFerrowin%20_preset_name%3D%22My%20Mix%22%20a%3D%221%22%20b%3D%22x%20y%22%2F%3E"
        "%0A%0A--------%20copy%20code%20above%20this%20line%20--------%0A%0A%0A";
    EXPECT_EQ (links.launches, juce::StringArray (expected));
}

TEST (SharePresetDialog, CopyPutsTheWholeCodeOnTheClipboardAndSelectsIt)
{
    ShareDialog dialog;
    MessageLog log;
    log.listenTo (dialog);
    // Other text is put on the clipboard first, so the later comparison can pass only if the
    // button really replaced it.
    juce::SystemClipboard::copyTextToClipboard ("something else");

    dialog.buttonClicked (&dialog.copyButton);
    deliverPostedMessages();

    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "<Ferrowin a=\"1\" b=\"x y\"/>");
    EXPECT_EQ (dialog.codeEditor.getHighlightedText(), dialog.codeEditor.getText());
    EXPECT_TRUE (log.messages.isEmpty()); // stays open

    // Return in the name field does nothing either.
    dialog.textEditorReturnKeyPressed (dialog.nameEditor);
    deliverPostedMessages();
    EXPECT_TRUE (log.messages.isEmpty());
}

TEST (SharePresetDialog, LayoutAtEachScale)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        float scale;
        int width, height;
        R name, copy, email, code;
    };

    // The buttons are not plain multiples of the first row: 227 * 1.25 is 283.75, but the table
    // expects 285. The mail button starts one left margin after the copy button ends: 15 + 197 +
    // 15 = 227, 19 + 247 + 19 = 285 and 23 + 296 + 23 = 342.
    const Case cases[] = {
        { 1.0f, 440, 370, { 15, 75, 410, 20 }, { 15, 329, 197, 26 }, { 227, 329, 197, 26 }, { 12, 104, 416, 215 } },
        { 1.25f, 550, 463, { 19, 94, 512, 25 }, { 19, 412, 247, 33 }, { 285, 412, 247, 33 }, { 15, 130, 520, 269 } },
        { 1.5f, 660, 555, { 23, 113, 615, 30 }, { 23, 493, 296, 39 }, { 342, 493, 296, 39 }, { 18, 156, 624, 323 } },
    };

    ShareDialog dialog;
    EXPECT_EQ (dialog.nameEditor.getTextToShowWhenEmpty(), "Preset Name (optional)");

    for (const auto& c : cases)
    {
        // One dialog passes through all the scales, so bounds that built on the previous scale's
        // rounded numbers would show up here.
        dialog.setScale (c.scale);
        EXPECT_EQ (dialog.getWidth(), c.width) << c.scale;
        EXPECT_EQ (dialog.getHeight(), c.height) << c.scale;
        EXPECT_EQ (dialog.nameEditor.getBounds(), c.name) << c.scale;
        EXPECT_EQ (dialog.copyButton.getBounds(), c.copy) << c.scale;
        EXPECT_EQ (dialog.emailButton.getBounds(), c.email) << c.scale;
        EXPECT_EQ (dialog.codeEditor.getBounds(), c.code) << c.scale;
    }
}
} // namespace sharePresetDialogTest
