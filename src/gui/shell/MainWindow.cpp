#include "MainWindow.h"

#include "AboutWindow.h"
#include "common/Convert.h"
#include "HelpWindow.h"
#include "common/Icons.h"
#include "common/MessageBoxes.h"
#include "common/WindowFont.h"
#include "bases/BaseWindow.h"
#include "comments/CommentWindow.h"
#include "common/DroppedFile.h"
#include "import/ImportWindow.h"
#include "repair/RepairWindow.h"
#include "search/ResultPane.h"
#include "search/Search.h"
#include "search/Tables.h"
#include "shell/Rtf.h"
#include "shell/Startup.h"
#include "storage/Base.h"
#include "storage/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCharFormat>

namespace zd::gui {

namespace {

const QString kCaption = QStringLiteral("ZIRUdere v 2.5");

const QString kImportHint = QStringLiteral("Заполнение базы");
const QString kCommentHint = QStringLiteral("Добавить примечание к предмету");
const QString kRepairHint = QStringLiteral("Правка базы");
const QString kHelpHint = QStringLiteral("Справка");
const QString kAboutHint = QStringLiteral("О программе");
const QString kKeywordsLabel = QStringLiteral("Ключевые слова:");
const QString kKeywordsHint = QStringLiteral("Ключевые слова для поиска");
const QString kLevelsLabel = QStringLiteral("Диапазон уровней:");
const QString kMinHint = QStringLiteral("Минимальный уровень");
const QString kMaxHint = QStringLiteral("Максимальный уровень");
const QString kSearchCaption = QStringLiteral("Поиск");
const QString kSearchHint = QStringLiteral("Начать поиск");
const QString kParamsLabel = QStringLiteral("Изменяемые параметры:");
const QString kParamsHint = QStringLiteral("В этом поле вводятся данные для поиска по параметрам");
const QString kStatlistHint = QStringLiteral("Выберите изменяемый параметр");
const QString kBaseLabel = QStringLiteral("Файл базы:");
const QString kFlagsHint = QStringLiteral("Установить флаги текущей базы");
const QString kNewBaseHint = QStringLiteral("Создать новую базу");
const QString kTypeLabel = QStringLiteral("Тип предмета:");
const QString kTypeHint = QStringLiteral("Выберите тип предмета");
const QString kThicknessLabel = QStringLiteral("Толщина:");
const QString kThicknessHint = QStringLiteral("Укажите необходимую толщину доспеха");
const QString kTrayHint = QStringLiteral("ZIRUdere");

// Shown when the working folder has no "intro" of its own.
const QString kOptionsNotWritten =
    QStringLiteral("Не удалось записать файл base.opt: настройки по умолчанию и флаги новых баз не сохранены.");
const QString kBuiltInIntro =
    QStringLiteral("ZIRUdere v 2.5 - база познаний предметов для игроков Vorn MUD.\n"
                   "\n"
                   "Импорт: кнопка \"Заполнение базы\" разбирает лог игры и добавляет в текущую базу\n"
                   "познания предметов, которых в ней ещё нет.\n"
                   "Поиск: введите ключевые слова из названия предмета, диапазон уровней, тип и\n"
                   "изменяемые параметры и нажмите \"Поиск\" (или Enter).\n"
                   "Примечание к предмету, правка базы, новые базы и флаги базы - кнопки вверху окна\n"
                   "и рядом со списком баз.\n"
                   "\n"
                   "Справка - F1.");

// How often a long search lets the window repaint.
constexpr int kRepaintMs = 50;

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* makePictureButton(QWidget* parent, const QString& name, QStyle::StandardPixmap picture,
                               const QString& hint, const QRect& place) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(glyph(picture));
    button->setIconSize(QSize(place.width() - 8, place.height() - 8));
    button->setToolTip(hint);
    button->setGeometry(place);
    return button;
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

// Adds items to a selector without letting the toolkit select the first item of an empty list;
// the selection is set by the caller.
void addEntries(QComboBox* box, const QStringList& entries) {
    const bool wasEmpty = box->count() == 0;
    const QString text = box->currentText();
    box->addItems(entries);
    if (wasEmpty) {
        box->setCurrentIndex(-1);
        box->setEditText(text);
    }
}

} // namespace

MainWindow::MainWindow(const zd::Workspace& ws, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_ws(ws) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    useWindowFont(this);
    setFixedSize(593, 469);
    setAcceptDrops(true);
    buildControls();
    FormCreate();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
    m_import = makePictureButton(this, QStringLiteral("Import"), QStyle::SP_DialogOpenButton, kImportHint,
                                 QRect(1, 8, 25, 26));
    m_bitBtn1 = makePictureButton(this, QStringLiteral("BitBtn1"), QStyle::SP_FileDialogDetailedView,
                                  kCommentHint, QRect(32, 8, 25, 25));
    m_bitBtn2 = makePictureButton(this, QStringLiteral("BitBtn2"), QStyle::SP_BrowserReload, kRepairHint,
                                  QRect(64, 8, 25, 25));
    m_bfile = new QLabel(this);
    m_bfile->setTextFormat(Qt::PlainText);
    m_bfile->setObjectName(QStringLiteral("bfile"));
    m_bfile->move(368, 16);
    m_bfile->hide();
    m_help = makePictureButton(this, QStringLiteral("help"), QStyle::SP_MessageBoxQuestion, kHelpHint,
                               QRect(536, 8, 25, 25));
    m_about = makePictureButton(this, QStringLiteral("about"), QStyle::SP_MessageBoxInformation, kAboutHint,
                                QRect(568, 8, 25, 25));

    m_output = new ResultPane(this);
    m_output->setGeometry(0, 40, 593, 313);

    makeLabel(this, QStringLiteral("Label1"), kKeywordsLabel, 0, 352);
    m_search = makeEdit(this, QStringLiteral("search"), kKeywordsHint, QRect(0, 368, 377, 21));
    makeLabel(this, QStringLiteral("Label2"), kLevelsLabel, 392, 352);
    m_lmin = makeEdit(this, QStringLiteral("Lmin"), kMinHint, QRect(408, 368, 26, 21));
    m_lmax = makeEdit(this, QStringLiteral("Lmax"), kMaxHint, QRect(448, 368, 26, 21));
    m_startSearch = new QPushButton(kSearchCaption, this);
    m_startSearch->setObjectName(QStringLiteral("StartSearch"));
    m_startSearch->setToolTip(kSearchHint);
    m_startSearch->setGeometry(520, 365, 66, 26);
    m_startSearch->setDefault(true);

    makeLabel(this, QStringLiteral("Label5"), kParamsLabel, 0, 392);
    m_stat = makeEdit(this, QStringLiteral("stat"), kParamsHint, QRect(0, 408, 289, 21));
    m_statlist = makeSelector(this, QStringLiteral("statlist"), kStatlistHint, QRect(296, 408, 81, 21));
    makeLabel(this, QStringLiteral("Label7"), kBaseLabel, 383, 413);
    m_filelist = makeSelector(this, QStringLiteral("filelist"), QString(), QRect(448, 408, 105, 21));
    m_bitBtn3 = makePictureButton(this, QStringLiteral("BitBtn3"), QStyle::SP_FileDialogInfoView, kFlagsHint,
                                  QRect(556, 408, 17, 21));
    m_bitBtn4 = makePictureButton(this, QStringLiteral("BitBtn4"), QStyle::SP_FileDialogNewFolder,
                                  kNewBaseHint, QRect(575, 408, 17, 21));

    makeLabel(this, QStringLiteral("Label3"), kTypeLabel, 0, 432);
    m_tip = makeSelector(this, QStringLiteral("tip"), kTypeHint, QRect(0, 448, 106, 21));
    makeLabel(this, QStringLiteral("Label6"), kThicknessLabel, 112, 432)->setToolTip(kThicknessHint);
    for (int i = 0; i < 8; ++i) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("t%1").arg(i + 1));
        box->setGeometry(112 + 16 * i, 453, 17, 17);
        box->setEnabled(false);
        m_thickness[static_cast<std::size_t>(i)] = box;
    }

    // Texts made of base names and file contents: shown as they stand, never read as markup.
    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setGeometry(248, 448, 337, 22);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    m_tray = new QSystemTrayIcon(programIcon(), this);
    m_tray->setObjectName(QStringLiteral("tray"));
    m_tray->setToolTip(kTrayHint);

    QWidget* order[] = {m_search,       m_stat,         m_statlist,     m_tip,          m_lmin,
                        m_lmax,         m_startSearch,  m_import,       m_help,         m_thickness[0],
                        m_thickness[1], m_thickness[2], m_thickness[3], m_thickness[4], m_thickness[5],
                        m_thickness[6], m_thickness[7], m_about,        m_bitBtn1,      m_output,
                        m_bitBtn2,      m_filelist,     m_bitBtn3,      m_bitBtn4};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(m_import, &QPushButton::clicked, this, &MainWindow::ImportClick);
    connect(m_bitBtn1, &QPushButton::clicked, this, &MainWindow::BitBtn1Click);
    connect(m_bitBtn2, &QPushButton::clicked, this, &MainWindow::BitBtn2Click);
    connect(m_bitBtn3, &QPushButton::clicked, this, &MainWindow::BitBtn3Click);
    connect(m_bitBtn4, &QPushButton::clicked, this, &MainWindow::BitBtn4Click);
    connect(m_help, &QPushButton::clicked, this, &MainWindow::helpClick);
    connect(m_about, &QPushButton::clicked, this, &MainWindow::aboutClick);
    connect(m_startSearch, &QPushButton::clicked, this, &MainWindow::StartSearchClick);
    // Only the player's own choices and edits reach the handlers; texts and selections that the
    // program sets do not.
    connect(m_statlist, qOverload<int>(&QComboBox::activated), this, &MainWindow::statlistChange);
    connect(m_tip, &QComboBox::textActivated, this, &MainWindow::tipChange);
    connect(m_tip->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::tipChange);
    connect(m_filelist, &QComboBox::textActivated, this, &MainWindow::filelistChange);
    connect(m_filelist->lineEdit(), &QLineEdit::textEdited, this, &MainWindow::filelistChange);
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::trayClick);
}

