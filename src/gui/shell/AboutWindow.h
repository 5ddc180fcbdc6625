// SPDX-License-Identifier: GPL-3.0-or-later
// `Taboutform`: the program's name and version, a picture, and a link to the help.
#pragma once

#include <QWidget>

namespace zd::gui {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

signals:
    void helpRequested();
};

} // namespace zd::gui
