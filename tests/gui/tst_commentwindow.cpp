// SPDX-License-Identifier: GPL-3.0-or-later
// The comment window with the real confirmation dialog: offering records, Нет then Да, Отмена,
// the refusals, and the dialog state it sets for itself.

#include "GuiTestSupport.h"

#include "gui/comments/CommentWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::CommentWindow;
using zd::gui::WindowSet;

namespace {

// The status line of the comment window on opening, and again after a cancelled confirmation.
const QString kPrompt = QStringLiteral("Введите ключевые слова для поиска, ваше примечание и нажмите ОК");
// The question the confirmation dialog shows under the record's pane.
const QString kQuestion = QStringLiteral("Это предмет, к которому необходимо добавить примечание?");

// Both sword records match "меч" and the shield between them does not, so the confirmations come
// record by record in file order and Нет moves on to the next match.
std::string swordOne() {
    return record({W("Предмет 'меч короткий'").str(), W(" это оружие.").str()});
}
std::string shield() {
    return record({W("Предмет 'щит'").str()});
}
std::string swordTwo() {
    return record({W("Предмет 'меч длинный'").str(), W(" это оружие.").str()});
}

// The default base items.db, with the log folder first in the options, holds the three records in
// the order short sword, shield, long sword.
struct CommentSetup : FolderWindows {
    CommentWindow* window = nullptr;

    CommentSetup()
        : FolderWindows(defaultBaseOptions("items.db", "/logs/"),
                        {{QStringLiteral("items.db"), swordOne() + shield() + swordTwo()}}) {
        window = &windows->comment();
    }
    QLineEdit* keyw() const { return child<QLineEdit>(window, QStringLiteral("keyw")); }
    QLineEdit* comm() const { return child<QLineEdit>(window, QStringLiteral("comm")); }
    QString status() const { return child<QLabel>(window, QStringLiteral("status"))->text(); }
    // BitBtn1 of the main window opens the comment window.
    void open() const {
        QTest::mouseClick(child<QPushButton>(&windows->main(), QStringLiteral("BitBtn1")), Qt::LeftButton);
    }
    // The window is opened before typing because opening empties both fields, as
    // openingEmptiesAndPrompts checks; text typed earlier would be lost.
    void fillAndStart(const QString& keywords, const QString& note) const {
        open();
        typeText(keyw(), keywords);
        typeText(comm(), note);
        QTest::mouseClick(child<QPushButton>(window, QStringLiteral("startbtn")), Qt::LeftButton);
    }
};

} // namespace

class CommentWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void openingEmptiesAndPrompts();
    void noThenYesCommentsTheSecondRecord();
    void cancelLeavesBaseUnchanged_data();
    void cancelLeavesBaseUnchanged();
    void refusals_data();
    void refusals();
    void enterStartsSearch();
    void confirmationSetsItsOwnDialogState();
    void aLongRecordLeavesTheQuestionInView();
};

// OK is the default button, and the status label starts empty, centred, until the window opens.
void CommentWindowTest::controls() {
    CommentSetup s;
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Добавление примечания к предмету"));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("Label1"))->text(), QStringLiteral("Ключевые слова:"));
    QCOMPARE(child<QLabel>(s.window, QStringLiteral("Label2"))->text(), QStringLiteral("Ваш комментарий:"));
    QCOMPARE(s.keyw()->toolTip(), QStringLiteral("Введите ключевые слова для поиска предмета"));
    QCOMPARE(s.comm()->toolTip(), QStringLiteral("Введите ваше примечание"));
    auto* start = child<QPushButton>(s.window, QStringLiteral("startbtn"));
    QCOMPARE(start->text(), QStringLiteral("OK"));
    QCOMPARE(start->toolTip(), QStringLiteral("Нажмите эту кнопку для начала поиска"));
    QVERIFY(start->isDefault());
    auto* status = child<QLabel>(s.window, QStringLiteral("status"));
    QCOMPARE(status->text(), QString());
    QVERIFY(status->alignment() & Qt::AlignHCenter);
}

// Stale text and disabled controls are set by hand so the test shows that opening resets every one
// of them and shows the prompt.
void CommentWindowTest::openingEmptiesAndPrompts() {
    CommentSetup s;
    s.keyw()->setText(QStringLiteral("old"));
    s.comm()->setText(QStringLiteral("old"));
    s.keyw()->setEnabled(false);
    child<QPushButton>(s.window, QStringLiteral("startbtn"))->setEnabled(false);
    s.open();
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.keyw()->text(), QString());
    QCOMPARE(s.comm()->text(), QString());
    QVERIFY(s.keyw()->isEnabled());
    QVERIFY(child<QPushButton>(s.window, QStringLiteral("startbtn"))->isEnabled());
    QCOMPARE(s.status(), kPrompt);
}

