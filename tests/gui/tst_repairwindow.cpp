// SPDX-License-Identifier: GPL-3.0-or-later
// The repair window: opened from the main window, and one test per button on a real base.

#include "GuiTestSupport.h"

#include "gui/common/WindowFrame.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::kWindowMargin;
using zd::gui::RepairWindow;
using zd::gui::WindowSet;

namespace {

// Test fixture that builds a folder with the given text as items.db, using the default options for
// that base with a /logs/ folder, and then opens the repair window from the main window. The
// window pointer refers into the window set built by FolderWindows, so it is only valid while this
// setup lives.
struct RepairSetup : FolderWindows {
    RepairWindow* window = nullptr;

    explicit RepairSetup(const std::string& base)
        : FolderWindows(defaultBaseOptions("items.db", "/logs/"), {{QStringLiteral("items.db"), base}}) {
        window = &windows->repair();
        // Clicking the main window's BitBtn2 is what shows the repair window.
        // openedFromMainWithEmptyPane checks that the window is visible after this click.
        QTest::mouseClick(child<QPushButton>(&windows->main(), QStringLiteral("BitBtn2")), Qt::LeftButton);
    }
    QStringList dout() const { return paneTexts(child<QPlainTextEdit>(window, QStringLiteral("dout"))); }
    // The file is read again from disk on every call, so a test sees exactly what a button wrote
    // back.
    QStringList base() const { return fileLines(folder.read(QStringLiteral("items.db"))); }
    void press(const char* button) const {
        QTest::mouseClick(child<QPushButton>(window, QString::fromLatin1(button)), Qt::LeftButton);
    }
};

// The line that ends each record in the base file. Record counts below are taken by counting this
// line.
const QString kMarker = QStringLiteral("<<--VORN-->>");

} // namespace

class RepairWindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowAndButtons_data();
    void windowAndButtons();
    void openedFromMainWithEmptyPane();
    void duplicatesRemoved();
    void effectlessItemsListed();
    void itemAddedByHand_data();
    void itemAddedByHand();
    void wrongLinesRemoved();
};

// One row per toolbar button: its object name, its x offset from the window margin, and its
// tooltip. Offsets step by 32, which is the 25-pixel button plus a 7-pixel gap, so fixstrbtn, the
// fourth button, sits at kWindowMargin + 96.
void RepairWindowTest::windowAndButtons_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("hint");
    QTest::newRow("DoubleBtn") << QStringLiteral("DoubleBtn") << 0
                               << QStringLiteral("Удалить дубликаты вещей из базы.");
    QTest::newRow("nchangebtn") << QStringLiteral("nchangebtn") << 32
                                << QStringLiteral("Вывести вещи, которые не влияют на параметры персонажа.");
    QTest::newRow("additembtn") << QStringLiteral("additembtn") << 64
                                << QStringLiteral("Добавить познание предмета вручную.");
    QTest::newRow("fixstrbtn") << QStringLiteral("fixstrbtn") << 96
                               << QStringLiteral("Удалить \"неправильные\" строки");
}

void RepairWindowTest::windowAndButtons() {
    QFETCH(QString, name);
    QFETCH(int, x);
    QFETCH(QString, hint);
    // Only an intro file is written, because layout and tooltips need no base. The window set is
    // built directly, so the repair window is not shown until show() is called.
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    WindowSet windows(folder.workspace());
    RepairWindow& window = windows.repair();
    QCOMPARE(window.windowTitle(), QStringLiteral("Исправление базы"));
    QCOMPARE(window.size(), QSize(593, 451));
    // The buttons in a row, in their order, left to right.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* button = child<QPushButton>(&window, name);
    QCOMPARE(button->size(), QSize(25, 25));
    QCOMPARE(button->x(), kWindowMargin + x);
    QCOMPARE(button->toolTip(), hint);
    QVERIFY(!button->icon().isNull());
    auto* dout = child<QPlainTextEdit>(&window, QStringLiteral("dout"));
    QVERIFY(dout->isReadOnly());
    QCOMPARE(dout->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    // A repair window made without going through the main window still holds its own name as text.
    // Opening it from the main window, as RepairSetup does, leaves the pane empty instead.
    QCOMPARE(paneTexts(dout), QStringList{QStringLiteral("dout")});
}

void RepairWindowTest::openedFromMainWithEmptyPane() {
    RepairSetup s(armourRecord("a"));
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.dout(), QStringList());
}

