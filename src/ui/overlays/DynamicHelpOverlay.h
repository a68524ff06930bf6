#pragma once

#include "ui/overlays/AbstractOverlay.h"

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

/** One area of the editor that has help: its rectangle in editor coordinates, the help entry and
    where the tip goes. */
struct HelpArea
{
    juce::Rectangle<int> area;
    HelpKey key;
    HelpTipPlacement placement = HelpTipPlacement::automatic;
};

/** The hover-help layer over the editor while help mode is on; it knows the areas only from the
    editor, which registers them again at every refresh. */
class DynamicHelpOverlay : public AbstractOverlay
{
public:
    DynamicHelpOverlay() = default;

    /** Appends an area; the last argument is not used. */
    void addHelpArea (juce::Rectangle<int> area, const HelpKey& key, HelpTipPlacement placement, int /*unused*/)
    {
        helpAreas.push_back ({ area, key, placement });
    }

    void clearHelpAreas() { helpAreas.clear(); }

    const std::vector<HelpArea>& getHelpAreas() const noexcept { return helpAreas; }

    /** The user's own help texts (a JSON object), or void when there are none. */
    juce::var userHelp;

private:
    std::vector<HelpArea> helpAreas;

    JUCE_DECLARE_NON_COPYABLE (DynamicHelpOverlay)
};
