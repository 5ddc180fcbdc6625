// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup/Rtf.h"

#include <gtest/gtest.h>

using namespace zd;

namespace {
std::string plain(const std::vector<RtfRun>& runs) {
    std::string s;
    for (const auto& r : runs)
        s += r.text;
    return s;
}
} // namespace

TEST(Rtf, RecognisesRtfByItsHeader) {
    EXPECT_TRUE(isRtf("{\\rtf1\\ansi hi}"));
    EXPECT_FALSE(isRtf("plain intro"));
    EXPECT_FALSE(isRtf(""));
}

TEST(Rtf, TextParagraphsAndEscapes) {
    // What a word processor writes: a font table and an ignorable destination, Windows-1251
    // letters as \'hh, a Unicode letter with its fallback, escaped braces.
    const std::string doc = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
                            "{\\*\\generator Writer;}\\pard "
                            "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par "
                            "\\u1071?\\'e4 \\{x\\}\\tab y\\line z}";
    EXPECT_EQ(plain(parseRtf(doc)), "Привет\nЯд {x}\ty\nz");
}

TEST(Rtf, FormatsAndColours) {
    const std::string doc = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
                            "plain \\b bold\\b0  {\\i it} \\cf1 red \\cf2 green\\cf0  \\ul u\\ulnone  end}";
    auto runs = parseRtf(doc);
    auto find = [&](const std::string& text) -> const RtfRun* {
        for (const auto& r : runs)
            if (r.text.find(text) != std::string::npos) return &r;
        return nullptr;
    };
    ASSERT_TRUE(find("bold"));
    EXPECT_TRUE(find("bold")->bold);
    EXPECT_FALSE(find("plain")->bold);
    EXPECT_TRUE(find("it")->italic);
    EXPECT_FALSE(find("red")->bold);
    ASSERT_TRUE(find("red")->hasColour);
    EXPECT_EQ(find("red")->red, 255);
    EXPECT_EQ(find("green")->green, 128);
    EXPECT_TRUE(find("u")->underline);
    EXPECT_FALSE(find("end")->hasColour);
    EXPECT_EQ(plain(runs), "plain bold it red green u end");
}

TEST(Rtf, BrokenDocumentsEndWithoutHarm) {
    for (std::string doc :
         {"{\\rtf1 {{{{ unclosed", "{\\rtf1 }}}} extra", "{\\rtf1 \\'", "{\\rtf1 \\u", "{\\rtf1 \\"}) {
        SCOPED_TRACE(doc);
        EXPECT_NO_THROW(parseRtf(doc));
    }
    EXPECT_EQ(plain(parseRtf("{\\rtf1 a}}} b")), "a b");
}

TEST(Rtf, TextOfAFileSavedAsUtf8) {
    // An editor saved the intro as UTF-8: its letters are UTF-8 bytes, its escapes still
    // Windows-1251.
    const std::string doc = "{\\rtf1\\ansi\\ansicpg1251 Привет, \\'e8\\par {\\b мир ☺}}";
    EXPECT_EQ(plain(parseRtf(doc, true)), "Привет, и\nмир ☺");
    const auto runs = parseRtf(doc, true);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[1].bold);
    // Read as Windows-1251, the same bytes are other letters.
    EXPECT_NE(plain(parseRtf(doc)), "Привет, и\nмир ☺");
}
