// The controls that the main window and its search panel make alike: labels sized to their texts,
// edit fields, and editable drop-down lists, each named and placed to the pixel.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace zd::gui {

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y);

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& hint, const QRect& place);

// An editable list whose typed text is used as it stands, never added to the list.
QComboBox* makeSelector(QWidget* parent, const QString& name, const QString& hint, const QRect& place);

// Adds items to a selector without letting the toolkit select the first item of an empty list;
// the selection is set by the caller.
void addEntries(QComboBox* box, const QStringList& entries);

} // namespace zd::gui
