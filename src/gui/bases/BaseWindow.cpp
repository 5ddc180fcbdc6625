// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/bases/BaseWindow.h"

#include "core/bases/Bases.h"
#include "core/text/Text.h"
#include "gui/common/Convert.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/Session.h"
#include "gui/common/WindowFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kCreateCaption = QStringLiteral("Создание новой базы");
const QString kFlagsCaption = QStringLiteral("Флаги базы");
const QString kNameLabel = QStringLiteral("Имя файла:");
const QString kGroupTitle = QStringLiteral("Добавлять в базу:");
const QString kRunic = QStringLiteral("Рунное");
const QString kUpgraded = QStringLiteral("Апнутое");
const QString kSkins = QStringLiteral("Шкуры/кожи");
const QString kSigns = QStringLiteral("Знаки");
const QString kJunk = QStringLiteral("Мусор");
const QString kDefault = QStringLiteral("Сделать базой по умолчанию");
const QString kCreate = QStringLiteral("Создать");
const QString kEdit = QStringLiteral("Изменить");
const QString kNewName = QStringLiteral(".db");
const QString kNameNotInCodePage =
    QStringLiteral("Имя файла содержит символы, которых нет в кодировке Windows-1251.");

} // namespace

// Builds both forms in one window. The create and edit buttons, and later the flags panel, are
// shown or hidden by the two open methods.
BaseWindow::BaseWindow(Session& session, QWidget* parent)
    : QWidget(parent, kWindowFlags), m_session(session) {
    // The create form's size, which also serves as the base of m_flagsSize in setFlagsPanel.
    m_formSize = QSize(202, 154);
    setUpWindow(this, QStringLiteral("newbasefrm"), kCreateCaption, m_formSize);

    auto* nameLabel = new QLabel(kNameLabel, this);
    nameLabel->setObjectName(QStringLiteral("Label1"));
    m_newfname = new QLineEdit(this);
    m_newfname->setObjectName(QStringLiteral("newfname"));

    m_group = new QGroupBox(kGroupTitle, this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    const QString names[] = {QStringLiteral("runchk"), QStringLiteral("upchk"), QStringLiteral("skinchk"),
                             QStringLiteral("znakchk"), QStringLiteral("musorchk")};
    const QString texts[] = {kRunic, kUpgraded, kSkins, kSigns, kJunk};
    // Three boxes down the left, two down the right.
    const QPoint cells[] = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}};
    auto* boxes = new QGridLayout(m_group);
    boxes->setContentsMargins(6, 4, 6, 4);
    boxes->setVerticalSpacing(0);
    // Box i stands for flags.keep[i] in flags() and openFlagsForm, so the order of names, texts
    // and cells is the order of the flags.
    for (std::size_t i = 0; i < m_flagBoxes.size(); ++i) {
        auto* box = new QCheckBox(texts[i], m_group);
        box->setObjectName(names[i]);
        // QGridLayout takes the row before the column, so y is passed first. The cell {1, 0} lands
        // in row 0, column 1.
        boxes->addWidget(box, cells[i].y(), cells[i].x(), Qt::AlignLeft);
        m_flagBoxes[i] = box;
    }

    m_defbasechk = new QCheckBox(kDefault, this);
    m_defbasechk->setObjectName(QStringLiteral("defbasechk"));

    m_newbtn = new QPushButton(kCreate, this);
    m_newbtn->setObjectName(QStringLiteral("newbtn"));
    m_editbtn = new QPushButton(kEdit, this);
    m_editbtn->setObjectName(QStringLiteral("editbtn"));
    // Shown only by openFlagsForm.
    m_editbtn->hide();

    // The name, the flags, the default box and the button, one under another; the flags form adds
    // the kept states under them, which take the room the window gains.
    auto* button = new QHBoxLayout;
    button->addStretch(1);
    button->addWidget(m_newbtn);
    button->addWidget(m_editbtn);
    button->addStretch(1);
    m_layout = new QVBoxLayout(this);
    setWindowMargins(m_layout);
    m_layout->addWidget(nameLabel);
    m_layout->addWidget(m_newfname);
    m_layout->addWidget(m_group);
    m_layout->addWidget(m_defbasechk);
    m_layout->addLayout(button);
    // The stretch must stay the last item, since setFlagsPanel removes the layout's last item to
    // put its panel there.
    m_layout->addStretch(1);
    keepTextsWhole(this);

    connect(m_newbtn, &QPushButton::clicked, this, &BaseWindow::createBase);
    connect(m_editbtn, &QPushButton::clicked, this, &BaseWindow::editBase);
}

void BaseWindow::resetForm() {
    m_newfname->clear();
    for (QCheckBox* box : m_flagBoxes)
        box->setChecked(false);
    m_defbasechk->setChecked(false);
    m_defbasechk->setEnabled(true);
}

