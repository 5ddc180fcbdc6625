// SPDX-License-Identifier: GPL-3.0-or-later
// The base window: creating a base with its flags, the flags form, renaming the current base with
// every effect on the options, the files and the main window, and the refusals.

#include "GuiTestSupport.h"

#include "gui/bases/BaseWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace zd::test;
using zd::gui::BaseWindow;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// The order of these boxes is the order of a base's flag digits: ticking runchk and skinchk
// (indexes 0 and 2) saves "10100", and a.db's "10000" shows runchk ticked.
const char* const kBoxes[] = {"runchk", "upchk", "skinchk", "znakchk", "musorchk"};

struct BaseSetup : FolderWindows {
    BaseWindow* window = nullptr;
    MainWindow* main = nullptr;

    // a.db (the default, flags 10000, two records) and c.db (flags given).
    explicit BaseSetup(const std::string& cFlagsLine = "c.db = 00000")
        : FolderWindows(
              lines({"imppath = /logs/", "defbase = a.db", "a.db = 10000", cFlagsLine, "clearlines = 0"}),
              {{QStringLiteral("a.db"), swordAndShield()}, {QStringLiteral("c.db"), ""}}) {
        // Both pointers are taken once here from the window set and used by every helper below.
        window = &windows->bases();
        main = &windows->main();
    }
    // The same field holds the new file's name in the creation form and the current base's name in
    // the flags form.
    QLineEdit* name() const { return child<QLineEdit>(window, QStringLiteral("newfname")); }
    QCheckBox* box(const char* objectName) const {
        return child<QCheckBox>(window, QString::fromLatin1(objectName));
    }
    // entries() lists the main window's drop-down in its shown order, which the tests compare with
    // the expected sorting and placing of base names.
    QComboBox* filelist() const { return child<QComboBox>(main, QStringLiteral("filelist")); }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < filelist()->count(); ++i)
            out << filelist()->itemText(i);
        return out;
    }
    // The options are read back from the disk on each call, so a test can compare a copy taken
    // before an action with the file after it and catch any write.
    QStringList options() const { return fileLines(folder.read(QStringLiteral("base.opt"))); }
    // The button is looked up anew on each click; through child, a missing name stops the test at
    // once.
    void click(QWidget* parent, const char* button) const {
        QTest::mouseClick(child<QPushButton>(parent, QString::fromLatin1(button)), Qt::LeftButton);
    }
    // The field is cleared first because the creation form opens with ".db" already in it; typing
    // key by key then goes through the same input as a player's.
    void setName(const QString& text) const {
        name()->clear();
        typeText(name(), text);
    }
};

} // namespace

// Each slot is one case, run by QTEST_MAIN in declaration order; a slot ending in _data supplies
// the rows of the slot of the same name.
class BaseWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void createBaseWithFlags();
    void createBaseAsDefault();
    void createRefusals_data();
    void createRefusals();
    void flagsForm_data();
    void flagsForm();
    void flagsOfBaseWithoutOptionsLineSaved();
    void renameCurrentBase_data();
    void renameCurrentBase();
    void renameOfUnlistedBaseAddsEntry();
    void renameRefused();
    void failureShowsItsCause();
};

// Both buttons stand in the same place: the creation form shows only newbtn and the flags form
// only editbtn, as createBaseWithFlags and flagsForm check.
void BaseWindowTest::controls() {
    BaseSetup s;
    QCOMPARE(s.window->objectName(), QStringLiteral("newbasefrm"));
    QCOMPARE(s.window->size(), QSize(202, 154));
    QCOMPARE(child<QGroupBox>(s.window, QStringLiteral("GroupBox1"))->title(),
             QStringLiteral("Добавлять в базу:"));
    const QStringList texts = {QStringLiteral("Рунное"), QStringLiteral("Апнутое"),
                               QStringLiteral("Шкуры/кожи"), QStringLiteral("Знаки"),
                               QStringLiteral("Мусор")};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(s.box(kBoxes[i])->text(), texts[i]);
    QCOMPARE(s.box("defbasechk")->text(), QStringLiteral("Сделать базой по умолчанию"));
    auto* create = child<QPushButton>(s.window, QStringLiteral("newbtn"));
    auto* edit = child<QPushButton>(s.window, QStringLiteral("editbtn"));
    QCOMPARE(create->text(), QStringLiteral("Создать"));
    QCOMPARE(edit->text(), QStringLiteral("Изменить"));
    QCOMPARE(create->geometry(), edit->geometry());
    QVERIFY(!create->isDefault() && !edit->isDefault());
}

