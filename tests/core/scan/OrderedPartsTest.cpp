// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/OrderedParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zd;

namespace {

struct PartFailed : std::runtime_error {
    explicit PartFailed(std::size_t part) : std::runtime_error("part " + std::to_string(part)) {}
};

// What the threads of a run did, gathered under a lock of the test's own.
struct Seen {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::size_t worked = 0, workers = 0, workersAlive = 0;
    std::atomic<std::size_t> inHand{0}, mostInHand{0};

    void taken() {
        const std::size_t now = ++inHand;
        for (std::size_t most = mostInHand; now > most && !mostInHand.compare_exchange_weak(most, now);)
            ;
        const std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        ++worked;
    }
};

// A worker that counts itself while it lives: made once per thread, gone when the thread ends.
struct Worker {
    Seen& seen;
    explicit Worker(Seen& s) : seen(s) {
        const std::lock_guard lock(seen.mutex);
        ++seen.workers;
        ++seen.workersAlive;
    }
    Worker(const Worker&) = delete;
    ~Worker() {
        const std::lock_guard lock(seen.mutex);
        --seen.workersAlive;
    }
};

// Some work whose length differs from part to part, so that the parts end out of order.
std::uint64_t busy(std::size_t part) {
    std::uint64_t x = part;
    for (std::size_t i = 0; i < (part * 7919) % 20000; ++i)
        x = x * 6364136223846793005u + 1442695040888963407u;
    return x;
}

} // namespace

// Every part is worked on once and handed on in order, on no more threads than asked, with no
// more parts in hand than allowed; each thread makes one worker, and every worker is gone when
// the run returns.
TEST(OrderedParts, EveryPartHandedOnOnceInOrder) {
    struct Case {
        std::size_t parts;
        unsigned threads;
        std::size_t inHand;
    };
    for (const Case c : {Case{0, 2, 2}, Case{1, 4, 2}, Case{2, 2, 2}, Case{100, 1, 1}, Case{100, 2, 3},
                         Case{300, 4, 5}, Case{300, 3, 1}, Case{7, 8, 8}}) {
        SCOPED_TRACE(std::to_string(c.parts) + " parts, " + std::to_string(c.threads) + " threads, " +
                     std::to_string(c.inHand) + " in hand");
        Seen seen;
        std::vector<std::size_t> handed;
        bool right = true;
        runOrderedParts<std::pair<std::size_t, std::uint64_t>>(
            {.parts = c.parts, .threads = c.threads, .inHand = c.inHand},
            [&] {
                return [&, w = std::make_shared<Worker>(seen)](std::size_t part, auto& result, PartTurn&) {
                    seen.taken();
                    result = {part, busy(part)};
                };
            },
            [&](std::size_t part, const std::pair<std::size_t, std::uint64_t>& result) {
                right = right && result.first == part && result.second == busy(part);
                handed.push_back(part);
                --seen.inHand;
                return true;
            });
        std::vector<std::size_t> all(c.parts);
        for (std::size_t i = 0; i < c.parts; ++i)
            all[i] = i;
        EXPECT_EQ(handed, all);
        EXPECT_TRUE(right);
        EXPECT_EQ(seen.worked, c.parts);
        EXPECT_LE(seen.threads.size(), c.threads);
        EXPECT_LE(seen.mostInHand.load(), c.inHand);
        EXPECT_EQ(seen.workers, seen.threads.size());
        EXPECT_EQ(seen.workersAlive, 0u);
        EXPECT_EQ(seen.threads.count(std::this_thread::get_id()), 0u);
    }
}

// A part's failure reaches the caller when that part's turn to be handed on comes: every part
// before it is handed on, none after it; the first failing part's failure wins; the threads have
// ended and no part after the failure is taken beyond those in hand.
TEST(OrderedParts, APartsFailureReachesTheCallerInItsTurn) {
    struct Case {
        std::set<std::size_t> failing;
        unsigned threads;
    };
    for (const Case& c :
         {Case{{0}, 1}, Case{{0}, 3}, Case{{5}, 2}, Case{{5, 6}, 2}, Case{{40, 9}, 4}, Case{{99}, 3}}) {
        const std::size_t first = *c.failing.begin();
        SCOPED_TRACE("failing from part " + std::to_string(first) + ", threads " + std::to_string(c.threads));
        Seen seen;
        std::vector<std::size_t> handed;
        std::string caught;
        try {
            runOrderedParts<std::size_t>(
                {.parts = 100, .threads = c.threads, .inHand = 4},
                [&] {
                    return [&, w = std::make_shared<Worker>(seen)](std::size_t part, std::size_t& result,
                                                                   PartTurn&) {
                        seen.taken();
                        busy(part);
                        if (c.failing.count(part)) throw PartFailed(part);
                        result = part;
                    };
                },
                [&](std::size_t part, std::size_t result) {
                    EXPECT_EQ(result, part);
                    handed.push_back(part);
                    --seen.inHand;
                    return true;
                });
        } catch (const PartFailed& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, "part " + std::to_string(first));
        ASSERT_EQ(handed.size(), first);
        for (std::size_t i = 0; i < handed.size(); ++i)
            EXPECT_EQ(handed[i], i);
        EXPECT_LE(seen.worked, first + 4);
        EXPECT_EQ(seen.workersAlive, 0u);
    }
}