void MainWindow::showIntro(const std::string& bytes, bool found, bool utf8) {
    const QColor silver = ResultPane::defaultTextColour();
    if (!found) {
        QTextCharFormat format;
        format.setForeground(silver);
        m_output->appendText(kBuiltInIntro, format);
        return;
    }
    if (zd::isRtf(bytes)) {
        for (const zd::RtfRun& run : zd::ParseRtf(bytes, utf8)) {
            QTextCharFormat format;
            format.setForeground(run.hasColour ? QColor(run.red, run.green, run.blue) : silver);
            if (run.bold) format.setFontWeight(QFont::Bold);
            format.setFontItalic(run.italic);
            format.setFontUnderline(run.underline);
            m_output->appendText(QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size())),
                                 format);
        }
        return;
    }
    QString text =
        utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : fromCp(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    QTextCharFormat format;
    format.setForeground(silver);
    m_output->appendText(text, format);
}

void MainWindow::FormCreate() {
    m_output->clearPane();
    const zd::StartupResult start = zd::RunStartup(m_ws, toCp(QDir::homePath() + QLatin1Char('/')));
    showIntro(start.intro, start.introFound, start.introUtf8);
    if (start.optionsCreated) {
        m_output->clearPane();
        for (const std::string& line : start.optionsNotice)
            m_output->appendLine(fromCp(line), ResultPane::defaultTextColour());
    }
    if (start.optionsWriteFailed)
        m_output->appendLine(kOptionsNotWritten, ResultPane::colour(zd::LineColour::Red));
    for (const std::string& line : start.pendingAppends)
        m_output->appendLine(fromCp(line), ResultPane::colour(zd::LineColour::Red));
    m_output->setLineLimit(start.lineLimit);
    if (start.error) {
        showErrorBox(this, *start.error);
        return;
    }

    m_search->clear();
    m_statlist->setEditText(QString());
    m_lmin->setText(QStringLiteral("0"));
    m_lmax->setText(QStringLiteral("50"));
    for (QCheckBox* box : m_thickness)
        box->setEnabled(false);
    setStatus(fromCp(start.status));

    QStringList types;
    for (const zd::TableRow& row : zd::ItemTypeTable())
        types << fromCp(row.display);
    addEntries(m_tip, types);
    m_tip->setCurrentIndex(0);

    QStringList params;
    for (const zd::TableRow& row : zd::ParameterTable())
        params << fromCp(row.display);
    addEntries(m_statlist, params);
    m_statlist->setCurrentIndex(-1);
    m_statlist->setEditText(QString());

    QStringList bases;
    for (const std::string& name : start.bases)
        bases << fromCp(name);
    addEntries(m_filelist, bases);
    m_filelist->setCurrentIndex(start.selected);
    if (start.selected < 0) m_filelist->setEditText(QString());

    setCurrentBase(start.defaultBase);
}

