// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/items/ItemTableWindow.h"

#include "core/comments/Comments.h"
#include "core/export/Export.h"
#include "core/items/ItemTable.h"
#include "core/items/ItemVersions.h"
#include "core/model/LineColour.h"
#include "core/storage/FileSystem.h"
#include "core/storage/TextFile.h"
#include "core/text/Text.h"
#include "core/versions/VersionStore.h"
#include "gui/common/Convert.h"
#include "gui/common/Icons.h"
#include "gui/common/LineColours.h"
#include "gui/common/MessageBoxes.h"
#include "gui/common/Session.h"
#include "gui/common/WaitCursor.h"
#include "gui/common/WindowFont.h"
#include "gui/common/WindowFrame.h"
#include "gui/items/ItemModel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zd::gui {

namespace {

const QString kTitle = QStringLiteral("Таблица предметов");
const QString kWordsHint = QStringLiteral(
    "Слова из названия предмета (Ctrl+F): таблица сужается по мере ввода, регистр букв не важен");
const QString kTableHint = QStringLiteral(
    "Enter или двойной щелчок — описание предмета под таблицей; щелчок по заголовку — сортировка, "
    "Shift+щелчок — сортировка ещё и по этому столбцу");
const QString kRecordHint =
    QStringLiteral("Описание предмета из базы. Выберите строку примечания, чтобы исправить или удалить его");
const QString kEditNote = QStringLiteral("Изменить примечание…");
const QString kEditNoteHint = QStringLiteral("Исправить выбранное примечание к предмету");
const QString kRemoveNote = QStringLiteral("Удалить примечание");
const QString kRemoveNoteHint = QStringLiteral("Убрать выбранное примечание из описания в базе");
const QString kNoteTitle = QStringLiteral("Примечание");
const QString kNoteLabel = QStringLiteral("Текст примечания:");
const QString kNoteOk = QStringLiteral("Сохранить");
const QString kNoteCancel = QStringLiteral("Отмена");
const QString kRemoveQuestion = QStringLiteral("Удалить примечание из описания предмета?\n%1");
const QString kRemoveVersion = QStringLiteral("Удалить версию");
const QString kRemoveVersionHint =
    QStringLiteral("Удалить выбранную версию предмета из файла версий базы (отменяется кнопкой «Отменить»)");
const QString kRemoveVersionQuestion = QStringLiteral("Удалить версию № %1 этого предмета?");
const QString kNoteNotInCodePage =
    QStringLiteral("Примечание содержит символы, которых нет в кодировке Windows-1251.");
const QString kReplaceFile = QStringLiteral("Файл %1 уже есть. Заменить его?");
const QString kExport = QStringLiteral("Экспорт…");
const QString kExportHint = QStringLiteral("Сохранить показанные строки в файл CSV, JSON или HTML");
const QString kCount = QStringLiteral("Предметов: %1 из %2");
const QString kCountVersionsCut = QStringLiteral(
    "Предметов: %1 из %2. Хранилище версий прочитано не целиком: показаны версии, прочитанные до сбоя");
const QString kWholeBase = QStringLiteral("Вся база");
const QString kSearchResults = QStringLiteral("Найденные поиском");
const QString kScopeHint = QStringLiteral("Все описания базы или только те, что нашёл последний поиск");
const QString kCsvFilter = QStringLiteral("CSV (*.csv)");
const QString kJsonFilter = QStringLiteral("JSON (*.json)");
const QString kHtmlFilter = QStringLiteral("HTML (*.html)");
const QString kExportFailed = QStringLiteral("Не удалось записать файл %1: %2");
const QString kHeaderKey = QStringLiteral("items/header");
const QString kVersionTitle = QStringLiteral("Версия № %1:");

// The ending of the format chosen in the dialog.
QString endingOf(const QString& chosen) {
    if (chosen == kJsonFilter) return QStringLiteral("json");
    if (chosen == kHtmlFilter) return QStringLiteral("html");
    return QStringLiteral("csv");
}

// The note of a comment line, without its brackets (a line an older program cut has no closing one).
QString noteOf(const std::string& line) {
    QString note = fromCp(line);
    if (note.startsWith(QLatin1Char('('))) note.remove(0, 1);
    if (note.endsWith(QLatin1Char(')'))) note.chop(1);
    return note;
}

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

// Builds every widget up front, but the table stays empty until open() or a choice in the scope
// box calls load(). The model has this window as its parent, so Qt deletes it along with the
// window.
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
    // The order of the two entries matters: load() treats index 0 as the whole base and index 1 as
    // the last search's records, and it enables or disables entry 1 by that position.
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
    // No column carries the sort mark at first, so rows keep the order the model was given until a
    // header is clicked.
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

