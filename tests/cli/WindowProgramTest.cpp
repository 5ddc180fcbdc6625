// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' program's own arguments, run as a terminal or the build runs it: its help and
// version need no display (the manual page is made from the help at build time), and an unknown
// option is refused before any window opens. The windows and the command line on one folder.
#include "Version.h"
#include "core/startup/FolderLock.h"
#include "core/text/Cp1251.h"
#include "support/TempDir.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// A shell command run to its end: its standard output, its standard error (through errFile, which
// is removed after) and its exit status.
ProgramRun runCommand(const std::string& command, const std::string& errFile) {
    ProgramRun r;
    FILE* p = ::popen((command + " </dev/null 2>" + errFile).c_str(), "r");
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream err(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errFile.c_str());
    return r;
}

// The program with these arguments, with no display at all, or the toolkit's offscreen one.
ProgramRun zirudere(const std::string& args, bool offscreen) {
    // Named per process: CTest runs the tests of this file side by side.
    const std::string errFile =
        testing::TempDir() + "zirudere-args-" + std::to_string(::getpid()) + ".stderr";
    const std::string env = offscreen ? "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "
                                      : "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    return runCommand(env + ZIRUDERE_APP + " " + args, errFile);
}

} // namespace

TEST(WindowProgram, HelpAndVersionNeedNoDisplay) {
    for (const char* option : {"--help", "-h", "/some/folder --help"}) {
        SCOPED_TRACE(option);
        const ProgramRun r = zirudere(option, false);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(
            r.out.rfind("Использование: zirudere [ПАПКА]\n               zirudere --player-folder [ЖУРНАЛ]\n",
                        0),
            0u)
            << r.out;
        EXPECT_NE(r.out.find("\n  --player-folder    работать в папке игрока"), std::string::npos) << r.out;
    }
    const ProgramRun r = zirudere("--version", false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("zirudere ") + zd::kVersion + "\n");
}

// Also with no display at all: the command line is read before the toolkit, which would stop the
// program for want of a display before it could say what is wrong. The toolkit's own options are
// passed over, with their values.
TEST(WindowProgram, UnknownOptionIsRefusedBeforeAnyWindow) {
    for (bool offscreen : {true, false}) {
        for (const char* option : {"--bogus", "--player-folder -x", "-p", "-style fusion --bogus",
                                   "-reverse -platform xcb -x", "--style=fusion --bogus"}) {
            SCOPED_TRACE(std::string(option) + (offscreen ? ", offscreen" : ", no display"));
            const ProgramRun r = zirudere(option, offscreen);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.out, "");
            const std::string shown = std::string(option).substr(std::string(option).rfind(' ') + 1);
            EXPECT_EQ(r.err, "Неизвестный ключ: " + shown + "\nСправка: zirudere --help\n");
        }
    }
}

namespace {

// A program started in the background, its standard output read from a pipe.
struct Running {
    pid_t pid = -1;
    FILE* out = nullptr;

    explicit Running(std::vector<std::string> argv) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        out = ::fdopen(fds[0], "r");
    }
    bool alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string line() {
        char buf[4096];
        return std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string("<end>");
    }
    int stop() {
        ::kill(pid, SIGTERM);
        int st = 0;
        ::waitpid(pid, &st, 0);
        std::fclose(out);
        return st;
    }
};

// Whether a copy of the windows holds the folder.
bool windowsHold(const std::string& dir) {
    zd::FolderLock lock;
    return !lock.acquire(dir, 0);
}

ProgramRun cliIn(const std::string& dir, const std::string& args) {
    return runCommand(std::string(ZIRUDERE_CLI) + " -C " + dir + " " + args, dir + ".stderr");
}

} // namespace

// The windows start on a folder whose log `zirudere-cli watch` follows, and while they run the
// command line reads the same folder and the watch goes on appending: neither front stops the
// other.
TEST(WindowProgram, WindowsAndCommandLineRunSideBySide) {
    zd::test::TempDir dir, home;
    const auto cp = [](const std::string& utf8) {
        std::string out;
        zd::utf8ToCp1251(utf8, out);
        return out;
    };
    dir.write("intro", "intro\r\n");
    dir.write("base.opt", "defbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
    dir.write("master.db", cp("Предмет 'ring old кольцо'\r\n это броня, эту вещь можно одеть на палец.\r\n"
                              "Вес: 1, стоимость: 250, уровень: 12.\r\nИзменЯет хитролл на 2.\r\n"
                              "Прочность: 40.\r\nИзменЯет удачу на 1.\r\n<<--VORN-->>\r\n"));
    dir.write("game.log", "");
    Running watch({ZIRUDERE_CLI, "-C", dir.path(), "watch", "game.log"});
    for (int i = 0; i < 1000 && !dir.exists("follow.pos"); ++i)
        ::usleep(10000);
    ASSERT_TRUE(dir.exists("follow.pos"));

    // Settings go to a home of the test's own.
    Running windows({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen",
                     "HOME=" + home.path(), "XDG_CONFIG_HOME=" + home.path() + "/.config",
                     "XDG_DATA_HOME=" + home.path() + "/.local/share", ZIRUDERE_APP, dir.path()});
    for (int i = 0; i < 2000 && windows.alive() && !windowsHold(dir.path()); ++i)
        ::usleep(10000);
    ASSERT_TRUE(windowsHold(dir.path())) << "the windows did not start beside the watch";

    const ProgramRun count = cliIn(dir.path(), "count");
    EXPECT_EQ(count.status, 0) << count.err;
    EXPECT_EQ(count.out, "Всего описаний в базе: 1\n");
    const ProgramRun search = cliIn(dir.path(), "search -k ring");
    EXPECT_EQ(search.status, 0) << search.err;

    dir.write("game.log",
              cp("<100H>\r\nПредмет 'helm iron шлем железный'\r\n это броня, эту вещь можно одеть на "
                 "голову.\r\nВес: 6, стоимость: 150, уровень: 5.\r\nПрочность: 80.\r\nИзменЯет "
                 "здоровье на 10.\r\nИзменЯет удачу на 1.\r\n\r\n"));
    EXPECT_EQ(watch.line(), "Предмет 'helm iron шлем железный'\n");
    EXPECT_TRUE(windows.alive());
    windows.stop();
    const int st = watch.stop();
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
}
