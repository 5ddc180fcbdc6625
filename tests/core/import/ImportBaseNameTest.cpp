// SPDX-License-Identifier: GPL-3.0-or-later
// An import into a base typed in another letter case than its file: the folder is asked for the
// base once, and the records, the flags, the kept state and the texts are the file's.
#include "core/import/ImportLog.h"

#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zd;
using namespace zd::test;

namespace {

// Counts the listings of one folder: a name that no entry has exactly lists the folder at each
// lookup.
class ListingCounter : public FileSystem {
public:
    explicit ListingCounter(std::string folder) : m_folder(std::move(folder)) {}
    std::vector<std::string> list(const std::string& dir) override {
        if (dir == m_folder) ++listings;
        return FileSystem::list(dir);
    }
    int listings = 0;

private:
    std::string m_folder;
};

// A skin, which the import leaves out unless the base's flags keep skins ("00100").
const std::vector<std::string> kSkin =
    cps({"Предмет 'hide шкура'", " это кожа.", "Особые свойства: нет", "Вес: 2, стоимость: 10, уровень: 1.",
         "Прочность: 10.", "Материал: кожа."});

struct Folder {
    TempDir td;
    Folder() {
        td.write("master.db", baseOf({kRing}));
        // The flags stand under the file's name: the skin is kept.
        td.write("base.opt", crlf({"defbase = master.db", "master.db = 00100", "clearlines = 0"}));
        td.write("game.log", crlf(cat({cps({"Вы видите кольцо."}), kHelm, {""}, kSkin, {""}, kBoots, {""}})));
    }
};

} // namespace

TEST(ImportBaseName, ABaseTypedInAnotherCaseIsLookedUpOnceAndIsItsFile) {
    Folder f;
    // The folder of kept states is there already, so that only the base's name is looked up
    // without an exact entry.
    std::filesystem::create_directory(f.td.file("backups"));
    ListingCounter counter(f.td.path() + "/");
    ImportResult result;
    {
        FileSystemGuard guard(&counter);
        result = ImportLog(f.td.ws(), "MASTER.db", "game.log");
    }
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::Done);
    EXPECT_EQ(result.added, 3u);
    EXPECT_EQ(counter.listings, 1);
    EXPECT_EQ(f.td.read("master.db"), baseOf({kRing, kHelm, kSkin, kBoots}));
    EXPECT_FALSE(f.td.kept("master.db").empty());
    EXPECT_EQ(f.td.namesButKept(), (std::vector<std::string>{"base.opt", "game.log", "master.db"}));
}

TEST(ImportBaseName, AFailedAppendNamesTheBaseAsTheFolderHasIt) {
    Folder f;
    // The changing calls before the write to the base: the opening of the base, the making of
    // "backups" and of its folder for the base, the kept state's description (open, write,
    // flush, close, rename), the journal (open, write, flush, close).
    FailingFileSystem failing(13);
    ImportResult result;
    {
        FileSystemGuard guard(&failing);
        result = ImportLog(f.td.ws(), "MASTER.db", "game.log");
    }
    EXPECT_EQ(failing.failedPath(), f.td.file("master.db"));
    EXPECT_EQ(result.outcome.kind, Outcome::Kind::WriteFailed);
    EXPECT_EQ(result.status(), W("Ошибка записи в базу master.db. Добавлено предметов: 0").view());
    EXPECT_EQ(f.td.read("master.db"), baseOf({kRing}));
}
