#include "text/intake/plain_text.h"

#include "platform/codepage.h"
#include "text/intake/charset_guess.h"
#include "text/intake/code_page_tables.h"
#include "text/intake/cp1251.h"
#include "text/intake/intake_module.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/utf8_units.h"
#include "text/intake/work_file.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tvx::intake {

namespace {

constexpr size_t SampleBytes = 64 << 10; // the 8-bit guess and the binary test see this much
constexpr size_t SampleLead = 64;        // of it, bytes before the first byte above 127
constexpr std::int64_t JudgedBytes = 1
                                     << 20; // with bytes above 127, the encoding is judged on this
// The one pass reads so much at a time into the same buffer: its pages are
// faulted in once, and it stays in the cache.
constexpr qint64 BufferBytes = 64 << 10;
// The conversion straight into the reader's file works on so many bytes of
// the document at a time, so that each step's output is still in the cache
// when the next step reads it.
constexpr qint64 ChunkBytes = 16 << 10;
constexpr std::int64_t ChunkUnits = 4096; // the marker's segment: its output stays in the cache

// The bits set in a 16-bit mask (std::popcount is a library call on the
// machines without the instruction).
inline int bitsSet16(unsigned v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return static_cast<int>((v + (v >> 8)) & 0x1Fu);
}

// Checks UTF-8 block by block and counts its bad sequences; a sequence cut
// by the end of a block is carried over to the next. Keeps the sample of
// the text from its first byte above 127.
class Utf8Scan {
public:
    void feed(std::string_view block) {
        keepSample(block);
        m_scanned += static_cast<std::int64_t>(block.size());
        if (hopeless())
            return;
        std::string joined;
        if (!m_carry.empty()) {
            joined = m_carry + std::string(block);
            block = joined;
            m_carry.clear();
        }
        // The counts in locals while the loop runs: the bytes read cannot
        // alias them.
        std::int64_t characters = m_characters;
        std::int64_t multiByte = m_multiByte;
        std::int64_t invalid = m_invalid;
        bool ascii = m_ascii;
        const auto store = [&] {
            m_characters = characters;
            m_multiByte = multiByte;
            m_invalid = invalid;
            m_ascii = ascii;
        };
        const auto lost = [&] { return invalid >= 16 && multiByte < 8 * invalid; };
        const auto* p = reinterpret_cast<const unsigned char*>(block.data());
        const auto* const end = p + block.size();
        while (p < end) {
#ifdef __SSE2__
            // Sixteen bytes at a time while they hold nothing but ASCII and
            // well-formed two-byte letters (a lead byte at the end waits for
            // the next sixteen), counted as the steps below count them.
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
                // As signed bytes: continuation bytes 80..BF are below C0, and
                // two-byte leads C2..DF lie between C1 and E0.
                const auto cont = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)))));
                const auto lead = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC1))),
                                  _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))))));
                if ((high & ~(cont | lead)) != 0)
                    break;
                const int k = (lead & 0x8000u) != 0 ? 15 : 16;
                const unsigned mask = (1u << k) - 1;
                if ((cont & mask) != ((lead << 1) & mask) || (lead & (1u << (k - 1))) != 0)
                    break;
                const int letters = bitsSet16(lead & mask);
                if (letters > 0)
                    ascii = false;
                characters += k - letters;
                multiByte += letters;
                p += k;
            }
