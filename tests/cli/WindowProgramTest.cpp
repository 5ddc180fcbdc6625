// The windows' program's own arguments, run as a terminal or the build runs it: its help and
// version need no display (the manual page is made from the help at build time), and an unknown
// option is refused before any window opens.
#include "Version.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The program with these arguments, with no display at all, or the toolkit's offscreen one.
ProgramRun zirudere(const std::string& args, bool offscreen) {
    const std::string errFile = testing::TempDir() + "zirudere-args.stderr";
    const std::string env = offscreen ? "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "
                                      : "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const std::string cmd = env + ZIRUDERE_APP + " " + args + " </dev/null 2>" + errFile;
    ProgramRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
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
