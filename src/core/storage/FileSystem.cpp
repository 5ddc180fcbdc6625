// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/storage/FileSystem.h"

#include "core/text/Cp1251.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zd {

// Each error number a player is likely to meet gets a fixed phrase. Any other number falls back to
// strerror's text, which is read as UTF-8 and converted to Windows-1251, with "?" for characters
// the code page lacks.
std::string systemCauseText(int error) {
    // The causes a player meets, in the program's words; the system's own text for the rest.
    switch (error) {
    // A full disk and an exhausted quota share one text, since either leaves no room for the
    // write.
    case ENOSPC:
    case EDQUOT:
        return W("на диске нет места").str();
    case EACCES:
    case EPERM:
        return W("нет прав доступа").str();
    case EROFS:
        return W("файловая система только для чтения").str();
    case ENAMETOOLONG:
        return W("слишком длинное имя файла").str();
    case EIO:
        return W("ошибка ввода-вывода").str();
    case EBUSY:
    case ETXTBSY:
        return W("файл занят").str();
    case ENOENT:
        return W("файл или папка не найдены").str();
    case EISDIR:
        return W("это папка, а не файл").str();
    case ENOTDIR:
        return W("часть пути не является папкой").str();
    case ENODEV:
        return W("это устройство, а не файл").str();
    case EEXIST:
        return W("файл уже существует").str();
    default: {
        std::string text;
        utf8ToCp1251(std::strerror(error), text, '?');
        return text;
    }
    }
}

namespace {
// The last failure of each thread, whatever file system it met it through: one file system is in
// use at a time (fs()), and a thread reads the cause of its own calls.
thread_local std::string t_lastError;
} // namespace

// errno is read here at once, so this must run straight after the failing system call, before
// another call can change errno. Every failing wrapper below calls it, and that is what lastError
// reports.
void FileSystem::noteError() {
    t_lastError = systemCauseText(errno);
}

std::string FileSystem::lastError() const {
    return t_lastError;
}

void FileSystem::clearError() {
    t_lastError.clear();
}

// This goes through open with Open::Read, so a directory or a device gives -1 as well as a missing
// file. The descriptor is closed whatever size returned.
std::int64_t FileSystem::fileSize(const std::string& path) {
    const int fd = open(path, Open::Read);
    if (fd < 0) return -1;
    const std::int64_t bytes = size(fd);
    close(fd);
    return bytes;
}

// Create truncates and Overwrite does not. CreateNew's O_EXCL with O_NOFOLLOW fails with EEXIST
// when anything stands at the name, even a dangling link. Mode 0644 applies only to a file being
// made, and the umask may cut it further.
int FileSystem::open(const std::string& path, Open mode) {
    // A named pipe would block the open until a program opens its other end; O_NONBLOCK lets it
    // return at once (it changes nothing for regular files).
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case Open::Read:
        flags |= O_RDONLY;
        break;
    case Open::Create:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case Open::Append:
        flags |= O_WRONLY | O_APPEND;
        break;
    case Open::Overwrite:
        flags |= O_WRONLY | O_CREAT;
        break;
    case Open::CreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    // A signal during the open gives EINTR; the open is retried rather than reported as a failure.
    do {
        fd = ::open(path.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        noteError();
        return -1;
    }
    if (mode == Open::Read) {
        // Regular files are read, and pipes, which end when their writer closes them (a log fed
        // through "zcat log.gz |" or "<(...)"). A directory has no lines, and a device given as a
        // log ("/dev/zero") would never come to its end.
        struct stat st {};
        // If fstat itself fails, st stays zeroed, S_ISDIR is false, and the cause given is ENODEV.
        const bool ok =
            ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
        if (!ok) {
            // errno is set by hand so that noteError names what was wrong with the path rather
            // than a success code.
            errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
            noteError();
            ::close(fd);
            return -1;
        }
        // A pipe is read to its end: a read must wait for the writer, not fail for want of data.
        if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return fd;
}

// This returns the bytes read, 0 at the end of the file or once a pipe's writer has closed it, or
// -1. Only EINTR is retried; a short read is returned as it is, for the caller to loop.
long FileSystem::read(int fd, char* buf, std::size_t n) {
    for (;;) {
        ssize_t r = ::read(fd, buf, n);
        if (r >= 0) return static_cast<long>(r);
        if (errno != EINTR) {
            noteError();
            return -1;
        }
    }
}

// pread neither uses nor moves the descriptor's offset. Reads at different offsets through one
// descriptor therefore do not disturb each other or a later read().
long FileSystem::readAt(int fd, char* buf, std::size_t n, std::uint64_t offset) {
    for (;;) {
        ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(offset));
        if (r >= 0) return static_cast<long>(r);
        if (errno != EINTR) {
            noteError();
            return -1;
        }
    }
}

bool FileSystem::seek(int fd, std::uint64_t offset) {
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
    noteError();
    return false;
}

// A write may take fewer bytes than asked. Here the buffer advances past what went and the rest is
// written again: with n = 10 and a first write of 4, buf moves by 4 and n becomes 6. A failure
// part-way leaves the earlier bytes written.
bool FileSystem::write(int fd, const char* buf, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, buf, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            noteError();
            return false;
        }
        buf += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool FileSystem::sync(int fd) {
    if (::fsync(fd) == 0) return true;
    noteError();
    return false;
}

// Only Linux has sync_file_range. Elsewhere nothing happens, and its result is ignored either way,
// as a hint allows.
void FileSystem::startWriteback(int fd, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)offset;
    (void)length;
#endif
}

