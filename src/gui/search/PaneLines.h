// SPDX-License-Identifier: GPL-3.0-or-later
// The lines the result pane holds, apart from how it shows them. Lines added as text (the intro,
// notices, an opened record, the added items' lines) are kept as text with their formats; the lines
// of a search's records are kept as where the records stand in the base (zd::FoundRecords, a few
// bytes a record) and read back from it when a line is asked for, so that a search that finds a
// million records keeps 24 MB, not the records' text. The line limit is counted here too: the
// lines added since the lines were last cleared.
//
// The lines are those a text pane that took every added line holds: a pane of no lines is one
// empty line, a line added to it takes its place, and text is added at the end as a text document
// takes it ("\n", "\r\n" and a paragraph separator break the line).
#pragma once

#include "core/model/LineColour.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zd {
class FoundRecords;
class Record;
struct Workspace;
} // namespace zd

namespace zd::gui {

class PaneLines {
public:
    PaneLines();
    ~PaneLines();
    PaneLines(const PaneLines&) = delete;
    PaneLines& operator=(const PaneLines&) = delete;

    // One line: its text and its formats (the colour, and the intro's bold, italic and underlined
    // runs).
    struct Line {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    // The lines, always at least one: a pane without lines is one empty line.
    std::int64_t count() const { return m_total; }
    bool isEmpty() const;
    Line line(std::int64_t index) const;

    // The options' line limit; 0 means none, a negative one clears the lines after every record.
    void setLimit(std::int32_t limit) { m_limit = limit; }
    std::int32_t limit() const { return m_limit; }
    // The lines added since the lines were last cleared, as counted for the limit.
    std::int64_t limitCount() const { return m_lines; }

    // What an addition did to the lines there were: the lines [changedFrom, changedTo) of them took
    // text, or a line was put in their place (none when the two are equal: only lines after them
    // were added); with `cleared` the line limit cleared the lines and every line is new.
    struct Change {
        std::int64_t changedFrom = 0, changedTo = 0;
        bool cleared = false;
    };
    // One line at the end, in the given colour.
    Change appendLine(const QString& text, const QColor& colour);
    // Text added at the end as it stands, for the intro.
    Change appendText(const QString& text, const QTextCharFormat& format);
    // One record: its lines coloured by what they say, then the separator in white, then the line
    // limit (tested after the whole record: more lines than the limit since the lines were last
    // cleared clear them, the record's too; a negative limit clears after every record).
    Change addRecord(const zd::Record& record);
    // The search's records: after startFound, each record handed to addFound was found in that
    // base and is added as addRecord adds it, its lines read back from the base when asked for.
    void startFound(const zd::Workspace& ws, const std::string& baseName);
    Change addFound(const zd::Record& record);

    // One empty line and the count of the limit from 0, the colours asked for since the last lines
    // taken; the base of the found records stays, for the records a search still finds.
    void clear();
    // The same, and the base of the found records is forgotten.
    void clearAll();

    // The colours of the line colours changed (LineColours::setContrastColours): the lines take
    // the new ones, those kept as text too.
    void takeNewColours();

private:
    // A line kept as text, and a stretch of the lines: text lines, or found records (each its
    // lines and the separator).
    struct Run {
        std::int64_t first = 0, count = 0;
        bool found = false;
        std::size_t start = 0;   // the first text line, or the first found record
        std::size_t records = 0; // found records in the run
    };

    void takeColours();
    void reset();
    void forgetReadRecords();
    void startChange();
    Change endChange(bool cleared);
    void changedLine(std::int64_t index);
    // The end, as a text document's: a new line, and text added to the last line.
    void newLine();
    void addToLastLine(const QString& text, const QTextCharFormat& format);
    Line& lastTextLine();
    void addColouredLine(const QString& text, zd::LineColour colour);
    // Counts the record's lines and the separator; true when the limit cleared the lines.
    bool limitAfterRecord(std::size_t recordLines);
    const Run& runOf(std::int64_t line) const;
    Line foundLine(const Run& run, std::int64_t index) const;

    std::int32_t m_limit = 0;
    std::int64_t m_lines = 0; // lines added since the last clear, for the limit
    std::int64_t m_shown = 0; // lines of records and appended lines, as a document counts them
    std::array<QTextCharFormat, zd::kLineColourCount> m_formats;

    std::vector<Line> m_texts;
    std::vector<Run> m_runs;
    std::int64_t m_total = 1;
    std::unique_ptr<zd::FoundRecords> m_found;
    // The addition under way: the lines there were, and the first of them that changed.
    std::int64_t m_linesBefore = 0, m_changedFrom = 0;

    // Records read back for the lines asked for last (those on screen).
    struct ReadRecord {
        std::size_t record = SIZE_MAX;
        bool ok = false;
        std::vector<QString> lines;
        std::vector<zd::LineColour> colours;
    };
    mutable std::array<ReadRecord, 8> m_read;
    mutable std::size_t m_readNext = 0;
};

} // namespace zd::gui
