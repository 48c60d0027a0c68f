#pragma once
// The reading speed actually achieved and the texts of the reader's status
// bar. No widget code.
//
// The meter counts the words of every portion when it is first shown and
// the ticks of reading time: ticks during which a portion stands on the
// panel while reading runs, not during a blank pause, a halt for the lost
// focus or a stop. The speed is the words shown within the last 30 seconds
// of reading time divided by that time.

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace tvx {

class ReadingSpeedMeter {
public:
    // 30 seconds of ticks.
    static constexpr std::int64_t WindowTicks = std::int64_t{30} * 64;

    // The panel drew `portion` (its bytes, markers included); it is drawn
    // again on every step while it is shown, and counts only the first time
    // after portionDone. A word cut between two portions (the running line)
    // counts once, in the first.
    void portionDrawn(std::string_view portion);
    // The portion's showing time is complete: the next drawing is a new one.
    void portionDone() { m_awaitingNew = true; }
    // One tick of reading time.
    void readingTick();
    // Words per minute over the last 30 seconds of reading time; nothing
    // before a tick of reading.
    std::optional<int> wordsPerMinute() const;
    // Bytes of text per word shown within that time; nothing before a word.
    std::optional<double> bytesPerWord() const;
    // Forgets everything (a new text).
    void reset();

    // The words and the bytes of their letters (markers and blanks left
    // out) a portion adds after a portion that ended inside a word or not.
    struct Count {
        int words = 0;
        int bytes = 0;
        bool endsInWord = false;
    };
    static Count countWords(std::string_view portion, bool afterWord);

private:
    void dropOld();
    struct Shown {
        std::int64_t tick; // reading ticks before it was shown
        int words;
        int bytes;
    };
    std::deque<Shown> m_shown;
    std::int64_t m_ticks = 0; // reading ticks so far
    bool m_afterWord = false;
    bool m_awaitingNew = true;
};

// The status bar's panels.
// "NAME — k из N": the document's file name and the sentence being read (from 1).
QString sentenceStatus(const QString& documentName, int sentence, int sentenceCount);
// "N сл/мин", or "— сл/мин" while the speed is not known.
QString speedStatus(std::optional<int> wordsPerMinute);
// "P%", and the time left at the speed ("P% · M:SS", "P% · H:MM:SS") when known.
QString progressStatus(std::int64_t position, std::int64_t length,
                       std::optional<int> wordsPerMinute, std::optional<double> bytesPerWord);

} // namespace tvx
