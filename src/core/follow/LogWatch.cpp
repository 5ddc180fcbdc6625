// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogWatch.h"

#include "storage/FileSystem.h"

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

// Writes to the log, the log cut back, and its name taken by another file or freed.
constexpr std::uint32_t kEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_MOVED_TO |
                                  IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

LogWatch::LogWatch(const std::string& logFile) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) return;
    const std::string real = fs().resolveLink(logFile);
    const std::string paths[2] = {logFile, real};
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && real == logFile) break;
        m_names[i] = nameOf(paths[i]);
        m_wd[i] = ::inotify_add_watch(m_fd, dirOf(paths[i]).c_str(), kEvents | IN_ONLYDIR);
        if (m_wd[i] >= 0) ++m_watches;
    }
}

LogWatch::~LogWatch() {
    if (m_fd >= 0) ::close(m_fd);
}

bool LogWatch::drain() {
    if (m_fd < 0) return false;
    bool log = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            // The folder itself gone or moved, or reports lost: the log may have changed too.
            if (e->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                log = true;
                continue;
            }
            for (int i = 0; i < 2; ++i)
                if (e->wd == m_wd[i] && e->len > 0 && m_names[i] == e->name) log = true;
        }
    }
    return log;
}

LogWatch::Woke LogWatch::wait(int otherFd) {
    for (;;) {
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
        const int r = ::poll(fds, otherFd >= 0 ? 2 : 1, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            return Woke::Failed;
        }
        if (otherFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) return Woke::Other;
        if (fds[0].revents & (POLLERR | POLLNVAL)) return Woke::Failed;
        if ((fds[0].revents & POLLIN) && drain()) return Woke::Log;
    }
}

} // namespace zd
