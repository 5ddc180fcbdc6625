#include "WindowFrame.h"

#include "Icons.h"
#include "WindowFont.h"

#include <QKeySequence>
#include <QPointer>
#include <QScreen>

#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace zd::gui {

void setUpWindow(QWidget* window, const QString& objectName, const QString& title, const QSize& size) {
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setWindowIcon(programIcon());
    useWindowFont(window);
    window->setFixedSize(size);
}

namespace {
QPointer<QWidget> g_main;
} // namespace

void setMainWindow(QWidget* main) {
    g_main = main;
}

void showWindow(QWidget* window) {
    if (!window->isVisible() && g_main && g_main != window && g_main->isVisible()) {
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
