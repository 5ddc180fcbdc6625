// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/Text.h"

#include <algorithm>
#include <limits>

namespace zd {

// Both ends are cut by moving two indexes inward, so the result views the caller's bytes without
// copying; an empty or all-blank text gives an empty view.
std::string_view trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlankByte(s[b]))
        ++b;
    while (e > b && isBlankByte(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool containsFoldingYa(std::string_view hay, std::string_view needle) {
    if (needle.empty()) return false;
    // A needle without either Я byte takes the plain search; only one holding 0xFF or 0xDF is
    // compared byte by byte below.
    if (std::find_if(needle.begin(), needle.end(), isYa) == needle.end()) return contains(hay, needle);
    for (std::size_t at = 0; at + needle.size() <= hay.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && (hay[at + k] == needle[k] || (isYa(hay[at + k]) && isYa(needle[k]))))
            ++k;
        if (k == needle.size()) return true;
    }
    return false;
}

std::string normalizeInput(std::string_view text) {
    std::string_view t = trimBlanks(text);
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        // Only the space is collapsed: a blank is skipped when the last kept byte is one, so "a
        // b" becomes "a b", while a tab inside the text stays.
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += (static_cast<unsigned char>(c) == 0xFF) ? static_cast<char>(0xDF) : c;
    }
    return out;
}

std::string stripAnsi(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    bool skipping = false;
    for (char c : line) {
        if (skipping) {
            if (c == 'm') skipping = false;
        } else if (c == '\x1b') {
            skipping = true;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::int32_t> parseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    // Nothing left after the sign and prefix, as in "", "-" or "$", is no number.
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    // A negative number may reach 2147483648, so "-2147483648" parses; the check after each digit
    // keeps value at most limit, so value * 16 + 15 stays well inside 64 bits.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = 0xcbf29ce484222325ull ^ seed;
    for (unsigned char c : bytes)
        h = (h ^ c) * 0x100000001b3ull;
    return h;
}

} // namespace zd
