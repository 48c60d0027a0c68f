#include "text/intake/book_text.h"

#include <algorithm>

namespace tvx::intake {
namespace {

// The blanks of Unicode above ASCII (those of QChar::isSpace, without its
// table lookup for every letter).
bool isWideBlank(char16_t u) {
    return u >= 0x85 && (u == 0x85 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
                         u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000);
}

} // namespace

QString UnpackBudget::take(std::int64_t bytes, std::int64_t unpacked, std::int64_t compressed) {
    m_total += bytes;
    if (m_total > MaxUnpackedBytes)
        return book_reason::TooMuchText;
    if (unpacked > RatioFloorBytes &&
        unpacked / MaxCompressionRatio >= std::max<std::int64_t>(compressed, 1))
        return book_reason::TooHighRatio;
    return {};
}

bool BookText::line(QStringView text) {
    // Cleaned in place into a buffer of the line's size.
    std::u16string clean(static_cast<size_t>(text.size()), u'\0');
    char16_t* const begin = clean.data();
    char16_t* o = begin;
    bool any = false; // a character that is not blank
    bool ok = true;
    const auto flush = [&] {
        if (any)
            ok = put(std::u16string_view(begin, static_cast<size_t>(o - begin))) && ok;
        o = begin;
        any = false;
    };
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    for (const char16_t* const end = p + text.size(); p < end; ++p) {
        char16_t u = *p;
        if (u == u'\n') {
            flush();
            continue;
        }
        if (u == u'\r' || u == 0x00AD)
            continue;
        if (u == u'\t' || u == 0x00A0)
            u = u' '; // as it is shown: a blank
        else if (u > u' ' && !isWideBlank(u))
            any = true;
        *o++ = u;
    }
    flush();
    return ok;
}

QString BookTextLines::joined() const {
    QString all;
    for (const QString& l : lines)
        all += l + QLatin1Char('\n');
    return all;
}

bool BookTextLines::put(std::u16string_view text) {
    lines.append(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

bool BookTextFile::put(std::u16string_view text) {
    // Each line ends where the next begins; commit() ends the last, so no
    // empty line is left at the end.
    if ((m_lines++ > 0 && !m_file.write(u"\r\n")) || !m_file.write(text))
        m_failed = true;
    return !m_failed;
}

PreparationScope::PreparationScope(PreparationProgress* window) : m_window(window) {
    if (m_window)
        m_window->showPreparation();
}

PreparationScope::~PreparationScope() {
    if (m_window)
        m_window->closePreparation();
}

void PreparationScope::progress(std::int64_t position, std::int64_t maximum) {
    if (!m_window || maximum <= 0)
        return;
    const std::int64_t percent = std::clamp<std::int64_t>(position, 0, maximum) * 100 / maximum;
    if (percent != m_percent) {
        m_percent = percent;
        m_window->setPreparationProgress(position, maximum);
    }
}

} // namespace tvx::intake
