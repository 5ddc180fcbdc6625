// SPDX-License-Identifier: GPL-3.0-or-later
#include "FailingFileSystem.h"

#include "core/text/Cp1251.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zd::test {

bool FailingFileSystem::fail(const std::string& path) {
    ++m_calls;
    bool now = m_calls == m_failAt || (m_sticky && m_failAt > 0 && m_calls > m_failAt);
    if (now) {
        m_failedPaths.push_back(path);
        m_failedOnce = true;
        errno = m_error;
        noteError();
    }
    return now;
}

std::string FailingFileSystem::pathOf(int fd) const {
    const auto it = m_writable.find(fd);
    return it == m_writable.end() ? std::string() : it->second;
}

int FailingFileSystem::open(const std::string& path, Open mode) {
    if (mode == Open::Read) return FileSystem::open(path, mode);
    if (fail(path)) return -1;
    int fd = FileSystem::open(path, mode);
    if (fd >= 0) m_writable[fd] = path;
    return fd;
}

bool FailingFileSystem::write(int fd, const char* buf, std::size_t n) {
    if (fail(pathOf(fd))) {
        // A full disk takes part of the data before it refuses the rest.
        if (n > 1) FileSystem::write(fd, buf, n / 2);
        return false;
    }
    return FileSystem::write(fd, buf, n);
}

bool FailingFileSystem::sync(int fd) {
    return fail(pathOf(fd)) ? false : FileSystem::sync(fd);
}

bool FailingFileSystem::close(int fd) {
    const std::string path = pathOf(fd);
    if (m_writable.erase(fd) && fail(path)) {
        FileSystem::close(fd);
        return false;
    }
    return FileSystem::close(fd);
}

bool FailingFileSystem::rename(const std::string& from, const std::string& to) {
    // A rename within a folder needs no room on the disk.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::rename(from, to);
    return fail(to) ? false : FileSystem::rename(from, to);
}

bool FailingFileSystem::remove(const std::string& path) {
    // A full disk that refuses every write from some point on still lets files be deleted and
    // renamed: a lasting failure spares those, a single failure may hit one.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::remove(path);
    return fail(path) ? false : FileSystem::remove(path);
}

bool FailingFileSystem::truncate(int fd, std::uint64_t size) {
    // Cutting a file frees room: a full disk allows it, as it allows deletions.
    if (m_sticky && m_failAt > 0 && m_calls >= m_failAt) return FileSystem::truncate(fd, size);
    return fail(pathOf(fd)) ? false : FileSystem::truncate(fd, size);
}

bool FailingFileSystem::makeDir(const std::string& path) {
    return fail(path) ? false : FileSystem::makeDir(path);
}

// A second name needs a directory entry, which a full disk may refuse.
bool FailingFileSystem::link(const std::string& from, const std::string& to) {
    return fail(to) ? false : FileSystem::link(from, to);
}

namespace {
std::string g_failingCallPath;
} // namespace

const std::string& failingCallPath() {
    return g_failingCallPath;
}

std::string keptStateFailureText(const std::string& failedPath, const std::string& base) {
    const auto at = failedPath.rfind("/backups");
    if (at == std::string::npos) return {};
    // The making of the folder "backups" itself, or a call inside the base's folder.
    const std::string folder = failedPath.size() == at + 8 ? "backups" : "backups/" + base;
    return W("Не удалось сохранить прежнее состояние базы ").str() + base + W(" в папке ").str() + folder +
           W(": на диске нет места. База не изменена. Сохранённые прежние состояния баз занимают место на "
             "диске: уменьшите их число строкой «backups = 3» в файле base.opt или командой «zirudere-cli "
             "option set backups 3» (по умолчанию хранятся 10 последних, при 0 — ни одного) либо освободите "
             "место на диске.")
               .str();
}

bool toldFailureFits(const FailingFileSystem& failing, const std::string& base, const std::string& told,
                     const std::string& ownText) {
    for (const auto& path : failing.failedPaths()) {
        const std::string kept = keptStateFailureText(path, base);
        if (kept.empty() ? told == ownText : told == kept) return true;
    }
    return false;
}

int forEachFailingCall(const std::function<void()>& prepare, const std::function<void()>& operation,
                       const std::function<void(bool failed)>& check, bool sticky) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE((sticky ? "every call from " : "failing call ") + std::to_string(k));
        prepare();
        FailingFileSystem failing(k, sticky);
        {
            FileSystemGuard guard(&failing);
            operation();
        }
        g_failingCallPath = failing.failedPath();
        check(failing.failed());
        if (!failing.failed()) return k;
    }
}

} // namespace zd::test
