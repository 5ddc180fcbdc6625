// SPDX-License-Identifier: GPL-3.0-or-later
// The encoding judge of the line reader: the bytes a file starts with or a line holds, and the
// encoding they are read in.
#include "core/storage/Encoding.h"
#include "core/text/Text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace zd;

namespace {

// "Кольцо" as Windows-1251, UTF-8 and KOI8-R bytes.
const std::string kCp1251Word = "\xCA\xEE\xEB\xFC\xF6\xEE";
const std::string kUtf8Word = "\xD0\x9A\xD0\xBE\xD0\xBB\xD1\x8C\xD1\x86\xD0\xBE";
const std::string kKoi8Word = "\xEB\xCF\xCC\xD8\xC3\xCF";
const std::string kBom = "\xEF\xBB\xBF";

struct Judged {
    FileEncoding stored;
    LogEncoding encoding;
    bool perLine;
    std::size_t textStart;
};

void expectJudged(EncodingJudge& judge, const std::string& start, const Judged& want) {
    EXPECT_EQ(judge.judgeStart(start), want.textStart);
    EXPECT_EQ(judge.stored(), want.stored);
    EXPECT_EQ(judge.encoding(), want.encoding);
    EXPECT_EQ(judge.perLine(), want.perLine);
    // A line read as UTF-8 keeps room for 255 characters of it.
    const bool utf8 = want.encoding == LogEncoding::Utf8 || want.perLine;
    EXPECT_EQ(judge.rawMax(), utf8 ? 4 * kLineMax : kLineMax);
    EXPECT_EQ(judge.convertsLines(), want.encoding != LogEncoding::Cp1251 || want.perLine);
}

} // namespace

