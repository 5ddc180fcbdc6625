#include "MessageBoxes.h"
#include "texts/Texts.h"

#include "Convert.h"
#include "storage/Text.h"

#include <QMessageBox>

namespace zd::gui {

void showErrorBox(QWidget* parent, std::string_view message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ZIRUdere"), fromCp(zd::ErrorBoxText(message)),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorbox"));
    // The message can quote a level text out of the base: shown as it stands, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showRefusal(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("refusalbox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace zd::gui
