#include "text/intake/line_steps.h"

#include "text/intake/marked_text.h"

#include <QFile>
#include <QSaveFile>
#include <vector>

namespace tvx::intake {
namespace {

constexpr qint64 BlockSize = 1 << 20;

// Reads a file block by block and hands out its lines without their ends.
class LineReader {
public:
    explicit LineReader(QFile& file) : m_file(file), m_block(BlockSize) {}

    // False at the end of the file or on a read error (see failed()).
    bool next(std::string& line) {
        line.clear();
        bool any = false;
        for (;;) {
            if (m_pos == m_len && !refill())
                return any;
            any = true;
            const char* const data = m_block.data();
            qint64 k = m_pos;
            if (m_skipLf) {
                m_skipLf = false;
                if (data[k] == '\n') {
                    m_pos = ++k;
                    any = false;
                    continue;
                }
            }
            while (k < m_len && data[k] != '\n' && data[k] != '\r')
                ++k;
            line.append(data + m_pos, static_cast<size_t>(k - m_pos));
            if (k == m_len) {
                m_pos = k;
                continue;
            }
            m_skipLf = data[k] == '\r';
            m_pos = k + 1;
            return true;
        }
    }
    bool failed() const { return m_failed; }

private:
    bool refill() {
        m_pos = 0;
        m_len = m_file.read(m_block.data(), BlockSize);
        if (m_len < 0) {
            m_failed = true;
            m_len = 0;
        }
        return m_len > 0;
    }

    QFile& m_file;
    std::vector<char> m_block;
    qint64 m_pos = 0;
    qint64 m_len = 0;
    bool m_skipLf = false; // a CR ended the last line: a LF right after it belongs to it
    bool m_failed = false;
};

} // namespace

std::string ReverseWords(std::string_view line) {
    std::string result;
    result.reserve(line.size());
    const size_t n = line.size();
    // Pieces are found left to right; each is put in front of the result.
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = 0;
    for (size_t k = 0; k < n; ++k) {
        const bool last = k + 1 == n;
        if (last || (k >= 1 && line[k] != ' ' && line[k + 1] == ' ')) {
            pieces.emplace_back(start, k + 1 - start);
            start = k + 1;
        }
    }
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        result.append(line.substr(it->first, it->second));
    return result;
}

bool ReverseLineWords(const QString& in, const QString& out) {
    QFile input(in);
    if (!input.exists() || !input.open(QIODevice::ReadOnly))
        return false;
    QSaveFile output(out);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    LineReader reader(input);
    std::string line;
    std::string text;
    while (reader.next(line)) {
        text = ReverseWords(line);
        text.append("\r\n");
        if (output.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()))
            return false;
    }
    if (reader.failed())
        return false;
    return output.commit();
}

bool NormalizeTextFile(const QString& in, const QString& out) {
    QFile input(in);
    if (!input.exists() || !input.open(QIODevice::ReadOnly))
        return false;
    QSaveFile output(out);
    if (!output.open(QIODevice::WriteOnly))
        return false;
    std::vector<char> block(BlockSize);
    // Each input byte gives at most one output byte, and a line end two.
    std::vector<char> written(2 * BlockSize + 2);
    bool prevSpace = false; // the last byte kept in this line was a space
    bool afterCr = false;   // the last byte read was a CR: a LF right after it is the same end
    qint64 lineLength = 0;  // bytes kept in the current line, across blocks
    for (;;) {
        const qint64 got = input.read(block.data(), BlockSize);
        if (got <= 0)
            break; // the end, or a read error: keep what was read
        const char* p = block.data();
        const char* const end = p + got;
        char* const begin = written.data();
        char* o = begin;
        // Where the current line began, counted from `begin`; negative when
        // it began in an earlier block.
        std::ptrdiff_t lineStart = -lineLength;
        for (; p < end; ++p) {
            const char b = *p;
            if (static_cast<unsigned char>(b) <= '\r') [[unlikely]] {
                if (b == '\n' || b == '\r') {
                    if (!(b == '\n' && afterCr) && (o - begin) != lineStart) {
                        *o++ = '\r';
                        *o++ = '\n';
                    }
                    afterCr = b == '\r';
                    prevSpace = false;
                    lineStart = o - begin;
                    continue;
                }
            }
            afterCr = false;
            const bool space = b == ' ';
            *o = b;
            o += !(space && prevSpace);
            prevSpace = space;
        }
        lineLength = (o - begin) - lineStart;
        output.write(begin, o - begin);
    }
    if (lineLength > 0)
        output.write("\r\n", 2);
    return output.commit();
}

bool WriteHandedText(const QString& out, std::string_view text) {
    return WriteOneLine(out, text);
}

} // namespace tvx::intake
