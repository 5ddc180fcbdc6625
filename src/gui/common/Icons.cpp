// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/Icons.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zd::gui {

namespace {

// A black rounded square with a grey border. The inset of s/32 equals half the pen width of s/16,
// so the border stays inside the pixmap: at side 32, the pen is 2 wide and the square runs from 1
// to 31.
QPixmap drawProgramIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = side;
    p.setPen(QPen(QColor(192, 192, 192), s / 16));
    p.setBrush(QColor(0, 0, 0));
    p.drawRoundedRect(QRectF(s / 32, s / 32, s - s / 16, s - s / 16), s / 6, s / 6);
    // A red "Z" like the red first line of an identification in the result pane.
    QFont font(QStringLiteral("Sans"));
    font.setBold(true);
    // The letter is 70% of the side: 11 pixels at side 16, 44 at side 64.
    font.setPixelSize(static_cast<int>(s * 0.7));
    p.setFont(font);
    p.setPen(QColor(255, 0, 0));
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QStringLiteral("Z"));
    return pixmap;
}

// A cog wheel: the settings of what it stands beside.
QPixmap drawSettingsIcon(int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(side / 2.0, side / 2.0);
    const qreal outer = side * 0.48;
    const qreal inner = side * 0.34;
    constexpr int kTeeth = 8;
    QPainterPath wheel;
    // 32 points, four per tooth, spaced π/16 apart and shifted back half a step. Points with i % 4
    // of 1 or 2 lie on the outer radius, forming the top; 0 and 3 lie on the root.
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: up the flank, across the top, down the flank, along the root.
        const qreal angle = (i - 0.5) * M_PI / (kTeeth * 2);
        const qreal radius = (i % 4 == 1 || i % 4 == 2) ? outer : inner;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            wheel.moveTo(point);
        else
            wheel.lineTo(point);
    }
    wheel.closeSubpath();
    // The hub circle joins the same path. With the odd-even rule it is left unfilled, as a hole.
    wheel.addEllipse(centre, side * 0.14, side * 0.14);
    wheel.setFillRule(Qt::OddEvenFill);
    // The pen is at least 1 pixel wide: side 16 would give 0.67.
    p.setPen(QPen(QColor(60, 60, 70), std::max(1.0, side / 24.0)));
    p.setBrush(QColor(130, 135, 150));
    p.drawPath(wheel);
    return pixmap;
}

} // namespace

// Each size is drawn apart, so that the icon picks a pixmap drawn for the size it is shown at,
// rather than a scaled one.
QIcon settingsIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(drawSettingsIcon(side));
    return icon;
}

QIcon programIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(drawProgramIcon(side));
    return icon;
}

// Every coordinate is a fraction of the width or height, so the picture keeps its shape at any
// size.
QPixmap aboutPicture(const QSize& size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // Parchment with rolled ends.
    const QRectF sheet(w * 0.12, h * 0.08, w * 0.76, h * 0.84);
    p.setPen(QPen(QColor(120, 80, 30), 2));
    p.setBrush(QColor(235, 215, 160));
    p.drawRect(sheet);
    p.setBrush(QColor(210, 180, 120));
    p.drawRoundedRect(QRectF(w * 0.06, h * 0.04, w * 0.88, h * 0.07), h * 0.03, h * 0.03);
    p.drawRoundedRect(QRectF(w * 0.06, h * 0.89, w * 0.88, h * 0.07), h * 0.03, h * 0.03);
    // Lines of writing in the result pane's colours: the item's name first, then what it changes.
    const QColor ink[] = {QColor(200, 0, 0), QColor(60, 60, 60),  QColor(0, 128, 0),
                          QColor(0, 128, 0), QColor(150, 0, 150), QColor(0, 0, 200)};
    qreal y = sheet.top() + h * 0.1;
    int i = 0;
    while (y < sheet.bottom() - h * 0.08) {
        // The six colours repeat in turn from the seventh line on.
        p.setPen(QPen(ink[i % 6], qMax<qreal>(1.5, h * 0.015), Qt::SolidLine, Qt::RoundCap));
        // The first line is 0.62 of the sheet wide. Others vary with (7i) % 5: i = 1 gives 0.35 +
        // 0.25·2/4 = 0.475, and i = 2 gives 0.6.
        const qreal len = (i == 0 ? 0.62 : 0.35 + 0.25 * ((i * 7) % 5) / 4.0) * sheet.width();
        p.drawLine(QPointF(sheet.left() + w * 0.08, y), QPointF(sheet.left() + w * 0.04 + len, y));
        y += h * 0.08;
        ++i;
    }
    // A sword across the scroll.
    p.setPen(QPen(QColor(90, 90, 110), qMax<qreal>(2, w * 0.04), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(w * 0.25, h * 0.8), QPointF(w * 0.8, h * 0.22));
    p.setPen(QPen(QColor(120, 70, 20), qMax<qreal>(2, w * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(w * 0.18, h * 0.74), QPointF(w * 0.33, h * 0.87));
    return pixmap;
}

// Taken from the application's current style, so it follows that style's look.
QIcon glyph(QStyle::StandardPixmap which) {
    return QApplication::style()->standardIcon(which);
}

} // namespace zd::gui
