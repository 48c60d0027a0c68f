#include "text/intake/plain_text.h"

#include "platform/codepage.h"
#include "text/intake/marked_text.h"

#include <QFile>
#include <QSaveFile>
#include <memory>
#include <uchardet/uchardet.h>

namespace tvx::intake {

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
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
            return false;
        }
        if (end - p <= more)
            return false;
        for (int k = 1; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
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
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return PlainTextEncoding::Utf16;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return PlainTextEncoding::Utf8;
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return PlainTextEncoding::AsIs;
    if (IsValidUtf8(bytes))
        return PlainTextEncoding::Utf8;
    const QByteArray verdict = DetectCharset(bytes);
    if (verdict == "IBM866")
        return PlainTextEncoding::Ibm866;
    if (verdict == "KOI8-R")
        return PlainTextEncoding::Koi8R;
    return PlainTextEncoding::AsIs;
}

QString PreparePlainText(const QString& document, const QString& converted,
                         PreparationProgress* window) {
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly))
        return document; // normalisation then reports the missing file
    const QByteArray data = file.readAll();
    file.close();
    const std::string_view bytes(data.constData(), static_cast<size_t>(data.size()));
    const PlainTextEncoding encoding = PlainTextEncodingOf(bytes);
    switch (encoding) {
    case PlainTextEncoding::AsIs:
        return document;
    case PlainTextEncoding::Utf16: {
        if (bytes[0] == '\xFF')
            return ConvertUnicodeFile(document, converted, window) ? converted : QString();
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
        QSaveFile out(converted);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(text.data(), static_cast<qint64>(text.size()));
        return out.commit() ? converted : QString();
    }
    }
    return document;
}

} // namespace tvx::intake
