// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/search/ResultPaneAccessible.h"

#include "gui/search/ResultPane.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace zd::gui {

namespace {

// Answers Qt's factory query only for objects whose class name is the pane's. For any other key,
// or an object that fails the cast, it returns null so Qt tries its other factories.
QAccessibleInterface* paneFactory(const QString& key, QObject* object) {
    if (key != QLatin1String(ResultPane::staticMetaObject.className())) return nullptr;
    auto* pane = qobject_cast<ResultPane*>(object);
    return pane != nullptr ? new ResultPaneAccessible(pane) : nullptr;
}

// Writes a colour as "rgb(r,g,b)" for the attribute string, dropping alpha; white gives
// "rgb(255,255,255)".
QString rgb(const QColor& colour) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

void installResultPaneAccessible() {
    // The function-local static runs the lambda once, so however many panes call this, the factory
    // is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(paneFactory);
        return true;
    }();
    (void)installed;
}

ResultPaneAccessible::ResultPaneAccessible(ResultPane* pane)
    : QAccessibleWidget(pane, QAccessible::EditableText) {}

ResultPane* ResultPaneAccessible::pane() const {
    return static_cast<ResultPane*>(widget());
}

// Adds read-only, multi-line and selectable-text flags to the widget's own state.
QAccessible::State ResultPaneAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString ResultPaneAccessible::text(QAccessible::Text t) const {
    // The value is only the lines now on screen, not the whole pane, so it changes as the pane
    // scrolls.
    if (t == QAccessible::Value) return pane()->readerText().text;
    return QAccessibleWidget::text(t);
}

void* ResultPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The text interface is this object seen through its second base; every other interface type
    // goes to the widget base.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// ---- Selection and caret: the pane's own, as offsets in the text on screen ----

int ResultPaneAccessible::selectionCount() const {
    // Positions off the screen are brought onto the screen text. A selection lying wholly above or
    // below the screen therefore maps to equal offsets and counts as none.
    const ResultPane::ReaderText reader = pane()->readerText();
    const ResultPane* p = pane();
    return p->hasSelection() && ResultPane::readerOffset(reader, p->selectionStart()) <
                                    ResultPane::readerOffset(reader, p->selectionEnd())
               ? 1
               : 0;
}

void ResultPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    // Index 0 is the only selection there is; the outputs were zeroed first, so a caller always
    // gets 0 and 0 when nothing is selected.
    if (selectionIndex != 0 || selectionCount() == 0) return;
    const ResultPane::ReaderText reader = pane()->readerText();
    *startOffset = ResultPane::readerOffset(reader, pane()->selectionStart());
    *endOffset = ResultPane::readerOffset(reader, pane()->selectionEnd());
}

void ResultPaneAccessible::addSelection(int startOffset, int endOffset) {
    // The pane holds one selection, so adding one replaces it.
    setSelection(0, startOffset, endOffset);
}

void ResultPaneAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex != 0) return;
    // Moving the caret to itself without keeping the anchor collapses the selection.
    pane()->setCursorPosition(pane()->cursorPosition(), false);
}

void ResultPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex != 0) return;
    const ResultPane::ReaderText reader = pane()->readerText();
    // The first call puts anchor and caret at the start; the second moves only the caret, so the
    // anchor stays at the start. A start past the end gives a backward selection, which
    // selectionStart and selectionEnd order again.
    pane()->setCursorPosition(ResultPane::readerPosition(reader, startOffset), false);
    pane()->setCursorPosition(ResultPane::readerPosition(reader, endOffset), true);
}

int ResultPaneAccessible::cursorPosition() const {
    // A caret above or below the screen maps onto the nearest end of the screen text.
    return ResultPane::readerOffset(pane()->readerText(), pane()->cursorPosition());
}

void ResultPaneAccessible::setCursorPosition(int position) {
    pane()->setCursorPosition(ResultPane::readerPosition(pane()->readerText(), position), false);
}

// ---- The text ----

