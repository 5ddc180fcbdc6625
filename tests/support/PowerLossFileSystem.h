// SPDX-License-Identifier: GPL-3.0-or-later
// A file system held in memory that knows what the disk was told to keep: for every file the bytes
// its last flush made lasting and the writes and cuts since, for every folder the entries its last
// flush made lasting and the creations, renames, links and deletions since. A power cut, taken at
// any moment, gives the files the disk would hold afterwards: each write not flushed kept, lost,
// torn at a 512-byte sector (the rest of it zeros) or given back as zeros only; each change of a
// folder not flushed kept or lost, in order. The program then starts again on that image.
#pragma once

#include "core/storage/FileSystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zd::test {

// Files and folders as the disk holds them: names (several may share one file, as links do) and
// the files' bytes.
struct DiskImage {
    std::map<std::string, int> names;
    std::map<int, std::string> files;
    std::set<std::string> dirs;
    // The bytes under a name; empty when there is none.
    std::string read(const std::string& path) const;
    bool has(const std::string& path) const { return names.count(path) != 0; }
};

class PowerLossFileSystem : public FileSystem {
public:
    // What a power cut does with what was not flushed.
    enum class Cut { KeepAll, LoseAll, Random };

    // Starts on an image whose every byte and entry is lasting.
    explicit PowerLossFileSystem(const DiskImage& image);

    // The image the disk would hold after a power cut now; Random uses `random`.
    DiskImage cut(Cut how, std::mt19937* random = nullptr) const;
    // Called before every call that changes the disk, so that a test can cut the power there.
    void beforeChange(std::function<void()> hook) { m_hook = std::move(hook); }

    int open(const std::string& path, Open mode) override;
    long read(int fd, char* buf, std::size_t n) override;
    long readAt(int fd, char* buf, std::size_t n, std::uint64_t offset) override;
    bool seek(int fd, std::uint64_t offset) override;
    bool write(int fd, const char* buf, std::size_t n) override;
    bool sync(int fd) override;
    // A hint that makes nothing durable: the model loses unflushed bytes whatever it says.
    void startWriteback(int, std::uint64_t, std::uint64_t) override {}
    bool truncate(int fd, std::uint64_t size) override;
    bool close(int fd) override;
    bool rename(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override;
    bool syncDir(const std::string& dir) override;
    bool makeDir(const std::string& path) override;
    bool link(const std::string& from, const std::string& to) override;
    bool sameFile(const std::string& a, const std::string& b) override;
    std::int64_t size(int fd) override;
    bool isFile(const std::string& path) override;
    // Every file here is a regular one: nothing stands for a device, a pipe or a descriptor.
    bool isRegularFile(const std::string& path) override { return isFile(path); }
    bool isDescriptorName(const std::string&) override { return false; }
    int openInto(const std::string&) override { return -1; }
    bool exists(const std::string& path) override;
    bool isDir(const std::string& path) override;
    bool isStream(const std::string&) override { return false; }
    std::vector<std::string> list(const std::string& dir) override;
    std::string resolveLink(const std::string& path) override { return path; }
    bool ownerMayWrite(const std::string&) override { return true; }
    bool copyOwnerAndMode(const std::string&, const std::string&) override { return true; }
    std::size_t nameMax(const std::string&) override { return 255; }
    Lock tryLock(int) override { return Lock::Taken; }
    int openFolder(const std::string&) override { return -1; }
    bool holds(const std::string& path, int fd) override;

private:
    struct Change {
        bool cut = false; // a cut to `at`, else a write of `bytes` at `at`
        std::uint64_t at = 0;
        std::string bytes;
    };
    struct File {
        std::string lasting; // as of the last flush
        std::string now;     // as the program reads it
        std::vector<Change> since;
    };
    // A change of a folder: a name given to a file, a name taken away, a folder made, a file or a
    // folder moved (`file` -1) from `path` to `to`.
    struct Entry {
        enum Kind { Bind, Unbind, MakeDir, Move } kind;
        std::string path;
        std::string to;
        int file = -1;
    };
    struct Handle {
        int file;
        Open mode;
        std::uint64_t pos = 0;
    };
    void changing() const;
    void entry(const std::string& dir, Entry e);
    Handle* handle(int fd);

    std::map<int, File> m_files;
    std::map<std::string, int> m_names, m_lastingNames;
    std::set<std::string> m_dirs, m_lastingDirs;
    std::map<std::string, std::vector<Entry>> m_unflushed; // per folder, in order
    std::map<int, Handle> m_open;
    int m_nextFile = 1, m_nextFd = 3;
    std::function<void()> m_hook;
};

} // namespace zd::test