// BitBtn4 opens the form in creation mode; the new base is an empty file, gets its flags line and
// a sorted entry, while the default base, the current base and the status line stay as they were.
void BaseWindowTest::createBaseWithFlags() {
    BaseSetup s;
    const QString statusBefore = s.mainStatus();
    s.click(s.main, "BitBtn4");
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Создание новой базы"));
    QCOMPARE(s.name()->text(), QStringLiteral(".db"));
    QVERIFY(!child<QPushButton>(s.window, QStringLiteral("newbtn"))->isHidden());
    QVERIFY(child<QPushButton>(s.window, QStringLiteral("editbtn"))->isHidden());

    s.setName(QStringLiteral("b.db"));
    QTest::mouseClick(s.box("runchk"), Qt::LeftButton);
    QTest::mouseClick(s.box("skinchk"), Qt::LeftButton);
    // The answerer is made before the click so that any box the click opens is caught; with no
    // answers expected, an empty seen() proves that none opened.
    ModalAnswerer answerer;
    s.click(s.window, "newbtn");

    QCOMPARE(answerer.seen().size(), 0);
    QVERIFY(s.folder.exists(QStringLiteral("b.db")));
    QCOMPARE(s.folder.read(QStringLiteral("b.db")), std::string());
    QVERIFY(s.options().contains(QStringLiteral("b.db = 10100")));
    QVERIFY(s.options().contains(QStringLiteral("defbase = a.db")));
    QCOMPARE(s.entries(),
             QStringList({QStringLiteral("a.db"), QStringLiteral("b.db"), QStringLiteral("c.db")}));
    // The current base and its selection stay.
    QCOMPARE(s.filelist()->currentText(), QStringLiteral("a.db"));
    QCOMPARE(s.main->currentBase(), std::string("a.db"));
    QCOMPARE(s.mainStatus(), statusBefore);
    QVERIFY(!s.window->isVisible());
}

// With the default box ticked, the new base becomes defbase as well, and with no flag box ticked
// its flags line reads 00000.
void BaseWindowTest::createBaseAsDefault() {
    BaseSetup s;
    s.click(s.main, "BitBtn4");
    s.setName(QStringLiteral("0.db"));
    QTest::mouseClick(s.box("defbasechk"), Qt::LeftButton);
    s.click(s.window, "newbtn");
    QVERIFY(s.options().contains(QStringLiteral("0.db = 00000")));
    // The defbase line is expected with a space after the name, unlike the "defbase = a.db" the
    // setup wrote; renameCurrentBase expects the same.
    QVERIFY(s.options().contains(QStringLiteral("defbase = 0.db ")));
    // Sorted before every other name, whatever the case.
    QCOMPARE(s.entries().constFirst(), QStringLiteral("0.db"));
}

// Each row is one name refused before any file is made: the untouched ".db", a name already in the
// folder, and an arrow that Windows-1251 cannot hold.
void BaseWindowTest::createRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("the opener's text left as it is")
        << QStringLiteral(".db") << QStringLiteral("Введите имя файла!");
    QTest::newRow("a file of that name exists")
        << QStringLiteral("c.db") << QStringLiteral("Такой файл уже существует!");
    QTest::newRow("a character the code page lacks")
        << QStringLiteral("→.db")
        << QStringLiteral("Имя файла содержит символы, которых нет в кодировке Windows-1251.");
}

// A refusal is one message box titled Ошибка with no icon, answered with OK; remaining() at zero
// proves it opened, and the form stays open with the typed name while the options and the list
// stay unchanged.
void BaseWindowTest::createRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    BaseSetup s;
    const QStringList optionsBefore = s.options();
    s.click(s.main, "BitBtn4");
    s.setName(typed);
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    s.click(s.window, "newbtn");

    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(answerer.seen().at(0).icon, int(QMessageBox::NoIcon));
    QCOMPARE(answerer.seen().at(0).text, message);
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.name()->text(), typed);
    QCOMPARE(s.options(), optionsBefore);
    QCOMPARE(s.entries(), QStringList({QStringLiteral("a.db"), QStringLiteral("c.db")}));
}

