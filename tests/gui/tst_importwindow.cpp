// SPDX-License-Identifier: GPL-3.0-or-later
// The import window: its opening, an import through it with both status lines and the base file,
// the refusals, the browse button and a dropped log.

#include "GuiTestSupport.h"

#include "gui/import/ImportWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>

using namespace zd::test;
using zd::gui::ImportWindow;
using zd::gui::MainWindow;
using zd::gui::WindowSet;

namespace {

// Status text shown when the window is opened from the main window and after a log is dropped on
// it.
const QString kPrompt = QStringLiteral("Введите в строке полный путь до файла и нажмите кнопку \"Импорт\"");

// Two items worth keeping, a book that no base keeps, and game output around them.
std::string gameLog() {
    // The log is Windows-1251 bytes, as logEncodingDetectedOrChosen converts it to UTF-8 with
    // cp1251ToUtf8; an empty line ends each identification, and a correct import adds 2 items, the
    // sword and the shield, leaving out the prompt line and the book.
    return lines({W("< 100H 100M > смотреть").str(),
                  "",
                  W("Предмет 'меч длинный'").str(),
                  W(" это оружие, эту вещь можно взять в правую руку.").str(),
                  W("Особые свойства: нет").str(),
                  W("Вес: 10, стоимость: 100, уровень: 5.").str(),
                  W("Прочность: 50.").str(),
                  W("ИзменЯет хитролл на 1.").str(),
                  "",
                  W("Предмет 'книга старая'").str(),
                  W(" это книга, эту вещь можно взять.").str(),
                  W("Особые свойства: нет").str(),
                  W("Вес: 1, стоимость: 1, уровень: 1.").str(),
                  W("Прочность: 5.").str(),
                  W("Хранение стоит 1 монету.").str(),
                  "",
                  W("Предмет 'щит круглый'").str(),
                  W(" это броня, эту вещь можно одеть в качестве щита.").str(),
                  W("Особые свойства: нет").str(),
                  W("Вес: 5, стоимость: 50, уровень: 3.").str(),
                  W("Прочность: 40.").str(),
                  W("ИзменЯет армор класс на -2.").str(),
                  ""});
}

// Members are destroyed in reverse order, so the windows go before the folder they work in; window
// points into the WindowSet and lives only as long as it.
struct ImportSetup {
    Folder folder;
    std::unique_ptr<WindowSet> windows;
    ImportWindow* window = nullptr;

    // The options and the empty base are written before the WindowSet is built over the folder's
    // workspace.
    ImportSetup() {
        folder.write(QStringLiteral("intro"), "intro");
        // imppath gives the /var/logs/ that the path field shows on opening; defbase names
        // items.db, the base the imports fill.
        folder.write(QStringLiteral("base.opt"), lines({"imppath = /var/logs/", "defbase = items.db",
                                                        "items.db = 00000", "clearlines = 0"}));
        folder.write(QStringLiteral("items.db"), "");
        windows = std::make_unique<WindowSet>(folder.workspace());
        window = &windows->import();
    }
    // The helpers find the window's controls by object name; mainStatus reads the main window's
    // status line, which shows the count of items in the base.
    QLineEdit* path() const { return child<QLineEdit>(window, QStringLiteral("path")); }
    QString status() const { return child<QLabel>(window, QStringLiteral("status"))->text(); }
    QString mainStatus() const { return child<QLabel>(&windows->main(), QStringLiteral("status"))->text(); }
    // Clicking the main window's Import button is how the tests open the import window; opening
    // shows the prompt and fills the path from imppath.
    void openFromMain() const {
        QTest::mouseClick(child<QPushButton>(&windows->main(), QStringLiteral("Import")), Qt::LeftButton);
    }
};

} // namespace

class ImportWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controls();
    void windowResizes();
    void lastTenLogsListed();
    void openingShowsPromptAndLastLogFolder();
    void importThroughWindow_data();
    void importThroughWindow();
    void missingLogChangesNothing();
    void firstImportMakesTheBaseAndListsIt();
    void pathOutsideCodePageIsRefused();
    void browseFillsPath();
    void droppedLogFillsPath();
    void logEncodingDetectedOrChosen();
};

