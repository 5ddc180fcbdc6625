// SPDX-License-Identifier: GPL-3.0-or-later
// Every operation that changes a file, run with each of its file-changing calls failing in turn:
// afterwards every file holds exactly its old bytes or exactly its new bytes (the new ones only
// when the operation said it succeeded), no scratch file is left, and a failure is reported.
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include "core/backups/Backups.h"
#include "core/bases/Bases.h"
#include "core/comments/Comments.h"
#include "core/follow/LogFollower.h"
#include "core/import/ImportLog.h"
#include "core/kept/KeptStates.h"
#include "core/query/SavedSearches.h"
#include "core/repair/Repair.h"
#include "core/startup/PlayerFolder.h"
#include "core/startup/Startup.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/text/Cp1251.h"
#include "core/texts/Outcome.h"
#include "core/versions/VersionStore.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <sstream>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

using Files = std::map<std::string, std::string>;

// Turns UTF-8 test text into the Cp1251 bytes the tests write into every base, log and option
// file, so that comparisons run on the bytes the code stores.
std::string cp(const std::string& utf8) {
    std::string out;
    utf8ToCp1251(utf8, out);
    return out;
}

// Takes the lines by value, converts each in place and returns the converted copy.
std::vector<std::string> cpLines(std::vector<std::string> lines) {
    for (auto& l : lines)
        l = cp(l);
    return lines;
}

// The ring is stored twice in the seeded base, which gives duplicate removal a record to remove
// and lets later seeds vary its fifth line.
const std::vector<std::string> kRing =
    cpLines({"Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
             "Особые свойства: волшебное", "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2.",
             "просто строка"});
// The mail is the record that comments are added to, corrected and removed; its fifth line is the
// one seedVersions changes for the stored version.
const std::vector<std::string> kMail =
    cpLines({"Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.",
             "Особые свойства: нет", "Вес: 15, стоимость: 400, уровень: 8.", "ИзменЯет армор класс на -12."});
// The helm is in every log and is the item added by hand; its first line is what the journal check
// in the main test searches for in the base.
const std::vector<std::string> kHelm =
    cpLines({"Предмет 'helm iron шлем железный'", " это броня, эту вещь можно одеть на голову.",
             "Особые свойства: нет", "Вес: 6, стоимость: 150, уровень: 5.", "ИзменЯет здоровье на 10.",
             "Прочность: 80."});
// The boots follow the helm in game.log and form the write held whole in the journal of the
// cut-append case.
const std::vector<std::string> kBoots = cpLines(
    {"Предмет 'boots leather сапоги кожаные'", " это броня, эту вещь можно одеть на ноги.",
     "Особые свойства: нет", "Вес: 4, стоимость: 120, уровень: 3.",
     "Хранение этой вещи будет стоить 12 монет в день.", "Прочность: 70.", "ИзменЯет движение на 20."});

