#pragma once

#include "ui/overlays/AbstractOverlay.h"
#include "ui/overlays/DynamicHelpTip.h"
#include "ui/overlays/HelpDocuments.h"

#include <juce_events/juce_events.h>

#include <vector>

/** Names an entry of the help documents. */
using HelpKey = juce::String;

/** Where the tip of a help area opens, relative to the area. */
enum class HelpTipPlacement : int
{
    automatic = -1,
    below = 0,
    left = 1,
    above = 2,
    right = 3,
    belowCentre = 4
};

/** One area of the editor that has help: its rectangle in editor coordinates, the help entry,
    where the tip goes, and a flag the editors pass along that nothing here depends on. */
struct HelpArea
{
    juce::Rectangle<int> area;
    HelpKey key;
    HelpTipPlacement placement = HelpTipPlacement::automatic;
    int flag = -1;
};

/** The hover-help layer over the editor while help mode is on. It lets every mouse event
    through; ten times a second it looks at the pointer, finds the registered area under it and,
    after a short rest, shows that area's tip. The editor registers the areas again at every
    refresh, so they follow its layout. */
class DynamicHelpOverlay : public AbstractOverlay,
                           private juce::Timer
{
public:
    /** Reads the help documents and the user's help file (a broken one is reported in an alert,
        and the embedded texts are used all the same) and starts the clock. */
    explicit DynamicHelpOverlay (const juce::File& userHelpFile = HelpDocuments::getUserFile());
    ~DynamicHelpOverlay() override;

    void resized() override;
    void setScale (float newScale) override;

    void addHelpArea (juce::Rectangle<int> area, const HelpKey& key, HelpTipPlacement placement, int flag)
    {
        helpAreas.push_back ({ area, key, placement, flag });
    }

    void clearHelpAreas() { helpAreas.clear(); }

    const std::vector<HelpArea>& getHelpAreas() const noexcept { return helpAreas; }

    /** What one tick of the clock looks at. */
    struct PointerState
    {
        /** The editor's window has the focus, or the pointer is inside it. */
        bool windowActive = false;
        int clickCounter = 0;
        int wheelCounter = 0;
        juce::Point<int> screenPosition;
        bool buttonDown = false;
    };

    /** The pointer and the window as they are now. */
    PointerState readPointerState() const;

    /** Whether a pointer at a screen position is over a top-level window and not over another
        of our windows in front of it. */
    static bool isPointerOverWindow (const juce::Component& window, juce::Point<int> screenPosition);

    /** One tick of the clock: follows the pointer, counts the rest on an area and shows, moves
        or hides the tip. */
    void tick (const PointerState& state);

    /** Fills and shows the tip of the hovered area; an area without a help entry shows none. */
    void showHelpForArea();

    bool isTipShowing() const { return tip.isVisible(); }

    DynamicHelpTip tip;
    HelpDocuments documents;

    /** The error reported for the user's help file, empty when there was none. */
    juce::String userFileError;

    juce::Point<int> lastMousePosition;
    int lastClickCount = 0, lastWheelCount = 0;
    int hoveredIndex = -1, shownIndex = -1;
    int delayTicks = 5, idleTicks = 0;

private:
    void timerCallback() override;
    void hideTip();
    void moveTipWindow();

    std::vector<HelpArea> helpAreas;

    JUCE_DECLARE_NON_COPYABLE (DynamicHelpOverlay)
};
