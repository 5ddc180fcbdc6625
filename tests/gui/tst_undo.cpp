// SPDX-License-Identifier: GPL-3.0-or-later
// Undo in the windows: the main window's "Отменить" and Ctrl+Z restore the newest kept state of the
// current base, and the base window lists the kept states and restores the one chosen.

#include "GuiTestSupport.h"

#include "core/bases/Bases.h"
#include "core/repair/Repair.h"
#include "gui/bases/BaseWindow.h"
#include "gui/common/Session.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// a.db, the default, holds a duplicate.
const std::string kOriginal = swordAndShield() + record({W("Предмет 'меч'").str()});

// A folder whose default base a.db holds kOriginal, with the main window shown so clicks and
// keyboard focus reach it. Tests read the base back from disk to see what undo restored.
struct UndoSetup : FolderWindows {
    // The exact starting content, which an undo must bring back byte for byte.
    const std::string original = kOriginal;
    MainWindow* main = nullptr;

    // main is set only after FolderWindows has built the windows.
    UndoSetup() : FolderWindows(defaultBaseOptions("a.db"), {{QStringLiteral("a.db"), kOriginal}}) {
        main = &windows->main();
        main->show();
    }
    // Reads the base file from disk as it is now; the default is a.db.
    std::string base(const char* name = "a.db") const { return folder.read(QString::fromLatin1(name)); }
    // A change made as the repair window makes it.
    void removeDuplicates() const {
        // Calls the core removal directly, not through a window. The following check requires that
        // the file really changed, so a later undo has a kept state to restore.
        QVERIFY(!zd::RemoveDuplicates(folder.workspace(), "a.db").outcome.failed());
        QVERIFY(base() != original);
    }
    QString status() const { return child<QLabel>(main, QStringLiteral("status"))->text(); }
    QStringList pane() const { return paneTexts(main->output()); }
    QLineEdit* keywords() const { return child<QLineEdit>(main, QStringLiteral("search")); }
    // The kept list belongs to the bases window, not to the main window.
    QListWidget* keptList() const {
        return child<QListWidget>(&windows->bases(), QStringLiteral("keptlist"));
    }
    // Row texts in list order; the tests show the newest kept state at row 0.
    QStringList kept() const {
        QStringList out;
        for (int i = 0; i < keptList()->count(); ++i)
            out << keptList()->item(i)->text();
        return out;
    }
};

// Only the start of the message is compared, because the text continues after "от ".
const QString kRestoredDedupe =
    QStringLiteral("Восстановлено состояние базы до изменения «удаление дубликатов» от ");

} // namespace

class UndoTest : public QObject {
    Q_OBJECT
private slots:
    void undoButtonRestoresTheBaseAndSaysWhat();
    void ctrlZUndoesTheBaseOnceTheFieldHasNoTypingToUndo();
    void nothingToUndoIsSaid();
    void baseWindowListsTheKeptStatesAndRestoresTheChosenOne();
    void undoOfARenameGivesTheBaseItsName();
};

// Undo brings back the original bytes, writes one line to the pane and recounts 3 records. A
// second click restores the deduplicated content with 2 records, so an undo can itself be undone.
void UndoTest::undoButtonRestoresTheBaseAndSaysWhat() {
    UndoSetup s;
    s.removeDuplicates();
    const std::string deduped = s.base();
    auto* undo = child<QPushButton>(s.main, QStringLiteral("undo"));
    QVERIFY(undo->toolTip().contains(QStringLiteral("Ctrl+Z")));
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(s.base(), s.original);
    QCOMPARE(s.pane().size(), 1);
    QVERIFY2(s.pane().at(0).startsWith(kRestoredDedupe), qPrintable(s.pane().at(0)));
    QCOMPARE(s.status(), QStringLiteral("Всего описаний в базе: 3"));
    // The undo is undone the same way.
    QTest::mouseClick(undo, Qt::LeftButton);
    QCOMPARE(s.base(), deduped);
    QCOMPARE(s.status(), QStringLiteral("Всего описаний в базе: 2"));
}

