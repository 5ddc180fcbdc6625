// SPDX-License-Identifier: GPL-3.0-or-later
// Text routines shared by every operation. All texts are Windows-1251 bytes; tests are on exact
// bytes and case-sensitive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

// A line string holds at most 255 bytes: lines read from files and texts taken from the windows'
// fields are cut to this length.
inline constexpr std::size_t kLineMax = 255;

inline std::string_view cutLine(std::string_view s) {
    return s.substr(0, kLineMax);
}

// Substring test; looking for an empty text never succeeds.
inline bool contains(std::string_view hay, std::string_view needle) {
    return !needle.empty() && hay.find(needle) != std::string_view::npos;
}

// Whether a byte is "я" (0xFF) or "Я" (0xDF).
inline bool isYa(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == 0xFF || b == 0xDF;
}

// Substring test that takes "я" and "Я" as one letter: the game writes "Я" inside words (0xFF is
// the telnet IAC byte), but a client that doubles that byte logs a plain "я", and the player types
// either. Looking for an empty text never succeeds.
bool containsFoldingYa(std::string_view hay, std::string_view needle);

inline bool startsWith(std::string_view s, std::string_view prefix) {
    return !prefix.empty() && s.substr(0, prefix.size()) == prefix;
}

// A record line the item comment added: its note in parentheses. An older program cut a longer
// note at 255 bytes, its closing bracket with it: a line of the whole 255 bytes opened by the
// bracket is such a note too. No line of the game's begins with a bracket.
inline bool isCommentLine(std::string_view line) {
    return line.size() >= 2 && line.front() == '(' && (line.back() == ')' || line.size() >= kLineMax);
}

inline bool isBlankByte(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

// Removes every byte from 0x00 to 0x20 at both ends.
std::string_view trimBlanks(std::string_view s);

// The player's typed text brought to the form of the base lines: trimmed, runs of blanks made
// single, and every small "я" (0xFF) made the capital "Я" (0xDF), as the game writes it because
// 0xFF is the telnet IAC byte.
std::string normalizeInput(std::string_view text);

// A log line without its ANSI colour sequences: every run from ESC up to and including the next
// "m" is dropped.
std::string stripAnsi(std::string_view line);

// The text-to-integer conversion of numbers typed by the player or stored in files: optional
// blanks, an optional sign, then decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or
// "0X"; the value must fit a signed 32-bit integer and nothing may follow.
std::optional<std::int32_t> parseInt(std::string_view text);

// A 64-bit FNV-1a hash of the bytes, started from `seed` (folded into the offset basis): the marks
// of kept states and the append journal tell their bytes apart by it.
std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed);

// Splits normalised text at every blank.
template <class Out> void splitWords(std::string_view text, Out& words) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) blank = text.size();
        if (blank > start) words.emplace_back(text.substr(start, blank - start));
        start = blank + 1;
    }
}

} // namespace zd
