// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log as it grows: blocks cut out of pieces written at any byte, in every encoding and
// line end the clients use, the log cut back or replaced, the position kept across restarts and
// kills; the base always ends as one import of the whole log leaves it.
#include "core/follow/LogFollower.h"
#include "core/follow/LogWatch.h"
#include "core/import/ImportLog.h"

#include "core/storage/FileSystem.h"
#include "core/storage/WriteLock.h"
#include "core/text/Cp1251.h"
#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace zd;
using namespace zd::test;
using Lines = std::vector<std::string>;

const std::string kBase = "master.db";
const std::string kLog = "game.log";
const std::string kEsc = "\x1b";

// A ring as the game identifies it (UTF-8; the log's encoding is chosen when it is written).
Lines ring(const std::string& keywords) {
    return {"Предмет '" + keywords + "'",
            " это броня, эту вещь можно одеть на палец.",
            "Особые свойства: нельзя_плохим",
            "Вес: 1, стоимость: 250, уровень: 12.",
            "Хранение этой вещи будет стоить 25 монет в день.",
            "Прочность: 40.",
            "ИзменЯет проворность на 1.",
            "ИзменЯет хитролл на 2.",
            "ИзменЯет армор класс на -5.",
            "Дает сопротивлЯемость к огню"};
}

Lines with(Lines block, std::size_t lineNo, const std::string& text) {
    block[lineNo - 1] = text;
    return block;
}

// Blocks of every kind the import tells apart, each followed by the line that ends it, between
// prompts and the game's other lines. `round` makes the items' names differ from round to round.
Lines gameLines(int round) {
    const std::string n = std::to_string(round);
    Lines out{"Вы видите кольцо " + n + "."};
    auto add = [&](const Lines& block, const std::string& end = "") {
        out.push_back("<120/120H 80/80M 100/100V>");
        out.insert(out.end(), block.begin(), block.end());
        out.push_back(end);
    };
    const Lines plain = ring("ring silver кольцо серебрЯное " + n);
    add(plain);
    add(plain); // the same identification again: a duplicate
    // Colour sequences on line 1: every line is stored without them. A line whose text after
    // its colour sequence begins with "Предмет" starts a block; a line of colour sequences only
    // ends one, as an empty line does.
    Lines coloured = ring(kEsc + "[1;33mring gold кольцо золотое " + n + kEsc + "[0m");
    add(with(ring("ring lead " + n), 1, kEsc + "[1;33mПредмет 'ring lead " + n + "'"), kEsc + "[0;37m");
    coloured[6] = kEsc + "[0;32mИзменЯет проворность на 2." + kEsc + "[0m";
    add(coloured, kEsc + "[0m" + kEsc + "[0;37m");
    // Colour only in later lines: stored as read.
    add(with(ring("ring iron кольцо железное " + n), 8,
             kEsc + "[1;31mИзменЯет хитролл на 3." + kEsc + "[0m"));
    // A last line beginning with "Вы" is not kept; one beginning with "Эту" drops the block.
    Lines said = ring("ring copper кольцо медное " + n);
    said.push_back("Вы чувствуете тепло.");
    add(said);
    Lines cannot = ring("ring bone кольцо костЯное " + n);
    cannot.push_back("Эту вещь нельзЯ продать.");
    add(cannot);
    // Five lines: dropped. A book and a runic item (flags 00000): dropped.
    add(Lines(plain.begin(), plain.begin() + 5));
    add(with(ring("book old книга " + n), 2, " это книга."));
    add(with(ring("ring rune кольцо рунное " + n), 3, "Особые свойства: рунное"));
    // Ended by a marker line, as a base imported as a log ends its records.
    add(ring("ring marked кольцо " + n), "<<--VORN-->>");
    // A longer word that begins with "Предмет" starts a block; one after a blank starts none.
    add(with(ring("x " + n), 1, "Предметы 'ring plural кольца " + n + "'"));
    out.push_back(" Предмет 'ring blank " + n + "'");
    // A line longer than 255 bytes inside a block.
    add(with(ring("ring long кольцо длинное " + n), 10, "Дает сопротивлЯемость к " + std::string(400, 'x')));
    out.push_back("<120/120H 80/80M 100/100V> ");
    return out;
}

struct LogFormat {
    const char* name;
    const char* encoding; // iconv's name; "UTF-8" keeps the text as it is
    const char* lineEnd;
};

