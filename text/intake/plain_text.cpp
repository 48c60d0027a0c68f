#include "text/intake/plain_text.h"

#include "platform/codepage.h"
#include "text/intake/marked_text.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <memory>
#include <uchardet/uchardet.h>

namespace tvx::intake {

namespace {

constexpr qint64 BlockSize = 1 << 20;
constexpr size_t DetectorSample = 1 << 20; // the detector sees the first MiB

// Checks UTF-8 block by block; a sequence cut by the end of a block is
// carried over to the next.
class Utf8Scan {
public:
    void feed(std::string_view block) {
        if (m_invalid)
            return;
        std::string joined;
        if (!m_carry.empty()) {
            joined = m_carry + std::string(block);
            block = joined;
            m_carry.clear();
        }
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        const auto* const end = p + block.size();
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                ++p;
                continue;
            }
            m_ascii = false;
            int more = 0;
            unsigned min = 0;
            unsigned cp = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                more = 1;
                min = 0x80;
                cp = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                more = 2;
                min = 0x800;
                cp = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                more = 3;
                min = 0x10000;
                cp = b & 0x07;
            } else {
                m_invalid = true;
                return;
            }
            if (end - p <= more) {
                m_carry.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
                return;
            }
            for (int k = 1; k <= more; ++k) {
                if ((p[k] & 0xC0) != 0x80) {
                    m_invalid = true;
                    return;
                }
                cp = (cp << 6) | (p[k] & 0x3F);
            }
            if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                m_invalid = true;
                return;
            }
            p += more + 1;
        }
    }
    // After the last block.
    bool valid() const { return !m_invalid && m_carry.empty(); }
    bool invalid() const { return m_invalid; }
    bool ascii() const { return m_ascii && m_carry.empty(); }

private:
    std::string m_carry;
    bool m_invalid = false;
    bool m_ascii = true;
};

PlainTextEncoding byMark(std::string_view head) {
    if (head.size() >= 2 &&
        ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF')))
        return PlainTextEncoding::Utf16;
    if (head.size() >= 3 && head.substr(0, 3) == "\xEF\xBB\xBF")
        return PlainTextEncoding::Utf8;
    return PlainTextEncoding::AsIs;
}

PlainTextEncoding byContent(const Utf8Scan& scan, std::string_view sample) {
    if (scan.ascii())
        return PlainTextEncoding::AsIs;
    if (scan.valid())
        return PlainTextEncoding::Utf8;
    const QByteArray verdict = DetectCharset(sample.substr(0, DetectorSample));
    if (verdict == "IBM866")
        return PlainTextEncoding::Ibm866;
    if (verdict == "KOI8-R")
        return PlainTextEncoding::Koi8R;
    return PlainTextEncoding::AsIs;
}

// The encoding of an open file, read block by block (no further than the
// first sequence that is not UTF-8).
PlainTextEncoding encodingOfFile(QFile& file) {
    QByteArray first = file.read(BlockSize);
    const std::string_view head(first.constData(), static_cast<size_t>(first.size()));
    if (const PlainTextEncoding marked = byMark(head); marked != PlainTextEncoding::AsIs)
        return marked;
    Utf8Scan scan;
    scan.feed(head);
    QByteArray block;
    while (!scan.invalid() && !(block = file.read(BlockSize)).isEmpty())
        scan.feed(std::string_view(block.constData(), static_cast<size_t>(block.size())));
    return byContent(scan, head);
}

} // namespace

bool IsValidUtf8(std::string_view bytes) {
    Utf8Scan scan;
    scan.feed(bytes);
    return scan.valid();
}

QByteArray DetectCharset(std::string_view bytes) {
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         &uchardet_delete);
    if (!detector)
        return {};
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get())).toUpper();
}

PlainTextEncoding PlainTextEncodingOf(std::string_view bytes) {
    if (const PlainTextEncoding marked = byMark(bytes); marked != PlainTextEncoding::AsIs)
        return marked;
    Utf8Scan scan;
    scan.feed(bytes);
    return byContent(scan, bytes);
}

QString PreparePlainText(const QString& document, const QString& converted,
                         PreparationProgress* window) {
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        return document; // normalisation then reports the missing file
    const PlainTextEncoding encoding = encodingOfFile(file);
    if (encoding == PlainTextEncoding::AsIs)
        return document;
    if (!file.seek(0))
        return {};
    if (encoding == PlainTextEncoding::Utf16 && file.peek(1) == "\xFF") {
        // Little-endian: converted as it is read.
        file.close();
        return ConvertUnicodeFile(document, converted, window) ? converted : QString();
    }
    // Other text to convert is held whole, as the Unicode conversion holds it.
    const QByteArray data = file.readAll();
    file.close();
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    switch (encoding) {
    case PlainTextEncoding::AsIs:
        return document;
    case PlainTextEncoding::Utf16: {
        if (bytes.size() < 2 || bytes[0] == '\xFF')
            return {}; // shortened since its mark was read
        // Big-endian: the same marked text from the swapped units.
        std::u16string units(static_cast<size_t>(data.size() / 2) - 1, u'\0');
        for (size_t k = 0; k < units.size(); ++k)
            units[k] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * k + 2]) << 8) |
                                             static_cast<unsigned char>(bytes[2 * k + 3]));
        return WriteMarkedText(units, converted, window) ? converted : QString();
    }
    case PlainTextEncoding::Utf8: {
        const std::string_view body =
            bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
        const QString unicode = QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size()));
        const std::u16string_view units(reinterpret_cast<const char16_t*>(unicode.utf16()),
                                        static_cast<size_t>(unicode.size()));
        return WriteMarkedText(units, converted, window) ? converted : QString();
    }
    case PlainTextEncoding::Ibm866:
    case PlainTextEncoding::Koi8R: {
        const int from = encoding == PlainTextEncoding::Ibm866 ? 866 : 20866;
        const std::string text = codepage::recode(bytes, from, 1251);
        WorkFile out(converted);
        if (!out.open())
            return {};
        out.write(text.data(), static_cast<qint64>(text.size()));
        return out.commit() ? converted : QString();
    }
    }
    return document;
}

} // namespace tvx::intake
