// SPDX-License-Identifier: GPL-3.0-or-later
// Game logs come in the game's Windows-1251, in UTF-8 from modern clients, in KOI8-R, or in
// UTF-16 when saved from Notepad as "Unicode". Each line is converted to Windows-1251 before any
// rule of the import sees it. The program's own files (bases, "base.opt", "intro") are
// Windows-1251 or, once an editor has converted them, UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zd {

// UTF-16 is told by its byte-order mark (FF FE little-endian, FE FF big-endian; none reads as
// little-endian, as Windows writes it). New values go at the end: the import window lists the
// encodings in this order.
enum class LogEncoding { Auto, Cp1251, Utf8, Koi8r, Utf16 };

// "auto", "cp1251", "utf-8", "koi8-r", "utf-16"; a name of none gives false.
bool encodingFromName(std::string_view name, LogEncoding& encoding);

// The encoding of a log, judged by its first megabyte: a UTF-16 byte-order mark before UTF-16 text
// is UTF-16; valid UTF-8 holding Cyrillic letters is UTF-8; otherwise Windows-1251, unless the
// letters read far more plausibly as KOI8-R. A log that changed its encoding part-way is read
// line by line by the import (LineReader::setEncoding).
LogEncoding DetectEncoding(const std::string& path);
// The bytes of a log's start that its encoding is judged by.
inline constexpr std::size_t kEncodingSample = 1 << 20;
LogEncoding detectEncodingOf(std::string_view sample);

// One line in `from` converted to Windows-1251; a character the code page lacks becomes "?".
void toCp1251(LogEncoding from, std::string_view line, std::string& out);

// What UTF-8 text holds. A sequence that the end of `text` cuts counts as valid when
// `cutTailAllowed` (a sample, or a line cut at its length limit); overlong forms, surrogates and
// code points beyond U+10FFFF are not valid.
struct Utf8Scan {
    bool valid = true;
    bool cyrillic = false; // a character of U+0400..U+04FF
    bool ascii = true;     // no byte above 0x7F
};
Utf8Scan scanUtf8(std::string_view text, bool cutTailAllowed);

// How a file of the program's own is stored. Notepad saves UTF-8 with a byte-order mark, other
// editors without one; the game and this program write Windows-1251.
struct FileEncoding {
    bool utf8 = false;
    bool bom = false; // a UTF-8 byte-order mark opens the file and is kept by rewrites
    bool operator==(const FileEncoding&) const = default;
};

// The encoding of a file judged by the start of it: a UTF-8 byte-order mark, or more lines of valid
// UTF-8 holding Cyrillic than lines that are no valid UTF-8, is UTF-8; anything else is
// Windows-1251. A file without Cyrillic is ASCII, which reads the same either way.
FileEncoding detectFileEncoding(std::string_view start);
// How many bytes of a file's start detectFileEncoding looks at.
inline constexpr std::size_t kFileEncodingSample = 1 << 16;

// A Windows-1251 line in the form `encoding` stores it.
void encodeLine(const FileEncoding& encoding, std::string_view cp1251, std::string& out);

} // namespace zd
