// SPDX-License-Identifier: GPL-3.0-or-later
// The items of the current base as a table: sorted by a click on any header (Shift and a click adds
// a further key), narrowed by the words of a filter line as the player types (Ctrl+F), columns that
// can be hidden and moved (remembered for the player), and the rows shown exported as CSV, JSON or
// an HTML page. A row opened (Enter, a double click) shows its record under the table, where a
// comment of it can be corrected or removed, and under the record the versions kept of the item,
// the lines in which a version differs from the record in bold.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableView;

namespace zd {
struct CommentChange;
struct ItemVersions;
} // namespace zd

namespace zd::gui {

class ItemModel;
class Session;

class ItemTableWindow : public QWidget {
    Q_OBJECT
public:
    explicit ItemTableWindow(Session& session, QWidget* parent = nullptr);
    ~ItemTableWindow() override;

    // Loads the current base (or the last search's records, when they are chosen and known) and
    // shows the window.
    void open();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void load();
    void openRow(const QModelIndex& index);
    // The record view shows these lines of record number `index`, then the versions kept of its
    // item, if any; `say` under them.
    void showRecord(std::uint64_t index, std::vector<std::string> lines, const QString& say = {});
    // Each row of the record view in its line's colour (a version's title in the pane's text
    // colour).
    void colourRecordRows();
    void followRecordLine();
    void editComment();
    void removeComment();
    // The version whose rows the record view's row `row` is among (its number in the store).
    std::optional<std::uint64_t> versionAtRow(int row) const;
    void removeVersion();
    // After a change of the shown record: the view, the item's row and the status.
    void takeCommentChange(const zd::CommentChange& change);
    void showCount();
    void exportShown();
    void chooseColumns(const QPoint& at);
    void saveHeader() const;

    Session& m_session;
    std::string m_base; // the base the table was loaded from
    ItemModel* m_model;
    QComboBox* m_scope;
    QLineEdit* m_words;
    QTableView* m_table;
    QLabel* m_count;
    QPushButton* m_export;
    QWidget* m_recordPanel;
    QListWidget* m_record;
    QPushButton* m_editNote;
    QPushButton* m_removeNote;
    QPushButton* m_removeVersion;
    QLabel* m_recordSays;
    bool m_versionsCut = false;      // the store of versions could not be read to its end
    std::uint64_t m_recordIndex = 0; // the record shown, by its number in the base
    std::vector<std::string> m_recordLines;
    // The versions of the item shown, listed under its record; each row of the view after the
    // record's lines: a version's line, or nothing for the title of a version.
    std::shared_ptr<const zd::ItemVersions> m_recordVersions;
    std::vector<std::optional<std::string>> m_versionRows;
};

} // namespace zd::gui
