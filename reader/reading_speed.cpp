/*
 * Measures reading speed over a sliding window of reading ticks and turns the results into status
 * bar texts. Each portion is reduced to word and byte counts when first drawn and queued with the
 * current tick; ticks advance the clock and push old entries out, and both averages are summed
 * from what remains queued. Drawing counts only after portionDone or reset has armed the meter, so
 * redrawing a portion adds nothing.
 */
#include "reader/reading_speed.h"

#include "common/translation.h"
#include "text/charset_marker.h"

#include <QFileInfo>
#include <cmath>
#include <string>

namespace tvx {

// A word starts at a byte above 32 that follows a blank, or that opens the portion when afterWord
// is false: "ab cd" gives 2 words and 4 bytes, but 1 word and 4 bytes with afterWord set. The
// unsigned cast keeps bytes from 128 up from comparing as negative and passing for blanks.
ReadingSpeedMeter::Count ReadingSpeedMeter::countWords(std::string_view portion, bool afterWord) {
    const std::string text = StripMarkers(std::string(portion));
    Count c;
    bool inWord = afterWord;
    for (const char ch : text) {
        const bool blank = static_cast<unsigned char>(ch) <= 32;
        if (!blank) {
            c.words += inWord ? 0 : 1;
            ++c.bytes;
        }
        inWord = !blank;
    }
    c.endsInWord = text.empty() ? afterWord : inWord;
    return c;
}

void ReadingSpeedMeter::portionDrawn(std::string_view portion) {
    if (!m_awaitingNew)
        return;
    m_awaitingNew = false;
    const Count c = countWords(portion, m_afterWord);
    // Updated even for a portion of blanks alone, which ends the word but adds no entry.
    m_afterWord = c.endsInWord;
    if (c.bytes > 0)
        m_shown.push_back({m_ticks, c.words, c.bytes});
    dropOld();
}

void ReadingSpeedMeter::readingTick() {
    ++m_ticks;
    dropOld();
}

void ReadingSpeedMeter::dropOld() {
    // Entries are in tick order, so checking the front is enough: at tick 2000 those before tick
    // 80 go and tick 80 stays.
    while (!m_shown.empty() && m_shown.front().tick < m_ticks - WindowTicks)
        m_shown.pop_front();
}

std::optional<int> ReadingSpeedMeter::wordsPerMinute() const {
    if (m_ticks == 0)
        return std::nullopt;
    long long words = 0;
    for (const Shown& s : m_shown)
        words += s.words;
    // Until the window has filled, the divisor is the time read so far: 10 words in 640 ticks give
    // (38400 + 320) / 640 = 60.
    const std::int64_t ticks = std::min(m_ticks, WindowTicks);
    // words / (ticks / 64 s) * 60 s, rounded.
    return static_cast<int>((words * 60 * 64 + ticks / 2) / ticks);
}

std::optional<double> ReadingSpeedMeter::bytesPerWord() const {
    long long words = 0;
    long long bytes = 0;
    for (const Shown& s : m_shown) {
        words += s.words;
        bytes += s.bytes;
    }
    if (words == 0)
        return std::nullopt;
    return static_cast<double>(bytes + words) / static_cast<double>(words); // with one blank each
}

void ReadingSpeedMeter::reset() {
    m_shown.clear();
    m_ticks = 0;
    m_afterWord = false;
    m_awaitingNew = true;
}

QString sentenceStatus(const QString& documentName, int sentence, int sentenceCount) {
    const QString name = QFileInfo(documentName).fileName();
    const QString place = QStringLiteral("%1 %2 %3")
                              .arg(sentence)
                              .arg(TranslateText(QStringLiteral("из")))
                              .arg(sentenceCount);
    return name.isEmpty() ? place : name + QStringLiteral(" — ") + place;
}

QString speedStatus(std::optional<int> wordsPerMinute) {
    const QString unit = TranslateText(QStringLiteral("сл/мин"));
    return (wordsPerMinute ? QString::number(*wordsPerMinute) : QStringLiteral("—")) +
           QLatin1Char(' ') + unit;
}

QString progressStatus(std::int64_t position, std::int64_t length,
                       std::optional<int> wordsPerMinute, std::optional<double> bytesPerWord) {
    if (length <= 0)
        return {};
    position = std::clamp<std::int64_t>(position, 0, length);
    QString text = QStringLiteral("%1%").arg(position * 100 / length);
    if (!wordsPerMinute || *wordsPerMinute <= 0 || !bytesPerWord || *bytesPerWord <= 0)
        return text;
    // With 600 bytes left, 6 bytes per word and 200 words per minute, 100 words remain, which take
    // 30 seconds and show as 0:30.
    const double wordsLeft = static_cast<double>(length - position) / *bytesPerWord;
    const auto seconds = static_cast<long long>(std::llround(wordsLeft * 60.0 / *wordsPerMinute));
    const long long h = seconds / 3600;
    const long long m = seconds / 60 % 60;
    const long long s = seconds % 60;
    text += QStringLiteral(" · ");
    if (h > 0)
        text += QStringLiteral("%1:%2:%3")
                    .arg(h)
                    .arg(m, 2, 10, QLatin1Char('0'))
                    .arg(s, 2, 10, QLatin1Char('0'));
    else
        text += QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
    return text;
}

} // namespace tvx