#endif
            // ASCII eight bytes at a time.
            while (end - p >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, p, 8);
                if ((word & 0x8080808080808080ULL) != 0)
                    break;
                p += 8;
                characters += 8;
            }
            if (p == end)
                break;
            const unsigned char b = *p;
            if (b < 0x80) {
                ++p;
                ++characters;
                continue;
            }
            // The common two-byte letter (Cyrillic) without the general steps.
            if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
                ascii = false;
                p += 2;
                ++characters;
                ++multiByte;
                continue;
            }
            ascii = false;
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
                ++p;
                ++invalid;
                ++characters;
                if (lost())
                    return store();
                continue;
            }
            if (end - p <= more) {
                // A cut sequence, unless a byte of it is already wrong.
                bool fits = true;
                for (const unsigned char* q = p + 1; q < end; ++q)
                    fits = fits && (*q & 0xC0) == 0x80;
                if (fits) {
                    m_carry.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));
                    return store();
                }
            }
            bool ok = true;
            for (int k = 1; k <= more && ok; ++k) {
                if (p + k >= end || (p[k] & 0xC0) != 0x80)
                    ok = false;
                else
                    cp = (cp << 6) | (p[k] & 0x3F);
            }
            if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                ++p;
                ++invalid;
                ++characters;
                if (lost())
                    return store();
                continue;
            }
            p += more + 1;
            ++characters;
            ++multiByte;
            if (lost())
                return store();
        }
        store();
    }
    // After the last block.
    bool valid() const {
        return m_invalid == 0 && m_carry.empty();
    }
    // So many bad sequences that this is no UTF-8 text: reading on tells
    // nothing (feed's lost() is the same test).
    bool hopeless() const {
        return m_invalid >= 16 && m_multiByte < 8 * m_invalid;
    }
    bool ascii() const {
        return m_ascii && m_carry.empty();
    }
    // Bytes above 127 and no bad sequence so far (one cut at the end may
    // still go on well).
    bool cleanUtf8() const {
        return !m_ascii && m_invalid == 0;
    }
    // UTF-8 but for a few bad sequences (one cut at the end counting as one).
    bool mostlyUtf8() const {
        const std::int64_t invalid = m_invalid + (m_carry.empty() ? 0 : 1);
        return !m_ascii && invalid * 1000 < m_characters && m_multiByte >= 8 * invalid;
    }
    // Enough is known to stop reading: no UTF-8, and the sample is full; or
    // a MiB is judged and holds bytes above 127 (the rest of a text is taken
    // to be like it: a later bad sequence is shown as "?").
    bool decided() const {
        return (hopeless() && m_sample.size() >= SampleBytes) ||
               (!m_ascii && m_carry.empty() && m_scanned >= JudgedBytes);
    }
    const std::string& sample() const {
        return m_sample;
    }

private:
    void keepSample(std::string_view block) {
        if (m_sample.size() >= SampleBytes)
            return;
        if (m_sample.empty()) {
            const auto high = std::find_if(block.begin(), block.end(), [](char c) {
                return static_cast<unsigned char>(c) >= 0x80;
            });
            // A little of what stands before it, for the pair that it begins
            // (from earlier blocks too: the sample is the same whatever the
            // blocks).
            m_before.append(block.substr(0, static_cast<size_t>(high - block.begin())));
            if (m_before.size() > SampleLead)
                m_before.erase(0, m_before.size() - SampleLead);
            if (high == block.end())
                return;
            m_sample = std::move(m_before);
            m_before = {};
            block.remove_prefix(static_cast<size_t>(high - block.begin()));
        }
        m_sample.append(block.substr(0, SampleBytes - m_sample.size()));
    }

    std::string m_carry;
    std::string m_sample;
    std::string m_before; // before a byte above 127 is found: the last bytes
    std::int64_t m_invalid = 0;
    std::int64_t m_multiByte = 0;
    std::int64_t m_characters = 0;
    std::int64_t m_scanned = 0; // bytes fed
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

PlainTextEncoding byContent(const Utf8Scan& scan) {
    if (scan.ascii())
        return PlainTextEncoding::AsIs;
    if (scan.valid() || scan.mostlyUtf8())
        return PlainTextEncoding::Utf8;
    const std::string_view sample = scan.sample();
    CharsetGuess guess = guessEightBitCharset(sample);
    if (guess.tie) {
        // The detector decides between the candidates that tie, no further.
        const QByteArray verdict = detectCharset(sample);
        if (verdict == "IBM866" && guess.tied866)
            guess.codePage = 866;
        else if (verdict == "KOI8-R" && guess.tiedKoi8)
            guess.codePage = 20866;
        else if (verdict == "WINDOWS-1251" && guess.tied1251)
            guess.codePage = 1251;
    }
    switch (guess.codePage) {
    case 866:
        return PlainTextEncoding::Ibm866;
    case 20866:
        return PlainTextEncoding::Koi8R;
    case 1252:
        return PlainTextEncoding::Western;
    default:
        return PlainTextEncoding::AsIs;
    }
}

// The encoding of an open file, read block by block (no further than what
// decides it). The marks and the binary test see the first SampleBytes
// whatever the block.
PlainTextEncoding encodingOfFile(QFile& file, qint64 blockBytes) {
    Utf8Scan scan;
    std::string head;
    QByteArray block;
    const auto next = [&] {
        block = file.read(blockBytes);
        if (block.isEmpty())
            return false;
        scan.feed(std::string_view(block.constData(), static_cast<size_t>(block.size())));
        return true;
    };
    while (head.size() < SampleBytes && next())
        head.append(std::string_view(block.constData(), static_cast<size_t>(block.size()))
                        .substr(0, SampleBytes - head.size()));
    if (const PlainTextEncoding marked = byMark(head); marked != PlainTextEncoding::AsIs)
        return marked;
    if (looksBinary(head))
        return PlainTextEncoding::NotText;
    while (!scan.decided() && next()) {
    }
    return byContent(scan);
}

