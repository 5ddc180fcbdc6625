// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's controls, its base selector, the query controls' handlers, the keys, the tray
// and the windows it opens.

#include "GuiTestSupport.h"

#include "gui/common/Session.h"
#include "gui/import/ImportWindow.h"
#include "gui/search/ResultPane.h"
#include "gui/shell/AboutWindow.h"
#include "gui/shell/HelpWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

using namespace zd::test;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

const std::string kOptions = lines({"imppath = /logs/", "defbase = a.db", "clearlines = 0"});

// The windows on a folder with two bases, a.db with one record (the default) and ab.db with two,
// and the files given.
struct TwoBases : FolderWindows {
    // Every fixture gets the same options and the two bases, plus whatever extra files a test
    // passes in.
    explicit TwoBases(std::vector<File> more = {}) : FolderWindows(kOptions, withTwoBases(std::move(more))) {}
    static std::vector<File> withTwoBases(std::vector<File> more) {
        // The two bases go in front of the caller's files, so a.db and ab.db are there whatever
        // else a test adds (searches.opt, game.log). ab.db's two records come from joining two
        // record() results.
        more.insert(more.begin(),
                    {{QStringLiteral("a.db"), record({W("Предмет 'меч'").str(), W(" это оружие.").str()})},
                     {QStringLiteral("ab.db"),
                      record({W("Предмет 'щит'").str()}) + record({W("Предмет 'шлем'").str()})}});
        return more;
    }
};

// Reads the status line, which the tests use to see which base is current through its record
// count: 1 for a.db, 2 for ab.db, 0 for a name that matches no base.
QString statusOf(const MainWindow& main) {
    return child<QLabel>(&main, QStringLiteral("status"))->text();
}

// The main window on the two bases, shown as the player sees it: laid out at its opening size.
struct ShownMain : TwoBases {
    // Points into the window set that the fixture owns, so it is valid only while the fixture
    // lives.
    MainWindow* main = nullptr;
    ShownMain() {
        main = &windows->main();
        // Done in the constructor so that every test taking this fixture reads sizes and places
        // from a window that has really been laid out on screen.
        showMainExposed();
    }
};

// Keyboard tests need the window active, because QTest key clicks and QApplication::focusWidget
// follow the application's active window.
void showActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

// Each private slot is run as one test by QTEST_MAIN. Each builds its own fixture, so no window,
// base or focus carries over from one test to the next.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void windowFrame();
    void controlsNamedAndHinted_data();
    void controlsNamedAndHinted();
    void windowResizesAndThePaneTakesTheRoom();
    void rowsKeepTheirOrder();
    void queryBarOverlapsNothing();
    void tabOrder();
    void typingIntoBaseSelectorSwitchesBaseAtEveryKeystroke();
    void choosingBaseSwitchesBase();
    void statlistChoiceAppendsQuotedKey_data();
    void statlistChoiceAppendsQuotedKey();
    void typedParameterNameAppendsNothing();
    void thicknessBoxesFollowTypeText_data();
    void thicknessBoxesFollowTypeText();
    void enterStartsSearch_data();
    void enterStartsSearch();
    void helpFromButtonKeyAndAboutLink();
    void aboutWindow();
    void minimiseGoesToTrayAndClickRestores_data();
    void minimiseGoesToTrayAndClickRestores();
    void minimiseWithoutTrayMinimises();
    void minimiseWithDesktopTray();
    void droppedLogOpensImportWindow();
    void closingEndsProgram();
};

