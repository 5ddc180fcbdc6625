// SPDX-License-Identifier: GPL-3.0-or-later
// The search panel's result pane `Output`: a read-only pane, black background, silver text in the
// system's fixed-width font, that shows the found records one coloured line each, wrapped at the
// pane's width. Nothing in it is ever read as markup, since record lines come straight from game
// logs.
//
// The pane is a view, as viewers of huge logs are: it keeps where each line comes from and draws
// only the lines on screen. The lines of a search's records are kept as where the records stand in
// the base (zd::FoundRecords, a few bytes a record) and read back from it when drawn or copied, so
// that a search that finds a million records shows its first ones at once and keeps 24 MB, not the
// records' text; other lines (the intro, notices, an opened record, the added items' lines) are
// kept as text. What the player sees and does is what a read-only text pane gives: scrolling by
// the wheel, the scroll bar and the keys, selection with the mouse (a drag, a double click for a
// word, a triple click for a line) and with Shift and the cursor keys, Ctrl+A, Ctrl+C and the
// context menu's copy and select all. A screen reader is given the lines on screen, the caret and
// the selection (ResultPaneAccessible).
#pragma once

#include "core/search/Search.h"
#include "gui/search/PaneLines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QCache>
#include <QColor>
#include <QList>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstdint>
#include <vector>

class QMenu;

namespace zd {
struct Workspace;
} // namespace zd

namespace zd::gui {

class ResultPane : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ResultPane(QWidget* parent = nullptr);
    ~ResultPane() override;

    // The options' line limit; 0 means none, a negative one clears the pane after every record.
    void setLineLimit(std::int32_t limit) { m_lines.setLimit(limit); }
    std::int32_t lineLimit() const { return m_lines.limit(); }

    void clearPane();
    // Appends one line at once, in the given colour.
    void appendLine(const QString& text, const QColor& colour);
    // Inserts text at the end as it stands ("\n" breaks a line), for the intro.
    void appendText(const QString& text, const QTextCharFormat& format);

    // One record: its lines coloured by what they say, then the separator in white, then the line
    // limit (tested after the whole record: more lines than the limit since the pane was last
    // cleared clear it, the record too; a negative limit clears after every record).
    void showRecord(const zd::Record& record);
    // The search's records: from startFound on (called on a cleared pane, as the search clears it
    // first), each record handed to showFound was found in that base and is shown as showRecord
    // shows it, its text read back from the base when drawn.
    void startFound(const zd::Workspace& ws, const std::string& baseName);
    void showFound(const zd::Record& record);
    // Brings the scroll bar and the screen up to date with the lines added.
    void flush();

    // The lines the pane holds since it was last cleared, as counted for the line limit.
    std::int64_t lineCount() const { return m_lines.limitCount(); }

    // The pane as a reader sees it: its lines (always at least one; an empty pane is one empty
    // line), each line's text and its formats (the colour, and the intro's bold, italic and
    // underlined runs).
    bool isReadOnly() const { return true; }
    bool isEmpty() const;
    std::int64_t blockCount() const { return m_lines.count(); }
    QString lineText(std::int64_t line) const;
    QList<QTextLayout::FormatRange> lineFormats(std::int64_t line) const;
    // The colour of the line's first character; none for an empty line.
    QColor lineColour(std::int64_t line) const;

    // A place between two characters: the line and the characters before it in the line.
    struct Position {
        std::int64_t line = 0;
        int column = 0;
        auto operator<=>(const Position&) const = default;
    };
    bool hasSelection() const { return m_anchor != m_cursor; }
    Position selectionStart() const { return std::min(m_anchor, m_cursor); }
    Position selectionEnd() const { return std::max(m_anchor, m_cursor); }
    // The selected text as copying gives it: lines joined by "\n", no-break spaces as spaces.
    QString selectedText() const;
    void selectAll();
    void copy();
    // The context menu: copy and select all, as a read-only text pane has them.
    QMenu* createStandardContextMenu();

    // The first line drawn at the top of the pane, and the last line wholly in view.
    std::int64_t firstVisibleLine() const { return m_top; }
    std::int64_t lastVisibleLine() const;

    // What a screen reader is given: the lines on screen (from the top one to the last one with a
    // row in view, as a terminal's screen is read), joined by "\n". The pane may hold millions of
    // lines, so they are never given whole; the text follows the scrolling.
    struct ReaderText {
        std::int64_t first = 0;
        QString text;
        std::vector<int> starts; // where each line begins in the text
    };
    ReaderText readerText() const;
    // A place as an offset in that text, brought into it when it lies above or below; and back.
    static int readerOffset(const ReaderText& reader, Position position);
    static Position readerPosition(const ReaderText& reader, int offset);
    Position cursorPosition() const { return m_cursor; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class ResultPaneAccessible;

    struct Laid {
        QTextLayout layout;
        qreal height = 0;
    };

    // Nothing in view: no layout kept, the top line first, no selection.
    void resetView();
    // The lines changed: what was laid out of them is laid out again.
    void took(PaneLines::Change change);
    void firstScreen();

    const Laid& laid(std::int64_t line) const;
    qreal textWidth() const;
    // The top position that shows the last line at the bottom: its line and its row within it.
    void computeBottom();
    void updateScrollBar();
    void scrollToLine(std::int64_t line, int row = 0);
    qreal topOffset() const;

    Position hit(const QPointF& point) const;
    void setCursorPosition(Position position, bool keepAnchor);
    void ensureVisible(Position position);
    void selectWordAt(Position position);
    void selectLine(std::int64_t line);
    void moveCursorByKey(QKeyEvent* event);
    void setSelectionClipboard();
    QColor textColour() const;
    // Something shown changed: the screen is redrawn and a screen reader told.
    void changed();
    void tellReader();

    PaneLines m_lines;
    bool m_firstScreenDone = false;

    // Lines laid out, for the lines on screen.
    mutable QCache<std::int64_t, Laid> m_laid;
    qreal m_laidWidth = -1;

    std::int64_t m_top = 0;
    int m_topRow = 0;
    std::int64_t m_bottom = 0;
    int m_bottomRow = 0;

    Position m_anchor, m_cursor;
    bool m_selecting = false;
    QBasicTimer m_autoScroll;
    QPoint m_dragPoint;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;

    // What a screen reader was last told.
    ReaderText m_told;
    int m_toldCursor = 0, m_toldAnchor = 0;
};

} // namespace zd::gui
