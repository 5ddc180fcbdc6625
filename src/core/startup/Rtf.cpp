// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/startup/Rtf.h"

#include "core/text/Cp1251.h"
#include "core/text/Utf8.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string>

namespace zd {

namespace {

// Turns the bytes of an RTF document into runs of UTF-8 text, each with its own bold, italic,
// underline and colour. Parser reads the input once and keeps a stack of group states: each '{'
// pushes a copy of the current state and each '}' pops it, so formatting set inside a group ends
// when the group closes. Control words change the top state, fill the colour table or give text.
// All text goes through emit, which adds the current formatting and joins the text to the last run
// when that run has the same formatting.
struct Colour {
    bool set = false;
    std::uint8_t r = 0, g = 0, b = 0;
};

// Each new group starts as a copy of its parent, so `skip` set in a group also hides the groups
// nested in it; run() clears only `colourTable` on '{'.
struct GroupState {
    bool bold = false, italic = false, underline = false;
    int colour = 0;    // index into the colour table; 0 is the automatic colour
    int skipUc = 1;    // fallback characters after \uN
    bool skip = false; // inside a destination that is not text
    bool colourTable = false;
};

// Only an exact match counts: "fonttbl" is skipped, "fonttbl1" is not. A match sets `skip` for the
// current group only, so text comes back after that group's '}'.
bool isSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 28> kSkipped = {
        "fonttbl",   "stylesheet",   "info",     "pict",      "header",
        "headerl",   "headerr",      "headerf",  "footer",    "footerl",
        "footerr",   "footerf",      "footnote", "listtable", "listoverridetable",
        "rsidtbl",   "generator",    "xmlnstbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "filetbl",  "revtbl",    "pgdsctbl",
        "object",    "fldinst",      "bkmkstart"};
    for (auto s : kSkipped)
        if (s == word) return true;
    return false;
}

class Parser {
public:
    Parser(std::string_view in, bool utf8Text) : m_in(in), m_utf8Text(utf8Text) {}

    // Entry 0 of the colour table is the automatic colour. The base state is never popped, so an
    // extra '}' cannot empty the stack that state() reads.
    std::vector<RtfRun> run() {
        m_colours.push_back({});
        m_stack.push_back({});
        while (m_pos < m_in.size()) {
            char c = m_in[m_pos++];
            switch (c) {
            case '{':
                m_stack.push_back(m_stack.back());
                m_stack.back().colourTable = false;
                continue;
            case '}':
                if (m_stack.size() > 1) m_stack.pop_back();
                break;
            case '\\':
                controlWord();
                break;
            case '\r':
            case '\n':
                break;
            default:
                // Inside the table, a ';' starts a new entry and other characters are dropped. For
                // "{\colortbl;\red255\green0\blue0;}", colortbl pushes entry 0, the first ';'
                // pushes entry 1, the \red, \green and \blue words set entry 1, and the last ';'
                // pushes entry 2. So \cf1 gives red.
                if (state().colourTable) {
                    if (c == ';') m_colours.push_back({});
                } else if (m_utf8Text) {
                    // The bytes of one character come one after another in the same group, so
                    // they join the same run.
                    emit(std::string(1, c));
                } else {
                    // In Windows-1251 mode each byte is converted on its own, which works because
                    // that encoding uses one byte per character.
                    text(std::string(1, c));
                }
            }
        }
        return std::move(m_runs);
    }

private:
    GroupState& state() { return m_stack.back(); }

    // Escapes (\'hh, \\, \{, \}) always go through here as Windows-1251, even when `m_utf8Text` is
    // set.
    void text(const std::string& windows1251) { emit(cp1251ToUtf8(windows1251)); }

    void emit(const std::string& utf8) {
        if (state().skip || utf8.empty()) return;
        const GroupState& s = state();
        RtfRun run;
        run.bold = s.bold;
        run.italic = s.italic;
        run.underline = s.underline;
        // A colour is given only for an index inside the table whose entry was set. \cf0, an index
        // past the end, or the unset automatic entry give a run with `hasColour` false.
        if (s.colour > 0 && s.colour < static_cast<int>(m_colours.size()) && m_colours[s.colour].set) {
            const Colour& col = m_colours[s.colour];
            run.hasColour = true;
            run.red = col.r;
            run.green = col.g;
            run.blue = col.b;
        }
        // Runs with equal formatting are joined, so the caller gets the smallest number of runs.
        if (!m_runs.empty()) {
            RtfRun& last = m_runs.back();
            if (last.bold == run.bold && last.italic == run.italic && last.underline == run.underline &&
                last.hasColour == run.hasColour && last.red == run.red && last.green == run.green &&
                last.blue == run.blue) {
                last.text += utf8;
                return;
            }
        }
        run.text = utf8;
        m_runs.push_back(std::move(run));
    }

