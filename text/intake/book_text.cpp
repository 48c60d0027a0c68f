#include "text/intake/book_text.h"

#include <algorithm>

namespace tvx::intake {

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
    QString clean;
    clean.reserve(text.size());
    bool any = false;
    bool ok = true;
    const auto flush = [&] {
        if (any)
            ok = put(clean) && ok;
        clean.clear();
        any = false;
    };
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            flush();
            continue;
        }
        if (u == 0x00AD || u == u'\r')
            continue;
        if (u == u'\t' || u == 0x00A0) {
            clean.append(QLatin1Char(' ')); // as it is shown: a blank
            continue;
        }
        if (!c.isSpace())
            any = true;
        clean.append(c);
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

bool BookTextLines::put(QStringView text) {
    lines.append(text.toString());
    return true;
}

bool BookTextFile::put(QStringView text) {
    const auto units = [](QStringView s) {
        return std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                   static_cast<size_t>(s.size()));
    };
    // Each line ends where the next begins; commit() ends the last, so no
    // empty line is left at the end.
    if ((m_lines++ > 0 && !m_file.write(u"\r\n")) || !m_file.write(units(text)))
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