void MainWindowTest::windowFrame() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    QCOMPARE(main.windowTitle(), QStringLiteral("ZIRUdere v 2.5"));
    // It opens at its old fixed height, at least as wide as its old fixed width and wide enough
    // that a big base's count stands whole in the status line; and it may be maximised.
    QCOMPARE(main.height(), 545);
    // The width is checked as a lower bound, not as an exact value, because the window may open
    // wider so that a long status fits.
    QVERIFY(main.width() >= 593);
    auto* status = child<QLabel>(&main, QStringLiteral("status"));
    // The status is set to a seven-digit count before the window is shown, so the width check
    // below measures against the longest count the line is expected to hold.
    s.windows->session().setStatus(QStringLiteral("Поиск завершен. Найдено предметов: 1000000"));
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // An empty tooltip means the label did not cut the text short.
    // windowResizesAndThePaneTakesTheRoom shows that the tooltip carries the whole status only
    // while the status is cut.
    QCOMPARE(status->toolTip(), QString());
    QVERIFY(status->width() >= status->fontMetrics().horizontalAdvance(status->text()));
    // A base named in Cyrillic letters stands whole in the base box.
    auto* bases = child<QComboBox>(&main, QStringLiteral("filelist"));
    // The sample base name is measured with the edit's own font, so the check holds whatever font
    // and size the platform uses.
    QVERIFY(bases->lineEdit()->width() >=
            bases->lineEdit()->fontMetrics().horizontalAdvance(QStringLiteral("основная_база.db")));
    QVERIFY(main.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(main.windowFlags() & Qt::WindowMaximizeButtonHint);
    QVERIFY(!main.windowIcon().isNull());
    // bfile stays hidden, yet it still tracks the base name, as
    // typingIntoBaseSelectorSwitchesBaseAtEveryKeystroke checks.
    QVERIFY(child<QLabel>(&main, QStringLiteral("bfile"))->isHidden());
}

// One row per control: its object name, the text it must show and its tooltip. An empty text or
// hint means the control must show nothing there.
void MainWindowTest::controlsNamedAndHinted_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // The control's name is used both as the row's tag and as its first column, so a failure
    // report names the control.
    auto row = [](const char* name, const QString& text, const QString& hint) {
        QTest::newRow(name) << QString::fromLatin1(name) << text << hint;
    };
    row("Import", {}, QStringLiteral("Заполнение базы"));
    row("BitBtn1", {}, QStringLiteral("Добавить примечание к предмету"));
    row("BitBtn2", {}, QStringLiteral("Правка базы"));
    row("tablebtn", {}, QStringLiteral("Таблица предметов текущей базы (Ctrl+T)"));
    row("undo", {}, QStringLiteral("Отменить последнее изменение текущей базы (Ctrl+Z)"));
    row("help", {}, QStringLiteral("Справка"));
    row("about", {}, QStringLiteral("О программе"));
    row("folder", QStringLiteral("Папка…"), QStringLiteral("Работать в другой папке баз"));
    row("Output", {}, QStringLiteral("В этом окне выводятся результаты поиска."));
    row("Label1", QStringLiteral("Ключевые слова:"), {});
    row("search", {}, QStringLiteral("Ключевые слова для поиска (Ctrl+F)"));
    row("Label2", QStringLiteral("Диапазон уровней:"), {});
    row("Lmin", QStringLiteral("0"), QStringLiteral("Минимальный уровень"));
    row("Lmax", QStringLiteral("50"), QStringLiteral("Максимальный уровень"));
    row("StartSearch", QStringLiteral("Поиск"), QStringLiteral("Начать поиск (Enter, F5 — ещё раз)"));
    row("Label5", QStringLiteral("Изменяемые параметры:"), {});
    row("stat", {}, QStringLiteral("В этом поле вводятся данные для поиска по параметрам"));
    row("statlist", {}, QStringLiteral("Выберите изменяемый параметр"));
    row("Label7", QStringLiteral("Файл базы:"), {});
    row("filelist", QStringLiteral("a.db"), {});
    row("BitBtn3", {}, QStringLiteral("Установить флаги текущей базы"));
    row("BitBtn4", {}, QStringLiteral("Создать новую базу"));
    row("Label3", QStringLiteral("Тип предмета:"), {});
    row("tip", QStringLiteral("любой"), QStringLiteral("Выберите тип предмета"));
    row("Label6", QStringLiteral("Толщина:"), QStringLiteral("Укажите необходимую толщину доспеха"));
    // Each thickness box carries the number of its sign.
    row("t1", QStringLiteral("1"), QStringLiteral("Толщина, знак 1 из 8"));
    row("t8", QStringLiteral("8"), QStringLiteral("Толщина, знак 8 из 8"));
    // The count is 1 because the default base a.db holds one record.
    row("status", QStringLiteral("Всего описаний в базе: 1"), {});
    row("querylabel", QStringLiteral("Запрос:"), {});
    row("query", {},
        QStringLiteral("Условия по полям и параметрам предмета: уровень>=10 и хитролл>=3 и вес<10"));
    row("queryerror", {}, {});
    row("savedlabel", QStringLiteral("Сохранённые поиски:"), {});
    row("saved", {}, QStringLiteral("Выберите сохранённый поиск: его запрос встанет в строку запроса"));
    row("savequery", QStringLiteral("Сохранить…"), QStringLiteral("Сохранить запрос под именем"));
    row("deletequery", QStringLiteral("Удалить"), QStringLiteral("Удалить выбранный сохранённый поиск"));
}