// Нет on the short sword moves to the long sword, and Да appends "(острый)" as that record's last
// line before its marker; the shield is never offered.
void CommentWindowTest::noThenYesCommentsTheSecondRecord() {
    CommentSetup s;
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::click(QStringLiteral("nobtn")));
    answerer.expect(ModalAnswerer::click(QStringLiteral("yesbtn")));
    s.fillAndStart(QStringLiteral("меч"), QStringLiteral("острый"));

    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.unexpected(), 0);
    QCOMPARE(answerer.seen().size(), 2);
    const SeenModal& first = answerer.seen().at(0);
    // Each confirmation is one dialog of this object name, whose pane, question and buttons the
    // answerer records.
    QCOMPARE(first.objectName, QStringLiteral("modal"));
    QCOMPARE(first.title, QStringLiteral("Определение корректности поиска"));
    QCOMPARE(first.pane,
             QStringList({QStringLiteral("Предмет 'меч короткий'"), QStringLiteral(" это оружие.")}));
    QCOMPARE(first.question, kQuestion);
    QVERIFY(first.questionInView);
    QVERIFY(first.paneReadOnly);
    QVERIFY(first.noVisible);
    QCOMPARE(first.yesText, QStringLiteral("Да"));
    QCOMPARE(first.noText, QStringLiteral("Нет"));
    QCOMPARE(first.cancelText, QStringLiteral("Отмена"));
    QCOMPARE(answerer.seen().at(1).pane.constFirst(), QStringLiteral("Предмет 'меч длинный'"));

    // Each record ends with its marker line, and the note is written in brackets under the chosen
    // record only.
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db"))),
             QStringList({QStringLiteral("Предмет 'меч короткий'"), QStringLiteral(" это оружие."),
                          QStringLiteral("<<--VORN-->>"), QStringLiteral("Предмет 'щит'"),
                          QStringLiteral("<<--VORN-->>"), QStringLiteral("Предмет 'меч длинный'"),
                          QStringLiteral(" это оружие."), QStringLiteral("(острый)"),
                          QStringLiteral("<<--VORN-->>")}));
    QCOMPARE(s.mainStatus(), QStringLiteral("Примечание добавлено."));
    QVERIFY(!s.window->isVisible());
    // No file named commtemp may remain, and the busy cursor must be gone once the note is
    // written.
    QVERIFY(!s.folder.exists(QStringLiteral("commtemp")));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Both ways of dismissing the confirmation must have the same effect.
void CommentWindowTest::cancelLeavesBaseUnchanged_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Отмена") << false;
    QTest::newRow("title bar close") << true;
}

// A cancel leaves the base byte for byte as it was and the main status unchanged, sets the
// window's status back to the prompt and hides the window.
void CommentWindowTest::cancelLeavesBaseUnchanged() {
    QFETCH(bool, closeBox);
    CommentSetup s;
    const std::string before = s.folder.read(QStringLiteral("items.db"));
    const QString mainBefore = s.mainStatus();
    ModalAnswerer answerer;
    answerer.expect(closeBox ? ModalAnswerer::closeWindow()
                             : ModalAnswerer::click(QStringLiteral("cancelbtn")));
    s.fillAndStart(QStringLiteral("меч"), QStringLiteral("острый"));

    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(s.folder.read(QStringLiteral("items.db")), before);
    QCOMPARE(s.mainStatus(), mainBefore);
    QCOMPARE(s.status(), kPrompt);
    QVERIFY(!s.window->isVisible());
    QVERIFY(!s.folder.exists(QStringLiteral("commtemp")));
}

// The rows trace the checks in order: the note is checked before the keywords, blank fields are
// emptied while the other keeps its text, only a record's first line is searched ("оружие" stands
// only in a later line), and 254 characters plus two brackets make 256 bytes, one more than a line
// holds.
void CommentWindowTest::refusals_data() {
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("keywordsAfter");
    QTest::addColumn<QString>("noteAfter");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("both fields empty: the note is asked first")
        << QString() << QString() << QStringLiteral("Сначала необходимо ввести примечание.") << QString()
        << QString() << true;
    QTest::newRow("note of blanks only") << QStringLiteral("меч") << QStringLiteral("   ")
                                         << QStringLiteral("Сначала необходимо ввести примечание.")
                                         << QStringLiteral("меч") << QString() << true;
    QTest::newRow("no keyword") << QStringLiteral("  ") << QStringLiteral("острый")
                                << QStringLiteral("Необходимо ввести хотя бы одно ключевое слово.")
                                << QString() << QStringLiteral("острый") << true;
    QTest::newRow("no record matches")
        << QStringLiteral("топор") << QStringLiteral("острый") << QStringLiteral("Искомый предмет не найден.")
        << QStringLiteral("топор") << QStringLiteral("острый") << true;
    QTest::newRow("keyword only in a later line")
        << QStringLiteral("оружие") << QStringLiteral("острый")
        << QStringLiteral("Искомый предмет не найден.") << QStringLiteral("оружие")
        << QStringLiteral("острый") << true;
    QTest::newRow("note the code page cannot hold")
        << QStringLiteral("меч") << QStringLiteral("острый →")
        << QStringLiteral("Примечание содержит символы, которых нет в кодировке Windows-1251.")
        << QStringLiteral("меч") << QStringLiteral("острый →") << true;
    // Cut at the 255 bytes of its line, the note would lose its closing bracket.
    QTest::newRow("note too long for its line")
        << QStringLiteral("меч") << QString(254, QLatin1Char('x'))
        << QStringLiteral(
               "Примечание слишком длинное: вместе со скобками в строке базы умещается 255 знаков.")
        << QStringLiteral("меч") << QString(254, QLatin1Char('x')) << true;
}

