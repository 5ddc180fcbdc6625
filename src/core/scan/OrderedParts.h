// SPDX-License-Identifier: GPL-3.0-or-later
// A job cut into parts known in advance (the parts of a big base), worked on by a few threads at
// once while the caller hands their results on one by one in the parts' order: the caller sees
// what one thread working through the parts from the first would give, in the time of several.
// Everything the threads share (which part is next, which are done, what failed, whether to stop)
// is kept here, under one lock, so that the jobs that cut a base into parts hold none of their own.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace zd {

struct PartsPlan {
    // The parts, numbered from 0.
    std::size_t parts = 0;
    // Threads that work on parts at once (no more are started than there are parts).
    unsigned threads = 1;
    // Parts taken and not yet handed on, at most: a thread waits for the caller before it takes
    // one more, so the memory stays that of a few parts whatever the job's size. At least 1.
    std::size_t inHand = 2;
};

// The schedule of a run: which part is next, which are done or failed, whose turn it is, whether
// the run stops. runOrderedParts drives it; a job sees it only through PartTurn.
class PartsRun {
public:
    explicit PartsRun(const PartsPlan& plan);
    PartsRun(const PartsRun&) = delete;
    PartsRun& operator=(const PartsRun&) = delete;

    // Starts the threads, each running `thread` (which takes parts until take() gives none), and
    // hands the parts on through `handOn` in order on the caller's thread; handOn's false stops
    // the run after that part. Returns once every thread has ended; rethrows what the first part
    // that failed failed with when its turn to be handed on comes, or what handOn threw.
    void run(const std::function<void()>& thread, const std::function<bool(std::size_t)>& handOn);

    // On a thread: the next part to work on; none when every part is taken or the run stops.
    std::optional<std::size_t> take();
    // The part's work has ended, with `failure` or without.
    void finished(std::size_t part, std::exception_ptr failure);
    // Waits until every part before this one has passed its turn; false when the run stops first
    // (or a part before this one failed).
    bool waitTurn(std::size_t part);
    void passTurn(std::size_t part);

private:
    void passTurnLocked(std::size_t part);
    void stopAndJoin();

    PartsPlan m_plan;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;   // the next part to be taken
    std::size_t m_handed = 0; // the parts handed on
    std::size_t m_end = 0;    // no part from here on is taken: a part before it failed
    std::size_t m_turn = 0;   // the first part whose turn has not passed
    bool m_stopping = false;
    std::vector<unsigned char> m_done, m_turnPassed;
    std::vector<std::exception_ptr> m_failures;
    std::vector<std::thread> m_threads;
};

// A part's place among the parts, for a step its work must take in the parts' order.
class PartTurn {
public:
    PartTurn(PartsRun& run, std::size_t part) : m_run(run), m_part(part) {}
    // Runs `step` once the steps in turn of every part before this one have run, each seeing
    // what the steps before it did (a part whose work ends without taking its turn passes it as
    // it ends). False, and `step` is not run, when the run stops first: the work should end.
    template <class Step> bool inOrder(Step&& step) {
        if (!m_run.waitTurn(m_part)) return false;
        std::forward<Step>(step)();
        m_run.passTurn(m_part);
        return true;
    }

private:
    PartsRun& m_run;
    std::size_t m_part;
};

// Works through the parts of `plan` on its threads and hands their results on in order.
// `makeWorker()` is called on each thread before its first part and gives the thread's worker,
// which keeps what the thread reuses from part to part (an open file, its buffers) and is
// destroyed as the thread ends, a failure or a stop too. `worker(part, result, turn)` does a
// part's work into `result`: a Result handed on before, as handOn left it (its room kept), or a
// fresh one. `handOn(part, result)` runs on the caller's thread for part 0, 1, 2... in turn;
// its false stops the run: no later part is handed on, the parts at work are left to end and
// are dropped.
// What a part's work throws reaches the caller when that part's turn to be handed on comes, the
// parts before it handed on first, as one thread would have met it; what handOn throws goes out
// as it is. Either way every thread has ended before this returns or throws.
template <class Result, class MakeWorker, class HandOn>
void runOrderedParts(const PartsPlan& plan, MakeWorker&& makeWorker, HandOn&& handOn) {
    PartsRun run(plan);
    // The part k is taken only once part k - inHand has been handed on: its slot is free then.
    std::vector<Result> slots(std::max<std::size_t>(plan.inHand, 1));
    run.run(
        [&] {
            std::optional<std::size_t> part = run.take();
            if (!part) return;
            try {
                // Made in place, as it is returned: a worker that holds an open reader need not
                // be movable.
                auto worker = makeWorker();
                for (; part; part = run.take()) {
                    std::exception_ptr failure;
                    try {
                        PartTurn turn(run, *part);
                        worker(*part, slots[*part % slots.size()], turn);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    run.finished(*part, failure);
                }
            } catch (...) {
                // Only the making of the worker throws here: the part taken first fails with it.
                run.finished(*part, std::current_exception());
            }
        },
        [&](std::size_t part) { return handOn(part, slots[part % slots.size()]); });
}

} // namespace zd