// Meant to be called once, after the constructor. The panel is adopted by this window and stays
// hidden until the flags form opens.
void BaseWindow::setFlagsPanel(QWidget* panel, const QSize& size) {
    m_flagsPanel = panel;
    panel->setParent(this);
    panel->hide();
    // In place of the stretch under the button.
    m_layout->takeAt(m_layout->count() - 1);
    m_layout->addWidget(panel, 1);
    // With a panel size of 300×200 and margin m, the flags form is max(202, 300 + 2m) wide and 154
    // + 200 + m high.
    m_flagsSize = QSize(std::max(m_formSize.width(), size.width() + 2 * kWindowMargin),
                        m_formSize.height() + size.height() + kWindowMargin);
}

void BaseWindow::openCreateForm() {
    // Both forms share the same widgets, so each open starts from cleared fields and unticked
    // boxes.
    resetForm();
    // The two forms differ in size: each keeps its own place, so that the flags form's height is
    // never put on the new-base form.
    setPlaceName(this, QStringLiteral("newbasefrm"));
    if (m_flagsPanel) {
        m_flagsPanel->hide();
        // The layout is activated after the panel is hidden, so its minimum size no longer holds
        // the panel's room, and the resize to the smaller form size can take effect.
        m_layout->activate();
        resize(m_formSize);
    }
    setWindowTitle(kCreateCaption);
    showWindow(this);
    // Offers only the extension, for the player to type the name in front of.
    m_newfname->setText(kNewName);
    m_newbtn->show();
    m_editbtn->hide();
}

void BaseWindow::openFlagsForm() {
    // The fields are filled from the base's stored form after the reset.
    resetForm();
    setPlaceName(this, QStringLiteral("newbasefrm-flags"));
    setWindowTitle(kFlagsCaption);
    m_newbtn->hide();
    m_editbtn->show();
    const std::string& base = m_session.currentBase();
    m_newfname->setText(fromCp(base));
    const zd::BaseForm form = zd::ReadBaseForm(m_session.workspace(), base);
    for (std::size_t i = 0; i < m_flagBoxes.size(); ++i)
        m_flagBoxes[i]->setChecked(form.flags.keep[i]);
    // The default base cannot be made non-default here: the box stays ticked and is locked. For
    // any other base it stays free from resetForm.
    if (form.isDefault) {
        m_defbasechk->setChecked(true);
        m_defbasechk->setEnabled(false);
    }
    if (m_flagsPanel) {
        m_flagsPanel->show();
        m_layout->activate();
        // The panel is shown and the layout activated before growing the window, so the panel
        // takes the added height.
        resize(m_flagsSize);
    }
    // Emitted before the window is shown, so that whatever listens can fill its part first.
    emit flagsFormOpened();
    showWindow(this);
}

zd::FlagString BaseWindow::flags() const {
    zd::FlagString flags;
    for (std::size_t i = 0; i < m_flagBoxes.size(); ++i)
        flags.keep[i] = m_flagBoxes[i]->isChecked();
    return flags;
}

// On a character outside the code page, the player is told and nothing is changed. Otherwise the
// name is trimmed by cutLine, as the core does with names.
bool BaseWindow::takeName(std::string& name) {
    bool exact = true;
    name = toCp(m_newfname->text(), &exact);
    if (!exact) {
        showRefusal(this, fromCp(zd::errorCaption()), kNameNotInCodePage);
        return false;
    }
    name = std::string(zd::cutLine(name));
    return true;
}

void BaseWindow::createBase() {
    std::string name;
    if (!takeName(name)) return;
    const zd::Outcome result =
        zd::CreateBase(m_session.workspace(), name, flags(), m_defbasechk->isChecked());
    // On failure the window stays open with what the player typed, so it can be corrected.
    if (!result.done()) {
        showRefusal(this, fromCp(zd::errorCaption()), fromCp(result.text), fromCp(zd::causeLine(result)));
        return;
    }
    // The session learns of the new base only after the core created it.
    m_session.addBase(name);
    hide();
}

void BaseWindow::editBase() {
    std::string newName;
    if (!takeName(newName)) return;
    // Both names pass through cutLine, so the comparison below does not see a rename where only
    // trimming differs.
    const std::string oldName(zd::cutLine(m_session.currentBase()));
    const zd::Outcome result =
        zd::EditBase(m_session.workspace(), oldName, newName, flags(), m_defbasechk->isChecked());
    if (!result.done()) {
        showRefusal(this, fromCp(zd::errorCaption()), fromCp(result.text), fromCp(zd::causeLine(result)));
        return;
    }
    // The session is renamed only when the name really changed.
    if (newName != oldName) m_session.renameCurrentBase(oldName, newName);
    hide();
}

} // namespace zd::gui
