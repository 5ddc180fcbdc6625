// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when a followed log may have changed, without looking at it again and again: the system's
// change notification (inotify) on the folder of the log, which reports the log's own writes and
// cuts as well as a new file made, moved in or removed under its name. Nothing is read while
// nothing is written, so a follower waiting here takes no processor time.
#pragma once

#include <string>

namespace zd {

class LogWatch {
public:
    // Watches the folder of `logFile` (and that of the file a link names, when it is one).
    explicit LogWatch(const std::string& logFile);
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // False when the system would not watch the folder.
    bool ok() const { return m_fd >= 0 && m_watches > 0; }
    // A descriptor that becomes readable when something happened (for a window's event loop).
    int fd() const { return m_fd; }
    // Reads the reports that came; true when one concerns the log.
    bool drain();

    enum class Woke { Log, Other, Failed };
    // Waits until the log may have changed (Log) or `otherFd` became readable (Other), however
    // long that takes; -1 for no other descriptor.
    Woke wait(int otherFd);

private:
    int m_fd = -1;
    int m_watches = 0;
    std::string m_names[2]; // the log's name in each watched folder
    int m_wd[2] = {-1, -1};
};

} // namespace zd
