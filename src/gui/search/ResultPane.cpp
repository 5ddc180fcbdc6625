// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/search/ResultPane.h"
#include "gui/search/ResultPaneAccessible.h"

#include "gui/common/Convert.h"
#include "gui/common/LineColours.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <climits>

namespace zd::gui {

namespace {

const QString kHint = QStringLiteral("В этом окне выводятся результаты поиска.");
const QString kName = QStringLiteral("Результаты поиска");

// The margin around the text, as a text document has it.
constexpr qreal kMargin = 4;
// Lines laid out and kept for drawing: several screens' worth.
constexpr int kLaidLines = 2048;
// A copied selection of at most this many lines also gives its colours (as HTML) to a program
// that pastes rich text.
constexpr std::int64_t kRichCopyLines = 20000;

// A menu entry's text with its shortcut, as the toolkit's text panes show it.
QString withShortcut(const QString& text, QKeySequence::StandardKey key) {
    // Gives the bare text when the application attribute or the platform style hint hides
    // shortcuts in context menus. Otherwise it appends a tab and the key's native text, and QMenu
    // shows the part after the tab in its shortcut column.
    if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus) ||
        !QGuiApplication::styleHints()->showShortcutsInContextMenus())
        return text;
    return text + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
}

// What a copy puts on the clipboard: the plain text, and for a selection that is not huge the same
// lines with their colours as a text pane gives them to programs that paste rich text.
class PaneMimeData : public QMimeData {
public:
    // One copied line, already cut to the selection, so its format ranges count from the first
    // copied character rather than from the start of the pane's line.
    struct Line {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    // The plain text is set every time. The lines are empty when the selection ran to
    // kRichCopyLines lines or more, and then no HTML is offered.
    PaneMimeData(const QString& text, std::vector<Line> lines, QFont font)
        : m_lines(std::move(lines)), m_font(std::move(font)) {
        setText(text);
    }
    // Puts text/html ahead of the formats QMimeData already reports (text/plain from setText), but
    // only when there are lines to build it from.
    QStringList formats() const override {
        QStringList out = QMimeData::formats();
        if (!m_lines.empty()) out.prepend(QStringLiteral("text/html"));
        return out;
    }

protected:
    // The HTML is built on the first request for it and kept in m_html, so a copy that is only
    // pasted as plain text never builds the document.
    QVariant retrieveData(const QString& mime, QMetaType type) const override {
        if (mime == QLatin1String("text/html") && !m_lines.empty()) {
            if (m_html.isEmpty()) m_html = html();
            return m_html.toUtf8();
        }
        return QMimeData::retrieveData(mime, type);
    }

private:
    // Each range is inserted with its own format and each gap between ranges with an empty one, so
    // the ranges must ascend without overlapping. For "abcdef" with one range {2, 2}: "ab" plain,
    // "cd" formatted, "ef" plain.
    QString html() const {
        QTextDocument doc;
        doc.setDefaultFont(m_font);
        QTextCursor cursor(&doc);
        bool first = true;
        for (const Line& line : m_lines) {
            // Puts a block break between lines but none before the first, so the fragment does not
            // open with an empty paragraph.
            if (!first) cursor.insertBlock();
            first = false;
            int at = 0;
            for (const QTextLayout::FormatRange& range : line.formats) {
                if (range.start > at)
                    cursor.insertText(line.text.mid(at, range.start - at), QTextCharFormat());
                cursor.insertText(line.text.mid(range.start, range.length), range.format);
                at = range.start + range.length;
            }
            if (at < line.text.size()) cursor.insertText(line.text.mid(at), QTextCharFormat());
        }
        // Selects the whole scratch document and turns it into a fragment, which gives HTML
        // carrying the default font and every inserted format.
        cursor.select(QTextCursor::Document);
        return QTextDocumentFragment(cursor).toHtml();
    }
    std::vector<Line> m_lines;
    QFont m_font;
    // Mutable so that the const retrieveData override can fill it the first time it is asked.
    mutable QString m_html;
};

} // namespace