void MainWindowTest::controlsNamedAndHinted() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    ShownMain shown;
    auto* control = child<QWidget>(shown.main, name);

    QCOMPARE(control->toolTip(), hint);
    // The text is compared according to the kind of widget. QCheckBox is a QAbstractButton, so
    // t1's text "1" is checked through the last branch. A control of none of these kinds has only
    // its hint checked.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        QCOMPARE(edit->text(), text);
    else if (auto* box = qobject_cast<QComboBox*>(control))
        QCOMPARE(box->currentText(), text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        QCOMPARE(button->text(), text);
    // The status line is the only control whose alignment is also checked.
    if (name == QLatin1String("status"))
        QCOMPARE(child<QLabel>(shown.main, name)->alignment(), Qt::AlignCenter);
}

void MainWindowTest::windowResizesAndThePaneTakesTheRoom() {
    ShownMain shown;
    MainWindow& main = *shown.main;
    auto* pane = child<QWidget>(&main, QStringLiteral("Output"));
    ZD_VERIFY_LAID_OUT(&main);
    const QSize opening = pane->size();
    const QSize openingWindow = main.size();
    // The pane opening taller than 250 pixels shows that it, rather than the query rows, takes the
    // window's height.
    QVERIFY(opening.height() > 250);

    // Larger: every pixel the window gains goes to the pane, both ways.
    resizeShown(&main, QSize(1000, 800));
    ZD_VERIFY_LAID_OUT(&main);
    // The pane grows by exactly what the window gains. For example, if the window opens at 593×545
    // with a 573×300 pane, then at 1000×800 the pane must be 980×555.
    QCOMPARE(pane->size(), opening + (QSize(1000, 800) - openingWindow));
    // The search field and the query line grow with it; the side column keeps its width.
    QCOMPARE(child<QWidget>(&main, QStringLiteral("search"))->width(),
             child<QWidget>(&main, QStringLiteral("query"))->width());
    // Equal widths alone could be met by two narrow fields; the bound of more than 700 shows that
    // they grew.
    QVERIFY(child<QWidget>(&main, QStringLiteral("search"))->width() > 700);

    // As small as it goes: still nothing cut off or overlapping.
    resizeShown(&main, QSize(1, 1));
    ZD_VERIFY_LAID_OUT(&main);
    QVERIFY(pane->height() > 40);

    // A status longer than the narrowed line: cut short on screen, whole in the label and its hint.
    auto* status = child<QLabel>(&main, QStringLiteral("status"));
    const QString longStatus =
        QStringLiteral("Ошибка записи файла базы: нет места на диске, запись не изменена");
    // The status is set while the window is narrow: the label keeps the whole text, and the
    // tooltip repeats it because it is cut short on screen.
    shown.windows->session().setStatus(longStatus);
    QCOMPARE(status->text(), longStatus);
    QCOMPARE(status->toolTip(), longStatus);
    resizeShown(&main, QSize(1400, 800));
    // After widening, the tooltip is empty again, so the hint follows the label's width and not
    // only its text.
    QCOMPARE(status->toolTip(), QString());

    // Maximised, and back.
    main.showMaximized();
    // Maximising is handled by the window system after the call returns, hence the retrying
    // checks.
    QTRY_VERIFY(main.isMaximized());
    QTRY_VERIFY(pane->height() > opening.height());
    ZD_VERIFY_LAID_OUT(&main);
}