void RepairWindowTest::duplicatesRemoved() {
    // A and B each appear twice. The report names each removed copy once and then gives the total,
    // 2.
    RepairSetup s(armourRecord("A") + armourRecord("B") + armourRecord("A") + armourRecord("C") +
                  armourRecord("B"));
    s.press("DoubleBtn");
    QCOMPARE(s.dout(),
             QStringList({QStringLiteral("Удаляем: Предмет 'A'"), QStringLiteral("Удаляем: Предмет 'B'"),
                          QStringLiteral("Удалено дубликатов: 2")}));
    // Three records are left, written back in the order C, A, B, each still ending with the
    // marker.
    QCOMPARE(s.base(), QStringList({QStringLiteral("Предмет 'C'"), QStringLiteral(" это броня."), kMarker,
                                    QStringLiteral("Предмет 'A'"), QStringLiteral(" это броня."), kMarker,
                                    QStringLiteral("Предмет 'B'"), QStringLiteral(" это броня."), kMarker}));
    // The main window's record count follows the rewrite: five records became three.
    QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: 3"));

    // Run again: nothing left to remove.
    s.press("DoubleBtn");
    // A second press replaces the whole report rather than adding to it.
    QCOMPARE(s.dout(), QStringList({QStringLiteral("В базе нету дубликатов.")}));
}

void RepairWindowTest::effectlessItemsListed() {
    // The test expects the report to list the belt and the flask with their full records and
    // markers, but not the sword.
    const std::string base =
        record({W("Предмет 'пояс'").str(), W(" это броня.").str(), W("Вес: 1.").str(),
                W("Прочность: 9.").str()}) +
        record({W("Предмет 'меч'").str(), W(" это оружие.").str(), W("Вес: 1.").str(),
                W("ИзменЯет силу на 1.").str()}) +
        record({W("Предмет 'фляга'").str(), W(" это фляжка.").str(), W("ИзменЯет силу на 1.").str()});
    RepairSetup s(base);
    const QStringList before = s.base();
    s.press("nchangebtn");
    QCOMPARE(s.dout(), QStringList({QStringLiteral("Предмет 'пояс'"), QStringLiteral(" это броня."),
                                    QStringLiteral("Вес: 1."), QStringLiteral("Прочность: 9."), kMarker,
                                    QStringLiteral("Предмет 'фляга'"), QStringLiteral(" это фляжка."),
                                    QStringLiteral("ИзменЯет силу на 1."), kMarker}));
    // Listing only reports. The file stays line for line as it was.
    QCOMPARE(s.base(), before);
}

// Each row gives the text typed into the dialog, the dialog button clicked, the lines expected
// after the existing record, and the expected report.
void RepairWindowTest::itemAddedByHand_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("added"); // the base's lines after the existing record
    QTest::addColumn<QStringList>("report");
    const QString name = QStringLiteral("Предмет 'кольцо'");
    const QString effect = QStringLiteral("ИзменЯет удачу на 1.");
    QTest::newRow("Добавить appends the typed lines and a marker")
        << name + QLatin1Char('\n') + effect << QStringLiteral("yesbtn") << QStringList{name, effect, kMarker}
        << QStringList{name};
    QTest::newRow("a final line break opens no empty line")
        << name + QLatin1Char('\n') + effect + QLatin1Char('\n') << QStringLiteral("yesbtn")
        << QStringList{name, effect, kMarker} << QStringList{name};
    QTest::newRow("Добавить with an empty pane appends the marker alone")
        << QString() << QStringLiteral("yesbtn") << QStringList{kMarker} << QStringList{};
    QTest::newRow("Отмена appends nothing but shows the first line")
        << name + QLatin1Char('\n') + effect << QStringLiteral("cancelbtn") << QStringList{}
        << QStringList{name};
    // The arrow character is outside Windows-1251, so nothing is appended and the report shows the
    // refusal message instead of the item's name.
    QTest::newRow("a character the code page lacks is refused")
        << name + QStringLiteral(" →") << QStringLiteral("yesbtn") << QStringList{}
        << QStringList{QStringLiteral("Текст содержит символы, которых нет в кодировке Windows-1251. "
                                      "Предмет не добавлен в базу.")};
}

