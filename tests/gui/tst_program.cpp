// SPDX-License-Identifier: GPL-3.0-or-later
// The program on its folder: the player's folder made at the first start from the menu and kept
// after, and the folder chosen with "Папка…" worked in at once and remembered across a restart.
// The user's data and settings folders are temporary ones.

#include "GuiTestSupport.h"

#include "core/startup/FolderLock.h"
#include "gui/common/Session.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/Program.h"
#include "gui/shell/WindowSet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace zd::test;
using zd::gui::Program;

namespace {

std::string readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

void writeFile(const QString& path, std::string_view bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a test file");
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

QString statusOf(const Program& program) {
    return child<QLabel>(&program.windows()->main(), QStringLiteral("status"))->text();
}

QString canonical(const QString& dir) {
    return QFileInfo(dir).canonicalFilePath();
}

// Whether another program could take the folder now.
bool folderFree(const QString& dir) {
    zd::FolderLock lock;
    return lock.acquire(QFile::encodeName(dir).toStdString(), 0);
}

// Answers the folder dialog by typing the folder's path, as a player may, and accepting it; an
// empty path cancels it. The dialog's start folder is kept.
ModalAnswerer::Action chooseInDialog(const QString& dir, QString* startFolder) {
    return [dir, startFolder](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            modal->close();
            return;
        }
        *startFolder = dialog->directory().absolutePath();
        if (dir.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name != nullptr);
        name->setText(dir);
        static_cast<QDialog*>(dialog)->accept();
    };
}

} // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void playerFolderMadeAtFirstStartAndKept();
    void chosenFolderWorkedInAndRemembered();
    void folderHeldByAnotherCopyIsNotChosen();
    void playerFolderThatCannotBeMadeIsSaid();
    void windowAndQueryAsLeftAtTheNextStart();
    void windowsAndCommandLineShareTheFolder();

private:
    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    QString playerFolder() const { return dataHome() + QStringLiteral("/zirudere"); }
    QTemporaryDir m_home;
};

void ProgramTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // Before the first use of the settings, which fixes their folder for the process.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    QCoreApplication::setOrganizationName(QStringLiteral("ZIRUdere"));
    QCoreApplication::setApplicationName(QStringLiteral("ZIRUdere"));
}

// Each test starts as a new user would: no data folder, nothing chosen.
void ProgramTest::init() {
    QDir(dataHome()).removeRecursively();
    QSettings().clear();
    QSettings().sync();
}

void ProgramTest::playerFolderMadeAtFirstStartAndKept() {
    QCOMPARE(zd::gui::playerFolder(), playerFolder());
    const QString options =
        QStringLiteral("imppath = ") + QDir::homePath() +
        QStringLiteral("/\r\ndefbase = master.db\r\nmaster.db = 00000\r\nclearlines = 0\r\n");
    {
        Program program;
        QVERIFY(program.openPlayerFolder());
        QCOMPARE(program.folder(), canonical(playerFolder()));
        QVERIFY(!folderFree(playerFolder()));
        QCOMPARE(QString::fromStdString(readFile(playerFolder() + QStringLiteral("/base.opt"))), options);
        QCOMPARE(QFileInfo(playerFolder() + QStringLiteral("/master.db")).size(), 0);
        QCOMPARE(statusOf(program), QStringLiteral("Всего описаний в базе: 0"));
        QCOMPARE(program.windows()->main().currentBase(), std::string("master.db"));
    }
    QVERIFY(folderFree(playerFolder()));

    // The player's records and settings since then stay as they are at the next start.
    const std::string base = record({W("Предмет 'меч'").str()}) + record({W("Предмет 'щит'").str()});
    const std::string ownOptions = lines({"defbase = master.db", "master.db = 10000", "clearlines = 300"});
    writeFile(playerFolder() + QStringLiteral("/master.db"), base);
    writeFile(playerFolder() + QStringLiteral("/base.opt"), ownOptions);
    Program again;
    QVERIFY(again.openPlayerFolder());
    QCOMPARE(again.folder(), canonical(playerFolder()));
    QCOMPARE(readFile(playerFolder() + QStringLiteral("/master.db")), base);
    QCOMPARE(readFile(playerFolder() + QStringLiteral("/base.opt")), ownOptions);
    QCOMPARE(statusOf(again), QStringLiteral("Всего описаний в базе: 2"));
    QCOMPARE(QDir(playerFolder()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral(".zirudere.lock"), QStringLiteral("base.opt"),
                          QStringLiteral("master.db")}));
}