void MainWindowTest::rowsKeepTheirOrder() {
    ShownMain shown;
    MainWindow& main = *shown.main;
    // The order is checked both at the opening size and at a much larger one, so that growing the
    // window cannot reorder or overlap rows.
    for (const QSize size : {QSize(593, 545), QSize(1200, 900)}) {
        resizeShown(&main, size);
        auto at = [&main](const char* name) {
            return placeIn(&main, child<QWidget>(&main, QString::fromLatin1(name)));
        };
        // Top to bottom: the buttons, the pane, the keywords, the parameters, the type, the query.
        const char* column[] = {"Import", "Output", "Label1", "search",     "Label5",
                                "stat",   "Label3", "tip",    "querylabel", "query"};
        // Each control is compared with the next one down. QRect::bottom() is the last pixel row,
        // so a strict < lets two controls touch but not overlap.
        for (std::size_t i = 0; i + 1 < std::size(column); ++i)
            QVERIFY2(at(column[i]).bottom() < at(column[i + 1]).top(), column[i]);
        // Left to right within a row.
        const char* rows[][5] = {{"Import", "BitBtn1", "BitBtn2", "tablebtn", "undo"},
                                 {"folder", "help", "about", nullptr, nullptr},
                                 {"search", "Lmin", "Lmax", "StartSearch", nullptr},
                                 {"stat", "statlist", "Label7", "filelist", "BitBtn3"},
                                 {"tip", "t1", "t8", "status", nullptr},
                                 {"query", "saved", nullptr, nullptr, nullptr},
                                 {"savequery", "deletequery", nullptr, nullptr, nullptr}};
        // A nullptr ends a row early. For example, {"query", "saved", nullptr, …} checks only that
        // query lies left of saved.
        for (const auto& row : rows)
            for (int i = 0; i + 1 < 5 && row[i + 1]; ++i)
                QVERIFY2(at(row[i]).right() < at(row[i + 1]).left(), row[i]);
        // BitBtn4 would be the sixth entry of its row, more than the five the table holds, so it
        // is checked on its own.
        QVERIFY(at("BitBtn3").right() < at("BitBtn4").left());
        // The side column lines up: levels, the base, the saved searches.
        QCOMPARE(at("Label2").left(), at("savedlabel").left());
        QCOMPARE(at("Lmin").left(), at("saved").left());
        QCOMPARE(at("StartSearch").right(), at("BitBtn4").right());
        QCOMPARE(at("about").right(), at("deletequery").right());
    }
}

void MainWindowTest::queryBarOverlapsNothing() {
    ShownMain shown;
    MainWindow& main = *shown.main;
    // The message under the query line, shown, at the narrowest the window goes.
    auto* query = child<QLineEdit>(&main, QStringLiteral("query"));
    // The query is malformed on purpose (a comparison with no value and an unclosed parenthesis),
    // so that Return brings up the error message under the query line.
    typeText(query, QStringLiteral("уровень >= и вес < 2 или ("));
    QTest::keyClick(query, Qt::Key_Return);
    auto* error = child<QLabel>(&main, QStringLiteral("queryerror"));
    QVERIFY(!error->isHidden());
    // The layout is checked with the message visible, at the opening size, the smallest size and a
    // larger size.
    for (const QSize size : {QSize(593, 545), QSize(1, 1), QSize(1000, 700)}) {
        resizeShown(&main, size);
        ZD_VERIFY_LAID_OUT(&main);
    }
}

