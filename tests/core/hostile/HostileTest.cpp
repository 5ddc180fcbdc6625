// SPDX-License-Identifier: GPL-3.0-or-later
// Logs, bases and options files that no game or player writes on purpose, but that a disk, a
// crashed client or a wrong file name can put in the program's way: binary data, NUL bytes, the
// old end-of-file byte 0x1A, lines of a megabyte, no line ends at all, only CRs, a directory, a
// device or a file that cannot be opened. Every operation must end (a watchdog aborts a test that
// hangs), and must do what the reading rules define: a line is the bytes up to LF with every CR
// dropped, cut to 255 bytes; a line beginning with 0x1A ends the file; a file that cannot be
// opened reads as empty; bytes are never converted or validated.
#include "core/texts/Texts.h"
#include "support/DefaultOptions.h"
#include "support/FailingFileSystem.h"
#include "support/RecordLines.h"
#include "support/TempDir.h"

#include "core/comments/Comments.h"
#include "core/import/ImportLog.h"
#include "core/repair/Repair.h"
#include "core/search/Search.h"
#include "core/startup/Rtf.h"
#include "core/startup/Startup.h"
#include "core/storage/Base.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Options.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace zd;
using namespace std::string_literals;
using zd::test::cat;
using zd::test::crlf;
using zd::test::FileSystemGuard;
using zd::test::rec;
using zd::test::TempDir;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Aborts the test program when the guarded operation runs longer than it may: a hang is a
// failure with a name, not a stuck test run.
class Watchdog {
public:
    explicit Watchdog(std::string what, int seconds = 20) : m_what(std::move(what)) {
        m_thread = std::thread([this, seconds] {
            std::unique_lock lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                std::fprintf(stderr, "%s did not end within %d s\n", m_what.c_str(), seconds);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::string m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

// The real file system, except that the named files cannot be read: opening one fails (as for a
// file without read permission; the tests run as root, so chmod cannot do it), or its reading
// breaks off with an I/O error after a number of bytes, as on a failing medium.
class BrokenReads : public FileSystem {
public:
    // Path and the bytes it gives before its reads fail; -1: it cannot be opened at all.
    explicit BrokenReads(std::map<std::string, long> paths) : m_paths(std::move(paths)) {}
    int open(const std::string& path, Open mode) override {
        auto it = m_paths.find(path);
        if (mode != Open::Read || it == m_paths.end()) return FileSystem::open(path, mode);
        if (it->second < 0) {
            errno = EACCES;
            noteError();
            return -1;
        }
        int fd = FileSystem::open(path, mode);
        if (fd >= 0) m_left[fd] = it->second;
        return fd;
    }
    long read(int fd, char* buf, std::size_t n) override {
        auto it = m_left.find(fd);
        if (it == m_left.end()) return FileSystem::read(fd, buf, n);
        if (it->second == 0) {
            errno = EIO;
            noteError();
            return -1;
        }
        long r = FileSystem::read(fd, buf, std::min<std::size_t>(n, static_cast<std::size_t>(it->second)));
        if (r > 0) it->second -= r;
        return r;
    }
    bool close(int fd) override {
        m_left.erase(fd);
        return FileSystem::close(fd);
    }

private:
    std::map<std::string, long> m_paths;
    std::map<int, long> m_left;
};

const std::string P = W("Предмет").str();
const std::string kMarker(kRecordMarker);
constexpr std::size_t kMegabyte = 1 << 20;

// An identification that no filter drops: six lines, the last one about a changed parameter.
std::vector<std::string> item(const std::string& name) {
    return {P + " '" + name + "'",           W(" это броня, эту вещь можно одеть на тело.").str(),
            W("Особые свойства: нет").str(), W("Вес: 1, стоимость: 10, уровень: 5.").str(),
            W("Прочность: 40.").str(),       W("ИзменЯет силу на 1.").str()};
}

std::string cut(const std::string& s) {
    return s.substr(0, kLineMax);
}

// Every byte value, 64 times over: LF splits it into lines of the other bytes, CR is dropped.
std::string binaryBytes() {
    std::string s;
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b)
            s += static_cast<char>(b);
    return s;
}

// The lines of binaryBytes() as read: bytes 0x00-0x09, then 63 times 0x0B-0xFF with 0x00-0x09
// (no CR), then 0x0B-0xFF.
std::vector<std::string> binaryLines() {
    auto run = [](int from, int to) {
        std::string s;
        for (int b = from; b <= to; ++b)
            if (b != '\r') s += static_cast<char>(b);
        return s;
    };
    std::vector<std::string> lines{run(0x00, 0x09)};
    for (int i = 0; i < 63; ++i)
        lines.push_back(run(0x0B, 0xFF) + run(0x00, 0x09));
    lines.push_back(run(0x0B, 0xFF));
    return lines;
}

std::string countText(std::uint64_t n) {
    return W("Всего описаний в базе: ").str() + std::to_string(n);
}

// ---------------------------------------------------------------------------------------------
// Logs

struct LogCase {
    const char* name;
    std::string log;
    Records appended; // the records the import must append, in order
};

std::vector<LogCase> logCases() {
    const auto one = item("one"), two = item("two");
    std::vector<std::string> withNul = {P + " 'nul\0byte'"s,
                                        W(" это броня,\0 эту вещь можно одеть на тело.").str(),
                                        W("Особые свойства: нет").str(),
                                        "\0"s,
                                        W("Прочность: 40.").str(),
                                        W("ИзменЯет силу на 1.\0").str()};
    std::vector<std::string> withEofByte = one;
    withEofByte[4] = W("Прочность: 4\x1a"
                       "0.")
                         .str();
    const std::string longWord(kMegabyte, '\xE6'); // "ж" a million times
    std::vector<std::string> longLine = one;
    longLine[1] += longWord;
    std::vector<std::string> cutLine = one;
    cutLine[1] = cut(longLine[1]);
    const std::string noLineEnd = P + " 'x'" + std::string(kMegabyte, 'x');
    const std::vector<std::string> colourHidden = {P + " '\x1b[1;31mc\x1b[0m'", "\x1b[1m<<--VORN-->>",
                                                   "\x1b[0m\x1a"
                                                   "tail\x1b[0m",
                                                   W("\x1b[0m это броня.").str()};
    const std::vector<std::string> colourKept = {P + " 'c'", colourHidden[1], colourHidden[2],
                                                 W(" это броня.").str()};
    return {
        {"every byte value, no identification", binaryBytes(), {}},
        {"empty log", "", {}},
        {"identification holding NUL bytes, stored as they came", crlf(withNul) + "\r\n", {withNul}},
        {"a line beginning with 0x1A ends the log", crlf(one) + "\r\n\x1a\r\n" + crlf(two), {one}},
        {"0x1A inside a line is an ordinary byte", crlf(withEofByte), {withEofByte}},
        {"a line of a megabyte is cut to 255 bytes, the next line read after it",
         crlf(longLine) + "\r\n" + crlf(two),
         {cutLine, two}},
        {"a megabyte without a line end joins the block before it",
         crlf(one) + std::string(kMegabyte, 'x'),
         {cat({one, {std::string(kLineMax, 'x')}})}},
        {"a whole log without a line end is one line", noLineEnd, {{cut(noLineEnd)}}},
        {"a megabyte of CRs is one empty line", std::string(kMegabyte, '\r'), {}},
        {"lines ended by lone CRs run together",
         P + " 'cr'\r" + W(" это броня.\rИзменЯет силу на 1.\r").str(),
         {{P + " 'cr'" + W(" это броня.ИзменЯет силу на 1.").str()}}},
        {"NUL bytes in place of line ends",
         crlf(one) + std::string(1000, '\0') + "\r\n\r\n" + crlf(two),
         {cat({one, {std::string(kLineMax, '\0')}}), two}},
        // Found by reading the import against the base format: colour stripping made the marker
        // line inside a record (two records, the second without a name) and a line that begins
        // with 0x1A (every record after it unread). Such lines keep their colour.
        {"colour sequences in front of a marker and of 0x1A", crlf(colourHidden), {colourKept}},
    };
}

TEST(HostileLog, ImportCutsWhatTheReadingRulesGive) {
    for (const auto& c : logCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = crlf(rec(item("known")));
        dir.write("test.db", base);
        dir.write("base.opt", crlf({"test.db = 11111"}));
        dir.write("game.log", c.log);
        ImportResult r;
        {
            Watchdog dog(c.name);
            r = ImportLog(dir.ws(), "test.db", dir.file("game.log"));
        }
        EXPECT_EQ(r.outcome.kind, Outcome::Kind::Done);
        EXPECT_EQ(r.added, c.appended.size());
        EXPECT_EQ(r.status(), W("Обновление базы завершено. Добавлено предметов: ").str() +
                                  std::to_string(c.appended.size()));
        std::string expected = base;
        for (const auto& record : c.appended)
            expected += crlf(rec(record));
        EXPECT_EQ(dir.read("test.db"), expected);
        EXPECT_EQ(r.countStatus, countText(1 + c.appended.size()));
        EXPECT_EQ(ReadOption(dir.ws(), "imppath"), dir.path() + "/");
        EXPECT_EQ(dir.read("game.log"), c.log);
    }
}

// A log path that names no file the import can read: a directory and a missing file are refused
// before anything changes; a file that exists but cannot be read (or never ends, as a device or a
// pipe) reads as empty.
TEST(HostileLog, PathsThatNameNoReadableFile) {
    struct Case {
        const char* name;
        std::string path;        // relative to the folder, or a full path
        bool refused;            // "Такого файла не существует!" and nothing changed
        bool unreadable = false; // the file exists but opening it for reading fails
        // Opening fails (no permission; a device, which would never end): said, nothing changed.
        bool saidUnreadable = false;
    };
    const std::vector<Case> cases = {
        {.name = "a directory", .path = "logs", .refused = true},
        {.name = "a directory given with its final slash", .path = "logs/", .refused = true},
        {.name = "the working folder itself, by an empty path", .path = "", .refused = true},
        {.name = "a missing file", .path = "logs/none.log", .refused = true},
        {.name = "a file that cannot be opened",
         .path = "logs/locked.log",
         .refused = false,
         .unreadable = true,
         .saidUnreadable = true},
        {.name = "a device that never ends",
         .path = "/dev/zero",
         .refused = false,
         .unreadable = false,
         .saidUnreadable = true},
        // A pipe is read to its end: one that nobody writes ends at once, and it has no folder to
        // remember.
        {.name = "a named pipe that nobody writes", .path = "logs/pipe", .refused = false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.file("logs"));
        dir.write("logs/locked.log", crlf(item("locked")));
        ASSERT_EQ(::mkfifo(dir.file("logs/pipe").c_str(), 0600), 0);
        const std::string options = crlf({"imppath = /old/", "test.db = 11111"});
        const std::string base = crlf(rec(item("known")));
        dir.write("base.opt", options);
        dir.write("test.db", base);
        const std::string path = c.path.starts_with("/") ? c.path : dir.path() + "/" + c.path;
        BrokenReads unreadable({{dir.file("logs/locked.log"), -1}});
        FileSystemGuard guard(c.unreadable ? &unreadable : nullptr);
        ImportResult r;
        {
            Watchdog dog(c.name);
            r = ImportLog(dir.ws(), "test.db", path);
        }
        EXPECT_EQ(dir.read("test.db"), base);
        EXPECT_EQ(r.added, 0u);
        if (c.refused) {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
            EXPECT_EQ(r.status(), W("Такого файла не существует!").str());
            EXPECT_EQ(r.countStatus, "");
            EXPECT_EQ(dir.read("base.opt"), options);
        } else if (c.saidUnreadable) {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
            EXPECT_EQ(r.status(), W("Не удалось прочитать журнал.").str());
            // The cause is the system's, in the program's words.
            EXPECT_NE(r.outcome.cause, "");
            EXPECT_EQ(dir.read("base.opt"), options);
        } else {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Done);
            EXPECT_EQ(r.status(), W("Обновление базы завершено. Добавлено предметов: 0").str());
            EXPECT_EQ(dir.read("base.opt"), options);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Bases

struct BaseCase {
    const char* name;
    std::string bytes;
    Records records;       // the records as the search and the count read them
    std::uint64_t markers; // what CountRecords counts
    std::string afterWrongLines;
    std::vector<std::string> wrongLinesReport;
    std::string afterDuplicates;
    std::vector<std::string> effectless; // the report of ListEffectlessItems
    std::string commentKeyword;          // AddComment with the note "x", answering Yes
    Outcome::Kind commentOutcome;
    std::string afterComment;
    // Text that the reading rules hide is not read: the rewrites refuse and change nothing.
    bool refused = false;
};

std::string allRight() {
    return W("Все познания в файле test.db \"правильные\".").str();
}
std::string removedLine(const std::string& line) {
    return W("Удалена строка: ").str() + '"' + line + '"';
}
std::string fromItem(const std::string& firstLineTail) {
    return W("   из предмета ").str() + firstLineTail;
}
std::string removedCount(int n) {
    return W("Удалено неправильных строк: ").str() + std::to_string(n);
}

std::vector<BaseCase> baseCases() {
    using O = Outcome::Kind;
    const auto a = item("a"), b = item("b");
    const std::vector<std::string> nul = {P + " 'n\0l'"s, W(" это\0броня").str(),
                                          W("ИзменЯет силу\0на 1.").str()};
    const std::string hidden = crlf(rec(a)) + "\x1a\r\n" + crlf(rec(b));
    std::vector<std::string> longLine = a;
    longLine[1] += std::string(kMegabyte, '\xE6');
    std::vector<std::string> cutLong = a;
    cutLong[1] = cut(longLine[1]);
    const std::string noLineEnd = P + " 'a'" + std::string(kMegabyte, 'x');
    const std::string noLineEndCut = cut(noLineEnd);
    const std::string crs(kMegabyte, '\r');
    const std::string binary = binaryBytes();
    const auto binLines = binaryLines();
    return {
        {"NUL bytes inside the lines",
         crlf(rec(nul)),
         {nul},
         1,
         crlf(rec(nul)),
         {allRight()},
         crlf(rec(nul)),
         cat({nul, {kMarker}}),
         "n",
         O::Done,
         crlf(cat({nul, {"(x)", kMarker}}))},
        {"a line beginning with 0x1A hides the records after it",
         hidden,
         {a},
         1,
         hidden,
         {rewriteFailedText("test.db")},
         hidden,
         {},
         "'b'",
         O::NothingFound,
         hidden,
         true},
        {"a line of a megabyte",
         crlf(rec(longLine)),
         {cutLong},
         1,
         crlf(rec(cutLong)),
         {allRight()},
         crlf(rec(cutLong)),
         {},
         "'a'",
         O::Done,
         crlf(cat({cutLong, {"(x)", kMarker}}))},
        {"a megabyte without a line end",
         noLineEnd,
         {{noLineEndCut}},
         0,
         "",
         {removedLine(noLineEndCut), fromItem(noLineEndCut.substr(noLineEndCut.find('\''))), removedCount(1)},
         crlf({noLineEndCut, kMarker}),
         {noLineEndCut},
         "'a'",
         O::Done,
         crlf({noLineEndCut, "(x)", kMarker})},
        {"a megabyte of CRs",
         crs,
         {{""}},
         0,
         "",
         {removedLine(""), fromItem(""), removedCount(1)},
         "",
         {},
         "a",
         O::NothingFound,
         crs},
        {"every byte value",
         binary,
         {binLines},
         0,
         crlf(rec(binLines)),
         {allRight()},
         crlf(rec(binLines)),
         {},
         "a",
         O::NothingFound,
         binary},
        {"empty", "", {}, 0, "", {allRight()}, "", {}, "a", O::NothingFound, ""},
    };
}

TEST(HostileBase, ReadersTakeWhatTheReadingRulesGive) {
    for (const auto& c : baseCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("test.db", c.bytes);
        Watchdog dog(c.name);
        EXPECT_EQ(CountRecords(dir.file("test.db")), countText(c.markers));
        Records shown;
        SearchResult r = RunSearch(dir.ws(), "test.db", SearchInput{},
                                   [&](const Record& rec) { shown.push_back(zd::test::toVector(rec)); });
        EXPECT_EQ(shown, c.records);
        EXPECT_EQ(r.found, c.records.size());
        EXPECT_EQ(ListEffectlessItems(dir.ws(), "test.db").reportLines(), c.effectless);
        EXPECT_EQ(dir.read("test.db"), c.bytes);
    }
}

TEST(HostileBase, RewritesWriteBackWhatWasRead) {
    for (const auto& c : baseCases()) {
        SCOPED_TRACE(c.name);
        {
            TempDir dir;
            dir.write("test.db", c.bytes);
            Watchdog dog(c.name);
            RepairResult r = RemoveWrongLines(dir.ws(), "test.db");
            EXPECT_EQ(r.outcome.failed(), c.refused);
            EXPECT_EQ(r.reportLines(), c.wrongLinesReport);
            EXPECT_EQ(dir.read("test.db"), c.afterWrongLines);
            EXPECT_EQ(dir.namesButKept(), std::vector<std::string>{"test.db"});
        }
        {
            TempDir dir;
            dir.write("test.db", c.bytes);
            Watchdog dog(c.name);
            RepairResult r = RemoveDuplicates(dir.ws(), "test.db");
            EXPECT_EQ(r.outcome.failed(), c.refused);
            EXPECT_EQ(r.reportLines(),
                      std::vector<std::string>{c.refused ? rewriteFailedText("test.db")
                                                         : W("В базе нету дубликатов.").str()});
            EXPECT_EQ(dir.read("test.db"), c.afterDuplicates);
            EXPECT_EQ(dir.namesButKept(), std::vector<std::string>{"test.db"});
        }
        {
            TempDir dir;
            dir.write("test.db", c.bytes);
            Watchdog dog(c.name);
            CommentResult r = AddComment(dir.ws(), "test.db", c.commentKeyword, "x",
                                         [](const std::vector<std::string>&) { return Answer::Yes; });
            EXPECT_EQ(r.outcome.kind, c.commentOutcome);
            EXPECT_EQ(dir.read("test.db"), c.afterComment);
            EXPECT_EQ(dir.namesButKept(), std::vector<std::string>{"test.db"});
        }
    }
}

// A base that cannot be read is no empty base, nor is one whose reading broke off a shorter one:
// no rewrite may put what was read in its place, and the operations that rewrite say that they
// could not. A directory in the place of a base is left alone the same way.
TEST(HostileBase, ABaseThatCannotBeReadWholeIsNeverRewritten) {
    enum class Shape { CannotOpen, BreaksOffPartWay, Directory };
    struct Case {
        const char* name;
        Shape shape;
    };
    const std::vector<Case> cases = {
        {"a base that cannot be opened", Shape::CannotOpen},
        {"a base whose reading breaks off after 100 bytes", Shape::BreaksOffPartWay},
        {"a directory in the place of the base", Shape::Directory},
    };
    // Something for every rewrite to change: a duplicate, and a record ending in a wrong line.
    const std::string base =
        crlf(cat({rec(item("a")), rec(item("a")), rec(cat({item("c"), {W("строка").str()}}))}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const bool directory = c.shape == Shape::Directory;
        const std::string stored = directory ? "test.db/inside" : "test.db";
        if (directory) std::filesystem::create_directory(dir.file("test.db"));
        dir.write(stored, base);
        auto unchanged = [&] {
            EXPECT_EQ(dir.read(stored), base);
            EXPECT_EQ(dir.namesButKept(), std::vector<std::string>{"test.db"});
        };
        BrokenReads broken({{dir.file("test.db"), c.shape == Shape::CannotOpen ? -1 : 100}});
        FileSystemGuard guard(directory ? nullptr : &broken);
        Watchdog dog(c.name);

        // The readers see what could be read: nothing, or the first lines of the first record.
        EXPECT_EQ(CountRecords(dir.file("test.db")), countText(0));
        Records shown;
        RunSearch(dir.ws(), "test.db", SearchInput{},
                  [&](const Record& r) { shown.push_back(zd::test::toVector(r)); });
        EXPECT_EQ(shown.size(), c.shape == Shape::BreaksOffPartWay ? 1u : 0u);
        for (const auto& r : shown)
            EXPECT_EQ(r[0], item("a")[0]);

        RepairResult wrong = RemoveWrongLines(dir.ws(), "test.db");
        EXPECT_TRUE(wrong.outcome.failed());
        EXPECT_EQ(wrong.reportLines().back(), rewriteFailedText("test.db"));
        unchanged();

        RepairResult dupes = RemoveDuplicates(dir.ws(), "test.db");
        EXPECT_TRUE(dupes.outcome.failed());
        EXPECT_EQ(dupes.reportLines().back(), rewriteFailedText("test.db"));
        unchanged();

        // The first record is offered (or nothing when nothing can be read); saying Yes must not
        // cost the records that were not read.
        CommentResult comment = AddComment(dir.ws(), "test.db", "'a'", "x",
                                           [](const std::vector<std::string>&) { return Answer::Yes; });
        EXPECT_EQ(comment.outcome.kind, c.shape == Shape::BreaksOffPartWay ? Outcome::Kind::WriteFailed
                                                                           : Outcome::Kind::NothingFound);
        unchanged();

        // The import cannot append to a directory; to a file it may write it appends, knowing no
        // first lines when it could read none.
        dir.write("game.log", crlf(item("b")));
        ImportResult imported = ImportLog(dir.ws(), "test.db", dir.file("game.log"));
        EXPECT_EQ(imported.outcome.kind, directory ? Outcome::Kind::WriteFailed : Outcome::Kind::Done);
        EXPECT_EQ(imported.added, directory ? 0u : 1u);
        EXPECT_EQ(dir.read(stored), directory ? base : base + crlf(rec(item("b"))));
    }
}

// ---------------------------------------------------------------------------------------------
// Options files

TEST(HostileOptions, OddLinesReadWriteAndDeleteByTheRules) {
    struct Case {
        const char* name;
        std::string file;
        std::string read;        // ReadOption("clearlines")
        std::string afterWrite;  // after WriteOption("clearlines", "9")
        std::string afterDelete; // after DeleteOption("clearlines")
        bool refused = false;    // the rewrites refuse: text after an end-of-file mark
    };
    const std::string mega(kMegabyte, 'x');
    const std::string megaCut = cut(mega) + "\r\n";
    const std::vector<Case> cases = {
        {"NUL bytes around the value", "clearlines = \0 7 \0\r\n"s, "7", "clearlines = 9 \r\n", ""},
        {"NUL bytes inside the value",
         "clearlines = 7\0"
         "7\r\n"s,
         "7\0"
         "7"s,
         "clearlines = 9 \r\n", ""},
        {"a line beginning with 0x1A hides the lines after it: the file is not rewritten",
         "a = 1\r\n\x1a\r\nclearlines = 7\r\n", "", "a = 1\r\n\x1a\r\nclearlines = 7\r\n",
         "a = 1\r\n\x1a\r\nclearlines = 7\r\n", true},
        {"0x1A inside a line is an ordinary byte",
         "clearlines = 7\x1a"
         "7\r\n",
         "7\x1a"
         "7",
         "clearlines = 9 \r\n", ""},
        {"a megabyte line before the key", mega + "\r\nclearlines = 7\r\n", "7",
         megaCut + "clearlines = 9 \r\n", megaCut},
        {"a megabyte value is read cut", "clearlines = " + mega, cut("clearlines = " + mega).substr(13),
         "clearlines = 9 \r\n", ""},
        {"only CRs", "\r\r\r", "", "\r\nclearlines = 9\r\n", "\r\n"},
        {"no line end", "clearlines = 7", "7", "clearlines = 9 \r\n", ""},
        {"lone CRs join the lines", "a = 1\rclearlines = 7\r", "",
         "a = 1clearlines = 7\r\nclearlines = 9\r\n", "a = 1clearlines = 7\r\n"},
        {"LF CR line ends: the CR after the last LF is one more empty line", "\n\rclearlines = 7\n\r", "7",
         "\r\nclearlines = 9 \r\n\r\n", "\r\n\r\n"},
        {"comment and tab separators, blank in front", "#clearlines = 1\r\n\tclearlines\t=\t7\t# seven\r\n",
         "7", "#clearlines = 1\r\nclearlines = 9 # seven\r\n",
         "#clearlines = 1\r\n\tclearlines\t=\t7\t# seven\r\n"},
        {"the key alone gives the key", "clearlines\r\n", "clearlines", "clearlines = 9 \r\n", ""},
        {"the key and equals signs only", "clearlines===\r\n", "==", "clearlines = 9 \r\n", ""},
        {"a longer key keeps its line", "clearlines2 = 5\r\nclearlines = 7\r\n", "7",
         "clearlines2 = 5\r\nclearlines = 9 \r\n", "clearlines2 = 5\r\n"},
        {"every byte value", binaryBytes(), "", crlf(binaryLines()) + "clearlines = 9\r\n",
         crlf(binaryLines())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Watchdog dog(c.name);
        dir.write("base.opt", c.file);
        EXPECT_EQ(ReadOption(dir.ws(), "clearlines"), c.read);
        EXPECT_EQ(WriteOption(dir.ws(), "clearlines", "9"), !c.refused);
        EXPECT_EQ(dir.read("base.opt"), c.afterWrite);
        dir.write("base.opt", c.file);
        EXPECT_EQ(DeleteOption(dir.ws(), "clearlines"), !c.refused);
        EXPECT_EQ(dir.read("base.opt"), c.afterDelete);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"base.opt"});
    }
}

// A value with line breaks (given on the command line, or a log path that holds one) is written up
// to its first break: what follows never becomes a line of the options file.
TEST(HostileOptions, AValueIsOneLine) {
    struct Case {
        const char* name;
        std::string value;
        std::string stored; // the value as read back
    };
    const std::vector<Case> cases = {
        {"another key's line after a LF", "/logs/\nmaster.db = 11111", "/logs/"},
        {"a CR LF in the middle", "/a/\r\n/b/", "/a/"},
        {"a lone CR at the end", "/a/\r", "/a/"},
        {"nothing before the break", "\r\n/b/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("base.opt", crlf({"master.db = 00000"}));
        EXPECT_TRUE(WriteOption(dir.ws(), "imppath", c.value));
        EXPECT_EQ(dir.read("base.opt"), crlf({"master.db = 00000", "imppath = " + c.stored}));
        EXPECT_EQ(ReadOption(dir.ws(), "master.db"), "00000");
        EXPECT_TRUE(WriteOption(dir.ws(), "master.db", c.value));
        EXPECT_EQ(dir.read("base.opt"), crlf({"master.db = " + c.stored + " ", "imppath = " + c.stored}));
    }
}

// An options file that exists but cannot be read whole is not replaced by the few lines known:
// a write or a deletion fails and leaves it as it was.
TEST(HostileOptions, AnOptionsFileThatCannotBeReadWholeIsNeverRewritten) {
    for (long readable : {-1L, 10L}) {
        SCOPED_TRACE(readable < 0 ? "cannot be opened" : "reading breaks off after 10 bytes");
        TempDir dir;
        const std::string options =
            crlf({"imppath = /logs/", "defbase = master.db", "master.db = 10101", "clearlines = 0"});
        dir.write("base.opt", options);
        BrokenReads broken({{dir.file("base.opt"), readable}});
        FileSystemGuard guard(&broken);
        EXPECT_FALSE(WriteOption(dir.ws(), "defbase", "other.db"));
        EXPECT_FALSE(DeleteOption(dir.ws(), "master.db"));
        EXPECT_FALSE(zd::test::WriteDefaultOptions(dir.ws(), "/home/"));
        EXPECT_EQ(dir.read("base.opt"), options);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"base.opt"});
    }
}

// The start-up on a folder whose options file has an odd shape: the line limit, the default base
// and its count as the rules read them, and the flags of a base that has none added (the rewrite
// writes back the lines as read).
TEST(HostileOptions, StartupReadsOddOptionsFiles) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::int32_t> lineLimit; // none: the conversion error stops the start-up
        std::string error;
        std::string defaultBase;
        std::string after;       // the options file afterwards
        bool notWritten = false; // the start-up could not write the flags and says so
    };
    const std::string flags = "master.db = 00000\r\n";
    const std::string mega(kMegabyte, 'x');
    const std::vector<Case> cases = {
        {.name = "NUL bytes around the numbers",
         .file = "clearlines = \0 12\0\r\ndefbase = master.db\0\r\n"s,
         .lineLimit = 12,
         .error = "",
         .defaultBase = "master.db",
         .after = "clearlines = \0 12\0\r\ndefbase = master.db\0\r\n"s + flags},
        {.name = "a hexadecimal line limit",
         .file = "clearlines = $1F\r\ndefbase = master.db\r\n",
         .lineLimit = 31,
         .error = "",
         .defaultBase = "master.db",
         .after = "clearlines = $1F\r\ndefbase = master.db\r\n" + flags},
        {.name = "no line limit",
         .file = "defbase = master.db\r\n",
         .lineLimit = std::nullopt,
         .error = "'' is not a valid integer value",
         .defaultBase = "",
         .after = "defbase = master.db\r\n"},
        {.name = "a line limit with letters after it",
         .file = "clearlines = 12abc\r\n",
         .lineLimit = std::nullopt,
         .error = "'12abc' is not a valid integer value",
         .defaultBase = "",
         .after = "clearlines = 12abc\r\n"},
        {.name = "a line limit beyond 32 bits",
         .file = "clearlines = 2147483648\r\n",
         .lineLimit = std::nullopt,
         .error = "'2147483648' is not a valid integer value",
         .defaultBase = "",
         .after = "clearlines = 2147483648\r\n"},
        {.name = "a line beginning with 0x1A hides the default base; the file is not rewritten",
         .file = "clearlines = 0\r\n\x1a\r\ndefbase = master.db\r\n",
         .lineLimit = 0,
         .error = "",
         .defaultBase = "",
         .after = "clearlines = 0\r\n\x1a\r\ndefbase = master.db\r\n",
         .notWritten = true},
        {.name = "a megabyte line among the options",
         .file = mega + "\r\nclearlines = 5\r\ndefbase = master.db\r\n",
         .lineLimit = 5,
         .error = "",
         .defaultBase = "master.db",
         .after = cut(mega) + "\r\nclearlines = 5\r\ndefbase = master.db\r\n" + flags},
        {.name = "only CRs",
         .file = "\r\r\r",
         .lineLimit = std::nullopt,
         .error = "'' is not a valid integer value",
         .defaultBase = "",
         .after = "\r\r\r"},
        {.name = "every byte value",
         .file = binaryBytes(),
         .lineLimit = std::nullopt,
         .error = "'' is not a valid integer value",
         .defaultBase = "",
         .after = binaryBytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Watchdog dog(c.name);
        dir.write("base.opt", c.file);
        dir.write("intro", "intro");
        dir.write("master.db", crlf(rec(item("a"))));
        StartupResult r = RunStartup(dir.ws(), "/home/player/");
        EXPECT_FALSE(r.optionsCreated);
        EXPECT_TRUE(r.introFound);
        if (c.lineLimit) {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Done);
            EXPECT_EQ(r.lineLimit, *c.lineLimit);
            EXPECT_EQ(r.defaultBase, c.defaultBase);
            EXPECT_EQ(r.countStatus, c.defaultBase.empty() ? W("Файл  не найден").str() : countText(1));
            EXPECT_EQ(r.bases, std::vector<std::string>{"master.db"});
            EXPECT_EQ(r.optionsWriteFailed, c.notWritten);
        } else {
            EXPECT_EQ(r.outcome.kind, Outcome::Kind::Refused);
            EXPECT_EQ(r.outcome.text, c.error);
        }
        EXPECT_EQ(dir.read("base.opt"), c.after);
        EXPECT_EQ(dir.read("master.db"), crlf(rec(item("a"))));
    }
}

// ---------------------------------------------------------------------------------------------
// Inputs the fuzz targets of tests/fuzz found faults with

// A UTF-8 log may hold overlong forms, which spell an ASCII byte in two or more bytes. Decoded,
// "\xC0\x8A" was a line end inside a line, and "\xE0\x80\x8D" a CR: every byte of such a form
// now reads as "?", as any malformed UTF-8 does.
TEST(FuzzFindings, OverlongUtf8IsNoLineEnd) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
        bool wellFormed = false;
    };
    const std::vector<Case> cases = {
        {.name = "LF in two bytes",
         .bytes = "a\xC0\x8A"
                  "b\nc",
         .lines = {"a??b", "c"}},
        {.name = "CR in three bytes",
         .bytes = "a\xE0\x80\x8D"
                  "b",
         .lines = {"a???b"}},
        {.name = "LF in four bytes",
         .bytes = "a\xF0\x80\x80\x8A"
                  "b",
         .lines = {"a????b"}},
        {.name = "NUL in two bytes",
         .bytes = "a\xC0\x80"
                  "b",
         .lines = {"a??b"}},
        {.name = "0x1A in two bytes at the start of a line",
         .bytes = "a\n\xC0\x9A"
                  "b\nc",
         .lines = {"a", "??b", "c"}},
        {.name = "the shortest forms stay letters",
         .bytes = "\xD0\x9F\xD0\xB5\xE2\x84\x96",
         .lines = {W("Пе№").str()},
         .wellFormed = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("log", c.bytes);
        LineReader in(dir.file("log"));
        in.setEncoding(LogEncoding::Utf8);
        std::vector<std::string> lines;
        std::string line;
        while (in.next(line))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        std::string converted;
        EXPECT_EQ(utf8ToCp1251(c.bytes, converted), c.wellFormed);
    }
}

// \uN of an RTF intro beyond U+FFFF, or a lone surrogate, gave bytes that are no UTF-8.
TEST(FuzzFindings, RtfUnicodeEscapesGiveValidUtf8) {
    struct Case {
        const char* rtf;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"{\\rtf1 \\u1055?}", "\xD0\x9F"},           // П
        {"{\\rtf1 \\u-1280?}", "\xEF\xAC\x80"},      // U+FB00, written negative as RTF does
        {"{\\rtf1 \\u128512?}", "\xF0\x9F\x98\x80"}, // beyond the Basic Multilingual Plane
        {"{\\rtf1 \\u105255?}", "\xF0\x99\xAC\xA7"}, // the value the fuzzer found
        {"{\\rtf1 \\u-10179?}", "\xEF\xBF\xBD"},     // a high surrogate alone
        {"{\\rtf1 \\u56832?}", "\xEF\xBF\xBD"},      // a low surrogate alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf);
        std::vector<RtfRun> runs = parseRtf(c.rtf);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, c.text);
    }
}

} // namespace