QString ResultPaneAccessible::text(int startOffset, int endOffset) const {
    const QString all = pane()->readerText().text;
    // A negative end means up to the end. For a text of 10 characters, (3, -1) gives mid(3, 7),
    // and (8, 4) clamps the end to 8 and gives nothing.
    startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    endOffset = endOffset < 0 ? static_cast<int>(all.size())
                              : std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int ResultPaneAccessible::characterCount() const {
    return static_cast<int>(pane()->readerText().text.size());
}

QRect ResultPaneAccessible::characterRect(int offset) const {
    ResultPane* p = pane();
    const ResultPane::ReaderText reader = p->readerText();
    // Only a character has a rectangle; the offset just past the end gets an empty one.
    if (offset < 0 || offset >= reader.text.size()) return QRect();
    const ResultPane::Position at = ResultPane::readerPosition(reader, offset);
    // y adds the heights of each laid-out line from the first on screen down to the target line,
    // starting at the pane's top offset.
    qreal y = p->topOffset();
    for (std::int64_t i = reader.first; i < at.line; ++i)
        y += p->laid(i).height;
    const QTextLayout& layout = p->laid(at.line).layout;
    // Picks the wrapped row that holds the column.
    const QTextLine row = layout.lineForTextPosition(at.column);
    if (!row.isValid()) return QRect();
    const qreal x = row.cursorToX(at.column);
    // The average character width serves where no next character lies in the row, as at a line's
    // end.
    qreal width = QFontMetricsF(p->font()).averageCharWidth();
    if (at.column < layout.text().size() && row.textStart() + row.textLength() > at.column)
        width = row.cursorToX(at.column + 1) - x;
    // The rectangle is at least one pixel wide. It is built in viewport coordinates and then moved
    // to screen coordinates.
    const QRectF local(x, y + row.y(), std::max<qreal>(1, width), row.height());
    return QRect(p->viewport()->mapToGlobal(local.topLeft().toPoint()), local.size().toSize());
}

int ResultPaneAccessible::offsetAtPoint(const QPoint& point) const {
    ResultPane* p = pane();
    const QPoint local = p->viewport()->mapFromGlobal(point);
    // Points outside the viewport give -1.
    if (!p->viewport()->rect().contains(local)) return -1;
    return ResultPane::readerOffset(p->readerText(), p->hit(local));
}

void ResultPaneAccessible::scrollToSubstring(int startIndex, int) {
    // Only the start is brought into view; the end is not used.
    pane()->ensureVisible(ResultPane::readerPosition(pane()->readerText(), startIndex));
}

QString ResultPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // The colour of the run the offset stands in: the colours tell what a line says (a raised or
    // lowered parameter, a comment, the record's name).
    const ResultPane* p = pane();
    const ResultPane::ReaderText reader = p->readerText();
    *startOffset = *endOffset = -1;
    // The offset may equal the text's length, the place after the last character.
    if (offset < 0 || offset > reader.text.size()) return QString();
    const ResultPane::Position at = ResultPane::readerPosition(reader, offset);
    const int lineStart = reader.starts[static_cast<std::size_t>(at.line - reader.first)];
    const int lineLength = static_cast<int>(p->lineText(at.line).size());
    // With no format range about it, the run is the whole line in the pane's text colour.
    int from = 0, to = lineLength;
    QTextCharFormat format;
    // The ranges are read in order of start. Example: ranges [0,5) and [8,12) with column 6: the
    // first moves from to 5, the second starts after 6 and caps to at 8, giving the unformatted
    // run 5 to 8.
    for (const QTextLayout::FormatRange& range : p->lineFormats(at.line)) {
        if (at.column >= range.start + range.length) {
            from = std::max(from, range.start + range.length);
        } else if (at.column >= range.start) {
            from = range.start;
            to = range.start + range.length;
            format = range.format;
            break;
        } else {
            to = std::min(to, range.start);
            break;
        }
    }
    *startOffset = lineStart + from;
    *endOffset = lineStart + std::max(from, to);
    const QColor colour =
        format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : p->textColour();
    QString out = QStringLiteral("background-color:%1;color:%2;")
                      .arg(rgb(p->palette().color(QPalette::Base)), rgb(colour));
    if (format.fontWeight() >= QFont::Bold) out += QStringLiteral("font-weight:bold;");
    if (format.fontItalic()) out += QStringLiteral("font-style:italic;");
    if (format.fontUnderline()) out += QStringLiteral("text-underline-style:solid;");
    return out;
}

} // namespace zd::gui