// Before it is opened the window is hidden and its status empty; the Import button is the window's
// default button.
void ImportWindowTest::controls() {
    ImportSetup s;
    QCOMPARE(s.window->windowTitle(), QStringLiteral("Заполнение базы"));
    QVERIFY(!s.window->isVisible());
    QCOMPARE(s.path()->toolTip(), QStringLiteral("Введите в этой строке полный путь до файла."));
    auto* button = child<QPushButton>(s.window, QStringLiteral("stimport"));
    QCOMPARE(button->text(), QStringLiteral("Импорт"));
    QCOMPARE(button->toolTip(),
             QStringLiteral("Нажмите это кнопку, когда введете путь, для начала заполнения базы."));
    QVERIFY(button->isDefault());
    QCOMPARE(s.status(), QString());
}

// The window opens at 441 pixels wide; made 900 wide, the path field takes all 459 pixels gained,
// so its width must be pathWidth + 459.
void ImportWindowTest::windowResizes() {
    ImportSetup s;
    s.openFromMain();
    QVERIFY(QTest::qWaitForWindowExposed(s.window));
    // Its old width, and as high as its prompt needs.
    QCOMPARE(s.window->width(), 441);
    QVERIFY(s.window->height() >= 104);
    QVERIFY(s.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    ZD_VERIFY_LAID_OUT(s.window);
    // Wider, the path field takes the room; as narrow as it goes, nothing is cut off.
    const int pathWidth = s.path()->width();
    resizeShown(s.window, QSize(900, 300));
    ZD_VERIFY_LAID_OUT(s.window);
    QCOMPARE(s.path()->width(), pathWidth + 900 - 441);
    resizeShown(s.window, QSize(1, 1));
    ZD_VERIFY_LAID_OUT(s.window);

    // A report of several lines: the window grows to show it whole.
    resizeShown(s.window, QSize(441, 104));
    // One click imports whatever the field holds from opening, then a path with ☺, which
    // Windows-1251 lacks, is refused, and the layout must still fit the status.
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    s.path()->setText(QStringLiteral("путь с буквами ☺ не из кодовой страницы"));
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Путь содержит символы, которых нет в кодировке Windows-1251."));
    ZD_VERIFY_LAID_OUT(s.window);
}

// Twelve logs are imported one by one; the combo keeps only the ten newest, newest first, so logs
// 0 and 1 fall off the end.
void ImportWindowTest::lastTenLogsListed() {
    ImportSetup s;
    auto* recent = child<QComboBox>(s.window, QStringLiteral("recentlogs"));
    auto listed = [recent] {
        QStringList entries;
        for (int i = 0; i < recent->count(); ++i)
            entries << recent->itemText(i);
        return entries;
    };
    // importLog sets the path and clicks Import, so each call adds one entry only if the file is
    // read.
    auto importLog = [&s](const QString& path) {
        s.path()->setText(path);
        QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    };
    s.openFromMain();
    QCOMPARE(listed(), QStringList());
    QStringList logs;
    for (int i = 0; i < 12; ++i) {
        logs << s.folder.filePath(QStringLiteral("game%1.log").arg(i));
        s.folder.write(QStringLiteral("game%1.log").arg(i), gameLog());
    }
    importLog(logs[0]);
    importLog(logs[1]);
    // Newest first; the path field keeps what it holds.
    QCOMPARE(listed(), (QStringList{logs[1], logs[0]}));
    QCOMPARE(s.path()->text(), logs[1]);
    // A log imported again moves to the top; a log not read does not join.
    importLog(logs[0]);
    // nolog.txt is never written, so this import fails and the list stays logs[0], logs[1].
    importLog(s.folder.filePath(QStringLiteral("nolog.txt")));
    QCOMPARE(listed(), (QStringList{logs[0], logs[1]}));
    // Logs 2 to 11 push out 1 and then 0, leaving ten entries, logs[11] down to logs[2].
    for (int i = 2; i < 12; ++i)
        importLog(logs[i]);
    QStringList newest;
    for (int i = 11; i >= 2; --i)
        newest << logs[i];
    QCOMPARE(listed(), newest);

    // Picking one from the list puts it in the path field.
    chooseEntry(recent, 3);
    // Index 3 counts from the top: logs[11], logs[10], logs[9], then logs[8].
    QCOMPARE(s.path()->text(), logs[8]);

    // Kept for the player: the next start lists them too, whatever the working folder.
    ImportSetup again;
    // The second setup builds its own Folder and WindowSet and still sees the ten entries; its
    // path field shows its own imppath, /var/logs/, not the last log imported.
    again.openFromMain();
    auto* recentAgain = child<QComboBox>(again.window, QStringLiteral("recentlogs"));
    QCOMPARE(recentAgain->count(), 10);
    QCOMPARE(recentAgain->itemText(0), logs[11]);
    QCOMPARE(again.path()->text(), QStringLiteral("/var/logs/"));
}

void ImportWindowTest::openingShowsPromptAndLastLogFolder() {
    ImportSetup s;
    s.openFromMain();
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.status(), kPrompt);
    QCOMPARE(s.path()->text(), QStringLiteral("/var/logs/"));

    // Without the key the field is empty.
    s.folder.write(QStringLiteral("base.opt"), lines({"defbase = items.db", "clearlines = 0"}));
    // base.opt was rewritten while the WindowSet lives, and this opening shows the empty field, so
    // imppath is read again at each opening rather than once at start.
    s.openFromMain();
    QCOMPARE(s.path()->text(), QString());
}

