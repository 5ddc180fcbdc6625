// SPDX-License-Identifier: GPL-3.0-or-later
// The confirmation dialog: its controls, the results of its buttons and of the title bar, and how
// its pane reads back as lines.

#include "GuiTestSupport.h"

#include "gui/common/ModalDialog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace zd::test;
using zd::gui::ModalDialog;

// Each private slot builds its own dialog, so settings from one test never reach another.
class ModalDialogTest : public QObject {
    Q_OBJECT
private slots:
    void stateAtCreation();
    void resultOfEachWayOut_data();
    void resultOfEachWayOut();
    void typedTextReadsBackAsLines_data();
    void typedTextReadsBackAsLines();
    void addedLinesReadBack_data();
    void addedLinesReadBack();
    void longTypedLineStaysOneLine();
    void settingsKeptBetweenShowings();
};

void ModalDialogTest::stateAtCreation() {
    ModalDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("modal"));
    QCOMPARE(dialog.size(), QSize(394, 287));
    auto* pane = child<QPlainTextEdit>(&dialog, QStringLiteral("output"));
    QVERIFY(pane->isReadOnly());
    QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
    // A new dialog's pane holds the single line "output", which is why the other tests call
    // clearPane first.
    QCOMPARE(dialog.lines(), QStringList({QStringLiteral("output")}));

    const QList<std::pair<QString, QString>> buttons = {
        {QStringLiteral("yesbtn"), QStringLiteral("Да")},
        {QStringLiteral("nobtn"), QStringLiteral("Нет")},
        {QStringLiteral("cancelbtn"), QStringLiteral("Отмена")},
    };
    // All three buttons are checked: each must show its caption, be at least 105 pixels wide and
    // be shown.
    for (const auto& [name, text] : buttons) {
        auto* button = child<QPushButton>(&dialog, name);
        QCOMPARE(button->text(), text);
        QVERIFY(button->minimumWidth() >= 105);
        QVERIFY(!button->isHidden());
        // Only Да is the default button, which is why Return in the dialog gives Да's result.
        QCOMPARE(button->isDefault(), name == QLatin1String("yesbtn"));
    }
}

// Each way out and the result showModal must return: 1 for Да and for Return, 7 for Нет, and 2 for
// Отмена, the title bar's close and Escape.
void ModalDialogTest::resultOfEachWayOut_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    QTest::newRow("Да") << QStringLiteral("yesbtn") << 1;
    QTest::newRow("Нет") << QStringLiteral("nobtn") << 7;
    QTest::newRow("Отмена") << QStringLiteral("cancelbtn") << 2;
    QTest::newRow("title bar close") << QStringLiteral("close") << 2;
    QTest::newRow("Escape") << QStringLiteral("escape") << 2;
    QTest::newRow("Enter on a read-only pane presses Да") << QStringLiteral("enter") << 1;
}

void ModalDialogTest::resultOfEachWayOut() {
    QFETCH(QString, way);
    QFETCH(int, result);
    ModalDialog dialog;
    // One action is set up for the showing. showModal returns only after the dialog closes, so the
    // action has to run while the dialog is up.
    ModalAnswerer answerer;
    if (way == QLatin1String("close"))
        answerer.expect(ModalAnswerer::closeWindow());
    else if (way == QLatin1String("escape") || way == QLatin1String("enter"))
        answerer.expect([way](QWidget* modal) {
            // The key goes to the focused control if there is one, and otherwise to the dialog
            // itself.
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal,
                            way == QLatin1String("escape") ? Qt::Key_Escape : Qt::Key_Return);
        });
    else
        answerer.expect(ModalAnswerer::click(way));
    QCOMPARE(dialog.showModal(), result);
    // After showModal returns, the dialog is no longer visible, whichever way it was closed.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.unexpected(), 0);
}

void ModalDialogTest::typedTextReadsBackAsLines_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("lines");
    // A final line break ends the last line without adding an empty one, so "a\n" reads as one
    // line and "a\n\n" as two, the second empty. Nothing typed gives no lines.
    QTest::newRow("nothing typed") << QString() << QStringList{};
    QTest::newRow("one line") << QStringLiteral("Предмет 'меч'")
                              << QStringList{QStringLiteral("Предмет 'меч'")};
    QTest::newRow("one line and a line break") << QStringLiteral("a\n") << QStringList{QStringLiteral("a")};
    QTest::newRow("a line and two line breaks")
        << QStringLiteral("a\n\n") << QStringList{QStringLiteral("a"), QString()};
    QTest::newRow("two lines") << QStringLiteral("a\nb")
                               << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void ModalDialogTest::typedTextReadsBackAsLines() {
    QFETCH(QString, typed);
    QFETCH(QStringList, lines);
    ModalDialog dialog;
    // clearPane removes the "output" line, and making the pane writable lets the typed text in.
    dialog.clearPane();
    dialog.setReadOnly(false);
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::typeAndClick(typed, QStringLiteral("yesbtn")));
    QCOMPARE(dialog.showModal(), 1);
    QCOMPARE(dialog.lines(), lines);
    QCOMPARE(dialog.lineCount(), lines.size());
    // lines.value(0) is an empty string when there are no lines, so line(0) on an empty pane must
    // be empty as well.
    QCOMPARE(dialog.line(0), lines.value(0));
    // Asking for the line just past the end gives an empty string.
    QCOMPARE(dialog.line(lines.size()), QString());
}

