// The reading speed meter and the status bar's texts, without widgets.

#include "reader/reading_speed.h"

#include <gtest/gtest.h>

using namespace tvx;

TEST(ReadingSpeed, WordsOfPortions) {
    struct Case {
        const char* portion;
        bool afterWord;
        int words, bytes;
        bool endsInWord;
    };
    const Case cases[] = {
        {"one", false, 1, 3, true},
        {"one two  three", false, 3, 11, true},
        {"  ", false, 0, 0, false},
        {"", true, 0, 0, true},
        // The running line: a word cut between portions counts once.
        {"ing next", true, 1, 7, true},
        {" next", true, 1, 4, true},
        {"#&002word#&001s", false, 1, 5, true}, // markers are no letters
        {"end. ", false, 1, 4, false},
    };
    for (const Case& c : cases) {
        const ReadingSpeedMeter::Count got = ReadingSpeedMeter::countWords(c.portion, c.afterWord);
        EXPECT_EQ(got.words, c.words) << c.portion;
        EXPECT_EQ(got.bytes, c.bytes) << c.portion;
        EXPECT_EQ(got.endsInWord, c.endsInWord) << c.portion;
    }
}

TEST(ReadingSpeed, WordsOverTheLastThirtySecondsOfReading) {
    ReadingSpeedMeter meter;
    EXPECT_FALSE(meter.wordsPerMinute());
    // A word every 16 ticks (4 a second, 240 a minute); drawn again while
    // shown. Portions of words end with a blank, as the panel makes them.
    const auto read = [&meter](int words, const char* word) {
        for (int i = 0; i < words; ++i) {
            for (int t = 0; t < 16; ++t) {
                meter.portionDrawn(word);
                meter.readingTick();
            }
            meter.portionDone();
        }
    };
    read(10, "abc ");
    EXPECT_EQ(meter.wordsPerMinute(), 240);
    EXPECT_DOUBLE_EQ(*meter.bytesPerWord(), 4.0);
    // Then twice as fast for more than 30 seconds: the slow part is forgotten.
    for (int i = 0; i < 300; ++i) {
        for (int t = 0; t < 8; ++t) {
            meter.portionDrawn("de ");
            meter.readingTick();
        }
        meter.portionDone();
    }
    EXPECT_EQ(meter.wordsPerMinute(), 480);
    meter.reset();
    EXPECT_FALSE(meter.wordsPerMinute());
    EXPECT_FALSE(meter.bytesPerWord());
}

TEST(ReadingSpeed, StatusTexts) {
    EXPECT_EQ(sentenceStatus(QStringLiteral("/home/u/книга.txt"), 3, 10),
              QStringLiteral("книга.txt — 3 из 10"));
    EXPECT_EQ(sentenceStatus(QString(), 1, 1), QStringLiteral("1 из 1"));
    EXPECT_EQ(speedStatus(250), QStringLiteral("250 сл/мин"));
    EXPECT_EQ(speedStatus(std::nullopt), QStringLiteral("— сл/мин"));
    struct Case {
        std::int64_t position, length;
        std::optional<int> speed;
        std::optional<double> bytesPerWord;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 100, 5.0, ""},
        {50, 200, std::nullopt, 5.0, "25%"},
        {50, 200, 0, 5.0, "25%"},
        // 150 bytes = 30 words at 5 a word; 60 a minute: 30 s.
        {50, 200, 60, 5.0, "25% · 0:30"},
        {0, 36000, 100, 6.0, "0% · 1:00:00"},
        {300, 200, 60, 5.0, "100% · 0:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(progressStatus(c.position, c.length, c.speed, c.bytesPerWord),
                  QString::fromUtf8(c.text))
            << c.text;
}
