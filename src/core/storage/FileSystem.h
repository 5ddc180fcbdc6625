// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the program opens, writes, flushes, renames or deletes goes through this seam, so that
// tests can make any one of those calls fail the way a full disk or a broken medium does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zd {

class FileSystem {
public:
    enum class Open { Read, Create, Append, Overwrite, CreateNew };

    virtual ~FileSystem() = default;

    // A descriptor, or -1. Read fails for anything but a regular file or a pipe (a directory, a
    // device); a pipe is read to its end, waiting for its writer; Create makes or empties the file; Append
    // needs an existing file and writes at its end; Overwrite makes the file when it is missing and writes
    // from its start, keeping any bytes past what it writes; CreateNew makes a file under a name at
    // which nothing stands yet, not even a link (a scratch file in a folder that others write).
    // No open waits for the other end of a pipe.
    virtual int open(const std::string& path, Open mode);
    // Opens for writing into it, as it stands, something that is not a regular file: the name of
    // an open descriptor (/dev/stdout, /dev/fd/N, /proc/self/fd/N) gives a copy of that
    // descriptor whatever it leads to, a device or a named pipe is opened (waiting for the pipe's
    // reader, as a shell's redirection does), a socket is connected to. Nothing is made, emptied or
    // renamed; -1 for a regular file, a folder or a missing name.
    virtual int openInto(const std::string& path);
    // Whether the path names an open descriptor of this program (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N, or a link to one): what is written there goes where the descriptor goes.
    virtual bool isDescriptorName(const std::string& path);
    virtual long read(int fd, char* buf, std::size_t n);
    // Reads up to n bytes at offset without moving the descriptor.
    virtual long readAt(int fd, char* buf, std::size_t n, std::uint64_t offset);
    // Moves the descriptor of a file opened for reading to `offset`.
    virtual bool seek(int fd, std::uint64_t offset);
    // Writes all n bytes or fails.
    virtual bool write(int fd, const char* buf, std::size_t n);
    virtual bool sync(int fd);
    // Asks the system to start writing the bytes [offset, offset + length) of a file open for
    // writing to the disk, without waiting: a later sync then waits for less. A hint, no flush: it
    // promises nothing, and a failure is no failure.
    virtual void startWriteback(int fd, std::uint64_t offset, std::uint64_t length);
    // Cuts the file back to `size` bytes (to take back a write that went out only in part).
    virtual bool truncate(int fd, std::uint64_t size);
    virtual bool close(int fd);
    virtual bool rename(const std::string& from, const std::string& to);
    virtual bool remove(const std::string& path);
    // Flushes a directory's entries, so that a rename in it survives a power loss.
    virtual bool syncDir(const std::string& dir);
    // Makes one directory, readable by its owner alone (its parent must exist); one that already
    // stands is no failure.
    virtual bool makeDir(const std::string& path);
    // Gives the file `from` a second name `to` (a hard link): both names are then one file, and the
    // file costs no second copy. Fails across file systems.
    virtual bool link(const std::string& from, const std::string& to);
    // Whether two names are the same file (following links); false when either is missing.
    virtual bool sameFile(const std::string& a, const std::string& b);

    virtual std::int64_t size(int fd);
    // Whether a file of that name exists; a directory does not count.
    virtual bool isFile(const std::string& path);
    // Whether the path names a regular file (following links): no device, pipe, socket or folder.
    virtual bool isRegularFile(const std::string& path);
    virtual bool exists(const std::string& path);
    // Whether a directory of that name exists (following links).
    virtual bool isDir(const std::string& path);
    // Whether the path names a pipe or a socket: text that comes once, with no size, no folder.
    virtual bool isStream(const std::string& path);
    // The names of a directory's entries, in no particular order.
    virtual std::vector<std::string> list(const std::string& dir);

    // The file a symbolic link finally names (bases are often kept on another disk and linked into
    // the folder); any other path, and a link whose target is missing, as it stands.
    virtual std::string resolveLink(const std::string& path);
    // Whether the owner of an existing file may write it: a base the player made read-only stays
    // as it is, even for a program run as root. A missing file counts as writable.
    virtual bool ownerMayWrite(const std::string& path);
    // Gives `path` the permission bits and the owner of `like`, so that a file rewritten through a
    // scratch file keeps its protection. An owner that cannot be given (only root may give files
    // away) is not an error.
    virtual bool copyOwnerAndMode(const std::string& path, const std::string& like);
    // The longest file name, in bytes, that the file system of the directory takes.
    virtual std::size_t nameMax(const std::string& dir);

    // What an attempt to lock an open file for this program alone found: Held while another open
    // of the file holds the lock (or the attempt was interrupted: try again), Failed when the
    // file cannot be locked at all.
    enum class Lock { Taken, Held, Failed };
    // Takes an exclusive lock of the file without waiting. The lock belongs to the open file, so
    // a holder that is killed lets go of it at once.
    virtual Lock tryLock(int fd);
    // A descriptor of the folder itself, for tryLock (a lock that needs no file in the folder),
    // or -1; closed with close().
    virtual int openFolder(const std::string& dir);
    // Whether `path` (following links) still names the file open as `fd`: false once another
    // program has put a new file in its place (a save by rename) or removed it.
    virtual bool holds(const std::string& path, int fd);

    // The size of the file at `path` as an open for reading finds it, or -1 when it cannot be
    // opened.
    std::int64_t fileSize(const std::string& path);

    // The cause of the last failure a call of this thread met, in Russian (Windows-1251), for
    // messages that name the cause. Each thread keeps its own: the threads that read the parts
    // of a big base at once never put their failures in the place of another thread's.
    std::string lastError() const;
    // Forgets the last failure of this thread: an operation starts with it, so that the cause it
    // names belongs to one of its own calls.
    void clearError();

protected:
    // Keeps errno's cause as this thread's last failure.
    void noteError();
};

// A system error number as a cause a player reads: Russian, Windows-1251.
std::string systemCauseText(int error);

// The file system in use: the real one unless a test has put another in its place.
FileSystem& fs();
// Puts `replacement` in place (nullptr restores the real one); returns the one it replaced.
FileSystem* setFileSystem(FileSystem* replacement);

// The directory part of a path, up to and not including its last "/" ("." when it has none).
std::string dirOf(const std::string& path);

} // namespace zd
