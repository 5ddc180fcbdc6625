// SPDX-License-Identifier: GPL-3.0-or-later
// The options file: ReadOption, WriteOption and DeleteOption on any "base.opt", key and value.
// Input: the file, the key and the value, separated by the part separator.
//
// Whatever the input, the three calls end and leave every line of the file that they do not mean
// to change as it was read; a file whose end-of-file mark hides text after it is not rewritten. For a key the
// program could have written (not empty, no "#" or "=", no blank byte at either end, no line end inside),
// WriteOption changes or adds one line, and a value that fits its line (no "#", within 255 bytes) is read
// back as written up to its first line break, trimmed of the bytes 0x00 to 0x20; after DeleteOption no line
// belongs to the key (begins with it, followed by blanks and "=" or nothing).

#include "FuzzSupport.h"

#include "core/storage/Options.h"
#include "core/storage/TextFile.h"
#include "core/text/Text.h"

using namespace zd;
using namespace zd::fuzz;

namespace {

bool saneKey(std::string_view key) {
    return !key.empty() && key.find_first_of("#=\r\n") == std::string_view::npos &&
           !isBlankByte(key.front()) && !isBlankByte(key.back());
}

// A value counts up to its first line break.
std::string_view firstLine(std::string_view value) {
    return value.substr(0, value.find_first_of("\r\n"));
}

// A value that fits its line: no comment sign, and the line "key = value" within 255 bytes.
bool fittingValue(std::string_view key, std::string_view value) {
    return value.find('#') == std::string_view::npos && key.size() + 3 + trimBlanks(value).size() <= kLineMax;
}

// A line belongs to a key when, as stored, it begins with the key, and its setting (the part before
// any "#", blanks trimmed) is the key followed by blanks and "=" or by nothing: "master.db" does
// not own "master.db.db = 11111".
bool beginsWithKey(const std::string& line, std::string_view key) {
    if (!startsWith(line, key)) return false;
    std::string_view setting = trimBlanks(std::string_view(line).substr(0, line.find('#')));
    if (setting.substr(0, key.size()) != key) return false;
    std::string_view rest = setting.substr(key.size());
    while (!rest.empty() && isBlankByte(rest.front()))
        rest.remove_prefix(1);
    return rest.empty() || rest.front() == '=';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = splitParts(data, size, 3);
    const std::string& file = parts[0];
    const std::string& key = parts[1];
    const std::string& value = parts[2];

    MemoryFolder folder(chunkFor(size));
    const Workspace ws = folder.ws();
    const std::string opt = ws.optionsFile();
    folder.fs.put(opt, file);
    const std::vector<std::string> before = modelLines(folder.fs.get(opt));

    // Reading changes nothing.
    const std::string read = ReadOption(ws, key);
    FUZZ_CHECK(folder.fs.get(opt) == file, "ReadOption leaves the file as it is");
    FUZZ_CHECK(read.size() <= kLineMax, "a value read is part of one line");
    FUZZ_CHECK(trimBlanks(read) == read, "a value read has no blank byte at either end");

    // A file whose end-of-file mark (a line beginning with 0x1A) hides text after it is never
    // rewritten: the text after the mark would be lost.
    auto hidesText = [&] {
        LineReader reader(opt);
        std::string_view line;
        while (reader.next(line)) {
        }
        return reader.failed();
    };
    if (hidesText()) {
        FUZZ_CHECK(!WriteOption(ws, key, value), "a file with hidden text is not rewritten");
        FUZZ_CHECK(!DeleteOption(ws, key), "a file with hidden text is not rewritten");
        FUZZ_CHECK(folder.fs.get(opt) == file, "a file with hidden text stays as it is");
        FUZZ_CHECK(!folder.fs.has(folder.file("temp.opt")), "the scratch file is gone");
        return 0;
    }

    FUZZ_CHECK(WriteOption(ws, key, value), "the options file is rewritten");
    FUZZ_CHECK(!folder.fs.has(folder.file("temp.opt")), "the scratch file is gone");
    // A UTF-8 file is rewritten converted line by line: the byte model below is Windows-1251's.
    // So is a file that the write turned into one: a key beginning with the bytes EF BB BF written
    // first into an empty file reads as a byte-order mark.
    if (storedAsUtf8(file) || storedAsUtf8(folder.fs.get(opt))) {
        FUZZ_CHECK(DeleteOption(ws, key) || hidesText(), "the options file is rewritten");
        FUZZ_CHECK(!folder.fs.has(folder.file("temp.opt")), "the scratch file is gone");
        return 0;
    }
    const std::vector<std::string> written = modelLines(folder.fs.get(opt));
    if (saneKey(key)) {
        // One line changed or one line added; every other line as it was.
        FUZZ_CHECK(written.size() == before.size() || written.size() == before.size() + 1,
                   "WriteOption replaces one line or appends one");
        std::size_t changed = 0;
        for (std::size_t i = 0; i < before.size() && i < written.size(); ++i)
            if (written[i] != before[i]) ++changed;
        FUZZ_CHECK(changed <= 1, "WriteOption changes at most the line of its key");
        if (written.size() == before.size() + 1)
            FUZZ_CHECK(changed == 0 && beginsWithKey(written.back(), key),
                       "an appended line is the key's line");
        if (fittingValue(key, firstLine(value)))
            FUZZ_CHECK(ReadOption(ws, key) == trimBlanks(firstLine(value)),
                       "the value written (up to its first line break) is the value read");
    }

    // A key beginning with 0x1A writes a line that hides itself.
    if (hidesText()) {
        const std::string kept = folder.fs.get(opt);
        FUZZ_CHECK(!DeleteOption(ws, key), "a file with hidden text is not rewritten");
        FUZZ_CHECK(folder.fs.get(opt) == kept, "a file with hidden text stays as it is");
        return 0;
    }
    const std::vector<std::string> beforeDelete = modelLines(folder.fs.get(opt));
    FUZZ_CHECK(DeleteOption(ws, key), "the options file is rewritten");
    FUZZ_CHECK(!folder.fs.has(folder.file("temp.opt")), "the scratch file is gone");
    std::vector<std::string> kept;
    for (const auto& line : beforeDelete)
        if (!beginsWithKey(line, key)) kept.push_back(line);
    const std::vector<std::string> after = modelLines(folder.fs.get(opt));
    FUZZ_CHECK(after == kept, "DeleteOption removes the lines that belong to the key and nothing else");
    for (const auto& line : after)
        FUZZ_CHECK(!beginsWithKey(line, key), "no line belongs to a deleted key");
    return 0;
}