std::string encode(const LogFormat& f, const Lines& lines) {
    std::string text;
    for (const auto& l : lines)
        text += l + f.lineEnd;
    return std::string(f.encoding) == "UTF-8" ? text : fromUtf8(f.encoding, text);
}

void append(const std::string& path, std::string_view bytes) {
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A working folder with "base.opt" and the base.
struct Folder {
    TempDir td;
    explicit Folder(const std::string& base = "") {
        td.write("base.opt", crlf({"defbase = master.db", kBase + " = 00000", "clearlines = 0"}));
        td.write(kBase, base);
    }
    std::string log() const { return td.file(kLog); }
    std::string base() const { return td.read(kBase); }
    LogFollower follower(LogFollower::Start start = LogFollower::Start::Beginning) const {
        return LogFollower(td.ws(), kBase, kLog, start);
    }
};

// The base that one import of the whole log gives, from the same starting base.
std::string importedBase(const std::string& log, const std::string& base = "") {
    Folder f(base);
    f.td.write(kLog, log);
    EXPECT_TRUE(ImportLog(f.td.ws(), kBase, f.log()).outcome.done());
    return f.base();
}

// Cuts of the text at random bytes: inside lines, inside UTF-8 letters and colour sequences.
std::vector<std::string> pieces(const std::string& text, std::uint32_t seed, std::size_t maxPiece) {
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min<std::size_t>(text.size() - at, 1 + rng() % maxPiece);
        out.push_back(text.substr(at, n));
        at += n;
    }
    return out;
}

const LogFormat kFormats[] = {
    {"Cp1251CrLf", "CP1251", "\r\n"}, {"Cp1251LfCr", "CP1251", "\n\r"}, {"Cp1251Lf", "CP1251", "\n"},
    {"Utf8CrLf", "UTF-8", "\r\n"},    {"Utf8LfCr", "UTF-8", "\n\r"},    {"Koi8rLf", "KOI8-R", "\n"},
};

class Formats : public ::testing::TestWithParam<LogFormat> {};

