// SPDX-License-Identifier: GPL-3.0-or-later
// The running program on its working folder: the folder's lock and the window set on it. Choosing
// another folder in the main window ("Папка…") moves the program there as a new start on that folder
// would: the windows on the old folder close, the old folder is let go, and the new one is held,
// started up and shown. The folder chosen is remembered for the player.
#pragma once

#include "core/startup/FolderLock.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <memory>

namespace zd::gui {

class WindowSet;

// Where the desktop menu starts the program: the folder the player last chose with "Папка…" while
// it exists, else the default player's folder.
QString playerFolder();
// "zirudere" in the user's data folder ($XDG_DATA_HOME, ~/.local/share by default).
QString defaultPlayerFolder();
// The folder the player chose, kept in the player's settings.
QString rememberedFolder();
void rememberFolder(const QString& dir);

class Program : public QObject {
    Q_OBJECT
public:
    Program();
    ~Program() override;

    // Starts on the folder: holds it, runs the start-up and shows the main window. False when the
    // folder is missing or another copy of the program holds it; a message box has said so.
    bool open(const QString& dir);
    // Starts on the player's folder (playerFolder()), as the desktop menu does: on the first start
    // the folder is made, with the default options and an empty base; a folder that cannot be
    // made is said in a message box, and false returned.
    bool openPlayerFolder();

    // The folder worked in, as an absolute path; empty before the first open.
    const QString& folder() const { return m_folder; }
    WindowSet* windows() const { return m_windows.get(); }

    // Asks the player for another working folder and moves there once the dialog has closed.
    void chooseFolder();
    // Moves to the folder, as a start on it does, and remembers it; the folder worked in already
    // is only remembered. When the folder cannot be held (another copy works in it), says so and
    // stays.
    bool switchTo(const QString& dir);

signals:
    // The main window was closed: the program ends.
    void closed();

private:
    // Holds the folder and starts the windows on it; nothing changes when it cannot be held.
    bool start(const QString& dir, const QPoint* place);

    QString m_folder;
    // The lock outlives the windows that work under it.
    std::unique_ptr<zd::FolderLock> m_lock;
    std::unique_ptr<WindowSet> m_windows;
};

} // namespace zd::gui
