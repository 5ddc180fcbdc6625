// zirudere [DIR]: the windowed program on the working folder DIR (the current folder by default).

#include "Version.h"
#include "common/Icons.h"
#include "shell/FolderLock.h"
#include "shell/MainWindow.h"
#include "shell/WindowSet.h"
#include "storage/Cp1251.h"
#include "storage/Workspace.h"
#include "texts/Texts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStringList>

namespace {

const QString kTitle = QStringLiteral("ZIRUdere");
const QString kNoSuchFolder = QStringLiteral("Папка не найдена: %1");

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitle);
    // The player's settings (the item table's columns) go to ~/.config/ZIRUdere/.
    QApplication::setOrganizationName(QStringLiteral("ZIRUdere"));
    QApplication::setApplicationVersion(QString::fromLatin1(zd::kVersion));
    QApplication::setWindowIcon(zd::gui::programIcon());

    const QStringList args = QApplication::arguments();
    const QDir folder(args.size() > 1 ? args.at(1) : QDir::currentPath());
    if (!folder.exists()) {
        QMessageBox::critical(nullptr, kTitle, kNoSuchFolder.arg(QDir::toNativeSeparators(folder.path())));
        return 1;
    }
    const std::string dir = QFile::encodeName(folder.absolutePath()).toStdString();

    // Two copies on one folder would rewrite the same bases at once.
    zd::FolderLock lock;
    if (!lock.acquire(dir, 0)) {
        QMessageBox::critical(nullptr, kTitle, QString::fromUtf8(zd::cp1251ToUtf8(zd::folderInUseText())));
        return 1;
    }

    const zd::gui::WindowSet windows(zd::Workspace{dir});
    // Closing the main window ends the program, whichever other windows are open; closing the
    // last open window while the main window waits in the tray does not.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&windows.main(), &zd::gui::MainWindow::closed, &app, &QApplication::quit);
    windows.main().show();
    return QApplication::exec();
}
