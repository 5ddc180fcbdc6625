// SPDX-License-Identifier: GPL-3.0-or-later
// The byte scan of the bulk skip: every path finds what the portable one finds, byte by byte.
#include "core/scan/ByteScan.h"
#include "core/text/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zd;

namespace {

std::vector<ScanPath> availablePaths() {
    std::vector<ScanPath> paths;
    for (ScanPath p : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2})
        if (scanPathAvailable(p)) paths.push_back(p);
    return paths;
}

// The events of the definition, position by position.
ScanEvent reference(std::string_view buf, std::size_t from, bool lineStart, std::string_view needle) {
    for (std::size_t k = from; k < buf.size(); ++k) {
        if (buf[k] == '\r' && k + 1 < buf.size() && buf[k + 1] != '\n') return {ScanEvent::Unclean, k};
        if (buf[k] == '\x1a' && (k == from ? lineStart : buf[k - 1] == '\n')) return {ScanEvent::Unclean, k};
        if (buf.substr(k).starts_with(needle)) return {ScanEvent::Needle, k};
    }
    return {ScanEvent::None, buf.size()};
}

} // namespace

TEST(ByteScan, ThePortablePathIsAlwaysThere) {
    EXPECT_TRUE(scanPathAvailable(ScanPath::Portable));
    forceScanPath(ScanPath::Portable);
    EXPECT_EQ(activeScanPath(), ScanPath::Portable);
    forceScanPath(std::nullopt);
}

TEST(ByteScan, TheRarestPairIsChosen) {
    // "ъ" (0xFA) and "ф" (0xF4) are rarer than any other letter of the word.
    const PairNeedle n("\xEE\xF4\xEE\xFA\xEE"); // офоъо
    EXPECT_EQ(n.first, 1u);
    EXPECT_EQ(n.second, 3u);
    const PairNeedle one("x");
    EXPECT_EQ(one.first, 0u);
    EXPECT_EQ(one.second, 0u);
    // A rarer pair scores lower.
    EXPECT_LT(PairNeedle("\xF4\xFA").score, PairNeedle("\xEE\xE5").score);
}

// Random buffers of the bytes that matter (line ends, 0x1A, the needle's bytes) and random
// needles: every path gives the reference's first event, from every start, near every block edge.
TEST(ByteScan, EveryPathFindsTheFirstEventAsTheReferenceDoes) {
    std::mt19937 rng(23);
    const std::string alphabet = "\r\n\x1a"
                                 "ab<\xDF\xEE";
    for (int round = 0; round < 3000; ++round) {
        std::string buf(rng() % 200, ' ');
        const int density = 1 + static_cast<int>(rng() % 30);
        for (char& c : buf)
            if (static_cast<int>(rng() % density) == 0) c = alphabet[rng() % alphabet.size()];
        std::string needle(1 + rng() % 6, 'a');
        for (char& c : needle)
            c = alphabet[3 + rng() % (alphabet.size() - 3)];
        if (rng() % 4 == 0) needle = "\r\n" + needle;
        // Some needles stand in the buffer, some right at its end.
        if (!buf.empty() && rng() % 2 == 0) {
            const std::size_t at = rng() % buf.size();
            buf.replace(at, std::min(needle.size(), buf.size() - at), needle.substr(0, buf.size() - at));
        }
        const PairNeedle pair(needle);
        const std::size_t from = buf.empty() ? 0 : rng() % (buf.size() + 1);
        const bool lineStart = rng() % 2 == 0;
        const ScanEvent want = reference(buf, from, lineStart, needle);
        for (ScanPath p : availablePaths()) {
            const ScanEvent got = findNeedleOrUnclean(buf.data(), buf.size(), from, lineStart, pair, p);
            ASSERT_EQ(got.kind, want.kind) << "path " << int(p) << " round " << round;
            ASSERT_EQ(got.at, want.at) << "path " << int(p) << " round " << round;
        }
    }
}

