// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include "core/storage/Encoding.h"
#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace zd;
using zd::test::TempDir;

namespace {

const std::string kText =
    "Предмет 'ring silver кольцо серебрЯное'\n это броня, эту вещь можно одеть на палец.\n"
    "Особые свойства: волшебное\nВес: 1, стоимость: 250, уровень: 12.\n";

// Collects every line the reader yields for the file "log" until next returns false. Each line
// comes back without its end mark, as the expected vectors show.
std::vector<std::string> readAs(const TempDir& dir, LogEncoding enc) {
    LineReader in(dir.file("log"));
    // The encoding is set before the first call to next, so the first line is converted as well.
    in.setEncoding(enc);
    std::vector<std::string> lines;
    std::string line;
    while (in.next(line))
        lines.push_back(line);
    return lines;
}

} // namespace

// Every KOI8-R byte reads as the C library's iconv reads it, and a character Windows-1251 lacks
// as '?'.
TEST(Encoding, Koi8rBytesReadAsIconvReadsThem) {
    // iconv converting KOI8-R to Windows-1251 is the reference. iconv_open returns (iconv_t)-1
    // when it cannot open the pair, and the test stops there rather than compare against an
    // unusable descriptor.
    iconv_t cd = iconv_open("CP1251", "KOI8-R");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // All 256 byte values are tried one at a time, ASCII included, so the whole single-byte table
    // is compared.
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b), out = 0;
        char* inp = &in;
        char* outp = &out;
        std::size_t inLeft = 1, outLeft = 1;
        // A byte counts as converted only when iconv did not fail and also filled the one output
        // byte. For an ASCII byte, outLeft drops from 1 to 0; for a byte with no Windows-1251
        // letter, iconv fails or writes nothing, and the expected result becomes '?'.
        const bool converted =
            iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 0;
        // Resets the converter between bytes, so a failure on one byte cannot affect the next one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::string got;
        toCp1251(LogEncoding::Koi8r, std::string(1, static_cast<char>(b)), got);
        // Streaming b names the byte value of any mismatch in the failure message.
        EXPECT_EQ(got, std::string(1, converted ? out : '?')) << b;
    }
    iconv_close(cd);
}

TEST(DetectEncoding, TellsTheThreeEncodingsOfRussianText) {
    std::string cp;
    // The Windows-1251 sample is made by the code under test. The three encodings of the same text
    // must then be told apart from their bytes alone.
    ASSERT_TRUE(utf8ToCp1251(kText, cp));
    EXPECT_EQ(detectEncodingOf(kText), LogEncoding::Utf8);
    EXPECT_EQ(detectEncodingOf(cp), LogEncoding::Cp1251);
    EXPECT_EQ(detectEncodingOf(test::fromUtf8("KOI8-R", kText)), LogEncoding::Koi8r);
    // The UTF-8 mark alone decides UTF-8, even with only ASCII after it.
    EXPECT_EQ(detectEncodingOf("\xEF\xBB\xBFplain"), LogEncoding::Utf8);
    // Without Cyrillic a log is left as it is.
    EXPECT_EQ(detectEncodingOf("You see nothing special.\r\n"), LogEncoding::Cp1251);
    // A UTF-8 sequence cut by the end of the sample is still UTF-8.
    EXPECT_EQ(detectEncodingOf(kText + "\xD0"), LogEncoding::Utf8);
}

