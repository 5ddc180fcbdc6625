// The byte scan of the bulk skip: every path finds what the portable one finds, byte by byte.
#include "storage/ByteScan.h"

#include <gtest/gtest.h>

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
