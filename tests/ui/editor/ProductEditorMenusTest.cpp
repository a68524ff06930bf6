// The display's menus: their items, ticks and ids, what each id sets, the order of the display's
// items before the base editor's, and the range menu of the scale strip.

#include "core/ProductParameters.h"
#include "ui/frame/ControlEvents.h"
#include "ui/frame/EditorTestSupport.h"

#include <gtest/gtest.h>

// The file's own names stay its own when it is compiled in a batch with others.
namespace productEditorMenusTest
{
using namespace ProductParams;

namespace
{
// Inherits the constructors and republishes two members as public, so the tests can call the menu
// builders directly. The fixture below creates its editor from this class: tests write parameters
// through setFromHost, turn the built menus into text with describe, and hand ids to
// handleMenuResult as a chosen menu item would.
class MenuEditor : public editortest::ProductEditor
{
public:
    using editortest::ProductEditor::ProductEditor;
    using editortest::ProductEditor::buildContextMenu;
    using editortest::ProductEditor::lookAndFeelContextMenu;
};

using ProductMenuTest = editortest::ProductEditorFixture<MenuEditor>;

/** A menu's items as "text=id", "text=id*" when ticked, "[header]", "---", "text>" for a submenu. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    // Walks only the top level. A submenu appears as its name with ">", so its own items have to
    // be described separately.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // The special kinds are sorted out first; a separator, header or submenu entry reaching
        // the last branch would be printed as a plain item with an id.
        if (item.isSeparator)
            lines.add ("---");
        else if (item.isSectionHeader)
            lines.add ("[" + item.text + "]");
        else if (item.subMenu != nullptr)
            lines.add (item.text + ">" + (item.isEnabled ? "" : " disabled"));
        else
            lines.add (item.text + "=" + juce::String (item.itemID) + (item.isTicked ? "*" : "") + (item.isEnabled ? "" : " disabled"));
    }

    return lines;
}

// Matches the exact text on the top level. The result points into the given menu, which must
// outlive it, and is null both when no item has the name and when the named item has no submenu.
const juce::PopupMenu* submenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name)
            return it.getItem().subMenu.get();

    return nullptr;
}
} // namespace

//==============================================================================
TEST_F (ProductMenuTest, DisplayMenuListsSourceRangeAndReferenceWithTheCurrentOnesTicked)
{
    // Ids follow the parameter values: the source ids start at 1001 and the range ids at 2001, so
    // value 2 ticks 1003 and value 3 ticks 2004.
    setFromHost (showFFTAnalyzerParam, 2);
    setFromHost (displayScaleParam, 3);
    const auto menu = editor.buildDisplayMenu();

    EXPECT_EQ (describe (menu).joinIntoString ("|"),
               "[Analyzer]|Source>|---|[EQ Filter Magnitude]|Range>|---|Show Smart Ops Reference Curve=3001|---");
    ASSERT_NE (submenu (menu, "Source"), nullptr);
    ASSERT_NE (submenu (menu, "Range"), nullptr);
    EXPECT_EQ (describe (*submenu (menu, "Source")).joinIntoString ("|"), "Input=1002|Output=1003*|Off=1001");
    EXPECT_EQ (describe (*submenu (menu, "Range")).joinIntoString ("|"),
               "Auto=2001|+- 6 dB=2002|+- 12 dB=2003|+- 18 dB=2004*|+- 24 dB=2005|+- 30 dB=2006|+- 36 dB=2007");

    // Ticks are fixed when a menu is built, so the menu is built again after the switch changes.
    editor.showReferenceCurve = true;
    EXPECT_TRUE (describe (editor.buildDisplayMenu()).contains ("Show Smart Ops Reference Curve=3001*"));
    editor.showReferenceCurve = false;
}

TEST_F (ProductMenuTest, TheDisplayItemsComeBeforeTheBaseEditorsItems)
{
    // The display's menu is passed in and the base editor adds its items after it, which is why
    // the display menu ends with a separator.
    const auto lines = describe (editor.buildContextMenu (editor.buildDisplayMenu()));
    const int reference = lines.indexOf ("Show Smart Ops Reference Curve=3001");
    const int scale = lines.indexOf ("[User Interface Scale]");

    EXPECT_EQ (lines[0], "[Analyzer]");
    ASSERT_GE (reference, 0);
    EXPECT_EQ (lines[reference + 1], "---");
    EXPECT_EQ (scale, reference + 2);
    EXPECT_TRUE (lines.contains ("Copy State (Ctrl+C)=5"));

    // A popup click on the curve area asks for the context menu; one on the strip does not.
    const auto popup = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    setFromHost (showFreqMagnitudeParam, 1.0);
    auto& display = editor.magnitudeDisplay;
    display.mouseUp (controlevents::at (display, { 200.0f, 50.0f }, popup));
    EXPECT_EQ (editor.contextMenus, 1);

    // The count stays at 1: this click opens the range menu and leaves the context menu alone.
    display.mouseUp (controlevents::at (display, { 3.0f, 50.0f }, popup));
    EXPECT_EQ (editor.contextMenus, 1);
    // The menu appears asynchronously. Without waiting for it, the dismissal below could run
    // before there is a menu to dismiss.
    testenv::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 2000);
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0) << "the range menu shows";
    juce::PopupMenu::dismissAllActiveMenus();
    testenv::pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 2000);
    EXPECT_EQ (parameter (displayScaleParam).getIntValue(), 0) << "a dismissed menu changes nothing";
}

TEST_F (ProductMenuTest, MenuIdsSetTheirParameters)
{
    struct Case { int id; int index; int expected; };

    // The last write to each parameter matters for the loop further down: the source ends at 0 and
    // the range at 1, the values that the unknown ids must leave alone.
    const Case cases[] = {
        { 1002, showFFTAnalyzerParam, 1 }, { 1003, showFFTAnalyzerParam, 2 }, { 1001, showFFTAnalyzerParam, 0 },
        { 2004, displayScaleParam, 3 },    { 2007, displayScaleParam, 6 },    { 2001, displayScaleParam, 0 },
        { 2002, displayScaleParam, 1 },
    };

    for (const auto& c : cases)
    {
        editor.handleMenuResult (c.id);
        EXPECT_EQ (parameter (c.index).getIntValue(), c.expected) << c.id;
    }

    // A dismissed menu and ids of nobody's change nothing.
    for (const int id : { 0, 999, 4000 })
    {
        editor.handleMenuResult (id);
        EXPECT_EQ (parameter (displayScaleParam).getIntValue(), 1) << id;
        EXPECT_EQ (parameter (showFFTAnalyzerParam).getIntValue(), 0) << id;
    }

    // The reference item switches the shared switch both ways.
    editor.magnitudeDisplay.learnedLayer.setVisible (true);
    editor.handleMenuResult (3001);
    EXPECT_TRUE (editor.showReferenceCurve);
    EXPECT_TRUE (editor.referenceCurvePending);
    EXPECT_TRUE (editor.smartActionPanel.showReferenceOnMainDisplay);

    // No tick is run in between, so the learned layer has to be hidden by the menu result itself.
    editor.handleMenuResult (3001);
    EXPECT_FALSE (editor.showReferenceCurve);
    EXPECT_FALSE (editor.magnitudeDisplay.learnedLayer.isVisible());
}

TEST_F (ProductMenuTest, RangeMenuOfTheScaleStripListsTheSevenRangesAndTicksTheCurrent)
{
    setFromHost (displayScaleParam, 6);
    const auto menu = editor.buildDisplayScaleMenu();

    // Each id is the parameter value plus one, because a popup menu reports 0 when it is
    // dismissed. Value 6 therefore ticks id 7, and result 1 below selects value 0.
    EXPECT_EQ (describe (menu).joinIntoString ("|"),
               "Scale: Auto=1|Scale: +- 6 dB=2|Scale: +- 12 dB=3|Scale: +- 18 dB=4|Scale: +- 24 dB=5|Scale: +- 30 dB=6|Scale: +- 36 dB=7*");

    SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (1, &editor);
    EXPECT_EQ (parameter (displayScaleParam).getIntValue(), 0);
}
} // namespace productEditorMenusTest
