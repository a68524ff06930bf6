#pragma once

#include "ui/frame/ScalableLookAndFeel.h"

// The panel's own looks. Each panel holds one of each; the editor writes the interface scale into
// them. For now they draw as the framework's default look does.
class SmartActionLF : public ScalableLookAndFeel {};
class SmartActionSymbolLF : public SmartActionLF {};
class SmartActionVerticalCheckboxLF : public SmartActionLF {};
class SmartActionGlasButtonLF : public SmartActionLF {};
class SmartActionNakedLF : public SmartActionLF {};
class SmartActionNakedBigLF : public SmartActionNakedLF {};
class SmartActionBigRotarySliderLF : public SmartActionLF {};
class SmartActionSmallRotarySliderLF : public SmartActionLF {};
