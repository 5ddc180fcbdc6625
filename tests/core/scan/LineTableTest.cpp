// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/scan/LineTable.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace zd;

namespace {

// Lines that stress a table: near-copies that differ in one byte at any position, every length
// around the 8- and 16-byte steps of the hash, the empty line, NUL bytes, and enough lines to grow
// the table and fill many blocks.
std::vector<std::string> stressLines() {
    std::mt19937 rng(5);
    std::vector<std::string> inputs = {"", std::string(1, '\0'), std::string(2, '\0'), "a", "a\0"};
    inputs[4].push_back('\0');
    for (std::size_t len = 0; len <= 40; ++len) {
        std::string base(len, 'x');
        inputs.push_back(base);
        for (std::size_t pos = 0; pos < len; ++pos) {
            std::string v = base;
            v[pos] = static_cast<char>(0xC0 + pos % 64);
            inputs.push_back(v);
        }
    }
    for (int i = 0; i < 300000; ++i) {
        std::string s(rng() % 60, '\0');
        for (auto& c : s)
            c = static_cast<char>('a' + rng() % 3); // few letters: many repeats
        inputs.push_back(s);
    }
    return inputs;
}

} // namespace

// The table against a plain map.
TEST(LineTable, NumbersEachDistinctLineInFirstSeenOrder) {
    const std::vector<std::string> inputs = stressLines();
    LineTable table;
    std::map<std::string, std::uint32_t> model;
    std::vector<std::string> order;
    for (const auto& s : inputs) {
        const auto [id, added] = table.insert(s);
        const auto [it, fresh] = model.emplace(s, static_cast<std::uint32_t>(order.size()));
        ASSERT_EQ(added, fresh) << s;
        ASSERT_EQ(id, it->second) << s;
        if (fresh) order.push_back(s);
    }
    ASSERT_EQ(table.size(), order.size());
    // The copies stay in place while the table grows.
    for (std::uint32_t id = 0; id < order.size(); ++id)
        ASSERT_EQ(table.find(order[id]), id);
    EXPECT_EQ(table.find("not there"), LineTable::npos);
    EXPECT_EQ(table.find(std::string(61, 'a')), LineTable::npos);
}

// By hash, the numbers are those of a plain map of the lines: growing by doubling, reserved ahead
// at once, and reserved too small and growing on.
TEST(LineHashes, NumbersEachDistinctLineInFirstSeenOrder) {
    const std::vector<std::string> inputs = stressLines();
    for (const std::size_t reserveAt : {std::size_t(0), std::size_t(1), std::size_t(100)}) {
        SCOPED_TRACE(reserveAt);
        LineHashes table;
        std::map<std::string, std::uint32_t> model;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (reserveAt != 0 && i == reserveAt) table.reserve(reserveAt == 1 ? inputs.size() : 50000);
            const auto [id, added] = table.insert(LineHashes::hash(inputs[i]));
            const auto [it, fresh] = model.emplace(inputs[i], static_cast<std::uint32_t>(model.size()));
            ASSERT_EQ(added, fresh) << inputs[i];
            ASSERT_EQ(id, it->second) << inputs[i];
        }
        ASSERT_EQ(table.size(), model.size());
        // Every number is found again after the table has grown.
        for (const auto& [line, id] : model)
            ASSERT_EQ(table.insert(LineHashes::hash(line)), std::make_pair(id, false));
    }
}

// Hashes that share their low half (where the table places them) or their high half are told
// apart; only a whole hash is one line.
TEST(LineHashes, TellsHashesApartByBothHalves) {
    LineHashes table;
    const std::uint64_t low = 0x12345678, high = std::uint64_t{0x9abcdef0} << 32;
    EXPECT_EQ(table.insert(low | high), std::make_pair(0u, true));
    EXPECT_EQ(table.insert(low), std::make_pair(1u, true));
    EXPECT_EQ(table.insert(high), std::make_pair(2u, true));
    EXPECT_EQ(table.insert(low | (high + (std::uint64_t{1} << 32))), std::make_pair(3u, true));
    EXPECT_EQ(table.insert(0), std::make_pair(4u, true));
    for (std::uint32_t id = 0; id < 5; ++id)
        EXPECT_EQ(table.insert(std::vector<std::uint64_t>{low | high, low, high,
                                                          low | (high + (std::uint64_t{1} << 32)), 0}[id]),
                  std::make_pair(id, false));
}

// In batches, the answers come back in the order the lines went in, each the answer the table
// gives a line added on its own at that point: for both tables, the batches cut by their count of
// lines and by their bytes (long lines among short ones).
TEST(LineTable, BatchesAnswerAsDirectInserts) {
    std::mt19937 rng(9);
    std::vector<std::string> inputs;
    for (int i = 0; i < 20000; ++i)
        inputs.push_back(std::to_string(rng() % 5000) + (i % 7 == 0 ? std::string(3000, 'x') : ""));
    LineTable direct, batched;
    LineHashes directHashes, batchedHashes;
    std::vector<std::pair<std::uint32_t, bool>> answers, hashAnswers;
    std::uint64_t next = 0;
    {
        ThreadedLines numbering(
            [&](const std::vector<ThreadedLines::Line>& batch) {
                insertBatch(batched, batch, LineTable::hash,
                            [&](const ThreadedLines::Line& line, std::uint32_t id, bool added) {
                                ASSERT_EQ(line.tag, next++);
                                ASSERT_EQ(line.text, inputs[line.tag]);
                                answers.emplace_back(id, added);
                            });
                insertBatch(batchedHashes, batch, LineHashes::hash,
                            [&](const ThreadedLines::Line&, std::uint32_t id, bool added) {
                                hashAnswers.emplace_back(id, added);
                            });
            },
            false);
        for (std::size_t i = 0; i < inputs.size(); ++i)
            numbering.push(inputs[i], i, 0);
        numbering.finish();
    }
    ASSERT_EQ(answers.size(), inputs.size());
    ASSERT_EQ(hashAnswers.size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_EQ(answers[i], direct.insert(inputs[i])) << i;
        ASSERT_EQ(hashAnswers[i], directHashes.insert(LineHashes::hash(inputs[i]))) << i;
    }
}

TEST(LineTable, KeepsLinesLongerThanABlock) {
    LineTable table;
    const std::string small(1000, 's');
    const std::string huge(3 << 20, 'h');
    std::string hugeToo = huge;
    hugeToo.back() = 'i';
    EXPECT_TRUE(table.insert(small).second);
    EXPECT_TRUE(table.insert(huge).second);
    EXPECT_TRUE(table.insert(hugeToo).second);
    EXPECT_FALSE(table.insert(huge).second);
    EXPECT_EQ(table.insert("after").first, 3u);
    EXPECT_EQ(table.find(small), 0u);
    EXPECT_EQ(table.find(huge), 1u);
    EXPECT_EQ(table.find(hugeToo), 2u);
    EXPECT_EQ(table.find(std::string(3 << 20, 'i')), LineTable::npos);
}
