// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/OrderedParts.h"

namespace zd {

PartsRun::PartsRun(const PartsPlan& plan)
    : m_plan(plan), m_end(plan.parts), m_done(plan.parts), m_turnPassed(plan.parts), m_failures(plan.parts) {
    // Both are raised to at least 1: with inHand 0, take() would wait for m_next < m_handed
    // forever.
    m_plan.threads = std::max(m_plan.threads, 1u);
    m_plan.inHand = std::max<std::size_t>(m_plan.inHand, 1);
}

void PartsRun::run(const std::function<void()>& thread, const std::function<bool(std::size_t)>& handOn) {
    try {
        // No more threads than parts; with no parts none start and the loop below does nothing.
        const std::size_t threads = std::min<std::size_t>(m_plan.threads, m_plan.parts);
        for (std::size_t t = 0; t < threads; ++t)
            m_threads.emplace_back(thread);
        for (std::size_t part = 0; part < m_plan.parts; ++part) {
            std::exception_ptr failure;
            {
                std::unique_lock lock(m_mutex);
                // Parts are awaited strictly in order, so a failed part's exception is rethrown
                // only after every part before it was handed on.
                m_changed.wait(lock, [&] { return m_done[part] != 0; });
                failure = m_failures[part];
            }
            if (failure) std::rethrow_exception(failure);
            const bool more = handOn(part);
            {
                const std::lock_guard lock(m_mutex);
                // Widens take()'s window: with inHand 2, once part 0 is handed on (m_handed 1),
                // parts up to 2 may be taken.
                m_handed = part + 1;
            }
            m_changed.notify_all();
            if (!more) break;
        }
    } catch (...) {
        // The threads are stopped and joined before the exception leaves, since a joinable
        // std::thread destroyed with the vector would terminate the program.
        stopAndJoin();
        throw;
    }
    stopAndJoin();
}

void PartsRun::stopAndJoin() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (auto& t : m_threads)
        t.join();
    m_threads.clear();
}

std::optional<std::size_t> PartsRun::take() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopping || m_next >= m_end || m_next < m_handed + m_plan.inHand; });
    if (m_stopping || m_next >= m_end) return std::nullopt;
    return m_next++;
}

void PartsRun::finished(std::size_t part, std::exception_ptr failure) {
    {
        const std::lock_guard lock(m_mutex);
        m_done[part] = 1;
        // A part ending without taking its turn passes it here, so later parts' waitTurn does not
        // block on it.
        passTurnLocked(part);
        if (failure) {
            m_failures[part] = std::move(failure);
            // The parts after it would be dropped: none more is taken.
            m_end = std::min(m_end, part + 1);
        }
    }
    m_changed.notify_all();
}

bool PartsRun::waitTurn(std::size_t part) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopping || part >= m_end || m_turn == part; });
    return !m_stopping && part < m_end;
}

void PartsRun::passTurn(std::size_t part) {
    {
        const std::lock_guard lock(m_mutex);
        passTurnLocked(part);
    }
    m_changed.notify_all();
}

void PartsRun::passTurnLocked(std::size_t part) {
    m_turnPassed[part] = 1;
    // Passes may come out of order: if part 1 passes first, m_turn stays 0; when part 0 passes, it
    // moves to 2.
    while (m_turn < m_plan.parts && m_turnPassed[m_turn] != 0)
        ++m_turn;
}

} // namespace zd