void RepairWindowTest::itemAddedByHand() {
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(QStringList, added);
    QFETCH(QStringList, report);
    RepairSetup s(armourRecord("a"));
    const QStringList before = s.base();
    // The answer is queued before the press because the dialog is modal and would block the test.
    // A remaining count of 0 afterwards shows the dialog opened and took the answer.
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::typeAndClick(typed, button));
    s.press("additembtn");

    QCOMPARE(answerer.remaining(), 0);
    const SeenModal& shown = answerer.seen().at(0);
    QCOMPARE(shown.title, QStringLiteral("Добавление предмета в базу"));
    // The dialog opens with an empty, editable pane and no "No" button.
    QCOMPARE(shown.pane, QStringList());
    QVERIFY(!shown.paneReadOnly);
    QVERIFY(!shown.noVisible);
    QCOMPARE(shown.yesText, QStringLiteral("Добавить"));
    QCOMPARE(shown.cancelText, QStringLiteral("Отмена"));

    // New lines go after the existing record. In the first row, the three lines of armour "a" are
    // followed by the ring's name, its effect and a marker.
    QCOMPARE(s.base(), before + added);
    QCOMPARE(s.dout(), report);
    // The main window's count follows an added record.
    const int records = static_cast<int>((before + added).count(kMarker));
    // This check only runs when something was appended. In the refused and cancelled rows the file
    // is unchanged, so there is no new count to check.
    if (button == QStringLiteral("yesbtn") && !added.isEmpty())
        QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: %1").arg(records));
}

void RepairWindowTest::wrongLinesRemoved() {
    // The ring record holds an empty line and "Вы устали.", which the test expects to be removed.
    // The shield record stays as it is.
    const std::string base = record({W("Предмет 'кольцо'").str(), W(" это броня.").str(),
                                     W("ИзменЯет силу на 1.").str(), "", W("Вы устали.").str()}) +
                             record({W("Предмет 'щит'").str(), W("Прочность: 9.").str()});
    RepairSetup s(base);
    const QString statusBefore = s.mainStatus();
    s.press("fixstrbtn");
    // The report names "Вы устали." before the empty line, even though the empty line comes first
    // in the file. Each removal is followed by the name of the record it came from.
    QCOMPARE(s.dout(),
             QStringList({QStringLiteral("Удалена строка: \"Вы устали.\""),
                          QStringLiteral("   из предмета 'кольцо'"), QStringLiteral("Удалена строка: \"\""),
                          QStringLiteral("   из предмета 'кольцо'"),
                          QStringLiteral("Удалено неправильных строк: 2")}));
    QCOMPARE(s.base(),
             QStringList({QStringLiteral("Предмет 'кольцо'"), QStringLiteral(" это броня."),
                          QStringLiteral("ИзменЯет силу на 1."), kMarker, QStringLiteral("Предмет 'щит'"),
                          QStringLiteral("Прочность: 9."), kMarker}));
    // Removing lines leaves every record in place, so the main window's count does not change.
    QCOMPARE(s.mainStatus(), statusBefore);

    s.press("fixstrbtn");
    // When nothing is left to remove, the report is a single line naming the base file.
    QCOMPARE(s.dout(), QStringList({QStringLiteral("Все познания в файле items.db \"правильные\".")}));
}

QTEST_MAIN(RepairWindowTest)
#include "tst_repairwindow.moc"
