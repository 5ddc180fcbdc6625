#include "support/TempDir.h"

#include "storage/Cp1251.h"
#include "storage/Encoding.h"
#include "storage/TextFile.h"

#include <gtest/gtest.h>

using namespace zd;
using zd::test::TempDir;

namespace {

const std::string kText = "Предмет 'ring silver кольцо серебрЯное'\n это броня, эту вещь можно одеть на палец.\n"
                          "Особые свойства: волшебное\nВес: 1, стоимость: 250, уровень: 12.\n";

std::vector<std::string> readAs(const TempDir& dir, LogEncoding enc) {
    LineReader in(dir.file("log"));
    in.setEncoding(enc);
    std::vector<std::string> lines;
    std::string line;
    while (in.next(line)) lines.push_back(line);
    return lines;
}

} // namespace

TEST(DetectEncoding, TellsTheThreeEncodingsOfRussianText) {
    std::string cp;
    ASSERT_TRUE(utf8ToCp1251(kText, cp));
    EXPECT_EQ(DetectEncodingOf(kText), LogEncoding::Utf8);
    EXPECT_EQ(DetectEncodingOf(cp), LogEncoding::Cp1251);
    EXPECT_EQ(DetectEncodingOf(test::fromUtf8("KOI8-R", kText)), LogEncoding::Koi8r);
    EXPECT_EQ(DetectEncodingOf("\xEF\xBB\xBFplain"), LogEncoding::Utf8);
    // Without Cyrillic a log is left as it is.
    EXPECT_EQ(DetectEncodingOf("You see nothing special.\r\n"), LogEncoding::Cp1251);
    // A UTF-8 sequence cut by the end of the sample is still UTF-8.
    EXPECT_EQ(DetectEncodingOf(kText + "\xD0"), LogEncoding::Utf8);
}

TEST(LineReader, ConvertsEachLineBeforeTheCut) {
    TempDir dir;
    std::string cp;
    ASSERT_TRUE(utf8ToCp1251(kText, cp));
    std::vector<std::string> expected;
    for (std::size_t b = 0, e; (e = cp.find('\n', b)) != std::string::npos; b = e + 1)
        expected.push_back(cp.substr(b, e - b));

    dir.write("log", "\xEF\xBB\xBF" + kText);
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8), expected);
    dir.write("log", test::fromUtf8("KOI8-R", kText));
    EXPECT_EQ(readAs(dir, LogEncoding::Koi8r), expected);

    // 300 Cyrillic letters are 600 bytes of UTF-8; the line keeps its first 255 letters.
    std::string longLine;
    for (int i = 0; i < 300; ++i) longLine += "ж";
    dir.write("log", longLine + "\r\nnext\r\n");
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8),
              (std::vector<std::string>{std::string(255, W("ж").view()[0]), "next"}));

    // A character Windows-1251 lacks becomes "?".
    dir.write("log", "меч ☺\n");
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8), std::vector<std::string>{W("меч ?").str()});
}
