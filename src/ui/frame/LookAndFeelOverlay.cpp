#include "ui/frame/LookAndFeelOverlay.h"

LookAndFeelOverlay::LookAndFeelOverlay() = default;
