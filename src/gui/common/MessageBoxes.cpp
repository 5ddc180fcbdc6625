// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/MessageBoxes.h"
#include "core/texts/Outcome.h"
#include "core/texts/Texts.h"

#include "core/text/Text.h"
#include "gui/common/Convert.h"

#include <QMessageBox>
#include <QPushButton>

namespace zd::gui {

// errorBoxText builds the Windows-1251 text from the message, and fromCp makes it a QString. exec
// blocks until OK or the close button ends the box.
void showErrorBox(QWidget* parent, std::string_view message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ZIRUdere"), fromCp(zd::errorBoxText(message)),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorbox"));
    // The message can quote a level text out of the base: shown as it stands, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showRefusal(QWidget* parent, const QString& caption, const QString& text, const QString& cause) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("refusalbox"));
    box.setTextFormat(Qt::PlainText);
    // An empty cause adds no informative text, so the box shows the text alone.
    if (!cause.isEmpty()) box.setInformativeText(cause);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& question) {
    QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("questionbox"));
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    yes->setObjectName(QStringLiteral("yesbtn"));
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    no->setObjectName(QStringLiteral("nobtn"));
    // "Нет" is both the default and the escape button. Enter, Escape and the close button
    // therefore all answer no, and clickedButton is then not `yes`.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // Only a click on "Да" gives true; every other way of ending the box gives false.
    return box.clickedButton() == yes;
}

QString outcomeLines(const zd::Outcome& outcome) {
    QString lines = fromCp(outcome.text);
    const std::string cause = zd::causeLine(outcome);
    // The cause goes on its own line under the text: text "A" with cause "B" gives "A\nB". An
    // empty text gives the cause alone, with no leading break.
    if (!cause.empty()) {
        if (!lines.isEmpty()) lines += QLatin1Char('\n');
        lines += fromCp(cause);
    }
    return lines;
}

} // namespace zd::gui
