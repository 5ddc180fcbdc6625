// SPDX-License-Identifier: GPL-3.0-or-later
// Logs written by modern clients (UTF-8) and kept by some players in KOI8-R import like the
// game's own Windows-1251 logs; the base stays Windows-1251.
#include "support/TempDir.h"

#include "core/import/ImportLog.h"
#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

using namespace zd;
using zd::test::TempDir;

namespace {

const std::string kBlock = "Предмет 'ring silver кольцо серебрЯное'\r\n"
                           " это броня, эту вещь можно одеть на палец.\r\n"
                           "Особые свойства: волшебное\r\n"
                           "Вес: 1, стоимость: 250, уровень: 12.\r\n"
                           "Хранение этой вещи будет стоить 25 монет в день.\r\n"
                           "Прочность: 40.\r\n"
                           "ИзменЯет хитролл на 2.\r\n";
const std::string kLog = "Вы вошли в Кедров.\r\n<1250H 300M 140V> \r\n\r\n" + kBlock + "\r\n";

struct Imported {
    ImportResult result;
    std::string base;
};

// Builds a fresh temporary directory for each call, with an empty master.db, a base.opt that names
// it, and the log bytes. It then runs ImportLog and reads the base back. Because every call gets
// its own directory, no case sees another case's records. The default Auto leaves the choice of
// encoding to the import.
Imported importLog(const std::string& logBytes, LogEncoding encoding = LogEncoding::Auto) {
    TempDir dir;
    dir.write("master.db", "");
    dir.write("base.opt", "master.db = 00000\r\n");
    dir.write("game.log", logBytes);
    Imported i;
    i.result = ImportLog(dir.ws(), "master.db", "game.log", {}, encoding);
    i.base = dir.read("master.db");
    return i;
}

} // namespace

TEST(LogEncoding, OneIdentificationInThreeEncodingsImportsToTheSameRecord) {
    // Whatever the log's encoding, the base must end up holding only the item block, converted to
    // Windows-1251 and followed by the marker line. The room line and the prompt line never reach
    // it.
    const std::string expected = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        LogEncoding detected;
    };
    // Each case holds the same log as different bytes. In the byte-order-mark case the base must
    // still equal expected, so the mark is not copied into the record.
    const std::vector<Case> cases = {
        {"Windows-1251", test::fromUtf8("CP1251", kLog), LogEncoding::Cp1251},
        {"UTF-8", kLog, LogEncoding::Utf8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kLog, LogEncoding::Utf8},
        {"KOI8-R", test::fromUtf8("KOI8-R", kLog), LogEncoding::Koi8r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Imported i = importLog(c.bytes);
        // The reported encoding is what the import detected, not the Auto that was passed in.
        EXPECT_EQ(i.result.encoding, c.detected);
        EXPECT_EQ(i.result.added, 1u);
        EXPECT_EQ(i.base, expected);
    }
}

TEST(LogEncoding, TheChosenEncodingOverridesDetection) {
    // Read as Windows-1251, a UTF-8 log has no line that begins with "Предмет".
    Imported i = importLog(kLog, LogEncoding::Cp1251);
    EXPECT_EQ(i.result.encoding, LogEncoding::Cp1251);
    EXPECT_EQ(i.result.added, 0u);
    // Naming KOI8-R for a KOI8-R log still finds the block and adds one record.
    EXPECT_EQ(importLog(test::fromUtf8("KOI8-R", kLog), LogEncoding::Koi8r).result.added, 1u);
}