INSTANTIATE_TEST_SUITE_P(LogFollower, Formats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Pieces of every size, each followed by a step: the base equals one import of the whole log, and
// each record appeared in the step in which its ending line arrived, not before.
TEST_P(Formats, PiecesAtAnyByteGiveTheBaseOfOneImport) {
    const std::string log = encode(GetParam(), [] {
        Lines all;
        for (int round = 0; round < 2; ++round) {
            auto l = gameLines(round);
            all.insert(all.end(), l.begin(), l.end());
        }
        return all;
    }());
    const std::string expected = importedBase(log);
    ASSERT_NE(expected, "");
    // Pieces of one to three bytes, of up to a line, of up to several blocks.
    for (auto [seed, maxPiece] : {std::pair{1u, 3u}, {2u, 60u}, {3u, 300u}}) {
        {
            Folder f;
            f.td.write(kLog, "");
            auto follower = f.follower();
            ASSERT_TRUE(follower.check().done());
            std::string written;
            std::vector<std::string> added;
            for (const auto& piece : pieces(log, seed, maxPiece)) {
                append(f.log(), piece);
                written += piece;
                const FollowStep step = follower.step();
                ASSERT_TRUE(step.outcome.done()) << step.outcome.text;
                added.insert(added.end(), step.added.begin(), step.added.end());
                // A record never comes before its block's ending line: the base never holds more
                // than an import of what was written so far.
                if (maxPiece >= 300) {
                    ASSERT_LE(f.base().size(), importedBase(written).size());
                }
            }
            EXPECT_EQ(f.base(), expected) << "seed " << seed << " pieces up to " << maxPiece;
            EXPECT_EQ(follower.added(), added.size());
            // The first lines reported are those of the base's records, in order.
            std::string firstLines;
            for (const auto& a : added)
                firstLines += a + "\r\n";
            std::string baseFirst;
            bool atStart = true;
            std::size_t at = 0;
            const std::string base = f.base();
            while (at < base.size()) {
                const std::size_t end = base.find("\r\n", at);
                const std::string line = base.substr(at, end - at);
                if (atStart) baseFirst += line + "\r\n";
                atStart = line == "<<--VORN-->>";
                at = end + 2;
            }
            EXPECT_EQ(firstLines, baseFirst);
        }
    }
}

// A block whose ending line has not arrived waits, however much of it is there; so does a last
// line without its line end.
TEST(LogFollower, OpenBlockWaitsForTheLineThatEndsIt) {
    Folder f;
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const Lines block = ring("ring wait кольцо");
    f.td.write(kLog, "");
    auto follower = f.follower();
    append(f.log(), encode(cp1251, block));
    EXPECT_EQ(follower.step().added.size(), 0u);
    append(f.log(), "\r"); // half the empty line's end
    EXPECT_EQ(follower.step().added.size(), 0u);
    EXPECT_EQ(f.base(), "");
    append(f.log(), "\n");
    const FollowStep step = follower.step();
    ASSERT_EQ(step.added.size(), 1u);
    EXPECT_EQ(step.added[0], cp("Предмет 'ring wait кольцо'"));
    EXPECT_EQ(step.countStatus, cp("Всего описаний в базе: 1"));
    EXPECT_EQ(f.base(), importedBase(encode(cp1251, block) + "\r\n"));
}

// A log saved with colour: the name's colour stands before "Предмет", and the line after each
// identification holds only the colour reset. Every item comes, as its reset line arrives.
TEST(LogFollower, ColourLogKeepsEveryItem) {
    Folder f;
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    f.td.write(kLog, "");
    auto follower = f.follower();
    std::string written;
    for (const char* name : {"ring red", "ring green", "ring blue"}) {
        Lines block = ring(name);
        block[0] = kEsc + "[1;31m" + block[0] + kEsc + "[0;37m";
        const std::string text = encode(cp1251, block);
        append(f.log(), text);
        written += text;
        EXPECT_EQ(follower.step().added.size(), 0u);
        const std::string reset = encode(cp1251, {kEsc + "[0;37m"});
        append(f.log(), reset);
        written += reset;
        const FollowStep step = follower.step();
        ASSERT_EQ(step.added.size(), 1u);
        EXPECT_EQ(step.added[0], cp("Предмет '" + std::string(name) + "'"));
    }
    EXPECT_EQ(follower.added(), 3u);
    EXPECT_EQ(f.base(), importedBase(written));
}

// Game output between blocks is passed without a reader, but a line that the end-of-file mark
// begins stops the follower where it stops the import, however the pieces fall.
TEST(LogFollower, EndOfFileMarkStopsItAsItStopsTheImport) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const std::string before = encode(cp1251, cat({{"<100H>"}, ring("ring first кольцо"), {"", "<100H>"}}));
    const std::string after = encode(cp1251, cat({{"<100H>"}, ring("ring second кольцо"), {""}}));
    for (const std::string& mark : {std::string("\x1a\r\n"), std::string("<100H>\r\n\x1a\r\n")}) {
        Folder f;
        f.td.write(kLog, "");
        auto follower = f.follower();
        for (const std::string& piece : {before, mark, after}) {
            append(f.log(), piece);
            follower.step();
        }
        EXPECT_EQ(f.base(), importedBase(before + mark + after));
        EXPECT_EQ(follower.added(), 1u);
    }
}

// Following from the end passes what the log held already; from the start reads it.
TEST(LogFollower, StartsAtTheEndOrAtTheStart) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const std::string before = encode(cp1251, cat({ring("ring old кольцо"), {""}}));
    const std::string after = encode(cp1251, cat({ring("ring new кольцо"), {""}}));
    for (auto start : {LogFollower::Start::End, LogFollower::Start::Beginning}) {
        Folder f;
        f.td.write(kLog, before);
        auto follower = f.follower(start);
        follower.step();
        append(f.log(), after);
        follower.step();
        EXPECT_EQ(f.base(), importedBase(start == LogFollower::Start::End ? after : before + after));
    }
}

struct Renewal {
    const char* name;
    // Makes the log anew with `text`.
    void (*renew)(const std::string& path, const std::string& text);
};

void writeFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

const Renewal kRenewals[] = {
    // The client empties the log and writes on: shorter, or already longer than before.
    {"Truncated", [](const std::string& p, const std::string& t) { writeFile(p, t); }},
    {"TruncatedAndGrownPast",
     [](const std::string& p, const std::string& t) { writeFile(p, t + std::string(5000, '\n')); }},
    {"DeletedAndCreated",
     [](const std::string& p, const std::string& t) {
         std::remove(p.c_str());
         writeFile(p, t);
     }},
    {"ReplacedByRename",
     [](const std::string& p, const std::string& t) {
         writeFile(p + ".new", t);
         std::rename((p + ".new").c_str(), p.c_str());
     }},
};