TEST(LineReader, ConvertsEachLineBeforeTheCut) {
    TempDir dir;
    std::string cp;
    ASSERT_TRUE(utf8ToCp1251(kText, cp));
    std::vector<std::string> expected;
    // Splits cp at each '\n' and drops the '\n'. A tail after the last '\n' would be lost, but
    // kText ends in '\n', so there is none.
    for (std::size_t b = 0, e; (e = cp.find('\n', b)) != std::string::npos; b = e + 1)
        expected.push_back(cp.substr(b, e - b));

    // The mark is written before the first line, and that line must still compare equal, so the
    // reader must not keep the mark in it.
    dir.write("log", "\xEF\xBB\xBF" + kText);
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8), expected);
    dir.write("log", test::fromUtf8("KOI8-R", kText));
    EXPECT_EQ(readAs(dir, LogEncoding::Koi8r), expected);

    // 300 Cyrillic letters are 600 bytes of UTF-8; the line keeps its first 255 letters.
    std::string longLine;
    for (int i = 0; i < 300; ++i)
        longLine += "ж";
    // CRLF ends are used here, so the '\r' must go too. "next" must still come back as the second
    // line, so the part of the long line past the cut is skipped rather than read as a line of its
    // own.
    dir.write("log", longLine + "\r\nnext\r\n");
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8),
              (std::vector<std::string>{std::string(255, W("ж").view()[0]), "next"}));

    // A character Windows-1251 lacks becomes "?".
    dir.write("log", "меч ☺\n");
    EXPECT_EQ(readAs(dir, LogEncoding::Utf8), std::vector<std::string>{W("меч ?").str()});
}