TEST(LogEncoding, AWindows1251LogWithoutCyrillicIsLeftAsItIs) {
    // English game output with a few high bytes that are no UTF-8: read as it stands.
    Imported english = importLog("You see a \xA4 sign.\r\nThe guard says \xABhello\xBB.\r\n");
    // These bytes are not valid UTF-8, so detection falls back to Windows-1251. With no item line,
    // nothing is added.
    EXPECT_EQ(english.result.encoding, LogEncoding::Cp1251);
    EXPECT_EQ(english.result.added, 0u);

    // High bytes that are no letters reach the rules unchanged beside the Windows-1251 letters.
    const std::string block =
        test::fromUtf8("CP1251", "Предмет 'stone'\r\n") + " plain \xA4\xB6\xBB line\r\nweight 1\r\n";
    Imported i = importLog("\r\n" + block + "\r\n");
    EXPECT_EQ(i.result.encoding, LogEncoding::Cp1251);
    // The base equals the input block byte for byte, so the non-letter high bytes pass through
    // without conversion.
    EXPECT_EQ(i.base, block + "<<--VORN-->>\r\n");
}

TEST(LogEncoding, Utf8WithColoursAndACharacterWindows1251Lacks) {
    // A UTF-8 log with ANSI colour escape sequences and a character that has no Windows-1251 form.
    const std::string log = "\r\nПредмет \x1b[1;33m'amulet ☀ амулет'\x1b[0m\r\n"
                            " это броня, эту вещь можно одеть на шею.\r\n"
                            "\x1b[1;32mИзменЯет мудрость на 2.\x1b[0m\r\n\r\n";
    Imported i = importLog(log);
    EXPECT_EQ(i.result.encoding, LogEncoding::Utf8);
    // The escapes are dropped from the record and the missing character becomes '?'.
    EXPECT_EQ(i.base, test::fromUtf8("CP1251", "Предмет 'amulet ? амулет'\r\n"
                                               " это броня, эту вещь можно одеть на шею.\r\n"
                                               "ИзменЯет мудрость на 2.\r\n<<--VORN-->>\r\n"));
}

namespace {

const std::string kShield = "Предмет 'shield щит'\r\n"
                            " это броня, эту вещь можно одеть на руку.\r\n"
                            "Особые свойства: нет\r\n"
                            "Вес: 6, стоимость: 100, уровень: 5.\r\n"
                            "Хранение этой вещи будет стоить 10 монет в день.\r\n"
                            "Прочность: 70.\r\n"
                            "ИзменЯет армор класс на -4.\r\n";

// Prepends the byte-order mark for the requested order and then converts the text. Any order
// string other than "UTF-16LE" gets the big-endian mark.
std::string utf16(const char* order, const std::string& utf8) {
    const std::string mark = std::string(order) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF";
    return mark + test::fromUtf8(order, utf8);
}

} // namespace

