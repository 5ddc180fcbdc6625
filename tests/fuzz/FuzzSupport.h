// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: cutting one input into the files of a case, the in-memory folder
// they run in, and a check that stops the run with a message when an invariant does not hold.
#pragma once

#include "MemoryFileSystem.h"

#include "core/storage/Encoding.h"
#include "core/storage/FileSystem.h"
#include "core/storage/Workspace.h"
#include "core/text/Text.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// A broken invariant is a finding: abort, so that libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(cond, what)                                                                               \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "invariant broken at %s:%d: %s (%s)\n", __FILE__, __LINE__, what, #cond);   \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace zd::fuzz {

// The line that separates the files of one input. Seeds are written with it, and the targets'
// dictionaries hold it, so that mutations move bytes between the files as well as inside them.
inline constexpr std::string_view kPartSeparator = "\n@@@\n";

// The input cut at its first `count - 1` separators; parts that the input lacks are empty.
inline std::vector<std::string> splitParts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    while (parts.size() + 1 < count) {
        auto cut = in.find(kPartSeparator);
        if (cut == std::string_view::npos) break;
        parts.emplace_back(in.substr(0, cut));
        in.remove_prefix(cut + kPartSeparator.size());
    }
    parts.emplace_back(in);
    parts.resize(count);
    return parts;
}

// The cap on the bytes of one read, taken from the input's size so that the same input always
// runs the same way: a quarter of the inputs read whole, the others in pieces of 1 to 97 bytes.
inline std::size_t chunkFor(std::size_t size) {
    return size % 4 == 0 ? 0 : 1 + size % 97;
}

// The working folder "/mem" with its file system in place for the lifetime of the object.
class MemoryFolder {
public:
    explicit MemoryFolder(std::size_t chunk) : fs(chunk) {
        fs.addDir("/");
        fs.addDir(dir);
        m_old = setFileSystem(&fs);
    }
    ~MemoryFolder() {
        setFileSystem(m_old);
        FUZZ_CHECK(fs.openCount() == 0, "every descriptor is closed again");
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    std::string file(const std::string& name) const { return dir + "/" + name; }
    Workspace ws() const { return Workspace{dir}; }

    const std::string dir = "/mem";
    MemoryFileSystem fs;

private:
    FileSystem* m_old = nullptr;
};

// The lines of bytes under the reading rules, without a reader: split at LF, every CR dropped,
// 255 bytes kept of each line, nothing from a line that begins with 0x1A on. The line reader's
// target holds LineReader to this model; the other targets read their files with it, which spares
// them the reader's large buffer (slow to map under AddressSanitizer) and runs several times faster.
inline std::vector<std::string> modelLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t lf = bytes.find('\n', i);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf;
        std::string line;
        for (std::size_t k = i; k < end && line.size() < kLineMax; ++k)
            if (bytes[k] != '\r') line += bytes[k];
        if (!line.empty() && line[0] == '\x1a') break;
        lines.push_back(std::move(line));
        if (lf == std::string_view::npos) break;
        i = lf + 1;
    }
    return lines;
}

// The records of a base's bytes: the lines up to each marker line, and the lines after the last
// marker when there are any, as RecordReader gives them.
inline std::vector<std::vector<std::string>> modelRecords(std::string_view bytes) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
    bool open = false;
    for (auto& line : modelLines(bytes)) {
        if (line == "<<--VORN-->>") {
            records.push_back(std::move(current));
            current.clear();
            open = false;
        } else {
            current.push_back(std::move(line));
            open = true;
        }
    }
    if (open) records.push_back(std::move(current));
    return records;
}

inline std::size_t modelMarkers(std::string_view bytes) {
    std::size_t n = 0;
    for (const auto& line : modelLines(bytes))
        n += line == "<<--VORN-->>";
    return n;
}

// Whether the program reads a base or options file of these bytes as UTF-8 (an editor saved it so):
// the models above follow the Windows-1251 reading, byte for byte; a UTF-8 file is converted line by
// line, which the unit tests pin down.
inline bool storedAsUtf8(std::string_view bytes) {
    return detectFileEncoding(bytes.substr(0, kFileEncodingSample)).utf8;
}

} // namespace zd::fuzz
