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
        if (window && event->type() == QEvent::Hide) QSettings().setValue(placeKey(window), window->saveGeometry());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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

void showWindow(QWidget* window) {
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
