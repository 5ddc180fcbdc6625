// SPDX-License-Identifier: GPL-3.0-or-later
// Game logs come in the game's Windows-1251, in UTF-8 from modern clients, in KOI8-R, or in
// UTF-16 when saved from Notepad as "Unicode". Each line is converted to Windows-1251 before any
// rule of the import sees it. The program's own files (bases, "base.opt", "intro") are
// Windows-1251 or, once an editor has converted them, UTF-8.
#pragma once

#include "core/text/Text.h"

#include <cstddef>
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

// The encoding the lines of a file are read in, as the line reader judges it. A file of the
// program's own is judged by its start (detectFileEncoding): a Windows-1251 file is read as its
// bytes stand, a UTF-8 one line by line, since a UTF-8 base may hold Windows-1251 lines that an
// older program appended to it. A log names its encoding (setEncoding), and with `perLine` each
// line is judged on its own, since a client update can switch a log's encoding part-way: a line
// that is valid UTF-8 and holds Cyrillic is read as UTF-8 whatever the log's encoding, and in a
// UTF-8 log a line that is not valid UTF-8 is read as Windows-1251.
class EncodingJudge {
public:
    // A log in `encoding`: Auto is read as Windows-1251, UTF-16 as the UTF-8 made of it. The
    // file's start is then not judged.
    void setEncoding(LogEncoding encoding, bool perLine);
    // The lines are read as their bytes stand and the start is not judged: a range of a file that
    // another reader judged stored in Windows-1251.
    void readAsStored() { m_judgeStart = false; }
    // Judges the file by its first bytes (unless an encoding was set) and says where its text
    // begins: past a UTF-8 byte-order mark when the lines are read as UTF-8, else at 0.
    std::size_t judgeStart(std::string_view start);
    // The encoding the line is read in; `cut`: the line lost its end at the length limit, and may
    // end inside a character.
    LogEncoding lineEncoding(std::string_view line, bool cut);

    // The lines' encoding (UTF-16 files are read as the UTF-8 made of them), and whether each line
    // is judged on its own.
    LogEncoding encoding() const { return m_encoding; }
    bool perLine() const { return m_perLine; }
    // Whether lines are turned into Windows-1251 rather than read as they stand.
    bool convertsLines() const { return m_encoding != LogEncoding::Cp1251 || m_perLine; }
    // Bytes kept of a line as stored: 255, or enough for 255 characters of UTF-8.
    std::size_t rawMax() const { return m_rawMax; }
    // How the file is stored, as judged by its start; Windows-1251 when it was not judged.
    FileEncoding stored() const { return m_stored; }
    // Whether lines of more than one encoding were read (`perLine`): lines with letters read as
    // UTF-8 beside lines with letters read otherwise.
    bool mixed() const { return m_sawUtf8 && m_sawOther; }

private:
    LogEncoding m_encoding = LogEncoding::Cp1251;
    bool m_judgeStart = true;
    bool m_perLine = false;
    bool m_sawUtf8 = false, m_sawOther = false;
    FileEncoding m_stored;
    std::size_t m_rawMax = kLineMax;
};

} // namespace zd