class Renewals : public ::testing::TestWithParam<Renewal> {};
INSTANTIATE_TEST_SUITE_P(LogFollower, Renewals, ::testing::ValuesIn(kRenewals),
                         [](const auto& info) { return std::string(info.param.name); });

// A log made anew is read from its start: its blocks reach the base, the old ones are not read again.
TEST_P(Renewals, NewLogIsReadFromItsStart) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    Folder f;
    const std::string first = encode(cp1251, gameLines(1));
    const std::string second = encode(cp1251, cat({ring("ring fresh кольцо"), {""}}));
    f.td.write(kLog, "");
    auto follower = f.follower();
    append(f.log(), first);
    follower.step();
    const std::string afterFirst = f.base();
    ASSERT_EQ(afterFirst, importedBase(first));
    GetParam().renew(f.log(), second);
    const FollowStep step = follower.step();
    EXPECT_TRUE(step.restarted);
    ASSERT_EQ(step.added.size(), 1u);
    EXPECT_EQ(step.added[0], cp("Предмет 'ring fresh кольцо'"));
    EXPECT_EQ(f.base(), importedBase(first + second));
    // The renewed log goes on growing.
    append(f.log(), encode(cp1251, cat({ring("ring later кольцо"), {""}})));
    EXPECT_EQ(follower.step().added.size(), 1u);
}

// The log made anew while a block whose lines have all come waits for its ending line: the block
// is closed as the end of a file closes it, before the new log is read.
TEST_P(Renewals, WaitingBlockOfWholeLinesIsClosedFirst) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    Folder f;
    const std::string first = encode(cp1251, cat({{"<100H>"}, ring("ring last кольцо")}));
    const std::string second = encode(cp1251, cat({ring("ring fresh кольцо"), {""}}));
    f.td.write(kLog, "");
    auto follower = f.follower();
    append(f.log(), first);
    EXPECT_EQ(follower.step().added.size(), 0u);
    GetParam().renew(f.log(), second);
    const FollowStep step = follower.step();
    EXPECT_TRUE(step.restarted);
    EXPECT_EQ(step.added, (Lines{cp("Предмет 'ring last кольцо'"), cp("Предмет 'ring fresh кольцо'")}));
    // As two imports, the first log closed by its end.
    EXPECT_EQ(f.base(), importedBase(first + "\r\n" + second));
}

// Following stops, or the log is removed, while a block waits for its ending line. A block whose
// lines have all come is closed as at the end of a file. A half-written last line waits when
// following stops (the client may still write the rest), and is read as the import reads a last
// line when the log is gone for good.
TEST(LogFollower, WaitingBlockIsClosedWhenTheLogEnds) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const std::string whole = encode(cp1251, cat({{"<100H>"}, ring("ring end кольцо")}));
    const std::string half = whole + cp("ИзменЯет удачу");
    const std::string rest = cp(" на 1.") + "\r\n\r\n";
    struct Case {
        const char* name;
        std::string written;
        bool removed;
        bool closed;
    };
    const Case cases[] = {
        {.name = "StoppedWithWholeLines", .written = whole, .removed = false, .closed = true},
        {.name = "StoppedInsideALine", .written = half, .removed = false, .closed = false},
        {.name = "RemovedWithWholeLines", .written = whole, .removed = true, .closed = true},
        {.name = "RemovedInsideALine", .written = half, .removed = true, .closed = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        f.td.write(kLog, "");
        auto follower = f.follower();
        append(f.log(), c.written);
        EXPECT_EQ(follower.step().added.size(), 0u);
        FollowStep ended;
        if (c.removed) {
            std::remove(f.log().c_str());
            ended = follower.step();
        } else {
            ended = follower.finish();
        }
        EXPECT_TRUE(ended.outcome.done()) << ended.outcome.text;
        EXPECT_EQ(ended.added, c.closed ? Lines{cp("Предмет 'ring end кольцо'")} : Lines{});
        if (c.closed) {
            EXPECT_EQ(f.base(), importedBase(c.written));
            // Closed once: a later ending does not bring it back.
            EXPECT_EQ(follower.finish().added.size(), 0u);
            EXPECT_EQ(f.base(), importedBase(c.written));
            continue;
        }
        // The line is written to its end: the block comes whole, and once.
        EXPECT_EQ(f.base(), "");
        append(f.log(), rest);
        EXPECT_EQ(follower.step().added.size(), 1u);
        EXPECT_EQ(f.base(), importedBase(c.written + rest));
    }
    // A restart after a stop goes on after the closed block, not into it again.
    Folder f;
    f.td.write(kLog, "");
    {
        auto follower = f.follower();
        append(f.log(), whole);
        follower.step();
        EXPECT_EQ(follower.finish().added.size(), 1u);
    }
    append(f.log(), cp("ИзменЯет удачу на 1.") + "\r\n\r\n");
    auto again = f.follower(LogFollower::Start::End);
    EXPECT_EQ(again.step().added.size(), 0u);
    EXPECT_EQ(f.base(), importedBase(whole));
}

