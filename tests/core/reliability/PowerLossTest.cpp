// SPDX-License-Identifier: GPL-3.0-or-later
// Every operation that changes a file, with the power cut before each of its changes of the disk
// and after its end: whatever the disk had not been told to keep is kept, lost, torn at a sector
// or given back as zeros; then the program starts again on what is left. Afterwards each base holds
// its old bytes, its new bytes or (appends) its old bytes and whole records; base.opt as the cut
// left it reads as its old or its new lines; nothing is left that the start did not clear; a change reported
// done is in full on the disk; and the kept state of a change that reached the base gives the old base back.
#include "support/FailingFileSystem.h"
#include "support/Identifications.h"
#include "support/PowerLossFileSystem.h"
#include "support/TempDir.h"

#include "core/backups/Backups.h"
#include "core/bases/Bases.h"
#include "core/comments/Comments.h"
#include "core/follow/LogFollower.h"
#include "core/import/ImportLog.h"
#include "core/kept/KeptStates.h"
#include "core/repair/Repair.h"
#include "core/startup/Startup.h"
#include "core/storage/Options.h"
#include "core/storage/TextFile.h"
#include "core/texts/Outcome.h"

#include <functional>
#include <gtest/gtest.h>
#include <iostream>

using namespace zd;
using zd::test::cps;
using zd::test::crlf;
using zd::test::DiskImage;
using zd::test::kBoots;
using zd::test::kHelm;
using zd::test::kMail;
using zd::test::kRing;
using zd::test::PowerLossFileSystem;
using zd::test::rec;

namespace {

const Workspace kWs{"/w"};

// A log of many items, so that an import writes more than one batch and more than one sector.
std::string bigLog() {
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        auto item = kMail;
        item[0] = test::cp("Предмет 'mail ") + std::to_string(i) + "'";
        item.push_back(test::cp("Прочность: 80."));
        lines.insert(lines.end(), item.begin(), item.end());
        lines.emplace_back("");
    }
    return crlf(lines);
}

