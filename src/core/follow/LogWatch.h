// SPDX-License-Identifier: GPL-3.0-or-later
// Tells when a followed log may have changed, without looking at it again and again: the system's
// change notification (inotify) on the log file itself, for its writes and cuts, and on its folder
// only for names made, moved or removed, so that a client writing other files beside the log (a
// chat log, a map) wakes nobody; the kernel passes only the events asked for. A log reached through
// a link is followed to the file the link names now: when the link is pointed elsewhere, the new
// file is watched. A folder that cannot be watched (it can be entered but not listed) leaves the
// file's own watch and a look once a second for a new file under the log's name. Nothing is read
// while nothing is written, so a follower waiting here takes no processor time.
#pragma once

#include <string>
#include <vector>

namespace zd {

class LogWatch {
public:
    // Watches `logFile` (a full path), the file it names when it is a link, and their folders.
    explicit LogWatch(const std::string& logFile);
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // False when the system gives no change notification at all.
    bool ok() const { return m_fd >= 0; }
    // A descriptor that becomes readable when something happened (for a window's event loop).
    int fd() const { return m_fd; }
    // How often the log must be looked at besides the reports (milliseconds), because a folder
    // could not be watched; 0 when the reports say everything.
    int pollMs() const { return m_pollMs; }
    // Reads the reports that came; true when one concerns the log. Watches a link's new file.
    bool drain();
    // At a look without a report (pollMs): watches whatever the log's name leads to now.
    void rewatch() {
        if (m_fd >= 0) arm();
    }

    enum class Woke { Log, Other, Failed };
    // Waits until the log may have changed (Log) or `otherFd` became readable (Other); -1 for no
    // other descriptor. With `timeoutMs` >= 0 a wait that long ends as Log too (a step to try
    // again).
    Woke wait(int otherFd, int timeoutMs = -1);

private:
    // Watches the file the log's name leads to now, and the folders of the names on the way.
    void arm();
    struct Name {
        int wd = -1;
        std::string name;
    };
    int m_fd = -1;
    std::string m_log, m_target;
    int m_fileWd = -1;
    std::vector<Name> m_names; // the log's name in its folder, and the linked file's in its own
    bool m_foldersWatched = false;
    int m_pollMs = 0;
};

} // namespace zd
