// SPDX-License-Identifier: GPL-3.0-or-later
// Every window can be made larger, smaller and maximised: its controls keep off the window's
// edges, none overlaps another or is cut off, and the pane or field meant to take the room takes
// it. And every window opens where the player left it in an earlier run.

#include "GuiTestSupport.h"

#include "gui/bases/BaseWindow.h"
#include "gui/comments/CommentWindow.h"
#include "gui/common/ModalDialog.h"
#include "gui/common/WindowFrame.h"
#include "gui/import/ImportWindow.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/HelpWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>

#include <functional>

using namespace zd::test;
using zd::gui::WindowSet;

namespace {

struct Setup {
    Folder folder;
    std::unique_ptr<WindowSet> windows;

    Setup() {
        folder.write(QStringLiteral("intro"), "intro");
        folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", "a.db = 00000", "clearlines = 0"}));
        folder.write(QStringLiteral("a.db"),
                     record({W("Предмет 'меч'").str()}) + record({W("Предмет 'щит'").str()}));
        start();
    }
    void start() {
        windows.reset();
        windows = std::make_unique<WindowSet>(folder.workspace());
        windows->main().show();
        if (!QTest::qWaitForWindowExposed(&windows->main())) qFatal("the main window is not shown");
    }
    void click(const char* button) const {
        QTest::mouseClick(child<QPushButton>(&windows->main(), QString::fromLatin1(button)), Qt::LeftButton);
    }
};

// A window of the program: how the player opens it, and the controls that take the width and the
// height it gains.
struct Opened {
    const char* name;
    std::function<QWidget*(Setup&)> open;
    const char* widthTaker;
    const char* heightTaker;
};

QList<Opened> everyWindow() {
    return {
        {"main", [](Setup& s) -> QWidget* { return &s.windows->main(); }, "Output", "Output"},
        {"import",
         [](Setup& s) -> QWidget* {
             s.click("Import");
             return &s.windows->import();
         },
         "path", "status"},
        {"comment",
         [](Setup& s) -> QWidget* {
             s.click("BitBtn1");
             return &s.windows->comment();
         },
         "comm", "status"},
        {"repair",
         [](Setup& s) -> QWidget* {
             s.click("BitBtn2");
             return &s.windows->repair();
         },
         "dout", "dout"},
        {"new base",
         [](Setup& s) -> QWidget* {
             s.click("BitBtn4");
             return &s.windows->bases();
         },
         "newfname", nullptr},
        {"base settings",
         [](Setup& s) -> QWidget* {
             s.click("BitBtn3");
             return &s.windows->bases();
         },
         "keptlist", "keptlist"},
        {"help",
         [](Setup& s) -> QWidget* {
             s.click("help");
             return s.windows->main().helpWindow();
         },
         "helptext", "helptext"},
        {"item table",
         [](Setup& s) -> QWidget* {
             s.click("tablebtn");
             return &s.windows->table();
         },
         "table", "table"},
        {"confirmation",
         [](Setup& s) -> QWidget* {
             zd::gui::ModalDialog& modal = s.windows->modal();
             modal.clearPane();
             for (int i = 0; i < 40; ++i)
                 modal.addLine(
                     QStringLiteral("Строка записи номер %1, длинная, чтобы не уместиться в ширину окна")
                         .arg(i));
             modal.setQuestion(
                 QStringLiteral("Это тот предмет, к которому нужно добавить примечание? Если нет, "
                                "поиск продолжится со следующего найденного предмета."));
             // Placed as showModal places it, shown without waiting for an answer.
             zd::gui::placeWindow(&modal);
             modal.show();
             return &modal;
         },
         "output", "output"},
    };
}

QSize sizeOf(const QWidget* window, const char* name) {
    return name ? child<QWidget>(window, QString::fromLatin1(name))->size() : QSize();
}

} // namespace

class WindowSizesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyWindowResizes();
    void everyWindowMaximises();
    void windowsOpenWhereTheyWereLeft();
    void newBaseFormAfterTheFlagsForm();
};

void WindowSizesTest::init() {
    QSettings().clear();
}

