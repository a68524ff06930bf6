// The display's menus: the context menu with the analyser, range and reference-curve items in
// front, the range menu of the scale strip, the strip's click, and the product's menu results.
// Menus are built and answered apart, and shown asynchronously.

#include "ui/editor/SarnivoTemplateAudioProcessorEditor.h"

#include "core/ProductParameters.h"
#include "core/SarnivoTemplateAudioProcessor.h"

using namespace ProductParams;

// Reads the current values only to set the ticks. The choice is answered in handleMenuResult(),
// which subtracts analyserOff or rangeAuto from the id, so each id has to equal its base plus the
// parameter value it stands for.
juce::PopupMenu SarnivoTemplateAudioProcessorEditor::buildDisplayMenu() const
{
    const int source = parameter (showFFTAnalyzerParam).getIntValue();
    const int range = parameter (displayScaleParam).getIntValue();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Analyzer");

    juce::PopupMenu sources;
    sources.addItem (DisplayMenuId::analyserInput, "Input", true, source == 1);
    sources.addItem (DisplayMenuId::analyserOutput, "Output", true, source == 2);
    sources.addItem (DisplayMenuId::analyserOff, "Off", true, source == 0);
    menu.addSubMenu ("Source", sources, true);
    menu.addSeparator();

    menu.addSectionHeader ("EQ Filter Magnitude");
    juce::PopupMenu ranges;
    ranges.addItem (DisplayMenuId::rangeAuto, "Auto", true, range == 0);

    // The step count is both the parameter value and the id offset: v = 3 reads "+- 18 dB", has
    // the id rangeAuto + 3 and is ticked when the parameter is 3.
    for (int v = 1; v <= 6; ++v)
        ranges.addItem (DisplayMenuId::rangeAuto + v, "+- " + juce::String (6 * v) + " dB", true, range == v);

    menu.addSubMenu ("Range", ranges, true);
    menu.addSeparator();

    // The tick shows a member of the editor, not a parameter.
    menu.addItem (DisplayMenuId::referenceCurve, "Show Smart Ops Reference Curve", true, showReferenceCurve);
    menu.addSeparator();
    return menu;
}

juce::PopupMenu SarnivoTemplateAudioProcessorEditor::buildDisplayScaleMenu()
{
    const auto& range = parameter (displayScaleParam);
    const int current = range.getIntValue();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&lookAndFeelContextMenu);

    // Ids are the value plus one, because a popup menu reports 0 when it is dismissed and the
    // value 0 must stay selectable.
    for (int v = range.getMinimumInt(); v <= range.getMaximumInt(); ++v)
        menu.addItem (v + 1, range.valueToText (v), true, v == current);

    return menu;
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::displayMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent& event)
{
    auto menu = buildDisplayMenu();
    showContextMenu (menu, event);
}

void SarnivoTemplateAudioProcessorEditor::scaleColumnClicked (FrequencyMagnitudeDisplay*)
{
    const auto& range = parameter (displayScaleParam);
    // Steps to the next range and wraps to 0 after the last: with a maximum of 6, a value of 6
    // gives 7 % 7 = 0.
    setParameterValueFromUi (displayScaleParam, (range.getIntValue() + 1) % (range.getMaximumInt() + 1));
}

void SarnivoTemplateAudioProcessorEditor::scaleColumnMenuRequested (FrequencyMagnitudeDisplay*, const juce::MouseEvent& event)
{
    const auto position = event.getScreenPosition();
    const int current = parameter (displayScaleParam).getIntValue();

    // The menu outlives this call. forComponent() keeps a weak reference to the editor, so if the
    // editor is deleted while the menu is open the callback receives a null component.
    buildDisplayScaleMenu().showMenuAsync (juce::PopupMenu::Options()
                                               .withTargetScreenArea ({ position.x, position.y, 1, 1 })
                                               .withItemThatMustBeVisible (current + 1)
                                               .withMinimumWidth (0)
                                               .withStandardItemHeight (0),
                                           juce::ModalCallbackFunction::forComponent (onDisplayScaleMenuResult,
                                                                                      static_cast<juce::Component*> (this)));
}

void SarnivoTemplateAudioProcessorEditor::onDisplayScaleMenuResult (int result, juce::Component* component)
{
    auto* editor = dynamic_cast<SarnivoTemplateAudioProcessorEditor*> (component);

    // Covers both a vanished editor and a dismissed menu, whose result is 0.
    if (editor == nullptr || result < 1)
        return;

    // Undoes the offset of buildDisplayScaleMenu(): item 4 sets the value 3.
    editor->setParameterValueFromUi (displayScaleParam, result - 1);
}

//==============================================================================
void SarnivoTemplateAudioProcessorEditor::handleMenuResult (int menuId)
{
    // The base class sees every id first, those handled below included.
    SarnivoEditor::handleMenuResult (menuId);

    // The blocks are wider than the items in use. Within a block the id is not checked again, so a
    // new item placed in this one would be written to the analyser parameter.
    if (menuId >= 1001 && menuId <= 1999)
    {
        setParameterValueFromUi (showFFTAnalyzerParam, menuId - DisplayMenuId::analyserOff);
    }
    else if (menuId >= 2000 && menuId <= 2999)
    {
        setParameterValueFromUi (displayScaleParam, menuId - DisplayMenuId::rangeAuto);
    }
    else if (menuId >= 3000 && menuId <= 3999)
    {
        // The item works as a switch, so choosing it again reverses the state its tick showed.
        showReferenceCurve = ! showReferenceCurve;

        if (! showReferenceCurve)
        {
            // The reference layer follows at the next refresh.
            magnitudeDisplay.learnedLayer.setVisible (false);
            return;
        }

        // Makes showReferenceLayer() load the curve and show the layer at its next run. Without
        // the flag it returns early and a layer hidden before would stay hidden.
        referenceCurvePending = true;
        auto& learn = templateProcessor.learnController;

        if (learn.hasLearnedInput() && ! learn.isLearnedInputTooLow())
        {
            // showLearnedLayer() adds the shaping curve to these levels, so they are fetched
            // before it draws. smartActionFinished() takes the same two steps when the panel
            // closes.
            learn.getLearnedInput (learnedInputDb);
            templateProcessor.sendControl (3, {});
        }
    }
}
