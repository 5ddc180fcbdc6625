// SPDX-License-Identifier: GPL-3.0-or-later
#include "ItemTableWindow.h"

#include "ItemModel.h"
#include "common/Convert.h"
#include "common/Icons.h"
#include "common/Session.h"
#include "common/WaitCursor.h"
#include "common/WindowFont.h"
#include "common/WindowFrame.h"
#include "items/ItemTable.h"
#include "storage/FileSystem.h"
#include "storage/TextFile.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace zd::gui {

namespace {

const QString kTitle = QStringLiteral("Таблица предметов");
const QString kWordsHint = QStringLiteral("Слова из названия предмета: таблица сужается по мере ввода");
const QString kExport = QStringLiteral("Экспорт…");
const QString kExportHint = QStringLiteral("Сохранить показанные строки в файл CSV, JSON или HTML");
const QString kCount = QStringLiteral("Предметов: %1 из %2");
const QString kWholeBase = QStringLiteral("Вся база");
const QString kSearchResults = QStringLiteral("Найденные поиском");
const QString kScopeHint = QStringLiteral("Все описания базы или только те, что нашёл последний поиск");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON (*.json)");
const QString kHtmlFilter = QStringLiteral("HTML (*.html)");
const QString kExportFailed = QStringLiteral("Не удалось записать файл %1: %2");
const QString kHeaderKey = QStringLiteral("items/header");

// The format the file's name ends with, else the one chosen in the dialog.
zd::ExportFormat exportFormatOf(const QString& path, const QString& chosen) {
    const QString ending = QFileInfo(path).suffix().toLower();
    if (ending == QStringLiteral("csv")) return zd::ExportFormat::Csv;
    if (ending == QStringLiteral("json")) return zd::ExportFormat::Json;
    if (ending == QStringLiteral("html") || ending == QStringLiteral("htm")) return zd::ExportFormat::Html;
    if (chosen == kJsonFilter) return zd::ExportFormat::Json;
    if (chosen == kHtmlFilter) return zd::ExportFormat::Html;
    return zd::ExportFormat::Csv;
}

} // namespace

ItemTableWindow::ItemTableWindow(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session), m_model(new ItemModel(this)) {
    setObjectName(QStringLiteral("itemtable"));
    setWindowTitle(kTitle);
    setWindowIcon(programIcon());
    useWindowFont(this);
    resize(900, 500);

    m_scope = new QComboBox(this);
    m_scope->setObjectName(QStringLiteral("scope"));
    m_scope->setToolTip(kScopeHint);
    m_scope->addItems({kWholeBase, kSearchResults});
    m_words = new QLineEdit(this);
    m_words->setObjectName(QStringLiteral("filter"));
    m_words->setToolTip(kWordsHint);
    m_words->setPlaceholderText(kWordsHint);
    m_export = new QPushButton(kExport, this);
    m_export->setObjectName(QStringLiteral("export"));
    m_export->setToolTip(kExportHint);
    auto* top = new QHBoxLayout;
    top->addWidget(m_scope);
    top->addWidget(m_words, 1);
    top->addWidget(m_export);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // One fixed row height: the view need not measure 100,000 rows; no row numbers, which the
    // status counts (a header of 100,000 numbered sections would be rebuilt at every letter typed).
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionsMovable(true);
    m_table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_count);

    connect(m_words, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setWords(text);
        showCount();
    });
    connect(m_table, &QTableView::doubleClicked, this, &ItemTableWindow::openRow);
    connect(m_scope, &QComboBox::activated, this, [this] { load(); });
    connect(m_export, &QPushButton::clicked, this, &ItemTableWindow::exportShown);
    connect(m_table->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &ItemTableWindow::chooseColumns);
}

ItemTableWindow::~ItemTableWindow() = default;

void ItemTableWindow::open() {
    load();
    showWindow(this);
}

void ItemTableWindow::load() {
    const WaitCursor wait;
    m_base = m_session.currentBase();
    zd::LoadedItems loaded = zd::LoadItems(m_session.workspace(), m_base);
    // The search's records can be chosen while the last search is of this base and it is unchanged.
    const std::vector<std::uint64_t>* found = m_session.lastFound();
    auto* model = qobject_cast<QStandardItemModel*>(m_scope->model());
    if (model) model->item(1)->setEnabled(found != nullptr);
    if (!found) m_scope->setCurrentIndex(0);
    if (m_scope->currentIndex() == 1 && found)
        m_model->setItems(zd::itemsAt(std::move(loaded.items), *found));
    else
        m_model->setItems(std::move(loaded.items));
    m_model->setWords(m_words->text());
    // The order, widths and hidden columns the player left, when the columns are the same.
    const QByteArray state = QSettings().value(kHeaderKey).toByteArray();
    if (!state.isEmpty()) m_table->horizontalHeader()->restoreState(state);
    // The name is what a player reads first: wide enough for a full keyword list.
    else
        m_table->horizontalHeader()->resizeSection(0, 260);
    showCount();
}

void ItemTableWindow::showCount() {
    m_count->setText(kCount.arg(m_model->rowCount()).arg(m_model->items().size()));
}

void ItemTableWindow::openRow(const QModelIndex& index) {
    if (!index.isValid()) return;
    const std::uint64_t recordIndex = m_model->itemAt(index.row()).index;
    emit recordOpened(zd::RecordLinesAt(m_session.workspace(), m_base, recordIndex));
}

void ItemTableWindow::exportShown() {
    QString chosen;
    const QString path = QFileDialog::getSaveFileName(
        this, kExport, QString(),
        QStringList({kCsvFilter, kJsonFilter, kHtmlFilter}).join(QStringLiteral(";;")), &chosen);
    if (path.isEmpty()) return;
    const WaitCursor wait;
    std::string bytes;
    // The page reads the shown items' record lines from the base the table was loaded from.
    zd::ExportItems(m_session.workspace(), m_base, m_model->shownItems(), exportFormatOf(path, chosen),
                    [&](std::string_view piece) { bytes.append(piece); });
    if (!zd::WriteWholeFile(path.toStdString(), bytes))
        QMessageBox::critical(this, kTitle, kExportFailed.arg(path, fromCp(zd::fs().lastError())));
}

void ItemTableWindow::chooseColumns(const QPoint& at) {
    QHeaderView* header = m_table->horizontalHeader();
    QMenu menu(this);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        QAction* action = menu.addAction(m_model->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!header->isSectionHidden(column));
        connect(action, &QAction::toggled, this,
                [header, column](bool shown) { header->setSectionHidden(column, !shown); });
    }
    menu.exec(header->mapToGlobal(at));
    saveHeader();
}

void ItemTableWindow::saveHeader() const {
    QSettings().setValue(kHeaderKey, m_table->horizontalHeader()->saveState());
}

void ItemTableWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on a row opens it, as a double-click does (the table passes Enter on to its window).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openRow(m_table->currentIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

void ItemTableWindow::closeEvent(QCloseEvent* event) {
    saveHeader();
    QWidget::closeEvent(event);
}

} // namespace zd::gui