// Another program saves the base by a rename (it read the base before the follower's records
// went in, and adds a record of its own) right as the records reach the disk: the records go into
// the new file before the step reports them and the position moves on.
TEST(LogFollower, BaseSavedByRenameMeanwhileGetsTheRecordsAgain) {
    class SavedMeanwhile : public FileSystem {
    public:
        std::string base, saved;
        int saves = 0;
        bool sync(int fd) override {
            const bool ok = FileSystem::sync(fd);
            if (saves > 0 && holds(base, fd)) {
                --saves;
                const std::string other = base + ".other";
                FILE* out = std::fopen(other.c_str(), "wb");
                std::fwrite(saved.data(), 1, saved.size(), out);
                std::fclose(out);
                std::rename(other.c_str(), base.c_str());
            }
            return ok;
        }
    };
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const Lines known = ring("ring known кольцо"), theirs = ring("ring theirs кольцо");
    const std::string before = crlf(cps(cat({known, {"<<--VORN-->>"}})));
    const std::string withTheirs = crlf(cps(cat({known, {"<<--VORN-->>"}, theirs, {"<<--VORN-->>"}})));
    const std::string log =
        encode(cp1251, cat({ring("ring one кольцо"), {""}, ring("ring two кольцо"), {""}}));
    // Once: the second append holds. Every time: the step gives up, and the position stays.
    for (int saves : {1, 1000}) {
        SCOPED_TRACE(saves);
        Folder f(before);
        f.td.write(kLog, "");
        auto follower = f.follower();
        follower.step();
        append(f.log(), log);
        SavedMeanwhile racing;
        racing.base = f.td.file(kBase);
        racing.saved = withTheirs;
        racing.saves = saves;
        FollowStep step;
        {
            FileSystemGuard guard(&racing);
            step = follower.step();
        }
        if (saves == 1) {
            EXPECT_TRUE(step.outcome.done()) << step.outcome.text;
            EXPECT_EQ(step.added, (Lines{cp("Предмет 'ring one кольцо'"), cp("Предмет 'ring two кольцо'")}));
            EXPECT_EQ(follower.added(), 2u);
            EXPECT_EQ(f.base(), importedBase(log, withTheirs));
        } else {
            EXPECT_EQ(step.outcome.kind, Outcome::Kind::WriteFailed);
            EXPECT_EQ(step.added.size(), 0u);
            EXPECT_EQ(follower.added(), 0u);
            EXPECT_EQ(f.base(), withTheirs);
            // The blocks are read again at the next step, into the base as it now stands.
            const FollowStep next = follower.step();
            EXPECT_EQ(next.added.size(), 2u);
            EXPECT_EQ(f.base(), importedBase(log, withTheirs));
        }
    }
}

