// SPDX-License-Identifier: GPL-3.0-or-later
// zirudere [DIR]: the windowed program on the working folder DIR (the current folder by default);
// zirudere --player-folder [LOG]: on the player's own folder, as the desktop menu starts it.

#include "Version.h"
#include "common/Icons.h"
#include "common/Translation.h"
#include "import/ImportWindow.h"
#include "shell/Program.h"
#include "shell/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

const QString kTitle = QStringLiteral("ZIRUdere");

// The help text, in UTF-8 as a terminal shows it. The manual page zirudere(1) is made from it at
// build time (tools/manpage.sh reads its layout: the usage lines, a one-line summary, titled
// sections of entries, running text).
const char* kUsage =
    R"(Использование: zirudere [ПАПКА]
               zirudere --player-folder [ЖУРНАЛ]

Окна ZIRUdere: база познаний предметов для игроков Vorn MUD.

Ключи:
  --player-folder    работать в папке игрока: в папке, выбранной последней
                     кнопкой "Папка…" главного окна, а пока ни одна не
                     выбрана, в $XDG_DATA_HOME/zirudere (обычно
                     ~/.local/share/zirudere). При первом запуске папка
                     создаётся с настройками по умолчанию и пустой базой
                     master.db. ЖУРНАЛ, если задан, открывается в окне
                     заполнения базы. Так программу запускает меню
                     рабочего стола.
  -h, --help         эта справка
  --version          версия

Папка: рабочая папка, в которой лежат базы (*.db), настройки base.opt и
заставка intro; по умолчанию текущая папка. В папке работает одна копия
программы. Кнопка "Папка…" переходит в другую папку так, как её открыл бы
новый запуск, и запоминает её для ключа --player-folder.

Смотрите также: zirudere-cli --help (операции окон из терминала и сценариев).
)";

const QString kBadOption = QStringLiteral("Неизвестный ключ: %1\nСправка: zirudere --help");

// What the arguments ask for, the toolkit's own options taken out.
struct Arguments {
    bool playerFolder = false;
    QString path; // the working folder, or with --player-folder the log to open
    QString badOption;
};

Arguments readArguments(const QStringList& args) {
    Arguments a;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg == QLatin1String("--player-folder"))
            a.playerFolder = true;
        else if (arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-") && a.badOption.isEmpty())
            a.badOption = arg;
        else if (a.path.isEmpty())
            a.path = arg;
    }
    return a;
}

} // namespace

int main(int argc, char* argv[]) {
    // Answered before the toolkit starts, so that they need no display (the manual page is made
    // from the help at build time).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("zirudere %s\n", zd::kVersion);
            return 0;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(kTitle);
    // The player's settings (the item table's columns, the chosen folder) go to ~/.config/ZIRUdere/.
    QApplication::setOrganizationName(QStringLiteral("ZIRUdere"));
    QApplication::setApplicationVersion(QString::fromLatin1(zd::kVersion));
    QApplication::setWindowIcon(zd::gui::programIcon());
    // The file dialog, the text fields' menus and the standard buttons speak Russian too.
    zd::gui::loadToolkitTranslation(app);
    // The desktop entry the window belongs to (its icon and name in the task bar).
    QApplication::setDesktopFileName(QStringLiteral("org.example.zirudere"));

    const Arguments args = readArguments(QApplication::arguments());
    if (!args.badOption.isEmpty()) {
        std::fprintf(stderr, "%s\n", kBadOption.arg(args.badOption).toUtf8().constData());
        return 2;
    }

    zd::gui::Program program;
    const QString folder = args.path.isEmpty() ? QDir::currentPath() : args.path;
    if (!(args.playerFolder ? program.openPlayerFolder() : program.open(folder))) return 1;
    // Closing the main window ends the program, whichever other windows are open; closing the
    // last open window while the main window waits in the tray does not.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(&program, &zd::gui::Program::closed, &app, &QApplication::quit);
    if (args.playerFolder && !args.path.isEmpty())
        program.windows()->import().openWithPath(QFileInfo(args.path).absoluteFilePath());
    return QApplication::exec();
}