void ModalDialogTest::addedLinesReadBack_data() {
    QTest::addColumn<QString>("before"); // the pane's text before the lines are added
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("lines");
    // Each added line starts a new line, unless the pane is empty or already ends with a line
    // break. So "typed" and "typed\n" both read back as "typed" then "b".
    QTest::newRow("lines on an empty pane, empty ones included")
        << QString() << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("?")}
        << QStringList{QStringLiteral("a"), QString(), QString(), QStringLiteral("?")};
    QTest::newRow("one empty line") << QString() << QStringList{QString()} << QStringList{QString()};
    QTest::newRow("after a text without a final line break")
        << QStringLiteral("typed") << QStringList{QStringLiteral("b")}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b")};
    QTest::newRow("after a text with a final line break")
        << QStringLiteral("typed\n") << QStringList{QStringLiteral("b")}
        << QStringList{QStringLiteral("typed"), QStringLiteral("b")};
}

void ModalDialogTest::addedLinesReadBack() {
    QFETCH(QString, before);
    QFETCH(QStringList, added);
    QFETCH(QStringList, lines);
    ModalDialog dialog;
    dialog.clearPane();
    // The earlier text is put straight into the pane, bypassing the dialog's own methods.
    child<QPlainTextEdit>(&dialog, QStringLiteral("output"))->setPlainText(before);
    for (const QString& line : added)
        dialog.addLine(line);
    QCOMPARE(dialog.lines(), lines);
}

void ModalDialogTest::longTypedLineStaysOneLine() {
    ModalDialog dialog;
    dialog.clearPane();
    dialog.setReadOnly(false);
    // The phrase is 20 characters, so the line is 600 characters long, far wider than the
    // 394-pixel dialog.
    const QString longLine = QStringLiteral("ИзменЯет силу на 1. ").repeated(30);
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::typeAndClick(longLine, QStringLiteral("yesbtn")));
    QCOMPARE(dialog.showModal(), 1);
    QCOMPARE(dialog.lines(), QStringList{longLine});
    auto* pane = child<QPlainTextEdit>(&dialog, QStringLiteral("output"));
    // With NoWrap, the long line stays one block laid out as one line; it is not broken at the
    // pane's edge.
    QCOMPARE(pane->document()->blockCount(), 1);
    QCOMPARE(pane->document()->firstBlock().layout()->lineCount(), 1);
}

void ModalDialogTest::settingsKeptBetweenShowings() {
    ModalDialog dialog;
    dialog.setCaption(QStringLiteral("Добавление предмета в базу"));
    dialog.clearPane();
    dialog.setYesCaption(QStringLiteral("Добавить"));
    dialog.setNoVisible(false);
    dialog.setReadOnly(false);
    ModalAnswerer answerer;
    // The first showing types "x" and cancels; the second only cancels. So the "x" seen in the
    // second showing survived a cancelled showing.
    answerer.expect(ModalAnswerer::typeAndClick(QStringLiteral("x"), QStringLiteral("cancelbtn")));
    answerer.expect(ModalAnswerer::click(QStringLiteral("cancelbtn")));
    QCOMPARE(dialog.showModal(), 2);
    QCOMPARE(dialog.showModal(), 2);

    // The answerer records what each showing displayed, and the second record is compared with
    // everything set before the first showing.
    QCOMPARE(answerer.seen().size(), 2);
    const SeenModal& second = answerer.seen().at(1);
    QCOMPARE(second.title, QStringLiteral("Добавление предмета в базу"));
    QCOMPARE(second.yesText, QStringLiteral("Добавить"));
    QVERIFY(!second.noVisible);
    QVERIFY(!second.paneReadOnly);
    QCOMPARE(second.pane, QStringList{QStringLiteral("x")});
}

QTEST_MAIN(ModalDialogTest)
#include "tst_modaldialog.moc"