// A base linked into the folder from another one is the same file to every writer: while a
// program in the other folder changes it, the follower reads nothing and says the base is busy;
// then it appends, and nothing was passed.
TEST(LogFollower, WaitsForAWriterOfTheBaseInAnotherFolder) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    TempDir other;
    other.write("shared.db", "");
    Folder f;
    std::filesystem::remove(f.td.file(kBase));
    std::filesystem::create_symlink(other.file("shared.db"), f.td.file(kBase));
    f.td.write(kLog, "");
    auto follower = f.follower();
    follower.step();
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const WriteLock lock(other.ws(), other.file("shared.db"));
        char c = lock.held() ? 'y' : 'n';
        if (write(held[1], &c, 1) != 1) _exit(1);
        if (read(release[0], &c, 1) != 1) _exit(1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::string log = encode(cp1251, cat({ring("ring linked кольцо"), {""}}));
    append(f.log(), log);
    const FollowStep busy = follower.step();
    EXPECT_TRUE(busy.busy);
    EXPECT_EQ(busy.outcome.text, cp("Файлы папки сейчас изменяет другая программа. Повторите позже."));
    EXPECT_EQ(busy.added.size(), 0u);
    // Another base of the follower's folder is not held by it.
    EXPECT_TRUE(WriteLock(f.td.ws(), f.td.file("other.db"), 0).held());
    ASSERT_EQ(write(release[1], "x", 1), 1);
    int status = 0;
    waitpid(writer, &status, 0);
    const FollowStep step = follower.step();
    EXPECT_FALSE(step.busy);
    EXPECT_EQ(step.added, Lines{cp("Предмет 'ring linked кольцо'")});
    EXPECT_EQ(other.read("shared.db"), importedBase(log));
    for (int fd : {held[0], held[1], release[0], release[1]})
        close(fd);
}

// A log that cannot be read is said at the start and at every reading that fails, and once it can
// be read, following goes on from where it stood then: what was written meanwhile comes in.
TEST(LogFollower, UnreadableLogIsSaidAndNothingWrittenMeanwhileIsPassed) {
    class Unreadable : public FileSystem {
    public:
        std::string log;
        bool locked = true;
        int open(const std::string& path, Open mode) override {
            if (locked && mode == Open::Read && path == log) {
                errno = EACCES;
                noteError();
                return -1;
            }
            return FileSystem::open(path, mode);
        }
    };
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const std::string played = encode(cp1251, cat({ring("ring played кольцо"), {""}}));
    const std::string meanwhile = encode(cp1251, cat({ring("ring meanwhile кольцо"), {""}}));
    Folder f;
    f.td.write(kLog, played);
    Unreadable fs;
    fs.log = f.log();
    FileSystemGuard guard(&fs);
    auto follower = f.follower(LogFollower::Start::End);
    const std::string said =
        cp("Не удаётся прочитать журнал game.log: новые строки будут прочитаны, когда он станет доступен.");
    for (int reading = 0; reading < 2; ++reading) {
        const FollowStep step = follower.step();
        EXPECT_EQ(step.outcome.kind, Outcome::Kind::Refused);
        EXPECT_EQ(step.outcome.text, said);
        EXPECT_EQ(step.outcome.cause, systemCauseText(EACCES));
        append(f.log(), reading == 0 ? meanwhile : std::string());
    }
    fs.locked = false;
    const FollowStep step = follower.step();
    EXPECT_TRUE(step.outcome.done());
    EXPECT_EQ(step.added, Lines{cp("Предмет 'ring meanwhile кольцо'")});
    EXPECT_EQ(f.base(), importedBase(meanwhile));
}

// A log reached through a link that the player points at a new day's log ("ln -sfn day2.log
// current.log"): the new file is watched and read from its start.
TEST(LogFollower, LinkPointedAtANewLogIsFollowedThere) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    Folder f;
    f.td.write("day1.log", "");
    f.td.write("day2.log", "");
    std::filesystem::create_symlink("day1.log", f.td.file("current.log"));
    LogFollower follower(f.td.ws(), kBase, "current.log", LogFollower::Start::End);
    LogWatch watch(follower.logFile());
    follower.step();
    const std::string one = encode(cp1251, cat({ring("ring day one кольцо"), {""}}));
    append(f.td.file("day1.log"), one);
    EXPECT_TRUE(watch.drain());
    EXPECT_EQ(follower.step().added.size(), 1u);
    // Pointed elsewhere as ln -sfn does it: a new link renamed over the old one.
    std::filesystem::create_symlink("day2.log", f.td.file("current.tmp"));
    std::filesystem::rename(f.td.file("current.tmp"), f.td.file("current.log"));
    EXPECT_TRUE(watch.drain());
    const std::string two = encode(cp1251, cat({ring("ring day two кольцо"), {""}}));
    append(f.td.file("day2.log"), two);
    EXPECT_TRUE(watch.drain());
    const FollowStep step = follower.step();
    EXPECT_EQ(step.added, Lines{cp("Предмет 'ring day two кольцо'")});
    // The old day's log is no longer the log.
    append(f.td.file("day1.log"), encode(cp1251, cat({ring("ring late кольцо"), {""}})));
    EXPECT_FALSE(watch.drain());
    append(f.td.file("day2.log"), encode(cp1251, cat({ring("ring day two again кольцо"), {""}})));
    EXPECT_TRUE(watch.drain());
    EXPECT_EQ(follower.step().added.size(), 1u);
}

