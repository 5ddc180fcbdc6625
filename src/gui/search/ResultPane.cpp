#include "ResultPane.h"

#include "common/Convert.h"

#include <QFontDatabase>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace zd::gui {

namespace {

const QString kHint = QStringLiteral("В этом окне выводятся результаты поиска.");

// Enough buffered lines for one insertion to be worth its edit block, few enough that the pane
// shows the first records of a long search quickly.
constexpr std::size_t kFlushLines = 4096;

} // namespace

namespace {
const QString kContrastKey = QStringLiteral("pane/contrastColours");
} // namespace

QColor ResultPane::colour(zd::LineColour colour) {
    if (contrastColours()) {
        if (colour == zd::LineColour::Blue) return QColor(0x6f, 0xa8, 0xff);
        if (colour == zd::LineColour::Green) return QColor(0x3c, 0xc0, 0x8c);
    }
    return QColor(QRgb(zd::lineColourRgb(colour)));
}

void ResultPane::setContrastColours(bool on) {
    QSettings().setValue(kContrastKey, on);
}

bool ResultPane::contrastColours() {
    return QSettings().value(kContrastKey, false).toBool();
}

QColor ResultPane::defaultTextColour() {
    return QColor(QRgb(zd::kPaneTextRgb));
}

ResultPane::ResultPane(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("Output"));
    setToolTip(kHint);
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, QColor(QRgb(zd::kPaneBackgroundRgb)));
        pal.setColor(group, QPalette::Text, defaultTextColour());
    }
    setPalette(pal);
    takeColours();
}

void ResultPane::takeColours() {
    for (int i = 0; i < zd::kLineColourCount; ++i)
        m_formats[i].setForeground(colour(static_cast<zd::LineColour>(i)));
}

void ResultPane::clearPane() {
    // The colours asked for since the last lines.
    takeColours();
    m_pending.clear();
    m_lines = 0;
    // A limit that clears after every record clears mostly what never reached the document.
    if (m_shown > 0 || !document()->isEmpty()) clear();
    m_shown = 0;
}

void ResultPane::appendLine(const QString& text, const QColor& colour) {
    flush();
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (m_shown > 0) cursor.insertBlock();
    cursor.insertText(text, format);
    ++m_shown;
    ++m_lines;
}

void ResultPane::appendText(const QString& text, const QTextCharFormat& format) {
    flush();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    m_shown = document()->isEmpty() ? 0 : document()->blockCount();
    m_lines = m_shown;
}

void ResultPane::showRecord(const zd::Record& record) {
    for (std::size_t i = 0; i < record.size(); ++i) {
        const std::string_view line = record[i];
        m_pending.push_back({fromCp(line), zd::lineColour(line)});
    }
    m_pending.push_back({fromCp(zd::kSeparator), zd::LineColour::White});
    m_lines += static_cast<std::int64_t>(record.size()) + 1;
    // Tested only after a whole record and its separator; the compare is signed, so a negative
    // limit clears after every record.
    if (m_limit != 0 && m_lines > m_limit) {
        clearPane();
        return;
    }
    if (m_pending.size() >= kFlushLines) flush();
}

void ResultPane::flush() {
    if (m_pending.empty()) return;
    insertPending();
    m_pending.clear();
}

void ResultPane::insertPending() {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const PendingLine& line : m_pending) {
        if (m_shown > 0) cursor.insertBlock();
        cursor.insertText(line.text, m_formats[static_cast<int>(line.colour)]);
        ++m_shown;
    }
    cursor.endEditBlock();
}

} // namespace zd::gui