void MainWindow::attachWindows(ImportWindow* import, AboutWindow* about, CommentWindow* comment,
                               RepairWindow* repair, BaseWindow* bases) {
    m_importWindow = import;
    m_aboutWindow = about;
    m_commentWindow = comment;
    m_repairWindow = repair;
    m_baseWindow = bases;
    if (m_aboutWindow) connect(m_aboutWindow, &AboutWindow::helpRequested, this, &MainWindow::helpClick);
}

void MainWindow::setCurrentBase(const std::string& name) {
    m_currentBase = name;
    m_bfile->setText(fromCp(name));
}

void MainWindow::setStatus(const QString& text) {
    m_status->setText(text);
}

QString MainWindow::statusText() const {
    return m_status->text();
}

void MainWindow::addBase(const std::string& name) {
    int place = 0;
    while (place < m_filelist->count() && toCp(m_filelist->itemText(place)) <= name)
        ++place;
    const bool wasEmpty = m_filelist->count() == 0;
    const QString text = m_filelist->currentText();
    m_filelist->insertItem(place, fromCp(name));
    if (wasEmpty) {
        m_filelist->setCurrentIndex(-1);
        m_filelist->setEditText(text);
    }
}

void MainWindow::baseRenamed(const std::string& oldName, const std::string& newName) {
    setCurrentBase(newName);
    int entry = -1;
    for (int i = 0; i < m_filelist->count() && entry < 0; ++i)
        if (zd::equalsIgnoringCase(toCp(m_filelist->itemText(i)), oldName)) entry = i;
    if (entry >= 0)
        m_filelist->setItemText(entry, fromCp(newName));
    else
        addBase(newName);
    selectBaseEntry(newName);
}

