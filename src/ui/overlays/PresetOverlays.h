#pragma once

// The dialogs of the preset menus.
#include "ui/overlays/AddUserPresetOverlay.h"
#include "ui/overlays/OverwriteUserPresetOverlay.h"
#include "ui/overlays/PresetConfirmationOverlays.h"
