// SPDX-License-Identifier: GPL-3.0-or-later
// The items of the current base as a table: sorted by a click on any header, narrowed by the words
// of a filter line as the player types, columns that can be hidden and moved (remembered for the
// player), and the rows shown exported as CSV, JSON or an HTML page.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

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

signals:
    // A row opened (double-click or Enter): the record's lines, read afresh from the base.
    void recordOpened(const std::vector<std::string>& lines);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void openRow(const QModelIndex& index);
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
};

} // namespace zd::gui
