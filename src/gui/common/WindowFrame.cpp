// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowFrame.h"

#include "Icons.h"
#include "WindowFont.h"

#include <QEvent>
#include <QKeySequence>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

namespace zd::gui {

namespace {

QPointer<QWidget> g_main;

// Set on a window whose kept place has been put back (or found missing) in this run.
const char* const kPlaceTaken = "zdPlaceTaken";

QString placeKey(const QWidget* window) {
    return QStringLiteral("windows/") + window->objectName();
}

// Keeps the window's place whenever it is hidden or closed.
class PlaceKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && event->type() == QEvent::Hide)
            QSettings().setValue(placeKey(window), window->saveGeometry());
        return QObject::eventFilter(watched, event);
    }
};

// The window's minimum height made what its layout needs at its width.
void fitToTexts(QWidget* window) {
    QLayout* layout = window->layout();
    if (!layout) return;
    layout->activate();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                                   : layout->totalMinimumSize().height();
    if (needed > 0 && needed != window->minimumHeight()) window->setMinimumHeight(needed);
}

// Keeps a window's minimum height at what its layout needs at its width: the toolkit leaves the
// minimum height of a window whose texts wrap unset.
class TextsKeeper : public QObject {
public:
    explicit TextsKeeper(QWidget* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        // Not while the window handles the event: its layout would then lay it out at the size the
        // event carries, not at the one the new minimum gives.
        if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) && !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this, [this] { follow(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void follow() {
        m_pending = false;
        fitToTexts(m_window);
    }

    QWidget* m_window;
    bool m_pending = false;
};

} // namespace

void keepTextsWhole(QWidget* window) {
    window->installEventFilter(new TextsKeeper(window));
}

void setUpWindow(QWidget* window, const QString& objectName, const QString& title, const QSize& size) {
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setWindowIcon(programIcon());
    useWindowFont(window);
    window->resize(size);
}

void setWindowMargins(QLayout* layout) {
    layout->setContentsMargins(kWindowMargin, kWindowMargin, kWindowMargin, kWindowMargin);
    layout->setSpacing(4);
}

void setMainWindow(QWidget* main) {
    g_main = main;
}

void rememberPlace(QWidget* window) {
    window->installEventFilter(new PlaceKeeper(window));
}

bool restorePlace(QWidget* window) {
    window->setProperty(kPlaceTaken, true);
    const QVariant kept = QSettings().value(placeKey(window));
    return kept.isValid() && window->restoreGeometry(kept.toByteArray());
}

void placeWindow(QWidget* window) {
    // At the size it will show at: its texts may have changed since it was last laid out.
    if (window->findChild<TextsKeeper*>(QString(), Qt::FindDirectChildrenOnly)) fitToTexts(window);
    const bool first = !window->property(kPlaceTaken).toBool();
    const bool restored = first && restorePlace(window);
    if (!restored && !window->isVisible() && g_main && g_main != window && g_main->isVisible()) {
        QRect place(QPoint(), window->frameGeometry().size());
        place.moveCenter(g_main->frameGeometry().center());
        // Kept on the main window's screen.
        if (const QScreen* screen = g_main->screen()) {
            const QRect free = screen->availableGeometry();
            place.moveLeft(
                std::clamp(place.left(), free.left(), std::max(free.left(), free.right() - place.width())));
            place.moveTop(
                std::clamp(place.top(), free.top(), std::max(free.top(), free.bottom() - place.height())));
        }
        window->move(place.topLeft());
    }
}

void showWindow(QWidget* window) {
    placeWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace zd::gui
