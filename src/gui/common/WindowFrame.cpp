#include "WindowFrame.h"

#include "Icons.h"
#include "WindowFont.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace zd::gui {

void setUpWindow(QWidget* window, const QString& objectName, const QString& title, const QSize& size) {
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    window->setWindowIcon(programIcon());
    useWindowFont(window);
    window->setFixedSize(size);
}

void showWindow(QWidget* window) {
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
