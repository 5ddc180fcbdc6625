#include "WindowSet.h"

#include "AboutWindow.h"
#include "MainWindow.h"
#include "bases/BaseWindow.h"
#include "comments/CommentWindow.h"
#include "import/ImportWindow.h"
#include "common/ModalDialog.h"
#include "repair/RepairWindow.h"

namespace zd::gui {

WindowSet::WindowSet(const zd::Workspace& ws) {
    m_main = std::make_unique<MainWindow>(ws);
    m_import = std::make_unique<ImportWindow>(*m_main);
    m_about = std::make_unique<AboutWindow>();
    m_comment = std::make_unique<CommentWindow>(*m_main);
    m_modal = std::make_unique<ModalDialog>();
    m_repair = std::make_unique<RepairWindow>(*m_main, *m_modal);
    m_bases = std::make_unique<BaseWindow>(*m_main);
    m_comment->setConfirmDialog(m_modal.get());
    m_main->attachWindows(m_import.get(), m_about.get(), m_comment.get(), m_repair.get(), m_bases.get());
}

WindowSet::~WindowSet() = default;

} // namespace zd::gui
