#include "ui/overlays/DynamicHelpOverlay.h"

#include "ui/frame/FontStore.h"

DynamicHelpOverlay::DynamicHelpOverlay (const juce::File& userHelpFile)
{
    userFileError = documents.loadUserFile (userHelpFile);

    if (userFileError.isNotEmpty())
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::NoIcon)
                                          .withTitle ("Help.json Error")
                                          .withMessage (userFileError)
                                          .withButton ("Ok")
                                          .withAssociatedComponent (this),
                                      nullptr);

    setInterceptsMouseClicks (false, false);
    setBufferedToImage (false);

    tip.owner = this;
    tip.addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                      | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop (true);
    tip.setVisible (false);

    startTimer (100);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    stopTimer();
}

void DynamicHelpOverlay::resized()
{
    tip.maxTipWidth = juce::jmin ((int) (getWidth() / 2.4), 360);
    repaint();

    // A tip laid out for the old size would otherwise stay up with nothing to take it down.
    hideTip();
    hoveredIndex = shownIndex = -1;
}

void DynamicHelpOverlay::setScale (float newScale)
{
    if (! juce::approximatelyEqual (newScale, scale))
    {
        scale = newScale;
        resized();
        repaint();
    }

    lookAndFeelOverlay.setScale (scale);
    tip.setScale (scale);
    const auto font = getRegularFont ((float) tip.R (14.0f));
    tip.descriptionBox.applyFontToAllText (font, true);
    tip.repaint();
}

DynamicHelpOverlay::PointerState DynamicHelpOverlay::readPointerState() const
{
    PointerState state;
    const auto& desktop = juce::Desktop::getInstance();
    state.screenPosition = desktop.getMousePosition();
    state.clickCounter = desktop.getMouseButtonClickCounter();
    state.wheelCounter = desktop.getMouseWheelMoveCounter();
    state.buttonDown = desktop.getMainMouseSource().getCurrentModifiers().isAnyMouseButtonDown();

    // Under X11 a plug-in's window inside a host often never reports the focus, so a pointer
    // over the editor's window counts as well.
    if (auto* peer = getPeer())
        state.windowActive = peer->isFocused() || isPointerOverWindow (peer->getComponent(), state.screenPosition);

    return state;
}

bool DynamicHelpOverlay::isPointerOverWindow (const juce::Component& window, juce::Point<int> screenPosition)
{
    if (! window.getScreenBounds().contains (screenPosition))
        return false;

    // A dialog of ours in front of the editor (settings, alerts) hides the controls beneath it.
    auto* hit = juce::Desktop::getInstance().findComponentAt (screenPosition);
    return hit == nullptr || hit == &window || window.isParentOf (hit);
}

void DynamicHelpOverlay::timerCallback()
{
    tick (readPointerState());
}

void DynamicHelpOverlay::hideTip()
{
    tip.setVisible (false);
}

void DynamicHelpOverlay::moveTipWindow()
{
    tip.setBounds (tip.windowBoundsFor (tip.placeTip()));
}

void DynamicHelpOverlay::tick (const PointerState& state)
{
    if (! state.windowActive)
    {
        hideTip();
        hoveredIndex = shownIndex = -1;
        delayTicks = 0;
        return;
    }

    const bool clicked = state.clickCounter > lastClickCount || state.wheelCounter > lastWheelCount;
    lastClickCount = state.clickCounter;
    lastWheelCount = state.wheelCounter;

    const auto p = getLocalPoint (nullptr, state.screenPosition);

    // The window may have moved since the last tick.
    moveTipWindow();

    if (clicked)
        hideTip();

    if (p != lastMousePosition)
    {
        lastMousePosition = p;
        int index = -1;

        for (size_t i = 0; i < helpAreas.size(); ++i)
            if (helpAreas[i].area.contains (p))
            {
                index = (int) i;
                break;
            }

        if (index != hoveredIndex)
        {
            if (index >= 0 && ! state.buttonDown)
            {
                hoveredIndex = index;

                // Moving from one tip straight onto another control switches the tip at once.
                if (shownIndex != -1)
                {
                    shownIndex = index;
                    showHelpForArea();
                }
                else
                    delayTicks = 0;
            }
            else
            {
                hideTip();
                hoveredIndex = shownIndex = -1;
                tip.arrowOffset = {};
            }
        }
    }

    if (hoveredIndex == -1 || hoveredIndex == shownIndex || tip.isVisible())
    {
        if (! tip.isVisible())
            ++idleTicks;
        return;
    }

    if (delayTicks <= 5 && idleTicks > 2)
    {
        ++delayTicks;
        return;
    }

    delayTicks = idleTicks = 0;
    shownIndex = hoveredIndex;
    showHelpForArea();
}

void DynamicHelpOverlay::showHelpForArea()
{
    if (hoveredIndex < 0 || hoveredIndex >= (int) helpAreas.size())
        return;

    const auto& helpArea = helpAreas[(size_t) hoveredIndex];

    if (helpArea.key.isEmpty())
        return;

    const auto text = documents.lookUp (helpArea.key);

    if (text.title.isEmpty())
        return;

    tip.setContent (helpArea.area, (int) helpArea.placement, text.title, text.description);
    moveTipWindow();

    // A blind entry keeps a tip up, so the next control's tip follows at once, but shows nothing.
    // X11 windows take no alpha of their own, so the tip also paints nothing then.
    const bool blind = text.title == "*BLIND*";
    tip.blind = blind;
    tip.setAlpha (blind ? 0.0f : 1.0f);
    tip.setVisible (true);
    tip.descriptionBox.setVisible (! blind);
    tip.repaint();
}