// The message expected is the creation failure, not "Такой файл уже существует!", so a folder
// under the name gets past the existing-file check and fails only when the file is made.
void BaseWindowTest::failureShowsItsCause() {
    BaseSetup s;
    // A folder stands under the name: the file cannot be made, and the system says why.
    QVERIFY(QDir(s.folder.path()).mkdir(QStringLiteral("d.db")));
    const QStringList optionsBefore = s.options();
    s.click(s.main, "BitBtn4");
    s.setName(QStringLiteral("d.db"));
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    s.click(s.window, "newbtn");

    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Не удалось создать файл d.db"));
    QCOMPARE(answerer.seen().at(0).informative, QStringLiteral("Причина: это папка, а не файл."));
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.options(), optionsBefore);
}

// The rows trace how a flags value is read: "1" of one character ticks only runchk; in "2x11y"
// only the positions holding '1' count, giving 00110; and the default base shows its default box
// ticked.
void BaseWindowTest::flagsForm_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("cLine");
    QTest::addColumn<QString>("checked"); // "1" for each ticked box, runchk first
    QTest::addColumn<bool>("isDefault");
    QTest::newRow("the default base")
        << QStringLiteral("a.db") << QByteArray("c.db = 00000") << QStringLiteral("10000") << true;
    QTest::newRow("a value of one character")
        << QStringLiteral("c.db") << QByteArray("c.db = 1") << QStringLiteral("10000") << false;
    QTest::newRow("every other flag")
        << QStringLiteral("c.db") << QByteArray("c.db = 01010") << QStringLiteral("01010") << false;
    QTest::newRow("characters other than 1 leave boxes unticked")
        << QStringLiteral("c.db") << QByteArray("c.db = 2x11y") << QStringLiteral("00110") << false;
}

