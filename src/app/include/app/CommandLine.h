#pragma once
// The command line: option words and the folder to scan.

#include "ui/StartOptions.h"

#include <optional>
#include <string>
#include <vector>

// Reads args (without the program name): "/SUBDIR", "/SORT", "/W", "/T", "/M", "/ALL" and "/CD",
// matched as whole words ignoring the case of a-z; any other non-empty argument is the
// folder (bytes as given, last one wins). baseDir starts as currentDir and, unless cdMode,
// ends with "/". In cdMode the last folder argument is kept as cdDevice.
StartOptions parseCommandLine(const std::vector<std::string>& args, const std::string& currentDir);
// The same, starting from the process's current directory.
StartOptions parseCommandLine(const std::vector<std::string>& args);

// "--help" or "--version" anywhere among args: the text to print before exiting with 0.
std::optional<std::string> helpOrVersionText(const std::vector<std::string>& args);

// The current directory, or "." when it cannot be found (a removed directory).
std::string currentDirectory();