// Handles only LineColours' contrast event and passes everything else to the base class. The
// cached layouts are dropped because each one holds the formats it was built with.
bool ResultPane::event(QEvent* event) {
    if (event->type() != LineColours::contrastEvent()) return QAbstractScrollArea::event(event);
    // The lines shown already take the new colours, not only those shown from now on.
    m_lines.takeNewColours();
    m_laid.clear();
    changed();
    return true;
}

// m_laid is built with room for kLaidLines laid-out lines, looked up by line index.
ResultPane::ResultPane(QWidget* parent) : QAbstractScrollArea(parent), m_laid(kLaidLines) {
    // Before anything that tells a screen reader of the pane (its name, its hint): the toolkit
    // keeps the first interface it makes for a widget.
    installResultPaneAccessible();
    setObjectName(QStringLiteral("Output"));
    setToolTip(kHint);
    setFocusPolicy(Qt::StrongFocus);
    // A bar that is always shown keeps the viewport width steady. If the bar came and went,
    // textWidth would change, and resizeEvent would throw away every layout.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed-pitch system font; any later font change reaches changeEvent, which lays the lines out
    // again.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette pal = palette();
    // The same base and text colours go into all three groups, so the pane keeps its colours when
    // unfocused or disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, QColor(QRgb(zd::kPaneBackgroundRgb)));
        pal.setColor(group, QPalette::Text, LineColours::defaultTextColour());
    }
    setPalette(pal);
    viewport()->setCursor(Qt::IBeamCursor);
    // The bar's value is a line index, not pixels, so one step moves one whole line whatever its
    // wrapped height.
    verticalScrollBar()->setSingleStep(1);
    setAccessibleName(kName);
}

ResultPane::~ResultPane() = default;

QColor ResultPane::textColour() const {
    return palette().color(QPalette::Text);
}

// ---- The lines ----

void ResultPane::resetView() {
    // Every Position and line index kept here refers to lines that may no longer exist, so all of
    // them go back to the start.
    m_laid.clear();
    m_top = 0;
    m_topRow = 0;
    m_bottom = 0;
    m_bottomRow = 0;
    m_anchor = m_cursor = Position{};
    m_selecting = false;
    m_autoScroll.stop();
}

void ResultPane::took(PaneLines::Change change) {
    // Lines the limit cleared leave nothing in view; otherwise only the lines that changed are
    // laid out again.
    if (change.cleared) {
        resetView();
        return;
    }
    for (std::int64_t i = change.changedFrom; i < change.changedTo; ++i)
        m_laid.remove(i);
}

void ResultPane::clearPane() {
    m_lines.clearAll();
    resetView();
    // Lets the next search again draw its first screenful as soon as it is found.
    m_firstScreenDone = false;
    flush();
}

bool ResultPane::isEmpty() const {
    return m_lines.isEmpty();
}

void ResultPane::appendLine(const QString& text, const QColor& colour) {
    took(m_lines.appendLine(text, colour));
    flush();
}

void ResultPane::appendText(const QString& text, const QTextCharFormat& format) {
    took(m_lines.appendText(text, format));
    flush();
}

void ResultPane::showRecord(const zd::Record& record) {
    // No flush here, so the bottom line and the scroll bar range stay as they were until flush
    // runs.
    took(m_lines.addRecord(record));
}

void ResultPane::startFound(const zd::Workspace& ws, const std::string& baseName) {
    m_lines.startFound(ws, baseName);
}

void ResultPane::showFound(const zd::Record& record) {
    took(m_lines.addFound(record));
    // Only the search's first screenful is flushed here; after that, showFound does no flushing of
    // its own.
    if (!m_firstScreenDone) firstScreen();
}

void ResultPane::firstScreen() {
    // The first screenful of a search is drawn as soon as it is found, not at the next repaint.
    if (!isVisible()) return;
    // Counts pane lines rather than wrapped rows. With a 400 px viewport and 16 px spacing that is
    // 400/16+1 = 26, so the first 25 lines found draw nothing yet.
    const int rows = viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1;
    if (m_lines.count() < rows) return;
    m_firstScreenDone = true;
    flush();
    // repaint draws at once, where update would wait for the event loop.
    viewport()->repaint();
}

void ResultPane::flush() {
    // Must come before updateScrollBar, which uses m_bottom as the bar's maximum and pulls m_top
    // back to it.
    computeBottom();
    updateScrollBar();
    changed();
}