// encodingOfFile's answer, reading `buffer` full again and again (never more
// than a block at a time, and the block ends where encodingOfFile's are):
// the test's state after so many bytes does not depend on how they were
// cut, and it asks whether it is decided at the same block ends.
PlainTextEncoding encodingOfFile(QFile& file, qint64 blockBytes, char* buffer, qint64 bufferBytes) {
    // A byte-order mark decides it before anything else is read.
    std::array<char, 3> first{};
    const qint64 firstBytes = file.read(first.data(), 3);
    if (const PlainTextEncoding marked = byMark(
            std::string_view(first.data(), static_cast<size_t>(std::max<qint64>(0, firstBytes))));
        marked != PlainTextEncoding::AsIs)
        return marked;
    if (!file.seek(0))
        return PlainTextEncoding::NotText; // it cannot be read from its start
    Utf8Scan scan;
    std::string head;
    qint64 read = 0;
    bool ended = false;
    // The rest of the next block; false at the end of the file.
    const auto nextBlock = [&] {
        const qint64 blockEnd = (read / blockBytes + 1) * blockBytes;
        while (read < blockEnd) {
            const qint64 got = file.read(buffer, std::min(bufferBytes, blockEnd - read));
            if (got <= 0) {
                ended = true;
                break;
            }
            read += got;
            const std::string_view bytes(buffer, static_cast<size_t>(got));
            scan.feed(bytes);
            if (head.size() < SampleBytes)
                head.append(bytes.substr(0, SampleBytes - head.size()));
        }
        return !ended || read % blockBytes != 0;
    };
    while (head.size() < SampleBytes && !ended && nextBlock()) {
    }
    if (const PlainTextEncoding marked = byMark(head); marked != PlainTextEncoding::AsIs)
        return marked;
    if (looksBinary(head))
        return PlainTextEncoding::NotText;
    while (!scan.decided() && !ended && nextBlock()) {
    }
    return byContent(scan);
}

// Code page 1251 text of 8-bit bytes, byte by byte through `forms`.
void recodeInto(std::string_view bytes, const std::array<std::string, 256>& forms,
                std::string& out) {
    // Bytes whose form is one byte go through a flat table.
    std::array<char, 256> single{};
    std::array<bool, 256> longer{};
    for (size_t b = 0; b < 256; ++b) {
        if (forms[b].size() == 1)
            single[b] = forms[b][0];
        else
            longer[b] = true;
    }
    out.resize(bytes.size());
    size_t o = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if (!longer[b]) {
            out[o++] = single[b];
            continue;
        }
        const std::string& form = forms[b];
        out.resize(out.size() + form.size()); // room for the rest stays
        out.replace(o, form.size(), form);
        o += form.size();
    }
    out.resize(o);
}

// recodeInto for one code page, its tables built once: most bytes have a
// form of one byte, written through a flat table.
class Recoding {
public:
    explicit Recoding(const std::array<std::string, 256>& forms) : m_forms(forms) {
        for (size_t b = 0; b < 256; ++b) {
            if (forms[b].size() == 1)
                m_single[b] = forms[b][0];
            else
                m_longer[b] = true;
            m_longest = std::max(m_longest, forms[b].size());
        }
    }
    // The recoded text of `bytes`, valid until the next call.
    std::string_view recode(std::string_view bytes) {
        if (m_out.size() < bytes.size() * m_longest)
            m_out.resize(bytes.size() * m_longest);
        char* o = m_out.data();
        // Most texts have no byte of a longer (or empty) form: each byte
        // through the flat table first, with no branch, the bytes noted.
        {
            bool any = false;
            for (size_t k = 0; k < bytes.size(); ++k) {
                const auto b = static_cast<unsigned char>(bytes[k]);
                o[k] = m_single[b];
                any |= m_longer[b];
            }
            if (!any)
                return {m_out.data(), bytes.size()};
        }
        for (const char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (!m_longer[b]) {
                *o++ = m_single[b];
                continue;
            }
            const std::string& form = m_forms[b];
            o = std::copy(form.begin(), form.end(), o);
        }
        return {m_out.data(), static_cast<size_t>(o - m_out.data())};
    }

private:
    const std::array<std::string, 256>& m_forms;
    std::array<char, 256> m_single{};
    std::array<bool, 256> m_longer{};
    size_t m_longest = 1;
    std::string m_out;
};