    m_table->setToolTip(kTableHint);
    // Mouse presses on a header arrive at its viewport, not at the header itself. eventFilter
    // watches them there so the model learns about Shift before the click's sort runs.
    m_table->horizontalHeader()->viewport()->installEventFilter(this);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setTextFormat(Qt::PlainText);

    // The record of the row opened, under the table, in the result pane's colours; its comment
    // lines can be corrected or removed.
    m_recordPanel = new QWidget(this);
    m_recordPanel->setObjectName(QStringLiteral("recordpanel"));
    m_record = new QListWidget(m_recordPanel);
    m_record->setObjectName(QStringLiteral("record"));
    m_record->setToolTip(kRecordHint);
    m_record->setAccessibleName(QStringLiteral("Описание предмета"));
    QPalette black = m_record->palette();
    black.setColor(QPalette::Base, QColor(QRgb(zd::kPaneBackgroundRgb)));
    black.setColor(QPalette::Text, LineColours::defaultTextColour());
    // Only the list's base colours are set here. colourRecordRows gives each row its own
    // foreground after every showRecord and every contrast change.
    m_record->setPalette(black);
    m_editNote = new QPushButton(kEditNote, m_recordPanel);
    m_editNote->setObjectName(QStringLiteral("editnote"));
    m_editNote->setToolTip(kEditNoteHint);
    m_removeNote = new QPushButton(kRemoveNote, m_recordPanel);
    m_removeNote->setObjectName(QStringLiteral("removenote"));
    m_removeNote->setToolTip(kRemoveNoteHint);
    m_removeVersion = new QPushButton(kRemoveVersion, m_recordPanel);
    m_removeVersion->setObjectName(QStringLiteral("removeversion"));
    m_removeVersion->setToolTip(kRemoveVersionHint);
    m_recordSays = new QLabel(m_recordPanel);
    m_recordSays->setObjectName(QStringLiteral("recordsays"));
    m_recordSays->setTextFormat(Qt::PlainText);
    m_recordSays->setWordWrap(true);
    auto* noteButtons = new QHBoxLayout;
    noteButtons->addWidget(m_recordSays, 1);
    noteButtons->addWidget(m_editNote);
    noteButtons->addWidget(m_removeNote);
    noteButtons->addWidget(m_removeVersion);
    auto* recordLayout = new QVBoxLayout(m_recordPanel);
    recordLayout->setContentsMargins(0, 0, 0, 0);
    recordLayout->addWidget(m_record, 1);
    recordLayout->addLayout(noteButtons);
    // The panel stays hidden until a row is opened. Its first showing in showRecord also sets the
    // splitter sizes.
    m_recordPanel->hide();

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("split"));
    // Neither the table nor the record can be dragged down to nothing.
    split->setChildrenCollapsible(false);
    split->addWidget(m_table);
    split->addWidget(m_recordPanel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(m_count);
    // At this point the record list is empty and has no current row, so all three record buttons
    // start disabled.
    followRecordLine();

    // Ctrl+F: to the filter, its words selected.
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_words->setFocus(Qt::ShortcutFocusReason);
        m_words->selectAll();
    });
    // Moving through the record's lines switches the note buttons and the version button on and
    // off to match the line under the cursor.
    connect(m_record, &QListWidget::currentRowChanged, this, &ItemTableWindow::followRecordLine);
    connect(m_editNote, &QPushButton::clicked, this, &ItemTableWindow::editComment);
    connect(m_removeNote, &QPushButton::clicked, this, &ItemTableWindow::removeComment);
    connect(m_removeVersion, &QPushButton::clicked, this, &ItemTableWindow::removeVersion);
    setTabOrder(m_scope, m_words);
    setTabOrder(m_words, m_export);
    setTabOrder(m_export, m_table);
    setTabOrder(m_table, m_record);
    setTabOrder(m_record, m_editNote);
    setTabOrder(m_editNote, m_removeNote);

    // Every keystroke narrows the table again and updates the count straight away, with no delay.
    connect(m_words, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_model->setWords(text);
        showCount();
    });
    connect(m_table, &QTableView::doubleClicked, this, &ItemTableWindow::openRow);
    // activated fires only on the player's own choice. The setCurrentIndex(0) inside load()
    // therefore does not cause a second load.
    connect(m_scope, &QComboBox::activated, this, [this] { load(); });
    connect(m_export, &QPushButton::clicked, this, &ItemTableWindow::exportShown);
    // A right click on the header opens the column menu in chooseColumns.
    connect(m_table->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &ItemTableWindow::chooseColumns);
}

