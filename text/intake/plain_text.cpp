#include "text/intake/plain_text.h"

#include "platform/codepage.h"
#include "text/intake/marked_text.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <memory>
#include <uchardet/uchardet.h>
#include <vector>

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

// Shows the preparation window while it lives, its gauge at bytes read of
// the file's size.
class WindowScope {
public:
    WindowScope(PreparationProgress* window, qint64 size) : m_window(window), m_size(size) {
        if (m_window) {
            m_window->showPreparation();
            m_window->setPreparationProgress(0, m_size);
        }
    }
    ~WindowScope() {
        if (m_window)
            m_window->closePreparation();
    }
    WindowScope(const WindowScope&) = delete;
    WindowScope& operator=(const WindowScope&) = delete;

    void progress(qint64 at) const {
        if (!m_window || m_size <= 0)
            return;
        const qint64 percent = std::min(at, m_size) * 100 / m_size;
        if (percent != m_percent) {
            m_percent = percent;
            m_window->setPreparationProgress(at, m_size);
        }
    }

private:
    PreparationProgress* m_window;
    qint64 m_size;
    mutable qint64 m_percent = 0;
};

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
    // Other text is converted block by block as it is read.
    const qint64 size = file.size();
    qint64 at = 0;
    if (encoding == PlainTextEncoding::Utf16)
        at = 2; // big-endian: its mark
    else if (encoding == PlainTextEncoding::Utf8 && file.peek(3) == "\xEF\xBB\xBF")
        at = 3;
    if (!file.seek(at))
        return {};
    const WindowScope scope(window, size);
    const bool marked = encoding == PlainTextEncoding::Utf16 || encoding == PlainTextEncoding::Utf8;
    MarkedTextFile markedOut(converted);
    WorkFile recodedOut(converted);
    if (!(marked ? markedOut.open() : recodedOut.open()))
        return {};
    QStringDecoder utf8(QStringDecoder::Utf8); // keeps a sequence cut by a block's end
    std::u16string units;
    std::vector<char> block(static_cast<size_t>(BlockSize));
    for (;;) {
        const qint64 got = file.read(block.data(), BlockSize);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        at += got;
        const std::string_view bytes(block.data(), static_cast<size_t>(got));
        bool ok = true;
        switch (encoding) {
        case PlainTextEncoding::Utf16: {
            // BlockSize is even, so a unit never spans two blocks; a
            // trailing odd byte is dropped.
            units.resize(bytes.size() / 2);
            for (size_t k = 0; k < units.size(); ++k)
                units[k] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                                                 static_cast<unsigned char>(bytes[2 * k + 1]));
            ok = markedOut.write(units);
            break;
        }
        case PlainTextEncoding::Utf8: {
            const QString piece = utf8.decode(QByteArrayView(bytes.data(), got));
            ok = markedOut.write(
                std::u16string_view(reinterpret_cast<const char16_t*>(piece.utf16()),
                                    static_cast<size_t>(piece.size())));
            break;
        }
        case PlainTextEncoding::Ibm866:
        case PlainTextEncoding::Koi8R: {
            const int from = encoding == PlainTextEncoding::Ibm866 ? 866 : 20866;
            const std::string text = codepage::recode(bytes, from, 1251);
            ok = recodedOut.write(text.data(), static_cast<qint64>(text.size()));
            break;
        }
        case PlainTextEncoding::AsIs:
            break;
        }
        if (!ok)
            return {};
        scope.progress(at);
    }
    if (at < size)
        return {}; // the file became shorter while it was read
    return (marked ? markedOut.commit() : recodedOut.commit()) ? converted : QString();
}

} // namespace tvx::intake
