// SPDX-License-Identifier: GPL-3.0-or-later
// What the windows share while the program runs: the working folder, the current base and the text
// of the main window's status line. The feature windows work on the current base and report into
// the status line through this object alone; the main window shows what it holds and follows its
// signals, so no feature window needs the main window to do its work.
#pragma once

#include "core/storage/Workspace.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace zd::gui {

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(zd::Workspace ws, QObject* parent = nullptr);

    const zd::Workspace& workspace() const { return m_ws; }

    // The current base, as a text of the program (Windows-1251).
    const std::string& currentBase() const { return m_currentBase; }
    void setCurrentBase(const std::string& name);

    // The status line.
    const QString& status() const { return m_status; }
    void setStatus(const QString& text);

    // Where the records the last search found begin in the base it searched (Record::offset);
    // forgotten when the current base changes or is changed.
    void setLastFound(const std::string& base, std::vector<std::uint64_t> offsets);
    // The offsets of the last search's records, when it searched the current base.
    const std::vector<std::uint64_t>* lastFound() const;
    void forgetLastFound();

    // A base created in the working folder.
    void addBase(const std::string& name);
    // The current base was renamed: it stays current under its new name.
    void renameCurrentBase(const std::string& oldName, const std::string& newName);

signals:
    void currentBaseChanged(const std::string& name);
    void statusChanged(const QString& text);
    void baseAdded(const std::string& name);
    // Sent after currentBaseChanged has named the new name.
    void baseRenamed(const std::string& oldName, const std::string& newName);

private:
    zd::Workspace m_ws;
    std::string m_currentBase;
    QString m_status;
    std::string m_lastFoundBase;
    std::vector<std::uint64_t> m_lastFound;
    bool m_hasLastFound = false;
};

} // namespace zd::gui