QString ResultPane::lineText(std::int64_t index) const {
    return m_lines.line(index).text;
}

QList<QTextLayout::FormatRange> ResultPane::lineFormats(std::int64_t index) const {
    return m_lines.line(index).formats;
}

QColor ResultPane::lineColour(std::int64_t index) const {
    // The colour of the first non-empty format range; a line with none gives an invalid QColor.
    for (const QTextLayout::FormatRange& range : m_lines.line(index).formats)
        if (range.length > 0) return range.format.foreground().color();
    return QColor();
}

// ---- Layout and drawing ----

qreal ResultPane::textWidth() const {
    // Never less than 1, so a viewport narrower than both margins still gives the layout a
    // positive width.
    return std::max<qreal>(1, viewport()->width() - 2 * kMargin);
}

const ResultPane::Laid& ResultPane::laid(std::int64_t index) const {
    // On a hit the cached layout is returned as is. Otherwise the line is wrapped at word
    // boundaries, or anywhere a word is too long, and its rows are stacked from y 0 at x kMargin.
    // Its height is the sum of the row heights.
    if (Laid* found = m_laid.object(index)) return *found;
    auto* laid = new Laid;
    const PaneLines::Line shown = m_lines.line(index);
    laid->layout.setText(shown.text);
    laid->layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->layout.setTextOption(option);
    laid->layout.setFormats(shown.formats);
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    qreal height = 0;
    for (;;) {
        QTextLine row = laid->layout.createLine();
        if (!row.isValid()) break;
        // Row height then includes the font's leading, matching the lineSpacing that firstScreen
        // and updateScrollBar divide by.
        row.setLeadingIncluded(true);
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(kMargin, height));
        height += row.height();
    }
    laid->layout.endLayout();
    laid->height = height;
    m_laid.insert(index, laid);
    return *laid;
}

qreal ResultPane::topOffset() const {
    // Only the very top of the pane keeps the top margin.
    if (m_top == 0 && m_topRow == 0) return kMargin;
    const QTextLayout& layout = laid(m_top).layout;
    // A row outside the line's rows is treated as row 0. Otherwise the line is raised by that
    // row's y: if row 2 sits at y 32, the line is drawn from -32 and row 2 lands at 0.
    if (m_topRow <= 0 || m_topRow >= layout.lineCount()) return 0;
    return -layout.lineAt(m_topRow).y();
}

void ResultPane::computeBottom() {
    // Finds the furthest scroll position, line and row, at which the last line still ends inside
    // the pane. It walks up from the last line, taking whole lines while they fit in the height
    // less the margin. If every line fits, the bottom stays at 0, 0.
    const qreal available = viewport()->height() - kMargin;
    qreal height = 0;
    m_bottom = 0;
    m_bottomRow = 0;
    for (std::int64_t i = m_lines.count() - 1; i >= 0; --i) {
        const Laid& l = laid(i);
        if (height + l.height <= available) {
            height += l.height;
            continue;
        }
        // The rows of this line that still fit below the top.
        const int rows = l.layout.lineCount();
        int row = 0;
        // Takes the first row from which the rest of the line still fits. With 100 available, 80
        // used, and rows at 0, 16 and 32 of a 48-high line, rows 0 and 1 need 128 and 112, and row
        // 2 needs 96, so row 2 becomes the bottom.
        while (row < rows && height + (l.height - l.layout.lineAt(row).y()) > available)
            ++row;
        if (row < rows) {
            m_bottom = i;
            m_bottomRow = row;
        } else if (i + 1 < m_lines.count()) {
            // Not even the line's last row fits, so the bottom is the following line at row 0.
            m_bottom = i + 1;
        } else {
            // A pane lower than one row: its end shows the last row of the last line.
            m_bottom = i;
            m_bottomRow = std::max(0, rows - 1);
        }
        return;
    }
}

