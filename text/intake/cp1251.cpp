#include "text/intake/cp1251.h"

#include "platform/codepage.h"

#include <memory>
#include <vector>

namespace tvx::intake {
namespace {

std::unique_ptr<std::array<std::uint8_t, 65536>> buildTable() {
    auto t = std::make_unique<std::array<std::uint8_t, 65536>>();
    t->fill(0);
    QString all;
    std::vector<int> codes;
    for (int c = 1; c < 65536; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        all.append(QChar(static_cast<char16_t>(c)));
        codes.push_back(c);
    }
    const std::string bytes = codepage::fromUnicode(all, 1251, '\0');
    for (size_t k = 0; k < codes.size() && k < bytes.size(); ++k)
        (*t)[static_cast<size_t>(codes[k])] = static_cast<std::uint8_t>(bytes[k]);
    return t;
}

// Letters with a stroke or a ligature that have no decomposition.
char16_t strokeLetterBase(char16_t c) {
    switch (c) {
    case u'ø':
        return u'o';
    case u'Ø':
        return u'O';
    case u'ł':
        return u'l';
    case u'Ł':
        return u'L';
    case u'đ':
        return u'd';
    case u'Đ':
        return u'D';
    case u'ħ':
        return u'h';
    case u'Ħ':
        return u'H';
    case u'ı':
        return u'i';
    case u'ŧ':
        return u't';
    case u'Ŧ':
        return u'T';
    default:
        return 0;
    }
}

// The closest letters of a character the code page lacks, or "?".
void appendClosest(const QString& character, std::string& out) {
    const auto& t = Cp1251Bytes();
    if (character.size() == 1) {
        if (const char16_t base = strokeLetterBase(character.at(0).unicode())) {
            out.push_back(static_cast<char>(t[base]));
            return;
        }
    }
    const QString parts = character.normalized(QString::NormalizationForm_KD);
    std::string letters;
    for (QChar p : parts) {
        if (p.isMark())
            continue;
        const std::uint8_t b = t[p.unicode()];
        if (b == 0 || !p.isLetterOrNumber()) {
            letters.clear();
            break;
        }
        letters.push_back(static_cast<char>(b));
    }
    if (letters.empty())
        out.push_back('?');
    else
        out += letters;
}

} // namespace

const std::array<std::uint8_t, 65536>& Cp1251Bytes() {
    // Module-level: built once, read-only afterwards.
    static const auto table = buildTable();
    return *table;
}

std::string ToCp1251(const QString& text) {
    const auto& t = Cp1251Bytes();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0) {
            out.push_back('\0');
            continue;
        }
        if (const std::uint8_t b = t[c]) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            out.push_back('?');
            continue;
        }
        appendClosest(QString(QChar(c)), out);
    }
    return out;
}

} // namespace tvx::intake
