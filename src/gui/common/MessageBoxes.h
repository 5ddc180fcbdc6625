// SPDX-License-Identifier: GPL-3.0-or-later
// The program's two kinds of message box: the application's error box for errors that end an
// operation, and the plain box in which a window refuses what the player asked.
#pragma once

#include <QString>

#include <string_view>

namespace zd {
struct Outcome;
}

class QWidget;

namespace zd::gui {

// Caption "ZIRUdere", stop icon, OK. `message` is the error's message in Windows-1251; a "." is
// appended as the error box does.
void showErrorBox(QWidget* parent, std::string_view message);

// Caption and text as given, no icon, OK; a system's cause, when given, stands under the text.
void showRefusal(QWidget* parent, const QString& caption, const QString& text, const QString& cause = {});

// Caption and question as given, the buttons "Да" and "Нет", "Нет" the default (Enter keeps what
// is); true for "Да". The close button answers "Нет".
bool askYesNo(QWidget* parent, const QString& caption, const QString& question);

// An outcome as a window says it: its text, and under it the cause of a failed call.
QString outcomeLines(const zd::Outcome& outcome);

} // namespace zd::gui