void ResultPane::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // Page step is the number of rows of one line spacing that fit below the margin, at least 1.
    const int rows = std::max(
        1, static_cast<int>((viewport()->height() - kMargin) / std::max(1, fontMetrics().lineSpacing())));
    // With the bar's signals blocked, setting its range and value does not come back through
    // scrollContentsBy, which would reset m_topRow.
    const QSignalBlocker quiet(bar);
    // The bar's values are int, so more than INT_MAX lines are capped.
    bar->setRange(0, static_cast<int>(std::min<std::int64_t>(m_bottom, INT_MAX)));
    bar->setPageStep(rows);
    // After lines were cut or the pane grew taller, a top past the new bottom is pulled back to
    // it.
    if (m_top > m_bottom || (m_top == m_bottom && m_topRow > m_bottomRow)) {
        m_top = m_bottom;
        m_topRow = m_bottomRow;
    }
    // The bar can only hold a line, so a row offset survives only at the bottom line.
    if (m_top != m_bottom && m_topRow != 0) m_topRow = 0;
    bar->setValue(static_cast<int>(m_top));
}

void ResultPane::scrollContentsBy(int, int) {
    // The pixel deltas are ignored; the bar's value is read as the new top line.
    const int value = verticalScrollBar()->value();
    m_top = value;
    // Reaching the bar's maximum means the bottom position, which carries its row so the last line
    // ends at the pane's foot.
    m_topRow = value == m_bottom ? m_bottomRow : 0;
    changed();
}

void ResultPane::scrollToLine(std::int64_t line, int row) {
    // At m_bottom the bottom row is used, so the pane's end never scrolls up out of view.
    line = std::clamp<std::int64_t>(line, 0, m_bottom);
    if (line == m_bottom) row = m_bottomRow;
    m_top = line;
    m_topRow = row;
    const QSignalBlocker quiet(verticalScrollBar());
    // Signals blocked, so the bar's move does not reach scrollContentsBy and overwrite the row
    // just set.
    verticalScrollBar()->setValue(static_cast<int>(line));
    changed();
}

std::int64_t ResultPane::lastVisibleLine() const {
    // The last line that ends inside the viewport; a line cut off at the foot does not count. If
    // even the top line does not fit, the top line is returned.
    qreal y = topOffset();
    std::int64_t last = m_top;
    for (std::int64_t i = m_top; i < m_lines.count(); ++i) {
        y += laid(i).height;
        if (y > viewport()->height()) break;
        last = i;
    }
    return last;
}

void ResultPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(textColour());
    const QRect area = event->rect();
    const Position start = selectionStart(), end = selectionEnd();
    QTextCharFormat selected;
    // An unfocused pane draws its selection in the Inactive highlight.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    selected.setBackground(palette().brush(group, QPalette::Highlight));
    selected.setForeground(palette().brush(group, QPalette::HighlightedText));
    qreal y = topOffset();
    for (std::int64_t i = m_top; i < m_lines.count() && y < viewport()->height(); ++i) {
        const Laid& l = laid(i);
        // Lines that end above the exposed rectangle are not drawn but still move y down.
        if (y + l.height >= area.top()) {
            QList<QTextLayout::FormatRange> selections;
            if (hasSelection() && i >= start.line && i <= end.line) {
                // A selection that goes on past the line takes its line break too.
                const int from = i == start.line ? start.column : 0;
                const int to = i == end.line ? end.column : static_cast<int>(l.layout.text().size()) + 1;
                if (to > from) selections.append({from, to - from, selected});
            }
            l.layout.draw(&painter, QPointF(0, y), selections, area);
        }
        y += l.height;
    }
}

void ResultPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Only a change of width rewraps the lines; a height-only resize keeps the layouts and just
    // recomputes the bottom.
    if (textWidth() != m_laidWidth) {
        m_laid.clear();
        m_laidWidth = textWidth();
    }
    flush();
}

void ResultPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Each layout holds the font it was built with, so a font change drops them all.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        m_laid.clear();
        flush();
    }
}

// ---- What a screen reader is told ----

void ResultPane::changed() {
    // Every visible change passes through here. The screen reader's text is built only while
    // assistive technology is active, since building it lays out every visible line.
    viewport()->update();
    if (QAccessible::isActive()) tellReader();
}

