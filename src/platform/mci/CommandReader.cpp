/*
 * Splits a command string into tokens and offers the small tests the interpreter applies to them.
 * The quoted flag set while splitting is what later stops isWord() from taking a literal name for
 * a keyword.
 */
#include "CommandReader.h"

#include <algorithm>
#include <charconv>

namespace mci {

namespace {

    bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(),
        [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return s;
}

Error tokenize(const std::string& command, std::vector<Token>& tokens)
{
    std::size_t i = 0;
    while (i < command.size()) {
        if (isBlank(command[i])) {
            ++i;
            continue;
        }
        Token t;
        if (command[i] == '"') {
            const std::size_t close = command.find('"', i + 1);
            if (close == std::string::npos)
                return Error::NoClosingQuote;
            // Two adjacent quotes give an empty token that still counts as a word.
            t.text = command.substr(i + 1, close - i - 1);
            t.quoted = true;
            i = close + 1;
            if (i < command.size() && !isBlank(command[i]))
                return Error::ExtraCharacters;
        } else {
            const std::size_t start = i;
            while (i < command.size() && !isBlank(command[i])) {
                if (command[i] == '"')
                    return Error::ExtraCharacters;
                ++i;
            }
            t.text = command.substr(start, i - start);
        }
        // Tokens found before an error stay in the list, so the result must be checked before they
        // are used.
        tokens.push_back(std::move(t));
    }
    return Error::Ok;
}

bool isWord(const Token& t, const char* word) { return !t.quoted && lower(t.text) == word; }

std::optional<int32_t> number(const Token& t)
{
    int32_t value = 0;
    const char* end = t.text.data() + t.text.size();
    // from_chars would accept a minus sign, so it is refused beforehand.
    if (t.text.empty() || t.text[0] == '-' || t.text[0] == '+')
        return std::nullopt;
    const auto [p, ec] = std::from_chars(t.text.data(), end, value);
    // "12ms" fails because p stops before the end, and 2147483648 because it exceeds int32_t.
    if (ec != std::errc() || p != end)
        return std::nullopt;
    return value;
}

} // namespace mci
