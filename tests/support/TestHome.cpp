// SPDX-License-Identifier: GPL-3.0-or-later
// Every test program runs with a home folder of its own, made when the program starts and removed
// when it ends: the toolkit's settings (~/.config/QtProject.conf), a browser's profile and crash
// reports, and whatever else a program under test keeps in the home never reach the player's own.
// Compiled into every test program (zirudere_testsupport and zirudere_guitestsupport give it as a
// source of theirs), so that no test can forget it; the programs a test starts inherit it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

class TestHome {
public:
    TestHome() : m_owner(::getpid()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/zirudere-test-home-XXXXXX";
        if (::mkdtemp(dir.data()) == nullptr) {
            // Better no test at all than tests that write into the real home.
            std::fputs("test support: no temporary home folder could be made\n", stderr);
            std::_Exit(1);
        }
        m_dir = dir;
        ::setenv("HOME", dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir + "/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir + "/.local/share").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir + "/.local/state").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir + "/.cache").c_str(), 1);
    }
    // Only the program that made it removes it: a child of a test that forked and exits through
    // exit() leaves it to its parent.
    ~TestHome() {
        if (::getpid() != m_owner) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

private:
    pid_t m_owner;
    std::string m_dir;
};

const TestHome g_home;

} // namespace