ResultPane::ReaderText ResultPane::readerText() const {
    ReaderText reader;
    // At least one line, even when a pane lower than a row is scrolled past its last line.
    reader.first = std::min(m_top, m_lines.count() - 1);
    qreal y = topOffset();
    for (std::int64_t i = reader.first; i < m_lines.count(); ++i) {
        if (i > reader.first) {
            if (y >= viewport()->height()) break;
            // Lines are joined with '\n'. For "ab" and "cde", text is "ab\ncde" and starts is {0,
            // 3}.
            reader.text += QLatin1Char('\n');
        }
        reader.starts.push_back(static_cast<int>(reader.text.size()));
        reader.text += lineText(i);
        y += laid(i).height;
    }
    return reader;
}

int ResultPane::readerOffset(const ReaderText& reader, Position position) {
    // Positions above the shown lines map to 0 and those below to the end. A column past its
    // line's end stops before the '\n': with "ab\ncde", {first, 9} gives 2.
    if (position.line < reader.first) return 0;
    const auto index = static_cast<std::size_t>(position.line - reader.first);
    if (index >= reader.starts.size()) return static_cast<int>(reader.text.size());
    const int end = index + 1 < reader.starts.size() ? reader.starts[index + 1] - 1
                                                     : static_cast<int>(reader.text.size());
    return std::min(reader.starts[index] + position.column, end);
}

ResultPane::Position ResultPane::readerPosition(const ReaderText& reader, int offset) {
    offset = std::clamp(offset, 0, static_cast<int>(reader.text.size()));
    // upper_bound finds the first line starting after the offset; the line before it holds the
    // offset. With starts {0, 3}, offset 3 gives line first+1 column 0, and offset 2 gives the
    // first line at column 2, the newline.
    const auto after = std::upper_bound(reader.starts.begin(), reader.starts.end(), offset);
    const auto index =
        static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, after - reader.starts.begin() - 1));
    return {reader.first + static_cast<std::int64_t>(index), offset - reader.starts[index]};
}

void ResultPane::tellReader() {
    ReaderText now = readerText();
    const int cursor = readerOffset(now, m_cursor), anchor = readerOffset(now, m_anchor);
    // Events are sent only for what differs from the last text, cursor and anchor told, which
    // m_told, m_toldCursor and m_toldAnchor keep.
    if (now.first != m_told.first || now.text != m_told.text) {
        // Scrolled, or other lines shown: the whole screen's text is replaced.
        QAccessibleTextUpdateEvent update(this, 0, m_told.text, now.text);
        update.setCursorPosition(cursor);
        QAccessible::updateAccessibility(&update);
    }
    if (cursor != m_toldCursor || anchor != m_toldAnchor) {
        // A selection event is sent whenever a selection exists now or existed before, so clearing
        // one is reported too. A plain cursor event is sent only when neither had one.
        if (anchor != cursor || m_toldAnchor != m_toldCursor) {
            QAccessibleTextSelectionEvent selection(this, std::min(anchor, cursor), std::max(anchor, cursor));
            selection.setCursorPosition(cursor);
            QAccessible::updateAccessibility(&selection);
        } else {
            QAccessibleTextCursorEvent moved(this, cursor);
            QAccessible::updateAccessibility(&moved);
        }
    }
    m_told = std::move(now);
    m_toldCursor = cursor;
    m_toldAnchor = anchor;
}

// ---- Selection ----

ResultPane::Position ResultPane::hit(const QPointF& point) const {
    // Walks the drawn lines down from the top. The last line drawn, whether the pane's last or the
    // one running past the foot, takes every point below it. A point below all lines gives the end
    // of the last line.
    qreal y = topOffset();
    for (std::int64_t i = m_top; i < m_lines.count(); ++i) {
        const Laid& l = laid(i);
        const bool last = i == m_lines.count() - 1 || y + l.height > viewport()->height();
        if (point.y() < y + l.height || last) {
            const QTextLayout& layout = l.layout;
            int row = 0;
            // Picks the last row whose top is at or above the point; a point above the line's top
            // takes row 0.
            while (row + 1 < layout.lineCount() && point.y() - y >= layout.lineAt(row + 1).y())
                ++row;
            if (point.y() < y) row = 0;
            if (layout.lineCount() == 0) return {i, 0};
            return {i, layout.lineAt(row).xToCursor(point.x(), QTextLine::CursorBetweenCharacters)};
        }
        y += l.height;
    }
    return {m_lines.count() - 1, static_cast<int>(lineText(m_lines.count() - 1).size())};
}