void MainWindowTest::tabOrder() {
    // searches.opt gives the saved searches list one entry, "light", to choose.
    TwoBases s({{QStringLiteral("searches.opt"), lines({"light = weight<2"})}});
    MainWindow& main = s.windows->main();
    // Every control takes part, the thickness boxes and the saved searches' buttons too.
    chooseEntry(child<QComboBox>(&main, QStringLiteral("tip")), 20);
    chooseEntry(child<QComboBox>(&main, QStringLiteral("saved")), 0);
    showActive(main);

    // As the player reads the window: the top row, the pane, then each row under it left to right.
    const QStringList expected = {
        QStringLiteral("search"),      QStringLiteral("Lmin"),     QStringLiteral("Lmax"),
        QStringLiteral("StartSearch"), QStringLiteral("stat"),     QStringLiteral("statlist"),
        QStringLiteral("filelist"),    QStringLiteral("BitBtn3"),  QStringLiteral("BitBtn4"),
        QStringLiteral("tip"),         QStringLiteral("t1"),       QStringLiteral("t2"),
        QStringLiteral("t3"),          QStringLiteral("t4"),       QStringLiteral("t5"),
        QStringLiteral("t6"),          QStringLiteral("t7"),       QStringLiteral("t8"),
        QStringLiteral("query"),       QStringLiteral("saved"),    QStringLiteral("savequery"),
        QStringLiteral("deletequery"), QStringLiteral("Import"),   QStringLiteral("BitBtn1"),
        QStringLiteral("BitBtn2"),     QStringLiteral("tablebtn"), QStringLiteral("undo"),
        QStringLiteral("folder"),      QStringLiteral("help"),     QStringLiteral("about"),
        QStringLiteral("Output"),      QStringLiteral("search")};
    // Focus starts on the keyword field, and expected ends with it again. So 31 Tab presses must
    // visit the 31 other stops and come back to the start.
    child<QLineEdit>(&main, QStringLiteral("search"))->setFocus();
    QStringList visited;
    // Each pass records where focus is and then presses Tab, so visited[i] is the focus after i
    // presses.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        // The edit inside a drop-down list stands for the list.
        if (focus->objectName().isEmpty() && qobject_cast<QComboBox*>(focus->parentWidget()))
            focus = focus->parentWidget();
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

void MainWindowTest::typingIntoBaseSelectorSwitchesBaseAtEveryKeystroke() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    auto* bfile = child<QLabel>(&main, QStringLiteral("bfile"));
    // Clearing the edit from code leaves a.db and its count of 1 in place; only the keystrokes
    // below switch the base.
    filelist->lineEdit()->clear();
    QCOMPARE(statusOf(main), QStringLiteral("Всего описаний в базе: 1"));

    // Each pair is the text in the box after one more keystroke, and the status it must bring. The
    // partial names match no base, so "a" gives a count of 0, not a.db's 1; only the full "ab.db"
    // gives 2.
    const QList<QPair<QString, QString>> steps = {
        {QStringLiteral("a"), QStringLiteral("Всего описаний в базе: 0")},
        {QStringLiteral("ab"), QStringLiteral("Всего описаний в базе: 0")},
        {QStringLiteral("ab."), QStringLiteral("Всего описаний в базе: 0")},
        {QStringLiteral("ab.d"), QStringLiteral("Всего описаний в базе: 0")},
        {QStringLiteral("ab.db"), QStringLiteral("Всего описаний в базе: 2")},
    };
    for (const auto& [text, status] : steps) {
        // Only the newest letter is typed, because the earlier letters are already in the edit.
        typeText(filelist->lineEdit(), text.right(1));
        QCOMPARE(bfile->text(), text);
        // currentBase() is a std::string, so the expected text goes through toCp before the
        // comparison.
        QCOMPARE(main.currentBase(), toCp(text));
        QCOMPARE(statusOf(main), status);
    }
    // Backspace is an edit too.
    QTest::keyClick(filelist->lineEdit(), Qt::Key_Backspace);
    QCOMPARE(main.currentBase(), std::string("ab.d"));
    QCOMPARE(statusOf(main), QStringLiteral("Всего описаний в базе: 0"));
}

void MainWindowTest::choosingBaseSwitchesBase() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    auto* filelist = child<QComboBox>(&main, QStringLiteral("filelist"));
    QCOMPARE(filelist->currentText(), QStringLiteral("a.db"));
    // What a search found in one base goes when another base is chosen.
    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("StartSearch")), Qt::LeftButton);
    QVERIFY(!paneTexts(main.output()).isEmpty());

    // Entry 1 is ab.db; entry 0 is a.db.
    chooseEntry(filelist, 1);
    QCOMPARE(paneTexts(main.output()), QStringList());
    QCOMPARE(main.currentBase(), std::string("ab.db"));
    QCOMPARE(child<QLabel>(&main, QStringLiteral("bfile"))->text(), QStringLiteral("ab.db"));
    QCOMPARE(statusOf(main), QStringLiteral("Всего описаний в базе: 2"));

    // The keyboard's arrow keys choose as well.
    QTest::keyClick(filelist, Qt::Key_Up);
    QCOMPARE(main.currentBase(), std::string("a.db"));
    QCOMPARE(statusOf(main), QStringLiteral("Всего описаний в базе: 1"));
}

