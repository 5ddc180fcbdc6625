// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/search/PaneLines.h"

#include "core/model/FoundRecords.h"
#include "core/search/Search.h"
#include "gui/common/Convert.h"
#include "gui/common/LineColours.h"

#include <algorithm>

namespace zd::gui {

namespace {

// In place of the lines of a found record that the base no longer holds as it was found (another
// program wrote into the base after the search).
const QString kChangedRecord = QStringLiteral("(эта запись изменилась в базе после поиска: повторите поиск)");

// True for each character at which addToLastLine starts a new line; a CR followed by an LF is
// treated there as one break.
bool breaksLine(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator ||
           c == QChar(0xfdd0) || c == QChar(0xfdd1);
}

} // namespace

// The colour formats must be in place before reset, which starts the one empty line.
PaneLines::PaneLines() {
    takeColours();
    reset();
}

PaneLines::~PaneLines() = default;

// Fills one format per line colour, indexed by the colour's value, from the current LineColours.
void PaneLines::takeColours() {
    for (int i = 0; i < zd::kLineColourCount; ++i)
        m_formats[static_cast<std::size_t>(i)].setForeground(
            LineColours::colour(static_cast<zd::LineColour>(i)));
}

// Found lines need nothing, since foundLine formats them from m_formats each time. A text range
// changes only when it has its own foreground that equals some colour's old value and that colour
// has changed. When several colours had the same old value, the first one wins.
void PaneLines::takeNewColours() {
    // A found record's lines are coloured as they are asked for; a text line keeps its colour,
    // which is put in place of by its new one.
    std::array<QColor, zd::kLineColourCount> before;
    for (std::size_t i = 0; i < before.size(); ++i)
        before[i] = m_formats[i].foreground().color();
    takeColours();
    for (Line& line : m_texts)
        for (QTextLayout::FormatRange& range : line.formats) {
            if (!range.format.hasProperty(QTextFormat::ForegroundBrush)) continue;
            const QColor now = range.format.foreground().color();
            for (std::size_t i = 0; i < before.size(); ++i)
                if (now == before[i] && now != m_formats[i].foreground().color()) {
                    range.format.setForeground(m_formats[i].foreground());
                    break;
                }
        }
}

// SIZE_MAX matches no record index, so every later foundLine reads its record again from the base.
void PaneLines::forgetReadRecords() {
    for (ReadRecord& read : m_read)
        read.record = SIZE_MAX;
}

// The lines become one empty text line in a single text run, and the records already read back are
// dropped.
void PaneLines::reset() {
    m_texts.assign(1, Line{});
    m_runs.assign(1, Run{0, 1, false, 0, 0});
    m_total = 1;
    forgetReadRecords();
}

// Resets the limit's count and the lines; m_found->forget keeps the base, so a later addFound
// still has m_found set.
void PaneLines::clear() {
    // The colours asked for since the last lines.
    takeColours();
    m_lines = 0;
    m_shown = 0;
    reset();
    if (m_found) m_found->forget();
}

void PaneLines::clearAll() {
    clear();
    m_found.reset();
}

bool PaneLines::isEmpty() const {
    return m_total == 1 && line(0).text.isEmpty();
}

// m_changedFrom starts at the old line count. If endChange finds it unchanged, no existing line
// took text.
void PaneLines::startChange() {
    m_linesBefore = m_changedFrom = m_total;
}

PaneLines::Change PaneLines::endChange(bool cleared) {
    if (cleared) return {0, 0, true};
    return {std::min(m_changedFrom, m_linesBefore), m_linesBefore, false};
}

void PaneLines::changedLine(std::int64_t index) {
    m_changedFrom = std::min(m_changedFrom, index);
}

// If the last run holds found records, its final line is the separator. That line leaves the found
// run (count minus one, records unchanged) and becomes its own text run at m_total - 1, so text
// can be appended to it. The next addFound then starts a new found run.
PaneLines::Line& PaneLines::lastTextLine() {
    Run& last = m_runs.back();
    if (last.found) {
        // Text added to the separator that ends the found records: the separator becomes a line
        // of text, the records keep their other lines.
        --last.count;
        Line separator;
        separator.text = fromCp(zd::kSeparator);
        separator.formats.append({0, static_cast<int>(separator.text.size()),
                                  m_formats[static_cast<std::size_t>(zd::LineColour::White)]});
        m_texts.push_back(std::move(separator));
        m_runs.push_back(Run{m_total - 1, 1, false, m_texts.size() - 1, 0});
    }
    return m_texts.back();
}

// The new line joins the last run only when that run is text and its lines end at the vector's
// end. Otherwise it starts a text run at m_total.
void PaneLines::newLine() {
    m_texts.emplace_back();
    Run& last = m_runs.back();
    if (!last.found && last.start + static_cast<std::size_t>(last.count) == m_texts.size() - 1)
        ++last.count;
    else
        m_runs.push_back(Run{m_total, 1, false, m_texts.size() - 1, 0});
    ++m_total;
}

// Splits the text at line breaks. For "a\r\nb", "a" goes to the last line, the CR LF makes one new
// line, and "b" goes to it. Empty pieces add nothing, so "a\n\nb" leaves an empty line between
// them, and a trailing "\n" leaves an empty last line.
void PaneLines::addToLastLine(const QString& text, const QTextCharFormat& format) {
    qsizetype from = 0;
    for (;;) {
        qsizetype end = from;
        while (end < text.size() && !breaksLine(text[end]))
            ++end;
        if (end > from) {
            Line& line = lastTextLine();
            const auto start = static_cast<int>(line.text.size());
            line.text += QStringView(text).mid(from, end - from);
            line.formats.append({start, static_cast<int>(end - from), format});
            changedLine(m_total - 1);
        }
        if (end >= text.size()) break;
        // A CR LF breaks the line once.
        if (text[end] == QLatin1Char('\r') && end + 1 < text.size() && text[end + 1] == QLatin1Char('\n'))
            ++end;
        newLine();
        from = end + 1;
    }
}

void PaneLines::addColouredLine(const QString& text, zd::LineColour colour) {
    // m_shown == 0 means the only line is the initial empty one, which the first line fills
    // instead of following.
    if (m_shown > 0) newLine();
    addToLastLine(text, m_formats[static_cast<std::size_t>(colour)]);
    ++m_shown;
}

PaneLines::Change PaneLines::appendLine(const QString& text, const QColor& colour) {
    startChange();
    QTextCharFormat format;
    format.setForeground(colour);
    if (m_shown > 0) newLine();
    addToLastLine(text, format);
    ++m_shown;
    ++m_lines;
    return endChange(false);
}

PaneLines::Change PaneLines::appendText(const QString& text, const QTextCharFormat& format) {
    startChange();
    addToLastLine(text, format);
    // After raw text the next appended line or record starts on a new line, unless the text left
    // the pane empty.
    m_shown = isEmpty() ? 0 : m_total;
    m_lines = m_shown;
    return endChange(false);
}

// Example: with a limit of 100 and 95 lines counted, a 5-line record adds 6 (with its separator),
// making 101 > 100, so the lines are cleared.
bool PaneLines::limitAfterRecord(std::size_t recordLines) {
    m_lines += static_cast<std::int64_t>(recordLines) + 1;
    // Tested only after a whole record and its separator; the compare is signed, so a negative
    // limit clears after every record.
    if (m_limit == 0 || m_lines <= m_limit) return false;
    clear();
    return true;
}

PaneLines::Change PaneLines::addRecord(const zd::Record& record) {
    startChange();
    for (std::size_t i = 0; i < record.size(); ++i)
        addColouredLine(fromCp(record[i]), zd::lineColour(record[i]));
    addColouredLine(fromCp(zd::kSeparator), zd::LineColour::White);
    return endChange(limitAfterRecord(record.size()));
}

void PaneLines::startFound(const zd::Workspace& ws, const std::string& baseName) {
    forgetReadRecords();
    m_found = std::make_unique<zd::FoundRecords>(ws, baseName);
}

// Without startFound the record is kept as text.
PaneLines::Change PaneLines::addFound(const zd::Record& record) {
    if (!m_found) return addRecord(record);
    startChange();
    if (m_shown == 0) {
        // The lines are one empty line: the record's first line takes its place.
        m_texts.clear();
        m_runs.clear();
        m_total = 0;
        changedLine(0);
    }
    const std::size_t index = m_found->size();
    m_found->add(record);
    // The record's lines plus its separator.
    const auto lines = static_cast<std::int64_t>(record.size()) + 1;
    // The record extends the last run only when that run holds found records, the new index
    // follows its records, and the run still ends at the last line (no text was split off it).
    if (!m_runs.empty() && m_runs.back().found && m_runs.back().start + m_runs.back().records == index &&
        m_runs.back().first + m_runs.back().count == m_total) {
        m_runs.back().count += lines;
        ++m_runs.back().records;
    } else {
        m_runs.push_back(Run{m_total, lines, true, index, 1});
    }
    m_total += lines;
    m_shown += lines;
    return endChange(limitAfterRecord(record.size()));
}

const PaneLines::Run& PaneLines::runOf(std::int64_t line) const {
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), line,
                               [](std::int64_t l, const Run& run) { return l < run.first; });
    return *(it - 1);
}

