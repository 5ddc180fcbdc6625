// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/common/Session.h"

#include <utility>

namespace zd::gui {

// The workspace is moved in and held by the session for its lifetime.
Session::Session(zd::Workspace ws, QObject* parent) : QObject(parent), m_ws(std::move(ws)) {}

void Session::setCurrentBase(const std::string& name) {
    // Compared before assigning: switching to another base drops the last search's offsets, while
    // setting the same name again keeps them. The signal is emitted either way.
    if (name != m_currentBase) forgetLastFound();
    m_currentBase = name;
    emit currentBaseChanged(m_currentBase);
}

void Session::setStatus(const QString& text) {
    m_status = text;
    emit statusChanged(m_status);
}

void Session::setLastFound(const std::string& base, std::vector<std::uint64_t> offsets) {
    m_lastFoundBase = base;
    m_lastFound = std::move(offsets);
    m_hasLastFound = true;
}

const std::vector<std::uint64_t>* Session::lastFound() const {
    // Null when nothing is kept or the kept offsets belong to another base. The pointer stays
    // valid until the next setLastFound or forgetLastFound.
    return m_hasLastFound && m_lastFoundBase == m_currentBase ? &m_lastFound : nullptr;
}

void Session::forgetLastFound() {
    m_hasLastFound = false;
    m_lastFound.clear();
    // shrink_to_fit gives back the memory of a large result, not only its size.
    m_lastFound.shrink_to_fit();
}

void Session::addBase(const std::string& name) {
    emit baseAdded(name);
}

void Session::renameCurrentBase(const std::string& oldName, const std::string& newName) {
    // The new name differs from the current one, so the last found offsets are forgotten, and
    // currentBaseChanged is sent before baseRenamed.
    setCurrentBase(newName);
    emit baseRenamed(oldName, newName);
}

} // namespace zd::gui
