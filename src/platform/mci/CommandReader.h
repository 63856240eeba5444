#pragma once
// Reading a command string into words. Words are case-insensitive; a word in double quotes
// is taken literally.

#include "platform/mci/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mci {

struct Token {
    std::string text;
    bool quoted = false;
};

// ASCII lower case: command words are English whatever the locale.
std::string lower(std::string s);

// Splits at blanks; "..." is one token taken literally. A quote inside a word, an unclosed
// quote or a closing quote followed by anything but a blank is an error.
Error tokenize(const std::string& command, std::vector<Token>& tokens);

// True when `t` is the unquoted keyword `word` (given in lower case).
bool isWord(const Token& t, const char* word);

// A plain non-negative decimal that fits 32 bits; no sign, no other character.
std::optional<int32_t> number(const Token& t);

} // namespace mci
