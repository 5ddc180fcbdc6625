// SPDX-License-Identifier: GPL-3.0-or-later
// zirudere [DIR]: the windowed program on the working folder DIR (the current folder by default);
// zirudere --player-folder [LOG]: on the player's own folder, as the desktop menu starts it.

#include "Version.h"
#include "gui/common/Icons.h"
#include "gui/common/Translation.h"
#include "gui/import/ImportWindow.h"
#include "gui/shell/Program.h"
#include "gui/shell/WindowSet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <string>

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

// The toolkit's own options (QApplication, QGuiApplication and the X11 platform take them out of
// the arguments), with one dash or two: those that take the next argument as their value, and
// those that stand alone. The command line is checked before the toolkit starts, since without a
// display it stops the program before it could say what is wrong.
constexpr const char* kToolkitOptionsWithValue[] = {"platform",
                                                    "platformpluginpath",
                                                    "platformtheme",
                                                    "plugin",
                                                    "qwindowgeometry",
                                                    "qwindowicon",
                                                    "qwindowtitle",
                                                    "session",
                                                    "style",
                                                    "stylesheet",
                                                    "display",
                                                    "geometry",
                                                    "title",
                                                    "name",
                                                    "visual",
                                                    "ncols",
                                                    "cmap",
                                                    "fn",
                                                    "font",
                                                    "bg",
                                                    "background",
                                                    "fg",
                                                    "foreground",
                                                    "btn",
                                                    "button",
                                                    "im",
                                                    "inputstyle",
                                                    "qmljsdebugger"};
constexpr const char* kToolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// How many arguments from `i` on are a toolkit option and its value; 0 when argv[i] is none.
int toolkitOptionAt(int argc, char* argv[], int i) {
    const char* arg = argv[i];
    if (arg[0] != '-') return 0;
    std::string name(arg + (arg[1] == '-' ? 2 : 1));
    const bool inlineValue = name.find('=') != std::string::npos;
    name = name.substr(0, name.find('='));
    for (const char* option : kToolkitOptionsWithValue)
        if (name == option) return inlineValue || i + 1 >= argc ? 1 : 2;
    for (const char* option : kToolkitFlags)
        if (name == option && !inlineValue) return 1;
    return 0;
}

// What the arguments ask for, the toolkit's own options passed over.
struct Arguments {
    bool playerFolder = false;
    QString path; // the working folder, or with --player-folder the log to open
    QString badOption;
};

Arguments readArguments(int argc, char* argv[]) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        if (const int taken = toolkitOptionAt(argc, argv, i); taken > 0) {
            i += taken - 1;
            continue;
        }
        const QString arg = QString::fromLocal8Bit(argv[i]);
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

    const Arguments args = readArguments(argc, argv);
    if (!args.badOption.isEmpty()) {
        std::fprintf(stderr, "%s\n", kBadOption.arg(args.badOption).toUtf8().constData());
        return 2;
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
