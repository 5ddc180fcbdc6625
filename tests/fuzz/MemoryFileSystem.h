// SPDX-License-Identifier: GPL-3.0-or-later
// A file system held in memory, so that a fuzz target runs millions of operations without touching
// the disk. Files are shared buffers: a descriptor keeps reading the file it opened even after a
// rename puts another file under its name, as on a real disk.
#pragma once

#include "core/storage/FileSystem.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace zd::fuzz {

class MemoryFileSystem : public FileSystem {
public:
    // `chunk` caps the bytes one read returns, so that lines cross the reader's buffer ends.
    explicit MemoryFileSystem(std::size_t chunk = 0) : m_chunk(chunk) {}

    void addDir(const std::string& path) { m_dirs.insert(path); }
    void put(const std::string& path, std::string bytes) {
        m_files[path] = std::make_shared<std::string>(std::move(bytes));
    }
    // The bytes of a file; empty when it does not exist.
    std::string get(const std::string& path) const;
    bool has(const std::string& path) const { return m_files.count(path) != 0; }
    // Descriptors still open: every operation must close what it opens.
    std::size_t openCount() const { return m_open.size(); }

    int open(const std::string& path, Open mode) override;
    long read(int fd, char* buf, std::size_t n) override;
    long readAt(int fd, char* buf, std::size_t n, std::uint64_t offset) override;
    bool seek(int fd, std::uint64_t offset) override;
    bool write(int fd, const char* buf, std::size_t n) override;
    bool sync(int fd) override;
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
    std::vector<std::string> list(const std::string& dir) override;
    // No links, modes or owners in memory: every file is its own and writable.
    std::string resolveLink(const std::string& path) override { return path; }
    bool isStream(const std::string&) override { return false; }
    bool isDir(const std::string& path) override { return m_dirs.count(path) != 0; }
    bool ownerMayWrite(const std::string&) override { return true; }
    bool copyOwnerAndMode(const std::string&, const std::string&) override { return true; }
    std::size_t nameMax(const std::string&) override { return 255; }
    // No other program shares the memory: every lock is taken.
    Lock tryLock(int) override { return Lock::Taken; }
    int openFolder(const std::string&) override { return -1; }
    // Nothing but the program changes the memory: a name still names the file opened under it.
    bool holds(const std::string&, int) override { return true; }

private:
    struct Handle {
        std::shared_ptr<std::string> data;
        Open mode;
        std::size_t pos = 0;
    };
    Handle* handle(int fd);

    std::size_t m_chunk;
    std::map<std::string, std::shared_ptr<std::string>> m_files;
    std::set<std::string> m_dirs;
    std::map<int, Handle> m_open;
    int m_next = 3;
};

} // namespace zd::fuzz