void seed(const TempDir& dir) {
    // The "master.db" option is the entry "options delete" removes; "imppath" and "defbase" are
    // what an import and "options write" may change.
    dir.write("base.opt",
              crlf({"imppath = /logs/", "defbase = master.db", "master.db = 00000", "clearlines = 0"}));
    dir.write("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(kRing)})));
    // An empty line, a prompt line, then helm, boots and mail separated by blank lines; the mail
    // is already in the base, so the follower test expects two added records.
    dir.write("game.log",
              crlf(test::cat({{"", "<1250H 300M 140V> "}, kHelm, {""}, kBoots, {"", "", ""}, kMail})));
    // The "rings" search is the one that saving and deleting a search replace and remove.
    dir.write("searches.opt", crlf({"rings = ring", cp("броня = тип=броня")}));
}

// The same, the mail commented.
void seedCommented(const TempDir& dir) {
    seed(dir);
    // The mail record gets one more line after its item lines, which is exactly the record the
    // comment correction and removal cases pass in as its current lines.
    dir.write("master.db",
              crlf(test::cat({rec(kRing), rec(test::cat({kMail, {cp("(из клада)")}})), rec(kRing)})));
}

// The same, the base keeping a version of the mail, and a log that identifies the ring again with
// another hitroll beside a new helm.
void seedVersions(const TempDir& dir) {
    seed(dir);
    // Copies, so that the shared item constants keep their seeded lines for every other case.
    std::vector<std::string> mail = kMail, ring = kRing;
    mail[4] = cp("ИзменЯет армор класс на -14.");
    ring[4] = cp("ИзменЯет хитролл на 3.");
    // The version store starts with one version, the mail with another armour line; version
    // deletion removes that number 1.
    dir.write("master.db.versions", crlf(rec(mail)));
    // The log gives the ring with its changed fifth line and then the helm; its import is expected
    // to add exactly one version.
    dir.write("again.log", crlf(test::cat({{"", "<1250H 300M 140V> "}, ring, {""}, kHelm, {""}})));
}

// The log a follower reads in every folder of the test, the seed's log: its full path stands in
// "follow.pos", which must come out the same in each folder.
const std::string& followedLog() {
    // Static, so the folder lives for the whole run and is written once, on the first call; every
    // follower therefore records the same absolute path and the reference and failing runs compare
    // equal.
    static const TempDir dir;
    // An immediately invoked lambda, so the log is written only when the path is first asked for.
    static const std::string path = [] {
        dir.write("game.log",
                  crlf(test::cat({{"", "<1250H 300M 140V> "}, kHelm, {""}, kBoots, {"", "", ""}, kMail})));
        return dir.file("game.log");
    }();
    return path;
}

// The files of the folder, those of the kept states included ("backups/master.db/00000001.state"),
// after the tidying of the kept states that the next start does. The time a state was kept and
// how the base ended after a change that a failure cut short differ from run to run: they are
// left out.
Files snapshot(const TempDir& dir) {
    // Both base names are tidied because after a rename the states belong to renamed.db; doing it
    // for reference and failing runs alike makes their snapshots comparable.
    for (const char* base : {"master.db", "renamed.db"})
        TidyKeptStates(dir.ws(), base);
    Files files;
    // Recursive, so the states under backups/ are part of the comparison.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_directory()) continue;
        // Keys are paths relative to the folder, so snapshots of two different temporary folders
        // compare by key.
        const std::string name = std::filesystem::relative(entry.path(), dir.path()).string();
        // The lock file is left out of the comparison.
        if (name == ".zirudere.lock") continue;
        std::string bytes = dir.read(name);
        // getline splits on "\n" and keeps any "\r"; every kept line is given back a "\n", so both
        // snapshots go through the same change.
        if (name.ends_with(".state")) {
            std::string kept;
            std::istringstream lines(bytes);
            for (std::string line; std::getline(lines, line);)
                if (!line.starts_with("time ") && !line.starts_with("after ")) kept += line + "\n";
            bytes = kept;
        }
        files[name] = bytes;
    }
    return files;
}

// The files of the kept states only.
Files keptOf(const Files& files) {
    // Keeps only the entries under "backups/", the kept states and whatever else that folder
    // holds.
    Files kept;
    for (const auto& [name, bytes] : files)
        if (name.starts_with("backups/")) kept[name] = bytes;
    return kept;
}

// The version store of the base, empty when there is none.
std::string storeOf(const Files& files) {
    // Looks only at the top-level store of master.db, not at copies inside backups/.
    const auto it = files.find("master.db.versions");
    return it == files.end() ? std::string() : it->second;
}

// Kept states as they would be had their change not touched the version store.
Files withoutStore(const Files& kept) {
    // Files named ".versions" are dropped; .state files lose their lines starting with "versions";
    // every other file is copied byte for byte.
    Files out;
    for (const auto& [name, bytes] : kept) {
        if (name.ends_with(".versions")) continue;
        std::string text;
        std::istringstream lines(bytes);
        for (std::string line; std::getline(lines, line);)
            if (!line.starts_with("versions")) text += line + "\n";
        out[name] = name.ends_with(".state") ? text : bytes;
    }
    return out;
}

// One case of the failure-point test: a name for traces, a run, a preparation of the folder, and
// whether partial appends are allowed.
struct Operation {
    const char* name;
    // Runs the operation; returns whether it reported success. A failure must be reported with a
    // text for the player, which the operation puts in `shown`.
    std::function<bool(const TempDir&, std::string& shown)> run;
    // Defaults to the plain seed; cases that need another starting folder pass their own function,
    // often one that itself runs earlier operations.
    void (*prepare)(const TempDir&) = seed;
    // Appends may stop between records: the base may hold the old bytes and a prefix of whole
    // new records.
    bool appends = false;
};

