#include "GuiTestSupport.h"

#include "search/ResultPane.h"

#include "common/ModalDialog.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace zd::test {

Folder::Folder() {
    m_dir.setAutoRemove(true);
}

zd::Workspace Folder::workspace() const {
    return zd::Workspace{QFile::encodeName(m_dir.path()).toStdString()};
}

void Folder::write(const QString& name, std::string_view bytes) const {
    QFile file(filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write a test file");
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

std::string Folder::read(const QString& name) const {
    QFile file(filePath(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

bool Folder::exists(const QString& name) const {
    return QFile::exists(filePath(name));
}

std::string lines(std::initializer_list<std::string_view> text) {
    std::string out;
    for (std::string_view line : text) {
        out.append(line);
        out.append("\r\n");
    }
    return out;
}

std::string record(std::initializer_list<std::string_view> text) {
    return lines(text) + "<<--VORN-->>\r\n";
}

QStringList fileLines(const std::string& bytes) {
    QString text = fromCp(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 0x80
                                ? static_cast<Qt::Key>(c.toUpper().unicode())
                                : (c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown);
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

void chooseEntry(QComboBox* box, int row) {
    box->showPopup();
    QAbstractItemView* view = box->view();
    const QModelIndex index = view->model()->index(row, box->modelColumn(), box->rootModelIndex());
    view->scrollTo(index);
    const QPoint centre = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    if (box->view()->isVisible()) box->hidePopup();
}

QList<PaneLine> paneLines(const QPlainTextEdit* pane) {
    QList<PaneLine> out;
    const QTextDocument* doc = pane->document();
    if (doc->isEmpty() && doc->blockCount() == 1) return out;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        PaneLine line{block.text(), QColor()};
        auto it = block.begin();
        if (!it.atEnd()) line.colour = it.fragment().charFormat().foreground().color();
        out.append(line);
    }
    return out;
}

QStringList paneTexts(const QPlainTextEdit* pane) {
    QStringList out;
    for (const PaneLine& line : paneLines(pane))
        out << line.text;
    return out;
}

QList<PaneLine> paneLines(const zd::gui::ResultPane* pane) {
    QList<PaneLine> out;
    if (pane->isEmpty()) return out;
    for (std::int64_t i = 0; i < pane->blockCount(); ++i)
        out.append(PaneLine{pane->lineText(i), pane->lineColour(i)});
    return out;
}

QStringList paneTexts(const zd::gui::ResultPane* pane) {
    QStringList out;
    for (const PaneLine& line : paneLines(pane))
        out << line.text;
    return out;
}

ModalAnswerer::ModalAnswerer() {
    m_timer.setInterval(10);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

void ModalAnswerer::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;

    SeenModal seen;
    seen.objectName = modal->objectName();
    seen.title = modal->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.informative = box->informativeText();
        seen.icon = box->icon();
    }
    if (auto* dialog = qobject_cast<zd::gui::ModalDialog*>(modal)) {
        seen.pane = dialog->lines();
        seen.question = dialog->question();
        if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("question"));
            label && !label->isHidden()) {
            const QRect shown = label->geometry();
            const int paneBottom =
                dialog->findChild<QPlainTextEdit*>(QStringLiteral("output"))->geometry().bottom();
            const int buttonsTop =
                dialog->findChild<QPushButton*>(QStringLiteral("yesbtn"))->geometry().top();
            seen.questionInView = shown.top() > paneBottom && shown.bottom() < buttonsTop &&
                                  shown.height() >= label->heightForWidth(shown.width()) &&
                                  dialog->rect().contains(shown);
        }
        auto* pane = dialog->findChild<QPlainTextEdit*>(QStringLiteral("output"));
        seen.paneReadOnly = pane != nullptr && pane->isReadOnly();
        auto* no = dialog->findChild<QPushButton*>(QStringLiteral("nobtn"));
        seen.noVisible = no != nullptr && !no->isHidden();
        seen.yesText = dialog->findChild<QPushButton*>(QStringLiteral("yesbtn"))->text();
        seen.noText = no != nullptr ? no->text() : QString();
        seen.cancelText = dialog->findChild<QPushButton*>(QStringLiteral("cancelbtn"))->text();
    }
    m_seen.append(seen);

    if (m_actions.isEmpty()) {
        ++m_unexpected;
        modal->close();
        return;
    }
    Action action = m_actions.takeFirst();
    action(modal);
}

ModalAnswerer::Action ModalAnswerer::click(const QString& buttonName) {
    return [buttonName](QWidget* modal) {
        auto* button = modal->findChild<QPushButton*>(buttonName);
        if (button == nullptr) {
            modal->close();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

ModalAnswerer::Action ModalAnswerer::pressOk() {
    return [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* ok = box != nullptr ? box->button(QMessageBox::Ok) : nullptr;
        if (ok == nullptr) {
            modal->close();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

ModalAnswerer::Action ModalAnswerer::closeWindow() {
    return [](QWidget* modal) { modal->close(); };
}

ModalAnswerer::Action ModalAnswerer::typeAndClick(const QString& text, const QString& buttonName) {
    return [text, buttonName](QWidget* modal) {
        auto* pane = modal->findChild<QPlainTextEdit*>(QStringLiteral("output"));
        if (pane != nullptr) {
            pane->setFocus();
            typeText(pane, text);
        }
        click(buttonName)(modal);
    };
}

} // namespace zd::test
