// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/ThreadedLines.h"

#include <utility>

namespace zd {

namespace {
// Without a thread a batch needs only a few lines beyond those whose slots are asked for ahead,
// and each fresh page of a larger one would cost a fault.
constexpr std::size_t kLinesAtOnce = 256, kBytesAtOnce = std::size_t(16) << 10;
// Batches in flight: one filling, the rest queued or at work. The two threads go at their own
// paces for a while before one waits for the other.
constexpr std::size_t kBatches = 4;
} // namespace

bool ThreadedLines::Batch::full(std::size_t more) const {
    return entries.size() == maxLines || (!entries.empty() && bytes.size() + more > maxBytes);
}

void ThreadedLines::Batch::add(std::string_view line, std::uint64_t tag, std::uint64_t at) {
    entries.push_back({bytes.size(), line.size(), tag, at});
    bytes.append(line);
}

ThreadedLines::ThreadedLines(Work work, bool ownThread)
    : m_work(std::move(work)), m_filling(std::make_unique<Batch>()) {
    if (ownThread) {
        m_thread = std::thread([this] { run(); });
    } else {
        m_filling->maxLines = kLinesAtOnce;
        m_filling->maxBytes = kBytesAtOnce;
    }
}

ThreadedLines::~ThreadedLines() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
        m_queued.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void ThreadedLines::handOver() {
    if (!m_thread.joinable()) {
        work(*m_filling, m_lines);
        m_filling->bytes.clear();
        m_filling->entries.clear();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_queued.push_back(std::move(m_filling));
    m_changed.notify_all();
    if (m_free.empty() && m_batches < kBatches) {
        ++m_batches;
        lock.unlock();
        m_filling = std::make_unique<Batch>();
        return;
    }
    m_changed.wait(lock, [this] { return !m_free.empty(); });
    m_filling = std::move(m_free.back());
    m_free.pop_back();
}

void ThreadedLines::finish() {
    if (!m_filling->entries.empty()) handOver();
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}

void ThreadedLines::run() {
    std::vector<Line> lines;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queued.empty() || m_closing; });
        if (m_queued.empty()) return;
        std::unique_ptr<Batch> batch = std::move(m_queued.front());
        m_queued.erase(m_queued.begin());
        lock.unlock();
        work(*batch, lines);
        batch->bytes.clear();
        batch->entries.clear();
        lock.lock();
        m_free.push_back(std::move(batch));
        m_changed.notify_all();
    }
}

void ThreadedLines::work(const Batch& batch, std::vector<Line>& lines) {
    // After a failure the batches are still taken, so that the caller never waits for room.
    if (m_error) return;
    lines.clear();
    for (const Batch::Entry& e : batch.entries)
        lines.push_back({std::string_view(batch.bytes).substr(e.offset, e.size), e.tag, e.at});
    try {
        m_work(lines);
    } catch (...) {
        m_error = std::current_exception();
    }
}

} // namespace zd
