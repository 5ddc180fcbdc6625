// SPDX-License-Identifier: GPL-3.0-or-later
// Lines handed to a thread of their own in batches while the caller reads on, so that reading a
// large file and the work done with its lines (numbering a million first lines in a table, with
// the fresh memory the table takes) share two cores instead of following one another.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zd {

class ThreadedLines {
public:
    struct Line {
        std::string_view text;
        // The caller's number for the line, and where the line stands in its file.
        std::uint64_t tag, at;
    };
    // Called on the thread for every batch, the batches in the order their lines were pushed.
    // What it touches is the thread's until finish() has returned.
    using Work = std::function<void(const std::vector<Line>& batch)>;

    // `ownThread` false: the work is done on the caller's thread as each batch fills, for a file
    // too small to pay for a thread and the batches in flight.
    explicit ThreadedLines(Work work, bool ownThread = true);
    // Without finish() (the caller failed): waits for the batch at work and drops the rest.
    ~ThreadedLines();
    ThreadedLines(const ThreadedLines&) = delete;
    ThreadedLines& operator=(const ThreadedLines&) = delete;

    // Copies the line into the batch being filled.
    void push(std::string_view line, std::uint64_t tag, std::uint64_t at) {
        if (m_filling->full(line.size())) handOver();
        m_filling->add(line, tag, at);
    }
    // Returns once every line pushed has been worked on; rethrows what the work failed with (a
    // table that ran out of memory). No line is worked on after a failure.
    void finish();

private:
    struct Batch {
        struct Entry {
            std::size_t offset, size;
            std::uint64_t tag, at;
        };
        std::string bytes;
        std::vector<Entry> entries;
        // Enough lines that handing a batch over costs nothing beside the work on them, few
        // enough that the thread starts at once and the batches in flight take a few megabytes.
        std::size_t maxLines = 4096, maxBytes = std::size_t(256) << 10;
        bool full(std::size_t more) const;
        void add(std::string_view line, std::uint64_t tag, std::uint64_t at);
    };
    void handOver();
    void run();
    // Works on a batch, keeping what the work failed with.
    void work(const Batch& batch, std::vector<Line>& lines);

    Work m_work;
    std::unique_ptr<Batch> m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<Batch>> m_queued, m_free; // m_queued: oldest first
    std::size_t m_batches = 1;
    bool m_closing = false;
    std::exception_ptr m_error;
    std::vector<Line> m_lines; // without a thread of its own
    std::thread m_thread;
};

} // namespace zd
