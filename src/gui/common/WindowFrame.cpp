// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/WindowFrame.h"

#include "gui/common/Icons.h"
#include "gui/common/WindowFont.h"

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

// The names of the places whose kept geometry has been put back (or found missing) in this run.
const char* const kPlacesTaken = "zdPlacesTaken";
// The name a window's place is kept under, when not its object name (a window of two forms).
const char* const kPlaceName = "zdPlaceName";

QString placeKey(const QWidget* window) {
    const QString name = window->property(kPlaceName).toString();
    return QStringLiteral("windows/") + (name.isEmpty() ? window->objectName() : name);
}

// The scale the window is drawn at: a place kept at one scale is another size at another.
qreal scaleOf(const QWidget* window) {
    return window->devicePixelRatioF();
}

// Keeps the window's place, and the scale it was drawn at, whenever it is hidden or closed.
class PlaceKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && event->type() == QEvent::Hide) {
            QSettings settings;
            settings.setValue(placeKey(window), window->saveGeometry());
            settings.setValue(placeKey(window) + QStringLiteral("-scale"), scaleOf(window));
        }
        return QObject::eventFilter(watched, event);
    }
};

// The frame the window manager puts around a window shown; before the window is, that of the
// main window, framed alike.
QSize frameOf(const QWidget* window) {
    const QWidget* framed = window->isVisible()             ? window
                            : g_main && g_main->isVisible() ? g_main.data()
                                                            : nullptr;
    return framed ? framed->frameGeometry().size() - framed->geometry().size() : QSize();
}

// The window's minimum height made what its layout needs at its width.
void fitToTexts(QWidget* window) {
    QLayout* layout = window->layout();
    if (!layout) return;
    layout->activate();
    int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window->width())
                                             : layout->totalMinimumSize().height();
    // Never more than the screen's free height (a scale of 2 halves it), down to what the layout
    // cannot do without.
    if (const QScreen* screen = window->screen())
        needed = std::max(std::min(needed, screen->availableGeometry().height() - frameOf(window).height()),
                          layout->totalMinimumSize().height());
    if (needed > 0 && needed != window->minimumHeight()) {
        window->setMinimumHeight(needed);
        // Grown, a window shown may reach past the screen's bottom: moved back into it.
        if (window->isVisible()) fitToScreen(window);
    }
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

void setPlaceName(QWidget* window, const QString& name) {
    window->setProperty(kPlaceName, name);
}

bool restorePlace(QWidget* window) {
    QStringList taken = window->property(kPlacesTaken).toStringList();
    taken << placeKey(window);
    window->setProperty(kPlacesTaken, taken);
    QSettings settings;
    const QVariant kept = settings.value(placeKey(window));
    // Kept at another scale, the place would be another size on the screen: the window opens at
    // its own size instead.
    const QVariant scale = settings.value(placeKey(window) + QStringLiteral("-scale"));
    if (scale.isValid() && !qFuzzyCompare(scale.toReal(), scaleOf(window))) return false;
    const bool restored = kept.isValid() && window->restoreGeometry(kept.toByteArray());
    if (restored) fitToScreen(window);
    return restored;
}

void fitToScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const QSize room = free.size() - frameOf(window);
    const QSize size = window->size().boundedTo(room).expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);
    QRect place = window->frameGeometry();
    place.moveLeft(
        std::clamp(place.left(), free.left(), std::max(free.left(), free.right() - place.width())));
    place.moveTop(std::clamp(place.top(), free.top(), std::max(free.top(), free.bottom() - place.height())));
    if (place.topLeft() != window->frameGeometry().topLeft()) window->move(place.topLeft());
}

void placeWindow(QWidget* window) {
    // At the size it will show at: its texts may have changed since it was last laid out.
    if (window->findChild<TextsKeeper*>(QString(), Qt::FindDirectChildrenOnly)) fitToTexts(window);
    const bool first = !window->property(kPlacesTaken).toStringList().contains(placeKey(window));
    const bool restored = first && restorePlace(window);
    // Never larger than the screen's free area, whatever size it opens at (a scale of 2 doubles it).
    if (!restored && !window->isVisible()) fitToScreen(window);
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
    // Its frame is known now.
    fitToScreen(window);
    window->raise();
    window->activateWindow();
}

void closeOnEscape(QWidget* window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace zd::gui
