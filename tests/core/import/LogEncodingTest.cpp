// Logs written by modern clients (UTF-8) and kept by some players in KOI8-R import like the
// game's own Windows-1251 logs; the base stays Windows-1251.
#include "support/TempDir.h"

#include "import/ImportLog.h"
#include "storage/Cp1251.h"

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
    const std::string expected = test::fromUtf8("CP1251", kBlock) + "<<--VORN-->>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        LogEncoding detected;
    };
    const std::vector<Case> cases = {
        {"Windows-1251", test::fromUtf8("CP1251", kLog), LogEncoding::Cp1251},
        {"UTF-8", kLog, LogEncoding::Utf8},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kLog, LogEncoding::Utf8},
        {"KOI8-R", test::fromUtf8("KOI8-R", kLog), LogEncoding::Koi8r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Imported i = importLog(c.bytes);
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
    EXPECT_EQ(importLog(test::fromUtf8("KOI8-R", kLog), LogEncoding::Koi8r).result.added, 1u);
}

TEST(LogEncoding, AWindows1251LogWithoutCyrillicIsLeftAsItIs) {
    // English game output with a few high bytes that are no UTF-8: read as it stands.
    Imported english = importLog("You see a \xA4 sign.\r\nThe guard says \xABhello\xBB.\r\n");
    EXPECT_EQ(english.result.encoding, LogEncoding::Cp1251);
    EXPECT_EQ(english.result.added, 0u);

    // High bytes that are no letters reach the rules unchanged beside the Windows-1251 letters.
    const std::string block = test::fromUtf8("CP1251", "Предмет 'stone'\r\n") + " plain \xA4\xB6\xBB line\r\nweight 1\r\n";
    Imported i = importLog("\r\n" + block + "\r\n");
    EXPECT_EQ(i.result.encoding, LogEncoding::Cp1251);
    EXPECT_EQ(i.base, block + "<<--VORN-->>\r\n");
}

TEST(LogEncoding, Utf8WithColoursAndACharacterWindows1251Lacks) {
    const std::string log = "\r\nПредмет \x1b[1;33m'amulet ☀ амулет'\x1b[0m\r\n"
                            " это броня, эту вещь можно одеть на шею.\r\n"
                            "\x1b[1;32mИзменЯет мудрость на 2.\x1b[0m\r\n\r\n";
    Imported i = importLog(log);
    EXPECT_EQ(i.result.encoding, LogEncoding::Utf8);
    EXPECT_EQ(i.base, test::fromUtf8("CP1251", "Предмет 'amulet ? амулет'\r\n"
                                        " это броня, эту вещь можно одеть на шею.\r\n"
                                        "ИзменЯет мудрость на 2.\r\n<<--VORN-->>\r\n"));
}