// The names of the files whose bytes differ between two states, for short failure messages.
std::string differing(const Files& a, const Files& b) {
    // Space-separated names, so an empty result means equal snapshots. Example: a = {x:1, y:2}, b
    // = {x:1, z:3} gives "y z ": y differs in bytes and z exists only in b.
    std::string names;
    for (const auto& [name, bytes] : a)
        if (!b.count(name) || b.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : b)
        if (!a.count(name)) names += name + " ";
    return names;
}

// The shared run of the undo cases on master.db; the outcome's text is the message shown to the
// player.
bool undo(const TempDir& d, std::string& shown) {
    RestoreResult r = UndoLastChange(d.ws(), "master.db");
    shown = r.outcome.text;
    return r.outcome.done();
}

// Built once; each entry must succeed on a freshly prepared folder and change its snapshot, which
// the main test asserts before trying any failure.
const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"options write",
         [](const TempDir& d, std::string& shown) {
             // WriteOption reports only a bool, so the case supplies its own text to pass the
             // check that a failure is shown.
             bool ok = WriteOption(d.ws(), "defbase", "a.db");
             if (!ok) shown = "failed";
             return ok;
         }},
        {"options delete",
         [](const TempDir& d, std::string& shown) {
             bool ok = DeleteOption(d.ws(), "master.db");
             if (!ok) shown = "failed";
             return ok;
         }},
        {"import",
         [](const TempDir& d, std::string& shown) {
             // A relative path, so that the "imppath" it leaves is the same in every folder.
             ImportResult r = ImportLog(d.ws(), "master.db", "./game.log");
             // The import's status line is what the player sees, taken both on success and on
             // failure.
             shown = r.status;
             return r.outcome.kind == Outcome::Kind::Done;
         },
         seed, true},
        {"import after a cut append",
         [](const TempDir& d, std::string& shown) {
             // Same import as above, but the folder starts with a journal standing, so the run has
             // to deal with it before its own appends.
             ImportResult r = ImportLog(d.ws(), "master.db", "./game.log");
             shown = r.status;
             return r.outcome.kind == Outcome::Kind::Done;
         },
         [](const TempDir& d) {
             // A killed import left its last write cut: the journal holds the whole write.
             seed(d);
             // The journal header holds the offset the write starts at (the old size) and the
             // write's length, followed by the whole write.
             const std::string old = d.read("master.db");
             const std::string write = crlf(rec(kBoots));
             // Only the first 20 bytes of the write reached the base, leaving it cut in the middle
             // of a record.
             d.write("master.db", old + write.substr(0, 20));
             d.write("master.db.append", "ZIRUDERE-APPEND " + std::to_string(old.size()) + " " +
                                             std::to_string(write.size()) + "\n" + write);
         },
         true},
        // The log holds the base's first ring with one more line: only a completion, no append.
        {"import that completes a record",
         [](const TempDir& d, std::string& shown) {
             // A bare name, so that no option is written: only the base changes.
             ImportResult r = ImportLog(d.ws(), "master.db", "game.log");
             // A completion reports in its own status line, so that line is what is shown.
             shown = r.completedStatus;
             return r.outcome.kind == Outcome::Kind::Done && r.completed == 1;
         },
         [](const TempDir& d) {
             seed(d);
             // The ring with one more line is what makes the record count as a completion of the
             // base's first ring.
             d.write("game.log", crlf(test::cat({{""}, kRing, {test::cp("ИзменЯет силу на 1.")}, {""}})));
         }},
        {"log following",
         [](const TempDir& d, std::string& shown) {
             // Reads the shared log from its beginning, so one step sees all of it.
             LogFollower follower(d.ws(), "master.db", followedLog(), LogFollower::Start::Beginning);
             const FollowStep step = follower.step();
             shown = step.outcome.text;
             // Two records count as success: the helm and the boots, since the mail is already in
             // the base.
             return step.outcome.done() && step.added.size() == 2;
         },
         seed, true},
        {"manual addition",
         [](const TempDir& d, std::string& shown) {
             // Repairs report line by line; on failure the last report line is the text the player
             // sees.
             RepairResult r = AddItemByHand(d.ws(), "master.db", kHelm, true);
             if (r.outcome.failed()) shown = r.report.back();
             return !r.outcome.failed();
         },
         seed, true},
        {"comment",
         [](const TempDir& d, std::string& shown) {
             // The callback answers yes to whatever lines it is shown, so the run never stops at a
             // question.
             CommentResult r = AddComment(d.ws(), "master.db", "mail", cp("из клада"),
                                          [](const std::vector<std::string>&) { return Answer::Yes; });
             shown = r.outcome.text;
             return r.outcome.kind == Outcome::Kind::Done;
         }},
        {"comment correction",
         [](const TempDir& d, std::string& shown) {
             // Record 2 with its current lines; kMail.size() is the index at which the comment
             // line sits in those lines.
             CommentChange r = EditComment(d.ws(), "master.db", 2, test::cat({kMail, {cp("(из клада)")}}),
                                           kMail.size(), cp("из сундука"));
             shown = r.outcome.text;
             return r.outcome.done();
         },
         seedCommented},
        {"comment removal",
         [](const TempDir& d, std::string& shown) {
             CommentChange r =
                 RemoveComment(d.ws(), "master.db", 2, test::cat({kMail, {cp("(из клада)")}}), kMail.size());
             shown = r.outcome.text;
             return r.outcome.done();
         },
         seedCommented},
        {"duplicate removal",
         [](const TempDir& d, std::string& shown) {
             // On the plain seed the second ring is removed.
             RepairResult r = RemoveDuplicates(d.ws(), "master.db");
             if (r.outcome.failed()) shown = r.report.back();
             return !r.outcome.failed();
         }},
        {"wrong-line removal",
         [](const TempDir& d, std::string& shown) {
             RepairResult r = RemoveWrongLines(d.ws(), "master.db");
             if (r.outcome.failed()) shown = r.report.back();
             return !r.outcome.failed();
         }},
        {"base creation",
         [](const TempDir& d, std::string& shown) {
             // Creates a base that does not exist yet, so on failure the new file must not be left
             // behind.
             Outcome r = CreateBase(d.ws(), "new.db", FlagString::fromStored("10100"), true);
             shown = r.text;
             return r.done();
         }},
        {"rename",
         [](const TempDir& d, std::string& shown) {
             // A rename moves the base and its options; after a failure master.db must stay and
             // renamed.db must be absent.
             Outcome r = EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("11111"), true);
             shown = r.text;
             return r.done();
         }},
        {"saved search",
         [](const TempDir& d, std::string& shown) {
             // Replaces the seeded "rings" search with another query.
             Outcome r = SaveSearch(d.ws(), "rings", cp("слот~палец и хитролл>=2"));
             shown = r.text;
             return r.done();
         }},
        {"saved search removal",
         [](const TempDir& d, std::string& shown) {
             Outcome r = DeleteSavedSearch(d.ws(), "rings");
             shown = r.text;
             return r.done();
         }},
        {"import of a new version",
         [](const TempDir& d, std::string& shown) {
             ImportResult r = ImportLog(d.ws(), "master.db", "again.log");
             shown = r.status;
             return r.outcome.kind == Outcome::Kind::Done && r.versionsAdded == 1;
         },
         seedVersions, true},
        {"duplicate removal that keeps a copy as a version",
         [](const TempDir& d, std::string& shown) {
             // Unlike the plain duplicate removal, this case takes the outcome's text, since
             // success is judged by done() alone.
             RepairResult r = RemoveDuplicates(d.ws(), "master.db");
             shown = r.outcome.text;
             return r.outcome.done();
         },
         [](const TempDir& d) {
             seedVersions(d);
             // The third record differs from the first only in its fifth line, the case this
             // operation's name describes.
             std::vector<std::string> ring = kRing;
             ring[4] = cp("ИзменЯет хитролл на 3.");
             d.write("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(ring)})));
         }},
        {"undo of a duplicate removal that kept a copy as a version",
         [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seedVersions(d);
             std::vector<std::string> ring = kRing;
             ring[4] = cp("ИзменЯет хитролл на 3.");
             d.write("master.db", crlf(test::cat({rec(kRing), rec(kMail), rec(ring)})));
             // Preparations run without the failing file system, so these earlier steps take
             // effect and their results are not checked.
             RemoveDuplicates(d.ws(), "master.db");
         }},
        {"version deletion",
         [](const TempDir& d, std::string& shown) {
             // Number 1 is the single version the seed stored.
             Outcome r = DeleteVersion(d.ws(), "master.db", 1);
             shown = r.text;
             return r.done();
         },
         seedVersions},
        {"undo of an import of a new version",
         [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seedVersions(d);
             // The import is left in place so that the undo has a change with a version to take
             // back.
             ImportLog(d.ws(), "master.db", "again.log");
         }},
        {"undo of a rename of a base with versions",
         [](const TempDir& d, std::string& shown) {
             RestoreResult r = UndoLastChange(d.ws(), "renamed.db");
             shown = r.outcome.text;
             return r.outcome.done();
         },
         [](const TempDir& d) {
             seedVersions(d);
             // The rename moves a base that has a version store, so the undo must bring the store
             // back under the old name too.
             EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("11111"), true);
         }},
        {"undo of a duplicate removal", [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seed(d);
             RemoveDuplicates(d.ws(), "master.db");
         }},
        {"undo of an import", [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seed(d);
             ImportLog(d.ws(), "master.db", "./game.log");
         }},
        {"undo of an import after another program appended to the base",
         [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seed(d);
             ImportLog(d.ws(), "master.db", "./game.log");
             // The helm is appended straight to the file, outside the program, after the import's
             // state was kept.
             d.write("master.db", d.read("master.db") + crlf(rec(kHelm)));
         }},
        {"undo of an undo of an import", [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seed(d);
             ImportLog(d.ws(), "master.db", "./game.log");
             // The undo is itself a change, so this case takes it back.
             UndoLastChange(d.ws(), "master.db");
         }},
        {"undo of a comment with the base linked in",
         [](const TempDir& d, std::string& shown) { return undo(d, shown); },
         [](const TempDir& d) {
             seed(d);
             // The base lies in another folder, linked into the working folder.
             std::filesystem::create_directory(d.file("store"));
             std::filesystem::rename(d.file("master.db"), d.file("store/master.db"));
             std::filesystem::create_symlink(d.file("store/master.db"), d.file("master.db"));
             AddComment(d.ws(), "master.db", "mail", cp("из клада"),
                        [](const std::vector<std::string>&) { return Answer::Yes; });
         }},
        {"undo of a rename",
         [](const TempDir& d, std::string& shown) {
             RestoreResult r = UndoLastChange(d.ws(), "renamed.db");
             shown = r.outcome.text;
             return r.outcome.done();
         },
         [](const TempDir& d) {
             seed(d);
             EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("11111"), true);
         }},
        {"restore of an older state",
         [](const TempDir& d, std::string& shown) {
             // Takes the last listed state's number, or 0 when the list is empty, which then makes
             // the run report a failure instead of reading an empty list.
             const auto states = ListKeptStates(d.ws(), "master.db");
             RestoreResult r =
                 RestoreKeptState(d.ws(), "master.db", states.empty() ? 0 : states.back().number);
             shown = r.outcome.text;
             return r.outcome.done();
         },
         [](const TempDir& d) {
             seed(d);
             ImportLog(d.ws(), "master.db", "./game.log");
             RemoveDuplicates(d.ws(), "master.db");
         }},
        {"start-up writing the defaults",
         [](const TempDir& d, std::string& shown) {
             // No base.opt exists in this folder; the run counts as failed only when writing the
             // options failed.
             StartupResult r = RunStartup(d.ws(), "/home/player/");
             if (r.optionsWriteFailed) shown = "failed";
             return !r.optionsWriteFailed;
         },
         [](const TempDir& d) {
             // A folder with a base, an empty second base and an intro file but no options.
             d.write("intro", "hello");
             d.write("master.db", crlf(rec(kRing)));
             d.write("other.db", "");
         }},
        {"player's folder at its first start",
         [](const TempDir& d, std::string& shown) {
             // Works on a folder path rather than a workspace.
             Outcome r = MakePlayerFolder(d.path(), "/home/player/");
             shown = r.text;
             return r.done();
         },
         [](const TempDir& d) { d.write("intro", "hello"); }},
    };
    return ops;
}

