// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text/Text.h"
#include "core/text/Cp1251.h"
#include "core/texts/Texts.h"

#include <gtest/gtest.h>

using namespace zd;

// Blanks at both ends are trimmed and runs of blanks inside folded to one; tabs at the ends are
// trimmed too, and a lowercase я is written capital Я.
TEST(NormalizeInput, TrimsFoldsBlanksAndWritesYaAsTheGameDoes) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {W("  меч   яд ").str(), W("меч Яд").str()},
        {"   ", ""},
        {"", ""},
        {"\t a  b\t", "a b"},
        {"a\t\tb", "a\t\tb"}, // only blanks are folded; tabs inside stay
        {W("сопротивляемость").str(), W("сопротивлЯемость").str()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeInput(c.in), c.out) << c.in;
}

TEST(StripAnsi, DropsEveryRunFromEscToM) {
    EXPECT_EQ(stripAnsi("\x1b[1;31m" + W("Предмет").str() + "\x1b[0m"), W("Предмет").str());
    EXPECT_EQ(stripAnsi("abc\x1b[1;31"), "abc");    // no "m": the rest is dropped
    // ESC "[1K" has no "m" of its own, so removal runs on through "bc" to the "m", leaving "a" and
    // "def".
    EXPECT_EQ(stripAnsi("a\x1b[1Kbcmdef"), "adef"); // a sequence not ending in "m" swallows to the next "m"
    EXPECT_EQ(stripAnsi("plain text"), "plain text");
}

// "$" and "0x" or "x" in either case mark hexadecimal, after an optional sign; leading blanks are
// allowed but not a leading tab or any trailing blank, and one past the int32_t range gives no
// value.
TEST(parseInt, AcceptsWhatTheConversionAccepts) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"50", 50},
        {"  7", 7},
        {"+12", 12},
        {"-3", -3},
        {"$1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", {}},
        {"", {}},
        {"12.", {}},
        {"1 2", {}},
        {"7 ", {}},
        {"abc", {}},
        {"-", {}},
        {"$", {}},
        {"0x", {}},
        {"\t5", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInt(c.text), c.value) << "'" << c.text << "'";
}

// A message ending in a letter or digit gets a full stop; one already ending in punctuation is
// left alone.
TEST(ErrorBoxText, AppendsAFullStopAfterLettersAndDigitsOnly) {
    EXPECT_EQ(errorBoxText(intErrorMessage("abc")), "'abc' is not a valid integer value.");
    EXPECT_EQ(errorBoxText("ends with a stop."), "ends with a stop.");
    EXPECT_EQ(errorBoxText("ends with a bang!"), "ends with a bang!");
    EXPECT_EQ(errorBoxText("Cannot open file intro"), "Cannot open file intro.");
}

// Builds bytes 1 to 255 except 0x98, passes them through UTF-8 and back, and expects the same
// bytes.
TEST(Cp1251, RoundTripsEveryByteButTheUnassignedOne) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(utf8ToCp1251(cp1251ToUtf8(all), back));
    EXPECT_EQ(back, all);
    // Ё, ё and № are checked explicitly as well.
    EXPECT_EQ(cp1251ToUtf8(W("Предмет ИзменЯет Ёё №").str()), "Предмет ИзменЯет Ёё №");
}

TEST(Cp1251, RefusesOrReplacesWhatTheCodePageLacks) {
    std::string out;
    // Without a replacement character a character the code page lacks makes the conversion fail;
    // with '?' it is replaced and the rest converted.
    EXPECT_FALSE(utf8ToCp1251("меч ☺", out));
    ASSERT_TRUE(utf8ToCp1251("меч ☺", out, '?'));
    EXPECT_EQ(out, W("меч ?").str());
    EXPECT_FALSE(utf8ToCp1251("\xC3", out)); // cut UTF-8
}
