// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows share from gui/common: the wait cursor taken back however its scope ends, and
// the Enter rule.

#include "gui/common/EnterKey.h"
#include "gui/common/WaitCursor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <new>

using zd::gui::WaitCursor;

// Qt Test runs each private slot as a separate test function, in declaration order, inside the
// QApplication that QTEST_MAIN creates.
class CommonTest : public QObject {
    Q_OBJECT
private slots:
    void waitCursorWhileInScope();
    void waitCursorTakenBackWhenTheCoreThrows();
    void enterPressesTheActionOrTheFocusedButton();
};

// Checks first that no override cursor is set, so the later checks measure only what WaitCursor
// pushes on construction and takes back when the scope closes.
void CommonTest::waitCursorWhileInScope() {
    QVERIFY(QApplication::overrideCursor() == nullptr);
    {
        const WaitCursor wait;
        QVERIFY(QApplication::overrideCursor() != nullptr);
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The cursor must be gone after the exception leaves the scope, which shows it is restored during
// unwinding; the flag proves the catch block ran rather than the throw being skipped.
void CommonTest::waitCursorTakenBackWhenTheCoreThrows() {
    bool thrown = false;
    try {
        const WaitCursor wait;
        QVERIFY(QApplication::overrideCursor() != nullptr);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// pressEnter returns true when it handles the key: with the line edit focused it clicks the action
// button, with another button focused it clicks that button, and for any other key it returns
// false and clicks nothing.
void CommonTest::enterPressesTheActionOrTheFocusedButton() {
    QWidget window;
    auto* field = new QLineEdit(&window);
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    auto* action = new QPushButton(QStringLiteral("action"), &window);
    other->move(0, 30);
    action->move(0, 60);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy actionClicks(action, &QPushButton::clicked);
    QSignalSpy otherClicks(other, &QPushButton::clicked);

    field->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QVERIFY(zd::gui::pressEnter(&window, &enter, action));
    QCOMPARE(actionClicks.count(), 1);
    QCOMPARE(otherClicks.count(), 0);

    other->setFocus();
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(zd::gui::pressEnter(&window, &keypadEnter, action));
    QCOMPARE(actionClicks.count(), 1);
    QCOMPARE(otherClicks.count(), 1);

    // Any other key is the window's to handle.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QVERIFY(!zd::gui::pressEnter(&window, &letter, action));
    QCOMPARE(actionClicks.count(), 1);
    QCOMPARE(otherClicks.count(), 1);
}

QTEST_MAIN(CommonTest)
#include "tst_common.moc"
