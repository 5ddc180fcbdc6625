// SPDX-License-Identifier: GPL-3.0-or-later
// The command-line front run as a player's script runs it: a real process on a real folder,
// reading its standard output, standard error and exit status.
#include "support/PageData.h"
#include "support/TempDir.h"

#include "core/text/Cp1251.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zd;
using zd::test::crlf;
using zd::test::rec;
using zd::test::TempDir;

namespace {

struct CliRun {
    int status = -1;
    std::string out, err;
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A shell script run to its end through bash: its standard output and exit status.
CliRun bashScript(const std::string& script, const std::string& prefix = "") {
    CliRun r;
    FILE* p = ::popen((prefix + "bash -c " + quote(script)).c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

CliRun cli(const TempDir& dir, const std::vector<std::string>& args, const std::string& input = "") {
    std::string cmd = std::string(ZIRUDERE_CLI) + " -C " + quote(dir.path());
    for (const auto& a : args)
        cmd += " " + quote(a);
    // Beside the folder, not in it, and named after it: tests run in parallel.
    std::string inFile = dir.path() + ".stdin";
    {
        std::ofstream in(inFile, std::ios::binary);
        in << input;
    }
    std::string errFile = dir.path() + ".stderr";
    cmd += " <" + quote(inFile) + " 2>" + quote(errFile);
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream err(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(inFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

const std::vector<std::string> kRing = {
    "Предмет 'ring silver кольцо серебрЯное'", " это броня, эту вещь можно одеть на палец.",
    "Особые свойства: волшебное", "Вес: 1, стоимость: 250, уровень: 12.", "ИзменЯет хитролл на 2."};
const std::vector<std::string> kHelm = {"Предмет 'helm iron шлем железный'",
                                        " это броня, эту вещь можно одеть на голову.",
                                        "Особые свойства: нет",
                                        "Вес: 6, стоимость: 150, уровень: 5.",
                                        "Прочность: 80.",
                                        "ИзменЯет здоровье на 10."};
const std::vector<std::string> kMail = {
    "Предмет 'mail chain кольчуга'", " это броня, эту вещь можно одеть на тело.",
    "Особые свойства: нет",          "Вес: 15, стоимость: 400, уровень: 8.",
    "ИзменЯет армор класс на -12.",  "Толщина этой вещи ->*:*:::::"};

// A base written in Windows-1251 from UTF-8 lines.
std::string base(std::initializer_list<std::vector<std::string>> records) {
    std::string out;
    for (const auto& r : records) {
        std::string bytes;
        for (const auto& line : rec(r)) {
            std::string l;
            utf8ToCp1251(line, l);
            bytes += l + "\r\n";
        }
        out += bytes;
    }
    return out;
}

} // namespace

TEST(Cli, PreparesTheFolderAndCounts) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    dir.write("other.DB", "");
    CliRun r = cli(dir, {"count"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Всего описаний в базе: 2\n");
    // The start-up bookkeeping: default options, and flags for every base.
    EXPECT_NE(dir.read("base.opt").find("defbase = master.db\r\n"), std::string::npos);
    EXPECT_NE(dir.read("base.opt").find("other.DB = 00000"), std::string::npos);

    r = cli(dir, {"bases"});
    EXPECT_EQ(r.out, "master.db 00000 *\nother.DB 00000\n");
    r = cli(dir, {"-b", "other.DB", "count"});
    EXPECT_EQ(r.out, "Всего описаний в базе: 0\n");
}

TEST(Cli, OptionsGetSetDeleteInUtf8AndRaw) {
    TempDir dir;
    EXPECT_EQ(cli(dir, {"option", "set", "note", "кольцо"}).status, 0);
    EXPECT_EQ(cli(dir, {"option", "get", "note"}).out, "кольцо\n");
    EXPECT_NE(dir.read("base.opt").find(W("note = кольцо").str()), std::string::npos);
    EXPECT_EQ(cli(dir, {"--raw", "option", "get", "note"}).out, W("кольцо").str() + "\n");
    EXPECT_EQ(cli(dir, {"option", "delete", "note"}).status, 0);
    EXPECT_EQ(cli(dir, {"option", "get", "note"}).out, "\n");
    // A character Windows-1251 lacks cannot be stored: bad usage.
    EXPECT_EQ(cli(dir, {"option", "set", "note", "☺"}).status, 2);
}

TEST(Cli, SearchPrintsRecordsAndItsStatus) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    CliRun r = cli(dir, {"search", "-k", "кольцо"});
    EXPECT_EQ(r.status, 0);
    std::string expected;
    for (const auto& l : kRing)
        expected += l + "\n";
    expected += "<--==-->\nПоиск завершен. Найдено предметов: 1\n";
    EXPECT_EQ(r.out, expected);

    r = cli(dir, {"search", "-t", "тело", "--thickness", "*:*:::::", "--param", "AC"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("кольчуга"), std::string::npos);
    EXPECT_EQ(r.out.find("ring"), std::string::npos);

    r = cli(dir, {"search", "-k", "sword"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Поиск завершен. Совпадений нет\n");

    r = cli(dir, {"search", "--min", "abc"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "'abc' is not a valid integer value.\n");

    r = cli(dir, {"--color", "always", "search", "-k", "ring"});
    EXPECT_NE(r.out.find("\x1b[1;31mПредмет 'ring"), std::string::npos);
    EXPECT_NE(r.out.find("\x1b[1;32mИзменЯет хитролл"), std::string::npos);

    EXPECT_EQ(cli(dir, {"search", "--param", "нет такого"}).status, 2);
}

TEST(Cli, ImportAddsNewItemsAndRefusesAMissingLog) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    std::string log = "\r\n";
    for (const auto& l : kMail)
        log += l + "\r\n";
    log += "\r\n";
    std::string cp;
    utf8ToCp1251(log, cp);
    dir.write("game.log", cp);
    CliRun r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 1\nВсего описаний в базе: 2\n");
    r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 2\n");
    // A UTF-8 log, detected or named.
    std::string utf8Log = "\r\n";
    for (const auto& l : kHelm)
        utf8Log += l + "\r\n";
    dir.write("utf8.log", utf8Log);
    r = cli(dir, {"import", "--encoding", "cp1251", dir.file("utf8.log")});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 2\n");
    r = cli(dir, {"import", dir.file("utf8.log"), "--encoding", "utf-8"});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 1\nВсего описаний в базе: 3\n");
    EXPECT_EQ(cli(dir, {"import", "--encoding", "latin1", dir.file("utf8.log")}).status, 2);
    r = cli(dir, {"import", dir.file("none.log")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Такого файла не существует!\n");
}

// A record stored cut while the client was still writing its log is completed by the whole
// identification; the line that says so stands between the end text and the count.
TEST(Cli, ImportCompletesACutRecord) {
    TempDir dir;
    const std::vector<std::string> cut(kHelm.begin(), kHelm.begin() + 3);
    dir.write("master.db", base({cut, kRing}));
    std::string log = "\r\n";
    for (const auto& l : kHelm)
        log += l + "\r\n";
    std::string cp;
    utf8ToCp1251(log, cp);
    dir.write("game.log", cp);
    CliRun r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nДополнено описаний: 1\n"
                     "Всего описаний в базе: 2\n");
    EXPECT_EQ(dir.read("master.db"), base({kHelm, kRing}));
    r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 2\n");
}

TEST(Cli, ImportOfALogInTwoEncodingsSaysSoAfterTheEndText) {
    // A client update switched the log from Windows-1251 to UTF-8 part-way.
    TempDir dir;
    dir.write("master.db", base({kRing}));
    std::string cpPart = "\r\n", utf8Part = "\r\n";
    for (const auto& l : kMail)
        cpPart += l + "\r\n";
    for (const auto& l : kHelm)
        utf8Part += l + "\r\n";
    dir.write("game.log", test::fromUtf8("CP1251", cpPart) + utf8Part);
    CliRun r = cli(dir, {"import", dir.file("game.log")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Обновление базы завершено. Добавлено предметов: 2\n"
              "Лог записан в разных кодировках: строки в UTF-8 и в Windows-1251 прочитаны каждая в своей.\n"
              "Всего описаний в базе: 3\n");
}

TEST(Cli, CommentWithScriptedAnswers) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    // Both records hold "Предмет" in their first line: no to the first, yes to the second.
    CliRun r = cli(dir, {"comment", "-k", "Предмет", "-n", "из клада", "--answers", "нд"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Это предмет, к которому необходимо добавить примечание?"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "Примечание добавлено.\n");
    std::vector<std::string> mail = kMail;
    mail.push_back("(из клада)");
    EXPECT_EQ(dir.read("master.db"), base({kRing, mail}));

    const std::string before = dir.read("master.db");
    r = cli(dir, {"comment", "-k", "Предмет", "-n", "x", "--answers", "n"}); // the answers run out: cancel
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("master.db"), before);
    EXPECT_FALSE(dir.exists("commtemp"));
}

TEST(Cli, RepairCommands) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail, kRing}));
    CliRun r = cli(dir, {"dedupe"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Удаляем: " + kRing[0] + "\nУдалено дубликатов: 1\nВсего описаний в базе: 2\n");

    r = cli(dir, {"add-item"}, "Предмет 'stone камень'\nпросто камень\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Предмет 'stone камень'\n");
    r = cli(dir, {"effectless"});
    EXPECT_EQ(r.out, "Предмет 'stone камень'\nпросто камень\n<<--VORN-->>\n");
    r = cli(dir, {"wrong-lines"});
    EXPECT_EQ(r.out, "Удалена строка: \"просто камень\"\n   из предмета 'stone камень'\n"
                     "Удалена строка: \"Предмет 'stone камень'\"\n   из предмета 'stone камень'\n"
                     "Удалено неправильных строк: 2\n");
}

TEST(Cli, CreateAndEditBases) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    EXPECT_EQ(cli(dir, {"create", "new.db", "--flags", "10100"}).status, 0);
    EXPECT_EQ(cli(dir, {"-b", "new.db", "flags"}).out, "10100\n");
    CliRun r = cli(dir, {"create", "new.db"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Такой файл уже существует!\n");
    EXPECT_EQ(cli(dir, {"create", "x.db", "--flags", "12"}).status, 2);

    EXPECT_EQ(cli(dir, {"flags", "--set", "11111", "--rename", "main.db"}).status, 0);
    EXPECT_FALSE(dir.exists("master.db"));
    EXPECT_EQ(dir.read("main.db"), base({kRing}));
    EXPECT_EQ(cli(dir, {"bases"}).out, "main.db 11111 *\nnew.db 10100\n");
}

TEST(Cli, NamesThatLeaveTheFolderAreRefusedEverywhere) {
    // A base is a file of the working folder: no entry point may read or rewrite a file beside it.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string options; // base.opt's defbase line, when the name comes from there
    };
    const std::vector<Case> cases = {
        {"create", {"create", "../outside/new.db"}, ""},
        {"create with a backslash", {"create", "..\\outside\\new.db"}, ""},
        {"rename", {"flags", "--rename", "../outside/moved.db"}, ""},
        {"rename to the parent", {"flags", "--rename", ".."}, ""},
        {"-b with dedupe", {"-b", "../outside/victim.db", "dedupe"}, ""},
        {"-b with an absolute path", {"-b", "/tmp/../victim.db", "count"}, ""},
        {"-b naming the folder", {"-b", ".", "wrong-lines"}, ""},
        {"defbase with dedupe", {"dedupe"}, "defbase = ../outside/victim.db"},
        {"defbase with import", {"import", "game.log"}, "defbase = ../outside/victim.db"},
        {"defbase with a comment",
         {"comment", "-k", "ring", "-n", "x", "--answers", "y"},
         "defbase = ../outside/victim.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        std::filesystem::create_directory(root.file("work"));
        std::filesystem::create_directory(root.file("outside"));
        const std::string victim = base({kRing, kRing});
        root.write("outside/victim.db", victim);
        root.write("work/master.db", base({kRing}));
        root.write("work/game.log", "\r\n" + base({kMail}));
        if (!c.options.empty()) root.write("work/base.opt", c.options + "\r\nclearlines = 0\r\n");
        TempDir& dir = root;
        std::vector<std::string> args = {"-C", root.file("work")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The folder is given by -C inside the arguments; the helper's own -C names the root.
        CliRun r = cli(dir, args);
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find("Имя базы не может содержать"), std::string::npos) << r.err;
        EXPECT_EQ(root.read("outside/victim.db"), victim);
        EXPECT_EQ(root.names(), (std::vector<std::string>{"outside", "work"}));
        EXPECT_FALSE(root.exists("outside/new.db"));
        EXPECT_FALSE(root.exists("outside/moved.db"));
        EXPECT_EQ(root.read("work/master.db"), base({kRing}));
    }
}

TEST(Cli, UndoRestoresTheNewestKeptStateAndBackupsListsThem) {
    TempDir dir;
    const std::string original = base({kRing, kMail, kRing});
    dir.write("master.db", original);
    dir.write("base.opt", "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");

    CliRun r = cli(dir, {"backups"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Нет сохранённых состояний базы master.db.\n");
    r = cli(dir, {"undo"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.read("master.db"), original);

    ASSERT_EQ(cli(dir, {"dedupe"}).status, 0);
    const std::string deduped = dir.read("master.db");
    ASSERT_NE(deduped, original);
    r = cli(dir, {"backups"});
    EXPECT_EQ(r.status, 0);
    // Time, the change that followed, the records of the state: tab-separated.
    EXPECT_TRUE(std::regex_match(r.out, std::regex("20[0-9-]+ [0-9:]+\tудаление дубликатов\t3\n"))) << r.out;

    r = cli(dir, {"undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("Восстановлено состояние базы до изменения «удаление "
                                           "дубликатов» от [0-9: -]+\\.\nВсего описаний в базе: 3\n")))
        << r.out;
    EXPECT_EQ(dir.read("master.db"), original);
    r = cli(dir, {"backups"});
    EXPECT_TRUE(std::regex_match(r.out, std::regex("[0-9: -]+\tотмена: удаление дубликатов\t2\n"))) << r.out;

    EXPECT_EQ(cli(dir, {"undo"}).status, 0);
    EXPECT_EQ(dir.read("master.db"), deduped);
    // Kept states can be turned off; the ones kept stay restorable, and a restore keeps the base it
    // replaces all the same, so that it can be taken back too.
    ASSERT_EQ(cli(dir, {"option", "set", "backups", "0"}).status, 0);
    EXPECT_EQ(cli(dir, {"option", "set", "backups", "-1"}).status, 2);
    EXPECT_EQ(cli(dir, {"undo"}).status, 0);
    EXPECT_EQ(dir.read("master.db"), original);
    // An item typed meanwhile keeps no state: the restore says it takes it back, and keeps it.
    ASSERT_EQ(cli(dir, {"add-item"}, "Предмет 'лук'\n").status, 0);
    const std::string typed = dir.read("master.db");
    r = cli(dir, {"undo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("Восстановлено состояние базы до изменения «отмена: удаление "
                                           "дубликатов» от [0-9: -]+\\. Более поздние изменения базы "
                                           "тоже отменены; её состояние перед восстановлением сохранено, и "
                                           "отмена возвращает его\\.\nВсего описаний в базе: 2\n")))
        << r.out;
    EXPECT_EQ(dir.read("master.db"), deduped);
    EXPECT_EQ(cli(dir, {"undo"}).status, 0);
    EXPECT_EQ(dir.read("master.db"), typed);
    EXPECT_EQ(cli(dir, {"undo", "1", "2"}).status, 2);
    EXPECT_EQ(cli(dir, {"undo", "x"}).status, 2);

    // An older state by its place in the list, as the base window restores the one chosen.
    ASSERT_EQ(cli(dir, {"option", "delete", "backups"}).status, 0);
    const std::string beforeDedupe = dir.read("master.db");
    ASSERT_EQ(cli(dir, {"dedupe"}).status, 0);
    ASSERT_EQ(cli(dir, {"add-item"}, "Предмет 'лук'\n").status, 0);
    EXPECT_EQ(cli(dir, {"undo", "9"}).status, 1);
    r = cli(dir, {"undo", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("master.db"), beforeDedupe);
}

TEST(Cli, ABaseNamedInAnotherLetterCaseIsTheFileOnDisk) {
    TempDir dir;
    dir.write("master.db", base({kRing, kRing}));
    dir.write("base.opt", "defbase = master.db\r\nmaster.db = 10100\r\nclearlines = 0\r\n");
    EXPECT_EQ(cli(dir, {"-b", "MASTER.db", "flags"}).out, "10100\n");
    EXPECT_EQ(cli(dir, {"-b", "MASTER.db", "flags", "--set", "11111"}).status, 0);
    // The flags of the file changed; no second options line appeared.
    EXPECT_EQ(dir.read("base.opt"), "defbase = master.db \r\nmaster.db = 11111 \r\nclearlines = 0\r\n");
    EXPECT_EQ(cli(dir, {"-b", "MASTER.db", "count"}).out, "Всего описаний в базе: 2\n");

    // A rename that only changes letter case is a rename.
    CliRun r = cli(dir, {"flags", "--rename", "Master.db"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The command line makes no lock file: it locks the folder itself while it writes.
    EXPECT_EQ(dir.namesButKept(), (std::vector<std::string>{"Master.db", "base.opt"}));
    EXPECT_EQ(dir.read("Master.db"), base({kRing, kRing}));
    EXPECT_EQ(cli(dir, {"bases"}).out, "Master.db 11111 *\n");
}

TEST(Cli, OneStarForTheBaseTheDefaultNameRefersTo) {
    TempDir dir;
    dir.write("Master.db", base({kRing}));
    dir.write("master.db", base({kRing, kMail}));
    dir.write("base.opt", "defbase = Master.db\r\nclearlines = 0\r\n");
    EXPECT_EQ(cli(dir, {"bases"}).out, "Master.db 00000 *\nmaster.db 00000\n");
    EXPECT_EQ(cli(dir, {"count"}).out, "Всего описаний в базе: 1\n");
    // Only another case on disk: that file is the default base.
    TempDir other;
    other.write("MASTER.DB", base({kRing}));
    other.write("base.opt", "defbase = master.db\r\nclearlines = 0\r\n");
    EXPECT_EQ(cli(other, {"bases"}).out, "MASTER.DB 00000 *\n");
}

TEST(Cli, NamesThatWouldNotSurviveARestartAreRefused) {
    struct Case {
        const char* name;
        std::string base; // UTF-8, as typed
        int status;
    };
    const std::vector<Case> cases = {
        // The file system keeps 255 bytes of a name: the ".db" would go.
        {"300 Latin letters", std::string(297, 'a') + ".db", 2},
        // 130 Cyrillic letters are 260 bytes on disk, though 130 in the options file.
        {"130 Cyrillic letters",
         [] {
             std::string s;
             for (int i = 0; i < 130; ++i)
                 s += "м";
             return s + ".db";
         }(),
         2},
        // "name = 00000" must fit the 255 bytes of an options line.
        {"a name whose options line is 256 bytes", std::string(245, 'b') + ".db", 2},
        {"the longest that fits", std::string(244, 'c') + ".db", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("master.db", base({kRing}));
        CliRun r = cli(dir, {"create", c.base});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.status != 0) {
            EXPECT_EQ(r.err, "Слишком длинное имя файла!\n");
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"base.opt", "master.db"}));
            r = cli(dir, {"flags", "--rename", c.base});
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(dir.exists("master.db"));
        } else {
            // After a "restart" the base is listed with its flags.
            EXPECT_NE(cli(dir, {"bases"}).out.find(c.base + " 00000\n"), std::string::npos);
        }
    }
}

TEST(Cli, AnImportThatAddsNothingToABaseWithHiddenTextIsNoFailure) {
    TempDir dir;
    // The end-of-file mark of an old editor hides the text after it from every reader.
    const std::string hidden = base({kRing}) + "\x1a\r\nhidden\r\n";
    dir.write("master.db", hidden);
    std::string log;
    utf8ToCp1251(
        "\r\n" +
            [] {
                std::string s;
                for (const auto& l : kRing)
                    s += l + "\r\n";
                return s;
            }() +
            "\r\n",
        log);
    dir.write("game.log", log);
    CliRun r = cli(dir, {"import", "game.log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Обновление базы завершено. Добавлено предметов: 0\nВсего описаний в базе: 1\n");
    EXPECT_EQ(dir.read("master.db"), hidden);
}

TEST(Cli, WhatItAcceptsAndWhatItSays) {
    // Each row: a folder as a player may have it, one command, and what the CLI must answer.
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        std::vector<std::string> args;
        int status;
        std::string out, err;           // whole texts; "*" leaves a stream unchecked
        std::string baseAfter = "same"; // master.db afterwards; "same" as prepared
    };
    auto plain = [](const TempDir& d) { d.write("master.db", base({kRing})); };
    const std::string ring = base({kRing});
    const std::vector<Case> cases = {
        {"add-item FILE is read in the folder of -C",
         [&](const TempDir& d) {
             plain(d);
             d.write("item.txt", "Предмет 'stone камень'\nпросто камень\n");
         },
         {"add-item", "item.txt"},
         0,
         "Предмет 'stone камень'\n",
         "",
         ""},
        {"add-item of a directory appends nothing",
         [&](const TempDir& d) {
             plain(d);
             std::filesystem::create_directory(d.file("items"));
         },
         {"add-item", "items"},
         2,
         "",
         "*"},
        {"effectless with nothing to list is done", plain, {"effectless"}, 0, "", ""},
        {"a note with a line break",
         plain,
         {"comment", "-k", "ring", "-n", "раз\nдва"},
         2,
         "",
         "Примечание должно быть одной строкой, без переводов строки.\n"},
        {"a note too long for its line",
         plain,
         {"comment", "-k", "ring", "-n", std::string(254, 'x')},
         2,
         "",
         "*"},
        {"a wrong answer letter is said before any record",
         plain,
         {"comment", "-k", "ring", "-n", "x", "--answers", "yq"},
         2,
         "",
         "zirudere-cli: --answers: допустимы только буквы y, n, c или д, н, о\nСправка: zirudere-cli "
         "--help\n"},
        {"answers in upper case",
         plain,
         {"comment", "-k", "ring", "-n", "x", "--answers", "Д"},
         0,
         "*",
         "",
         base({[] {
             auto noted = kRing;
             noted.push_back("(x)");
             return noted;
         }()})},
        {"answers that run out cancel, and say so",
         plain,
         {"comment", "-k", "ring", "-n", "x", "--answers", ""},
         1,
         "*",
         "Примечание не добавлено: отменено.\n"},
        {"clearlines must be a whole number",
         plain,
         {"option", "set", "clearlines", "abc"},
         2,
         "",
         "Значение clearlines должно быть целым числом.\n"},
        {"a value holding '#'", plain, {"option", "set", "imppath", "/logs/#1/"}, 2, "", "*"},
        {"a key holding '='", plain, {"option", "set", "a=b", "1"}, 2, "", "*"},
        {"an empty key", plain, {"option", "set", "", "1"}, 2, "", "Пустое имя настройки.\n"},
        {"a value with a line break",
         plain,
         {"option", "set", "imppath", "/a\nmaster.db = 11111"},
         2,
         "",
         "*"},
        {"defbase must name a base of the folder",
         plain,
         {"option", "set", "defbase", "../x.db"},
         2,
         "",
         "*"},
        {"a base's flags are five 0 or 1",
         plain,
         {"option", "set", "master.db", "1111"},
         2,
         "",
         "Флаги базы — пять знаков 0 или 1.\n"},
        {"a good value is stored", plain, {"option", "set", "clearlines", "40"}, 0, "", ""},
        {"a failed duplicate removal does not say it removed",
         [&](const TempDir& d) {
             d.write("master.db", base({kRing, kRing}));
             // The scratch file cannot be made: a folder stands under its name.
             std::filesystem::create_directory(d.file("ttemp"));
         },
         {"dedupe"},
         3,
         "Не удалён: " + kRing[0] + "\nВсего описаний в базе: 2\n",
         // The system's cause of the failed call stands under the text.
         "Не удалось записать базу master.db. База осталась без изменений.\nПричина: это папка, а не файл.\n",
         base({kRing, kRing})},
        {"a start-up that cannot write base.opt says so and goes on",
         [&](const TempDir& d) {
             plain(d);
             std::filesystem::remove(d.file("base.opt"));
             std::filesystem::create_directory(d.file("temp.opt"));
         },
         {"-b", "master.db", "count"},
         0,
         "Всего описаний в базе: 1\n",
         "Не удалось записать файл base.opt: настройки по умолчанию и флаги новых баз не сохранены.\n"},
        {"a base.opt that links to nothing",
         [&](const TempDir& d) {
             plain(d);
             std::filesystem::remove(d.file("base.opt"));
             std::filesystem::create_symlink(d.file("gone/base.opt"), d.file("base.opt"));
         },
         {"count"},
         1,
         "",
         "*"},
        {"usage errors are Russian",
         plain,
         {"frobnicate"},
         2,
         "",
         "zirudere-cli: неизвестная команда frobnicate\nСправка: zirudere-cli --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("base.opt", "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
        c.prepare(dir);
        const std::string before = dir.read("master.db");
        const CliRun r = cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out);
        }
        if (c.err != "*") {
            EXPECT_EQ(r.err, c.err);
        } else if (c.status != 0) {
            EXPECT_FALSE(r.err.empty());
        }
        if (c.baseAfter == "same") {
            EXPECT_EQ(dir.read("master.db"), before);
        } else if (!c.baseAfter.empty()) {
            EXPECT_EQ(dir.read("master.db"), c.baseAfter);
        }
    }
}

TEST(Cli, FoldersThatAreNotThere) {
    TempDir dir;
    CliRun r = cli(dir, {"-C", dir.file("none"), "count"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Папка " + dir.file("none") + " не существует.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(dir.exists("none"));
    // A dangling base.opt is said, not replaced by the defaults.
    std::filesystem::create_symlink(dir.file("gone/base.opt"), dir.file("base.opt"));
    r = cli(dir, {"count"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("base.opt"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("base.opt")));
}

TEST(Cli, BasesNamesTheFilesItSkips) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    dir.write("日本.db", "");
    const CliRun r = cli(dir, {"bases"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "master.db 00000 *\n");
    EXPECT_EQ(r.err, "Пропущен файл 日本.db: его имя нельзя записать в кодировке Windows-1251.\n");
}

TEST(Cli, LogsThatArePipesAreReadToTheirEnd) {
    // "zcat log.gz | zirudere-cli import -", "import <(zcat log.gz)", "import /dev/stdin".
    const std::vector<std::pair<const char*, std::string>> forms = {
        {"standard input as -", "cat LOG | CLI -C DIR import -"},
        {"/dev/stdin from a pipe", "cat LOG | CLI -C DIR import /dev/stdin"},
        {"a process substitution", "CLI -C DIR import <(cat LOG)"},
        {"standard input from a file", "CLI -C DIR import - < LOG"},
    };
    for (const auto& [name, form] : forms) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write("master.db", base({kRing}));
        dir.write("base.opt",
                  "imppath = /logs/\r\ndefbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
        dir.write("game.log", "\r\n" + base({kMail}) + "\r\n" + base({kHelm}));
        std::string cmd = form;
        auto put = [&](const std::string& what, const std::string& with) {
            for (auto at = cmd.find(what); at != std::string::npos; at = cmd.find(what))
                cmd.replace(at, what.size(), with);
        };
        put("LOG", quote(dir.file("game.log")));
        put("CLI", ZIRUDERE_CLI);
        put("DIR", quote(dir.path()));
        const CliRun run = bashScript(cmd);
        const std::string& out = run.out;
        EXPECT_EQ(run.status, 0) << out;
        EXPECT_EQ(out, "Обновление базы завершено. Добавлено предметов: 2\nВсего описаний в базе: 3\n");
        // A stream has no folder to remember.
        EXPECT_EQ(cli(dir, {"option", "get", "imppath"}).out, "/logs/\n");
    }
}

TEST(Cli, ExportWritesTheBaseAsItems) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    CliRun r = cli(dir, {"export"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 2), "[\n");
    EXPECT_NE(r.out.find("\"name\":\"ring silver кольцо серебрЯное\""), std::string::npos);
    EXPECT_NE(r.out.find("\"thickness\":\"*:*:::::\""), std::string::npos);
    // Into a file of the folder, as CSV with its byte-order mark.
    r = cli(dir, {"export", "--format", "csv", "--out", "items.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string csv = dir.read("items.csv");
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);
    EXPECT_EQ(cli(dir, {"export", "--format", "xml"}).status, 2);
    // An empty base selects nothing.
    dir.write("master.db", "");
    r = cli(dir, {"export"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
}

TEST(Cli, ExportAsAPage) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    CliRun r = cli(dir, {"export", "--format", "html", "--out", "items.html"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string page = dir.read("items.html");
    EXPECT_EQ(page.substr(0, 16), "<!DOCTYPE html>\n");
    // The rows' data (record number, name, ..., the parameters' cells), the records' lines led by
    // their colours' digits (red 0, lime 2) for the record pane.
    const zd::test::PageTable table = zd::test::readPageTable(page);
    ASSERT_EQ(table.rows.size(), 2u);
    using Cell = zd::test::PageCell;
    const std::vector<std::pair<std::size_t, std::vector<Cell>>> cells = {
        {0, {{.number = true, .text = "1"}, {.number = false, .text = "ring silver кольцо серебрЯное"}}},
        {1, {{.number = true, .text = "2"}, {.number = false, .text = "mail chain кольчуга"}}}};
    for (const auto& [row, leading] : cells)
        EXPECT_EQ(std::vector<Cell>(table.rows[row].begin(), table.rows[row].begin() + 2), leading) << row;
    EXPECT_EQ(table.columns.at(29), "хитролл");
    EXPECT_EQ(table.columns.at(30), "армор класс");
    EXPECT_EQ(table.rows[0][29], Cell({true, "2"}));
    EXPECT_EQ(table.rows[0][30], Cell());
    EXPECT_EQ(table.rows[1][30], Cell({true, "-12"}));
    EXPECT_NE(page.find("\"0Предмет 'mail chain кольчуга'\""), std::string::npos);
    EXPECT_NE(page.find("\"2ИзменЯет армор класс на -12.\""), std::string::npos);
    // The same page on standard output, UTF-8 whatever --raw says.
    EXPECT_EQ(cli(dir, {"export", "--format", "html"}).out, page);
    EXPECT_EQ(cli(dir, {"--raw", "export", "--format", "html"}).out, page);
    r = cli(dir, {"export", "--format", "xml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "zirudere-cli: --format: json, csv или html\nСправка: zirudere-cli --help\n");
    EXPECT_NE(cli(dir, {"--help"}).out.find("  export [--format json|csv|html] [--out ФАЙЛ] [ЗАПРОС]\n"),
              std::string::npos);
}

// --out writes into what is not a regular file, as a shell's redirection would: a named pipe, a
// device, the name of a descriptor; "-" is standard output. Each gets what standard output gets,
// stays what it was, and no scratch file is left in the folder. A regular file, and a link to
// one, is replaced when the export is whole; a base of the folder is never written over.
TEST(Cli, ExportOutWritesIntoWhatIsNotARegularFile) {
    struct Form {
        const char* name;
        std::string command; // bash; GOT is where the output is read back from
        std::string before;  // GOT's contents before
        const char* check;   // bash, after: prints "kept" when the node is still what it was
    };
    const std::vector<Form> forms = {
        {"a named pipe", "mkfifo DIR/pipe; cat DIR/pipe > GOT & CLI -C DIR export --out pipe; wait", "",
         "test -p DIR/pipe && echo kept"},
        {"/dev/stdout appended to", "CLI -C DIR export --out /dev/stdout >> GOT", "earlier\n", "echo kept"},
        {"/proc/self/fd/3", "CLI -C DIR export --out /proc/self/fd/3 3> GOT", "", "echo kept"},
        {"/dev/fd/3 into a pipe", "{ CLI -C DIR export --out /dev/fd/3 3>&1 >/dev/null; } | cat > GOT", "",
         "echo kept"},
        {"- as standard output", "CLI -C DIR export --out - > GOT", "", "echo kept"},
        // Only root may make a device's node; elsewhere the case writes to standard output.
        {"a device",
         "if mknod DIR/null c 1 3 2>/dev/null; then CLI -C DIR export --out null && CLI -C DIR export > GOT; "
         "else CLI -C DIR export > GOT; mkfifo DIR/null; fi",
         "", "test -c DIR/null -o -p DIR/null && echo kept"},
    };
    TempDir reference;
    reference.write("master.db", base({kRing, kMail}));
    const std::string expected = cli(reference, {"export"}).out;
    ASSERT_NE(expected, "");
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TempDir dir;
        dir.write("master.db", base({kRing, kMail}));
        const std::string got = dir.path() + ".got";
        {
            std::ofstream out(got, std::ios::binary);
            out << form.before;
        }
        std::string cmd = form.command + "; " + form.check;
        auto put = [&](const std::string& what, const std::string& with) {
            for (auto at = cmd.find(what); at != std::string::npos; at = cmd.find(what, at + with.size()))
                cmd.replace(at, what.size(), with);
        };
        put("GOT", quote(got));
        put("CLI", ZIRUDERE_CLI);
        put("DIR", quote(dir.path()));
        // A pipe replaced by a file would leave its reader waiting: the time-out ends the case.
        const CliRun run = bashScript(cmd, "timeout 60 ");
        const std::string& out = run.out;
        EXPECT_EQ(run.status, 0) << out;
        EXPECT_EQ(out, "kept\n");
        std::ifstream in(got, std::ios::binary);
        const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(got.c_str());
        EXPECT_EQ(written, form.before + expected);
        for (const auto& name : dir.names())
            EXPECT_TRUE(name == "master.db" || name == "base.opt" || name == ".zirudere.lock" ||
                        name == "pipe" || name == "null")
                << name;
    }
}

TEST(Cli, ExportOutReplacesARegularFileAndNeverABase) {
    TempDir dir;
    dir.write("master.db", base({kRing, kMail}));
    dir.write("other.db", base({kHelm}));
    const std::string expected = cli(dir, {"export"}).out;
    // A file, and a link to a file kept elsewhere: the link stays a link.
    dir.write("items.json", "old");
    dir.write("real.json", "old");
    ASSERT_EQ(::symlink(dir.file("real.json").c_str(), dir.file("linked.json").c_str()), 0);
    for (const char* out : {"items.json", "linked.json"}) {
        SCOPED_TRACE(out);
        const CliRun r = cli(dir, {"export", "--out", out});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.read("items.json"), expected);
    EXPECT_EQ(dir.read("real.json"), expected);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("linked.json")));
    // A base of the folder, by its name, by another path, or through a link: refused, untouched.
    ASSERT_EQ(::symlink(dir.file("other.db").c_str(), dir.file("link-to-base").c_str()), 0);
    for (const std::string& out : {std::string("master.db"), dir.file("master.db"), std::string("./other.db"),
                                   std::string("link-to-base")}) {
        SCOPED_TRACE(out);
        const CliRun r = cli(dir, {"export", "--format", "csv", "--out", out});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "Файл " + out + " — база описаний: экспорт не пишет поверх базы.\n");
    }
    EXPECT_EQ(dir.read("master.db"), base({kRing, kMail}));
    EXPECT_EQ(dir.read("other.db"), base({kHelm}));
    // A query that selects nothing leaves the file as it was.
    dir.write("items.json", "old");
    EXPECT_EQ(cli(dir, {"export", "--out", "items.json", "уровень>100"}).status, 1);
    EXPECT_EQ(dir.read("items.json"), "old");
    // A folder that is not there: the file could not be written, and nothing was.
    const CliRun r = cli(dir, {"export", "--out", "missing/items.json"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Не удалось записать файл missing/items.json.\nПричина: файл или папка не найдены.\n");
}

// The query language where the CLI takes it: search --where, export QUERY and the saved searches.
// Each row: a base of the ring, the helm and the mail, one command, and what the CLI must answer.
TEST(Cli, QueriesInSearchAndExport) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out, err;                // "*" leaves a stream unchecked
        std::vector<std::string> names = {}; // export: the names of the items written
    };
    auto found = [](std::initializer_list<std::vector<std::string>> records) {
        std::string out;
        for (const auto& r : records) {
            for (const auto& l : r)
                out += l + "\n";
            out += "<--==-->\n";
        }
        return out + "Поиск завершен. Найдено предметов: " + std::to_string(records.size()) + "\n";
    };
    const std::vector<Case> cases = {
        {"a parameter by its line's name", {"search", "--where", "хитролл>=2"}, 0, found({kRing}), ""},
        {"a parameter in English, several words",
         {"search", "--where", "armor class<=-5"},
         0,
         found({kMail}),
         ""},
        {"texts, lists, not",
         {"search", "--where", "тип=броня и не слот~палец"},
         0,
         found({kHelm, kMail}),
         ""},
        {"or and parentheses",
         {"search", "--where", "(вес<2 или прочность>50) и уровень<=12"},
         0,
         found({kRing, kHelm}),
         ""},
        {"the query and the keyword field both",
         {"search", "-k", "ring", "--where", "уровень>=10"},
         0,
         found({kRing}),
         ""},
        {"the keyword field passes, the query does not",
         {"search", "-k", "helm", "--where", "уровень>=10"},
         1,
         "Поиск завершен. Совпадений нет\n",
         ""},
        {"a query that stops, with its place",
         {"search", "--where", "хитролл>=2 и"},
         2,
         "",
         "Ошибка в запросе, знак 13: ожидалось сравнение после 'и'\n"},
        {"an unknown name and the close ones",
         {"search", "--where", "хитрол>=2"},
         2,
         "",
         "Ошибка в запросе, знак 1: неизвестное поле 'хитрол'; похожие: хитролл\n"},
        // A base that is not there is not read: the query is refused first.
        {"the query before the base",
         {"-b", "none.db", "search", "--where", "("},
         2,
         "",
         "Ошибка в запросе, знак 2: ожидалось сравнение после '('\n"},
        {"--where given twice", {"search", "--where", "a", "--where", "b"}, 2, "", "*"},
        {"export of what the query selects",
         {"export", "вес>5"},
         0,
         "*",
         "",
         {"helm iron шлем железный", "mail chain кольчуга"}},
        {"export as CSV of what the query selects",
         {"export", "--format", "csv", "хитролл>=2"},
         0,
         "*",
         "",
         {"ring silver кольцо серебрЯное"}},
        {"export of nothing", {"export", "вес>100"}, 1, "", "Запросу не отвечает ни одно описание.\n"},
        {"export of a query that stops",
         {"export", "вес>"},
         2,
         "",
         "Ошибка в запросе, знак 5: ожидалось значение после '>'\n"},
        {"export of two queries", {"export", "вес>1", "вес<5"}, 2, "", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("master.db", base({kRing, kHelm, kMail}));
        const CliRun r = cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        if (c.out != "*") {
            EXPECT_EQ(r.out, c.out);
        }
        if (c.err != "*") {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_FALSE(r.err.empty());
        }
        // The export holds the names of the items selected, and no other.
        if (!c.names.empty()) {
            for (const std::string name :
                 {"ring silver кольцо серебрЯное", "helm iron шлем железный", "mail chain кольчуга"}) {
                const bool selected = std::find(c.names.begin(), c.names.end(), name) != c.names.end();
                EXPECT_EQ(r.out.find(name) != std::string::npos, selected) << name;
            }
        }
    }
}

// The items with kept versions, and the queries that find an item through one of its versions:
// the listing per item, which versions answered a query when the record did not, exit 1 when no
// item is listed, and the search and the export selecting by any version.
TEST(Cli, VersionsListsTheItemsWithKeptVersions) {
    auto with = [](std::vector<std::string> lines, std::size_t at, const std::string& line) {
        lines[at] = line;
        return lines;
    };
    // Versions 1 and 3 are the ring's, 2 is of an item the base lacks, 4 is the helm's.
    const std::string store =
        base({with(kRing, 4, "ИзменЯет хитролл на 4."),
              {"Предмет 'stone камень'", "просто камень"},
              with(with(kRing, 3, "Вес: 3, стоимость: 250, уровень: 12."), 4, "ИзменЯет хитролл на 3."),
              with(kHelm, 5, "ИзменЯет здоровье на 14.")});
    const std::string ring = "Предмет 'ring silver кольцо серебрЯное'\n  версий: 2 (№ 1, 3)\n  вес 1–3\n"
                             "  хитролл 2–4\n";
    const std::string helm = "Предмет 'helm iron шлем железный'\n  версий: 1 (№ 4)\n  здоровье 10–14\n";
    auto found = [](std::initializer_list<std::vector<std::string>> records) {
        std::string out;
        for (const auto& r : records) {
            for (const auto& l : r)
                out += l + "\n";
            out += "<--==-->\n";
        }
        return out + "Поиск завершен. Найдено предметов: " + std::to_string(records.size()) + "\n";
    };
    enum class Store { Kept, None, Unreadable };
    struct Case {
        const char* name;
        Store store;
        std::vector<std::string> args;
        int status;
        std::string out, err; // "*": not empty
    };
    const std::vector<Case> cases = {
        {"every item with versions", Store::Kept, {"versions"}, 0, ring + helm, ""},
        {"a version answers the query",
         Store::Kept,
         {"versions", "хитролл>=4"},
         0,
         ring + "  запросу отвечает версия № 1\n",
         ""},
        {"two versions answer it",
         Store::Kept,
         {"versions", "хитролл>=3"},
         0,
         ring + "  запросу отвечают версии № 1, 3\n",
         ""},
        {"the record answers it", Store::Kept, {"versions", "хитролл=2"}, 0, ring, ""},
        {"the record and the versions together",
         Store::Kept,
         {"versions", "хитролл>=4 и вес>=3"},
         0,
         ring + "  запросу отвечают описание и версии вместе\n",
         ""},
        {"every identification", Store::Kept, {"versions", "все(хитролл>=2)"}, 0, ring, ""},
        {"by the number of versions", Store::Kept, {"versions", "версий=1"}, 0, helm, ""},
        {"in the files' own bytes",
         Store::Kept,
         {"--raw", "versions", W("здоровье>13").str()},
         0,
         W("Предмет 'helm iron шлем железный'\n  версий: 1 (№ 4)\n  здоровье 10–14\n  запросу отвечает "
           "версия № 4\n")
             .str(),
         ""},
        // Nothing found is the command's result, as the search's and the kept states' are.
        {"a query no item with versions answers",
         Store::Kept,
         {"versions", "армор класс<0"},
         1,
         "Запросу не отвечает ни один предмет с сохранёнными версиями.\n",
         ""},
        {"no store", Store::None, {"versions"}, 1, "В базе нет предметов с сохранёнными версиями.\n", ""},
        {"a store that cannot be read",
         Store::Unreadable,
         {"versions"},
         1,
         "В базе нет предметов с сохранёнными версиями.\n",
         "Хранилище версий master.db.versions прочитано не целиком: показаны версии, прочитанные до "
         "сбоя.\n"},
        {"a query that stops",
         Store::Kept,
         {"versions", "хитролл>="},
         2,
         "",
         "Ошибка в запросе, знак 10: ожидалось значение после '>='\n"},
        {"an unknown key", Store::Kept, {"versions", "--all"}, 2, "", "*"},
        {"two queries", Store::Kept, {"versions", "вес>1", "вес<5"}, 2, "", "*"},
        // The search and the export: a comparison holds for the record or any version.
        {"search by a version's number",
         Store::Kept,
         {"search", "--where", "хитролл>=4"},
         0,
         found({kRing}),
         ""},
        {"search for what no identification has",
         Store::Kept,
         {"search", "--where", "хитролл!=2"},
         0,
         found({kHelm, kMail}),
         ""},
        {"search without the store",
         Store::None,
         {"search", "--where", "хитролл>=4"},
         1,
         "Поиск завершен. Совпадений нет\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("master.db", base({kRing, kHelm, kMail}));
        if (c.store == Store::Kept) dir.write("master.db.versions", store);
        if (c.store == Store::Unreadable) std::filesystem::create_directory(dir.file("master.db.versions"));
        const CliRun r = cli(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.err != "*") {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_FALSE(r.err.empty());
        }
    }
    // The export selects by any version too, and says the ranges.
    TempDir dir;
    dir.write("master.db", base({kRing, kHelm, kMail}));
    dir.write("master.db.versions", store);
    const CliRun r = cli(dir, {"export", "здоровье>=14"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("\"name\":\"helm iron шлем железный\""), std::string::npos);
    EXPECT_NE(r.out.find("\"здоровье_min\":10,\"здоровье_max\":14,\"versions\":1}"), std::string::npos);
    EXPECT_EQ(r.out.find("ring"), std::string::npos);
}

// A version goes at the player's word, by the number the listing gives it, and comes back with an
// undo; a number the store does not have, or no number, changes nothing.
TEST(Cli, VersionsDeleteRemovesAVersionByItsNumber) {
    auto with = [](std::vector<std::string> lines, std::size_t at, const std::string& line) {
        lines[at] = line;
        return lines;
    };
    const std::string store =
        base({with(kRing, 4, "ИзменЯет хитролл на 4."), with(kHelm, 5, "ИзменЯет здоровье на 14."),
              with(kRing, 4, "ИзменЯет хитролл на 3.")});
    TempDir dir;
    dir.write("master.db", base({kRing, kHelm}));
    dir.write("master.db.versions", store);

    CliRun r = cli(dir, {"versions", "--delete", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Версия 2 предмета «Предмет 'helm iron шлем железный'» удалена.\n");
    EXPECT_EQ(dir.read("master.db.versions"),
              base({with(kRing, 4, "ИзменЯет хитролл на 4."), with(kRing, 4, "ИзменЯет хитролл на 3.")}));
    r = cli(dir, {"versions"});
    EXPECT_EQ(r.out, "Предмет 'ring silver кольцо серебрЯное'\n  версий: 2 (№ 1, 2)\n  хитролл 2–4\n");
    EXPECT_EQ(cli(dir, {"undo"}).status, 0);
    EXPECT_EQ(dir.read("master.db.versions"), store);

    struct Refusal {
        std::vector<std::string> args;
        int status;
    };
    for (const Refusal& refusal : {Refusal{.args = {"versions", "--delete", "4"}, .status = 1},
                                   Refusal{.args = {"versions", "--delete", "0"}, .status = 2},
                                   Refusal{.args = {"versions", "--delete"}, .status = 2},
                                   Refusal{.args = {"versions", "--delete", "1", "2"}, .status = 2}}) {
        SCOPED_TRACE(refusal.args.back());
        r = cli(dir, refusal.args);
        EXPECT_EQ(r.status, refusal.status);
        // A number the store lacks is found nothing, as a search finds nothing; bad usage is an error.
        if (refusal.status == 1)
            EXPECT_EQ(r.out, "Нет версии номер 4 у базы master.db.\n");
        else
            EXPECT_FALSE(r.err.empty());
        EXPECT_EQ(dir.read("master.db.versions"), store);
    }
}

TEST(Cli, SavedSearchesListSaveDelete) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    CliRun r = cli(dir, {"searches"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    r = cli(dir, {"searches", "save", "кольца", "слот~палец"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Поиск 'кольца' сохранён.\n");
    EXPECT_EQ(cli(dir, {"searches", "save", "броня", "тип=броня и вес>5"}).status, 0);
    r = cli(dir, {"searches"});
    EXPECT_EQ(r.out, "кольца = слот~палец\nброня = тип=броня и вес>5\n");
    // Windows-1251 with CR LF, beside base.opt.
    std::string stored;
    utf8ToCp1251("кольца = слот~палец\r\nброня = тип=броня и вес>5\r\n", stored);
    EXPECT_EQ(dir.read("searches.opt"), stored);
    EXPECT_EQ(cli(dir, {"--raw", "searches"}).out,
              W("кольца = слот~палец\nброня = тип=броня и вес>5\n").str());
    // A saved search runs by its name, as choosing it in the main window does.
    r = cli(dir, {"search", "--saved", "кольца"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, cli(dir, {"search", "--where", "слот~палец"}).out);
    EXPECT_NE(r.out.find(kRing[0]), std::string::npos);
    r = cli(dir, {"search", "--saved", "нет такого"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Сохранённого поиска 'нет такого' нет.\n");

    r = cli(dir, {"searches", "save", "x", "вес>="});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Ошибка в запросе, знак 6: ожидалось значение после '>='\n");
    r = cli(dir, {"searches", "save", "a=b", "вес>1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "Имя поиска не может содержать \"=\" или перевод строки.\n");
    EXPECT_EQ(cli(dir, {"searches", "save", "x"}).status, 2);
    EXPECT_EQ(cli(dir, {"searches", "frob"}).status, 2);

    r = cli(dir, {"searches", "delete", "кольца"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Поиск 'кольца' удалён.\n");
    r = cli(dir, {"searches", "delete", "кольца"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Сохранённого поиска 'кольца' нет.\n");
    EXPECT_EQ(cli(dir, {"searches"}).out, "броня = тип=броня и вес>5\n");
    // A save under a name in use replaces its query, and says so.
    r = cli(dir, {"searches", "save", "броня", "тип=броня"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Поиск 'броня' заменён.\n");
    EXPECT_EQ(cli(dir, {"searches"}).out, "броня = тип=броня\n");

    // A line an editor made longer than 255 bytes would run cut: refused by name, the others run.
    std::string longLine;
    utf8ToCp1251("длинный = слот~палец и " + std::string(240, 'x') + "\r\n", longLine);
    const std::string withLong = dir.read("searches.opt") + longLine;
    dir.write("searches.opt", withLong);
    const std::string refusal = "Сохранённый поиск 'длинный' не прочитан: его строка в файле searches.opt "
                                "длиннее 255 знаков, и запрос был бы обрезан. Исправьте её в текстовом "
                                "редакторе.\n";
    r = cli(dir, {"searches"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "броня = тип=броня\n");
    EXPECT_EQ(r.err, refusal);
    r = cli(dir, {"search", "--saved", "длинный"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(cli(dir, {"search", "--saved", "броня"}).status, 0);
    r = cli(dir, {"searches", "save", "щиты", "слот~щит"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(dir.read("searches.opt"), withLong);
    std::string mended;
    utf8ToCp1251("броня = тип=броня\r\n", mended);
    dir.write("searches.opt", mended);

    // The scratch file cannot be made: a folder stands under its name. The file stays as it was.
    std::filesystem::create_directory(dir.file("searches.tmp"));
    const std::string before = dir.read("searches.opt");
    r = cli(dir, {"searches", "save", "щиты", "слот~щит"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "Не удалось записать файл searches.opt.\nПричина: это папка, а не файл.\n");
    EXPECT_EQ(dir.read("searches.opt"), before);
}

namespace {

// zirudere-cli watch running beside the test: its standard output is read line by line as it
// prints them.
struct Watcher {
    pid_t pid = -1;
    FILE* out = nullptr;

    Watcher(const TempDir& dir, const std::vector<std::string>& args) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<std::string> all{ZIRUDERE_CLI, "-C", dir.path(), "watch"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
        // Following has begun once the position is remembered.
        for (int i = 0; i < 1000 && !dir.exists("follow.pos"); ++i)
            ::usleep(10000);
        EXPECT_TRUE(dir.exists("follow.pos"));
    }
    std::string line() {
        char buf[4096];
        return std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string("<end>");
    }
    // Stops it as a player does, and the rest of what it printed with its exit status.
    std::pair<std::string, int> stop(int signal) {
        ::kill(pid, signal);
        std::string rest;
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, out)) > 0)
            rest.append(buf, n);
        std::fclose(out);
        int st = 0;
        ::waitpid(pid, &st, 0);
        return {rest, WIFEXITED(st) ? WEXITSTATUS(st) : -1};
    }
};

void appendTo(const std::string& path, const std::vector<std::string>& utf8Lines, const std::string& end) {
    std::string text;
    for (const auto& l : utf8Lines)
        text += l + end;
    std::string bytes;
    utf8ToCp1251(text + end, bytes);
    std::ofstream f(path, std::ios::binary | std::ios::app);
    f << bytes;
}

} // namespace

// watch prints each added item as the log grows, goes on through a new log under the same name,
// and ends with the count line on SIGINT or SIGTERM.
TEST(Cli, WatchFollowsTheLogUntilStopped) {
    for (int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        dir.write("master.db", base({kRing}));
        const std::string log = dir.file("game.log");
        appendTo(log, kHelm, "\r\n"); // played before: not read from the end
        Watcher w(dir, {"game.log"});
        appendTo(log, kRing, "\n\r"); // known
        appendTo(log, kMail, "\n\r");
        EXPECT_EQ(w.line(), "Предмет 'mail chain кольчуга'\n");
        // The client starts a new log under the same name.
        std::filesystem::remove(log);
        appendTo(log, kHelm, "\n");
        EXPECT_EQ(w.line(), "Предмет 'helm iron шлем железный'\n");
        const auto [rest, status] = w.stop(signal);
        EXPECT_EQ(rest, "Всего описаний в базе: 3\n");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dir.read("master.db"), base({kRing, kMail, kHelm}));
    }
    // From the start, the log's own items come first; a missing log is refused as import does.
    TempDir dir;
    dir.write("master.db", "");
    appendTo(dir.file("game.log"), kHelm, "\r\n");
    Watcher w(dir, {"game.log", "--from-start"});
    EXPECT_EQ(w.line(), "Предмет 'helm iron шлем железный'\n");
    EXPECT_EQ(w.stop(SIGTERM), std::make_pair(std::string("Всего описаний в базе: 1\n"), 0));
    const CliRun r = cli(dir, {"watch", "none.log"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Такого файла не существует!\n");
}

// Following a log stops nobody: while `watch` runs, the readers run at once and the writers take
// their turns with it.
TEST(Cli, CommandsRunBesideAWatch) {
    TempDir dir;
    dir.write("master.db", base({kRing}));
    const std::string log = dir.file("game.log");
    dir.write("game.log", "");
    Watcher w(dir, {"game.log"});
    const CliRun count = cli(dir, {"count"});
    EXPECT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, "Всего описаний в базе: 1\n");
    const CliRun search = cli(dir, {"search", "-k", "ring"});
    EXPECT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(cli(dir, {"export", "--format", "csv"}).status, 0);
    appendTo(dir.file("other.log"), kMail, "\r\n");
    const CliRun import = cli(dir, {"import", "other.log"});
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_NE(import.out.find("Добавлено предметов: 1"), std::string::npos) << import.out;
    appendTo(log, kHelm, "\r\n");
    EXPECT_EQ(w.line(), "Предмет 'helm iron шлем железный'\n");
    EXPECT_EQ(w.stop(SIGTERM), std::make_pair(std::string("Всего описаний в базе: 3\n"), 0));
    EXPECT_EQ(dir.read("master.db"), base({kRing, kMail, kHelm}));
}

// Stopped while the log ends with an identification whose lines have all come, `watch` closes it
// as the import closes one at the end of a file, and prints it before the count line.
TEST(Cli, WatchClosesTheLastBlockWhenStopped) {
    TempDir dir;
    dir.write("master.db", "");
    dir.write("game.log", "");
    Watcher w(dir, {"game.log"});
    std::string block;
    for (const auto& line : kHelm)
        block += line + "\r\n";
    std::string bytes;
    utf8ToCp1251(block, bytes);
    {
        std::ofstream f(dir.file("game.log"), std::ios::binary | std::ios::app);
        f << bytes;
    }
    // Whether or not a step read the lines before the signal came, the last one reads them.
    EXPECT_EQ(
        w.stop(SIGTERM),
        std::make_pair(std::string("Предмет 'helm iron шлем железный'\nВсего описаний в базе: 1\n"), 0));
    EXPECT_EQ(dir.read("master.db"), base({kHelm}));
}

// What cannot be followed is said as what it is.
TEST(Cli, WatchSaysWhatIsWrongWithItsLog) {
    TempDir dir;
    dir.write("master.db", "");
    std::filesystem::create_directory(dir.file("logs"));
    ASSERT_EQ(::mkfifo(dir.file("pipe.log").c_str(), 0600), 0);
    struct Case {
        const char* log;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"-", 2,
         "За стандартным вводом нельзя следить: укажите файл журнала (импорт читает и стандартный ввод: "
         "import -).\n"},
        {"logs", 1, "logs — это папка, а не файл журнала.\n"},
        {"pipe.log", 1,
         "pipe.log — это канал, а не файл: за ним нельзя следить, его можно только импортировать.\n"},
        {"none.log", 1, "Такого файла не существует!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const CliRun r = cli(dir, {"watch", c.log});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}
