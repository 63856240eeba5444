#pragma once
// The command line: option words and the folder to scan.

#include "state/SharedState.h"

#include <optional>
#include <string>
#include <vector>

// What the options set besides the shared state.
struct CommandLineOptions {
    bool sort = false; // "/SORT": the list is filled in alphabetical order
    bool stayOnTop = false; // "/T": the window stays above other windows
};

// Applies args (without the program name) to state: "/SUBDIR", "/SORT", "/W", "/T", "/M" and
// "/CD", matched as whole words ignoring the case of a-z; any other non-empty argument is the
// folder (bytes as given, last one wins). baseDir starts as currentDir and, unless cdMode,
// ends with "/". In cdMode the last folder argument is kept as cdDevice.
CommandLineOptions parseCommandLine(
    const std::vector<std::string>& args, SharedState& state, const std::string& currentDir);
// The same, starting from the process's current directory.
CommandLineOptions parseCommandLine(const std::vector<std::string>& args, SharedState& state);

// "--help" or "--version" anywhere among args: the text to print before exiting with 0.
std::optional<std::string> earlyAction(const std::vector<std::string>& args);

// The current directory, or "." when it cannot be found (a removed directory).
std::string currentDirectory();
