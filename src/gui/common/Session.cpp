#include "Session.h"

#include <utility>

namespace zd::gui {

Session::Session(zd::Workspace ws, QObject* parent) : QObject(parent), m_ws(std::move(ws)) {}

void Session::setCurrentBase(const std::string& name) {
    m_currentBase = name;
    emit currentBaseChanged(m_currentBase);
}

void Session::setStatus(const QString& text) {
    m_status = text;
    emit statusChanged(m_status);
}

void Session::addBase(const std::string& name) {
    emit baseAdded(name);
}

void Session::renameCurrentBase(const std::string& oldName, const std::string& newName) {
    setCurrentBase(newName);
    emit baseRenamed(oldName, newName);
}

} // namespace zd::gui
