// SPDX-License-Identifier: GPL-3.0-or-later
// The ranges an item's numbers take over its record and its kept versions.
#include "core/items/ItemRanges.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zd {
namespace {

using test::cp;

// A ring identified with the given level and hitroll line ("" for none) and weight.
Item ring(int level, const std::string& hitroll, int weight = 1) {
    // The level is a single number, so level_min and level_max both take it.
    std::vector<std::string> lines = {
        cp("Предмет 'ring silver кольцо серебрЯное'"), cp(" это броня, эту вещь можно одеть на палец."),
        cp("Вес: " + std::to_string(weight) + ", стоимость: 250, уровень: " + std::to_string(level) + ".")};
    if (!hitroll.empty()) lines.push_back(cp(hitroll));
    // The health change is the same in every ring built here, so it never becomes a range.
    lines.push_back(cp("ИзменЯет здоровье на 10."));
    Record record;
    for (const std::string& line : lines)
        record.add(line);
    return parseItem(record, 1);
}

// One table row: the record, its kept versions, and the ranges expected back, in the order
// itemRanges returns them.
struct RangeCase {
    const char* shape;
    Item record;
    std::vector<Item> versions;
    // key, min, max of each range, in order
    std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> ranges;
};

TEST(ItemRanges, OnlyWhatDiffersBecomesARange) {
    const std::string hit2 = "ИзменЯет хитролл на 2.", hit4 = "ИзменЯет хитролл на 4.",
                      hit3 = "ИзменЯет хитролл на 3.";
    // A hitroll line missing from a version counts as a change of 0, so 2 against nothing gives
    // the range 0 to 2.
    const std::vector<RangeCase> cases = {
        {"no versions", ring(12, hit2), {}, {}},
        {"a version that says the same", ring(12, hit2), {ring(12, hit2)}, {}},
        {"hitroll rolled 2, 4 and 3",
         ring(12, hit2),
         {ring(12, hit4), ring(12, hit3)},
         {{cp("хитролл"), 2, 4}}},
        {"a version without the hitroll line changes it by 0",
         ring(12, hit2),
         {ring(12, "")},
         {{cp("хитролл"), 0, 2}}},
        {"the level and the weight differ too",
         ring(12, hit2),
         {ring(14, hit2, 3)},
         {{"weight", 1, 3}, {"level_min", 12, 14}, {"level_max", 12, 14}}},
        {"a negative change",
         ring(12, "ИзменЯет хитролл на -1."),
         {ring(12, hit2)},
         {{cp("хитролл"), -1, 2}}},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.shape);
        // Where weight and level both differ, the expected order is weight, then level_min, then
        // level_max.
        const std::vector<FieldRange> ranges = itemRanges(c.record, c.versions);
        ASSERT_EQ(ranges.size(), c.ranges.size());
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].key, std::get<0>(c.ranges[i]));
            EXPECT_EQ(ranges[i].min, std::get<1>(c.ranges[i]));
            EXPECT_EQ(ranges[i].max, std::get<2>(c.ranges[i]));
            // Only a changed parameter is flagged as a parameter; weight and level ranges are not.
            EXPECT_EQ(ranges[i].parameter, ranges[i].key == cp("хитролл"));
        }
    }
}

TEST(ItemRanges, AFieldOnlyOneIdentificationHasIsNoRange) {
    Item noWeight = ring(12, "");
    noWeight.weight.reset();
    // The record weighs 5 and the version has no weight, so no weight range comes out. Neither has
    // a hitroll line, so there is no hitroll range either.
    EXPECT_TRUE(itemRanges(ring(12, "", 5), {noWeight}).empty());
}

} // namespace
} // namespace zd
