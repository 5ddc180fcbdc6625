// SPDX-License-Identifier: GPL-3.0-or-later
// The session the windows share: what it tells of its changes, each feature window working through
// a session alone (no main window built), and the main window following a session it did not
// change itself.

#include "GuiTestSupport.h"

#include "gui/bases/BaseWindow.h"
#include "gui/common/ModalDialog.h"
#include "gui/common/Session.h"
#include "gui/import/ImportWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/MainWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::Session;

namespace {

// Every signal of the session, in the order it was sent.
struct SessionLog {
    // One entry per signal, prefixed by its kind, so a whole sequence can be compared with a
    // single QCOMPARE.
    QStringList events;

    // The lambdas capture `this` without a context object, so each test keeps the log alive
    // through its last session call.
    explicit SessionLog(Session& session) {
        // Base names arrive as std::string and are turned into QString with fromCp before they are
        // logged.
        QObject::connect(&session, &Session::currentBaseChanged,
                         [this](const std::string& name) { events << "current " + fromCp(name); });
        QObject::connect(&session, &Session::statusChanged,
                         [this](const QString& text) { events << "status " + text; });
        QObject::connect(&session, &Session::baseAdded,
                         [this](const std::string& name) { events << "added " + fromCp(name); });
        QObject::connect(&session, &Session::baseRenamed,
                         [this](const std::string& oldName, const std::string& newName) {
                             events << "renamed " + fromCp(oldName) + " " + fromCp(newName);
                         });
    }
};

// a.db holds record A twice and b.db holds B, C, B. Each base therefore has one duplicate. Both
// are listed in base.opt, with a.db as the default.
void writeFolder(const Folder& folder) {
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"imppath = /logs/", "defbase = a.db", "a.db = 00000",
                                                    "b.db = 00000", "clearlines = 0"}));
    folder.write(QStringLiteral("a.db"), armourRecord("A") + armourRecord("A"));
    folder.write(QStringLiteral("b.db"), armourRecord("B") + armourRecord("C") + armourRecord("B"));
}

void click(QWidget* window, const char* button) {
    QTest::mouseClick(child<QPushButton>(window, QString::fromLatin1(button)), Qt::LeftButton);
}

} // namespace

class SessionTest : public QObject {
    Q_OBJECT
private slots:
    void changesAreTold();
    void repairWorksOnTheSessionsCurrentBase();
    void importReportsIntoTheSession();
    void baseWindowAddsAndRenamesThroughTheSession();
    void mainWindowFollowsTheSession();
};

void SessionTest::changesAreTold() {
    Folder folder;
    Session session(folder.workspace());
    QCOMPARE(session.workspace().dir, folder.workspace().dir);
    QCOMPARE(session.currentBase(), std::string());
    QCOMPARE(session.status(), QString());
    // The log is attached after the initial checks, so only the calls below are recorded.
    SessionLog log(session);

    // The Cyrillic name goes in through toCp, the same std::string form the session hands back.
    session.setCurrentBase(toCp(QStringLiteral("щит.db")));
    session.setStatus(QStringLiteral("Всего описаний в базе: 3"));
    // Adding a base leaves the current base alone, as the check on the next line shows.
    session.addBase("new.db");
    QCOMPARE(session.currentBase(), toCp(QStringLiteral("щит.db")));
    session.renameCurrentBase(toCp(QStringLiteral("щит.db")), "shield.db");

    QCOMPARE(session.currentBase(), std::string("shield.db"));
    QCOMPARE(session.status(), QStringLiteral("Всего описаний в базе: 3"));
    // The new name is current before the rename is told, so a listener reads it from the session.
    QCOMPARE(log.events,
             QStringList({QStringLiteral("current щит.db"), QStringLiteral("status Всего описаний в базе: 3"),
                          QStringLiteral("added new.db"), QStringLiteral("current shield.db"),
                          QStringLiteral("renamed щит.db shield.db")}));
}

// The current base is set to b.db, not the default a.db, before the repair window is built. This
// proves the repair window reads the session instead of the options.
void SessionTest::repairWorksOnTheSessionsCurrentBase() {
    Folder folder;
    writeFolder(folder);
    Session session(folder.workspace());
    session.setCurrentBase("b.db");
    zd::gui::ModalDialog modal;
    zd::gui::RepairWindow window(session, modal);
    window.showAndClear();
    // The log starts after showAndClear, so only signals sent by the repair itself are counted.
    SessionLog log(session);

    // The duplicate B is removed. The pane names it and reports 1 removed, and b.db is left with
    // two records.
    click(&window, "DoubleBtn");
    QCOMPARE(paneTexts(child<QPlainTextEdit>(&window, QStringLiteral("dout"))),
             QStringList({QStringLiteral("Удаляем: Предмет 'B'"), QStringLiteral("Удалено дубликатов: 1")}));
    QCOMPARE(fileLines(folder.read(QStringLiteral("b.db"))).size(), 6);
    // The default base is not the current one here and stays as it was.
    QCOMPARE(folder.read(QStringLiteral("a.db")), armourRecord("A") + armourRecord("A"));
    QCOMPARE(session.status(), QStringLiteral("Всего описаний в базе: 2"));
    // The repair sends only a status update; the current base never changes.
    QCOMPARE(log.events, QStringList({QStringLiteral("status Всего описаний в базе: 2")}));
}

