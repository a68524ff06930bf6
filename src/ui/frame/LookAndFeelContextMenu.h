#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** The popup menus' look. A stand-in with the framework's V4 drawing until the menu
    look is built. */
class LookAndFeelContextMenu : public ScalableLookAndFeel
{
};
