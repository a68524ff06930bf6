#pragma once

#include "ui/frame/FontStore.h"
#include "ui/frame/ScalableLookAndFeel.h"

/** The popup menus' look. For now the framework's V4 drawing, with the menu text in the regular
    typeface at the interface scale. */
class LookAndFeelContextMenu : public ScalableLookAndFeel
{
public:
    juce::Font getPopupMenuFont() override { return getRegularFont (14.0f * scale); }
};
