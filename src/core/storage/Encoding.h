// Game logs come in the game's Windows-1251, in UTF-8 from modern clients, or in KOI8-R. Each
// line is converted to Windows-1251 before any rule of the import sees it.
#pragma once

#include <string>
#include <string_view>

namespace zd {

enum class LogEncoding { Auto, Cp1251, Utf8, Koi8r };

// "auto", "cp1251", "utf-8", "koi8-r"; a name of none gives false.
bool encodingFromName(std::string_view name, LogEncoding& encoding);
std::string encodingName(LogEncoding encoding);

// The encoding of a log, judged by its first megabyte: valid UTF-8 holding Cyrillic letters is
// UTF-8; otherwise Windows-1251, unless the letters read far more plausibly as KOI8-R.
LogEncoding DetectEncoding(const std::string& path);
LogEncoding DetectEncodingOf(std::string_view sample);

// One line in `from` converted to Windows-1251; a character the code page lacks becomes "?".
void toCp1251(LogEncoding from, std::string_view line, std::string& out);

} // namespace zd
