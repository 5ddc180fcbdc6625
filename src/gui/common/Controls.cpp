#include "Controls.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace zd::gui {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& hint, const QRect& place) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    edit->setGeometry(place);
    return edit;
}

QComboBox* makeSelector(QWidget* parent, const QString& name, const QString& hint, const QRect& place) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // What the player types is a text to use, never an entry to add to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setToolTip(hint);
    box->setGeometry(place);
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
