// SPDX-License-Identifier: GPL-3.0-or-later
// Identifications of known items that say something else of them: kept beside the base by the
// import and the follower of a log, never twice, never in place of the base's own record, and
// removed one by one at the player's word.
#include "core/versions/VersionStore.h"
#include "core/backups/Backups.h"
#include "core/follow/LogFollower.h"
#include "core/import/ImportLog.h"
#include "core/kept/KeptStates.h"
#include "core/model/Versions.h"
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using test::cat;
using test::cp;
using test::crlf;
using test::rec;
using test::TempDir;
using Lines = std::vector<std::string>;

const std::string kBase = "master.db";
const std::string kStore = "master.db.versions";

// The item with line `at` (from 0) reading `text`.
Lines changed(Lines lines, std::size_t at, const std::string& utf8) {
    lines[at] = cp(utf8);
    return lines;
}

// A log in which each block follows game output and ends with an empty line.
std::string logOf(const std::vector<Lines>& blocks) {
    Lines lines;
    for (const Lines& block : blocks) {
        lines.push_back("<120H 80M 300V>");
        lines.push_back(cp("Вы идете на север."));
        lines.insert(lines.end(), block.begin(), block.end());
        lines.push_back("");
    }
    return crlf(lines);
}

std::string storeOf(const std::vector<Lines>& records) {
    Lines lines;
    for (const Lines& r : records)
        lines = cat({lines, rec(r)});
    return crlf(lines);
}

struct Folder {
    TempDir td;
    explicit Folder(const std::vector<Lines>& records) {
        td.write("base.opt", crlf({"defbase = master.db", kBase + " = 11111", "clearlines = 0"}));
        td.write(kBase, storeOf(records));
    }
    ImportResult import(const std::vector<Lines>& blocks) const {
        td.write("game.log", logOf(blocks));
        return ImportLog(td.ws(), kBase, td.file("game.log"));
    }
};

const Lines kRingBetter = changed(test::kRing, 4, "ИзменЯет хитролл на 3.");
const Lines kRingBest = changed(test::kRing, 4, "ИзменЯет хитролл на 4.");
const Lines kHelmHeavier = changed(test::kHelm, 3, "Вес: 7, стоимость: 150, уровень: 5.");
const Lines kBootsFaster = changed(test::kBoots, 5, "ИзменЯет движение на 25.");

TEST(VersionsOnImport, ThreeItemsIdentifiedAgainWithOtherStatsAddNoRecordAndThreeVersions) {
    Folder f({test::kRing, test::kHelm, test::kBoots});
    const std::string base = f.td.read(kBase);
    // Beside the three: the ring as the base has it and the helm with a prompt after it, neither
    // of which says anything new of its item.
    const ImportResult r = f.import({kRingBetter, test::kRing, cat({test::kHelm, {"<120H 80M>"}}),
                                     kHelmHeavier, kBootsFaster, test::kBoots});
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(r.added, 0u);
    EXPECT_EQ(r.versionsAdded, 3u);
    EXPECT_EQ(r.versionsStatus, cp("Новых версий: 3"));
    EXPECT_EQ(f.td.read(kBase), base);
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter, kHelmHeavier, kBootsFaster}));
    EXPECT_EQ(ListKeptStates(f.td.ws(), kBase).size(), 1u);

    // The same log again finds every version kept: nothing is added, nothing is said.
    const ImportResult again = f.import({kRingBetter, kHelmHeavier, kBootsFaster, kRingBest});
    EXPECT_EQ(again.versionsAdded, 1u);
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter, kHelmHeavier, kBootsFaster, kRingBest}));
    const ImportResult third = f.import({kRingBetter, kRingBest, test::kRing});
    EXPECT_EQ(third.versionsAdded, 0u);
    EXPECT_EQ(third.versionsStatus, "");
    EXPECT_EQ(ListKeptStates(f.td.ws(), kBase).size(), 2u);
}

TEST(VersionsOnImport, AnItemTheSameLogAddsIsComparedWithWhatItAdded) {
    Folder f({});
    const ImportResult r = f.import({test::kHelm, test::kHelm, kHelmHeavier, kHelmHeavier, test::kRing});
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(r.added, 2u);
    EXPECT_EQ(f.td.read(kBase), storeOf({test::kHelm, test::kRing}));
    EXPECT_EQ(f.td.read(kStore), storeOf({kHelmHeavier}));
    // One change, one kept state: its undo takes the records and the version back together.
    ASSERT_EQ(ListKeptStates(f.td.ws(), kBase).size(), 1u);
    ASSERT_TRUE(UndoLastChange(f.td.ws(), kBase).outcome.done());
    EXPECT_EQ(f.td.read(kBase), "");
    EXPECT_FALSE(f.td.exists(kStore));
}

