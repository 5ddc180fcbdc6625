// SPDX-License-Identifier: GPL-3.0-or-later
// zirudere-cli killed with SIGKILL at random moments during a large import, duplicate removal and
// comment: the base must always be whole. The rewrites leave it old or new; the import leaves the
// old base followed by whole records: a write that the kernel cut short when the program was
// killed is completed from its journal by the next program that opens the folder.
#include "support/TempDir.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using zd::test::TempDir;

namespace {

const std::string kMarker = "<<--VORN-->>\r\n";

// "Предмет" in Windows-1251.
const std::string kPredmet = "\xCF\xF0\xE5\xE4\xEC\xE5\xF2";

std::string record(int i, int variant) {
    std::string r = kPredmet + " 'item" + std::to_string(i) + " thing'\r\n";
    r += " kind line " + std::to_string(variant) + "\r\n";
    r += "properties\r\nweight " + std::to_string(i % 50) + "\r\n";
    for (int k = 0; k < 6; ++k)
        r += "property line " + std::to_string(k) + " of item " + std::to_string(i) + "\r\n";
    return r;
}

// Starts the CLI in `dir` with `args`, stdout and stderr to /dev/null; returns its pid.
pid_t start(const TempDir& dir, const std::vector<std::string>& args) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<std::string> all = {ZIRUDERE_CLI, "-C", dir.path()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct Scenario {
    const char* name;
    std::vector<std::string> args;
    bool appends;
};

} // namespace

TEST(KilledMidWay, BaseIsAlwaysWhole) {
    // A base of 12 000 records with duplicates, and a log holding 12 000 blocks of new items.
    std::string base, log;
    for (int i = 0; i < 12000; ++i)
        base += record(i % 9000, i) + kMarker;
    for (int i = 0; i < 12000; ++i)
        log += "\r\nsome game output\r\n" + record(100000 + i, 0) + "\r\n";
    TempDir source;
    source.write("master.db", base);
    source.write("game.log", log);
    source.write("base.opt", "defbase = master.db\r\nmaster.db = 11111\r\nclearlines = 0\r\n");

    const std::vector<Scenario> scenarios = {
        {.name = "import", .args = {"import", source.file("game.log")}, .appends = true},
        {.name = "duplicate removal", .args = {"dedupe"}, .appends = false},
        {.name = "comment on the last record",
         .args = {"comment", "-k", "item8999", "-n", "note", "--answers", "y"},
         .appends = false},
    };
    std::mt19937 rng(20261213);
    int kills = 0;
    for (const auto& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The outcome of an undisturbed run, and how long it takes.
        TempDir done;
        done.write("master.db", base);
        done.write("base.opt", source.read("base.opt"));
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(finish(start(done, s.args)), 0);
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
                .count();
        const std::string after = done.read("master.db");
        ASSERT_NE(after, base);

        int untouched = 0, partial = 0, complete = 0, cut = 0;
        for (int run = 0; run < 100; ++run) {
            TempDir dir;
            dir.write("master.db", base);
            dir.write("base.opt", source.read("base.opt"));
            pid_t pid = start(dir, s.args);
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::uniform_int_distribution<long>(0, micros + micros / 5)(rng)));
            ::kill(pid, SIGKILL);
            finish(pid);
            ++kills;
            std::string now = dir.read("master.db");
            if (s.appends) {
                // The next program to open the folder completes a write that the kill left cut.
                const std::string left = now;
                finish(start(dir, {"count"}));
                now = dir.read("master.db");
                if (now != left) ++cut;
                ASSERT_FALSE(dir.exists("master.db.append")) << "run " << run << ": the journal stayed";
            }
            if (now == base)
                ++untouched;
            else if (now == after)
                ++complete;
            else
                ++partial;
            if (s.appends) {
                ASSERT_EQ(now.compare(0, base.size(), base), 0)
                    << "run " << run << ": the old records changed";
                ASSERT_EQ(after.compare(0, now.size(), now), 0)
                    << "run " << run << ": not what the import writes";
                ASSERT_TRUE(now.size() == base.size() ||
                            now.compare(now.size() - kMarker.size(), kMarker.size(), kMarker) == 0)
                    << "run " << run << ": half a record, ending "
                    << ::testing::PrintToString(now.substr(now.size() > 120 ? now.size() - 120 : 0));
            } else {
                ASSERT_TRUE(now == base || now == after)
                    << "run " << run << ": neither the old nor the new base";
            }
        }
        std::cout << s.name << ": " << untouched << " old, " << partial << " part-way, " << complete
                  << " new";
        if (s.appends) std::cout << ", " << cut << " cut writes completed at the next start";
        std::cout << "\n";
    }
    RecordProperty("kills", kills);
    std::cout << "kills: " << kills << "\n";
}
