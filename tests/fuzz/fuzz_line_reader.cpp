// SPDX-License-Identifier: GPL-3.0-or-later
// The line reader on any bytes, in every encoding a log can be read in. Whatever the file holds,
// a line is at most 255 bytes and holds no line end, and the reading comes to an end. In the
// game's own code page (and in KOI8-R, which is one byte per letter too) the lines are those of
// the plain model of the rules, modelLines; and skipping to the lines that may begin with a
// prefix passes only lines, never one that begins with it (nor, past colour, one whose text
// after its colour sequences does).

#include "FuzzSupport.h"

#include "core/storage/Base.h"
#include "core/storage/Encoding.h"
#include "core/storage/TextFile.h"
#include "core/text/Cp1251.h"
#include "core/text/Text.h"

#include <algorithm>
#include <optional>

using namespace zd;
using namespace zd::fuzz;

namespace {

// Whether `part` is `whole` with some lines left out, the others in their order.
bool isSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    std::size_t i = 0;
    for (const auto& line : whole)
        if (i < part.size() && part[i] == line) ++i;
    return i == part.size();
}

// The lines that begin with `prefix`; `pastColour`: whose text, colour sequences stripped, does.
std::vector<std::string> beginningWith(const std::vector<std::string>& lines, std::string_view prefix,
                                       bool pastColour) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (startsWith(pastColour ? stripAnsi(line) : line, prefix)) out.push_back(line);
    return out;
}

// Reads the file in `encoding`; with a `skipTo` prefix, skipToCandidate passes lines before each
// read, as the import (past the colour sequences that begin a line) and the marker count do.
void readAll(std::string_view bytes, std::optional<LogEncoding> encoding,
             std::optional<std::string_view> skipTo = std::nullopt, bool pastColour = false) {
    MemoryFolder folder(chunkFor(bytes.size()));
    const std::string path = folder.file("log");
    folder.fs.put(path, std::string(bytes));

    std::vector<std::string> lines;
    {
        LineReader in(path);
        FUZZ_CHECK(in.opened(), "an existing file opens");
        if (encoding) in.setEncoding(*encoding);
        const std::size_t lineEnds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
        std::string_view line;
        for (;;) {
            if (skipTo) in.skipToCandidate(*skipTo, pastColour);
            if (!in.next(line)) break;
            FUZZ_CHECK(line.size() <= kLineMax, "a line holds at most 255 bytes");
            FUZZ_CHECK(line.find('\n') == std::string_view::npos, "a line holds no LF");
            FUZZ_CHECK(line.find('\r') == std::string_view::npos, "a line holds no CR");
            FUZZ_CHECK(line.empty() || line[0] != '\x1a', "a line beginning with 0x1A ends the file");
            lines.emplace_back(line);
            FUZZ_CHECK(lines.size() <= lineEnds + 1, "no more lines than line ends, plus the last line");
        }
        FUZZ_CHECK(!in.next(line), "a reader at its end stays there");
        FUZZ_CHECK(in.consumed() <= in.fileSize(), "no more bytes consumed than the file holds");
    }

    // Without an encoding named, the reader takes the file's own: a UTF-8 file is converted.
    if (!encoding && storedAsUtf8(bytes)) return;
    const LogEncoding used = encoding.value_or(LogEncoding::Cp1251);
    if (skipTo && (used == LogEncoding::Cp1251 || used == LogEncoding::Auto)) {
        const auto all = modelLines(bytes);
        FUZZ_CHECK(isSubsequence(lines, all), "skipping passes lines and reads the others as they are");
        FUZZ_CHECK(beginningWith(lines, *skipTo, pastColour) == beginningWith(all, *skipTo, pastColour),
                   "skipping never passes a line that begins with the prefix");
    } else if (used == LogEncoding::Cp1251 || used == LogEncoding::Auto) {
        FUZZ_CHECK(lines == modelLines(bytes), "the lines follow the reading rules");
    } else if (used == LogEncoding::Koi8r) {
        // The byte-for-byte conversion keeps the lengths and the ASCII bytes, so the lines are the
        // model's lines converted; only a line whose converted first byte is 0x1A could differ, and
        // KOI8-R maps no other byte to it.
        std::vector<std::string> expected;
        std::string converted;
        for (const auto& raw : modelLines(bytes)) {
            toCp1251(LogEncoding::Koi8r, raw, converted);
            expected.push_back(converted);
        }
        FUZZ_CHECK(lines == expected, "a KOI8-R line is the line read byte for byte and converted");
    }
}

} // namespace

constexpr auto kPredmet = W("Предмет");

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One way of reading per input, chosen by its size, so that each run maps one read buffer: the
    // mutations that change the size carry every input through every way.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    switch (size / 7 % 8) {
    case 0:
        readAll(bytes, std::nullopt);
        break;
    case 1:
        readAll(bytes, LogEncoding::Auto);
        break;
    case 2:
        readAll(bytes, LogEncoding::Cp1251);
        break;
    case 3:
        readAll(bytes, LogEncoding::Utf8);
        break;
    case 4:
        readAll(bytes, LogEncoding::Koi8r);
        break;
    case 5:
        readAll(bytes, std::nullopt, kPredmet.view(), size % 2 == 1);
        break;
    case 6:
        readAll(bytes, std::nullopt, kRecordMarker);
        break;
    // A prefix of the file's own first bytes: any byte, CR, LF and 0x1A among them.
    default:
        readAll(bytes, std::nullopt, bytes.substr(0, 1 + size % 3));
        break;
    }
    return 0;
}