// Whether `now` is `old` followed by whole records of what `complete` added.
bool isOldPlusWholeRecords(const std::string& old, const std::string& now, const std::string& complete) {
    if (now.compare(0, old.size(), old) != 0 && !(now.size() >= old.size())) return false;
    // The current base must be a prefix of the complete result; a base holding bytes the complete
    // one lacks fails here.
    if (complete.compare(0, now.size(), now) != 0) return false;
    // A base equal to the complete result passes.
    if (now.size() == complete.size()) return true;
    const std::string marker = "<<--VORN-->>\r\n";
    // A shorter base passes only when it is exactly the old length or ends on the marker line.
    // Example: old is 100 bytes and complete is 160 with two 30-byte records; 130 bytes ending on
    // the marker passes, 115 bytes does not.
    return now.size() == old.size() || (now.size() >= marker.size() &&
                                        now.compare(now.size() - marker.size(), marker.size(), marker) == 0);
}

} // namespace

TEST(CrashConsistency, EveryFailurePointLeavesOldOrNewFiles) {
    int points = 0;
    for (const auto& op : operations()) {
        SCOPED_TRACE(op.name);
        // A run without failures gives the before and after snapshots every failing run is judged
        // against.
        TempDir reference;
        op.prepare(reference);
        const Files before = snapshot(reference);
        std::string shown;
        ASSERT_TRUE(op.run(reference, shown)) << shown;
        const Files after = snapshot(reference);
        ASSERT_NE(before, after);

        // Not sticky fails only the k-th file-changing call; sticky fails the k-th and every later
        // one.
        for (bool sticky : {false, true}) {
            // k grows until a run where no call failed, meaning the operation made fewer than k
            // calls; that run must match the reference and ends the loop.
            for (int k = 1;; ++k) {
                SCOPED_TRACE(std::string(sticky ? "every call from " : "call ") + std::to_string(k) +
                             " fails");
                TempDir dir;
                op.prepare(dir);
                // Each failing run starts from its own freshly prepared folder.
                test::FailingFileSystem failing(k, sticky);
                bool ok;
                shown.clear();
                {
                    // The guard holds the failing file system only for the run; the snapshot below
                    // reads through the real one.
                    test::FileSystemGuard guard(&failing);
                    ok = op.run(dir, shown);
                }
                const Files now = snapshot(dir);
                if (!failing.failed()) {
                    EXPECT_TRUE(ok);
                    EXPECT_EQ(differing(now, after), "");
                    break;
                }
                // Counts every run where a call actually failed, across all cases and both modes.
                ++points;
                if (ok && !op.appends) {
                    // A failure the operation could ride over (a directory flush, say) must
                    // still leave the complete new state.
                    EXPECT_EQ(differing(now, after), "");
                    continue;
                }
                if (ok) {
                    // The import remembers the log's folder as a side matter: a failure there
                    // does not stop it, and the base must be complete.
                    EXPECT_EQ(now.at("master.db"), after.at("master.db"));
                    continue;
                }
                // A reported failure must come with text, which each run puts in `shown`.
                EXPECT_FALSE(shown.empty()) << "the failure is not shown";
                // A change that failed keeps no state; an import cut short may have appended
                // records, and then keeps the state before it.
                const Files kept = keptOf(now);
                // True when the folder holds the same kept states as before the run, that is, none
                // were added.
                const bool keptOld = differing(kept, keptOf(before)).empty();
                if (!op.appends)
                    EXPECT_TRUE(keptOld)
                        << "kept states of a change that failed: " << differing(kept, keptOf(before));
                else
                    // An import whose versions could not be written after its appends keeps the
                    // appends' state without the store.
                    EXPECT_TRUE(keptOld || differing(kept, keptOf(after)).empty() ||
                                (storeOf(now) == storeOf(before) &&
                                 differing(withoutStore(kept), withoutStore(keptOf(after))).empty()));
                // Each file must be old or new, except the appended base and, in appending cases,
                // the states judged above.
                for (const auto& [name, bytes] : now) {
                    SCOPED_TRACE(name);
                    auto b = before.find(name);
                    auto a = after.find(name);
                    // A file in neither snapshot is a scratch file the run left behind.
                    ASSERT_TRUE(b != before.end() || a != after.end()) << "scratch file left behind";
                    const bool isOld = b != before.end() && b->second == bytes;
                    const bool isNew = a != after.end() && a->second == bytes;
                    // Appending cases always have master.db in both snapshots, so both lookups
                    // hold.
                    if (op.appends && name == "master.db")
                        EXPECT_TRUE(isOldPlusWholeRecords(b->second, bytes, a->second));
                    else if (op.appends && name.starts_with("backups/") && name.ends_with(".state"))
                        continue; // told above
                    else
                        EXPECT_TRUE(isOld || isNew);
                    // While a journal stands, nothing is appended after its write.
                    if (name == "master.db.append") {
                        // The helm's first line stands for appended records: while the journal
                        // remains, none of them may be in the base.
                        EXPECT_EQ(now.at("master.db").find(kHelm[0]), std::string::npos);
                    }
                }
                // A file may vanish only when the successful run also removes it.
                for (const auto& [name, bytes] : before) {
                    if (!now.count(name)) {
                        EXPECT_EQ(after.count(name), 0u) << name << " lost";
                    }
                }
            }
        }
    }
    // Printed and recorded so the number of failure points shows in the test output.
    std::cout << "failure points tried: " << points << "\n";
    RecordProperty("failure_points", points);
    // More than 40 points makes sure the loops actually hit failures across the cases.
    EXPECT_GT(points, 40);
}

