// SPDX-License-Identifier: GPL-3.0-or-later
// The controls that the main window and its panels make alike: labels, edit fields and editable
// drop-down lists, each named; the panels' layouts place them.
#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace zd::gui {

// The main window's panels share two columns: the left one takes the room the window gains, the
// right one (the levels, the current base, the saved searches) keeps this width, in which a base
// named in sixteen Cyrillic letters stands whole in the base box.
inline constexpr int kSideColumnWidth = 261;
inline constexpr int kColumnGap = 8;

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text);

QLineEdit* makeEdit(QWidget* parent, const QString& name, const QString& hint);

// An editable list whose typed text is used as it stands, never added to the list.
QComboBox* makeSelector(QWidget* parent, const QString& name, const QString& hint);

// Adds items to a selector without letting the toolkit select the first item of an empty list;
// the selection is set by the caller.
void addEntries(QComboBox* box, const QStringList& entries);

} // namespace zd::gui