// The bytes of a UTF-8 sequence cut by the end of `bytes` (a lead byte and
// fewer continuation bytes than it wants), or 0.
size_t cutLetterBytes(std::string_view bytes) {
    for (size_t back = 1; back <= bytes.size() && back <= 4; ++back) {
        const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: the lead stands further back
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return b >= 0xC2 && b <= 0xF4 && length > back ? back : 0;
    }
    return 0;
}

// UTF-8 decoded as QString::fromUtf8 decodes it, but for a letter cut by the
// end, which is one U+FFFD.
QString decodeUtf8(std::string_view bytes) {
    const size_t cut = cutLetterBytes(bytes);
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size() - cut));
    if (cut > 0)
        text.append(QChar(0xFFFD));
    return text;
}

// Decodes UTF-8 read block by block as decodeUtf8 decodes it whole. A block
// is cut before its last sequence when that may go on in the next block,
// whose head it then becomes: before a byte that is no continuation byte the
// whole decoding starts afresh too. (Qt's stateful decoder lost the U+FFFD
// of a malformed sequence at a block's end.)
class Utf8Pieces {
public:
    QString decode(std::string_view block) {
        m_pending.append(block);
        const size_t end = m_pending.size();
        size_t k = end; // back over up to two continuation bytes to their lead
        while (k > 0 && end - k < 2 &&
               (static_cast<unsigned char>(m_pending[k - 1]) & 0xC0) == 0x80)
            --k;
        size_t cut = end;
        if (k > 0 && static_cast<unsigned char>(m_pending[k - 1]) >= 0xC0)
            cut = k - 1;
        QString text = piece(cut);
        m_pending.erase(0, cut);
        return text;
    }
    // After the last block.
    QString finish() {
        QString text;
        if (!m_pending.empty() && cutLetterBytes(m_pending) == m_pending.size())
            text = QChar(0xFFFD);
        else
            text = piece(m_pending.size());
        m_pending.clear();
        return text;
    }

private:
    QString piece(size_t size) {
        if (size == 0)
            return {};
        const auto n = static_cast<qsizetype>(size);
        if (m_first) {
            m_first = false;
            return QString::fromUtf8(m_pending.data(), n); // drops a leading mark, as it does
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                         QStringConverter::Flag::ConvertInitialBom);
        return decoder.decode(QByteArrayView(m_pending.data(), n));
    }

    std::string m_pending;
    bool m_first = true;
};

// Decodes UTF-8 fed piece by piece as Utf8Pieces does (the pieces cut at
// the same places, each decoded alone), marking it as it goes.
class Utf8Decoder {
public:
    explicit Utf8Decoder(UnicodeMarker& marker) : m_marker(marker) {}

    // The units of `block`, up to the sequence that may go on in the next
    // block, to the marker; false once its sink failed.
    bool decode(std::string_view block) {
        std::string_view bytes = block;
        if (!m_carry.empty()) {
            m_joined.assign(m_carry);
            m_joined.append(block);
            m_carry.clear();
            bytes = m_joined;
        }
        const size_t end = bytes.size();
        size_t k = end; // back over up to two continuation bytes to their lead
        while (k > 0 && end - k < 2 && (static_cast<unsigned char>(bytes[k - 1]) & 0xC0) == 0x80)
            --k;
        size_t cut = end;
        if (k > 0 && static_cast<unsigned char>(bytes[k - 1]) >= 0xC0)
            cut = k - 1;
        m_carry.assign(bytes.substr(cut));
        return piece(bytes.substr(0, cut));
    }
    // After the last block.
    bool finish() {
        const std::string rest = std::exchange(m_carry, {});
        if (!rest.empty() && cutLetterBytes(rest) == rest.size()) {
            m_cutAtEnd = true;
            const char16_t replacement = QChar::ReplacementCharacter;
            return m_marker.write(std::u16string_view(&replacement, 1));
        }
        return piece(rest);
    }

private:
    bool piece(std::string_view bytes) {
        if (bytes.empty())
            return true;
        if (m_first) {
            m_first = false;
            if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
                bytes.remove_prefix(3); // a mark at the very start is dropped, as Qt drops it
        }
        return m_marker.writeUtf8(bytes);
    }

public:
    // After finish(): the text ended inside a sequence (one U+FFFD).
    bool cutAtEnd() const { return m_cutAtEnd; }

private:
    UnicodeMarker& m_marker;
    bool m_cutAtEnd = false;
    std::string m_carry;  // the start of a sequence cut by the end of the last block
    std::string m_joined; // the carry and the block after it
    bool m_first = true;
};

