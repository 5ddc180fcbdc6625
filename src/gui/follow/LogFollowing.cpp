// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogFollowing.h"

#include "common/Convert.h"
#include "common/Session.h"
#include "follow/LogFollower.h"
#include "follow/LogWatch.h"
#include "storage/Cp1251.h"
#include "storage/FileSystem.h"

#include <QSocketNotifier>

#include <cerrno>

namespace zd::gui {

LogFollowing::LogFollowing(Session& session, QObject* parent) : QObject(parent), m_session(session) {
    // The items go into the current base: another base chosen takes them from then on.
    connect(&m_session, &Session::currentBaseChanged, this, [this] {
        if (!m_follower) return;
        const std::string path = m_path;
        const QString shown = m_log;
        start(path, shown);
    });
}

LogFollowing::~LogFollowing() = default;

zd::Outcome LogFollowing::start(const std::string& path, const QString& shownPath) {
    stop();
    auto follower = std::make_unique<zd::LogFollower>(m_session.workspace(), m_session.currentBase(), path);
    const zd::Outcome checked = follower->check();
    if (!checked.done()) return checked;
    auto watch = std::make_unique<zd::LogWatch>(follower->logFile());
    if (!watch->ok())
        return zd::Outcome::Refused(
            W("Не удалось следить за журналом: система не сообщает о его изменениях.").str(),
            zd::systemCauseText(errno));
    m_follower = std::move(follower);
    m_watch = std::move(watch);
    m_notifier = new QSocketNotifier(m_watch->fd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        if (m_watch && m_watch->drain()) readLog();
    });
    m_path = path;
    m_log = shownPath;
    // The first reading settles where following begins.
    readLog();
    emit followingChanged(true, m_log);
    return zd::Outcome::Done();
}

void LogFollowing::stop() {
    if (!m_follower) return;
    delete m_notifier;
    m_notifier = nullptr;
    m_watch.reset();
    m_follower.reset();
    m_log.clear();
    emit followingChanged(false, QString());
}

void LogFollowing::readLog() {
    if (!m_follower) return;
    const zd::FollowStep step = m_follower->step();
    for (const auto& line : step.added)
        emit itemAdded(fromCp(line));
    if (step.outcome.failed()) {
        m_session.setStatus(fromCp(step.outcome.text));
    } else if (!step.countStatus.empty()) {
        m_session.setStatus(fromCp(step.countStatus));
    }
}

} // namespace zd::gui