void ResultPane::setCursorPosition(Position position, bool keepAnchor) {
    m_cursor = position;
    // Without keepAnchor the selection collapses to the cursor; with it, the selection is extended
    // from the old anchor.
    if (!keepAnchor) m_anchor = position;
    changed();
}

void ResultPane::ensureVisible(Position position) {
    if (position.line < m_top) {
        scrollToLine(position.line);
        return;
    }
    // To bring a line up from below, the lines above it are added while they still fit, so the
    // line ends up at the pane's foot. With 96 available, a target of 40 and lines of 30 above it:
    // 70 fits, 100 does not, so the top is the line just above.
    if (position.line <= lastVisibleLine()) return;
    // The line at the bottom: the lines above it that fit.
    qreal height = laid(position.line).height;
    std::int64_t top = position.line;
    while (top > 0 && height + laid(top - 1).height <= viewport()->height() - kMargin) {
        --top;
        height += laid(top).height;
    }
    scrollToLine(top);
}

void ResultPane::selectAll() {
    m_anchor = Position{};
    // Ends at the end of the last line's text, so selectedText adds no trailing newline.
    m_cursor = Position{m_lines.count() - 1, static_cast<int>(lineText(m_lines.count() - 1).size())};
    setSelectionClipboard();
    changed();
}

QString ResultPane::selectedText() const {
    if (!hasSelection()) return QString();
    const Position start = selectionStart(), end = selectionEnd();
    QString out;
    // Lines are joined with '\n', with none after the last one.
    for (std::int64_t i = start.line; i <= end.line; ++i) {
        const QString text = lineText(i);
        const int from = i == start.line ? start.column : 0;
        const int to = i == end.line ? end.column : static_cast<int>(text.size());
        out += QStringView(text).mid(from, std::max(0, to - from));
        if (i != end.line) out += QLatin1Char('\n');
    }
    // As a text document gives its plain text.
    out.replace(QChar::Nbsp, QLatin1Char(' '));
    return out;
}

void ResultPane::copy() {
    if (!hasSelection()) return;
    const Position start = selectionStart(), end = selectionEnd();
    std::vector<PaneMimeData::Line> lines;
    // At kRichCopyLines lines or more, no lines are built and the copy is plain text only.
    if (end.line - start.line < kRichCopyLines) {
        for (std::int64_t i = start.line; i <= end.line; ++i) {
            const PaneLines::Line shown = m_lines.line(i);
            const int from = i == start.line ? start.column : 0;
            const int to = i == end.line ? end.column : static_cast<int>(shown.text.size());
            PaneMimeData::Line part;
            part.text = shown.text.mid(from, std::max(0, to - from));
            for (QTextLayout::FormatRange range : shown.formats) {
                // Each range is clipped to the copied part and shifted to its start. With a copy
                // from column 5, range {3, 6} becomes {0, 4}.
                const int a = std::max(range.start, from), b = std::min(range.start + range.length, to);
                if (b <= a) continue;
                range.start = a - from;
                range.length = b - a;
                part.formats.append(range);
            }
            lines.push_back(std::move(part));
        }
    }
    // QClipboard takes ownership of the mime data it is given.
    QApplication::clipboard()->setMimeData(new PaneMimeData(selectedText(), std::move(lines), font()));
}

