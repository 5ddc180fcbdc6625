// SPDX-License-Identifier: GPL-3.0-or-later
// The keys of the windows: Esc closes every secondary window and the help, Ctrl+F goes to the
// keywords, F5 searches again, Ctrl+Q ends the program, and the tooltips and the help name them.
// And where the secondary windows open: over the main window, centred on it.

#include "GuiTestSupport.h"

#include "gui/bases/BaseWindow.h"
#include "gui/comments/CommentWindow.h"
#include "gui/import/ImportWindow.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/AboutWindow.h"
#include "gui/shell/HelpWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// Shares its fixture with the other keyboard tests: a folder holding only "a.db", filled by
// swordAndShield() and searched as the default base, with the main window shown so that it can
// become active and take key presses.
struct KeySetup : FolderWindows {
    MainWindow* main = nullptr;

    KeySetup() : FolderWindows(defaultBaseOptions("a.db"), {{QStringLiteral("a.db"), swordAndShield()}}) {
        main = &windows->main();
        main->show();
    }
    // The keywords box is the line edit named "search"; Ctrl+F and F5 are checked against it.
    QLineEdit* keywords() const { return child<QLineEdit>(main, QStringLiteral("search")); }
};

// Waits until the window is active before sending the key, because a key sent too early can be
// lost. The key goes to the widget holding the focus, or to the window itself when nothing does.
// That is where a player's key would land, so shortcuts bound to the window are reached through
// the focused child.
void press(QWidget* window, QKeyCombination key) {
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key.key(),
                    key.keyboardModifiers());
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void escapeClosesEverySecondaryWindow();
    void ctrlFGoesToTheKeywords();
    void f5SearchesAgain();
    void ctrlQEndsTheProgram();
    void tooltipsAndHelpNameTheKeys();
    void secondaryWindowsOpenCentredOverTheMainWindow();
};

// Each secondary window and the help are shown and activated one at a time, then closed with Esc.
// A failure names the window by its object name, and the main window must still be open at the
// end.
void KeyboardTest::escapeClosesEverySecondaryWindow() {
    KeySetup s;
    const QList<QWidget*> windows = {&s.windows->import(), &s.windows->repair(), &s.windows->comment(),
                                     &s.windows->bases(),  &s.windows->table(),  &s.windows->about(),
                                     s.main->helpWindow()};
    for (QWidget* window : windows) {
        window->show();
        window->activateWindow();
        press(window, Qt::Key_Escape);
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    }
    QVERIFY(s.main->isVisible());
}

void KeyboardTest::ctrlFGoesToTheKeywords() {
    KeySetup s;
    s.keywords()->setText(QStringLiteral("меч"));
    // The focus starts on the search button, so the test shows that Ctrl+F moves it into the
    // keywords box.
    child<QPushButton>(s.main, QStringLiteral("StartSearch"))->setFocus();
    press(s.main, Qt::CTRL | Qt::Key_F);
    QVERIFY(s.keywords()->hasFocus());
    // The words stand chosen, so typing replaces them.
    QCOMPARE(s.keywords()->selectedText(), QStringLiteral("меч"));
}

// F5 is pressed twice. The pane is cleared in between, so the second "щит" line can only come from
// a new search and not from the first one's output.
void KeyboardTest::f5SearchesAgain() {
    KeySetup s;
    s.keywords()->setText(QStringLiteral("щит"));
    s.keywords()->setFocus();
    press(s.main, Qt::Key_F5);
    QCOMPARE(paneTexts(s.main->output()).value(0), QStringLiteral("Предмет 'щит'"));
    s.main->output()->clearPane();
    press(s.main, Qt::Key_F5);
    QCOMPARE(paneTexts(s.main->output()).value(0), QStringLiteral("Предмет 'щит'"));
}

void KeyboardTest::ctrlQEndsTheProgram() {
    KeySetup s;
    // Ctrl+Q must emit closed exactly once and hide the main window.
    QSignalSpy closed(s.main, &MainWindow::closed);
    press(s.main, Qt::CTRL | Qt::Key_Q);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!s.main->isVisible());
}

void KeyboardTest::tooltipsAndHelpNameTheKeys() {
    KeySetup s;
    QVERIFY(s.keywords()->toolTip().contains(QStringLiteral("Ctrl+F")));
    QVERIFY(
        child<QPushButton>(s.main, QStringLiteral("StartSearch"))->toolTip().contains(QStringLiteral("F5")));
    QVERIFY(child<QPushButton>(s.main, QStringLiteral("undo"))->toolTip().contains(QStringLiteral("Ctrl+Z")));
    QVERIFY(
        child<QPushButton>(s.main, QStringLiteral("tablebtn"))->toolTip().contains(QStringLiteral("Ctrl+T")));
    // The help's plain text must name each of the keys, including Esc and F1.
    const QString help = s.main->helpWindow()->findChild<QTextBrowser*>()->toPlainText();
    for (const char* key : {"Ctrl+F", "F5", "Ctrl+Q", "Ctrl+Z", "Ctrl+T", "Esc", "F1"})
        QVERIFY2(help.contains(QString::fromLatin1(key)), key);
}

void KeyboardTest::secondaryWindowsOpenCentredOverTheMainWindow() {
    // No place kept from an earlier run (the other tests' windows).
    QSettings().clear();
    KeySetup s;
    const QRect screen = s.main->screen()->availableGeometry();
    // The main window is placed near the top left of the free screen area. QTRY_COMPARE waits
    // because the window system may apply the move later.
    s.main->move(screen.left() + 40, screen.top() + 20);
    QTRY_COMPARE(s.main->pos(), QPoint(screen.left() + 40, screen.top() + 20));
    const QList<QPair<const char*, QWidget*>> buttons = {{"Import", &s.windows->import()},
                                                         {"BitBtn1", &s.windows->comment()},
                                                         {"BitBtn2", &s.windows->repair()},
                                                         {"BitBtn4", &s.windows->bases()}};
    // Each button is found by its object name and must open the window paired with it.
    for (const auto& [button, opened] : buttons) {
        QTest::mouseClick(child<QPushButton>(s.main, QString::fromLatin1(button)), Qt::LeftButton);
        QVERIFY(opened->isVisible());
        // The two frame centres may differ by at most 4 pixels in x and y added together: an
        // offset of (3, 1) passes, while (3, 2) fails.
        const QPoint offset = opened->frameGeometry().center() - s.main->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(
                     QStringLiteral("%1: %2,%3").arg(opened->objectName()).arg(offset.x()).arg(offset.y())));
        // The window is closed before the next button is tested, so only one secondary window is
        // open during each check.
        opened->close();
    }
}

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