// What the hand-on throws, and a worker that cannot be made, reach the caller too; a hand-on that
// says stop ends the run at that part. Either way the threads have ended and few parts after that
// one were worked on.
TEST(OrderedParts, AFailingOrStoppingHandOnEndsTheRun) {
    struct Refused {};
    for (const int how : {0, 1, 2}) {
        SCOPED_TRACE(how == 0 ? "hand-on throws" : how == 1 ? "hand-on stops" : "no worker made");
        Seen seen;
        std::vector<std::size_t> handed;
        bool thrown = false;
        try {
            runOrderedParts<std::size_t>(
                {.parts = 1000, .threads = 3, .inHand = 4},
                [&] {
                    if (how == 2) throw Refused();
                    return [&, w = std::make_shared<Worker>(seen)](std::size_t part, std::size_t& result,
                                                                   PartTurn&) {
                        seen.taken();
                        result = part;
                    };
                },
                [&](std::size_t part, std::size_t) {
                    handed.push_back(part);
                    if (part == 10 && how == 0) throw Refused();
                    return part != 10;
                });
        } catch (const Refused&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, how != 1);
        EXPECT_EQ(handed.size(), how == 2 ? 0u : 11u);
        EXPECT_LE(seen.worked, 11u + 4u);
        EXPECT_EQ(seen.workersAlive, 0u);
    }
}

// The steps in turn run in the parts' order, each seeing what the steps before it did, whichever
// part ends first; a part that takes no turn passes it as its work ends. A failure stops the
// parts after it that wait for their turn.
TEST(OrderedParts, StepsInTurnRunInThePartsOrder) {
    for (const unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::uint64_t total = 0;
        std::vector<std::size_t> order;
        std::vector<std::uint64_t> before;
        runOrderedParts<std::uint64_t>(
            {.parts = 200, .threads = threads, .inHand = 6},
            [&] {
                return [&](std::size_t part, std::uint64_t& result, PartTurn& turn) {
                    busy(200 - part);
                    result = ~std::uint64_t{0};
                    // Every third part takes no turn.
                    if (part % 3 == 2) return;
                    EXPECT_TRUE(turn.inOrder([&] {
                        order.push_back(part);
                        result = total;
                        total += part;
                    }));
                };
            },
            [&](std::size_t, std::uint64_t result) {
                before.push_back(result);
                return true;
            });
        std::uint64_t sum = 0;
        std::vector<std::size_t> expectedOrder;
        for (std::size_t part = 0; part < 200; ++part) {
            if (part % 3 == 2) {
                EXPECT_EQ(before[part], ~std::uint64_t{0});
                continue;
            }
            expectedOrder.push_back(part);
            EXPECT_EQ(before[part], sum) << part;
            sum += part;
        }
        EXPECT_EQ(order, expectedOrder);
    }
    // Part 3 fails before its turn: no part after it takes its turn, whether it waited for it or
    // came later, and the failure reaches the caller.
    std::vector<std::size_t> stepped;
    EXPECT_THROW(runOrderedParts<int>(
                     {.parts = 50, .threads = 4, .inHand = 8},
                     [&] {
                         return [&](std::size_t part, int&, PartTurn& turn) {
                             if (part == 3) throw PartFailed(part);
                             const bool ran = turn.inOrder([&] { stepped.push_back(part); });
                             EXPECT_EQ(ran, part < 3) << part;
                         };
                     },
                     [](std::size_t, int) { return true; }),
                 PartFailed);
    EXPECT_EQ(stepped, (std::vector<std::size_t>{0, 1, 2}));
}

// A result handed on comes back to the work of a later part as the hand-on left it: its room is
// reused, not made anew.
TEST(OrderedParts, AResultHandedOnIsReusedWithItsRoom) {
    std::atomic<std::size_t> reused{0};
    runOrderedParts<std::string>(
        {.parts = 40, .threads = 2, .inHand = 3},
        [&] {
            return [&](std::size_t part, std::string& result, PartTurn&) {
                if (part >= 3) {
                    // Left by the hand-on of part - 3.
                    EXPECT_EQ(result, "handed " + std::to_string(part - 3));
                    EXPECT_GE(result.capacity(), 1000u);
                    ++reused;
                }
                result.assign(1000, char('a' + part % 26));
            };
        },
        [&](std::size_t part, std::string& result) {
            EXPECT_EQ(result, std::string(1000, char('a' + part % 26)));
            result = "handed " + std::to_string(part);
            return true;
        });
    EXPECT_EQ(reused.load(), 37u);
}