// `count` UTF-16 units of `bytes`, little- or big-endian.
void unitsFromBytes(const char* bytes, size_t count, bool little, char16_t* units) {
    if (little == (std::endian::native == std::endian::little)) {
        std::memcpy(units, bytes, count * 2);
        return;
    }
    std::memcpy(units, bytes, count * 2);
    for (size_t k = 0; k < count; ++k)
        units[k] = static_cast<char16_t>((units[k] << 8) | (units[k] >> 8));
}

// The text handed on to the reader's file: normalised as it comes, its
// length held to what a work file of the text before normalisation could
// hold (that text then failed, and so does this one).
struct NormalizingTarget {
    NormalizedTextFile& file;
    qint64 limit;
    qint64 fed = 0;
};

bool normalizeInto(void* target, const char* bytes, size_t size) {
    auto& t = *static_cast<NormalizingTarget*>(target);
    const auto n = static_cast<qint64>(size);
    if (n > t.limit - t.fed)
        return false;
    t.fed += n;
    return t.file.write(bytes, n);
}

std::u16string_view unitsOf(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}

// Whether two names are one file that exists.
bool sameFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(),
                                       QFile::encodeName(b).toStdString(), error) &&
           !error;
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

bool isValidUtf8(std::string_view bytes) {
    Utf8Scan scan;
    scan.feed(bytes);
    return scan.valid();
}

bool looksBinary(std::string_view head) {
    const std::string_view part = head.substr(0, SampleBytes);
    // Tab, line feed, vertical tab, page break, carriage return, the old
    // end-of-file mark and escape are found in texts; the other controls
    // are odd. Counted through a table, without a branch.
    static constexpr std::array<std::uint8_t, 256> oddByte = [] {
        std::array<std::uint8_t, 256> t{};
        for (int b = 0; b < 32; ++b)
            t[static_cast<size_t>(b)] = (b < 9 || (b > 13 && b != 26 && b != 27)) ? 1 : 0;
        return t;
    }();
    size_t odd = 0;
    for (const char ch : part)
        odd += oddByte[static_cast<unsigned char>(ch)];
    return odd * 100 > part.size();
}

QByteArray detectCharset(std::string_view bytes) {
    const IntakeModuleEntries* module = intakeModule();
    return module ? module->detectCharset(bytes) : QByteArray();
}

PlainTextEncoding plainTextEncodingOf(std::string_view bytes) {
    if (const PlainTextEncoding marked = byMark(bytes); marked != PlainTextEncoding::AsIs)
        return marked;
    if (looksBinary(bytes))
        return PlainTextEncoding::NotText;
    Utf8Scan scan;
    scan.feed(bytes);
    return byContent(scan);
}

std::string convertPlainText(std::string_view bytes, PlainTextEncoding encoding) {
    std::string out;
    switch (encoding) {
    case PlainTextEncoding::AsIs:
    case PlainTextEncoding::NotText:
        break;
    case PlainTextEncoding::Utf16: {
        const bool little = bytes.size() >= 2 && bytes[0] == '\xFF';
        std::u16string units((bytes.size() - 2) / 2, u'\0');
        for (size_t k = 0; k < units.size(); ++k) {
            const auto a = static_cast<unsigned char>(bytes[2 + 2 * k]);
            const auto b = static_cast<unsigned char>(bytes[3 + 2 * k]);
            units[k] = static_cast<char16_t>(little ? (b << 8 | a) : (a << 8 | b));
        }
        markUnicodeText(units, out);
        break;
    }
    case PlainTextEncoding::Utf8: {
        const std::string_view body =
            bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
        // As preparePlainText decodes it: a letter cut by the end is one "?".
        markUnicodeText(unitsOf(decodeUtf8(body)), out);
        break;
    }
    case PlainTextEncoding::Western:
        markUnicodeText(unitsOf(codepage::toUnicode(bytes, 1252)), out);
        break;
    case PlainTextEncoding::Ibm866:
    case PlainTextEncoding::Koi8R:
        recodeInto(bytes, cp1251FormsOf(encoding == PlainTextEncoding::Ibm866 ? 866 : 20866), out);
        break;
    }
    return out;
}