// Each row lists the statlist entries chosen in order and the text the parameter field must hold
// afterwards. Each choice adds the entry's key in double quotes, separated by a blank. For
// example, rows 0 and 8 on an empty field give "силу" "магию".
void MainWindowTest::statlistChoiceAppendsQuotedKey_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QString>("expected");
    QTest::newRow("сила then мана on an empty field")
        << QString() << QList<int>{0, 8} << QStringLiteral("\"силу\" \"магию\"");
    QTest::newRow("typed text stays in front")
        << QStringLiteral("abc") << QList<int>{12} << QStringLiteral("abc \"армор класс\"");
    // Choosing the same entry twice adds it twice; nothing removes repeats.
    QTest::newRow("the same parameter twice")
        << QString() << QList<int>{9, 9} << QStringLiteral("\"здоровье\" \"здоровье\"");
    // Row 19 is the last entry, which is why statlist's count is checked as 20 elsewhere.
    QTest::newRow("last row") << QString() << QList<int>{19} << QStringLiteral("\"save vs paralysis\"");
}

void MainWindowTest::statlistChoiceAppendsQuotedKey() {
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    QFETCH(QString, expected);
    TwoBases s;
    auto* stat = child<QLineEdit>(&s.windows->main(), QStringLiteral("stat"));
    auto* statlist = child<QComboBox>(&s.windows->main(), QStringLiteral("statlist"));
    // For rows with an empty typed value, nothing is typed and the field starts empty.
    typeText(stat, typed);
    for (int row : rows)
        chooseEntry(statlist, row);
    QCOMPARE(stat->text(), expected);
}

void MainWindowTest::typedParameterNameAppendsNothing() {
    TwoBases s;
    auto* stat = child<QLineEdit>(&s.windows->main(), QStringLiteral("stat"));
    auto* statlist = child<QComboBox>(&s.windows->main(), QStringLiteral("statlist"));
    // Typing a parameter's name into the list's edit and tabbing away adds nothing to the
    // parameter field, and the list keeps its 20 entries, with no new entry for the typed text.
    typeText(statlist->lineEdit(), QStringLiteral("сила"));
    QTest::keyClick(statlist->lineEdit(), Qt::Key_Tab);
    QCOMPARE(stat->text(), QString());
    QCOMPARE(statlist->count(), 20);
}

// The thickness boxes follow the exact text "тело" only: a capital letter or a trailing blank
// disables them just as another type does.
void MainWindowTest::thicknessBoxesFollowTypeText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("тело typed by hand") << QStringLiteral("тело") << true;
    QTest::newRow("capital letter") << QStringLiteral("Тело") << false;
    QTest::newRow("trailing blank") << QStringLiteral("тело ") << false;
    QTest::newRow("another type") << QStringLiteral("ноги") << false;
}

void MainWindowTest::thicknessBoxesFollowTypeText() {
    QFETCH(QString, typed);
    QFETCH(bool, enabled);
    ShownMain shown;
    MainWindow& main = *shown.main;
    auto* tip = child<QComboBox>(&main, QStringLiteral("tip"));
    auto* t1 = child<QCheckBox>(&main, QStringLiteral("t1"));
    auto* t8 = child<QCheckBox>(&main, QStringLiteral("t8"));

    // Choosing the row "тело" enables the boxes; a ticked box keeps its tick while disabled.
    chooseEntry(tip, 20);
    QCOMPARE(tip->currentText(), QStringLiteral("тело"));
    QVERIFY(t1->isEnabled() && t8->isEnabled());
    QTest::mouseClick(t1, Qt::LeftButton);
    QVERIFY(t1->isChecked());
    chooseEntry(tip, 0);
    QVERIFY(!t1->isEnabled() && !t8->isEnabled());
    QVERIFY(t1->isChecked());

    // The edit is cleared first, so the typed text replaces "любой" rather than being added to it.
    tip->lineEdit()->clear();
    typeText(tip->lineEdit(), typed);
    QCOMPARE(t1->isEnabled(), enabled);
    QCOMPARE(t8->isEnabled(), enabled);
    // Whether the boxes end up enabled or disabled, the tick set earlier is never lost.
    QVERIFY(t1->isChecked());
}

