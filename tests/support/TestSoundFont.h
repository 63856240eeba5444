#pragma once
// The SoundFont MIDI tests play with: SONAVO_TEST_SOUNDFONT, else the one the package list
// installs. Never the system's default, which differs from machine to machine.

#include <cstdlib>
#include <string>

namespace testsupport {

inline std::string testSoundFont()
{
    const char* chosen = std::getenv("SONAVO_TEST_SOUNDFONT");
    return chosen && *chosen ? chosen : "/usr/share/sounds/sf2/TimGM6mb.sf2";
}

} // namespace testsupport