ItemTableWindow::~ItemTableWindow() = default;

void ItemTableWindow::open() {
    // The rows are loaded before the window appears, so it never shows stale rows from an earlier
    // base.
    load();
    showWindow(this);
    // The player's first move is to narrow the rows: the filter has the focus.
    m_words->setFocus(Qt::ActiveWindowFocusReason);
    m_words->selectAll();
}

void ItemTableWindow::load() {
    // The wait cursor lasts for the whole reload, including reading the versions store.
    const WaitCursor wait;
    // The base is fixed here. Opening a record, editing a comment, removing a version and
    // exporting all use m_base, even if the session's current base changes later.
    m_base = m_session.currentBase();
    zd::LoadedItems loaded = zd::LoadItems(m_session.workspace(), m_base);
    // Remembered for showCount, which then uses the longer text warning that the versions store
    // was read only in part.
    m_versionsCut = !loaded.versionsReadWhole;
    // The search's records can be chosen while the last search is of this base and it is unchanged.
    const std::vector<std::uint64_t>* found = m_session.lastFound();
    auto* model = qobject_cast<QStandardItemModel*>(m_scope->model());
    // When the scope box's model is not a QStandardItemModel, the entry is simply not disabled.
    // The fallback to index 0 below still happens.
    if (model) model->item(1)->setEnabled(found != nullptr);
    if (!found) m_scope->setCurrentIndex(0);
    // The search scope applies only when a last search exists. itemsAt keeps just the loaded items
    // at the found record numbers.
    if (m_scope->currentIndex() == 1 && found)
        m_model->setItems(zd::itemsAt(std::move(loaded.items), *found));
    else
        m_model->setItems(std::move(loaded.items));
    // New items need the words already typed applied to them, otherwise the filter line would show
    // text that no longer matches the rows.
    m_model->setWords(m_words->text());
    // A record shown from before may no longer stand where it stood.
    m_recordPanel->hide();
    m_recordIndex = 0;
    m_recordLines.clear();
    m_recordVersions.reset();
    // The order, widths and hidden columns the player left, when the columns are the same.
    const QByteArray state = QSettings().value(kHeaderKey).toByteArray();
    // restoreState brings back the column order, widths, hidden columns and sort mark that
    // saveHeader stored.
    if (!state.isEmpty()) m_table->horizontalHeader()->restoreState(state);
    // The name is what a player reads first: wide enough for a full keyword list.
    else
        m_table->horizontalHeader()->resizeSection(0, 260);
    showCount();
}

void ItemTableWindow::showCount() {
    m_count->setText(
        (m_versionsCut ? kCountVersionsCut : kCount).arg(m_model->rowCount()).arg(m_model->items().size()));
}

void ItemTableWindow::openRow(const QModelIndex& index) {
    // Enter with no current row gives an invalid index, so nothing opens.
    if (!index.isValid()) return;
    const zd::Item& item = m_model->itemAt(index.row());
    const std::uint64_t recordIndex = item.index;
    // This has to happen before showRecord, which lists the versions from m_recordVersions.
    m_recordVersions = item.versions;
    // item.index is the record's number in the base. The record lines are read fresh from m_base
    // rather than taken from the model.
    showRecord(recordIndex, zd::RecordLinesAt(m_session.workspace(), m_base, recordIndex));
}