void ProgramTest::chosenFolderWorkedInAndRemembered() {
    Folder other;
    other.write(QStringLiteral("base.opt"),
                lines({"defbase = loot.db", "loot.db = 00000", "clearlines = 0"}));
    other.write(QStringLiteral("loot.db"), record({W("Предмет 'кольцо'").str()}) +
                                               record({W("Предмет 'меч'").str()}) +
                                               record({W("Предмет 'шлем'").str()}));
    {
        Program program;
        QVERIFY(program.openPlayerFolder());
        auto* button = child<QPushButton>(&program.windows()->main(), QStringLiteral("folder"));
        QString startFolder;

        // A dialog cancelled changes nothing.
        {
            ModalAnswerer answerer;
            answerer.expect(chooseInDialog(QString(), &startFolder));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(answerer.remaining(), 0);
        }
        QCOMPARE(startFolder, canonical(playerFolder()));
        QCOMPARE(program.folder(), canonical(playerFolder()));
        QVERIFY(!QSettings().contains(QStringLiteral("folder")));

        // The folder worked in, by a link to it: the windows stay, the folder is remembered.
        const QString link = m_home.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(playerFolder(), link));
        const zd::gui::WindowSet* before = program.windows();
        {
            ModalAnswerer answerer;
            answerer.expect(chooseInDialog(link, &startFolder));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(answerer.remaining(), 0);
        }
        QTRY_COMPARE(QSettings().value(QStringLiteral("folder")).toString(), playerFolder());
        QCOMPARE(program.windows(), before);
        QCOMPARE(program.folder(), playerFolder());
        QFile::remove(link);

        ModalAnswerer answerer;
        answerer.expect(chooseInDialog(other.path(), &startFolder));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(answerer.remaining(), 0);
        QCOMPARE(answerer.unexpected(), 0);
        QTRY_COMPARE(program.folder(), canonical(other.path()));

        // The windows work on the new folder as a start on it would; the old one is let go.
        QVERIFY(program.windows()->main().isVisible());
        QCOMPARE(program.windows()->session().workspace().dir,
                 QFile::encodeName(canonical(other.path())).toStdString());
        QCOMPARE(statusOf(program), QStringLiteral("Всего описаний в базе: 3"));
        QCOMPARE(program.windows()->main().currentBase(), std::string("loot.db"));
        QVERIFY(folderFree(playerFolder()));
        QVERIFY(!folderFree(other.path()));
    }

    // A restart from the menu comes back to the folder chosen.
    QCOMPARE(zd::gui::playerFolder(), canonical(other.path()));
    Program restarted;
    QVERIFY(restarted.openPlayerFolder());
    QCOMPARE(restarted.folder(), canonical(other.path()));
    QCOMPARE(statusOf(restarted), QStringLiteral("Всего описаний в базе: 3"));
    // Nothing of the player's folder is made in a chosen one.
    QVERIFY(!other.exists(QStringLiteral("master.db")));

    // A chosen folder that is gone (a disk not mounted): the menu starts on the default one.
    QDir(other.path()).removeRecursively();
    QCOMPARE(zd::gui::playerFolder(), playerFolder());
}

void ProgramTest::folderHeldByAnotherCopyIsNotChosen() {
    Folder other;
    zd::FolderLock otherCopy;
    QVERIFY(otherCopy.acquire(QFile::encodeName(other.path()).toStdString(), 0));

    Program program;
    QVERIFY(program.openPlayerFolder());
    QString startFolder;
    ModalAnswerer answerer;
    answerer.expect(chooseInDialog(other.path(), &startFolder));
    answerer.expect(ModalAnswerer::pressOk());
    QTest::mouseClick(child<QPushButton>(&program.windows()->main(), QStringLiteral("folder")),
                      Qt::LeftButton);
    QTRY_COMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.seen().size(), 2);
    QCOMPARE(answerer.seen().at(1).text, QStringLiteral("Папка уже открыта другой копией ZIRUdere."));
    QCOMPARE(answerer.seen().at(1).icon, int(QMessageBox::Critical));

    QCOMPARE(program.folder(), canonical(playerFolder()));
    QVERIFY(!folderFree(playerFolder()));
    QVERIFY(program.windows()->main().isVisible());
    QVERIFY(!QSettings().contains(QStringLiteral("folder")));
    QVERIFY(!other.exists(QStringLiteral("base.opt")));
}

