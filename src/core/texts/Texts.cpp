// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/texts/Texts.h"
#include "core/texts/Outcome.h"

#include "core/kept/KeptStates.h"
#include "core/storage/Base.h"
#include "core/text/Cp1251.h"

namespace zd {

std::string rewriteFailedText(const std::string& baseName) {
    // W turns the Russian parts into Windows-1251 bytes at compile time; the base name is put
    // between them as given.
    return W("Не удалось записать базу ").str() + baseName + W(". База осталась без изменений.").str();
}

Outcome changeFailed(const StateKeeper& keeper, std::string text, std::string cause) {
    // A failure of the keeper comes first: its own text and cause replace the caller's, which are
    // dropped.
    if (keeper.failed()) return Outcome::WriteFailed(keeper.failureText(), keeper.failureCause());
    return Outcome::WriteFailed(std::move(text), std::move(cause));
}

std::string pendingAppendText(const std::string& baseName) {
    return W("Не удалось завершить прерванную запись в базу ").str() + baseName +
           W(" (нет места на диске или ошибка диска). Пока она не завершена, предметы в эту базу не "
             "добавляются.")
               .str();
}

std::string badBaseNameText() {
    return W("Имя базы не может содержать \"/\" или \"\\\", а также быть \".\" или \"..\": база хранится в "
             "рабочей папке.")
        .str();
}

std::string countRecordsText(std::uint64_t count) {
    return W("Всего описаний в базе: ").str() + std::to_string(count);
}

// The count is whatever CountMarkers gives for the file, put into the count line.
std::string CountRecords(const std::string& path) {
    return countRecordsText(CountMarkers(path));
}

std::string intErrorMessage(std::string_view text) {
    // The text is quoted as given, with no cut or conversion.
    std::string m = "'";
    m += text;
    m += "' is not a valid integer value";
    return m;
}

std::string errorBoxText(std::string_view message) {
    std::string out(message);
    // The byte is compared unsigned, so a text ending in a Cyrillic letter (0xC0 and above) or a
    // digit gets a ".", while one ending in ".", "!", ")" or a blank does not; an empty message
    // stays empty.
    if (!out.empty() && static_cast<unsigned char>(out.back()) > static_cast<unsigned char>('.')) out += '.';
    return out;
}

std::string startupOptionsNotWrittenText() {
    return W("Не удалось записать файл base.opt: настройки по умолчанию и флаги новых баз не сохранены.")
        .str();
}

std::string optionsNotWrittenText() {
    return W("Не удалось записать файл настроек base.opt.").str();
}

std::string folderInUseText() {
    return W("Папка уже открыта другой копией ZIRUdere.").str();
}

std::string writeBusyText() {
    return W("Файлы папки сейчас изменяет другая программа. Повторите позже.").str();
}

std::string baseReplacedText(std::string_view base) {
    return W("Другая программа заменяла базу ").str() + std::string(base) +
           W(" во время записи: описания будут добавлены при следующем чтении журнала.").str();
}

std::string causeLine(const Outcome& outcome) {
    // No cause gives an empty line, so a front can leave it out; otherwise a "." is put after the
    // cause whatever it ends with.
    if (outcome.cause.empty()) return {};
    return W("Причина: ").str() + outcome.cause + ".";
}

} // namespace zd