// Two rows run importThroughWindow twice, once through the Import button and once through Return
// in the path field; both must give the same results.
void ImportWindowTest::importThroughWindow_data() {
    QTest::addColumn<bool>("pressEnter");
    QTest::newRow("button clicked") << false;
    QTest::newRow("Enter in the path field") << true;
}

// The window must be active for the key click to reach the path field, and the field is cleared
// first because opening fills it with /var/logs/.
void ImportWindowTest::importThroughWindow() {
    QFETCH(bool, pressEnter);
    ImportSetup s;
    s.folder.write(QStringLiteral("game.log"), gameLog());
    s.openFromMain();
    s.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.window));
    s.path()->clear();
    typeText(s.path(), s.folder.filePath(QStringLiteral("game.log")));
    // run repeats the same route for each import below, so the row's choice covers all three
    // imports.
    auto run = [&] {
        if (pressEnter)
            QTest::keyClick(s.path(), Qt::Key_Return);
        else
            QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    };
    run();

    // Two items: the book is not kept, and the base stores each item's lines without the blank
    // line, ending each with a <<--VORN-->> line.
    QCOMPARE(s.status(), QStringLiteral("Обновление базы завершено. Добавлено предметов: 2"));
    QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: 2"));
    QCOMPARE(
        fileLines(s.folder.read(QStringLiteral("items.db"))),
        QStringList({QStringLiteral("Предмет 'меч длинный'"),
                     QStringLiteral(" это оружие, эту вещь можно взять в правую руку."),
                     QStringLiteral("Особые свойства: нет"),
                     QStringLiteral("Вес: 10, стоимость: 100, уровень: 5."), QStringLiteral("Прочность: 50."),
                     QStringLiteral("ИзменЯет хитролл на 1."), QStringLiteral("<<--VORN-->>"),
                     QStringLiteral("Предмет 'щит круглый'"),
                     QStringLiteral(" это броня, эту вещь можно одеть в качестве щита."),
                     QStringLiteral("Особые свойства: нет"),
                     QStringLiteral("Вес: 5, стоимость: 50, уровень: 3."), QStringLiteral("Прочность: 40."),
                     QStringLiteral("ИзменЯет армор класс на -2."), QStringLiteral("<<--VORN-->>")}));
    // The log's folder replaces the old value in its line.
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("base.opt"))).constFirst(),
             QStringLiteral("imppath = ") + s.folder.path() + QStringLiteral("/ "));
    // The progress bar ends at 1000 after a finished import, and the window stays open for the
    // next.
    QCOMPARE(child<QProgressBar>(s.window, QStringLiteral("progress"))->value(), 1000);
    QVERIFY(s.window->isVisible());

    // The same log again adds nothing.
    run();
    // Both lines report nothing new: the base still holds 2 descriptions, so items already in it
    // are recognized and skipped.
    QCOMPARE(s.status(), QStringLiteral("Обновление базы завершено. Добавлено предметов: 0"));
    QCOMPARE(s.mainStatus(), QStringLiteral("Всего описаний в базе: 2"));

    // The sword identified again with a better hitroll is kept as its version, and said so.
    std::string again = gameLog();
    // Only the sword's hitroll line changes, from 1 to 3, so the third run sees the sword with one
    // line different.
    const std::string hitroll = W("ИзменЯет хитролл на 1.").str();
    again.replace(again.find(hitroll), hitroll.size(), W("ИзменЯет хитролл на 3.").str());
    s.folder.write(QStringLiteral("game.log"), again);
    run();
    // Nothing is added to the base; the changed sword goes to items.db.versions, where index 5 is
    // its sixth line: name, type, special properties, weight, durability, hitroll.
    QCOMPARE(s.status(),
             QStringLiteral("Обновление базы завершено. Добавлено предметов: 0\nНовых версий: 1"));
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db.versions"))).at(5),
             QStringLiteral("ИзменЯет хитролл на 3."));
}

