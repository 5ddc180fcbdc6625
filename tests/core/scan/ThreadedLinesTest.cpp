// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/ThreadedLines.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace zd;

namespace {

using Seen = std::tuple<std::string, std::uint64_t, std::uint64_t>; // line, tag, at

// Lines of every size a batch meets: empty ones, short ones, ones near and past a batch's bytes.
std::vector<std::string> someLines(std::size_t count) {
    std::mt19937 rng(17);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t size = rng() % 80;
        if (i % 5000 == 7) size = (std::size_t(256) << 10) - 3 + rng() % 6;
        if (i == count / 2) size = std::size_t(1) << 20;
        std::string line(size, '\0');
        for (auto& c : line)
            c = static_cast<char>(rng());
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace

// Every line reaches the work once, whole, in the order pushed, with its tag and place; the
// lines come in more than a few batches. On a thread of its own or on the caller's alike.
TEST(ThreadedLines, HandsOverEveryLineInOrder) {
    const std::vector<std::string> lines = someLines(30000);
    for (const bool ownThread : {true, false}) {
        SCOPED_TRACE(ownThread ? "own thread" : "caller's thread");
        std::vector<Seen> seen;
        std::size_t batches = 0;
        ThreadedLines threaded(
            [&](const std::vector<ThreadedLines::Line>& batch) {
                ++batches;
                for (const auto& line : batch)
                    seen.emplace_back(std::string(line.text), line.tag, line.at);
            },
            ownThread);
        for (std::size_t i = 0; i < lines.size(); ++i)
            threaded.push(lines[i], i, 1000 + 3 * i);
        threaded.finish();
        ASSERT_EQ(seen.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(seen[i], Seen(lines[i], i, 1000 + 3 * i)) << i;
        EXPECT_GT(batches, 7u);
        // Nothing pushed, nothing worked on.
        ThreadedLines idle([&](const std::vector<ThreadedLines::Line>&) { ADD_FAILURE(); }, ownThread);
        idle.finish();
    }
}

// A failure of the work comes back from finish(); the lines after it are taken but not worked on,
// so the caller goes on pushing without waiting for ever.
TEST(ThreadedLines, GivesBackWhatTheWorkFailedWith) {
    for (const bool ownThread : {true, false}) {
        SCOPED_TRACE(ownThread ? "own thread" : "caller's thread");
        std::size_t worked = 0, batches = 0;
        ThreadedLines threaded(
            [&](const std::vector<ThreadedLines::Line>& batch) {
                if (++batches == 3) throw std::runtime_error("no room");
                worked += batch.size();
            },
            ownThread);
        for (std::size_t i = 0; i < 100000; ++i)
            threaded.push("line", i, i);
        EXPECT_THROW(threaded.finish(), std::runtime_error);
        EXPECT_EQ(batches, 3u);
        EXPECT_GT(worked, 0u);
        EXPECT_LT(worked, 100000u);
    }
}

// Left without finish(), as when the caller fails: the thread stops (the test ends), and what it
// worked on is a beginning of the lines in order.
TEST(ThreadedLines, LeftUnfinishedStopsSoon) {
    std::vector<std::uint64_t> tags;
    {
        ThreadedLines threaded([&](const std::vector<ThreadedLines::Line>& batch) {
            for (const auto& line : batch)
                tags.push_back(line.tag);
        });
        for (std::size_t i = 0; i < 50000; ++i)
            threaded.push("x", i, 0);
    }
    for (std::size_t i = 0; i < tags.size(); ++i)
        ASSERT_EQ(tags[i], i);
}
