// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shell/Program.h"
#include "core/texts/Texts.h"

#include "core/startup/PlayerFolder.h"
#include "core/storage/Workspace.h"
#include "gui/common/Convert.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/WindowFrame.h"
#include "gui/search/SearchPanel.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/WindowSet.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace zd::gui {

namespace {

const QString kTitle = QStringLiteral("ZIRUdere");
// What the main window's query fields held, kept for the player; where it stood is kept as every
// window's place is (rememberPlace).
const QString kFieldKeys[] = {QStringLiteral("main/keywords"), QStringLiteral("main/minLevel"),
                              QStringLiteral("main/maxLevel"), QStringLiteral("main/parameters"),
                              QStringLiteral("main/type")};

void rememberLooks(const MainWindow& main) {
    QSettings settings;
    const SearchPanel::Fields f = main.searchPanel().fields();
    const QString values[] = {f.keywords, f.minLevel, f.maxLevel, f.params, f.type};
    for (std::size_t i = 0; i < std::size(kFieldKeys); ++i)
        settings.setValue(kFieldKeys[i], values[i]);
}

// The window and the fields as the player left them; a start without any keeps the defaults.
void restoreLooks(MainWindow& main, bool place) {
    QSettings settings;
    rememberPlace(&main);
    if (place) restorePlace(&main);
    if (!settings.contains(kFieldKeys[0])) return;
    SearchPanel::Fields f = main.searchPanel().fields();
    QString* values[] = {&f.keywords, &f.minLevel, &f.maxLevel, &f.params, &f.type};
    for (std::size_t i = 0; i < std::size(kFieldKeys); ++i)
        *values[i] = settings.value(kFieldKeys[i], *values[i]).toString();
    main.searchPanel().setFields(f);
}
const QString kNoSuchFolder = QStringLiteral("Папка не найдена: %1");
const QString kChooseCaption = QStringLiteral("Рабочая папка");
const QString kFolderKey = QStringLiteral("folder");

// The folder's absolute path with links resolved: one folder by two paths is one folder.
QString canonical(const QString& dir) {
    const QString resolved = QFileInfo(dir).canonicalFilePath();
    return resolved.isEmpty() ? QDir(dir).absolutePath() : resolved;
}

} // namespace

QString defaultPlayerFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zirudere");
}

QString rememberedFolder() {
    return QSettings().value(kFolderKey).toString();
}

void rememberFolder(const QString& dir) {
    QSettings().setValue(kFolderKey, dir);
}

QString playerFolder() {
    const QString chosen = rememberedFolder();
    // A chosen folder on a disk that is not mounted now: the default folder rather than nothing.
    if (!chosen.isEmpty() && QFileInfo(chosen).isDir()) return chosen;
    return defaultPlayerFolder();
}

Program::Program() = default;

// The windows go before the lock that protects the folder they work in.
Program::~Program() {
    m_windows.reset();
    m_lock.reset();
}

bool Program::open(const QString& dir) {
    return start(dir, nullptr);
}

bool Program::openPlayerFolder() {
    const QString dir = playerFolder();
    // The first start from the menu makes the folder; later starts find it as it was left.
    const zd::Outcome made =
        zd::MakePlayerFolder(QFile::encodeName(dir).toStdString(), toCp(QDir::homePath() + QLatin1Char('/')));
    if (made.failed()) {
        QMessageBox::critical(nullptr, kTitle, outcomeLines(made));
        return false;
    }
    return open(dir);
}

bool Program::start(const QString& dir, const QPoint* place) {
    QWidget* parent = m_windows ? static_cast<QWidget*>(&m_windows->main()) : nullptr;
    if (!QFileInfo(dir).isDir()) {
        QMessageBox::critical(parent, kTitle, kNoSuchFolder.arg(QDir::toNativeSeparators(dir)));
        return false;
    }
    const QString path = QDir(dir).absolutePath();
    const std::string osPath = QFile::encodeName(path).toStdString();
    // Two copies on one folder would rewrite the same bases at once.
    auto lock = std::make_unique<zd::FolderLock>();
    if (!lock->acquire(osPath, 0)) {
        QMessageBox::critical(parent, kTitle, fromCp(zd::folderInUseText()));
        return false;
    }
    m_windows.reset();
    m_lock = std::move(lock);
    m_folder = path;
    m_windows = std::make_unique<WindowSet>(zd::Workspace{osPath});
    MainWindow& main = m_windows->main();
    restoreLooks(main, place == nullptr);
    connect(&main, &MainWindow::closed, this, [&main] { rememberLooks(main); });
    connect(&main, &MainWindow::closed, this, &Program::closed);
    connect(&main, &MainWindow::folderRequested, this, &Program::chooseFolder);
    if (place) main.move(*place);
    fitToScreen(&main);
    main.show();
    // Its frame is known now.
    fitToScreen(&main);
    return true;
}

void Program::chooseFolder() {
    QWidget* main = m_windows ? static_cast<QWidget*>(&m_windows->main()) : nullptr;
    const QString dir = QFileDialog::getExistingDirectory(main, kChooseCaption, m_folder);
    if (dir.isEmpty()) return;
    // The windows that asked are still on the stack: they go once their click has been handled.
    QTimer::singleShot(0, this, [this, dir] { switchTo(dir); });
}

bool Program::switchTo(const QString& dir) {
    // The folder worked in already (by another path, perhaps): chosen all the same.
    if (m_windows && QFileInfo(dir).isDir() && canonical(dir) == canonical(m_folder)) {
        rememberFolder(m_folder);
        return true;
    }
    const QPoint place = m_windows ? m_windows->main().pos() : QPoint();
    if (!start(dir, m_windows ? &place : nullptr)) return false;
    rememberFolder(m_folder);
    return true;
}

} // namespace zd::gui