// A failed write names the cause of the call that failed, in the program's words: the one the
// system gave, whatever it was.
TEST(CrashConsistency, AFailedWriteNamesTheSystemCauseOfTheFailingCall) {
    // A case returns only the Outcome, since that is where the cause of a failed write is kept.
    struct Case {
        const char* name;
        std::function<Outcome(const TempDir&)> run;
    };
    const std::vector<Case> cases = {
        {"import", [](const TempDir& d) { return ImportLog(d.ws(), "master.db", "./game.log").outcome; }},
        {"log following",
         [](const TempDir& d) {
             return LogFollower(d.ws(), "master.db", "game.log", LogFollower::Start::Beginning)
                 .step()
                 .outcome;
         }},
        {"manual addition",
         [](const TempDir& d) { return AddItemByHand(d.ws(), "master.db", kHelm, true).outcome; }},
        {"comment",
         [](const TempDir& d) {
             return AddComment(d.ws(), "master.db", "mail", "x",
                               [](const std::vector<std::string>&) { return Answer::Yes; })
                 .outcome;
         }},
        {"duplicate removal", [](const TempDir& d) { return RemoveDuplicates(d.ws(), "master.db").outcome; }},
        {"wrong-line removal",
         [](const TempDir& d) { return RemoveWrongLines(d.ws(), "master.db").outcome; }},
        {"base creation",
         [](const TempDir& d) {
             return CreateBase(d.ws(), "new.db", FlagString::fromStored("10100"), true);
         }},
        {"rename",
         [](const TempDir& d) {
             return EditBase(d.ws(), "master.db", "renamed.db", FlagString::fromStored("11111"), true);
         }},
        {"option", [](const TempDir& d) { return SetOption(d.ws(), "clearlines", "100"); }},
        {"option removal", [](const TempDir& d) { return RemoveOption(d.ws(), "imppath"); }},
        {"saved search", [](const TempDir& d) { return SaveSearch(d.ws(), "mail", "kind=mail"); }},
        {"saved search removal", [](const TempDir& d) { return DeleteSavedSearch(d.ws(), "rings"); }},
    };
    for (const auto& c : cases) {
        // Three different system causes, so a cause the program always gives regardless of the
        // error does not pass.
        for (int error : {ENOSPC, EROFS, EIO}) {
            SCOPED_TRACE(std::string(c.name) + ", " + systemCauseText(error));
            TempDir dir;
            seed(dir);
            // Call 1 and every later call fail with the given error, so the first write already
            // fails.
            test::FailingFileSystem failing(1, true, error);
            Outcome outcome;
            {
                test::FileSystemGuard guard(&failing);
                outcome = c.run(dir);
            }
            // The outcome must be a failed write whose cause matches the system text for the
            // error.
            EXPECT_EQ(outcome.kind, Outcome::Kind::WriteFailed);
            EXPECT_NE(outcome.text, "");
            EXPECT_EQ(outcome.cause, systemCauseText(error));
            // The player sees the cause as a labelled line built from that text and ending with a
            // full stop.
            EXPECT_EQ(causeLine(outcome), cp("Причина: ") + systemCauseText(error) + ".");
        }
    }
}