// Each case gives the start of a file and the pair of flags expected. With a mark, the result is
// UTF-8 with bom set. Without one, these cases choose UTF-8 only when Cyrillic appears in UTF-8
// form on more lines than in Windows-1251. A tie, ASCII alone, or an empty start gives utf8 =
// false.
TEST(DetectEncoding, FilesOfTheProgramsOwnAreUtf8OnlyWithAMarkOrUtf8Letters) {
    struct Case {
        const char* name;
        std::string start;
        FileEncoding expected;
    };
    const std::vector<Case> cases = {
        {.name = "Notepad's UTF-8 with a byte-order mark",
         .start = "\xEF\xBB\xBF"
                  "defbase = master.db\r\n",
         .expected = {.utf8 = true, .bom = true}},
        {.name = "a mark before nothing else",
         .start = "\xEF\xBB\xBF",
         .expected = {.utf8 = true, .bom = true}},
        {.name = "UTF-8 letters without a mark", .start = kText, .expected = {.utf8 = true, .bom = false}},
        {.name = "a UTF-8 letter cut by the end of the sample",
         .start = kText + "\xD0",
         .expected = {.utf8 = true, .bom = false}},
        {.name = "Windows-1251 letters",
         .start = test::fromUtf8("CP1251", kText),
         .expected = {.utf8 = false, .bom = false}},
        {.name = "ASCII reads the same either way",
         .start = "defbase = master.db\r\n",
         .expected = {.utf8 = false, .bom = false}},
        // «» in UTF-8 are valid, but no Cyrillic stands beside them: the file stays as it is.
        {.name = "UTF-8 without Cyrillic",
         .start = "\xC2\xAB"
                  "quote"
                  "\xC2\xBB\r\n",
         .expected = {.utf8 = false, .bom = false}},
        // "Рё" in Windows-1251 is valid UTF-8 ("и"), but the next letter is not.
        {.name = "Windows-1251 that begins like UTF-8",
         .start = test::fromUtf8("CP1251", "Рёбра меч"),
         .expected = {.utf8 = false, .bom = false}},
        {.name = "an empty file", .start = "", .expected = {.utf8 = false, .bom = false}},
        // An old editor left one byte of Windows-1251 ("я", 0xFF) in a UTF-8 base: the other lines
        // still tell.
        {.name = "UTF-8 with a stray byte near its start",
         .start = "Предмет 'ring'\r\n\xFF\r\n" + kText,
         .expected = {.utf8 = true, .bom = false}},
        {.name = "UTF-8 with a stray byte in a word of the first line",
         .start = "Предмет 'кольцо\xFF'\r\n" + kText,
         .expected = {.utf8 = true, .bom = false}},
        {.name = "Windows-1251 with one UTF-8 line pasted in",
         .start = "Предмет 'ring'\r\n" + test::fromUtf8("CP1251", kText),
         .expected = {.utf8 = false, .bom = false}},
        {.name = "as many UTF-8 lines as Windows-1251 ones",
         .start = "Предмет 'ring'\r\n" + test::fromUtf8("CP1251", "Предмет 'ring'\r\n"),
         .expected = {.utf8 = false, .bom = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE adds the case name to any failure inside the loop, since every case runs
        // through the same assertion.
        EXPECT_EQ(detectFileEncoding(c.start), c.expected);
    }
}

TEST(DetectEncoding, Utf16IsToldByItsByteOrderMark) {
    // Both byte orders begin with their own mark, prepended by hand, and both must be told as one
    // LogEncoding::Utf16.
    const std::string le = "\xFF\xFE" + test::fromUtf8("UTF-16LE", kText);
    const std::string be = "\xFE\xFF" + test::fromUtf8("UTF-16BE", kText);
    EXPECT_EQ(detectEncodingOf(le), LogEncoding::Utf16);
    EXPECT_EQ(detectEncodingOf(be), LogEncoding::Utf16);
    // A Windows-1251 log that begins with "яю" has the bytes of a mark but no UTF-16 after them.
    EXPECT_EQ(detectEncodingOf(test::fromUtf8("CP1251", "яю " + kText)), LogEncoding::Cp1251);
}

namespace {

// Like readAs, but it takes a reader the caller has already set up. The caller can therefore
// choose per-line mode and ask mixedEncodings afterwards.
std::vector<std::string> readLines(LineReader& in) {
    std::vector<std::string> lines;
    std::string line;
    while (in.next(line))
        lines.push_back(line);
    return lines;
}

// Gives at most `m_max` bytes per read, so that a code unit or a surrogate pair of UTF-16 is split
// across reads at every place.
class ShortReads : public FileSystem {
public:
    explicit ShortReads(std::size_t max) : m_max(max) {}
    long read(int fd, char* buf, std::size_t n) override {
        // Only read is overridden. Each call is capped at m_max bytes and passed to FileSystem's
        // own read, so the reader sees short reads but the right bytes.
        return FileSystem::read(fd, buf, std::min(n, m_max));
    }

private:
    std::size_t m_max;
};

} // namespace

// In per-line mode each line is converted from its own encoding. mixed tells whether the log held
// lines of two non-ASCII encodings; the ASCII-only and single-encoding cases expect false.
TEST(LineReader, PerLineEachLineIsReadInItsOwnEncoding) {
    const std::string cpItem = test::fromUtf8("CP1251", "Предмет 'меч'");
    const std::string cpShield = test::fromUtf8("CP1251", "Предмет 'щит'");
    std::string longUtf8;
    for (int i = 0; i < 300; ++i)
        longUtf8 += "ж";
    const std::string cpLong(255, W("ж").view()[0]);
    struct Case {
        const char* name;
        std::string bytes;
        LogEncoding encoding;
        bool perLine;
        std::vector<std::string> lines;
        bool mixed;
    };
    // In the last case each byte that is not UTF-8 becomes one '?'. So the seven letters of
    // "Предмет" give seven '?', "щит" gives three, and the ASCII " ''" stays.
    const std::vector<Case> cases = {
        {"a UTF-8 tail of a Windows-1251 log",
         cpShield + "\r\n"
                    "Предмет 'меч'\r\n",
         LogEncoding::Cp1251,
         true,
         {cpShield, cpItem},
         true},
        {"a Windows-1251 line in a UTF-8 log",
         "Предмет 'меч'\r\n" + cpShield + "\r\n",
         LogEncoding::Utf8,
         true,
         {cpItem, cpShield},
         true},
        {"a UTF-8 line in a KOI8-R log",
         test::fromUtf8("KOI8-R", "Предмет 'щит'\r\n") + "Предмет 'меч'\r\n",
         LogEncoding::Koi8r,
         true,
         {cpShield, cpItem},
         true},
        {"ASCII lines count for no encoding",
         "hp 100\r\nПредмет 'меч'\r\n",
         LogEncoding::Cp1251,
         true,
         {"hp 100", cpItem},
         false},
        // The line limit is 255 letters after the conversion, not 255 bytes of UTF-8.
        {"300 UTF-8 letters in a Windows-1251 log",
         longUtf8 + "\r\nnext\r\n",
         LogEncoding::Cp1251,
         true,
         {cpLong, "next"},
         false},
        {"an encoding named for every line leaves UTF-8 as bytes",
         "Предмет\r\n",
         LogEncoding::Cp1251,
         false,
         {"Предмет"},
         false},
        {"named UTF-8 turns what is no UTF-8 into '?'",
         cpShield + "\r\n",
         LogEncoding::Utf8,
         false,
         {std::string(7, '?') + " '" + std::string(3, '?') + "'"},
         false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten and a new reader opened for each case, so nothing carries over
        // from one case to the next.
        dir.write("log", c.bytes);
        LineReader in(dir.file("log"));
        in.setEncoding(c.encoding, c.perLine);
        EXPECT_EQ(readLines(in), c.lines);
        // mixedEncodings is asked only after the last line, once every line has been seen.
        EXPECT_EQ(in.mixedEncodings(), c.mixed);
    }
}

TEST(LineReader, Utf16IsReadAsItsLettersWhereverReadsSplitIt) {
    // A letter outside the code page as a surrogate pair (U+1F600), a lone surrogate, Cyrillic.
    const std::string text = "Предмет 'меч'\r\n\xF0\x9F\x98\x80 x\r\nстрока\r\n";
    // The surrogate pair gives a single '?', not two. The lone surrogate, placed after the last
    // line end, still comes back as a final line "?".
    const std::vector<std::string> expected = {test::fromUtf8("CP1251", "Предмет 'меч'"), "? x",
                                               test::fromUtf8("CP1251", "строка"), "?"};
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The lone surrogate is appended as raw bytes in the matching byte order, after the final
    // CRLF, so it stands on a line with no end mark.
    const std::string le = test::fromUtf8("UTF-16LE", text) + std::string("\x00\xD8", 2);
    const std::string be = test::fromUtf8("UTF-16BE", text) + std::string("\xD8\x00", 2);
    const std::vector<Case> cases = {
        {"little-endian with its mark", "\xFF\xFE" + le},
        {"big-endian with its mark", "\xFE\xFF" + be},
        {"no mark is little-endian", le},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // A cap of 1<<20 reads the whole file at once. Caps of 1, 3, 5 and 7 split code units and
        // pairs at shifting offsets across reads.
        for (std::size_t max :
             {std::size_t(1) << 20, std::size_t(1), std::size_t(3), std::size_t(5), std::size_t(7)}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(max));
            dir.write("log", c.bytes);
            ShortReads shortReads(max);
            // shortReads is declared before the guard and the reader, so it is destroyed after
            // both and outlives every read made through it.
            test::FileSystemGuard guard(&shortReads);
            LineReader in(dir.file("log"));
            in.setEncoding(LogEncoding::Utf16, true);
            EXPECT_EQ(readLines(in), expected);
            // A UTF-16 file is one encoding throughout, so even in per-line mode no mix is
            // reported.
            EXPECT_FALSE(in.mixedEncodings());
        }
    }
}

TEST(LineReader, Utf16PairSplitAtTheEdgeOfTheBuffer) {
    // The reader turns as many bytes as fill its buffer at a time; a pair standing at every place
    // around that edge still reads as one letter.
    TempDir dir;
    // Each 'a' is two bytes of UTF-16, so the 40 values of pad move the pair in two-byte steps
    // across 80 bytes of the file.
    for (std::size_t pad = 2700; pad < 2740; ++pad) {
        SCOPED_TRACE(pad);
        const std::string text = std::string(pad, 'a') + "\xF0\x9F\x98\x80"
                                                         "ж\r\nend\r\n";
        dir.write("log", "\xFF\xFE" + test::fromUtf8("UTF-16LE", text));
        LineReader in(dir.file("log"));
        in.setEncoding(LogEncoding::Utf16);
        // With pad at 2700 or more, the 255-byte cut keeps only 'a's. What is checked is that the
        // pair, wherever the buffer edge falls, neither breaks the line early nor spills into the
        // "end" line.
        EXPECT_EQ(readLines(in), (std::vector<std::string>{
                                     (std::string(pad, 'a') + "?" + W("ж").str()).substr(0, 255), "end"}));
    }
}
