#include "common/translation.h"

#include "platform/codepage.h"

#include <string>

namespace tvx {

// Module-level state: the hook and the text being translated, whose
// characters the hook sees during its call.
TTranslateHook TranslateHook = nullptr;
namespace {
std::string currentText;
constexpr int CodePage = 1251;
} // namespace

QString TranslateText(const QString& text) {
    if (text.isEmpty())
        return text;
    const std::string bytes = codepage::fromUnicode(text, CodePage);
    // A text with a zero or with characters the code page lacks would come
    // back changed; the library cannot hold it anyway.
    if (bytes.find('\0') != std::string::npos || codepage::toUnicode(bytes, CodePage) != text)
        return text;
    currentText = bytes;
    if (TranslateHook) {
        try {
            const char* p = currentText.c_str();
            std::uint16_t word = 0;
            TranslateHook(2, &p, &word);
            currentText = p ? std::string(p) : std::string();
        } catch (...) {
            currentText = bytes;
        }
    }
    return codepage::toUnicode(currentText, CodePage);
}

namespace {

// The characters of code page 1251 bytes 248..255, where 1..8 go when hidden.
QChar hiddenLow(char16_t c) {
    const char byte = static_cast<char>(c + 256 - 9);
    return codepage::toUnicode(std::string_view(&byte, 1), CodePage).at(0);
}

} // namespace

QString HideControlChars(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c > 0 && c < 32 && c != 9)
            ch = c >= 9 ? QChar(static_cast<char16_t>(c - 9)) : hiddenLow(c);
    }
    return out;
}

QString RestoreControlChars(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if (c > 0 && c < 32 && c != 9)
            ch = QChar(static_cast<char16_t>(c + 9));
    }
    return out;
}

} // namespace tvx