bool FileSystem::truncate(int fd, std::uint64_t size) {
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0) return true;
    noteError();
    return false;
}

// A negative descriptor counts as never opened, so closing -1 succeeds and callers need not check
// first.
bool FileSystem::close(int fd) {
    if (fd < 0) return true;
    if (::close(fd) == 0) return true;
    noteError();
    return false;
}

// On POSIX a rename replaces an existing `to` in one step.
bool FileSystem::rename(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    noteError();
    return false;
}

// A name that is already missing counts as removed, so a second remove, or removing a scratch file
// that was never made, succeeds.
bool FileSystem::remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    noteError();
    return false;
}

// LOCK_NB makes flock return at once instead of waiting. EWOULDBLOCK means another open of the
// file holds the lock.
FileSystem::Lock FileSystem::tryLock(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Lock::Taken;
    if (errno == EWOULDBLOCK || errno == EINTR) return Lock::Held;
    noteError();
    return Lock::Failed;
}

// An empty folder name means the current directory. O_DIRECTORY makes the open fail on anything
// that is not a folder.
int FileSystem::openFolder(const std::string& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) noteError();
    return fd;
}

// The comparison is on device and inode, with stat following links in `path`. A missing name or a
// bad descriptor gives false.
bool FileSystem::holds(const std::string& path, int fd) {
    struct stat named {
    }, open{};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

bool FileSystem::syncDir(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        noteError();
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync a directory
    if (!ok) noteError();
    ::close(fd);
    return ok;
}

// Only an EEXIST whose name is a directory counts as success. A file standing in the way fails,
// with EEXIST as the cause.
bool FileSystem::makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isDir(path))) return true;
    noteError();
    return false;
}

bool FileSystem::link(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return true;
    noteError();
    return false;
}

bool FileSystem::sameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::int64_t FileSystem::size(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_size;
}

