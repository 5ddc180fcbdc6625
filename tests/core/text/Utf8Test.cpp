// SPDX-License-Identifier: GPL-3.0-or-later
// One UTF-8 character decoded and encoded, and the letter case fold that names are compared by.
#include "core/text/Utf8.h"
#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

using namespace zd;

namespace {

using Status = Utf8Char::Status;

// length is how many bytes the decoder consumed; a Malformed result consumes one so decoding can
// resume at the next byte.
struct DecodeCase {
    const char* name;
    std::string bytes;
    Status status;
    char32_t cp; // checked for Ok and NoCharacter
    std::size_t length;
};

} // namespace

// Malformed always consumes one byte, Cut reports the bytes present, and NoCharacter decodes a
// well-formed shape to a value outside the characters with its full length: 0xF5 carries 5 in its
// lead bits, shifted by 18 to give 0x140000.
TEST(Utf8, DecodesOneCharacterAsTheStandardHasIt) {
    const std::vector<DecodeCase> cases = {
        {"ASCII", "Ax", Status::Ok, 'A', 1},
        {"two bytes", "\xD0\xAF!", Status::Ok, 0x042F, 2},
        {"three bytes", "\xE2\x82\xAC", Status::Ok, 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", Status::Ok, 0x1F600, 4},
        {"overlong line end", "\xC0\x8A", Status::Malformed, 0, 1},
        {"overlong three bytes", "\xE0\x80\x80", Status::Malformed, 0, 1},
        {"stray continuation byte", "\x80", Status::Malformed, 0, 1},
        {"lead without continuation",
         "\xD0"
         "A",
         Status::Malformed, 0, 1},
        {"byte that leads nothing", "\xFF", Status::Malformed, 0, 1},
        {"surrogate", "\xED\xA0\x80", Status::NoCharacter, 0xD800, 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Status::NoCharacter, 0x110000, 4},
        {"led by 0xF5", "\xF5\x80\x80\x80", Status::NoCharacter, 0x140000, 4},
        {"cut after its lead", "\xD0", Status::Cut, 0, 1},
        {"cut after two of three", "\xE2\x82", Status::Cut, 0, 2},
        {"cut overlong", "\xE0\x80", Status::Malformed, 0, 1},
        {"cut surrogate", "\xED\xA0", Status::Malformed, 0, 1},
        {"cut with a lead of none", "\xC1", Status::Malformed, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first character of the bytes is decoded.
        const Utf8Char d = decodeUtf8(c.bytes);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.length, c.length);
        if (c.status == Status::Ok || c.status == Status::NoCharacter) {
            EXPECT_EQ(d.cp, c.cp);
        }
    }
}

TEST(Utf8, EncodesWhatItDecodes) {
    const std::vector<std::pair<char32_t, std::string>> cases = {
        {0x41, "A"},
        {0x042F, "\xD0\xAF"},
        {0x0451, "\xD1\x91"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const auto& [cp, bytes] : cases) {
        SCOPED_TRACE(bytes);
        // The leading "<" shows appendUtf8 appends to the string rather than replacing it.
        std::string out = "<";
        appendUtf8(out, cp);
        EXPECT_EQ(out, "<" + bytes);
        const Utf8Char d = decodeUtf8(bytes);
        EXPECT_EQ(d.status, Status::Ok);
        EXPECT_EQ(d.cp, cp);
        EXPECT_EQ(d.length, bytes.size());
    }
}

// Only Latin and Russian letters fold: ё goes to Ё, other Cyrillic such as U+045E and anything
// else stays as it is.
TEST(Utf8, FoldsLatinAndRussianLettersToCapitals) {
    // Code points, and the same letters as Windows-1251 bytes.
    const std::vector<std::pair<char32_t, char32_t>> points = {
        {'a', 'A'},       {'z', 'Z'},       {'A', 'A'},       {'1', '1'},       {0x0430, 0x0410},
        {0x044F, 0x042F}, {0x0451, 0x0401}, {0x0401, 0x0401}, {0x045E, 0x045E}, {0xFFFD, 0xFFFD},
    };
    for (const auto& [from, to] : points)
        EXPECT_EQ(foldCase(from), to) << static_cast<unsigned>(from);
    // In Windows-1251 the lowercase Russian letters sit 0x20 above their capitals, so 0xE0 folds
    // to 0xC0 and 0xFF to 0xDF, while ё at 0xB8 folds to 0xA8 and 0xA2 and 0x98 stay.
    const std::vector<std::pair<unsigned char, unsigned char>> bytes = {
        {'d', 'D'},   {'.', '.'},   {0xE0, 0xC0}, {0xFF, 0xDF}, {0xC0, 0xC0},
        {0xB8, 0xA8}, {0xA8, 0xA8}, {0xA2, 0xA2}, {0x98, 0x98},
    };
    for (const auto& [from, to] : bytes)
        EXPECT_EQ(foldCaseCp1251(from), to) << static_cast<unsigned>(from);
}
