// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/StatusLine.h"

#include <QPainter>
#include <QStyle>

namespace zd::gui {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
    // Texts made of base names and file contents: shown as they stand, never read as markup.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusLine::setStatus(const QString& text) {
    setText(text);
    followWidth();
}

void StatusLine::followWidth() {
    // The room is the contents width less 2 pixels on each side, the same inset paintEvent draws
    // in. The tooltip is set only when the text is wider than that, and cleared otherwise.
    const int room = contentsRect().width() - 4;
    setToolTip(fontMetrics().horizontalAdvance(text()) > room ? text() : QString());
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so contentsRect already has the new width.
    QLabel::resizeEvent(event);
    followWidth();
}

QSize StatusLine::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    // The minimum width holds only "Всего…" plus the frame and inset, so the window can be
    // narrowed far below the full text. The height stays the label's own.
    return {fontMetrics().horizontalAdvance(QStringLiteral("Всего…")) + 2 * frameWidth() + 4, full.height()};
}

void StatusLine::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(2, 0, -2, 0);
    // Elided to the inset width on each paint; only the drawn copy is cut, while text() keeps the
    // whole string.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

} // namespace zd::gui
