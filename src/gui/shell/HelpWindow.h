// SPDX-License-Identifier: GPL-3.0-or-later
// The program's help: its own document, shipped inside the program, in a window of its own.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace zd::gui {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the document from its start, the contents.
    void showContents();
    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

} // namespace zd::gui