void ItemTableWindow::showRecord(std::uint64_t index, std::vector<std::string> lines, const QString& say) {
    m_recordIndex = index;
    m_recordLines = std::move(lines);
    m_record->clear();
    // From here on, list row i is record line i for every i below m_recordLines.size().
    // m_versionRows then runs parallel to the rows that follow.
    m_versionRows.clear();
    int lastComment = -1;
    for (std::size_t i = 0; i < m_recordLines.size(); ++i) {
        new QListWidgetItem(fromCp(m_recordLines[i]), m_record);
        if (i > 0 && zd::isCommentLine(m_recordLines[i])) lastComment = static_cast<int>(i);
    }
    // Each version under the record, without the first line they share; a line the record does
    // not have, byte for byte, is what the version says otherwise: it stands in bold.
    if (m_recordVersions && !m_recordLines.empty()) {
        for (std::size_t v = 0; v < m_recordVersions->items.size(); ++v) {
            m_versionRows.emplace_back();
            new QListWidgetItem(kVersionTitle.arg(m_recordVersions->items[v].index), m_record);
            const std::vector<std::string>& version = m_recordVersions->lines[v];
            for (std::size_t i = 1; i < version.size(); ++i) {
                m_versionRows.emplace_back(version[i]);
                auto* line = new QListWidgetItem(fromCp(version[i]), m_record);
                // The search starts after the first record line, because the versions' first lines
                // are left out. Only a byte-for-byte match counts: if the record has "Вес: 3" and
                // the version has "Вес: 4", the version's line is shown in bold.
                if (std::find(m_recordLines.begin() + 1, m_recordLines.end(), version[i]) ==
                    m_recordLines.end()) {
                    QFont bold = line->font();
                    bold.setBold(true);
                    line->setFont(bold);
                }
            }
        }
    }
    colourRecordRows();
    // The comment the player most likely means: the last one added.
    m_record->setCurrentRow(lastComment >= 0 ? lastComment : 0);
    m_recordSays->setText(say);
    if (m_recordPanel->isHidden()) {
        m_recordPanel->show();
        // The table keeps three fifths of the room, the record takes the rest, at once.
        auto* split = qobject_cast<QSplitter*>(m_recordPanel->parentWidget());
        const int room = split->height();
        // For a splitter 500 pixels high, 500 * 2 / 5 = 200, so the table gets 300 and the record
        // gets 200. Later opens keep whatever split the player has dragged to.
        split->setSizes({room - room * 2 / 5, room * 2 / 5});
    }
    followRecordLine();
}

// Record rows take their own line's colour, and version lines take theirs. A version's title row,
// which is nullopt in m_versionRows, takes the pane's text colour.
void ItemTableWindow::colourRecordRows() {
    for (int i = 0; i < m_record->count(); ++i) {
        const auto row = static_cast<std::size_t>(i);
        if (row < m_recordLines.size()) {
            m_record->item(i)->setForeground(LineColours::colour(zd::lineColour(m_recordLines[row])));
            continue;
        }
        const std::size_t v = row - m_recordLines.size();
        // Stops at the first row that is neither a record line nor a listed version row.
        if (v >= m_versionRows.size()) break;
        m_record->item(i)->setForeground(m_versionRows[v]
                                             ? LineColours::colour(zd::lineColour(*m_versionRows[v]))
                                             : QColor(QRgb(zd::kPaneTextRgb)));
    }
}

void ItemTableWindow::followRecordLine() {
    const int row = m_record->currentRow();
    // Only a line of the record itself can be a note to edit or remove. The first line and every
    // version row are excluded.
    const bool comment = row > 0 && static_cast<std::size_t>(row) < m_recordLines.size() &&
                         zd::isCommentLine(m_recordLines[static_cast<std::size_t>(row)]);
    m_editNote->setEnabled(comment);
    m_removeNote->setEnabled(comment);
    // The remove-version button is on for a version's title row and for each of its lines.
    m_removeVersion->setEnabled(versionAtRow(row).has_value());
}

