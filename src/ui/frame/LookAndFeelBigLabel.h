#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

/** Large semibold engraved labels of the dialogs. */
class LookAndFeelBigLabel : public ScalableLookAndFeel
{
};
