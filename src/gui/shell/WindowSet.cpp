// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/shell/WindowSet.h"

#include "gui/backups/KeptStatesPanel.h"
#include "gui/bases/BaseWindow.h"
#include "gui/comments/CommentWindow.h"
#include "gui/common/ModalDialog.h"
#include "gui/common/Session.h"
#include "gui/common/WindowFrame.h"
#include "gui/follow/LogFollowing.h"
#include "gui/import/ImportWindow.h"
#include "gui/items/ItemTableWindow.h"
#include "gui/repair/RepairWindow.h"
#include "gui/shell/AboutWindow.h"
#include "gui/shell/HelpWindow.h"
#include "gui/shell/MainWindow.h"

namespace zd::gui {

// Builds the windows in member order, since later windows take earlier ones: the import window
// needs the log following, and the repair window and comment window need the modal dialog. The
// main window is started before any other window exists.
WindowSet::WindowSet(const zd::Workspace& ws) {
    m_session = std::make_unique<Session>(ws);
    m_main = std::make_unique<MainWindow>(*m_session);
    m_main->start();
    setMainWindow(m_main.get());
    m_following = std::make_unique<LogFollowing>(*m_session);
    m_import = std::make_unique<ImportWindow>(*m_session, m_following.get());
    m_about = std::make_unique<AboutWindow>();
    m_comment = std::make_unique<CommentWindow>(*m_session);
    m_modal = std::make_unique<ModalDialog>();
    m_repair = std::make_unique<RepairWindow>(*m_session, *m_modal);
    m_bases = std::make_unique<BaseWindow>(*m_session);
    // The flags of the current base show its kept earlier states too.
    auto* kept = new KeptStatesPanel(*m_session);
    // The kept-states panel is handed to the base window as its flags panel, with a fixed size of
    // 500 by 190.
    m_bases->setFlagsPanel(kept, QSize(500, 190));
    // Re-reads the kept states each time the flags form opens, so the panel never shows a list
    // from an earlier opening.
    QObject::connect(m_bases.get(), &BaseWindow::flagsFormOpened, kept, &KeptStatesPanel::refresh);
    m_table = std::make_unique<ItemTableWindow>(*m_session);
    m_comment->setConfirmDialog(m_modal.get());
    // Only these six windows get Escape-to-close and a remembered place; the main window and the
    // modal dialog are left out.
    for (QWidget* window : std::initializer_list<QWidget*>{m_import.get(), m_about.get(), m_comment.get(),
                                                           m_repair.get(), m_bases.get(), m_table.get()}) {
        closeOnEscape(window);
        rememberPlace(window);
    }
    // Runs last because the connections reach every window, so all of them must exist by now.
    connectWindows();
}

// Defaulted here, where the window types are complete, so the unique_ptr members can be destroyed;
// they go in reverse declaration order.
WindowSet::~WindowSet() = default;

void WindowSet::connectWindows() {
    MainWindow* main = m_main.get();
    ImportWindow* import = m_import.get();
    AboutWindow* about = m_about.get();
    QObject::connect(main, &MainWindow::importRequested, import, &ImportWindow::open);
    QObject::connect(main, &MainWindow::logDropped, import, &ImportWindow::openWithPath);
    // While a log is followed the main window says so and shows each item added.
    QObject::connect(m_following.get(), &LogFollowing::followingChanged, main,
                     [main](bool, const QString& log) { main->showFollowing(log); });
    QObject::connect(m_following.get(), &LogFollowing::itemAdded, main, &MainWindow::showAddedItem);
    QObject::connect(main, &MainWindow::commentRequested, m_comment.get(), &CommentWindow::open);
    QObject::connect(main, &MainWindow::repairRequested, m_repair.get(), &RepairWindow::showAndClear);
    QObject::connect(main, &MainWindow::baseFlagsRequested, m_bases.get(), &BaseWindow::openFlagsForm);
    QObject::connect(main, &MainWindow::newBaseRequested, m_bases.get(), &BaseWindow::openCreateForm);
    QObject::connect(main, &MainWindow::tableRequested, m_table.get(), &ItemTableWindow::open);
    // The about window has no show slot of its own, so a lambda calls showWindow on it.
    QObject::connect(main, &MainWindow::aboutRequested, about, [about] { showWindow(about); });
    QObject::connect(about, &AboutWindow::helpRequested, main,
                     [main] { main->helpWindow()->showContents(); });
}

} // namespace zd::gui