void SessionTest::importReportsIntoTheSession() {
    Folder folder;
    writeFolder(folder);
    folder.write(
        QStringLiteral("game.log"),
        lines({W("Предмет 'меч длинный'").str(), W(" это оружие, эту вещь можно взять в правую руку.").str(),
               W("Особые свойства: нет").str(), W("Вес: 10, стоимость: 100, уровень: 5.").str(),
               W("Прочность: 50.").str(), W("ИзменЯет хитролл на 1.").str(), ""}));
    Session session(folder.workspace());
    // new.db is not listed in base.opt and has no file yet.
    session.setCurrentBase("new.db");
    zd::gui::ImportWindow window(session);
    window.open();
    // The path field starts from the options' import path.
    QCOMPARE(child<QLineEdit>(&window, QStringLiteral("path"))->text(), QStringLiteral("/logs/"));
    SessionLog log(session);

    child<QLineEdit>(&window, QStringLiteral("path"))->setText(folder.filePath(QStringLiteral("game.log")));
    // Importing into a base that does not exist creates it. Signals come as added first, then the
    // new count.
    click(&window, "stimport");
    QVERIFY(child<QLabel>(&window, QStringLiteral("status"))
                ->text()
                .contains(QStringLiteral("Обновление базы завершено. Добавлено предметов: 1")));
    QCOMPARE(fileLines(folder.read(QStringLiteral("new.db"))).constFirst(),
             QStringLiteral("Предмет 'меч длинный'"));
    QCOMPARE(session.status(), QStringLiteral("Всего описаний в базе: 1"));
    // The base did not exist: the import made it, and the session hears of it.
    QCOMPARE(log.events, QStringList({QStringLiteral("added new.db"),
                                      QStringLiteral("status Всего описаний в базе: 1")}));
}

void SessionTest::baseWindowAddsAndRenamesThroughTheSession() {
    Folder folder;
    writeFolder(folder);
    Session session(folder.workspace());
    session.setCurrentBase("b.db");
    zd::gui::BaseWindow window(session);
    SessionLog log(session);
    auto* name = child<QLineEdit>(&window, QStringLiteral("newfname"));

    // Creating c.db writes the file, hides the window and sends only "added". The current base
    // stays b.db.
    window.openCreateForm();
    name->setText(QStringLiteral("c.db"));
    click(&window, "newbtn");
    QVERIFY(folder.exists(QStringLiteral("c.db")));
    QVERIFY(!window.isVisible());
    QCOMPARE(session.currentBase(), std::string("b.db"));
    QCOMPARE(log.events, QStringList({QStringLiteral("added c.db")}));

    log.events.clear();
    // The flags form starts with the current base's name. Changing it and pressing editbtn renames
    // the file on disk and in the session, in the current-then-renamed order seen in
    // changesAreTold.
    window.openFlagsForm();
    QCOMPARE(name->text(), QStringLiteral("b.db"));
    name->setText(QStringLiteral("d.db"));
    click(&window, "editbtn");
    QVERIFY(folder.exists(QStringLiteral("d.db")));
    QVERIFY(!folder.exists(QStringLiteral("b.db")));
    QCOMPARE(session.currentBase(), std::string("d.db"));
    QCOMPARE(log.events, QStringList({QStringLiteral("current d.db"), QStringLiteral("renamed b.db d.db")}));
}

void SessionTest::mainWindowFollowsTheSession() {
    Folder folder;
    writeFolder(folder);
    Session session(folder.workspace());
    zd::gui::MainWindow main(session);
    // start takes the default a.db from the options, and its two records give the count shown.
    main.start();
    auto* status = child<QLabel>(&main, QStringLiteral("status"));
    auto* bfile = child<QLabel>(&main, QStringLiteral("bfile"));
    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    QCOMPARE(session.currentBase(), std::string("a.db"));
    QCOMPARE(bfile->text(), QStringLiteral("a.db"));
    QCOMPARE(status->text(), session.status());
    QCOMPARE(status->text(), QStringLiteral("Всего описаний в базе: 2"));

    // Status set from outside the window still reaches its label.
    session.setStatus(QStringLiteral("Поиск завершен. Найдено предметов: 7"));
    QCOMPARE(status->text(), QStringLiteral("Поиск завершен. Найдено предметов: 7"));

    // The new base lands at row 1, between a.db and b.db. The selection stays on a.db.
    session.addBase("ab.db");
    QCOMPARE(filelist->count(), 3);
    QCOMPARE(filelist->itemText(1), QStringLiteral("ab.db"));
    QCOMPARE(filelist->currentText(), QStringLiteral("a.db"));

    session.setCurrentBase("b.db");
    QCOMPARE(bfile->text(), QStringLiteral("b.db"));
    // The rename moves the label, the list entry at row 2, the list's selection and the window's
    // own currentBase together.
    session.renameCurrentBase("b.db", "z.db");
    QCOMPARE(bfile->text(), QStringLiteral("z.db"));
    QCOMPARE(filelist->itemText(2), QStringLiteral("z.db"));
    QCOMPARE(filelist->currentText(), QStringLiteral("z.db"));
    QCOMPARE(main.currentBase(), std::string("z.db"));
}

QTEST_MAIN(SessionTest)
#include "tst_session.moc"
