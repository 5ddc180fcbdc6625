// SPDX-License-Identifier: GPL-3.0-or-later
// The windows on a small screen drawn at a scale of 2 (a laptop's 1366 by 768 pixels leave 683 by
// 384 to lay windows out in): every window opens within the screen's free area, its controls
// with it, and a place kept at another scale is not put back.

#include "GuiTestSupport.h"

#include "gui/bases/BaseWindow.h"
#include "gui/comments/CommentWindow.h"
#include "gui/import/ImportWindow.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Program.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace zd::test;
using zd::gui::Program;

namespace {

// Where a control stands on the screen.
QRect onScreen(const QWidget* control) {
    // Maps the control's top-left corner to global coordinates and keeps its size. This puts it in
    // the same coordinates as the screen's availableGeometry for the containment checks.
    return QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
}

} // namespace

class SmallScreenTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void everyWindowOpensWithinTheScreen();
    void aPlaceKeptAtAnotherScaleIsNotPutBack();
};

void SmallScreenTest::init() {
    // Clearing settings before each test keeps a place saved by one test from being restored in
    // the next.
    QSettings().clear();
}

void SmallScreenTest::everyWindowOpensWithinTheScreen() {
    // These are preconditions on the screen set up in main: scale 2 and a 683 by 384 free area. If
    // they fail, the window checks below mean nothing.
    QCOMPARE(QApplication::primaryScreen()->devicePixelRatio(), 2.0);
    const QRect free = QApplication::primaryScreen()->availableGeometry();
    QCOMPARE(free.size(), QSize(683, 384));
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", "a.db = 00000", "clearlines = 0"}));
    folder.write(QStringLiteral("a.db"), record({W("Предмет 'меч'").str()}));
    Program program;
    QVERIFY(program.open(folder.path()));
    zd::gui::MainWindow& main = program.windows()->main();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // On failure the message gives the frame's origin and the window's size.
    QVERIFY2(free.contains(main.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                 .arg(main.frameGeometry().x())
                                                                 .arg(main.frameGeometry().y())
                                                                 .arg(main.width())
                                                                 .arg(main.height())));
    // The query row, the lowest of the window, is on the screen.
    QVERIFY(free.contains(onScreen(child<QLineEdit>(&main, QStringLiteral("query")))));
    ZD_VERIFY_LAID_OUT(&main);

    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("tablebtn")), Qt::LeftButton);
    QWidget& table = program.windows()->table();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QVERIFY(free.contains(table.frameGeometry()));
    QVERIFY(free.contains(onScreen(child<QPushButton>(&table, QStringLiteral("export")))));
    ZD_VERIFY_LAID_OUT(&table);

    zd::gui::WindowSet& windows = *program.windows();
    // Each main-window button is paired with the window it opens. BitBtn3 and BitBtn4 both open
    // the bases window, so that window is checked twice. Each window is closed before the next
    // button.
    const QList<QPair<const char*, QWidget*>> others = {{"Import", &windows.import()},
                                                        {"BitBtn1", &windows.comment()},
                                                        {"BitBtn2", &windows.repair()},
                                                        {"BitBtn3", &windows.bases()},
                                                        {"BitBtn4", &windows.bases()}};
    for (const auto& [button, window] : others) {
        QTest::mouseClick(child<QPushButton>(&main, QString::fromLatin1(button)), Qt::LeftButton);
        QVERIFY2(QTest::qWaitForWindowExposed(window), button);
        // QTRY waits because the frame may still move after the window is first exposed.
        QTRY_VERIFY2(free.contains(window->frameGeometry()), button);
        window->close();
    }
}

void SmallScreenTest::aPlaceKeptAtAnotherScaleIsNotPutBack() {
    // The table left large at a scale of 1, on a larger screen.
    QSettings settings;
    {
        // The probe exists only to produce geometry bytes for a 1200 by 700 window at 100,50. It
        // never appears in the test otherwise.
        QWidget probe;
        probe.setGeometry(100, 50, 1200, 700);
        settings.setValue(QStringLiteral("windows/itemtable"), probe.saveGeometry());
        settings.setValue(QStringLiteral("windows/itemtable-scale"), 1.0);
    }
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", "a.db = 00000", "clearlines = 0"}));
    folder.write(QStringLiteral("a.db"), record({W("Предмет 'меч'").str()}));
    Program program;
    QVERIFY(program.open(folder.path()));
    QTest::mouseClick(child<QPushButton>(&program.windows()->main(), QStringLiteral("tablebtn")),
                      Qt::LeftButton);
    QWidget& table = program.windows()->table();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const QRect free = QApplication::primaryScreen()->availableGeometry();
    QVERIFY(free.contains(table.frameGeometry()));
    // The kept size, 1200 wide, is not reapplied, because it was saved at scale 1 and the screen
    // is now at scale 2.
    QVERIFY(table.width() < 1200);
    // Left at this scale, it comes back as it was left.
    const QRect place(20, 30, 500, 300);
    table.setGeometry(place);
    // QTRY waits for the window system to apply the new geometry.
    QTRY_COMPARE(table.geometry(), place);
    table.close();
    // Closing the window records the current scale of 2 with its place.
    QCOMPARE(settings.value(QStringLiteral("windows/itemtable-scale")).toReal(), 2.0);
}

// A hand-written main is used because the platform and scale variables must be set before
// QApplication is constructed.
int main(int argc, char* argv[]) {
    // The screen: 1366 by 768 pixels, drawn at a scale of 2.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    // If the screen file cannot be written, the test exits with 1 before any application is built.
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The offscreen platform reads this screen of 1366 by 768 at ratio 1. QT_SCALE_FACTOR then
    // doubles it, giving a device pixel ratio of 2 and 683 by 384 logical pixels.
    file.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1366, "height": 768,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    SmallScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_smallscreen.moc"
