#pragma once
// The settings file "Sonavo.ini": the window's position and its compact state.

#include <string>

struct WindowSettings {
    int windowX = 272; // left edge, screen pixels
    int windowY = 23; // top edge, screen pixels
    bool reduced = false; // the window starts in its compact size
    std::string soundFont; // optional path to a SoundFont for MIDI; read only, never written
    bool allFormats = false; // "AllFormats=1": as "/ALL"; read only, never written
};

// $XDG_CONFIG_HOME/Sonavo.ini, or ~/.config/Sonavo.ini when that is unset, empty or relative.
std::string settingsFilePath();

// Missing file, section or key, or a value that is not an integer, gives the default.
WindowSettings readWindowSettings();
WindowSettings readWindowSettings(const std::string& path);

// Writes WindowX, WindowY and Reduced into the file, keeping everything else in it, and
// creates the folder when missing. Throws std::runtime_error("Unable to write to <path>") and
// leaves the old file as it was when that fails.
void writeWindowSettings(const WindowSettings& settings);
void writeWindowSettings(const WindowSettings& settings, const std::string& path);

// An integer setting as an INI file holds it: decimal, or "0x"/"0X" followed by
// hex digits; anything else, including overflow of 32 bits, gives fallback.
int parseSettingInteger(const std::string& text, int fallback);
