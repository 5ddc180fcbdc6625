#include "WindowFrame.h"

#include "Icons.h"
#include "WindowFont.h"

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

} // namespace zd::gui