void ResultPane::setSelectionClipboard() {
    QClipboard* clipboard = QApplication::clipboard();
    // The selection that a middle click pastes (X11), made whole at once: not for a huge one
    // (Ctrl+A over a search of a million records), which Ctrl+C copies when the player asks.
    if (hasSelection() && clipboard->supportsSelection() &&
        selectionEnd().line - selectionStart().line < kRichCopyLines)
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ResultPane::selectWordAt(Position position) {
    const QString text = lineText(position.line);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(position.column);
    int from = position.column, to = position.column;
    // Inside a word or at a word's start, the selection runs to the next boundary, starting from
    // the previous one if inside. At another boundary it runs back from the column. At column 0 on
    // a boundary that is not a word's start, nothing is selected.
    if (!finder.isAtBoundary() || (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        if (!finder.isAtBoundary()) from = static_cast<int>(finder.toPreviousBoundary());
        finder.setPosition(position.column);
        to = static_cast<int>(finder.toNextBoundary());
    } else if (position.column > 0) {
        to = position.column;
        from = static_cast<int>(finder.toPreviousBoundary());
    }
    // -1 from the finder means there is no boundary that way, so the line's start or end is used.
    if (from < 0) from = 0;
    if (to < 0) to = static_cast<int>(text.size());
    m_anchor = {position.line, from};
    m_cursor = {position.line, to};
    changed();
}

void ResultPane::selectLine(std::int64_t index) {
    m_anchor = {index, 0};
    // The selection runs to the start of the next line so that the line break is copied too; the
    // last line stops at its text's end.
    m_cursor = index + 1 < m_lines.count() ? Position{index + 1, 0}
                                           : Position{index, static_cast<int>(lineText(index).size())};
    changed();
}

void ResultPane::mousePressEvent(QMouseEvent* event) {
    // Ignored so the event can go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Position at = hit(event->position());
    // A third click within the double-click interval after a double click, and within the drag
    // distance of it, selects the whole line.
    if (m_tripleClick.isActive() && (event->position().toPoint() - m_tripleClickPoint).manhattanLength() <
                                        QApplication::startDragDistance()) {
        m_tripleClick.stop();
        selectLine(at.line);
        setSelectionClipboard();
        return;
    }
    // Shift keeps the anchor, so Shift and a click extend the selection.
    setCursorPosition(at, event->modifiers() & Qt::ShiftModifier);
    m_selecting = true;
}

void ResultPane::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    m_dragPoint = event->position().toPoint();
    setCursorPosition(hit(event->position()), true);
    // Outside the viewport, a 100 ms timer keeps scrolling. m_dragPoint is kept so that each tick
    // can hit-test it again.
    if (viewport()->rect().contains(m_dragPoint))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(100, this);
}

void ResultPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_autoScroll.stop();
    // Only a press-and-drag, not a right-button release, updates the middle-click selection.
    if (m_selecting) setSelectionClipboard();
    m_selecting = false;
}

void ResultPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selectWordAt(hit(event->position()));
    setSelectionClipboard();
    m_selecting = false;
    m_tripleClickPoint = event->position().toPoint();
    // Opens the window within which mousePressEvent treats a third click as a line selection.
    m_tripleClick.start(QApplication::doubleClickInterval(), this);
}

void ResultPane::timerEvent(QTimerEvent* event) {
    // The triple-click window has ended.
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // A drag held above or below the pane scrolls it and selects on.
    QScrollBar* bar = verticalScrollBar();
    // One line per tick toward the pointer; a pointer only to the side selects without scrolling.
    if (m_dragPoint.y() < 0)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (m_dragPoint.y() > viewport()->height())
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    setCursorPosition(hit(m_dragPoint), true);
}

void ResultPane::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // popup does not block, so the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* ResultPane::createStandardContextMenu() {
    // As a read-only text pane has it, in the toolkit's own words (translated at start-up).
    auto* menu = new QMenu(this);
    // Uses the toolkit's own context, so its translation of these words, if loaded, is used.
    QAction* copyAction = menu->addAction(
        withShortcut(QCoreApplication::translate("QWidgetTextControl", "&Copy"), QKeySequence::Copy), this,
        &ResultPane::copy);
    copyAction->setEnabled(hasSelection());
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));
    menu->addSeparator();
    QAction* all =
        menu->addAction(withShortcut(QCoreApplication::translate("QWidgetTextControl", "Select All"),
                                     QKeySequence::SelectAll),
                        this, &ResultPane::selectAll);
    all->setEnabled(!isEmpty());
    all->setObjectName(QStringLiteral("select-all"));
    all->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
    return menu;
}

void ResultPane::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl and the wheel make the text larger or smaller, as in a read-only text pane.
        const float delta = static_cast<float>(event->angleDelta().y()) / 120.f;
        QFont f = font();
        const qreal size = f.pointSizeF() + static_cast<qreal>(delta);
        if (size > 0) {
            f.setPointSizeF(size);
            // setFont raises FontChange, and changeEvent then lays the lines out again.
            setFont(f);
        }
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void ResultPane::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Redraws so the selection switches between the Active and Inactive highlight.
    viewport()->update();
}

