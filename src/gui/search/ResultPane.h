// The search panel's result pane `Output`: a read-only text pane, black background, silver text in
// the system's fixed-width font, that shows the found records one coloured line each. Lines are
// inserted as plain text with a character format; nothing in the pane is ever read as markup, since
// record lines come straight from game logs.
#pragma once

#include "search/Search.h"
#include "storage/LineColour.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>

#include <cstdint>
#include <vector>

namespace zd::gui {

class ResultPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ResultPane(QWidget* parent = nullptr);

    static QColor colour(zd::LineColour colour);
    // The two dark colours of the palette (pure blue comments, dark green lines of a lowered
    // parameter) swapped for ones that read well on black; the palette's own by default. Applies to
    // the lines shown from then on; remembered for the player.
    static void setContrastColours(bool on);
    static bool contrastColours();
    static QColor defaultTextColour();

    // The options' line limit; 0 means none, a negative one clears the pane after every record.
    void setLineLimit(std::int32_t limit) { m_limit = limit; }
    std::int32_t lineLimit() const { return m_limit; }

    void clearPane();
    // Appends one line at once, in the given colour.
    void appendLine(const QString& text, const QColor& colour);
    // Inserts text at the end as it stands ("\n" breaks a line), for the intro.
    void appendText(const QString& text, const QTextCharFormat& format);

    // One found record: its lines coloured by what they say, then the separator in white, then
    // the line limit. Records are buffered and reach the pane at flush(), or when the buffer is
    // large, so that a search that finds thousands of records inserts them in a few edits.
    void showRecord(const zd::Record& record);
    void flush();

    // The lines the pane holds since it was last cleared, records still buffered included.
    std::int64_t lineCount() const { return m_lines; }

private:
    void takeColours();
    struct PendingLine {
        QString text;
        zd::LineColour colour;
    };
    void insertPending();

    std::int32_t m_limit = 0;
    std::int64_t m_lines = 0;
    std::int64_t m_shown = 0; // lines in the document, the buffered ones not counted
    std::vector<PendingLine> m_pending;
    QTextCharFormat m_formats[zd::kLineColourCount];
};

} // namespace zd::gui
