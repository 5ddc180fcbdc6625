// SPDX-License-Identifier: GPL-3.0-or-later
// The log followed while the game runs: one follower of the core, woken by the system's reports of
// the log's folder through the event loop (no timer, nothing runs while nothing is written). It
// lives as long as the windows, so following goes on when the import window is closed, and ends
// when the program does.
#pragma once

#include "core/texts/Outcome.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

namespace zd {
class LogFollower;
class LogWatch;
struct FollowStep;
} // namespace zd

namespace zd::gui {

class Session;

class LogFollowing : public QObject {
    Q_OBJECT
public:
    explicit LogFollowing(Session& session, QObject* parent = nullptr);
    ~LogFollowing() override;

    bool active() const { return m_follower != nullptr; }
    // The followed log's full path, as the player named it; empty while nothing is followed.
    const QString& log() const { return m_log; }

    // Starts following the log at `path` (Windows-1251, as typed) into the current base (and into
    // each base that becomes the current one later), from its end, or where it was left when it was followed
    // before. Refused as the import refuses a path that names no file; a log already followed is let go
    // first.
    zd::Outcome start(const std::string& path, const QString& shownPath);
    // Stops following: the log's last block, when all its lines are there, is closed as the end
    // of a file closes it, and the position is remembered.
    void stop();
    // Reads what the log got since the last reading (the system's report calls it).
    void readLog();

signals:
    void followingChanged(bool on, const QString& log);
    // The first line of a record just appended to the base.
    void itemAdded(const QString& firstLine);

private:
    // Stops; `logEnds` when the log is let go for good (not only moved to another base).
    void stopFollowing(bool logEnds);
    void show(const zd::FollowStep& step);

    Session& m_session;
    std::string m_path;
    QString m_log;
    std::unique_ptr<zd::LogFollower> m_follower;
    std::unique_ptr<zd::LogWatch> m_watch;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    QTimer* m_retry = nullptr;
};

} // namespace zd::gui