void ResultPane::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---- Keys ----

void ResultPane::moveCursorByKey(QKeyEvent* event) {
    // Handles only the selecting standard sequences, always keeping the anchor. An unhandled key
    // is returned still ignored, so keyPressEvent falls through to scrolling.
    Position p = m_cursor;
    const auto length = [this](std::int64_t l) { return static_cast<int>(lineText(l).size()); };
    // A page is the bar's page step in pane lines, not wrapped rows.
    const int page = std::max(1, verticalScrollBar()->pageStep());
    if (event == QKeySequence::SelectNextChar) {
        if (p.column < length(p.line))
            ++p.column;
        else if (p.line + 1 < m_lines.count())
            p = {p.line + 1, 0};
    } else if (event == QKeySequence::SelectPreviousChar) {
        if (p.column > 0)
            --p.column;
        else if (p.line > 0)
            p = {p.line - 1, length(p.line - 1)};
    } else if (event == QKeySequence::SelectNextLine) {
        // Moving to another line keeps the column, cut to that line's length; past the last line
        // it goes to the line's end.
        p = p.line + 1 < m_lines.count() ? Position{p.line + 1, std::min(p.column, length(p.line + 1))}
                                         : Position{p.line, length(p.line)};
    } else if (event == QKeySequence::SelectPreviousLine) {
        p = p.line > 0 ? Position{p.line - 1, std::min(p.column, length(p.line - 1))} : Position{0, 0};
    } else if (event == QKeySequence::SelectNextPage) {
        const std::int64_t l = std::min(p.line + page, m_lines.count() - 1);
        p = {l, std::min(p.column, length(l))};
    } else if (event == QKeySequence::SelectPreviousPage) {
        const std::int64_t l = std::max<std::int64_t>(p.line - page, 0);
        p = {l, std::min(p.column, length(l))};
    } else if (event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfBlock) {
        p.column = 0;
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        p.column = length(p.line);
    } else if (event == QKeySequence::SelectStartOfDocument) {
        p = {0, 0};
    } else if (event == QKeySequence::SelectEndOfDocument) {
        p = {m_lines.count() - 1, length(m_lines.count() - 1)};
    } else if (event == QKeySequence::SelectNextWord || event == QKeySequence::SelectPreviousWord) {
        const bool next = event == QKeySequence::SelectNextWord;
        const QString text = lineText(p.line);
        // At a line's end, word motion goes to the next line's start; at its start, it goes to the
        // previous line's end.
        if (next && p.column >= text.size() && p.line + 1 < m_lines.count()) {
            p = {p.line + 1, 0};
        } else if (!next && p.column == 0 && p.line > 0) {
            p = {p.line - 1, length(p.line - 1)};
        } else {
            QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
            finder.setPosition(p.column);
            const qsizetype to = next ? finder.toNextBoundary() : finder.toPreviousBoundary();
            // -1 means no boundary that way, so the line's end or start is used.
            p.column = to < 0 ? (next ? static_cast<int>(text.size()) : 0) : static_cast<int>(to);
        }
    } else {
        return;
    }
    event->accept();
    setCursorPosition(p, true);
    ensureVisible(p);
}

void ResultPane::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        event->accept();
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        event->accept();
        copy();
        return;
    }
    // Marked ignored first, so isAccepted then tells whether moveCursorByKey took the key.
    event->ignore();
    moveCursorByKey(event);
    if (event->isAccepted()) return;
    QScrollBar* bar = verticalScrollBar();
    // Space pages down and Shift+Space pages up; any other modifier lets the key pass.
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        event->accept();
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                  : QAbstractSlider::SliderPageStepAdd);
        return;
    }
    // Plain Home and End scroll to the ends without moving the cursor.
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Home) {
        event->accept();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_End) {
        event->accept();
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    }
    // The arrows and the page keys scroll.
    QAbstractScrollArea::keyPressEvent(event);
}

} // namespace zd::gui