TEST(LogEncoding, EveryLineIsReadInItsOwnEncodingAndAMixIsReported) {
    // A client appended to one log across sessions: Windows-1251, then UTF-8 after an update.
    const std::string cpPart = test::fromUtf8("CP1251", "Вы вошли в Кедров.\r\n\r\n" + kBlock + "\r\n");
    const std::string utf8Part = "<1250H 300M 140V> \r\n\r\n" + kShield + "\r\n";
    // The UTF-8 part comes beyond the first megabyte that chooses the log's encoding.
    std::string utf8Padding;
    // Each padding line is 39 bytes of UTF-8, so the loop stops at 26887 lines, or 1048593 bytes,
    // the first size that reaches 1 << 20.
    while (utf8Padding.size() < (1u << 20))
        utf8Padding += "Вы видите стражника.\r\n";
    // The same padding lines converted to Windows-1251, one byte per letter.
    const std::string padding = test::fromUtf8("CP1251", utf8Padding);
    std::string longName = "Предмет '";
    // Each "ж" is two bytes in UTF-8, so this name line is over 300 bytes in UTF-8 but one byte
    // per character in Windows-1251.
    for (int i = 0; i < 150; ++i)
        longName += "ж";
    longName += "'";
    // The expected base after any mixed log: the ring and then the shield, both in Windows-1251
    // and each followed by the marker line.
    const std::string both = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n" +
                             test::fromUtf8("CP1251", kShield) + "<<--VORN-->>\r\n";
    struct Case {
        const char* name;
        std::string log;
        LogEncoding detected;
        std::string base;
        bool mixed;
    };
    const std::vector<Case> cases = {
        {.name = "Windows-1251 with a UTF-8 tail",
         .log = cpPart + utf8Part,
         .detected = LogEncoding::Cp1251,
         .base = both,
         .mixed = true},
        {.name = "the UTF-8 tail beyond the first megabyte",
         .log = cpPart + padding + utf8Part,
         .detected = LogEncoding::Cp1251,
         .base = both,
         .mixed = true},
        {.name = "UTF-8 with a Windows-1251 item beyond the first megabyte",
         .log = "\r\n" + kBlock + "\r\n" + utf8Padding + test::fromUtf8("CP1251", kShield),
         .detected = LogEncoding::Utf8,
         .base = both,
         .mixed = true},
        // 150 letters are 300 bytes of UTF-8 but one line of 159 letters in the base.
        {.name = "a UTF-8 line longer than 255 bytes",
         .log = cpPart + longName + "\r\n" + "x\r\ny\r\nz\r\nw\r\nv\r\n\r\n",
         .detected = LogEncoding::Cp1251,
         .base = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n" +
                 test::fromUtf8("CP1251", longName + "\r\nx\r\ny\r\nz\r\nw\r\nv\r\n") + "<<--VORN-->>\r\n",
         .mixed = true},
        {.name = "UTF-16 little-endian",
         .log = utf16("UTF-16LE", kLog),
         .detected = LogEncoding::Utf16,
         .base = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n",
         .mixed = false},
        {.name = "UTF-16 big-endian",
         .log = utf16("UTF-16BE", kLog),
         .detected = LogEncoding::Utf16,
         .base = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n",
         .mixed = false},
        {.name = "Windows-1251 alone",
         .log = test::fromUtf8("CP1251", kLog),
         .detected = LogEncoding::Cp1251,
         .base = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n",
         .mixed = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Imported i = importLog(c.log);
        EXPECT_EQ(i.result.encoding, c.detected);
        EXPECT_EQ(i.base, c.base);
        // Only logs that carry lines in both Windows-1251 and UTF-8 set the flag. The UTF-16 logs
        // and the plain Windows-1251 log do not.
        EXPECT_EQ(i.result.mixedEncodings, c.mixed);
        // When the flag is set, mixedStatus returns this message; otherwise it returns an empty
        // string.
        EXPECT_EQ(
            i.result.mixedStatus(),
            c.mixed ? W("Лог записан в разных кодировках: строки в UTF-8 и в Windows-1251 прочитаны каждая в "
                        "своей.")
                          .str()
                    : std::string());
    }
}

TEST(LogEncoding, RecordsGoToAUtf8BaseInUtf8) {
    // The base was converted to UTF-8 by an editor; the log's item is new, the base's is known.
    const std::string ring = "Предмет 'ring silver кольцо серебрЯное'\r\nВес: 1.\r\n<<--VORN-->>\r\n";
    const std::string shield = kShield + "<<--VORN-->>\r\n";
    struct Case {
        const char* name;
        std::string mark;
    };
    // The same import is run against a UTF-8 base, once without and once with a leading UTF-8
    // byte-order mark.
    for (const Case& c : std::vector<Case>{{"without a byte-order mark", ""}, {"with one", "\xEF\xBB\xBF"}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("master.db", c.mark + ring);
        dir.write("base.opt", "master.db = 00000\r\n");
        // The Windows-1251 log holds the shield and the ring. The ring matches the record already
        // in the base, so only the shield counts as new.
        dir.write("game.log", test::fromUtf8("CP1251", "\r\n" + kShield +
                                                           "\r\nПредмет 'ring silver кольцо "
                                                           "серебрЯное'\r\nВес: 1.\r\n\r\n"));
        ImportResult r = ImportLog(dir.ws(), "master.db", "game.log");
        EXPECT_EQ(r.added, 1u);
        // The new record is appended in UTF-8 after the existing one, and any byte-order mark
        // stays at the start of the file.
        EXPECT_EQ(dir.read("master.db"), c.mark + ring + shield);
        // The count covers the known record as well as the added one.
        EXPECT_EQ(r.countStatus, W("Всего описаний в базе: 2").str());
    }
}