    void controlWord() {
        if (m_pos >= m_in.size()) return;
        char c = m_in[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
            case '\'': {
                // \'hh reads the next two bytes as hex. When fewer than two bytes are left,
                // nothing is read and the main loop handles the rest.
                if (m_pos + 2 <= m_in.size()) {
                    std::string hex(m_in.substr(m_pos, 2));
                    m_pos += 2;
                    char byte = static_cast<char>(std::strtol(hex.c_str(), nullptr, 16));
                    if (!state().colourTable) text(std::string(1, byte));
                }
                break;
            }
            case '*':
                // `skip` lasts until the end of the current group, so all of "{\* ...}" gives no
                // text.
                state().skip = true; // an ignorable destination: {\* ...}
                break;
            case '~':
                emit("\xC2\xA0");
                break;
            case '\\':
            case '{':
            case '}':
                text(std::string(1, c));
                break;
            // A backslash followed by a line end is a paragraph break. A bare line end is ignored
            // in run().
            case '\n':
            case '\r':
                emit("\n");
                break;
            default:
                break; // \- \_ \: and the like carry no text
            }
            return;
        }
        std::size_t start = m_pos;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
            ++m_pos;
        // For "\cf12 text", the word is "cf", the number is 12, and the one space after it is
        // taken as the delimiter. "\b0" gives the word "b" with the number 0.
        std::string_view word = m_in.substr(start, m_pos - start);
        bool hasParam = false;
        long param = 0;
        std::size_t numStart = m_pos;
        if (m_pos < m_in.size() &&
            (m_in[m_pos] == '-' || std::isdigit(static_cast<unsigned char>(m_in[m_pos])))) {
            ++m_pos;
            while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in[m_pos])))
                ++m_pos;
            std::string num(m_in.substr(numStart, m_pos - numStart));
            param = std::strtol(num.c_str(), nullptr, 10);
            hasParam = true;
        }
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
        apply(word, hasParam, param);
    }

    void apply(std::string_view word, bool hasParam, long param) {
        GroupState& s = state();
        // With no number or a nonzero number the flag turns on: \b and \b1 set bold, \b0 clears
        // it.
        const bool on = !hasParam || param != 0;
        // A new colour table replaces any earlier one and restarts at the automatic entry.
        if (word == "colortbl") {
            s.colourTable = true;
            s.skip = true;
            m_colours.clear();
            m_colours.push_back({});
        } else if (s.colourTable) {
            Colour& col = m_colours.back();
            col.set = true;
            auto v = static_cast<std::uint8_t>(param);
            if (word == "red")
                col.r = v;
            else if (word == "green")
                col.g = v;
            else if (word == "blue")
                col.b = v;
        } else if (isSkippedDestination(word)) {
            s.skip = true;
        } else if (word == "par" || word == "line") {
            emit("\n");
        } else if (word == "tab") {
            emit("\t");
        } else if (word == "b") {
            s.bold = on;
        } else if (word == "i") {
            s.italic = on;
        } else if (word == "ul") {
            s.underline = on;
        } else if (word == "ulnone") {
            s.underline = false;
        } else if (word == "plain") {
            s.bold = s.italic = s.underline = false;
            s.colour = 0;
        } else if (word == "cf") {
            // \cf without a number gives 0, the automatic colour.
            s.colour = static_cast<int>(param);
        } else if (word == "uc") {
            s.skipUc = static_cast<int>(param);
        } else if (word == "u") {
            long cp = param < 0 ? param + 65536 : param;
            std::string utf8;
            if (cp > 0 && cp < 0x110000) {
                auto c = static_cast<char32_t>(cp);
                // A surrogate alone is no character, and UTF-8 has no form for it.
                if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
                appendUtf8(utf8, c);
            }
            emit(utf8);
            skipFallback(s.skipUc);
        } else if (word == "emdash") {
            emit("\xE2\x80\x94");
        } else if (word == "endash") {
            emit("\xE2\x80\x93");
        } else if (word == "bullet") {
            emit("\xE2\x80\xA2");
        } else if (word == "lquote" || word == "rquote") {
            emit("'");
        } else if (word == "ldblquote" || word == "rdblquote") {
            emit("\"");
        }
    }

    // The characters that stand for a \uN character in readers that do not know Unicode.
    void skipFallback(int count) {
        // Each plain character, each \'hh escape and each control word counts as one fallback
        // character. The count stops at a brace so the group stack stays correct.
        while (count > 0 && m_pos < m_in.size()) {
            char c = m_in[m_pos];
            if (c == '{' || c == '}') return;
            if (c == '\\') {
                if (m_pos + 1 < m_in.size() && m_in[m_pos + 1] == '\'') {
                    m_pos += 4;
                } else {
                    ++m_pos;
                    while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in[m_pos])))
                        ++m_pos;
                    while (m_pos < m_in.size() &&
                           (m_in[m_pos] == '-' || std::isdigit(static_cast<unsigned char>(m_in[m_pos]))))
                        ++m_pos;
                    if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;
                }
            } else {
                ++m_pos;
            }
            --count;
        }
    }

    std::string_view m_in;
    bool m_utf8Text = false;
    std::size_t m_pos = 0;
    std::vector<GroupState> m_stack;
    std::vector<Colour> m_colours;
    std::vector<RtfRun> m_runs;
};

} // namespace

// substr returns at most five bytes, so an input shorter than five bytes never matches.
bool isRtf(std::string_view bytes) {
    return bytes.substr(0, 5) == "{\\rtf";
}

// Each call uses a new Parser, so no state is carried from one document to the next.
std::vector<RtfRun> parseRtf(std::string_view bytes, bool utf8Text) {
    return Parser(bytes, utf8Text).run();
}

} // namespace zd