// The windows open a folder whose log `zirudere-cli watch` follows, and while they run the command
// line reads it: neither front holds the folder against the other.
void ProgramTest::windowsAndCommandLineShareTheFolder() {
    Folder folder;
    folder.write(QStringLiteral("intro"), lines({"intro"}));
    folder.write(QStringLiteral("base.opt"),
                 lines({"defbase = master.db", "master.db = 00000", "clearlines = 0"}));
    folder.write(QStringLiteral("master.db"), record({W("Предмет 'меч'").str()}));
    folder.write(QStringLiteral("game.log"), "");
    QProcess watch;
    watch.start(QStringLiteral(ZIRUDERE_CLI),
                {QStringLiteral("-C"), folder.path(), QStringLiteral("watch"), QStringLiteral("game.log")});
    QVERIFY(watch.waitForStarted());
    // Following has begun once its position is remembered.
    QTRY_VERIFY_WITH_TIMEOUT(folder.exists(QStringLiteral("follow.pos")), 20000);
    ModalAnswerer answerer;
    {
        Program program;
        QVERIFY(program.open(folder.path()));
        QCOMPARE(answerer.unexpected(), 0);
        QCOMPARE(statusOf(program), QStringLiteral("Всего описаний в базе: 1"));
        QProcess count;
        count.start(QStringLiteral(ZIRUDERE_CLI),
                    {QStringLiteral("-C"), folder.path(), QStringLiteral("count")});
        QVERIFY(count.waitForFinished());
        QCOMPARE(count.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(count.readAllStandardOutput()),
                 QStringLiteral("Всего описаний в базе: 1\n"));
    }
    watch.terminate();
    QVERIFY(watch.waitForFinished());
    QCOMPARE(watch.exitStatus(), QProcess::NormalExit);
    QCOMPARE(watch.exitCode(), 0);
}

void ProgramTest::playerFolderThatCannotBeMadeIsSaid() {
    // A file where the data folder should be.
    writeFile(dataHome(), "not a folder");
    Program program;
    ModalAnswerer answerer;
    answerer.expect(ModalAnswerer::pressOk());
    QVERIFY(!program.openPlayerFolder());
    QCOMPARE(answerer.remaining(), 0);
    QCOMPARE(answerer.seen().at(0).text, QStringLiteral("Не удалось создать папку ") + playerFolder() +
                                             QStringLiteral("\nПричина: файл уже существует."));
    QCOMPARE(program.windows(), nullptr);
    QFile::remove(dataHome());
}

QTEST_MAIN(ProgramTest)
// The main window's place and size and the query fields come back as the player left them.
void ProgramTest::windowAndQueryAsLeftAtTheNextStart() {
    Folder folder;
    folder.write(QStringLiteral("base.opt"), lines({"defbase = a.db", "a.db = 00000", "clearlines = 0"}));
    folder.write(QStringLiteral("a.db"), record({W("Предмет 'меч'").str()}));
    const QString dir = folder.path();
    QPoint place;
    {
        Program program;
        QVERIFY(program.open(dir));
        zd::gui::MainWindow& main = program.windows()->main();
        // A new user: the query as the program starts.
        QCOMPARE(child<QLineEdit>(&main, QStringLiteral("Lmax"))->text(), QStringLiteral("50"));
        // Narrowed first, so that the place moved to lies on the test's screen whole.
        main.resize(600, 545);
        main.move(main.pos() + QPoint(37, 23));
        QTRY_VERIFY(main.pos() != QPoint());
        place = main.pos();
        child<QLineEdit>(&main, QStringLiteral("search"))->setText(QStringLiteral("меч"));
        child<QLineEdit>(&main, QStringLiteral("Lmin"))->setText(QStringLiteral("10"));
        child<QLineEdit>(&main, QStringLiteral("Lmax"))->setText(QStringLiteral("20"));
        child<QLineEdit>(&main, QStringLiteral("stat"))->setText(QStringLiteral("\"хитролл\""));
        chooseEntry(child<QComboBox>(&main, QStringLiteral("tip")), 5);
        main.close();
    }
    Program again;
    QVERIFY(again.open(dir));
    zd::gui::MainWindow& main = again.windows()->main();
    QCOMPARE(main.pos(), place);
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("search"))->text(), QStringLiteral("меч"));
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("Lmin"))->text(), QStringLiteral("10"));
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("Lmax"))->text(), QStringLiteral("20"));
    QCOMPARE(child<QLineEdit>(&main, QStringLiteral("stat"))->text(), QStringLiteral("\"хитролл\""));
    QCOMPARE(child<QComboBox>(&main, QStringLiteral("tip"))->currentIndex(), 5);
}

#include "tst_program.moc"