bool FileSystem::isDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileSystem::isStream(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Anything but a directory counts here, devices, pipes and sockets included.
bool FileSystem::isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileSystem::isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// The descriptor that a name of an open descriptor stands for, following links (/dev/stdout is a
// link to /proc/self/fd/1); -1 for any other name.
int descriptorOfName(std::string path) {
    // /proc/<pid>/fd/ is the same folder as /proc/self/fd/, named by this process's number.
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    // At most 40 links are followed, so a cycle of links ends in -1 instead of looping.
    for (int depth = 0; depth < 40; ++depth) {
        for (const std::string_view prefix :
             {std::string_view("/proc/self/fd/"), std::string_view("/dev/fd/"),
              std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
            // The name must be longer than the prefix, and the rest must be 1 to 9 digits, which
            // atoi cannot overflow. "/dev/fd/3" gives 3, while "/dev/fd/3x" falls through to
            // readlink.
            if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string digits = path.substr(prefix.size());
            if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
            return std::atoi(digits.c_str());
        }
        char target[4096];
        // readlink writes no terminating zero, so n bounds the target. n <= 0 means the name is no
        // link, and the answer is -1.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return -1;
        std::string next(target, static_cast<std::size_t>(n));
        // A relative target is taken from the link's own folder: a link "a/out" to "fd1" leads on
        // to "a/fd1".
        if (next[0] != '/') next = dirOf(path) + "/" + next;
        path = std::move(next);
    }
    return -1;
}

} // namespace

bool FileSystem::isDescriptorName(const std::string& path) {
    return descriptorOfName(path) >= 0;
}

// Descriptor names come first. That way /dev/stdout is written through a copy of descriptor 1 even
// when the shell pointed it at a regular file. The copy has its own number, so closing it leaves
// the original open.
int FileSystem::openInto(const std::string& path) {
    if (const int given = descriptorOfName(path); given >= 0) {
        const int fd = ::fcntl(given, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) noteError();
        return fd;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        noteError();
        return -1;
    }
    // EINVAL is given for a regular file, which must be opened with open() instead.
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        noteError();
        return -1;
    }
    int fd = -1;
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path and its terminating zero, so a longer path is refused rather
        // than cut.
        if (path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            noteError();
            return -1;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // If socket() fails, fd stays -1 and the note after the branches records the cause.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            noteError();
            ::close(fd);
            return -1;
        }
    } else {
        // Neither made nor emptied; a pipe's open waits for its reader.
        do {
            // Without O_CREAT or O_TRUNC nothing is made or emptied. O_NOCTTY keeps a terminal
            // from becoming the program's controlling terminal.
            fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) noteError();
    return fd;
}

// lstat does not follow the last link, so a dangling symbolic link still exists here, unlike for
// isFile and isDir.
bool FileSystem::exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A missing or unreadable folder gives an empty list and records no cause.
std::vector<std::string> FileSystem::list(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(d);
    return names;
}

// realpath resolves every link along the path; it is asked only when the last name is itself a
// link.
std::string FileSystem::resolveLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

// A file that cannot be stat-ed is treated as writable. The owner's write bit is checked by hand
// first, since access() would pass root.
bool FileSystem::ownerMayWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return true;
    if ((st.st_mode & S_IWUSR) == 0) {
        errno = EACCES;
        noteError();
        return false;
    }
    // Root passes every permission check but the file system's own: a read-only mount.
    if (::access(path.c_str(), W_OK) != 0) {
        noteError();
        return false;
    }
    return true;
}

// When `like` cannot be stat-ed, nothing is copied and the call succeeds. The 07777 mask keeps the
// permission, set-id and sticky bits.
bool FileSystem::copyOwnerAndMode(const std::string& path, const std::string& like) {
    struct stat st {};
    if (::stat(like.c_str(), &st) != 0) return true;
    if (::chmod(path.c_str(), st.st_mode & 07777) != 0) {
        noteError();
        return false;
    }
    struct stat mine {};
    // chown is tried only when owner or group differ, and EPERM is tolerated.
    if (::stat(path.c_str(), &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        ::chown(path.c_str(), st.st_uid, st.st_gid) != 0 && errno != EPERM) {
        noteError();
        return false;
    }
    // chown may clear the set-id bits: give the mode again.
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0) ::chmod(path.c_str(), st.st_mode & 07777);
    return true;
}

std::size_t FileSystem::nameMax(const std::string& dir) {
    // pathconf gives -1 when the limit is unknown or the call fails; 255 is used then.
    const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

namespace {
FileSystem g_realFs;
FileSystem* g_fs = &g_realFs;
} // namespace

FileSystem& fs() {
    return *g_fs;
}

// Only the pointer is kept; the replacement stays the caller's.
FileSystem* setFileSystem(FileSystem* replacement) {
    FileSystem* old = g_fs;
    g_fs = replacement ? replacement : &g_realFs;
    return old;
}

// "a/b/c" gives "a/b", "/x" gives "/", "x" gives ".", and "a/b/" gives "a/b".
std::string dirOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace zd
