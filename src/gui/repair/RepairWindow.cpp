#include "RepairWindow.h"

#include "common/ModalDialog.h"
#include "repair/Repair.h"
#include "common/Convert.h"
#include "common/Icons.h"
#include "shell/MainWindow.h"
#include "common/WindowFont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("Исправление базы");
const QString kDoubleHint = QStringLiteral("Удалить дубликаты вещей из базы.");
const QString kNchangeHint = QStringLiteral("Вывести вещи, которые не влияют на параметры перонажа.");
const QString kAdditemHint = QStringLiteral("Добавить познание предмета вручную.");
const QString kFixstrHint = QStringLiteral("Удалить \"неправильные\" строки");
const QString kInitialText = QStringLiteral("dout");
const QString kAddCaption = QStringLiteral("Добавление предмета в базу");
const QString kAddYes = QStringLiteral("Добавить");
const QString kAddCancel = QStringLiteral("Отмена");
const QString kNotInCodePage = QStringLiteral(
    "Текст содержит символы, которых нет в кодировке Windows-1251. Предмет не добавлен в базу.");

QPushButton* makeGlyphButton(QWidget* parent, const QString& name, QStyle::StandardPixmap picture,
                             const QString& hint, int x) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(glyph(picture));
    button->setIconSize(QSize(17, 17));
    button->setToolTip(hint);
    button->setGeometry(x, 0, 25, 25);
    return button;
}

} // namespace

RepairWindow::RepairWindow(MainWindow& main, ModalDialog& modal, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_main(main), m_modal(modal) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    useWindowFont(this);
    setFixedSize(593, 451);

    m_double = makeGlyphButton(this, QStringLiteral("DoubleBtn"), QStyle::SP_TrashIcon, kDoubleHint, 0);
    m_nchange = makeGlyphButton(this, QStringLiteral("nchangebtn"), QStyle::SP_FileDialogContentsView,
                                kNchangeHint, 32);
    m_additem = makeGlyphButton(this, QStringLiteral("additembtn"), QStyle::SP_FileIcon, kAdditemHint, 64);
    m_fixstr =
        makeGlyphButton(this, QStringLiteral("fixstrbtn"), QStyle::SP_DialogResetButton, kFixstrHint, 96);

    m_dout = new QPlainTextEdit(this);
    m_dout->setObjectName(QStringLiteral("dout"));
    m_dout->setGeometry(0, 32, 593, 419);
    m_dout->setReadOnly(true);
    m_dout->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_dout->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_dout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_dout->setUndoRedoEnabled(false);
    m_dout->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_dout->setPlainText(kInitialText);

    connect(m_double, &QPushButton::clicked, this, &RepairWindow::doublebtnClick);
    connect(m_nchange, &QPushButton::clicked, this, &RepairWindow::nchangebtnClick);
    connect(m_additem, &QPushButton::clicked, this, &RepairWindow::additembtnClick);
    connect(m_fixstr, &QPushButton::clicked, this, &RepairWindow::fixstrbtnClick);
}

void RepairWindow::showAndClear() {
    show();
    raise();
    activateWindow();
    m_dout->clear();
}

void RepairWindow::showReport(const std::vector<std::string>& lines) {
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& line : lines)
        text << fromCp(line);
    m_dout->setPlainText(text.join(QLatin1Char('\n')));
}

void RepairWindow::doublebtnClick() {
    m_dout->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zd::RepairResult result = zd::RemoveDuplicates(m_main.workspace(), m_main.currentBase());
    QApplication::restoreOverrideCursor();
    showReport(result.report);
    if (!result.countStatus.empty()) m_main.setStatus(fromCp(result.countStatus));
}

void RepairWindow::nchangebtnClick() {
    m_dout->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zd::RepairResult result = zd::ListEffectlessItems(m_main.workspace(), m_main.currentBase());
    QApplication::restoreOverrideCursor();
    showReport(result.report);
}

void RepairWindow::additembtnClick() {
    m_dout->clear();
    m_modal.setCaption(kAddCaption);
    m_modal.clearPane();
    m_modal.setYesCaption(kAddYes);
    m_modal.setCancelCaption(kAddCancel);
    m_modal.setNoVisible(false);
    m_modal.setQuestion(QString());
    m_modal.setReadOnly(false);
    const int answer = m_modal.showModal();
    const bool confirmed = answer == ModalDialog::Yes;

    bool exact = true;
    std::vector<std::string> lines;
    for (const QString& line : m_modal.lines()) {
        bool lineExact = true;
        lines.push_back(toCp(line, &lineExact));
        exact = exact && lineExact;
    }
    // An identification is stored exactly as typed or not at all: a character the base's code
    // page cannot hold would silently become another one.
    if (confirmed && !exact) {
        m_dout->setPlainText(kNotInCodePage);
        return;
    }
    const zd::RepairResult result =
        zd::AddItemByHand(m_main.workspace(), m_main.currentBase(), lines, confirmed);
    showReport(result.report);
    if (!result.countStatus.empty()) m_main.setStatus(fromCp(result.countStatus));
}

void RepairWindow::fixstrbtnClick() {
    m_dout->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const zd::RepairResult result = zd::RemoveWrongLines(m_main.workspace(), m_main.currentBase());
    QApplication::restoreOverrideCursor();
    showReport(result.report);
    if (!result.countStatus.empty()) m_main.setStatus(fromCp(result.countStatus));
}

} // namespace zd::gui