// Writes to the folder's other files (a chat log the client keeps beside the game log) do not wake
// the follower at all: the kernel does not report them.
TEST(LogFollower, WritesToOtherFilesOfTheFolderWakeNobody) {
    Folder f;
    f.td.write(kLog, "");
    f.td.write("chat.log", "");
    LogWatch watch(f.log());
    ASSERT_TRUE(watch.ok());
    EXPECT_EQ(watch.pollMs(), 0);
    for (int i = 0; i < 100; ++i)
        append(f.td.file("chat.log"), "<Вася> привет\r\n");
    pollfd ready{watch.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 0), 0);
    append(f.log(), "<100H>\r\n");
    EXPECT_EQ(poll(&ready, 1, 0), 1);
    EXPECT_TRUE(watch.drain());
}

// A readable log in a folder that cannot be listed (it can only be entered) is followed all the
// same: its own writes are watched, and a new file under its name is looked for now and then.
TEST(LogFollower, LogInAFolderThatCannotBeListedIsFollowed) {
    TempDir top;
    const std::string dir = top.file("locked");
    std::filesystem::create_directory(dir);
    const std::string log = dir + "/game.log";
    {
        FILE* out = std::fopen(log.c_str(), "wb");
        std::fclose(out);
    }
    // Entered and its log read by anyone, listed by nobody but root.
    ::chmod(log.c_str(), 0666);
    ::chmod(dir.c_str(), 0711);
    ::chmod(top.path().c_str(), 0755);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Another user, as the player is to a folder made by another account.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        LogWatch watch(log);
        char result[2] = {watch.pollMs() > 0 ? 'p' : 'n', 'n'};
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd >= 0 && write(fd, "x\n", 2) == 2) result[1] = watch.drain() ? 'w' : 'n';
        if (write(report[1], result, 2) != 2) _exit(1);
        _exit(0);
    }
    char result[2] = {0, 0};
    close(report[1]);
    ASSERT_EQ(read(report[0], result, 2), 2);
    close(report[0]);
    waitpid(child, nullptr, 0);
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    EXPECT_EQ(result[0], 'p'); // looked at now and then
    EXPECT_EQ(result[1], 'w'); // its writes reported
}

// A log that is gone for a while is waited for.
TEST(LogFollower, GoneLogIsWaitedFor) {
    const LogFormat cp1251{"", "CP1251", "\n"};
    Folder f;
    f.td.write(kLog, "");
    auto follower = f.follower();
    follower.step();
    std::remove(f.log().c_str());
    EXPECT_EQ(follower.step().added.size(), 0u);
    writeFile(f.log(), encode(cp1251, cat({ring("ring back кольцо"), {""}})));
    EXPECT_EQ(follower.step().added.size(), 1u);
}

// A restart goes on where the last one ended: items written while the program was closed come in,
// none twice; a log replaced or cut back meanwhile is read from its start.
TEST(LogFollower, RestartGoesOnFromTheRememberedPosition) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    const std::string a = encode(cp1251, gameLines(1)), b = encode(cp1251, gameLines(2)),
                      c = encode(cp1251, gameLines(3));
    Folder f;
    f.td.write(kLog, "");
    {
        auto follower = f.follower(LogFollower::Start::End);
        follower.step();
        append(f.log(), a);
        follower.step();
    }
    append(f.log(), b); // written while the program was closed
    {
        // Starting at the end is for a log never followed: this one goes on where it was left.
        auto follower = f.follower(LogFollower::Start::End);
        const FollowStep step = follower.step();
        EXPECT_FALSE(step.restarted);
        EXPECT_EQ(f.base(), importedBase(a + b));
        EXPECT_EQ(step.added.size(), 8u);
        EXPECT_EQ(step.added[1], cp("Предмет 'ring lead 2'"));
        EXPECT_EQ(step.added[2], cp("Предмет 'ring gold кольцо золотое 2'"));
    }
    // Replaced by a shorter log while closed, then by a longer one: read from the start.
    writeFile(f.log(), c);
    {
        auto follower = f.follower(LogFollower::Start::End);
        follower.step();
        EXPECT_EQ(f.base(), importedBase(a + b + c));
    }
    const std::string d = encode(cp1251, gameLines(4)) + std::string(3 * c.size(), '\n') +
                          encode(cp1251, cat({ring("ring after кольцо"), {""}}));
    writeFile(f.log(), d);
    {
        auto follower = f.follower(LogFollower::Start::End);
        EXPECT_EQ(follower.step().added.size(), 9u);
        EXPECT_EQ(f.base(), importedBase(a + b + c + d));
    }
}