void MainWindow::selectBaseEntry(const std::string& name) {
    for (int i = 0; i < m_filelist->count(); ++i) {
        if (zd::equalsIgnoringCase(toCp(m_filelist->itemText(i)), name)) {
            m_filelist->setCurrentIndex(i);
            m_filelist->setEditText(m_filelist->itemText(i));
            return;
        }
    }
}

HelpWindow* MainWindow::helpWindow() {
    if (!m_helpWindow) m_helpWindow = std::make_unique<HelpWindow>();
    return m_helpWindow.get();
}

bool MainWindow::trayAvailable() const {
    return m_trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::ImportClick() {
    if (m_importWindow) m_importWindow->open();
}

void MainWindow::importDropped(const QString& path) {
    if (m_importWindow) m_importWindow->openWithPath(path);
}

void MainWindow::BitBtn1Click() {
    if (m_commentWindow) m_commentWindow->open();
}

void MainWindow::BitBtn2Click() {
    if (m_repairWindow) m_repairWindow->showAndClear();
}

void MainWindow::BitBtn3Click() {
    if (m_baseWindow) m_baseWindow->openFlagsForm();
}

void MainWindow::BitBtn4Click() {
    if (m_baseWindow) m_baseWindow->openCreateForm();
}

void MainWindow::helpClick() {
    HelpWindow* help = helpWindow();
    help->showContents();
}

void MainWindow::aboutClick() {
    if (!m_aboutWindow) return;
    m_aboutWindow->show();
    m_aboutWindow->raise();
    m_aboutWindow->activateWindow();
}

void MainWindow::StartSearchClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_output->clearPane();

    zd::SearchInput input;
    input.keywords = toCp(m_search->text());
    input.params = toCp(m_stat->text());
    input.minLevel = toCp(m_lmin->text());
    input.maxLevel = toCp(m_lmax->text());
    input.type = toCp(m_tip->currentText());
    for (std::size_t i = 0; i < m_thickness.size(); ++i)
        input.thickness[i] = m_thickness[i]->isChecked();

    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    const zd::SearchResult result =
        zd::RunSearch(m_ws, m_currentBase, input, [this, &sinceRepaint](const zd::Record& record) {
            m_output->ShowRecord(record);
            if (sinceRepaint.elapsed() >= kRepaintMs) {
                m_output->flush();
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sinceRepaint.restart();
            }
        });
    m_output->flush();
    QApplication::restoreOverrideCursor();

    if (result.error) {
        // The last search's count would read as this search's.
        setStatus(QString());
        showErrorBox(this, *result.error);
        return;
    }
    setStatus(fromCp(result.status));
}

void MainWindow::statlistChange(int row) {
    m_stat->setText(fromCp(zd::statlistChange(toCp(m_stat->text()), row)));
}

void MainWindow::tipChange() {
    const bool enabled = zd::thicknessEnabled(toCp(m_tip->currentText()));
    for (QCheckBox* box : m_thickness)
        box->setEnabled(enabled);
}

void MainWindow::filelistChange() {
    // A name typed in another letter case is the file it refers to, as at start-up.
    const std::string name = m_ws.nameOnDisk(toCp(m_filelist->currentText()));
    setCurrentBase(name);
    // The records found in the other base are no records of this one.
    m_output->clearPane();
    setStatus(fromCp(zd::CountRecords(m_ws.path(zd::cutLine(name)))));
}

void MainWindow::trayClick(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context &&
        reason != QSystemTrayIcon::DoubleClick)
        return;
    showNormal();
    raise();
    activateWindow();
    m_tray->hide();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button takes Enter for itself; anywhere else Enter starts the search.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        else
            m_startSearch->click();
        return;
    case Qt::Key_F1:
        helpClick();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) return;
    if (!(windowState() & Qt::WindowMinimized) || !trayAvailable()) return;
    // The window goes to the tray instead of the task bar.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    hide();
    m_tray->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_tray->hide();
    event->accept();
    emit closed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    importDropped(path);
}

} // namespace zd::gui
