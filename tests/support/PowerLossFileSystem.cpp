// SPDX-License-Identifier: GPL-3.0-or-later
#include "PowerLossFileSystem.h"

#include <algorithm>
#include <cstring>

namespace zd::test {

namespace {

// The size of a write's unit on disk: cut() tears an unsynced write only at multiples of this.
constexpr std::uint64_t kSector = 512;

// Grows the string as needed, filling any gap between the old end and `at` with zeros. For
// example, 3 bytes, at = 5 and data "ab" give 7 bytes, with bytes 3 and 4 zero.
void writeAt(std::string& bytes, std::uint64_t at, std::string_view data) {
    if (bytes.size() < at + data.size()) bytes.resize(at + data.size(), '\0');
    std::memcpy(bytes.data() + at, data.data(), data.size());
}

// True only for strict descendants: "a/b/c" is under "a/b", but "a/bc" and "a/b" itself are not.
bool under(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

} // namespace

// A missing name reads the same as an empty file.
std::string DiskImage::read(const std::string& path) const {
    auto it = names.find(path);
    return it == names.end() ? std::string() : files.at(it->second);
}

// Current and lasting state start out equal, and no file has pending changes. m_nextFile starts
// past the largest id, so new files never reuse an id from the image.
PowerLossFileSystem::PowerLossFileSystem(const DiskImage& image)
    : m_names(image.names), m_lastingNames(image.names), m_dirs(image.dirs), m_lastingDirs(image.dirs) {
    for (const auto& [id, bytes] : image.files) {
        m_files[id] = File{bytes, bytes, {}};
        m_nextFile = std::max(m_nextFile, id + 1);
    }
}

// Runs the hook, if one is set, just before each call changes anything. Calls that only read never
// run it.
void PowerLossFileSystem::changing() const {
    if (m_hook) m_hook();
}

PowerLossFileSystem::Handle* PowerLossFileSystem::handle(int fd) {
    auto it = m_open.find(fd);
    return it == m_open.end() ? nullptr : &it->second;
}

// Queues a change of a folder's entries. It reaches the lasting state only through syncDir on that
// folder, or partly in cut().
void PowerLossFileSystem::entry(const std::string& dir, Entry e) {
    m_unflushed[dir].push_back(std::move(e));
}

int PowerLossFileSystem::open(const std::string& path, Open mode) {
    auto it = m_names.find(path);
    // Read and Append need an existing name. Append counts as a change even though opening alone
    // changes nothing.
    if (mode == Open::Read || mode == Open::Append) {
        if (it == m_names.end()) return -1;
        if (mode == Open::Append) changing();
    } else {
        // Creating modes refuse a path that is a folder or whose folder does not exist; CreateNew
        // also refuses an existing name.
        if (m_dirs.count(path) || !m_dirs.count(dirOf(path))) return -1;
        if (mode == Open::CreateNew && it != m_names.end()) return -1;
        changing();
        if (it == m_names.end()) {
            // A new file gets a fresh id and empty content. Its name is pending in its folder
            // until that folder is synced.
            const int id = m_nextFile++;
            m_files[id] = File{};
            m_names[path] = id;
            entry(dirOf(path), Entry{Entry::Bind, path, "", id});
            it = m_names.find(path);
        } else if (mode == Open::Create && !m_files[it->second].now.empty()) {
            File& f = m_files[it->second];
            f.now.clear();
            f.since.push_back(Change{true, 0, {}});
        }
    }
    // Descriptors only count upwards and are never reused.
    const int fd = m_nextFd++;
    m_open[fd] = Handle{it->second, mode, 0};
    return fd;
}

long PowerLossFileSystem::read(int fd, char* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return -1;
    const long r = readAt(fd, buf, n, h->pos);
    if (r > 0) h->pos += static_cast<std::uint64_t>(r);
    return r;
}

// Reads the current content rather than the lasting one. Only handles opened for reading may read.
long PowerLossFileSystem::readAt(int fd, char* buf, std::size_t n, std::uint64_t offset) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return -1;
    const std::string& d = m_files[h->file].now;
    if (offset >= d.size()) return 0;
    const std::size_t k = std::min<std::size_t>(n, d.size() - offset);
    std::memcpy(buf, d.data() + offset, k);
    return static_cast<long>(k);
}

// An offset past the end is accepted; the next read then returns 0.
bool PowerLossFileSystem::seek(int fd, std::uint64_t offset) {
    Handle* h = handle(fd);
    if (!h || h->mode != Open::Read) return false;
    h->pos = offset;
    return true;
}

bool PowerLossFileSystem::write(int fd, const char* buf, std::size_t n) {
    Handle* h = handle(fd);
    if (!h || h->mode == Open::Read) return false;
    changing();
    File& f = m_files[h->file];
    // Append mode moves to the current end before each write.
    if (h->mode == Open::Append) h->pos = f.now.size();
    writeAt(f.now, h->pos, std::string_view(buf, n));
    // Every write is recorded with its offset and bytes, so cut() can replay, lose or tear it.
    f.since.push_back(Change{false, h->pos, std::string(buf, n)});
    h->pos += n;
    return true;
}

// Makes the file's content lasting and drops its pending changes, but not its name: the name waits
// for syncDir. Any handle may do this, including a read one.
bool PowerLossFileSystem::sync(int fd) {
    Handle* h = handle(fd);
    if (!h) return false;
    changing();
    File& f = m_files[h->file];
    f.lasting = f.now;
    f.since.clear();
    return true;
}

bool PowerLossFileSystem::truncate(int fd, std::uint64_t size) {
    Handle* h = handle(fd);
    if (!h || h->mode == Open::Read) return false;
    changing();
    File& f = m_files[h->file];
    // Growing fills with zeros, and the cut is recorded like a write so cut() can keep or drop it.
    f.now.resize(size, '\0');
    f.since.push_back(Change{true, size, {}});
    return true;
}

bool PowerLossFileSystem::close(int fd) {
    // Closing does not flush: pending changes stay pending.
    return m_open.erase(fd) != 0;
}

bool PowerLossFileSystem::rename(const std::string& from, const std::string& to) {
    // A folder rename moves every current name and folder beneath it at once. The lasting side
    // waits for a Move entry, whose file -1 marks it as a folder move.
    if (m_dirs.count(from)) {
        if (exists(to) || !m_dirs.count(dirOf(to))) return false;
        changing();
        std::map<std::string, int> names;
        for (const auto& [path, id] : m_names)
            names[under(path, from) ? to + path.substr(from.size()) : path] = id;
        m_names = std::move(names);
        std::set<std::string> dirs;
        for (const auto& d : m_dirs)
            dirs.insert(d == from || under(d, from) ? to + d.substr(from.size()) : d);
        m_dirs = std::move(dirs);
        entry(dirOf(to), Entry{Entry::Move, from, to, -1});
        return true;
    }
    auto it = m_names.find(from);
    // An existing file at `to` is replaced silently. The entry is queued only in the target's
    // folder, so syncing the source folder leaves the old name lasting.
    if (it == m_names.end() || m_dirs.count(to) || !m_dirs.count(dirOf(to))) return false;
    changing();
    const int id = it->second;
    m_names.erase(it);
    m_names[to] = id;
    // A rename is one change of the disk, made lasting with the folder it goes to.
    entry(dirOf(to), Entry{Entry::Move, from, to, id});
    return true;
}

bool PowerLossFileSystem::remove(const std::string& path) {
    if (m_dirs.count(path)) return false;
    // Removing a missing name succeeds without counting as a change.
    if (!m_names.count(path)) return true;
    changing();
    m_names.erase(path);
    entry(dirOf(path), Entry{Entry::Unbind, path, "", -1});
    return true;
}

// Applies this folder's queued entries to the lasting state, in order. Entries queued in other
// folders stay pending; for example, a rename from a/x to b/y lasts only after syncDir("b").
bool PowerLossFileSystem::syncDir(const std::string& dir) {
    if (!m_dirs.count(dir)) return false;
    changing();
    for (const Entry& e : m_unflushed[dir]) {
        switch (e.kind) {
        case Entry::Bind:
            m_lastingNames[e.path] = e.file;
            break;
        case Entry::Unbind:
            m_lastingNames.erase(e.path);
            break;
        case Entry::MakeDir:
            m_lastingDirs.insert(e.path);
            break;
        case Entry::Move:
            if (e.file >= 0) {
                m_lastingNames.erase(e.path);
                m_lastingNames[e.to] = e.file;
            } else {
                std::map<std::string, int> names;
                for (const auto& [path, id] : m_lastingNames)
                    names[under(path, e.path) ? e.to + path.substr(e.path.size()) : path] = id;
                m_lastingNames = std::move(names);
                std::set<std::string> dirs;
                for (const auto& d : m_lastingDirs)
                    dirs.insert(d == e.path || under(d, e.path) ? e.to + d.substr(e.path.size()) : d);
                m_lastingDirs = std::move(dirs);
            }
            break;
        }
    }
    m_unflushed[dir].clear();
    return true;
}

bool PowerLossFileSystem::makeDir(const std::string& path) {
    // An existing folder counts as success with no change made. A file at the path, or a missing
    // parent, fails.
    if (m_dirs.count(path)) return true;
    if (m_names.count(path) || !m_dirs.count(dirOf(path))) return false;
    changing();
    m_dirs.insert(path);
    entry(dirOf(path), Entry{Entry::MakeDir, path, "", -1});
    return true;
}

// Gives the same file id a second name. Until the folder is synced, only the first name may last.
bool PowerLossFileSystem::link(const std::string& from, const std::string& to) {
    auto it = m_names.find(from);
    if (it == m_names.end() || exists(to) || !m_dirs.count(dirOf(to))) return false;
    changing();
    m_names[to] = it->second;
    entry(dirOf(to), Entry{Entry::Bind, to, "", it->second});
    return true;
}

bool PowerLossFileSystem::sameFile(const std::string& a, const std::string& b) {
    auto x = m_names.find(a), y = m_names.find(b);
    return x != m_names.end() && y != m_names.end() && x->second == y->second;
}

// True only while `path` currently names the file the descriptor was opened on. It turns false
// once the name is renamed away or replaced.
bool PowerLossFileSystem::holds(const std::string& path, int fd) {
    const Handle* h = handle(fd);
    const auto named = m_names.find(path);
    return h != nullptr && named != m_names.end() && named->second == h->file;
}

// The current size, for a handle of any mode; -1 for an unknown descriptor.
std::int64_t PowerLossFileSystem::size(int fd) {
    Handle* h = handle(fd);
    return h ? static_cast<std::int64_t>(m_files[h->file].now.size()) : -1;
}

bool PowerLossFileSystem::isFile(const std::string& path) {
    return m_names.count(path) != 0;
}

bool PowerLossFileSystem::exists(const std::string& path) {
    return m_names.count(path) != 0 || m_dirs.count(path) != 0;
}

bool PowerLossFileSystem::isDir(const std::string& path) {
    return m_dirs.count(path) != 0;
}

// Lists direct children as names relative to `dir`, files first and then folders.
std::vector<std::string> PowerLossFileSystem::list(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& [path, id] : m_names)
        if (dirOf(path) == dir) out.push_back(path.substr(dir.size() + 1));
    for (const auto& d : m_dirs)
        if (d != dir && dirOf(d) == dir) out.push_back(d.substr(dir.size() + 1));
    return out;
}

