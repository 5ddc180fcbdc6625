// SPDX-License-Identifier: GPL-3.0-or-later
// An output written as it is made: a regular file is replaced whole or not at all; anything else
// is written into as it stands and stays what it was.
#include "core/storage/OutputFile.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"

#include "support/FailingFileSystem.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zd;
using zd::test::TempDir;

namespace {

// Three megabytes in pieces of every size, more than one buffer's worth.
std::string bigOutput() {
    std::string out;
    for (int i = 0; out.size() < (3u << 20); ++i)
        out += "row " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 700), 'x') + "\n";
    return out;
}

void writeInPieces(OutputFile& file, std::string_view bytes) {
    for (std::size_t at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 % 100003 + 1)
        file.write(bytes.substr(at, step));
}

// Reads a descriptor to its end.
std::string readAll(int fd) {
    std::string got;
    char buf[65536];
    for (long n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<std::size_t>(n));
    return got;
}

mode_t kindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

// A regular file, a link to one and a missing one, with each changing call failing in turn: the
// file holds its old contents (or stays missing) or the whole output, a link stays a link, and
// no scratch file is left.
TEST(OutputFile, AFailureAtAnyCallKeepsTheFileAndLeavesNoScratch) {
    const std::string output = bigOutput();
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> prepare;
        std::string target;             // what --out names
        std::string holder;             // the file that gets the output
        std::vector<std::string> names; // the folder after it, whatever happened
        bool existed;
    };
    const std::vector<Case> cases = {
        {"a regular file",
         [](const TempDir& d) { d.write("out.json", "old\n"); },
         "out.json",
         "out.json",
         {"out.json"},
         true},
        {"a link to a regular file",
         [](const TempDir& d) {
             d.write("real.json", "old\n");
             ASSERT_EQ(::symlink(d.file("real.json").c_str(), d.file("out.json").c_str()), 0);
         },
         "out.json",
         "real.json",
         {"out.json", "real.json"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        bool ok = false;
        const int runs = test::forEachFailingCall(
            [&] {
                for (const auto& name : dir.names())
                    ::unlink(dir.file(name).c_str());
                c.prepare(dir);
            },
            [&] {
                OutputFile file(dir.file(c.target));
                writeInPieces(file, output);
                ok = file.finish();
            },
            [&](bool failed) {
                EXPECT_EQ(dir.names(), c.names);
                EXPECT_EQ(ok, !failed);
                EXPECT_EQ(dir.read(c.holder), failed ? "old\n" : output);
                EXPECT_EQ(kindOf(dir.file(c.target)), c.target == c.holder ? S_IFREG : S_IFLNK);
            });
        EXPECT_GT(runs, 4); // open, writes, sync, close and rename were each made to fail
    }
    // A missing file is made only by a whole output.
    TempDir dir;
    {
        OutputFile file(dir.file("new.csv"));
        file.write("half");
        // Abandoned before finish: as an export that stopped.
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
    OutputFile file(dir.file("new.csv"));
    file.write("whole\n");
    EXPECT_TRUE(file.finish());
    EXPECT_EQ(dir.read("new.csv"), "whole\n");
}

// What is not a regular file is written into and stays what it is: a named pipe, a socket, the
// name of an open descriptor, a device. No scratch file is made beside any of them.
TEST(OutputFile, WritesIntoWhatIsNotARegularFile) {
    const std::string output = bigOutput();
    TempDir dir;
    {
        SCOPED_TRACE("a named pipe, its reader coming after the writer opened");
        ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
        std::string got;
        std::thread reader([&] {
            const int fd = ::open(dir.file("pipe").c_str(), O_RDONLY);
            got = readAll(fd);
            ::close(fd);
        });
        OutputFile file(dir.file("pipe"));
        EXPECT_TRUE(file.intoTarget());
        writeInPieces(file, output);
        EXPECT_TRUE(file.finish());
        reader.join();
        EXPECT_EQ(got == output, true);
        EXPECT_EQ(kindOf(dir.file("pipe")), S_IFIFO);
    }
    {
        SCOPED_TRACE("a socket");
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = dir.file("socket");
        ASSERT_LT(path.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(server, 1), 0);
        std::string got;
        std::thread reader([&] {
            const int fd = ::accept(server, nullptr, nullptr);
            got = readAll(fd);
            ::close(fd);
        });
        OutputFile file(path);
        writeInPieces(file, output);
        EXPECT_TRUE(file.finish());
        reader.join();
        ::close(server);
        EXPECT_EQ(got == output, true);
        EXPECT_EQ(kindOf(path), S_IFSOCK);
    }
    for (const std::string& prefix : {std::string("/proc/self/fd/"), std::string("/dev/fd/")}) {
        SCOPED_TRACE(prefix + "N of a pipe");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::string got;
        std::thread reader([&] { got = readAll(ends[0]); });
        {
            OutputFile file(prefix + std::to_string(ends[1]));
            EXPECT_TRUE(file.intoTarget());
            writeInPieces(file, output);
            EXPECT_TRUE(file.finish());
        }
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        EXPECT_EQ(got == output, true);
    }
    {
        SCOPED_TRACE("the name of a descriptor open on a regular file for appending");
        dir.write("log.txt", "kept\n");
        const int fd = ::open(dir.file("log.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        {
            OutputFile file("/proc/self/fd/" + std::to_string(fd));
            file.write("added\n");
            EXPECT_TRUE(file.finish());
        }
        ::close(fd);
        EXPECT_EQ(dir.read("log.txt"), "kept\nadded\n");
    }
    {
        SCOPED_TRACE("a device");
        // Root may make the null device's node; elsewhere the folder has none to try.
        if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
            OutputFile file(dir.file("null"));
            writeInPieces(file, output);
            EXPECT_TRUE(file.finish());
            EXPECT_EQ(kindOf(dir.file("null")), S_IFCHR);
            ::unlink(dir.file("null").c_str());
        }
    }
    ::unlink(dir.file("pipe").c_str());
    ::unlink(dir.file("socket").c_str());
    EXPECT_EQ(dir.names(), std::vector<std::string>({"log.txt"}));
}

// A name that stands where the scratch file would be made (a link planted in a shared folder, the
// scratch file of another export) is neither followed nor emptied: another name is taken.
TEST(OutputFile, AScratchNameThatStandsIsPassedOver) {
    TempDir dir;
    dir.write("victim", "precious\n");
    const std::string planted = ".out.json.zdtmp" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(dir.file("victim").c_str(), dir.file(planted).c_str()), 0);
    OutputFile file(dir.file("out.json"));
    file.write("[]\n");
    EXPECT_TRUE(file.finish());
    EXPECT_EQ(dir.read("out.json"), "[]\n");
    EXPECT_EQ(dir.read("victim"), "precious\n");
    EXPECT_EQ(kindOf(dir.file(planted)), S_IFLNK);
    EXPECT_EQ(dir.names(), std::vector<std::string>({planted, "out.json", "victim"}));
}

// A folder cannot take an output, and says so.
TEST(OutputFile, AFolderIsRefused) {
    TempDir dir;
    fs().clearError();
    OutputFile file(dir.path());
    EXPECT_FALSE(file.ok());
    file.write("x");
    EXPECT_FALSE(file.finish());
    EXPECT_EQ(fs().lastError(), W("это папка, а не файл").str());
}
