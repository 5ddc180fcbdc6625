// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/LineColours.h"

#include <QApplication>
#include <QSettings>
#include <QWidget>

namespace zd::gui {

namespace {
// The settings key for the contrast choice. setContrastColours writes it and contrastColours reads
// it; a player who never chose gets false.
const QString kContrastKey = QStringLiteral("pane/contrastColours");
} // namespace

// The setting is read from QSettings on every call, so a switch shows on the next repaint. Only
// Blue and Green are swapped in contrast mode; every other colour, and these two by default, come
// from the core palette's RGB.
QColor LineColours::colour(zd::LineColour colour) {
    if (contrastColours()) {
        if (colour == zd::LineColour::Blue) return QColor(0x6f, 0xa8, 0xff);
        if (colour == zd::LineColour::Green) return QColor(0x3c, 0xc0, 0x8c);
    }
    return QColor(QRgb(zd::lineColourRgb(colour)));
}

void LineColours::setContrastColours(bool on) {
    QSettings().setValue(kContrastKey, on);
    // sendEvent delivers synchronously, so every widget has been sent the event before this
    // returns.
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent changed(contrastEvent());
        QCoreApplication::sendEvent(widget, &changed);
    }
}

QEvent::Type LineColours::contrastEvent() {
    // Registered once, on the first call, as a function-local static, so every sender and receiver
    // compares against the same type throughout the run.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool LineColours::contrastColours() {
    return QSettings().value(kContrastKey, false).toBool();
}

QColor LineColours::defaultTextColour() {
    return QColor(QRgb(zd::kPaneTextRgb));
}

} // namespace zd::gui