// Builds the disk as a power loss would leave it. KeepAll applies every pending entry and change,
// LoseAll keeps only the lasting state, and Random needs a non-null generator and picks each
// outcome.
DiskImage PowerLossFileSystem::cut(Cut how, std::mt19937* random) const {
    auto pick = [&](int choices) {
        if (how == Cut::KeepAll) return 0;
        if (how == Cut::LoseAll) return 1;
        return static_cast<int>(std::uniform_int_distribution<int>(0, choices - 1)(*random));
    };
    DiskImage image;
    image.names = m_lastingNames;
    image.dirs = m_lastingDirs;
    // Each folder's changes that were not flushed: a first part of them, in order, reached the disk.
    for (const auto& [dir, entries] : m_unflushed) {
        // Random keeps anywhere from none to all of a folder's queued entries, always a leading
        // run of them.
        std::size_t kept = how == Cut::KeepAll ? entries.size() : 0;
        if (how == Cut::Random) kept = std::uniform_int_distribution<std::size_t>(0, entries.size())(*random);
        for (std::size_t i = 0; i < kept; ++i) {
            const Entry& e = entries[i];
            switch (e.kind) {
            case Entry::Bind:
                image.names[e.path] = e.file;
                break;
            case Entry::Unbind:
                image.names.erase(e.path);
                break;
            case Entry::MakeDir:
                image.dirs.insert(e.path);
                break;
            case Entry::Move:
                if (e.file >= 0) {
                    // A file move is applied only if the source name is already present in the
                    // image.
                    if (!image.names.count(e.path)) break; // its creation did not last
                    image.names.erase(e.path);
                    image.names[e.to] = e.file;
                } else {
                    std::map<std::string, int> names;
                    for (const auto& [path, id] : image.names)
                        names[under(path, e.path) ? e.to + path.substr(e.path.size()) : path] = id;
                    image.names = std::move(names);
                    std::set<std::string> dirs;
                    for (const auto& d : image.dirs)
                        dirs.insert(d == e.path || under(d, e.path) ? e.to + d.substr(e.path.size()) : d);
                    image.dirs = std::move(dirs);
                }
                break;
            }
        }
    }
    // A name whose folder did not last is gone with it.
    for (auto it = image.names.begin(); it != image.names.end();)
        it = image.dirs.count(dirOf(it->first)) ? std::next(it) : image.names.erase(it);
    for (const auto& [path, id] : image.names) {
        // A file with several surviving names is rebuilt only once, and all its names share the
        // result. Files with no surviving name are left out of the image.
        if (image.files.count(id)) continue;
        const File& f = m_files.at(id);
        // Starts from the last synced bytes and treats each later change on its own, in the order
        // made.
        std::string bytes = f.lasting;
        for (const Change& c : f.since) {
            if (c.cut) {
                // A cut lasts or not.
                if (pick(2) == 0) bytes.resize(c.at, '\0');
                continue;
            }
            // KeepAll always chooses 0 and LoseAll 1, so tearing and zeroing happen only under
            // Random.
            switch (pick(4)) {
            case 0: // kept
                writeAt(bytes, c.at, c.bytes);
                break;
            case 1: // lost
                break;
            case 2: { // torn at a sector: the sectors after the tear read as zeros
                const std::uint64_t end = c.at + c.bytes.size();
                // For example, a write at 1000 of 1500 bytes ends at 2500. The first sector
                // boundary after 1000 is 1024, and up to 2 more sectors may be added, so the tear
                // falls at 1024, 1536 or 2048. A write inside one sector is kept whole.
                std::uint64_t tear = (c.at / kSector + 1) * kSector;
                if (tear < end && random)
                    tear += kSector *
                            std::uniform_int_distribution<std::uint64_t>(0, (end - tear) / kSector)(*random);
                tear = std::min(tear, end);
                writeAt(bytes, c.at, std::string_view(c.bytes).substr(0, tear - c.at));
                writeAt(bytes, tear, std::string(end - tear, '\0'));
                break;
            }
            default: // the size grew, the bytes never came
                // The written range reads as zeros, and the file grows to its end if it was
                // shorter.
                writeAt(bytes, c.at, std::string(c.bytes.size(), '\0'));
                break;
            }
        }
        image.files[id] = std::move(bytes);
    }
    return image;
}

} // namespace zd::test