std::optional<std::uint64_t> ItemTableWindow::versionAtRow(int row) const {
    if (!m_recordVersions || row < 0 || static_cast<std::size_t>(row) < m_recordLines.size())
        return std::nullopt;
    // Each version takes its title row and its lines but the first.
    std::size_t at = static_cast<std::size_t>(row) - m_recordLines.size();
    for (std::size_t v = 0; v < m_recordVersions->items.size(); ++v) {
        // A version with no lines still takes its title row, just as showRecord lists it.
        const std::size_t rows =
            1 + (m_recordVersions->lines[v].empty() ? 0 : m_recordVersions->lines[v].size() - 1);
        // For example, take a 5-line record, version A with 4 lines (rows 5 to 8) and version B
        // with 3 lines (rows 9 to 11). For row 10, at starts at 5; A takes 4 rows, leaving 1,
        // which is below B's 3, so B's number is returned.
        if (at < rows) return m_recordVersions->items[v].index;
        at -= rows;
    }
    return std::nullopt;
}

void ItemTableWindow::removeVersion() {
    const auto number = versionAtRow(m_record->currentRow());
    // Declining the question removes nothing.
    if (!number || !askYesNo(this, kRemoveVersion, kRemoveVersionQuestion.arg(*number))) return;
    const WaitCursor wait;
    const zd::Outcome outcome = zd::DeleteVersion(m_session.workspace(), m_base, *number);
    if (!outcome.done()) {
        // On failure the record stays open, with the store's message under it.
        m_recordSays->setText(fromCp(outcome.text));
        return;
    }
    // The table reads the store again: the numbers of the later versions move down by one.
    load();
    // load() has already written the count; the outcome's text is put in front of it, separated by
    // two spaces.
    m_count->setText(fromCp(outcome.text) + QStringLiteral("  ") + m_count->text());
}

void ItemTableWindow::editComment() {
    const int row = m_record->currentRow();
    // Row 0 and the version rows are refused here as well as through the button's enabled state.
    if (row <= 0 || static_cast<std::size_t>(row) >= m_recordLines.size()) return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("notedialog"));
    dialog.setWindowTitle(kNoteTitle);
    dialog.setLabelText(kNoteLabel);
    dialog.setOkButtonText(kNoteOk);
    dialog.setCancelButtonText(kNoteCancel);
    // The dialog opens with the note without its brackets.
    dialog.setTextValue(noteOf(m_recordLines[static_cast<std::size_t>(row)]));
    if (dialog.exec() != QDialog::Accepted) return;
    bool exact = true;
    const std::string note = toCp(dialog.textValue(), &exact);
    // A note that Windows-1251 cannot hold is refused before anything is written to the base.
    if (!exact) {
        showRefusal(this, kNoteTitle, kNoteNotInCodePage);
        return;
    }
    const WaitCursor wait;
    // EditComment is given the lines as shown and the row within them. Its result goes through
    // takeCommentChange, just like a removal.
    takeCommentChange(zd::EditComment(m_session.workspace(), m_base, m_recordIndex, m_recordLines,
                                      static_cast<std::size_t>(row), note));
}

void ItemTableWindow::removeComment() {
    const int row = m_record->currentRow();
    if (row <= 0 || static_cast<std::size_t>(row) >= m_recordLines.size()) return;
    // The question quotes the line whole, brackets included.
    if (!askYesNo(this, kNoteTitle,
                  kRemoveQuestion.arg(fromCp(m_recordLines[static_cast<std::size_t>(row)]))))
        return;
    const WaitCursor wait;
    takeCommentChange(zd::RemoveComment(m_session.workspace(), m_base, m_recordIndex, m_recordLines,
                                        static_cast<std::size_t>(row)));
}