// An import run meanwhile (a change of the base by somebody else) is seen before the next
// duplicate test.
TEST(LogFollower, SeesTheBaseChangedByAnImport) {
    const LogFormat cp1251{"", "CP1251", "\r\n"};
    Folder f;
    f.td.write(kLog, "");
    auto follower = f.follower();
    const std::string other = encode(cp1251, cat({ring("ring shared кольцо"), {""}}));
    f.td.write("other.log", other);
    ASSERT_EQ(ImportLog(f.td.ws(), kBase, f.td.file("other.log")).added, 1u);
    append(f.log(), other);
    EXPECT_EQ(follower.step().added.size(), 0u);
    EXPECT_EQ(f.base(), importedBase(other));
}

// A writer process appends the log in random pieces at its own pace while the follower waits for
// the system's reports: the base ends as one import of the whole log leaves it.
TEST(LogFollower, WriterProcessAndWatch) {
    const LogFormat fmt{"", "UTF-8", "\n\r"};
    Lines all;
    for (int round = 0; round < 20; ++round) {
        auto l = gameLines(round);
        all.insert(all.end(), l.begin(), l.end());
    }
    const std::string log = encode(fmt, all);
    Folder f;
    f.td.write(kLog, "");
    auto follower = f.follower();
    LogWatch watch(f.log());
    ASSERT_TRUE(watch.ok());
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(done[0]);
        const int fd = open(f.log().c_str(), O_WRONLY | O_APPEND);
        for (const auto& piece : pieces(log, 7, 200)) {
            if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) _exit(1);
            usleep(200);
        }
        close(fd);
        _exit(0);
    }
    close(done[1]);
    // The writer's end of the pipe closes when it exits: the last reports are read, and a last step.
    for (;;) {
        const auto woke = watch.wait(done[0]);
        ASSERT_NE(woke, LogWatch::Woke::Failed);
        ASSERT_TRUE(follower.step().outcome.done());
        if (woke == LogWatch::Woke::Other) break;
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(done[0]);
    follower.step();
    EXPECT_EQ(f.base(), importedBase(log));
}

// The follower killed at random moments and started again: no item lost, none twice.
TEST(LogFollower, KilledAtRandomMomentsLosesNothingAndDoublesNothing) {
    const LogFormat fmt{"", "CP1251", "\r\n"};
    Lines all;
    for (int round = 0; round < 40; ++round) {
        auto l = gameLines(round);
        all.insert(all.end(), l.begin(), l.end());
    }
    const std::string log = encode(fmt, all);
    Folder f;
    f.td.write(kLog, "");
    std::mt19937 rng(11);
    // The first follower reads from the start and remembers it; the others go on where it was left.
    { LogFollower(f.td.ws(), kBase, kLog, LogFollower::Start::Beginning).step(); }
    auto startFollower = [&] {
        const pid_t pid = fork();
        if (pid == 0) {
            LogFollower follower(f.td.ws(), kBase, kLog, LogFollower::Start::End);
            for (;;)
                follower.step();
        }
        return pid;
    };
    pid_t follower = startFollower();
    for (const auto& piece : pieces(log, 5, 400)) {
        append(f.log(), piece);
        if (rng() % 8 == 0) {
            usleep(rng() % 3000);
            kill(follower, SIGKILL);
            waitpid(follower, nullptr, 0);
            follower = startFollower();
        }
    }
    usleep(20000);
    kill(follower, SIGKILL);
    waitpid(follower, nullptr, 0);
    // A last follower reads what the killed ones left.
    LogFollower last(f.td.ws(), kBase, kLog, LogFollower::Start::End);
    last.step();
    EXPECT_EQ(f.base(), importedBase(log));
}

} // namespace