void WindowSizesTest::everyWindowResizes() {
    for (const Opened& opened : everyWindow()) {
        // Each window as it first opens, not as the window before it was left.
        QSettings().clear();
        Setup s;
        QWidget* window = opened.open(s);
        QVERIFY2(QTest::qWaitForWindowExposed(window), opened.name);
        QVERIFY2(window->windowFlags() & Qt::WindowMaximizeButtonHint, opened.name);
        QCoreApplication::processEvents();
        // Let the window settle to its layout's needs, as the window system resizes it.
        QTRY_VERIFY2(layoutFaults(window).isEmpty(), opened.name);
        const QStringList atOpening = layoutFaults(window);
        QVERIFY2(atOpening.isEmpty(), qPrintable(QString::fromLatin1(opened.name) + QStringLiteral(": ") +
                                                 atOpening.join(QStringLiteral("; "))));

        // Larger by 300 by 200: the width and height go to the controls meant to take them.
        const QSize before = window->size();
        const QSize width = sizeOf(window, opened.widthTaker);
        const QSize height = sizeOf(window, opened.heightTaker);
        resizeShown(window, before + QSize(300, 200));
        QCOMPARE(window->size(), before + QSize(300, 200));
        const QStringList larger = layoutFaults(window);
        QVERIFY2(larger.isEmpty(), qPrintable(QString::fromLatin1(opened.name) + QStringLiteral(" larger: ") +
                                              larger.join(QStringLiteral("; "))));
        QVERIFY2(sizeOf(window, opened.widthTaker).width() == width.width() + 300, opened.name);
        if (opened.heightTaker)
            QVERIFY2(sizeOf(window, opened.heightTaker).height() >= height.height() + 200, opened.name);

        // As small as the player can make it: still whole.
        resizeShown(window, QSize(1, 1));
        QVERIFY2(window->width() < before.width() + 300 && window->height() < before.height() + 200,
                 opened.name);
        const QStringList smallest = layoutFaults(window);
        QVERIFY2(smallest.isEmpty(),
                 qPrintable(QString::fromLatin1(opened.name) + QStringLiteral(" smallest: ") +
                            smallest.join(QStringLiteral("; "))));
        window->close();
    }
}

void WindowSizesTest::everyWindowMaximises() {
    for (const Opened& opened : everyWindow()) {
        // Each window as it first opens, not as the window before it was left.
        QSettings().clear();
        Setup s;
        QWidget* window = opened.open(s);
        QVERIFY2(QTest::qWaitForWindowExposed(window), opened.name);
        window->showMaximized();
        // The whole screen but what the desktop keeps for itself.
        QTRY_VERIFY2(window->isMaximized() &&
                         window->frameGeometry() == window->screen()->availableGeometry(),
                     opened.name);
        QCoreApplication::processEvents();
        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(opened.name) + QStringLiteral(": ") +
                                              faults.join(QStringLiteral("; "))));
        window->close();
    }
}

void WindowSizesTest::windowsOpenWhereTheyWereLeft() {
    // The secondary windows, moved and resized by the player, then closed; the program ends.
    QMap<QString, QRect> left;
    {
        Setup s;
        for (const Opened& opened : everyWindow()) {
            if (QLatin1String(opened.name) == QLatin1String("main")) continue;
            QWidget* window = opened.open(s);
            QVERIFY2(QTest::qWaitForWindowExposed(window), opened.name);
            // Larger than it opened, within the screen's free area (a window never opens past it).
            const QRect free = window->screen()->availableGeometry();
            const QPoint at(free.left() + 10 + 10 * static_cast<int>(left.size()), free.top() + 40);
            const QSize frame = window->frameGeometry().size() - window->size();
            const QRect place(
                at, (window->size() + QSize(50, 30))
                        .boundedTo(QSize(free.right() + 1 - at.x(), free.bottom() + 1 - at.y()) - frame));
            window->setGeometry(place);
            QTRY_COMPARE(window->geometry(), place);
            left.insert(QString::fromLatin1(opened.name), place);
            window->close();
        }
    }
    // At the next start each opens where it was, as large as it was.
    Setup again;
    for (const Opened& opened : everyWindow()) {
        const QString name = QString::fromLatin1(opened.name);
        if (!left.contains(name)) continue;
        QWidget* window = opened.open(again);
        QVERIFY2(QTest::qWaitForWindowExposed(window), opened.name);
        QTRY_COMPARE(window->geometry(), left.value(name));
        window->close();
    }
}

// The base window shows two forms of different heights: the flags form, used and closed, does not
// make the new-base form open at its height in the next run.
void WindowSizesTest::newBaseFormAfterTheFlagsForm() {
    QSize created;
    {
        Setup s;
        QWidget& bases = s.windows->bases();
        s.click("BitBtn4");
        QVERIFY(QTest::qWaitForWindowExposed(&bases));
        created = bases.size();
        bases.close();
        s.click("BitBtn3");
        QVERIFY(QTest::qWaitForWindowExposed(&bases));
        QVERIFY(bases.height() > created.height() + 100);
        bases.close();
    }
    Setup again;
    QWidget& bases = again.windows->bases();
    again.click("BitBtn4");
    QVERIFY(QTest::qWaitForWindowExposed(&bases));
    QCOMPARE(bases.size(), created);
    ZD_VERIFY_LAID_OUT(&bases);
}

QTEST_MAIN(WindowSizesTest)
#include "tst_windowsizes.moc"