QString preparePlainText(const QString& document, const QString& converted,
                         PreparationProgress* window, PlainTextEncoding* found, qint64 blockBytes) {
    blockBytes = std::max<qint64>(2, blockBytes & ~qint64(1));
    QFile file(document);
    if (found)
        *found = PlainTextEncoding::AsIs;
    if (!file.open(QIODevice::ReadOnly))
        return document; // normalisation then reports the missing file
    const PlainTextEncoding encoding = encodingOfFile(file, blockBytes);
    if (found)
        *found = encoding;
    if (encoding == PlainTextEncoding::NotText)
        return {};
    if (encoding == PlainTextEncoding::AsIs)
        return document;
    if (!file.seek(0))
        return {};
    if (encoding == PlainTextEncoding::Utf16 && file.peek(1) == "\xFF") {
        // Little-endian: converted as it is read.
        file.close();
        return ConvertUnicodeFile(document, converted, window, blockBytes) ? converted : QString();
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
    const bool marked = encoding == PlainTextEncoding::Utf16 ||
                        encoding == PlainTextEncoding::Utf8 ||
                        encoding == PlainTextEncoding::Western;
    MarkedTextFile markedOut(converted);
    WorkFile recodedOut(converted);
    if (!(marked ? markedOut.open() : recodedOut.open()))
        return {};
    Utf8Pieces utf8;
    std::u16string units;
    std::string recoded;
    std::vector<char> block(static_cast<size_t>(blockBytes));
    for (;;) {
        const qint64 got = file.read(block.data(), blockBytes);
        if (got < 0)
            return {};
        if (got == 0)
            break;
        at += got;
        const std::string_view bytes(block.data(), static_cast<size_t>(got));
        bool ok = true;
        switch (encoding) {
        case PlainTextEncoding::Utf16: {
            // The block is even, so a unit never spans two blocks; a
            // trailing odd byte is dropped.
            units.resize(bytes.size() / 2);
            for (size_t k = 0; k < units.size(); ++k)
                units[k] = static_cast<char16_t>((static_cast<unsigned char>(bytes[2 * k]) << 8) |
                                                 static_cast<unsigned char>(bytes[2 * k + 1]));
            ok = markedOut.write(units);
            break;
        }
        case PlainTextEncoding::Utf8:
            ok = markedOut.write(unitsOf(utf8.decode(bytes)));
            break;
        case PlainTextEncoding::Western:
            ok = markedOut.write(unitsOf(codepage::toUnicode(bytes, 1252)));
            break;
        case PlainTextEncoding::Ibm866:
        case PlainTextEncoding::Koi8R:
            recodeInto(bytes, cp1251FormsOf(encoding == PlainTextEncoding::Ibm866 ? 866 : 20866),
                       recoded);
            ok = recodedOut.write(recoded.data(), static_cast<qint64>(recoded.size()));
            break;
        case PlainTextEncoding::AsIs:
        case PlainTextEncoding::NotText:
            break;
        }
        if (!ok)
            return {};
        scope.progress(at);
    }
    if (at < size)
        return {}; // the file became shorter while it was read
    if (encoding == PlainTextEncoding::Utf8 && !markedOut.write(unitsOf(utf8.finish())))
        return {};
    return (marked ? markedOut.commit() : recodedOut.commit()) ? converted : QString();
}

namespace {

// How a pass of normalizePlainText ended.
enum class Pass {
    Done,
    Failed,
    Again, // the text is no UTF-8 after all: to be read again as what it is
};

// The decision of the encoding test for a text taken to be UTF-8 while it is
// converted: the test decides at the first end of a block past its judged
// bytes that cuts no sequence, and its verdict is UTF-8 when no bad sequence
// stands before that (each byte of a bad sequence is one U+FFFD of the
// decoder). A bad sequence sends the question to the test itself.
class Utf8Verdict {
public:
    explicit Utf8Verdict(qint64 blockBytes)
        : m_blockBytes(blockBytes),
          // The test's first question comes after the blocks of its sample.
          m_firstAsked((SampleBytes + blockBytes - 1) / blockBytes * blockBytes) {}

    // The bytes to read from `at` so that a block end is not passed.
    qint64 readable(qint64 at, qint64 wanted) const {
        if (m_decidedAt >= 0)
            return wanted;
        return std::min(wanted, (at / m_blockBytes + 1) * m_blockBytes - at);
    }
    // The bytes read from `at`; `first` the first of them.
    void read(qint64 at, char first) {
        if (m_decidedAt < 0 && at % m_blockBytes == 0 && at >= m_firstAsked && at >= JudgedBytes &&
            (static_cast<unsigned char>(first) & 0xC0) != 0x80)
            m_decidedAt = at;
    }
    // Whether all before the decision is decoded, up to `decoded` bytes
    // (the decoder holds back three bytes at most).
    bool passed(qint64 decoded) const { return m_decidedAt >= 0 && decoded >= m_decidedAt + 4; }

private:
    qint64 m_blockBytes;
    qint64 m_firstAsked;
    qint64 m_decidedAt = -1;
};

} // namespace

bool normalizePlainText(const QString& document, const QString& out, PreparationProgress* window,
                        PlainTextEncoding* found, qint64 blockBytes, const QString& spare) {
    blockBytes = std::max<qint64>(2, blockBytes & ~qint64(1));
    if (found)
        *found = PlainTextEncoding::AsIs;
    QFile file(document);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false; // missing or unreadable, as normalisation finds it
    const qint64 size = file.size();
    // One buffer for the whole file, read into again and again.
    const qint64 bufferBytes = std::min(blockBytes, BufferBytes);
    const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bufferBytes));

    // Without a byte-order mark, a text whose sample is clean UTF-8 is
    // converted as UTF-8 at once, and the encoding test is answered from
    // the decoder's bad sequences as it goes: the first MiB is read once.
    PlainTextEncoding encoding = PlainTextEncoding::AsIs;
    bool speculative = false;
    {
        std::array<char, 3> first{};
        const qint64 firstBytes = file.read(first.data(), 3);
        encoding = byMark(
            std::string_view(first.data(), static_cast<size_t>(std::max<qint64>(0, firstBytes))));
        if (encoding == PlainTextEncoding::AsIs) {
            if (!file.seek(0))
                return false;
            const QByteArray head = file.read(SampleBytes);
            const std::string_view headView(head.constData(), static_cast<size_t>(head.size()));
            Utf8Scan scan;
            scan.feed(headView);
            if (looksBinary(headView)) {
                encoding = PlainTextEncoding::NotText;
            } else if (scan.cleanUtf8()) {
                encoding = PlainTextEncoding::Utf8;
                speculative = true;
            } else {
                if (!file.seek(0))
                    return false;
                encoding = encodingOfFile(file, blockBytes, buffer.get(), bufferBytes);
            }
        }
    }
    if (found)
        *found = encoding;
    if (encoding == PlainTextEncoding::NotText)
        return false;
    if (encoding == PlainTextEncoding::AsIs) {
        file.close();
        return NormalizeTextFile(document, out, blockBytes);
    }
    const WindowScope scope(window, size);
    // A new file in place of the old one on success only: a document that
    // fails on its way leaves the reader's file as it was.
    const bool spareApart = !spare.isEmpty() && !sameFile(spare, document) && !sameFile(spare, out);

    // One pass over the document as `encoding`.
    const auto pass = [&]() -> Pass {
        if (!file.seek(0))
            return Pass::Failed;
        std::array<char, 3> head{};
        const qint64 headBytes = file.read(head.data(), 3);
        const std::string_view headView(head.data(),
                                        static_cast<size_t>(std::max<qint64>(0, headBytes)));
        qint64 skip = 0; // the byte-order mark
        if (encoding == PlainTextEncoding::Utf16)
            skip = 2;
        else if (encoding == PlainTextEncoding::Utf8 && headView.starts_with("\xEF\xBB\xBF"))
            skip = 3;
        if (!file.seek(skip))
            return Pass::Failed;
        NormalizedTextFile output(
            out, spareApart ? WorkFile::Mode::Exchange : WorkFile::Mode::Renew, spare);
        const qint64 chunk = std::min(blockBytes, ChunkBytes);
        if (!output.open(chunk))
            return Pass::Failed;
        const bool recoded =
            encoding == PlainTextEncoding::Ibm866 || encoding == PlainTextEncoding::Koi8R;
        // The text before normalisation was a work file, the marked one with a
        // line end after it.
        NormalizingTarget target{output, recoded ? WorkFile::MaxBytes : WorkFile::MaxBytes - 2};
        UnicodeMarker marker(&target, &normalizeInto, ChunkUnits);
        std::optional<Recoding> recoding;
        if (recoded)
            recoding.emplace(cp1251FormsOf(encoding == PlainTextEncoding::Ibm866 ? 866 : 20866));
        const bool little = headView.starts_with("\xFF\xFE");
        Utf8Decoder utf8(marker);
        std::u16string units;
        char odd = 0; // of UTF-16: the first byte of a unit cut by a block end
        bool haveOdd = false;

        // One chunk of the document, converted and normalised.
        const auto convert = [&](std::string_view bytes) {
            switch (encoding) {
            case PlainTextEncoding::Utf16: {
                units.resize((bytes.size() + 1) / 2);
                size_t n = 0;
                if (haveOdd && !bytes.empty()) {
                    const std::array<char, 2> pair{odd, bytes[0]};
                    unitsFromBytes(pair.data(), 1, little, units.data());
                    n = 1;
                    haveOdd = false;
                    bytes.remove_prefix(1);
                }
                const size_t whole = bytes.size() / 2;
                unitsFromBytes(bytes.data(), whole, little, units.data() + n);
                n += whole;
                if (bytes.size() % 2 != 0) {
                    odd = bytes.back();
                    haveOdd = true; // dropped at the end
                }
                return marker.write(std::u16string_view(units.data(), n));
            }
            case PlainTextEncoding::Utf8:
                return utf8.decode(bytes);
            case PlainTextEncoding::Western:
                units.resize(bytes.size());
                for (size_t k = 0; k < bytes.size(); ++k)
                    units[k] = characterOf(static_cast<unsigned char>(bytes[k]), 1252);
                return marker.write(units);
            case PlainTextEncoding::Ibm866:
            case PlainTextEncoding::Koi8R: {
                const std::string_view text = recoding->recode(bytes);
                return normalizeInto(&target, text.data(), text.size());
            }
            case PlainTextEncoding::AsIs:
            case PlainTextEncoding::NotText:
                break;
            }
            return false;
        };
        const auto convertBlock = [&](std::string_view bytes) {
            for (; !bytes.empty(); bytes.remove_prefix(std::min<size_t>(bytes.size(), chunk)))
                if (!convert(bytes.substr(0, static_cast<size_t>(chunk))))
                    return false;
            return true;
        };
        // Taken for UTF-8 before the test decided: a bad sequence asks the
        // test, which reads the file on its own.
        Utf8Verdict verdict(blockBytes);
        const auto askTest = [&] {
            speculative = false;
            QFile again(document);
            std::vector<char> testBuffer(static_cast<size_t>(bufferBytes));
            encoding = again.open(QIODevice::ReadOnly | QIODevice::Unbuffered)
                           ? encodingOfFile(again, blockBytes, testBuffer.data(), bufferBytes)
                           : PlainTextEncoding::NotText;
            return encoding == PlainTextEncoding::Utf8;
        };
        const auto stillUtf8 = [&] {
            return !speculative || marker.badUtf8Sequences() == 0 || askTest();
        };

        qint64 at = skip;
        for (;;) {
            const qint64 wanted = speculative ? verdict.readable(at, bufferBytes) : bufferBytes;
            const qint64 got = file.read(buffer.get(), wanted);
            if (got < 0)
                return Pass::Failed;
            if (got == 0)
                break;
            if (speculative)
                verdict.read(at, buffer[0]);
            at += got;
            if (!convertBlock(std::string_view(buffer.get(), static_cast<size_t>(got))))
                return Pass::Failed;
            if (!stillUtf8())
                return Pass::Again;
            if (speculative && verdict.passed(at))
                speculative = false; // the test would have found it UTF-8
            scope.progress(at);
        }
        if (at < size)
            return Pass::Failed; // the file became shorter while it was read
        if (encoding == PlainTextEncoding::Utf8 && !utf8.finish())
            return Pass::Failed;
        // Ended before the test decided, and inside a sequence: the test's
        // own verdict (without a bad sequence, it is UTF-8).
        if (speculative && utf8.cutAtEnd() && !askTest())
            return Pass::Again;
        if (!recoded && (!marker.finish() || !normalizeInto(&target, "\r\n", 2)))
            return Pass::Failed;
        return output.commit() ? Pass::Done : Pass::Failed;
    };

    Pass result = pass();
    if (result == Pass::Again) {
        if (found)
            *found = encoding;
        if (encoding == PlainTextEncoding::AsIs) {
            file.close();
            return NormalizeTextFile(document, out, blockBytes);
        }
        result = pass();
    }
    return result == Pass::Done;
}

} // namespace tvx::intake
