#include "ThreadedLines.h"

#include <utility>

namespace zd {

namespace {
// A batch: enough lines that handing it over costs nothing beside the work on them, few enough
// that the thread starts at once and the batches in flight take a few megabytes.
constexpr std::size_t kLines = 4096;
constexpr std::size_t kBytes = std::size_t(256) << 10;
// Batches in flight: one filling, the rest queued or at work. The two threads go at their own
// paces for a while before one waits for the other.
constexpr std::size_t kBatches = 4;
} // namespace

bool ThreadedLines::Batch::full(std::size_t more) const {
    return entries.size() == kLines || (!entries.empty() && bytes.size() + more > kBytes);
}

void ThreadedLines::Batch::add(std::string_view line, std::uint64_t tag, std::uint64_t at) {
    entries.push_back({bytes.size(), line.size(), tag, at});
    bytes.append(line);
}

ThreadedLines::ThreadedLines(Work work) : m_work(std::move(work)), m_filling(std::make_unique<Batch>()) {
    m_thread = std::thread([this] { run(); });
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
        // After a failure the batches are still taken, so that the caller never waits for room.
        if (!m_error) {
            lines.clear();
            for (const Batch::Entry& e : batch->entries)
                lines.push_back({std::string_view(batch->bytes).substr(e.offset, e.size), e.tag, e.at});
            try {
                m_work(lines);
            } catch (...) {
                m_error = std::current_exception();
            }
        }
        batch->bytes.clear();
        batch->entries.clear();
        lock.lock();
        m_free.push_back(std::move(batch));
        m_changed.notify_all();
    }
}

} // namespace zd
