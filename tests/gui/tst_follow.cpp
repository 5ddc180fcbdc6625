// SPDX-License-Identifier: GPL-3.0-or-later
// Following a log from the import window: "Следить за логом" starts and stops it, the main window
// says so in its status line and the tray icon's hint, and each item another program writes into
// the log reaches the base and the result pane, with the import window closed too.

#include "GuiTestSupport.h"

#include "gui/common/Session.h"
#include "gui/follow/LogFollowing.h"
#include "gui/import/ImportWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::WindowSet;

namespace {

// An identification as the game prints it, with the empty line that ends it.
std::string ring(std::string_view name) {
    return lines({W("Предмет '").str() + std::string(name) + "'",
                  W(" это броня, эту вещь можно одеть на палец.").str(), W("Особые свойства: нет").str(),
                  W("Вес: 1, стоимость: 250, уровень: 12.").str(), W("Прочность: 40.").str(),
                  W("ИзменЯет хитролл на 2.").str(), ""});
}

struct FollowSetup : FolderWindows {
    // What the log held before following began was played before: it is not read.
    FollowSetup()
        : FolderWindows(defaultBaseOptions("items.db"),
                        {{QStringLiteral("items.db"), ""}, {QStringLiteral("game.log"), ring("ring old")}}) {}
    QWidget* import() const { return &windows->import(); }
    QPushButton* follow() const { return child<QPushButton>(import(), QStringLiteral("follow")); }
    QString status() const { return child<QLabel>(import(), QStringLiteral("status"))->text(); }
    QString log() const { return folder.filePath(QStringLiteral("game.log")); }
    void openWithLog(const QString& path) const {
        QTest::mouseClick(child<QPushButton>(&windows->main(), QStringLiteral("Import")), Qt::LeftButton);
        auto* field = child<QLineEdit>(import(), QStringLiteral("path"));
        field->setText(path);
    }
    // Another program appends to the log, as a game client does.
    void append(const std::string& bytes) const {
        QFile f(log());
        QVERIFY(f.open(QIODevice::Append));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QStringList pane() const { return paneTexts(windows->main().output()); }
};

} // namespace

class FollowTest : public QObject {
    Q_OBJECT
private slots:
    void button();
    void followsWithTheImportWindowClosedAndStops();
    void missingLogIsRefused();
    void stoppingClosesTheLastBlock();
};

void FollowTest::button() {
    FollowSetup s;
    QCOMPARE(s.follow()->text(), QStringLiteral("Следить за логом"));
    QVERIFY(s.follow()->isCheckable());
    QVERIFY(!s.follow()->isChecked());
    QCOMPARE(s.windows->main().trayIcon()->toolTip(), QStringLiteral("ZIRUdere"));
}

void FollowTest::followsWithTheImportWindowClosedAndStops() {
    FollowSetup s;
    s.openWithLog(s.log());
    QTest::mouseClick(s.follow(), Qt::LeftButton);
    QVERIFY(s.follow()->isChecked());
    QCOMPARE(s.status(), QStringLiteral("Слежение за логом: новые предметы добавляются в базу."));
    QCOMPARE(s.windows->main().trayIcon()->toolTip(),
             QStringLiteral("ZIRUdere: слежение за логом ") + s.log());
    QVERIFY(s.mainStatus().endsWith(QStringLiteral(" · слежение за логом")));
    s.import()->close();

    s.append(ring("ring new"));
    QTRY_COMPARE(s.pane().value(s.pane().size() - 1), QStringLiteral("Предмет 'ring new'"));
    QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: 1 · слежение за логом"));
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db"))).first(),
             QStringLiteral("Предмет 'ring new'"));
    QVERIFY(
        !fileLines(s.folder.read(QStringLiteral("items.db"))).contains(QStringLiteral("Предмет 'ring old'")));

    // Another base chosen takes the next items.
    s.folder.write(QStringLiteral("other.db"), "");
    s.windows->session().setCurrentBase("other.db");
    s.append(ring("ring other"));
    QTRY_COMPARE(s.pane().value(s.pane().size() - 1), QStringLiteral("Предмет 'ring other'"));
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("other.db"))).first(),
             QStringLiteral("Предмет 'ring other'"));

    // Pressed again, following stops: the hint and the status line say nothing of it, and the log
    // is no longer read.
    s.openWithLog(s.log());
    QVERIFY(s.follow()->isChecked());
    QTest::mouseClick(s.follow(), Qt::LeftButton);
    QVERIFY(!s.follow()->isChecked());
    QVERIFY(!s.windows->following().active());
    QCOMPARE(s.status(), QStringLiteral("Слежение за логом остановлено."));
    QCOMPARE(s.windows->main().trayIcon()->toolTip(), QStringLiteral("ZIRUdere"));
    QVERIFY(!s.mainStatus().contains(QStringLiteral("слежение")));
    const std::string before = s.folder.read(QStringLiteral("other.db"));
    s.append(ring("ring late"));
    QTest::qWait(300);
    QCOMPARE(s.folder.read(QStringLiteral("other.db")), before);
}

void FollowTest::missingLogIsRefused() {
    FollowSetup s;
    s.openWithLog(s.folder.filePath(QStringLiteral("none.log")));
    QTest::mouseClick(s.follow(), Qt::LeftButton);
    QVERIFY(!s.follow()->isChecked());
    QVERIFY(!s.windows->following().active());
    QCOMPARE(s.status(), QStringLiteral("Такого файла не существует!"));
    QCOMPARE(s.windows->main().trayIcon()->toolTip(), QStringLiteral("ZIRUdere"));
}

// Following stopped while the log ends with an identification whose lines have all come (the game
// printed it, and nothing after it yet): it is closed as the import closes one at the end of a file.
void FollowTest::stoppingClosesTheLastBlock() {
    FollowSetup s;
    s.openWithLog(s.log());
    QTest::mouseClick(s.follow(), Qt::LeftButton);
    QVERIFY(s.follow()->isChecked());
    std::string block = ring("ring last");
    block.resize(block.size() - 2); // without the empty line that would end it
    s.append(block);
    QTest::mouseClick(s.follow(), Qt::LeftButton);
    QVERIFY(!s.windows->following().active());
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db"))).first(),
             QStringLiteral("Предмет 'ring last'"));
    QCOMPARE(s.pane().value(s.pane().size() - 1), QStringLiteral("Предмет 'ring last'"));
}

QTEST_MAIN(FollowTest)
#include "tst_follow.moc"
