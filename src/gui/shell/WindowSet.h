// SPDX-License-Identifier: GPL-3.0-or-later
// The program's seven windows and the session they share, created in their fixed order and wired
// to each other: the session, the main window first (its start-up runs before the others exist),
// then the import, about, comment, confirmation, repair and base windows. The main window's buttons
// and drops reach the other windows only through the connections made here.
#pragma once

#include "core/storage/Workspace.h"

#include <memory>

namespace zd::gui {

class AboutWindow;
class BaseWindow;
class ItemTableWindow;
class CommentWindow;
class ImportWindow;
class LogFollowing;
class MainWindow;
class ModalDialog;
class RepairWindow;
class Session;

class WindowSet {
public:
    explicit WindowSet(const zd::Workspace& ws);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    Session& session() const { return *m_session; }
    MainWindow& main() const { return *m_main; }
    ImportWindow& import() const { return *m_import; }
    AboutWindow& about() const { return *m_about; }
    CommentWindow& comment() const { return *m_comment; }
    ModalDialog& modal() const { return *m_modal; }
    RepairWindow& repair() const { return *m_repair; }
    BaseWindow& bases() const { return *m_bases; }
    ItemTableWindow& table() const { return *m_table; }
    LogFollowing& following() const { return *m_following; }

private:
    void connectWindows();

    // Destroyed in the reverse order, the main window last but for the session it shows.
    std::unique_ptr<Session> m_session;
    std::unique_ptr<MainWindow> m_main;
    // Outlives the import window that starts it, and stops before the main window goes.
    std::unique_ptr<LogFollowing> m_following;
    std::unique_ptr<ImportWindow> m_import;
    std::unique_ptr<AboutWindow> m_about;
    std::unique_ptr<CommentWindow> m_comment;
    std::unique_ptr<ModalDialog> m_modal;
    std::unique_ptr<RepairWindow> m_repair;
    std::unique_ptr<BaseWindow> m_bases;
    std::unique_ptr<ItemTableWindow> m_table;
};

} // namespace zd::gui