// The creation form is opened first with musorchk and defbasechk ticked; opening the flags form
// afterwards must show only the stored flags of the chosen base.
void BaseWindowTest::flagsForm() {
    QFETCH(QString, base);
    QFETCH(QByteArray, cLine);
    QFETCH(QString, checked);
    QFETCH(bool, isDefault);
    BaseSetup s(cLine.toStdString());
    // The form shows the base that is current when it opens; a ticked box of an earlier opening
    // does not stay.
    s.click(s.main, "BitBtn4");
    QTest::mouseClick(s.box("musorchk"), Qt::LeftButton);
    QTest::mouseClick(s.box("defbasechk"), Qt::LeftButton);
    chooseEntry(s.filelist(), s.filelist()->findText(base));
    // BitBtn3 opens the flags form on whichever base is current in the main window.
    s.click(s.main, "BitBtn3");

    QVERIFY(s.window->isVisible());
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Флаги базы"));
    QCOMPARE(s.name()->text(), base);
    QVERIFY(child<QPushButton>(s.window, QStringLiteral("newbtn"))->isHidden());
    QVERIFY(!child<QPushButton>(s.window, QStringLiteral("editbtn"))->isHidden());
    QString shown;
    for (const char* name : kBoxes)
        shown += s.box(name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(shown, checked);
    QCOMPARE(s.box("defbasechk")->isChecked(), isDefault);
    // For the default base the default box is ticked and locked, so the form cannot take the
    // default away from it.
    QCOMPARE(s.box("defbasechk")->isEnabled(), !isDefault);
}

// base.opt is rewritten after the windows started, leaving neither base a flags line; saving
// c.db's flags with nothing ticked must then append "c.db = 00000" as the last line and leave
// defbase, the list, the current base and the status line alone.
void BaseWindowTest::flagsOfBaseWithoutOptionsLineSaved() {
    BaseSetup s;
    s.folder.write(QStringLiteral("base.opt"),
                   lines({"imppath = /logs/", "defbase = a.db", "clearlines = 0"}));
    chooseEntry(s.filelist(), 1);
    QCOMPARE(s.main->currentBase(), std::string("c.db"));
    s.click(s.main, "BitBtn3");
    for (const char* name : kBoxes)
        QVERIFY(!s.box(name)->isChecked());
    QVERIFY(!s.box("defbasechk")->isChecked());
    QVERIFY(s.box("defbasechk")->isEnabled());
    const QString statusBefore = s.mainStatus();
    s.click(s.window, "editbtn");

    QCOMPARE(s.options().constLast(), QStringLiteral("c.db = 00000"));
    QVERIFY(s.options().contains(QStringLiteral("defbase = a.db")));
    QVERIFY(!s.window->isVisible());
    QCOMPARE(s.entries(), QStringList({QStringLiteral("a.db"), QStringLiteral("c.db")}));
    QCOMPARE(s.main->currentBase(), std::string("c.db"));
    QCOMPARE(s.mainStatus(), statusBefore);
}

// The renamed entry keeps the old entry's place rather than being sorted again: z.db stays first,
// before c.db.
void BaseWindowTest::renameCurrentBase_data() {
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("a.db to b.db") << QStringLiteral("b.db")
                                  << QStringList({QStringLiteral("b.db"), QStringLiteral("c.db")});
    QTest::newRow("a.db to z.db keeps the old entry's place")
        << QStringLiteral("z.db") << QStringList({QStringLiteral("z.db"), QStringLiteral("c.db")});
}

// a.db is current and default with 10000; ticking znakchk (index 3) makes 10010. The rename must
// drop every line starting with a.db, move the defbase line to the new name, move the file byte
// for byte, and select the new entry at index 0.
void BaseWindowTest::renameCurrentBase() {
    QFETCH(QString, newName);
    QFETCH(QStringList, entries);
    BaseSetup s;
    const std::string records = s.folder.read(QStringLiteral("a.db"));
    const QString statusBefore = s.mainStatus();
    s.click(s.main, "BitBtn3");
    QVERIFY(s.box("runchk")->isChecked());
    QTest::mouseClick(s.box("znakchk"), Qt::LeftButton);
    s.setName(newName);
    s.click(s.window, "editbtn");

    const QStringList options = s.options();
    for (const QString& line : options)
        QVERIFY2(!line.startsWith(QStringLiteral("a.db")), qPrintable(line));
    QVERIFY(options.contains(newName + QStringLiteral(" = 10010")));
    QVERIFY(options.contains(QStringLiteral("defbase = ") + newName + QLatin1Char(' ')));
    QVERIFY(!s.folder.exists(QStringLiteral("a.db")));
    QCOMPARE(s.folder.read(newName), records);
    QCOMPARE(s.entries(), entries);
    QCOMPARE(s.filelist()->currentIndex(), 0);
    QCOMPARE(s.filelist()->currentText(), newName);
    // currentBase holds the name in the code page, so it is compared with the converted text.
    QCOMPARE(s.main->currentBase(), toCp(newName));
    QCOMPARE(child<QLabel>(s.main, QStringLiteral("bfile"))->text(), newName);
    // Selecting the renamed entry is no choice of the player's: the status line keeps its text.
    QCOMPARE(s.mainStatus(), statusBefore);
    QVERIFY(!s.window->isVisible());
}

// A file not in the list is made current by typing its name into the drop-down's field; renaming
// it to b.db then adds a sorted entry between a.db and c.db and selects it.
void BaseWindowTest::renameOfUnlistedBaseAddsEntry() {
    BaseSetup s;
    s.folder.write(QStringLiteral("x.db.old"), swordAndShield());
    s.filelist()->lineEdit()->clear();
    typeText(s.filelist()->lineEdit(), QStringLiteral("x.db.old"));
    // The status counts the two records of swordAndShield, which shows that the typed file was
    // loaded before the rename.
    QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: 2"));
    s.click(s.main, "BitBtn3");
    s.setName(QStringLiteral("b.db"));
    s.click(s.window, "editbtn");

    QCOMPARE(s.entries(),
             QStringList({QStringLiteral("a.db"), QStringLiteral("b.db"), QStringLiteral("c.db")}));
    QCOMPARE(s.filelist()->currentIndex(), 1);
    QCOMPARE(s.main->currentBase(), std::string("b.db"));
    QCOMPARE(s.folder.read(QStringLiteral("b.db")), swordAndShield());
}

// A rename onto an existing c.db is refused with one box, and neither file, the options nor the
// current base changes; c.db stays empty.
void BaseWindowTest::renameRefused() {
    BaseSetup s;
    const std::string records = s.folder.read(QStringLiteral("a.db"));
    const QStringList optionsBefore = s.options();
    s.click(s.main, "BitBtn3");
    s.setName(QStringLiteral("c.db"));
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    s.click(s.window, "editbtn");

    QCOMPARE(answerer.seen().size(), 1);
    QCOMPARE(answerer.seen().at(0).title, QStringLiteral("Ошибка"));
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Такой файл уже существует!"));
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.folder.read(QStringLiteral("a.db")), records);
    QCOMPARE(s.folder.read(QStringLiteral("c.db")), std::string());
    QCOMPARE(s.options(), optionsBefore);
    QCOMPARE(s.main->currentBase(), std::string("a.db"));
}

QTEST_MAIN(BaseWindowTest)
#include "tst_basewindow.moc"
