// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/backups/KeptStatesPanel.h"

#include "core/backups/Backups.h"
#include "core/kept/KeptStates.h"
#include "gui/common/Convert.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kTitle = QStringLiteral("Сохранённые состояния базы (новые первыми):");
const QString kRestore = QStringLiteral("Восстановить");
const QString kRestoreHint =
    QStringLiteral("Вернуть базе выбранное состояние; нынешнее сохраняется, и его можно вернуть так же");
const QString kNone = QStringLiteral("Состояний нет: они сохраняются перед каждым изменением базы.");
const QString kCaption = QStringLiteral("Восстановление базы");

} // namespace

// Stacks a title, the list, the restore button and a result line. The list takes all the height
// the panel gains.
KeptStatesPanel::KeptStatesPanel(Session& session, QWidget* parent) : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("keptstates"));
    auto* title = new QLabel(kTitle, this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("keptlist"));
    m_restore = new QPushButton(kRestore, this);
    m_restore->setObjectName(QStringLiteral("restorebtn"));
    m_restore->setToolTip(kRestoreHint);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("restorestatus"));
    m_result->setTextFormat(Qt::PlainText);
    m_result->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_restore, 0, Qt::AlignLeft);
    layout->addWidget(m_result);

    connect(m_restore, &QPushButton::clicked, this, &KeptStatesPanel::restoreChosen);
    // A double-click on a state restores it just as the button does.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &KeptStatesPanel::restoreChosen);
    // The row is -1 when the list is cleared or nothing is chosen, so the button works only while
    // a state is chosen.
    connect(m_list, &QListWidget::currentRowChanged, this,
            [this](int row) { m_restore->setEnabled(row >= 0); });
}

// Each item shows the state's text and holds its number under Qt::UserRole. restoreChosen reads
// that number back, so the list's order does not matter to the restore.
void KeptStatesPanel::refresh() {
    m_list->clear();
    const auto states = zd::ListKeptStates(m_session.workspace(), m_session.currentBase());
    for (const auto& state : states) {
        auto* item = new QListWidgetItem(fromCp(zd::keptStateText(state)), m_list);
        item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(state.number));
    }
    m_result->setText(states.empty() ? kNone : QString());
    // Disabled after filling, so that nothing is restored until the player picks a row.
    m_restore->setEnabled(false);
}

void KeptStatesPanel::restoreChosen() {
    QListWidgetItem* item = m_list->currentItem();
    // The button can be pressed with no row chosen; nothing happens then.
    if (!item) return;
    const std::string name = m_session.currentBase();
    zd::RestoreResult r;
    {
        // The wait cursor lives only for the restore, so it is gone before any message box opens.
        WaitCursor wait;
        r = zd::RestoreKeptState(m_session.workspace(), name, item->data(Qt::UserRole).toULongLong());
    }
    if (!r.outcome.done()) {
        showRefusal(this, kCaption, fromCp(r.outcome.text), fromCp(r.outcome.cause));
        // Refreshed after a refusal too, since the states on disk may differ from the ones listed.
        refresh();
        return;
    }
    // A restored state can carry another file name for the base. The session renames its current
    // base so that later calls find it.
    if (r.baseName != name) m_session.renameCurrentBase(name, r.baseName);
    m_session.forgetLastFound();
    m_session.setStatus(fromCp(r.countStatus));
    refresh();
    // Set after refresh, because refresh empties the result line or sets it to the no-states text.
    m_result->setText(fromCp(r.outcome.text));
}

} // namespace zd::gui
