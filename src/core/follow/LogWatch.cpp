// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/follow/LogWatch.h"

#include "core/storage/FileSystem.h"

#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace zd {

namespace {

std::string nameOf(const std::string& path) {
    const auto cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The log's own writes and cuts, and the log file going (removed or moved away).
constexpr std::uint32_t kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// A name of the folder made, moved in or out, or removed: the log's name taken by another file or
// freed. Writes to the folder's other files are not asked for.
constexpr std::uint32_t kFolderEvents =
    IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// How often a log whose folder gives no reports is looked at.
constexpr int kPollMs = 1000;

} // namespace

LogWatch::LogWatch(const std::string& logFile) : m_log(logFile) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        // No notification at all: the log is looked at once a second.
        m_pollMs = kPollMs;
        return;
    }
    arm();
}

LogWatch::~LogWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

void LogWatch::arm() {
    const std::string target = fs().resolveLink(m_log);
    if (target != m_target || m_names.empty()) {
        // A link pointed at another file: its folder is watched for the new file's name.
        for (const auto& n : m_names)
            ::inotify_rm_watch(m_fd, n.wd);
        m_names.clear();
        m_target = target;
        m_foldersWatched = true;
        const std::string paths[2] = {m_log, target};
        for (int i = 0; i < 2; ++i) {
            if (i == 1 && target == m_log) break;
            const int wd = ::inotify_add_watch(m_fd, dirOf(paths[i]).c_str(), kFolderEvents);
            if (wd >= 0)
                m_names.push_back({wd, nameOf(paths[i])});
            else
                m_foldersWatched = false; // a folder that cannot be listed: no report of a new file
        }
    }
    // The file itself, whatever its name: the watch follows the file, so it is set anew when
    // another file takes the name. Missing for now: a folder report brings the new one.
    const int wd = ::inotify_add_watch(m_fd, m_log.c_str(), kFileEvents);
    const bool missing = wd < 0 && errno == ENOENT;
    if (m_fileWd >= 0 && wd != m_fileWd) ::inotify_rm_watch(m_fd, m_fileWd);
    m_fileWd = wd;
    // What the reports cannot tell is looked at now and then: a new file under the name of a
    // folder that gives no reports, and the writes of a log that cannot be watched (nor read, for
    // now: it is read again once it can be).
    m_pollMs = m_foldersWatched && (wd >= 0 || missing) ? 0 : kPollMs;
}

bool LogWatch::drain() {
    if (m_fd < 0) return m_pollMs > 0;
    bool log = false, rearm = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // Reports lost: the log may have changed, and its file may be another one.
            if (e->mask & IN_Q_OVERFLOW) {
                log = rearm = true;
                continue;
            }
            if (e->wd == m_fileWd) {
                log = true;
                // The file went (or its watch did): the name may lead to another one now.
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) rearm = true;
                continue;
            }
            for (const auto& name : m_names) {
                if (e->wd != name.wd) continue;
                // The folder itself gone or moved: the log with it.
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) log = rearm = true;
                if (e->len > 0 && name.name == e->name) log = rearm = true;
            }
        }
    }
    if (rearm) arm();
    return log;
}

LogWatch::Woke LogWatch::wait(int otherFd, int timeoutMs) {
    for (;;) {
        int timeout = m_pollMs > 0 ? m_pollMs : -1;
        if (timeoutMs >= 0 && (timeout < 0 || timeoutMs < timeout)) timeout = timeoutMs;
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        const int r = ::poll(fds, otherFd >= 0 ? 2 : 1, timeout);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Woke::Failed;
        }
        if (otherFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woke::Other;
        if (r == 0) {
            // A look at the log: a folder that gives no reports may have a new file under its name.
            rewatch();
            return Woke::Log;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL)) return Woke::Failed;
        if ((fds[0].revents & POLLIN) && drain()) return Woke::Log;
    }
}

} // namespace zd
