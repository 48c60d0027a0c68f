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

// Writes cleaned units into a buffer and puts them a line at a time: "\r"
// and soft hyphens dropped, tabs and no-break spaces made blanks, lines of
// nothing but blanks dropped. The buffer grows to the longest line only (a
// book's page of a megabyte is many short lines).
template <typename Put> class LineCleaner {
public:
    LineCleaner(std::u16string& buffer, Put put) : m_buffer(buffer), m_put(put) {
        m_begin = m_out = m_buffer.data();
        m_limit = m_begin + m_buffer.size();
    }

    void endLine() {
        if (m_any)
            m_ok =
                m_put(std::u16string_view(m_begin, static_cast<size_t>(m_out - m_begin))) && m_ok;
        m_out = m_begin;
        m_any = false;
    }
    void ascii(char16_t u) {
        if (u > u' ') { // the most of any text first
            m_any = true;
            write(u);
        } else if (u == u'\n') {
            endLine();
        } else if (u == u'\t') {
            write(u' ');
        } else if (u != u'\r') {
            write(u);
        }
    }
    // A unit above ASCII.
    void wide(char16_t u) {
        if (u > 0x00AD && u < 0x1680) { // no blank among them (Cyrillic, Greek, Hebrew...)
            m_any = true;
            write(u);
            return;
        }
        if (u == 0x00AD)
            return;
        if (u == 0x00A0) {
            u = u' ';
        } else if (!isWideBlank(u)) {
            m_any = true;
        }
        write(u);
    }
    bool finish() {
        endLine();
        return m_ok;
    }

private:
    void write(char16_t u) {
        if (m_out == m_limit) {
            const auto used = static_cast<size_t>(m_out - m_begin);
            m_buffer.resize(std::max<size_t>(256, 2 * m_buffer.size()));
            m_begin = m_buffer.data();
            m_out = m_begin + used;
            m_limit = m_begin + m_buffer.size();
        }
        *m_out++ = u;
    }

    std::u16string& m_buffer;
    char16_t* m_begin;
    char16_t* m_out;
    char16_t* m_limit;
    Put m_put;
    bool m_any = false; // a character that is not blank
    bool m_ok = true;
};

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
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
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    LineCleaner clean(m_units, [this](std::u16string_view l) { return put(l); });
    for (const char16_t* const end = p + text.size(); p < end; ++p) {
        if (*p < 0x80)
            clean.ascii(*p);
        else
            clean.wide(*p);
    }
    return clean.finish();
}

bool BookText::lineUtf8(std::string_view text, Breaks breaks) {
    // Decoded and cleaned in one pass.
    LineCleaner clean(m_units, [this](std::u16string_view l) { return put(l); });
    const bool blanks = breaks == Breaks::AreBlanks;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            clean.ascii(blanks && (c == '\n' || c == '\r') ? u' ' : static_cast<char16_t>(c));
            ++p;
            continue;
        }
        const auto left = end - p;
        if (c >= 0xC2 && c <= 0xDF && left >= 2 && isContinuation(p[1])) {
            clean.wide(static_cast<char16_t>(((c & 0x1Fu) << 6) | (p[1] & 0x3Fu)));
            p += 2;
            continue;
        }
        if (c >= 0xE0 && c <= 0xEF && left >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
            const char32_t u = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (u >= 0x800 && (u < 0xD800 || u > 0xDFFF)) {
                clean.wide(static_cast<char16_t>(u));
                p += 3;
                continue;
            }
        }
        if (c >= 0xF0 && c <= 0xF4 && left >= 4 && isContinuation(p[1]) && isContinuation(p[2]) &&
            isContinuation(p[3])) {
            const char32_t u = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) |
                               ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            if (u >= 0x10000 && u <= 0x10FFFF) {
                clean.wide(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
                clean.wide(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
                p += 4;
                continue;
            }
        }
        clean.wide(0xFFFD);
        ++p;
    }
    return clean.finish();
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
