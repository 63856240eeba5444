#pragma once
// The information panel's texts: a pure function of the player's state, the entry it
// describes and the device format, kept apart from the two labels it is shown in.

#include "playback/PlayerState.h"

#include <QString>

#include <optional>
#include <string>

struct SoundEntry;

struct InfoPanelTexts {
    // Captions as stored: "&&" for one ampersand, "\r" for a line break.
    QString infoTitle;
    QString infoText;
    bool infoTextBold = false;
};

// Seconds as the panel writes them: three decimals, rounded, trailing zeros and a trailing
// point removed ("2.5", "3", "0", "1.235"). A byte rate of 0 reads "0".
QString formatSeconds(int32_t bytes, uint32_t bytesPerSecond);

// The name infoText shows: the path relative to baseDir, without its last extension.
std::string entryDisplayName(const std::string& fullPath, const std::string& baseDir);

// deviceFormat is empty when it could not be read. entry may be null (no selection).
// baseDir is the listed folder; mediaLayerOnly says every file plays through the media layer.
InfoPanelTexts infoPanelText(const PlayerState& state, const SoundEntry* entry,
    const std::optional<WaveFormatRecord>& deviceFormat, const std::string& baseDir,
    bool mediaLayerOnly);

// What a label shows for a stored caption: "&&" as "&", "\r" as a line break.
QString shownCaption(const QString& stored);
