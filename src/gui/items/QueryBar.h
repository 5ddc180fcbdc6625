// SPDX-License-Identifier: GPL-3.0-or-later
// The query line under the main window's search controls: a query over the items' fields and
// changed parameters (items/Query) that a record must satisfy besides the other fields, the names
// it may use completed at the word being typed, the message of a query that cannot be read under
// the line, and the saved searches of the working folder (searches.opt) in a drop-down beside it
// with their buttons. The main window places the bar under the search panel, in the panel's two
// columns, and hands its record filter to the search.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zd {
class Record;
}

namespace zd::gui {

class Session;

class QueryBar : public QWidget {
    Q_OBJECT
public:
    explicit QueryBar(Session& session, QWidget* parent = nullptr);
    ~QueryBar() override;

    using RecordFilter = std::function<bool(const zd::Record&)>;
    // The condition of the query line for a search about to start: a filter that reads each record
    // as an item and tests the query, an empty filter when the line is blank, and no value when the
    // line cannot be read (the message under the line then says where and why).
    std::optional<RecordFilter> recordFilter();

    // Reads the saved searches of the working folder into the drop-down.
    void readSavedSearches();

    // The bar's controls in the order Tab visits them.
    QList<QWidget*> tabControls() const;

private:
    // The query's text for the core; false, with the message shown, when it cannot be read.
    bool readQuery(std::string& text);
    void showError(const QString& message);
    void hideError();
    // While a message stands under the line, it follows the text: it goes once the text reads.
    void recheckError();

    // Completion of the name at the cursor.
    void offerNames();
    void insertName(const QString& name);

    // The saved searches' controls.
    void fillFromSaved(int row);
    void saveSearch();
    void deleteSearch();
    void followControls();
    void showFailure(const QString& text);

    Session& m_session;
    QLineEdit* m_query = nullptr;
    QLabel* m_error = nullptr;
    QComboBox* m_saved = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QCompleter* m_completer = nullptr;
    int m_nameStart = 0; // where the name being completed begins in the line
};

} // namespace zd::gui
