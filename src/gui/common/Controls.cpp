// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/Controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zd::gui {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& hint) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    return edit;
}

QComboBox* makeSelector(QWidget* parent, const QString& name, const QString& hint) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // What the player types is a text to use, never an entry to add to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(hint);
    // As wide as the layout makes it, not as its longest entry.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(4);
    return box;
}

void addEntries(QComboBox* box, const QStringList& entries) {
    const bool wasEmpty = box->count() == 0;
    const QString text = box->currentText();
    box->addItems(entries);
    if (wasEmpty) {
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
}

} // namespace zd::gui
