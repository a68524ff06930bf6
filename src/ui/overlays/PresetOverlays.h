#pragma once

#include "ui/overlays/WindowOverlay.h"

class ParamController;

/** The dialog that asks for a new user preset's name; its confirmation reads presetName. */
class AddUserPresetOverlay : public WindowOverlay
{
public:
    AddUserPresetOverlay (const juce::String& titleText, ParamController& paramController)
        : WindowOverlay (titleText), controller (paramController) {}

    juce::String presetName;

protected:
    ParamController& controller;
};

/** The add dialog used to save over (and perhaps rename) the current user preset. */
class OverwriteUserPresetOverlay : public AddUserPresetOverlay
{
public:
    using AddUserPresetOverlay::AddUserPresetOverlay;
};

/** The confirmation before a user preset is deleted. */
class DeleteUserPresetOverlay : public WindowOverlay
{
public:
    using WindowOverlay::WindowOverlay;

    int presetIndex = -1;
    juce::String presetName;
};

/** The notice that every user preset slot is taken. */
class CannotCreatePresetOverlay : public WindowOverlay
{
public:
    CannotCreatePresetOverlay() : WindowOverlay ("ALL USER PRESET SLOTS IN USE") {}
};

/** The confirmation before the current state becomes the default state. */
class OverwriteDefaultPresetOverlay : public WindowOverlay
{
public:
    OverwriteDefaultPresetOverlay() : WindowOverlay ("OVERWRITE DEFAULT PRESET") {}
};

/** The confirmation before the default state goes back to the factory's. */
class RevertDefaultPresetOverlay : public WindowOverlay
{
public:
    RevertDefaultPresetOverlay() : WindowOverlay ("REVERT DEFAULT PRESET") {}
};