// The main window's base list is empty at first; after the import the status names the created
// base before the count, and the list holds items.db and selects it.
void ImportWindowTest::firstImportMakesTheBaseAndListsIt() {
    // A new player's folder: the default base does not exist until the first import makes it.
    Folder folder;
    folder.write(QStringLiteral("intro"), "intro");
    folder.write(QStringLiteral("base.opt"), lines({"defbase = items.db", "clearlines = 0"}));
    folder.write(QStringLiteral("game.log"), gameLog());
    WindowSet windows(folder.workspace());
    auto* files = child<QComboBox>(&windows.main(), QStringLiteral("filelist"));
    QCOMPARE(files->count(), 0);
    QTest::mouseClick(child<QPushButton>(&windows.main(), QStringLiteral("Import")), Qt::LeftButton);
    auto* path = child<QLineEdit>(&windows.import(), QStringLiteral("path"));
    path->clear();
    typeText(path, folder.filePath(QStringLiteral("game.log")));
    QTest::mouseClick(child<QPushButton>(&windows.import(), QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(
        child<QLabel>(&windows.import(), QStringLiteral("status"))->text(),
        QStringLiteral("Создана новая база items.db.\nОбновление базы завершено. Добавлено предметов: 2"));
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->itemText(0), QStringLiteral("items.db"));
    QCOMPARE(files->currentText(), QStringLiteral("items.db"));
}

void ImportWindowTest::missingLogChangesNothing() {
    ImportSetup s;
    s.openFromMain();
    // A log imported before: its encoding is shown.
    s.folder.write(QStringLiteral("game.log"), gameLog());
    s.path()->clear();
    typeText(s.path(), s.folder.filePath(QStringLiteral("game.log")));
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    auto* encodingUsed = child<QLabel>(s.window, QStringLiteral("encodingUsed"));
    QVERIFY(!encodingUsed->text().isEmpty());
    // items.db is emptied after the first import, so the check at the end catches anything the
    // failed import would write.
    s.folder.write(QStringLiteral("items.db"), std::string());

    const std::string options = s.folder.read(QStringLiteral("base.opt"));
    const QString mainBefore = s.mainStatus();
    s.path()->clear();
    typeText(s.path(), QStringLiteral("nolog.txt"));
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Такого файла не существует!"));
    // No log was read: the last one's encoding does not stay.
    QCOMPARE(encodingUsed->text(), QString());
    QCOMPARE(s.mainStatus(), mainBefore);
    QCOMPARE(s.folder.read(QStringLiteral("base.opt")), options);
    QCOMPARE(s.folder.read(QStringLiteral("items.db")), std::string());
    // No override cursor may remain after the refusal, so any wait cursor set for the import is
    // taken back on this path too.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The arrow in the file name is outside Windows-1251; the file exists, so the refusal comes from
// the path's characters alone, and neither items.db nor base.opt changes.
void ImportWindowTest::pathOutsideCodePageIsRefused() {
    ImportSetup s;
    s.openFromMain();
    const std::string options = s.folder.read(QStringLiteral("base.opt"));
    s.path()->setText(s.folder.filePath(QStringLiteral("лог→.txt")));
    s.folder.write(QStringLiteral("лог→.txt"), gameLog());
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Путь содержит символы, которых нет в кодировке Windows-1251."));
    QCOMPARE(s.folder.read(QStringLiteral("items.db")), std::string());
    QCOMPARE(s.folder.read(QStringLiteral("base.opt")), options);
}

// The field holds the folder with a trailing slash, and the dialog must open in that folder with
// the two name filters.
void ImportWindowTest::browseFillsPath() {
    ImportSetup s;
    s.folder.write(QStringLiteral("game.log"), gameLog());
    s.openFromMain();
    s.path()->setText(s.folder.path() + QLatin1Char('/'));
    const QString wanted = s.folder.filePath(QStringLiteral("game.log"));
    QString startFolder;
    QStringList filters;
    ModalAnswerer answerer;
    // The handler receives the modal widget the click opens; anything that is not a QFileDialog is
    // closed so the test cannot hang on it.
    answerer.expect([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        startFolder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        // Typed as a player types it: selectFile() leaves the name box alone when the box has the
        // focus, which depends on when the window system activates the dialog.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(QFileInfo(wanted).fileName());
        // QFileDialog declares accept() protected, so it is called through QDialog, where it is
        // public and dispatches virtually to the file dialog's override.
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("browse")), Qt::LeftButton);
    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(startFolder, QDir(s.folder.path()).absolutePath());
    QCOMPARE(filters, QStringList({QStringLiteral("Логи (*.log *.txt)"), QStringLiteral("Все файлы (*)")}));
    QCOMPARE(s.path()->text(), wanted);
}

// The window is never opened here: a drag-enter carrying a local file URL is accepted, and the
// drop fills the path, shows the window and sets the prompt.
void ImportWindowTest::droppedLogFillsPath() {
    ImportSetup s;
    s.folder.write(QStringLiteral("game.log"), gameLog());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(s.folder.filePath(QStringLiteral("game.log")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.window, &drop);
    QVERIFY(s.window->isVisible());
    QCOMPARE(s.status(), kPrompt);
    QCOMPARE(s.path()->text(), s.folder.filePath(QStringLiteral("game.log")));
}

// The encoding combo starts at авто with an empty label; forced to Windows-1251 the UTF-8 log
// yields 0 items, while авто detects UTF-8 and adds the 2.
void ImportWindowTest::logEncodingDetectedOrChosen() {
    // The same log as a modern client writes it, in UTF-8.
    ImportSetup s;
    s.folder.write(QStringLiteral("utf8.log"), zd::cp1251ToUtf8(gameLog()));
    s.openFromMain();
    auto* encoding = child<QComboBox>(s.window, QStringLiteral("encoding"));
    auto* used = child<QLabel>(s.window, QStringLiteral("encodingUsed"));
    QCOMPARE(encoding->currentText(), QStringLiteral("авто"));
    QCOMPARE(used->text(), QString());
    s.path()->setText(s.folder.filePath(QStringLiteral("utf8.log")));

    // Read as Windows-1251 the log holds no identification.
    encoding->setCurrentIndex(encoding->findText(QStringLiteral("Windows-1251")));
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Обновление базы завершено. Добавлено предметов: 0"));
    QCOMPARE(used->text(), QStringLiteral("Кодировка: Windows-1251"));

    encoding->setCurrentIndex(encoding->findText(QStringLiteral("авто")));
    QTest::mouseClick(child<QPushButton>(s.window, QStringLiteral("stimport")), Qt::LeftButton);
    QCOMPARE(s.status(), QStringLiteral("Обновление базы завершено. Добавлено предметов: 2"));
    QCOMPARE(used->text(), QStringLiteral("Кодировка: UTF-8"));
    // The base stays Windows-1251.
    QCOMPARE(fileLines(s.folder.read(QStringLiteral("items.db"))).constFirst(),
             QStringLiteral("Предмет 'меч длинный'"));
}

// QTEST_MAIN provides main with the QApplication that the widgets and modal dialogs need.
QTEST_MAIN(ImportWindowTest)
#include "tst_importwindow.moc"