DiskImage seed() {
    DiskImage image;
    image.dirs = {"/", "/w"};
    auto put = [&image](const std::string& name, std::string bytes) {
        const int id = static_cast<int>(image.files.size()) + 1;
        image.names["/w/" + name] = id;
        image.files[id] = std::move(bytes);
    };
    put("base.opt", crlf({"imppath = /logs/", "defbase = master.db", "master.db = 00000", "clearlines = 0"}));
    put("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(kRing)})));
    put("game.log", bigLog());
    return image;
}

struct Operation {
    const char* name;
    std::function<bool()> run;
    // Prepares the folder with the real operations, before the one tried (an undo needs a change).
    std::function<void()> before = [] {};
    bool appends = false;
    std::string base = "master.db"; // the base's name after the operation
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"import", [] { return ImportLog(kWs, "master.db", "/w/game.log").outcome.done(); }, [] {}, true},
        // The log holds the base's first ring with one more line: the import completes that
        // record by copying the base's bytes around the line it adds.
        {"import that completes a record",
         [] { return ImportLog(kWs, "master.db", "/w/game.log").completed == 1; },
         [] {
             ASSERT_TRUE(WriteWholeFile("/w/game.log",
                                        crlf(test::cat({kRing, {test::cp("ИзменЯет силу на 1.")}, {""}}))));
         }},
        {"log following",
         [] {
             LogFollower follower(kWs, "master.db", "/w/game.log", LogFollower::Start::Beginning);
             return follower.step().outcome.done();
         },
         [] {}, true},
        {"manual addition", [] { return !AddItemByHand(kWs, "master.db", kMail, true).outcome.failed(); },
         [] {}, true},
        {"duplicate removal", [] { return !RemoveDuplicates(kWs, "master.db").outcome.failed(); }},
        {"wrong-line removal", [] { return !RemoveWrongLines(kWs, "master.db").outcome.failed(); }},
        {"comment",
         [] {
             return AddComment(kWs, "master.db", "mail", "x",
                               [](const std::vector<std::string>&) { return Answer::Yes; })
                 .outcome.done();
         }},
        {"comment correction",
         [] {
             return EditComment(kWs, "master.db", 2, test::cat({kMail, {"(x)"}}), kMail.size(), "y")
                 .outcome.done();
         },
         [] {
             AddComment(kWs, "master.db", "mail", "x",
                        [](const std::vector<std::string>&) { return Answer::Yes; });
         }},
        {"comment removal",
         [] {
             return RemoveComment(kWs, "master.db", 2, test::cat({kMail, {"(x)"}}), kMail.size())
                 .outcome.done();
         },
         [] {
             AddComment(kWs, "master.db", "mail", "x",
                        [](const std::vector<std::string>&) { return Answer::Yes; });
         }},
        {"options", [] { return SetOption(kWs, "clearlines", "100").done(); }},
        {"base creation",
         [] { return CreateBase(kWs, "new.db", FlagString::fromStored("10100"), false).done(); }},
        {"rename",
         [] {
             return EditBase(kWs, "master.db", "renamed.db", FlagString::fromStored("11111"), true).done();
         },
         [] {}, false, "renamed.db"},
        // The log identifies the ring again with another hitroll beside a new helm: a version and
        // a record, one change of two files.
        {"import of a new version",
         [] { return ImportLog(kWs, "master.db", "/w/game.log").versionsAdded == 1; },
         [] {
             std::vector<std::string> mail = kMail, ring = kRing;
             mail[4] = test::cp("ИзменЯет армор класс на -14.");
             ring[4] = test::cp("ИзменЯет хитролл на 3.");
             ASSERT_TRUE(WriteWholeFile("/w/master.db.versions", crlf(rec(mail))));
             ASSERT_TRUE(WriteWholeFile("/w/game.log", crlf(test::cat({ring, {""}, kHelm, {""}}))));
         }},
        {"duplicate removal that keeps a copy as a version",
         [] { return !RemoveDuplicates(kWs, "master.db").outcome.failed(); },
         [] {
             std::vector<std::string> ring = kRing;
             ring[4] = test::cp("ИзменЯет хитролл на 3.");
             ASSERT_TRUE(
                 WriteWholeFile("/w/master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(ring)}))));
         }},
        {"undo of an import of a new version", [] { return UndoLastChange(kWs, "master.db").outcome.done(); },
         [] {
             std::vector<std::string> ring = kRing;
             ring[4] = test::cp("ИзменЯет хитролл на 3.");
             ASSERT_TRUE(WriteWholeFile("/w/game.log", crlf(test::cat({ring, {""}, kHelm, {""}}))));
             ImportLog(kWs, "master.db", "/w/game.log");
         }},
        {"undo of an import", [] { return UndoLastChange(kWs, "master.db").outcome.done(); },
         [] { ImportLog(kWs, "master.db", "/w/game.log"); }},
        {"undo of a duplicate removal", [] { return UndoLastChange(kWs, "master.db").outcome.done(); },
         [] { RemoveDuplicates(kWs, "master.db"); }},
    };
    return ops;
}

// Whether `now` is `old` followed by some of the whole records that `complete` added.
bool oldPlusWholeRecords(const std::string& old, const std::string& now, const std::string& complete) {
    if (now.size() < old.size() || complete.compare(0, now.size(), now) != 0) return false;
    if (now.size() == old.size() || now.size() == complete.size()) return true;
    const std::string marker = "<<--VORN-->>\r\n";
    return now.compare(now.size() - marker.size(), marker.size(), marker) == 0;
}

// The names of the working folder that are no base, no options and no log: what a start must clear.
std::vector<std::string> leftovers(const DiskImage& image) {
    std::vector<std::string> out;
    for (const auto& [path, id] : image.names)
        if (dirOf(path) == "/w" && !path.ends_with(".db") && !path.ends_with("base.opt") &&
            !path.ends_with("game.log") && !path.ends_with(".zirudere.lock") &&
            !path.ends_with("follow.pos") && !path.ends_with(".db.versions"))
            out.push_back(path);
    return out;
}

} // namespace

