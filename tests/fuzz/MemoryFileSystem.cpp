// SPDX-License-Identifier: GPL-3.0-or-later
#include "MemoryFileSystem.h"

#include <algorithm>
#include <cstring>

namespace zd::fuzz {

std::string MemoryFileSystem::get(const std::string& path) const {
    auto it = m_files.find(path);
    return it == m_files.end() ? std::string() : *it->second;
}

// Null for a descriptor never opened or already closed; every method that takes a descriptor
// checks this first, so a stale one fails instead of touching another file's buffer.
MemoryFileSystem::Handle* MemoryFileSystem::handle(int fd) {
    auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : &it->second;
}

// The descriptor holds the same shared buffer as the name, so its writes show at once under the
// name, and a later rename or remove leaves its bytes alive. Create empties an existing file;
// Overwrite keeps its bytes and writes over them from offset 0.
int MemoryFileSystem::open(const std::string& path, Open mode) {
    auto it = m_files.find(path);
    std::shared_ptr<std::string> data;
    switch (mode) {
    case Open::Read:
    case Open::Append:
        if (it == m_files.end()) return -1; // a directory is no file either
        data = it->second;
        break;
    case Open::CreateNew:
        if (it != m_files.end()) return -1;
        [[fallthrough]];
    case Open::Create:
    case Open::Overwrite:
        // A creating open needs the parent folder to exist and the path not to be a folder.
        if (m_dirs.count(path) || !m_dirs.count(dirOf(path))) return -1;
        if (it == m_files.end()) it = m_files.emplace(path, std::make_shared<std::string>()).first;
        if (mode == Open::Create) it->second->clear();
        data = it->second;
        break;
    }
    // Numbers start at 3 and are never reused, so a descriptor closed twice, or used after close,
    // finds no handle.
    const int fd = m_next++;
    m_open[fd] = Handle{data, mode, 0};
    return fd;
}

long MemoryFileSystem::read(int fd, char* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return -1;
    // With a chunk of 10, a request for 4096 bytes returns at most 10, so callers must loop.
    // readAt itself is not capped.
    long r = readAt(fd, buf, m_chunk ? std::min(n, m_chunk) : n, h->pos);
    if (r > 0) h->pos += static_cast<std::size_t>(r);
    return r;
}

long MemoryFileSystem::readAt(int fd, char* buf, std::size_t n, std::uint64_t offset) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return -1;
    const std::string& d = *h->data;
    // An offset at or past the end returns 0, the end-of-file answer.
    if (offset >= d.size()) return 0;
    const std::size_t k = std::min<std::size_t>(n, d.size() - offset);
    std::memcpy(buf, d.data() + offset, k);
    return static_cast<long>(k);
}

bool MemoryFileSystem::seek(int fd, std::uint64_t offset) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return false;
    // The position may pass the end; the next read then returns 0.
    h->pos = static_cast<std::size_t>(offset);
    return true;
}

bool MemoryFileSystem::write(int fd, const char* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || h->mode == Open::Read) return false;
    std::string& d = *h->data;
    // An append goes to the current end even when another descriptor has just grown the file.
    if (h->mode == Open::Append) h->pos = d.size();
    // Writing past the end, for example after a truncate, fills the gap with zero bytes through
    // resize.
    if (d.size() < h->pos + n) d.resize(h->pos + n);
    std::memcpy(d.data() + h->pos, buf, n);
    h->pos += n;
    return true;
}

bool MemoryFileSystem::sync(int fd) {
    // There is nothing to flush: this only checks that the descriptor is open.
    return handle(fd) != nullptr;
}

bool MemoryFileSystem::truncate(int fd, std::uint64_t size) {
    Handle* h = handle(fd);
    if (!h || h->mode == Open::Read) return false;
    h->data->resize(size);
    return true;
}

bool MemoryFileSystem::close(int fd) {
    if (fd < 0) return true;
    return m_open.erase(fd) != 0;
}

bool MemoryFileSystem::rename(const std::string& from, const std::string& to) {
    auto it = m_files.find(from);
    // An existing file under `to` is replaced; its descriptors keep the old buffer.
    if (it == m_files.end() || m_dirs.count(to)) return false;
    auto data = it->second;
    m_files.erase(it);
    m_files[to] = data;
    return true;
}

bool MemoryFileSystem::remove(const std::string& path) {
    if (m_dirs.count(path)) return false;
    // A missing file also counts as removed.
    m_files.erase(path);
    return true;
}

bool MemoryFileSystem::syncDir(const std::string& dir) {
    return m_dirs.count(dir) != 0;
}

bool MemoryFileSystem::makeDir(const std::string& path) {
    if (m_files.count(path)) return false;
    m_dirs.insert(path);
    return true;
}

// A second name shares the buffer, as a hard link shares the file.
bool MemoryFileSystem::link(const std::string& from, const std::string& to) {
    auto it = m_files.find(from);
    if (it == m_files.end() || exists(to)) return false;
    m_files[to] = it->second;
    return true;
}

// This compares buffers, not bytes: two names are one file only when link joined them.
bool MemoryFileSystem::sameFile(const std::string& a, const std::string& b) {
    auto x = m_files.find(a), y = m_files.find(b);
    return x != m_files.end() && y != m_files.end() && x->second == y->second;
}

std::int64_t MemoryFileSystem::size(int fd) {
    Handle* h = handle(fd);
    // This is the buffer's size now, including writes made through other descriptors.
    return h ? static_cast<std::int64_t>(h->data->size()) : -1;
}

bool MemoryFileSystem::isFile(const std::string& path) {
    return m_files.count(path) != 0;
}

bool MemoryFileSystem::exists(const std::string& path) {
    return m_files.count(path) || m_dirs.count(path);
}

std::vector<std::string> MemoryFileSystem::list(const std::string& dir) {
    std::string d = dir;
    // Trailing slashes are dropped, but a lone "/" stays, so the root can be listed.
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    std::vector<std::string> names;
    auto add = [&](const std::string& path) {
        if (dirOf(path) == d) names.push_back(path.substr(path.rfind('/') + 1));
    };
    // Files come before folders, each in sorted order, and only direct children are named.
    for (const auto& [path, data] : m_files)
        add(path);
    for (const auto& path : m_dirs)
        add(path);
    return names;
}

} // namespace zd::fuzz