// A file of the program's own, judged by its start: a base, base.opt, the intro as the game, this
// program or an editor left them.
TEST(EncodingJudge, AFileOfTheProgramsOwnIsJudgedByItsStart) {
    const FileEncoding cp1251{.utf8 = false, .bom = false}, utf8{.utf8 = true, .bom = false},
        utf8Bom{.utf8 = true, .bom = true};
    struct Case {
        const char* name;
        std::string start;
        Judged judged;
    };
    const std::vector<Case> cases = {
        {.name = "an empty file",
         .start = "",
         .judged = {.stored = cp1251, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "options of ASCII only",
         .start = "defbase = master.db\r\nclearlines = 0\r\n",
         .judged = {.stored = cp1251, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "a base in Windows-1251",
         .start = kCp1251Word + "\r\n<<--VORN-->>\r\n" + kCp1251Word + "\r\n",
         .judged = {.stored = cp1251, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "Notepad's UTF-8 with a byte-order mark",
         .start = kBom + kUtf8Word + "\r\n",
         .judged = {.stored = utf8Bom, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 3}},
        {.name = "a byte-order mark before ASCII only",
         .start = kBom + "defbase = master.db\r\n",
         .judged = {.stored = utf8Bom, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 3}},
        {.name = "an editor's UTF-8 without a mark",
         .start = kUtf8Word + "\r\n" + kUtf8Word + "\r\n",
         .judged = {.stored = utf8, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 0}},
        {.name = "a UTF-8 base with a stray byte 0xFF on one line",
         .start = kUtf8Word + "\r\n\xFF\r\n" + kUtf8Word + "\r\n",
         .judged = {.stored = utf8, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 0}},
        {.name = "one UTF-8 line against one Windows-1251 line: a tie reads the bytes as they stand",
         .start = kUtf8Word + "\r\n" + kCp1251Word + "\r\n",
         .judged = {.stored = cp1251, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "UTF-8 whose sample ends inside a letter",
         .start = kUtf8Word + "\r\n" + kUtf8Word.substr(0, 3),
         .judged = {.stored = utf8, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 0}},
        {.name = "the bytes of a mark before Windows-1251 letters: the mark decides",
         .start = "\xEF\xBB\xBF" + kCp1251Word.substr(0, 1) + "\r\n" + kCp1251Word + "\r\n",
         .judged = {.stored = utf8Bom, .encoding = LogEncoding::Utf8, .perLine = true, .textStart = 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingJudge judge;
        expectJudged(judge, c.start, c.judged);
    }
}

// A log names its encoding: the start is not judged then, but a byte-order mark is passed over
// when the lines are read as UTF-8. A range of a file another reader judged is read as it stands.
TEST(EncodingJudge, AnEncodingGivenIsNotJudged) {
    const FileEncoding notJudged{};
    struct Case {
        const char* name;
        std::optional<LogEncoding> encoding; // none: readAsStored
        bool perLine;
        std::string start;
        Judged judged;
    };
    const std::vector<Case> cases = {
        {.name = "Windows-1251 named, UTF-8 bytes",
         .encoding = LogEncoding::Cp1251,
         .perLine = false,
         .start = kBom + kUtf8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "auto reads as Windows-1251",
         .encoding = LogEncoding::Auto,
         .perLine = false,
         .start = kUtf8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
        {.name = "UTF-8 with its mark",
         .encoding = LogEncoding::Utf8,
         .perLine = false,
         .start = kBom + kUtf8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Utf8, .perLine = false, .textStart = 3}},
        {.name = "UTF-16, read as the UTF-8 made of it",
         .encoding = LogEncoding::Utf16,
         .perLine = false,
         .start = kUtf8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Utf8, .perLine = false, .textStart = 0}},
        {.name = "KOI8-R",
         .encoding = LogEncoding::Koi8r,
         .perLine = false,
         .start = kKoi8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Koi8r, .perLine = false, .textStart = 0}},
        {.name = "Windows-1251 line by line passes a mark",
         .encoding = LogEncoding::Cp1251,
         .perLine = true,
         .start = kBom + kCp1251Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Cp1251, .perLine = true, .textStart = 3}},
        {.name = "a range of a judged file",
         .encoding = std::nullopt,
         .perLine = false,
         .start = kBom + kUtf8Word,
         .judged = {.stored = notJudged, .encoding = LogEncoding::Cp1251, .perLine = false, .textStart = 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingJudge judge;
        if (c.encoding)
            judge.setEncoding(*c.encoding, c.perLine);
        else
            judge.readAsStored();
        expectJudged(judge, c.start, c.judged);
    }
}

// Line by line, each line is read in what its bytes are; without `perLine` every line in the
// log's encoding.
TEST(EncodingJudge, EachLineIsReadInWhatItsBytesAre) {
    struct Case {
        const char* name;
        LogEncoding log;
        bool perLine;
        std::string line;
        bool cut;
        LogEncoding readAs;
        bool counted; // a line with letters, counted for the mixed encodings
    };
    const std::vector<Case> cases = {
        {"one encoding for the whole log", LogEncoding::Cp1251, false, kUtf8Word, false, LogEncoding::Cp1251,
         false},
        {"UTF-8 letters in a Windows-1251 log", LogEncoding::Cp1251, true, kUtf8Word, false,
         LogEncoding::Utf8, true},
        {"Windows-1251 letters in a Windows-1251 log", LogEncoding::Cp1251, true, kCp1251Word, false,
         LogEncoding::Cp1251, true},
        {"ASCII in a Windows-1251 log", LogEncoding::Cp1251, true, "<<--VORN-->>", false, LogEncoding::Cp1251,
         false},
        {"valid UTF-8 without Cyrillic in a Windows-1251 log", LogEncoding::Cp1251, true, "caf\xC3\xA9",
         false, LogEncoding::Cp1251, true},
        {"Windows-1251 letters in a UTF-8 log", LogEncoding::Utf8, true, kCp1251Word, false,
         LogEncoding::Cp1251, true},
        {"valid UTF-8 without Cyrillic in a UTF-8 log", LogEncoding::Utf8, true, "caf\xC3\xA9", false,
         LogEncoding::Utf8, true},
        {"UTF-8 cut inside a letter at the length limit", LogEncoding::Utf8, true, kUtf8Word.substr(0, 5),
         true, LogEncoding::Utf8, true},
        {"UTF-8 that ends inside a letter without a cut", LogEncoding::Utf8, true, kUtf8Word.substr(0, 5),
         false, LogEncoding::Cp1251, true},
        {"UTF-8 letters in a KOI8-R log", LogEncoding::Koi8r, true, kUtf8Word, false, LogEncoding::Utf8,
         true},
        {"KOI8-R letters in a KOI8-R log", LogEncoding::Koi8r, true, kKoi8Word, false, LogEncoding::Koi8r,
         true},
        {"one encoding for a KOI8-R log", LogEncoding::Koi8r, false, kUtf8Word, false, LogEncoding::Koi8r,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EncodingJudge judge;
        judge.setEncoding(c.log, c.perLine);
        EXPECT_EQ(judge.lineEncoding(c.line, c.cut), c.readAs);
        EXPECT_FALSE(judge.mixed());
        // Letters of the other kind after it: the lines are mixed when this one's letters counted.
        judge.lineEncoding(c.readAs == LogEncoding::Utf8 ? kCp1251Word : kUtf8Word, false);
        EXPECT_EQ(judge.mixed(), c.counted);
    }
}

// A UTF-8 base is read line by line: a Windows-1251 line an older program appended to it is read
// as such, and the file then holds mixed lines.
TEST(EncodingJudge, AUtf8BaseReadsAnAppendedWindows1251Line) {
    EncodingJudge judge;
    EXPECT_EQ(judge.judgeStart(kUtf8Word + "\r\n" + kUtf8Word + "\r\n"), 0u);
    EXPECT_EQ(judge.lineEncoding(kUtf8Word, false), LogEncoding::Utf8);
    EXPECT_EQ(judge.lineEncoding("<<--VORN-->>", false), LogEncoding::Utf8);
    EXPECT_FALSE(judge.mixed());
    EXPECT_EQ(judge.lineEncoding(kCp1251Word, false), LogEncoding::Cp1251);
    EXPECT_TRUE(judge.mixed());
}