// The window is activated and waited for so that the key clicks reach the focused field. The first
// Ctrl+Z clears the typed text; only the second, when the field has nothing left to undo, restores
// the base.
void UndoTest::ctrlZUndoesTheBaseOnceTheFieldHasNoTypingToUndo() {
    UndoSetup s;
    s.removeDuplicates();
    const std::string deduped = s.base();
    s.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.main));
    s.keywords()->setFocus();
    typeText(s.keywords(), QStringLiteral("меч"));
    // First the typing goes, the base stays as it is.
    QTest::keyClick(s.keywords(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.keywords()->text(), QString());
    QCOMPARE(s.base(), deduped);
    // With nothing left to undo in the field, Ctrl+Z undoes the change of the base.
    QTest::keyClick(s.keywords(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(s.base(), s.original);
    QVERIFY(s.pane().value(0).startsWith(kRestoredDedupe));
}

// With no change made, undo shows a message naming a.db and leaves the file untouched.
void UndoTest::nothingToUndoIsSaid() {
    UndoSetup s;
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    QTest::mouseClick(child<QPushButton>(s.main, QStringLiteral("undo")), Qt::LeftButton);
    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Нет сохранённых состояний базы a.db."));
    QCOMPARE(s.base(), s.original);
}

// Two changes give two kept states, newest first, each with the record count it had before the
// change. Restore stays disabled until a row is chosen.
void UndoTest::baseWindowListsTheKeptStatesAndRestoresTheChosenOne() {
    UndoSetup s;
    s.removeDuplicates();
    QVERIFY(
        !zd::AddItemByHand(s.folder.workspace(), "a.db", {W("Предмет 'лук'").str()}, true).outcome.failed());
    // BitBtn3 opens the bases window in the form that shows the kept list.
    QTest::mouseClick(child<QPushButton>(s.main, QStringLiteral("BitBtn3")), Qt::LeftButton);
    QVERIFY(s.keptList()->isVisible());
    QCOMPARE(s.kept().size(), 2);
    QVERIFY(s.kept().at(0).contains(QStringLiteral("добавление предмета вручную  (записей: 2)")));
    QVERIFY(s.kept().at(1).contains(QStringLiteral("удаление дубликатов  (записей: 3)")));
    auto* restore = child<QPushButton>(&s.windows->bases(), QStringLiteral("restorebtn"));
    QVERIFY(!restore->isEnabled());

    // The older state, directly: the base as it was before both changes.
    s.keptList()->setCurrentRow(1);
    QVERIFY(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    // Restoring row 1 goes back past both changes at once.
    QCOMPARE(s.base(), s.original);
    QCOMPARE(s.status(), QStringLiteral("Всего описаний в базе: 3"));
    QVERIFY(child<QLabel>(&s.windows->bases(), QStringLiteral("restorestatus"))
                ->text()
                .startsWith(kRestoredDedupe));
    // The list still has two entries, and the top one now names the restore as "отмена: ...".
    QCOMPARE(s.kept().size(), 2);
    QVERIFY(s.kept().at(0).contains(QStringLiteral("отмена: удаление дубликатов  (записей: 3)")));

    // The create form shows no list.
    QTest::mouseClick(child<QPushButton>(s.main, QStringLiteral("BitBtn4")), Qt::LeftButton);
    QVERIFY(!s.keptList()->isVisible());
}

// The rename is made by the core call, and the session is told of it by hand. Undo must restore
// a.db, remove b.db, and switch the session and the base list back to a.db.
void UndoTest::undoOfARenameGivesTheBaseItsName() {
    UndoSetup s;
    QVERIFY(
        zd::EditBase(s.folder.workspace(), "a.db", "b.db", zd::FlagString::fromStored("10000"), true).done());
    s.windows->session().renameCurrentBase("a.db", "b.db");
    QTest::mouseClick(child<QPushButton>(s.main, QStringLiteral("undo")), Qt::LeftButton);
    QCOMPARE(s.base(), s.original);
    QVERIFY(!s.folder.exists(QStringLiteral("b.db")));
    QCOMPARE(s.windows->session().currentBase(), std::string("a.db"));
    QCOMPARE(child<QComboBox>(s.main, QStringLiteral("filelist"))->currentText(), QStringLiteral("a.db"));
}

QTEST_MAIN(UndoTest)
#include "tst_undo.moc"
