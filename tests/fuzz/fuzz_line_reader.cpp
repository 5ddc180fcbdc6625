// The line reader on any bytes, in every encoding a log can be read in. Whatever the file holds,
// a line is at most 255 bytes and holds no line end, and the reading comes to an end. In the
// game's own code page (and in KOI8-R, which is one byte per letter too) the lines are those of
// the plain model of the rules, modelLines.

#include "FuzzSupport.h"

#include "storage/Encoding.h"
#include "storage/TextFile.h"
#include "storage/Text.h"

#include <algorithm>
#include <optional>

using namespace zd;
using namespace zd::fuzz;

namespace {

void readAll(std::string_view bytes, std::optional<LogEncoding> encoding) {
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
        while (in.next(line)) {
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

    const LogEncoding used = encoding.value_or(LogEncoding::Cp1251);
    if (used == LogEncoding::Cp1251 || used == LogEncoding::Auto) {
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One encoding per input, chosen by its size, so that each run maps one read buffer: the
    // mutations that change the size carry every input through every encoding.
    static constexpr std::optional<LogEncoding> kEncodings[] = {
        std::nullopt, LogEncoding::Auto, LogEncoding::Cp1251, LogEncoding::Utf8, LogEncoding::Koi8r};
    readAll(std::string_view(reinterpret_cast<const char*>(data), size), kEncodings[size / 7 % 5]);
    return 0;
}