// A refusal opens no dialog: only the status line tells it, the window stays open, and neither the
// base nor a commtemp file is touched.
void CommentWindowTest::refusals() {
    QFETCH(QString, keywords);
    QFETCH(QString, note);
    QFETCH(QString, status);
    QFETCH(QString, keywordsAfter);
    QFETCH(QString, noteAfter);
    QFETCH(bool, stillOpen);
    CommentSetup s;
    const std::string before = s.folder.read(QStringLiteral("items.db"));
    ModalAnswerer answerer;
    s.fillAndStart(keywords, note);
    QCOMPARE(answerer.seen().size(), 0);
    QCOMPARE(s.status(), status);
    QCOMPARE(s.keyw()->text(), keywordsAfter);
    QCOMPARE(s.comm()->text(), noteAfter);
    QCOMPARE(s.window->isVisible(), stillOpen);
    QCOMPARE(s.folder.read(QStringLiteral("items.db")), before);
    QVERIFY(!s.folder.exists(QStringLiteral("commtemp")));
}

// The window is made active first; Return in the note field must start the search as OK does, and
// one Да answers the single match, the shield.
void CommentWindowTest::enterStartsSearch() {
    CommentSetup s;
    s.open();
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window));
    typeText(s.keyw(), QStringLiteral("щит"));
    typeText(s.comm(), QStringLiteral("(мой)"));
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::click(QStringLiteral("yesbtn")));
    QTest::keyClick(s.comm(), Qt::Key_Return);
    QCOMPARE(answerer.remaining(), 0);
    // The note typed with its own brackets is expected as "(мой)" exactly, so brackets are not
    // added a second time.
    QVERIFY(fileLines(s.folder.read(QStringLiteral("items.db"))).contains(QStringLiteral("(мой)")));
}

// BitBtn2 opens the repair window, whose additembtn opens the same dialog as an editor with
// Добавить and Нет hidden; the comment confirmation that follows must set Да, a visible Нет and a
// read-only pane instead of keeping that state.
void CommentWindowTest::confirmationSetsItsOwnDialogState() {
    CommentSetup s;
    ModalAnswerer answerer;
    // A manual addition leaves the dialog as an editor with Нет hidden...
    answerer.expect(ModalAnswerer::click(QStringLiteral("cancelbtn")));
    QTest::mouseClick(child<QPushButton>(&s.windows->main(), QStringLiteral("BitBtn2")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&s.windows->repair(), QStringLiteral("additembtn")), Qt::LeftButton);
    // ...and the confirmation that follows sets its own captions, Нет and the read-only pane.
    answerer.expect(ModalAnswerer::click(QStringLiteral("cancelbtn")));
    s.fillAndStart(QStringLiteral("щит"), QStringLiteral("x"));

    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(0).yesText, QStringLiteral("Добавить"));
    QVERIFY(!answerer.seen().at(0).noVisible);
    const SeenModal& confirm = answerer.seen().at(1);
    QCOMPARE(confirm.yesText, QStringLiteral("Да"));
    QVERIFY(confirm.noVisible);
    QVERIFY(confirm.paneReadOnly);
    QCOMPARE(confirm.pane, QStringList({QStringLiteral("Предмет 'щит'")}));
    QCOMPARE(confirm.question, kQuestion);
    QVERIFY(confirm.questionInView);
}

void CommentWindowTest::aLongRecordLeavesTheQuestionInView() {
    // A record of sixty lines (a player's comments added up): the pane scrolls, the question under
    // it stays whole in view, and the record's own empty lines stay in the pane.
    CommentSetup s;
    // The first line matches "кольчуга" and the second is empty; the 58 numbered lines below bring
    // the record to 60 lines, and the empty one must stay at index 1 of the pane.
    std::string bytes = W("Предмет 'кольчуга длиннаЯ'\r\n\r\n").str();
    for (int i = 0; i < 58; ++i)
        bytes += "(" + std::to_string(i) + ")\r\n";
    // The base is rewritten after the setup, so this single record is the only one offered.
    s.folder.write(QStringLiteral("items.db"), bytes + "<<--VORN-->>\r\n");
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::click(QStringLiteral("cancelbtn")));
    s.fillAndStart(QStringLiteral("кольчуга"), QStringLiteral("x"));
    QCOMPARE(answerer.seen().size(), 1);
    const SeenModal& seen = answerer.seen().at(0);
    QCOMPARE(seen.pane.size(), 60);
    QCOMPARE(seen.pane.at(1), QString());
    QCOMPARE(seen.question, kQuestion);
    QVERIFY(seen.questionInView);
}

// QTEST_MAIN makes the application the windows need and runs every slot of the class.
QTEST_MAIN(CommentWindowTest)
#include "tst_commentwindow.moc"