void ItemTableWindow::takeCommentChange(const zd::CommentChange& change) {
    if (change.outcome.failed()) {
        // On failure the record view and the table are left as they were.
        showRefusal(this, kNoteTitle, outcomeLines(change.outcome));
        return;
    }
    if (change.lines != m_recordLines) {
        // The records after it moved in the base: the last search's places no longer hold.
        m_session.forgetLastFound();
        for (int r = 0; r < m_model->rowCount(); ++r) {
            // The search stops at the first row holding this record. If no row holds it, the table
            // keeps its old values.
            if (m_model->itemAt(r).index != m_recordIndex) continue;
            zd::Record record;
            for (const std::string& line : change.lines)
                record.add(line);
            zd::Item item = zd::parseItem(record, m_recordIndex);
            // The new item is built from the changed lines under the same record number. Only
            // offset and versions are carried over from the row it replaces.
            item.offset = m_model->itemAt(r).offset;
            // A comment changes no number: the versions and their ranges stay the item's.
            item.versions = m_model->itemAt(r).versions;
            m_model->replaceItem(r, std::move(item));
            break;
        }
    }
    // Called even when the lines are unchanged, so the outcome's text appears under the record.
    // The versions listed are the same ones as before.
    showRecord(m_recordIndex, change.lines, fromCp(change.outcome.text));
}

void ItemTableWindow::exportShown() {
    QString chosen;
    QString path = QFileDialog::getSaveFileName(
        this, kExport, QString(),
        QStringList({kCsvFilter, kJsonFilter, kHtmlFilter}).join(QStringLiteral(";;")), &chosen);
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    // A name typed without the ending of a format gets the chosen format's; the dialog asked
    // about the name as typed, so a file under the longer name is asked about here.
    if (const QString ending = QFileInfo(path).suffix().toLower();
        ending != QStringLiteral("csv") && ending != QStringLiteral("json") &&
        ending != QStringLiteral("html") && ending != QStringLiteral("htm")) {
        // For example, "list" typed with the JSON filter chosen becomes "list.json". The dialog's
        // own overwrite question was about "list", so replacing "list.json" is asked about here.
        path += QLatin1Char('.') + endingOf(chosen);
        if (QFileInfo::exists(path) &&
            !askYesNo(this, kExport, kReplaceFile.arg(QDir::toNativeSeparators(path))))
            return;
    }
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
        // A column is ticked when it is visible. Each toggle hides or shows it at once, through
        // the header pointer and column number the lambda captures.
        action->setChecked(!header->isSectionHidden(column));
        connect(action, &QAction::toggled, this,
                [header, column](bool shown) { header->setSectionHidden(column, !shown); });
    }
    menu.exec(header->mapToGlobal(at));
    // Saved once the menu closes, so the choice is kept even if the window is not closed normally
    // afterwards.
    saveHeader();
}

void ItemTableWindow::saveHeader() const {
    // The same key that load() reads when it restores the header.
    QSettings().setValue(kHeaderKey, m_table->horizontalHeader()->saveState());
}

void ItemTableWindow::keyPressEvent(QKeyEvent* event) {
    // Enter on a row opens it, as a double-click does (the table passes Enter on to its window).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // openRow ignores the invalid index it gets when the table has no current row.
        openRow(m_table->currentIndex());
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ItemTableWindow::event(QEvent* event) {
    // The contrast option changed: the record shown takes the colours the pane now gives.
    if (event->type() == LineColours::contrastEvent()) {
        // The event is consumed here; nothing else in the window reacts to the contrast change.
        colourRecordRows();
        return true;
    }
    return QWidget::event(event);
}

bool ItemTableWindow::eventFilter(QObject* watched, QEvent* event) {
    // Shift held at a header click: the click's sort adds its column as a further key.
    if (watched == m_table->horizontalHeader()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease))
        m_model->addKeyOnNextSort(static_cast<QMouseEvent*>(event)->modifiers() & Qt::ShiftModifier);
    // The event is always passed on, so the header still sorts as usual.
    return QWidget::eventFilter(watched, event);
}

void ItemTableWindow::closeEvent(QCloseEvent* event) {
    // Saving here lets the next load() restore the columns as the player left them.
    saveHeader();
    QWidget::closeEvent(event);
}

} // namespace zd::gui
