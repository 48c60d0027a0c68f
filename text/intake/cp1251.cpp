#include "text/intake/cp1251.h"

#include "text/intake/code_page_tables.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tvx::intake {
namespace {

std::unique_ptr<std::array<std::uint8_t, 65536>> buildTable() {
    // The code page maps each byte to one character: the table is the
    // reverse of its 255 bytes (the lowest byte where two give the same
    // character), what encoding every character on its own would give.
    auto t = std::make_unique<std::array<std::uint8_t, 65536>>();
    t->fill(0);
    for (int b = 255; b >= 1; --b) {
        const char16_t c = characterOf(static_cast<unsigned char>(b), 1251);
        if (c != QChar::ReplacementCharacter && !QChar::isSurrogate(c))
            (*t)[c] = static_cast<std::uint8_t>(b);
    }
    return t;
}

// Signs and letters whose closest form no decomposition gives.
const char16_t* namedForm(char32_t c) {
    switch (c) {
    case U'×':
        return u"x";
    case U'÷':
    case U'⁄': // fraction slash
    case U'∕':
        return u"/";
    case U'²':
        return u"2";
    case U'³':
        return u"3";
    case U'¹':
        return u"1";
    case U'½':
        return u"1/2";
    case U'¼':
        return u"1/4";
    case U'¾':
        return u"3/4";
    case U'μ': // µ itself is in the code page
        return u"мк";
    case U'¡':
        return u"!";
    case U'¿':
        return u"?";
    case U'¢':
        return u"c";
    case U'£':
        return u"GBP";
    case U'¥':
        return u"JPY";
    case U'¨':
        return u"\"";
    case U'¯':
    case U'‐':
    case U'‑':
    case U'‒':
    case U'−': // minus
    case U'⁃':
    case U'◦':
    case U'∙':
    case U'‣':
    case U'▪':
    case U'▫':
    case U'■':
    case U'□':
    case U'●':
    case U'○':
    case U'◆':
    case U'◇':
    case U'►':
    case U'▸':
    case U'➢':
    case U'✓':
    case U'✔':
        return u"-";
    case U'´':
    case U'′':
        return u"'";
    case U'″':
        return u"\"";
    case U'¸':
        return u",";
    case U'ª':
        return u"a";
    case U'º':
        return u"o";
    case U'ß':
        return u"ss";
    case U'≈':
    case U'∼':
        return u"~";
    case U'≤':
        return u"<=";
    case U'≥':
        return u">=";
    case U'≠':
        return u"!=";
    case U'→':
        return u"->";
    case U'←':
        return u"<-";
    case U'∞':
        return u"inf";
    case U'ø':
        return u"o";
    case U'Ø':
        return u"O";
    case U'ł':
        return u"l";
    case U'Ł':
        return u"L";
    case U'đ':
        return u"d";
    case U'Đ':
        return u"D";
    case U'ħ':
        return u"h";
    case U'Ħ':
        return u"H";
    case U'ı':
        return u"i";
    case U'ŧ':
        return u"t";
    case U'Ŧ':
        return u"T";
    case U'æ':
        return u"ae";
    case U'Æ':
        return u"AE";
    case U'œ':
        return u"oe";
    case U'Œ':
        return u"OE";
    case U'þ':
        return u"th";
    case U'Þ':
        return u"Th";
    case U'ð':
        return u"d";
    case U'Ð':
        return u"D";
    default:
        return nullptr;
    }
}

// Greek letters by their Latin names (μ is "мк", above).
const char16_t* greekName(char32_t c) {
    static const char16_t* const names[] = {
        u"alpha",   u"beta", u"gamma", u"delta",  u"epsilon", u"zeta", u"eta",
        u"theta",   u"iota", u"kappa", u"lambda", u"mu",      u"nu",   u"xi",
        u"omicron", u"pi",   u"rho",   nullptr,   u"sigma",   u"tau",  u"upsilon",
        u"phi",     u"chi",  u"psi",   u"omega",
    };
    static const char16_t* const capitals[] = {
        u"Alpha",   u"Beta", u"Gamma", u"Delta",  u"Epsilon", u"Zeta", u"Eta",
        u"Theta",   u"Iota", u"Kappa", u"Lambda", u"Mu",      u"Nu",   u"Xi",
        u"Omicron", u"Pi",   u"Rho",   nullptr,   u"Sigma",   u"Tau",  u"Upsilon",
        u"Phi",     u"Chi",  u"Psi",   u"Omega",
    };
    if (c == U'ς')
        return u"sigma";
    if (c >= U'α' && c <= U'ω')
        return names[c - U'α'];
    if (c >= U'Α' && c <= U'Ω')
        return capitals[c - U'Α'];
    return nullptr;
}

bool leftOut(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return (c >= 0x2500 && c <= 0x259F) || // box drawing, block elements
           category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing || category == QChar::Other_Format ||
           category == QChar::Other_Control || category == QChar::Other_Surrogate || c == 0xFEFF;
}

bool encodable(const QString& text) {
    const auto& t = cp1251Bytes();
    for (const QChar q : text)
        if (t[q.unicode()] == 0)
            return false;
    return true;
}

} // namespace

const std::array<std::uint8_t, 65536>& cp1251Bytes() {
    // Module-level: built once, read-only afterwards.
    static const auto table = buildTable();
    return *table;
}

QString closestForm(char32_t c) {
    if (const char16_t* form = namedForm(c))
        return QString::fromUtf16(form);
    if (const char16_t* name = greekName(c))
        return QString::fromUtf16(name);
    if (leftOut(c))
        return {};
    // Letters with marks and compatibility forms: the parts that the code
    // page has, the marks left out ("é" → "e", "ﬁ" → "fi", "⅓" → "1/3").
    const QString parts = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_KD);
    if (parts.size() != 1 || parts.at(0).unicode() != c) {
        QString form;
        for (const QChar p : parts) {
            if (p.isMark())
                continue;
            if (cp1251Bytes()[p.unicode()] != 0 && p.unicode() >= 32) {
                form.append(p);
                continue;
            }
            const QString inner = p.unicode() == c ? QString() : closestForm(p.unicode());
            if (inner.isEmpty() || !encodable(inner)) {
                form.clear();
                break;
            }
            form += inner;
        }
        if (!form.isEmpty())
            return form;
    }
    return QStringLiteral("?");
}

std::string toCp1251(const QString& text) {
    const auto& t = cp1251Bytes();
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == 0) {
            out.push_back('\0');
            continue;
        }
        // A sign that the code page has under another name keeps its
        // closest form here too, as on the marked paths.
        if (const std::uint8_t b = t[c]; b != 0 && (c < 0xA0 || c > 0xFF || b == c)) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        char32_t full = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            full = QChar::surrogateToUcs4(c, text.at(i + 1).unicode());
            ++i;
        }
        for (const QChar p : closestForm(full))
            out.push_back(static_cast<char>(t[p.unicode()]));
    }
    return out;
}

const std::array<std::string, 256>& cp1251FormsOf(int codePage) {
    // Module-level: one table per code page, built on first use, read-only
    // afterwards.
    static std::mutex guard;
    static std::map<int, std::unique_ptr<std::array<std::string, 256>>> tables;
    const std::lock_guard<std::mutex> lock(guard);
    auto& table = tables[codePage];
    if (!table) {
        table = std::make_unique<std::array<std::string, 256>>();
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QChar c(characterOf(static_cast<unsigned char>(b), codePage));
            (*table)[static_cast<size_t>(b)] =
                b < 128 ? std::string(1, byte) : toCp1251(QString(c));
        }
    }
    return *table;
}

} // namespace tvx::intake