PaneLines::Line PaneLines::line(std::int64_t index) const {
    const Run& run = runOf(index);
    if (!run.found) return m_texts[run.start + static_cast<std::size_t>(index - run.first)];
    return foundLine(run, index);
}

// The run's position among all found lines: the lines of the records before the run plus one
// separator per earlier record (run.start of them), then the offset within the run. A line past
// the record's own lines is its separator.
PaneLines::Line PaneLines::foundLine(const Run& run, std::int64_t index) const {
    const std::uint64_t global =
        m_found->linesBefore(run.start) + run.start + static_cast<std::uint64_t>(index - run.first);
    const zd::FoundRecords::Place place = m_found->find(global, 1);
    Line out;
    auto colour = zd::LineColour::White;
    if (place.line >= m_found->lineCount(place.record)) {
        out.text = fromCp(zd::kSeparator);
    } else {
        // Eight records are kept as read; a record not among them is read into the next slot in
        // turn, replacing whichever was read eight reads ago.
        ReadRecord* read = nullptr;
        for (ReadRecord& r : m_read)
            if (r.record == place.record) read = &r;
        if (read == nullptr) {
            read = &m_read[m_readNext++ % m_read.size()];
            zd::Record record;
            read->record = place.record;
            read->ok = m_found->read(place.record, record);
            read->lines.clear();
            read->colours.clear();
            for (std::size_t i = 0; i < record.size(); ++i) {
                read->lines.push_back(fromCp(record[i]));
                read->colours.push_back(zd::lineColour(record[i]));
            }
        }
        if (read->ok) {
            out.text = read->lines[place.line];
            colour = read->colours[place.line];
        } else {
            if (place.line == 0) out.text = kChangedRecord;
            colour = zd::LineColour::Red;
        }
    }
    if (!out.text.isEmpty())
        out.formats.append(
            {0, static_cast<int>(out.text.size()), m_formats[static_cast<std::size_t>(colour)]});
    return out;
}

} // namespace zd::gui