TEST(PowerLoss, EveryCutLeavesOldOrNewFilesAndKeptStatesThatRestore) {
    int cuts = 0;
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        // The folder before, and after the operation run without a cut.
        DiskImage before;
        {
            PowerLossFileSystem disk(seed());
            test::FileSystemGuard guard(&disk);
            op.before();
            before = disk.cut(PowerLossFileSystem::Cut::KeepAll);
        }
        DiskImage after;
        {
            PowerLossFileSystem disk(before);
            test::FileSystemGuard guard(&disk);
            ASSERT_TRUE(op.run());
            after = disk.cut(PowerLossFileSystem::Cut::KeepAll);
        }
        const std::string oldBase = before.read("/w/master.db");
        const std::string newBase = after.read("/w/" + op.base);
        if (op.appends) {
            ASSERT_GT(newBase.size(),
                      oldBase.size() + (op.name == std::string("manual addition") ? 100 : 10000));
        }
        const std::string oldOptions = before.read("/w/base.opt"), newOptions = after.read("/w/base.opt");
        // The version store: none ("") or its bytes.
        auto storeIn = [](const DiskImage& image, const std::string& base) {
            return image.has("/w/" + base + ".versions") ? image.read("/w/" + base + ".versions")
                                                         : std::string();
        };
        const std::string oldStore = storeIn(before, "master.db"), newStore = storeIn(after, op.base);

        // The images the disk may hold after a cut before each change, and after the end.
        std::vector<std::pair<DiskImage, bool>> images; // the image, whether the end was reported
        std::mt19937 random(7);
        {
            PowerLossFileSystem disk(before);
            auto cutNow = [&](bool reported) {
                images.emplace_back(disk.cut(PowerLossFileSystem::Cut::LoseAll), reported);
                images.emplace_back(disk.cut(PowerLossFileSystem::Cut::KeepAll), reported);
                for (int i = 0; i < 4; ++i)
                    images.emplace_back(disk.cut(PowerLossFileSystem::Cut::Random, &random), reported);
            };
            disk.beforeChange([&] { cutNow(false); });
            test::FileSystemGuard guard(&disk);
            ASSERT_TRUE(op.run());
            disk.beforeChange({});
            cutNow(true);
        }

        for (std::size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i) + (images[i].second ? ", after the end" : ""));
            ++cuts;
            PowerLossFileSystem disk(images[i].first);
            test::FileSystemGuard guard(&disk);
            // The program starts again on what the disk kept.
            RunStartup(kWs, "/home/player/");
            const DiskImage now = disk.cut(PowerLossFileSystem::Cut::KeepAll);
            const bool renamed = now.has("/w/" + op.base) && op.base != "master.db";
            const std::string base = now.read(renamed ? "/w/" + op.base : "/w/master.db");
            if (images[i].second) {
                EXPECT_EQ(base, newBase) << "a change reported done is not all on the disk";
            } else if (op.appends) {
                EXPECT_TRUE(oldPlusWholeRecords(oldBase, base, newBase)) << base.size();
            } else {
                EXPECT_TRUE(base == oldBase || base == newBase);
            }
            // The options as the cut left them: the start gives a base it finds its first flags.
            const std::string options = images[i].first.read("/w/base.opt");
            EXPECT_TRUE(options == oldOptions || options == newOptions) << options;
            EXPECT_EQ(leftovers(now), std::vector<std::string>{});
            if (now.has("/w/new.db")) {
                EXPECT_EQ(now.read("/w/new.db"), "");
            }

            const std::string store = storeIn(now, renamed ? op.base : "master.db");
            if (images[i].second) {
                EXPECT_EQ(store, newStore);
            } else {
                EXPECT_TRUE(store == oldStore || store == newStore);
            }

            // A change that reached the base or its versions kept the state before it, which gives
            // both back.
            if ((base != oldBase || store != oldStore) &&
                std::string(op.name).find("undo") == std::string::npos) {
                const RestoreResult r = UndoLastChange(kWs, renamed ? op.base : "master.db");
                ASSERT_TRUE(r.outcome.done()) << r.outcome.text;
                const DiskImage undone = disk.cut(PowerLossFileSystem::Cut::KeepAll);
                EXPECT_EQ(undone.read("/w/master.db"), oldBase);
                EXPECT_EQ(storeIn(undone, "master.db"), oldStore);
            }
        }
    }
    std::cout << "power cuts tried: " << cuts << "\n";
    RecordProperty("power_cuts", cuts);
}