// Each row names a control in which Return must start a search.
void MainWindowTest::enterStartsSearch_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("keyword field") << QStringLiteral("search");
    QTest::newRow("lowest level") << QStringLiteral("Lmin");
    QTest::newRow("parameter field") << QStringLiteral("stat");
    QTest::newRow("type selector") << QStringLiteral("tip");
    QTest::newRow("parameter selector") << QStringLiteral("statlist");
    QTest::newRow("result pane") << QStringLiteral("Output");
    QTest::newRow("query line") << QStringLiteral("query");
    QTest::newRow("saved searches") << QStringLiteral("saved");
}

void MainWindowTest::enterStartsSearch() {
    QFETCH(QString, control);
    TwoBases s;
    MainWindow& main = s.windows->main();
    showActive(main);
    auto* target = child<QWidget>(&main, control);
    // In an editable combo box, the key goes to its line edit, because that is where focus sits
    // while the player types into it.
    if (auto* box = qobject_cast<QComboBox*>(target); box && box->isEditable()) target = box->lineEdit();
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
    // a.db holds one record, so the search finds 1, and the pane's first line is that record's
    // first line.
    QCOMPARE(statusOf(main), QStringLiteral("Поиск завершен. Найдено предметов: 1"));
    QCOMPARE(paneTexts(main.output()).constFirst(), QStringLiteral("Предмет 'меч'"));
    // Enter in a list does not add the text to the list.
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("tip"))->count(), 33);
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("statlist"))->count(), 20);
}

void MainWindowTest::helpFromButtonKeyAndAboutLink() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    showActive(main);

    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("help")), Qt::LeftButton);
    // The same help window is used for all three ways in, and it is hidden between them, so each
    // isVisible check proves that one way.
    zd::gui::HelpWindow* help = main.helpWindow();
    QVERIFY(help->isVisible());
    const QString document = help->browser()->toPlainText();
    // The help text must cover each of these topics; a missing topic is named in the failure
    // report.
    for (const char* topic : {"Заполнение базы из лога", "Поиск предметов", "Примечания к предметам",
                              "Правка базы", "Базы и их флаги"})
        QVERIFY2(document.contains(QString::fromUtf8(topic)), topic);
    help->hide();

    auto* search = child<QLineEdit>(&main, QStringLiteral("search"));
    search->setFocus();
    // F1 is pressed in an ordinary field, not on the help button, so the key works from anywhere
    // in the window.
    QTest::keyClick(search, Qt::Key_F1);
    QVERIFY(help->isVisible());
    help->hide();

    QTest::mouseClick(child<QPushButton>(&main, QStringLiteral("about")), Qt::LeftButton);
    QWidget& about = s.windows->about();
    QVERIFY(about.isVisible());
    auto* link = child<QLabel>(&about, QStringLiteral("helplink"));
    // The click lands on the centre of the label, where its link text sits.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    QVERIFY(help->isVisible());
}

void MainWindowTest::aboutWindow() {
    TwoBases s;
    QWidget& about = s.windows->about();
    // The about window exists before it is asked for, but it is not shown.
    QVERIFY(!about.isVisible());
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе..."));
    // An about box as large as its texts need, at least its old size; nothing cut off.
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    // Equal minimum and maximum sizes mean the player cannot resize the box.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QVERIFY(about.width() >= 261 && about.height() >= 150);
    ZD_VERIFY_LAID_OUT(&about);
    auto* title = child<QLabel>(&about, QStringLiteral("title"));
    QCOMPARE(title->text(), QStringLiteral("ZiruDere v2.5"));
    QVERIFY(title->font().bold());
    QVERIFY(!child<QLabel>(&about, QStringLiteral("Image1"))->pixmap().isNull());
}

void MainWindowTest::minimiseGoesToTrayAndClickRestores_data() {
    QTest::addColumn<int>("reason");
    // The left-button and right-button activation reasons must both bring the window back.
    QTest::newRow("left button") << int(QSystemTrayIcon::Trigger);
    QTest::newRow("right button") << int(QSystemTrayIcon::Context);
}