TEST(VersionsOnImport, ABlockThatOnlyCompletesACutRecordIsNoVersion) {
    // The base's helm was stored while the client was still writing the log.
    Folder f({Lines(test::kHelm.begin(), test::kHelm.begin() + 4)});
    const ImportResult r = f.import({test::kHelm});
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(r.completed, 1u);
    EXPECT_EQ(r.versionsAdded, 0u);
    EXPECT_FALSE(f.td.exists(kStore));
    EXPECT_EQ(f.td.read(kBase), storeOf({test::kHelm}));
}

TEST(VersionsOnImport, TheFirstRecordOfANameIsWhatAVersionDiffersFrom) {
    // A base with the helm twice, the second copy heavier (two bases joined by hand).
    Folder f({test::kHelm, test::kRing, kHelmHeavier});
    const ImportResult r = f.import({test::kHelm, kHelmHeavier});
    ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
    EXPECT_EQ(f.td.read(kStore), storeOf({kHelmHeavier}));
}

TEST(VersionsOnImport, AStoreThatCannotBeWrittenIsSaidAndTheRecordsStay) {
    Folder f({test::kRing});
    // The store's scratch file cannot be made; the base's appends can.
    struct NoStore : FileSystem {
        int open(const std::string& path, Open mode) override {
            if (mode != Open::Read && path.ends_with("versions.tmp")) {
                errno = ENOSPC;
                noteError();
                return -1;
            }
            return FileSystem::open(path, mode);
        }
    } noStore;
    ImportResult r;
    {
        const test::FileSystemGuard guard(&noStore);
        r = f.import({kRingBetter, test::kHelm});
    }
    EXPECT_EQ(r.outcome.kind, Outcome::Kind::WriteFailed);
    EXPECT_EQ(r.outcome.text, cp("Не удалось записать новые версии предметов в файл master.db.versions."));
    EXPECT_TRUE(r.versionsFailed);
    EXPECT_EQ(r.added, 1u);
    EXPECT_EQ(f.td.read(kBase), storeOf({test::kRing, test::kHelm}));
    EXPECT_FALSE(f.td.exists(kStore));
    // The next import of the log puts the version where it belongs.
    const ImportResult again = f.import({kRingBetter, test::kHelm});
    EXPECT_TRUE(again.outcome.done());
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter}));
}

TEST(VersionsOnImport, AStoreStoredInUtf8GetsItsVersionsInUtf8) {
    Folder f({test::kRing, test::kHelm});
    f.td.write(kStore, test::toUtf8("CP1251", storeOf({kRingBetter})));
    ASSERT_TRUE(f.import({kHelmHeavier}).outcome.done());
    EXPECT_EQ(f.td.read(kStore), test::toUtf8("CP1251", storeOf({kRingBetter, kHelmHeavier})));
}

TEST(VersionsOnFollowing, AReadingPutsItsVersionsIntoTheStoreAndSaysSo) {
    Folder f({test::kRing});
    f.td.write("game.log", logOf({test::kHelm}));
    LogFollower follower(f.td.ws(), kBase, "game.log", LogFollower::Start::Beginning);
    FollowStep step = follower.step();
    ASSERT_TRUE(step.outcome.done()) << step.outcome.text;
    EXPECT_EQ(step.added.size(), 1u);
    // The helm the first reading added, and the ring the base had, identified again.
    f.td.write("game.log", logOf({test::kHelm, kHelmHeavier, kRingBetter, test::kRing}));
    step = follower.step();
    ASSERT_TRUE(step.outcome.done()) << step.outcome.text;
    EXPECT_EQ(step.versions, 2u);
    EXPECT_EQ(step.versionsStatus, cp("Новых версий: 2"));
    EXPECT_EQ(f.td.read(kStore), storeOf({kHelmHeavier, kRingBetter}));
    // The whole following is one kept state, the versions in it.
    ASSERT_EQ(ListKeptStates(f.td.ws(), kBase).size(), 1u);
}

TEST(DeleteVersion, RemovesTheVersionOfItsNumberAndCanBeTakenBack) {
    Folder f({test::kRing, test::kHelm});
    f.td.write(kStore, storeOf({kRingBetter, kHelmHeavier, kRingBest}));
    const Outcome done = DeleteVersion(f.td.ws(), kBase, 2);
    ASSERT_TRUE(done.done()) << done.text;
    EXPECT_EQ(done.text, cp("Версия 2 предмета «") + test::kHelm[0] + cp("» удалена."));
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter, kRingBest}));
    const auto kept = ListKeptStates(f.td.ws(), kBase);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].operation, cp("удаление версии"));
    ASSERT_TRUE(UndoLastChange(f.td.ws(), kBase).outcome.done());
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter, kHelmHeavier, kRingBest}));

    for (std::uint64_t number : {0u, 4u}) {
        const Outcome none = DeleteVersion(f.td.ws(), kBase, number);
        EXPECT_EQ(none.kind, Outcome::Kind::NothingFound);
        EXPECT_EQ(none.text, cp("Нет версии номер ") + std::to_string(number) + cp(" у базы master.db."));
    }
    EXPECT_EQ(f.td.read(kStore), storeOf({kRingBetter, kHelmHeavier, kRingBest}));
}

} // namespace
} // namespace zd