TEST(ByteScan, LongCleanTextWithOneNeedleAtEveryPlace) {
    std::string text;
    while (text.size() < 300)
        text += "\xCF\xF0\xE5\xE4\xEC\xE5\xF2 'ring' <<--VORN-->>\r\n";
    const std::string needle = "zq";
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::string buf = text;
        buf.replace(at, needle.size(), needle);
        const PairNeedle pair(needle);
        const ScanEvent want = reference(buf, 0, true, needle);
        for (ScanPath p : availablePaths()) {
            const ScanEvent got = findNeedleOrUnclean(buf.data(), buf.size(), 0, true, pair, p);
            ASSERT_EQ(got.kind, want.kind) << at;
            ASSERT_EQ(got.at, want.at) << at;
        }
    }
}

namespace {

// Lines as the writer writes them, by the definition: the bytes are lines each followed by CR LF,
// none holding a CR or an LF, none longer than kLineMax, none beginning with 0x1A.
bool writtenLines(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find("\r\n");
        if (end == std::string_view::npos) return false;
        const std::string_view line = bytes.substr(0, end);
        if (line.find_first_of("\r\n") != std::string_view::npos || line.size() > kLineMax ||
            line.starts_with('\x1a'))
            return false;
        bytes.remove_prefix(end + 2);
    }
    return true;
}

bool checked(std::string_view bytes, ScanPath path, std::size_t split) {
    WrittenLinesCheck check;
    check.feed(bytes.data(), std::min(split, bytes.size()), path);
    if (split < bytes.size()) check.feed(bytes.data() + split, bytes.size() - split, path);
    return check.finish();
}

} // namespace

TEST(WrittenLinesCheck, TellsLinesAsWrittenOnEveryPathAndEverySplit) {
    const std::string full(kLineMax, 'a');
    struct Case {
        std::string bytes;
        bool written; // the bytes are lines as the writer writes them
    };
    const std::vector<Case> cases = {
        {.bytes = "", .written = true},
        {.bytes = "\r\n", .written = true},
        {.bytes = "abc\r\n\r\ndef\r\n", .written = true},
        {.bytes = full + "\r\n", .written = true},
        {.bytes = full + "a\r\n", .written = false}, // one byte too long
        {.bytes = "abc", .written = false},          // no line end after the last line
        {.bytes = "abc\r", .written = false},        // a CR at the very end
        {.bytes = "abc\n", .written = false},        // an LF alone
        {.bytes = "ab\rc\r\n", .written = false},    // a CR inside a line
        {.bytes = "abc\r\r\n", .written = false},    // two CRs
        {.bytes = "\x1a\r\n", .written = false},     // the end mark begins a line
        {.bytes = "abc\r\n\x1a", .written = false},  // at the end
        {.bytes = "a\x1a\r\n", .written = true},     // inside a line it is a byte like another
        {.bytes = std::string(70, 'b') + "\r\n" + std::string(200, 'c') + "\r\n", .written = true},
    };
    for (const auto& [bytes, expected] : cases)
        for (ScanPath path : availablePaths())
            for (std::size_t split = 0; split <= bytes.size(); ++split) {
                SCOPED_TRACE(testing::PrintToString(bytes) + " split at " + std::to_string(split));
                ASSERT_EQ(writtenLines(bytes), expected);
                EXPECT_EQ(checked(bytes, path, split), expected) << static_cast<int>(path);
            }
}

TEST(WrittenLinesCheck, RandomBytesAsTheDefinitionSays) {
    std::mt19937 rng(7);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\x1a', ' '};
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Mostly well-formed lines of every length around the limit, with now and then a fault.
        std::string bytes;
        const int lines = static_cast<int>(rng() % 12);
        for (int k = 0; k < lines; ++k) {
            const std::size_t len = rng() % 4 == 0 ? kLineMax - 2 + rng() % 4 : rng() % 90;
            for (std::size_t c = 0; c < len; ++c)
                bytes += rng() % 200 == 0 ? alphabet[rng() % 6] : static_cast<char>('a' + rng() % 26);
            bytes += rng() % 150 == 0 ? "\n" : "\r\n";
        }
        const bool expected = writtenLines(bytes);
        accepted += expected ? 1 : 0;
        for (ScanPath path : availablePaths()) {
            EXPECT_EQ(checked(bytes, path, bytes.size()), expected) << testing::PrintToString(bytes);
            EXPECT_EQ(checked(bytes, path, rng() % (bytes.size() + 1)), expected);
        }
    }
    EXPECT_GT(accepted, 300);
    EXPECT_LT(accepted, 2700);
}