void MainWindowTest::minimiseGoesToTrayAndClickRestores() {
    QFETCH(int, reason);
    TwoBases s;
    MainWindow& main = s.windows->main();
    // Tray support is forced on here, so the test runs whether or not the desktop has a tray;
    // minimiseWithDesktopTray covers a real tray.
    main.setTrayAvailable(true);
    showActive(main);
    // While the window is shown, the tray icon is hidden.
    QVERIFY(!main.trayIcon()->isVisible());
    // Maximised when it goes to the tray: it comes back maximised.
    const int openingWidth = main.width();
    main.showMaximized();
    QTRY_VERIFY(main.isMaximized() && main.width() > openingWidth);
    // The maximised geometry is kept to compare with the window after it is restored from the
    // tray.
    const QRect place = main.geometry();

    main.showMinimized();
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(main.trayIcon()->isVisible());

    // The activated signal is emitted directly, in place of a real click on the tray icon.
    emit main.trayIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));
    // This is checked at once, with no wait, so the window must be shown again within the handling
    // of the activated signal.
    QVERIFY(main.isVisible());
    QVERIFY(!(main.windowState() & Qt::WindowMinimized));
    QVERIFY(main.isMaximized());
    // This one retries, because the window system may settle the restored geometry after the
    // window is shown.
    QTRY_COMPARE(main.geometry(), place);
    QVERIFY(!main.trayIcon()->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(&main));
}

void MainWindowTest::minimiseWithoutTrayMinimises() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    main.setTrayAvailable(false);
    showActive(main);
    main.showMinimized();
    // Without a tray, the window is only minimised: it stays visible to Qt, and no tray icon
    // appears.
    QTRY_VERIFY(main.windowState() & Qt::WindowMinimized);
    QVERIFY(main.isVisible());
    QVERIFY(!main.trayIcon()->isVisible());
}

void MainWindowTest::minimiseWithDesktopTray() {
    // No setTrayAvailable call is made here, so the window uses the desktop's real tray; the test
    // is skipped where there is none.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("this desktop has no system tray");
    TwoBases s;
    MainWindow& main = s.windows->main();
    showActive(main);
    main.showMinimized();
    QTRY_VERIFY(!main.isVisible());
    QVERIFY(main.trayIcon()->isVisible());
    emit main.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QVERIFY(main.isVisible());
    QVERIFY(!main.trayIcon()->isVisible());
}

void MainWindowTest::droppedLogOpensImportWindow() {
    // A log file in the folder, so that the dropped URL points to a real file.
    TwoBases s({{QStringLiteral("game.log"), "log"}});
    MainWindow& main = s.windows->main();
    showActive(main);

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(s.folder.filePath(QStringLiteral("game.log")))});
    const QPointF where(300, 200);
    // The enter event must be accepted, which shows that the window takes drags carrying a file
    // URL.
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(where, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main, &drop);

    // The drop opens the import window with the dropped file's full path already in its path
    // field.
    QWidget& import = s.windows->import();
    QVERIFY(import.isVisible());
    QCOMPARE(child<QLineEdit>(&import, QStringLiteral("path"))->text(),
             s.folder.filePath(QStringLiteral("game.log")));
    QCOMPARE(child<QLabel>(&import, QStringLiteral("status"))->text(),
             QStringLiteral("Введите в строке полный путь до файла и нажмите кнопку \"Импорт\""));

    // A drop without a file is refused.
    QMimeData text;
    text.setText(QStringLiteral("Предмет"));
    QDragEnterEvent refused(where.toPoint(), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // The event is set unaccepted before it is sent, so isAccepted afterwards reflects only what
    // the window did with a drop that carries text and no file.
    refused.setAccepted(false);
    QApplication::sendEvent(&main, &refused);
    QVERIFY(!refused.isAccepted());
}

void MainWindowTest::closingEndsProgram() {
    TwoBases s;
    MainWindow& main = s.windows->main();
    main.show();
    // The spy is created before close(), so it counts the one closed signal that the close must
    // emit.
    QSignalSpy closed(&main, &MainWindow::closed);
    QVERIFY(main.close());
    QCOMPARE(closed.count(), 1);
}

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
