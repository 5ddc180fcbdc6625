// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/follow/LogFollowing.h"

#include "core/follow/LogFollower.h"
#include "core/follow/LogWatch.h"
#include "core/storage/FileSystem.h"
#include "core/text/Cp1251.h"
#include "gui/common/Convert.h"
#include "gui/common/Session.h"

#include <QSocketNotifier>
#include <QTimer>

namespace zd::gui {

namespace {
// While another program changes the base, the log is read again this often.
constexpr int kBusyRetryMs = 300;
} // namespace

LogFollowing::LogFollowing(Session& session, QObject* parent) : QObject(parent), m_session(session) {
    // The items go into the current base: another base chosen takes them from then on.
    connect(&m_session, &Session::currentBaseChanged, this, [this] {
        if (!m_follower) return;
        const std::string path = m_path;
        const QString shown = m_log;
        // The log goes on: its open block is read again into the new base.
        stopFollowing(false);
        start(path, shown);
    });
}

LogFollowing::~LogFollowing() {
    // The program ends: the log's last block is closed as at a stop, with the windows going
    // already (nothing is shown).
    if (m_follower) m_follower->finish();
}

zd::Outcome LogFollowing::start(const std::string& path, const QString& shownPath) {
    stop();
    auto follower = std::make_unique<zd::LogFollower>(m_session.workspace(), m_session.currentBase(), path);
    const zd::Outcome checked = follower->check();
    if (!checked.done()) return checked;
    auto watch = std::make_unique<zd::LogWatch>(follower->logFile());
    m_follower = std::move(follower);
    m_watch = std::move(watch);
    if (m_watch->ok()) {
        m_notifier = new QSocketNotifier(m_watch->fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            if (m_watch && m_watch->drain()) readLog();
        });
    }
    // What the reports cannot tell (a folder that cannot be listed, a log that cannot be watched
    // for now) is looked at now and then.
    m_poll = new QTimer(this);
    connect(m_poll, &QTimer::timeout, this, [this] {
        if (m_watch) {
            m_watch->drain();
            m_watch->rewatch();
            readLog();
        }
    });
    // A base that another program is changing: the step is tried again shortly.
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &LogFollowing::readLog);
    m_path = path;
    m_log = shownPath;
    // The first reading settles where following begins.
    readLog();
    emit followingChanged(true, m_log);
    return zd::Outcome::Done();
}

void LogFollowing::stop() {
    stopFollowing(true);
}

void LogFollowing::stopFollowing(bool logEnds) {
    if (!m_follower) return;
    // The log's last block, its lines all there, is closed as the end of a file closes it.
    if (logEnds) show(m_follower->finish());
    delete m_notifier;
    m_notifier = nullptr;
    delete m_poll;
    m_poll = nullptr;
    delete m_retry;
    m_retry = nullptr;
    m_watch.reset();
    m_follower.reset();
    m_log.clear();
    emit followingChanged(false, QString());
}

void LogFollowing::readLog() {
    if (!m_follower) return;
    const zd::FollowStep step = m_follower->step();
    show(step);
    if (step.busy && m_retry) m_retry->start(kBusyRetryMs);
    // Looked at now and then only while the reports cannot tell everything.
    if (m_poll && m_watch) {
        if (m_watch->pollMs() == 0)
            m_poll->stop();
        else if (!m_poll->isActive())
            m_poll->start(m_watch->pollMs());
    }
}

void LogFollowing::show(const zd::FollowStep& step) {
    for (const auto& line : step.added)
        emit itemAdded(fromCp(line));
    // A busy base is only waited for; a log that cannot be read is said at every reading.
    if (step.outcome.failed() && !step.busy) {
        m_session.setStatus(fromCp(step.outcome.text));
    } else if (!step.countStatus.empty() || !step.versionsStatus.empty()) {
        const std::string line = step.versionsStatus.empty() ? step.countStatus
                                 : step.countStatus.empty()  ? step.versionsStatus
                                                             : step.countStatus + ". " + step.versionsStatus;
        m_session.setStatus(fromCp(line));
    }
}

} // namespace zd::gui
