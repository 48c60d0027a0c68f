#include "text/intake/charset_guess.h"

#include "text/intake/code_page_tables.h"

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tvx::intake {
namespace {

constexpr int Letters = 33; // а..я with ё
constexpr int Boundary = Letters;
constexpr int NotALetter = Letters + 1;

// 2 × log2 of the frequency of each pair of classes (the 33 lower-case
// letters а б в г д е ё ж з и й к л м н о п р с т у ф х ц ч ш щ ъ ы ь э ю я,
// then anything else as a word boundary), counted over 2.5 million
// characters of Russian prose and interface text, one added to each count.
constexpr std::int8_t PairScore[Letters + 1][Letters + 1] = {
    {-29, -19, -17, -20, -18, -18, -25, -20, -16, -26, -16, -18, -15, -17, -14, -31, -18,
     -16, -18, -14, -24, -26, -22, -19, -18, -23, -24, -42, -42, -42, -36, -21, -18, -13},
    {-19, -33, -34, -37, -28, -21, -32, -39, -31, -22, -42, -20, -18, -33, -22, -19, -35,
     -19, -26, -35, -20, -37, -25, -24, -36, -39, -22, -22, -19, -36, -36, -39, -28, -25},
    {-14, -42, -23, -34, -28, -16, -30, -42, -31, -18, -42, -20, -18, -24, -19, -15, -25,
     -20, -21, -23, -20, -42, -24, -42, -39, -27, -28, -42, -16, -29, -39, -39, -26, -15},
    {-21, -32, -30, -26, -25, -22, -37, -42, -42, -20, -42, -34, -23, -26, -22, -17, -37,
     -19, -30, -34, -21, -39, -34, -39, -33, -42, -42, -42, -36, -42, -36, -37, -39, -22},
    {-15, -36, -23, -28, -21, -15, -26, -24, -29, -18, -42, -23, -17, -27, -20, -16, -23,
     -21, -22, -30, -20, -36, -28, -31, -28, -28, -42, -42, -23, -32, -36, -32, -27, -20},
    {-26, -23, -18, -19, -16, -21, -29, -20, -20, -22, -19, -17, -16, -16, -12, -21, -20,
     -13, -16, -14, -27, -27, -25, -22, -22, -22, -21, -42, -42, -42, -33, -29, -28, -12},
    {-42, -42, -35, -38, -33, -42, -42, -35, -35, -42, -38, -36, -31, -28, -21, -42, -42,
     -27, -32, -23, -42, -42, -33, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -26},
    {-21, -28, -39, -39, -21, -17, -30, -42, -42, -18, -42, -26, -38, -32, -19, -30, -35,
     -39, -31, -38, -26, -42, -42, -42, -42, -36, -42, -42, -42, -36, -38, -42, -42, -31},
    {-15, -27, -20, -35, -19, -24, -39, -34, -33, -22, -42, -25, -27, -18, -19, -17, -39,
     -24, -28, -39, -20, -42, -42, -30, -34, -42, -42, -39, -21, -35, -42, -39, -22, -20},
    {-21, -19, -18, -21, -20, -15, -32, -26, -17, -18, -17, -18, -18, -15, -16, -23, -20,
     -17, -15, -15, -32, -20, -22, -20, -19, -22, -28, -42, -42, -42, -42, -20, -16, -13},
    {-36, -34, -32, -35, -23, -29, -42, -42, -34, -33, -42, -26, -17, -29, -25, -27, -32,
     -31, -21, -20, -38, -36, -39, -32, -29, -31, -42, -42, -36, -42, -42, -36, -33, -14},
    {-14, -31, -27, -37, -36, -20, -39, -28, -33, -16, -42, -30, -18, -32, -23, -15, -35,
     -19, -19, -19, -19, -37, -31, -20, -39, -32, -42, -42, -36, -35, -28, -34, -39, -17},
    {-16, -23, -33, -28, -32, -16, -25, -21, -34, -15, -42, -23, -25, -31, -20, -15, -34,
     -42, -26, -31, -21, -32, -36, -42, -23, -42, -40, -42, -22, -15, -36, -19, -16, -18},
    {-17, -25, -20, -35, -34, -14, -28, -42, -42, -19, -42, -28, -28, -22, -22, -16, -23,
     -37, -27, -38, -22, -37, -36, -36, -36, -36, -42, -42, -19, -36, -34, -37, -19, -16},
    {-14, -34, -27, -24, -18, -13, -26, -34, -25, -13, -42, -22, -33, -34, -16, -13, -36,
     -35, -20, -17, -20, -22, -28, -25, -26, -30, -42, -42, -15, -24, -40, -26, -21, -18},
    {-30, -16, -13, -16, -15, -18, -36, -17, -18, -22, -17, -16, -14, -16, -17, -22, -17,
     -16, -15, -16, -29, -28, -24, -22, -19, -19, -26, -42, -42, -42, -30, -35, -23, -14},
    {-17, -38, -37, -42, -40, -17, -42, -42, -39, -18, -42, -25, -22, -37, -26, -13, -24,
     -14, -27, -26, -18, -39, -35, -27, -37, -35, -42, -42, -24, -30, -39, -33, -27, -21},
    {-13, -29, -21, -22, -26, -14, -30, -20, -31, -16, -42, -23, -28, -20, -19, -14, -26,
     -23, -21, -20, -18, -29, -22, -30, -31, -23, -35, -42, -19, -28, -36, -35, -23, -18},
    {-20, -24, -23, -29, -27, -18, -30, -26, -42, -17, -42, -16, -17, -22, -23, -16, -17,
     -24, -19, -13, -20, -31, -24, -29, -25, -24, -42, -36, -21, -18, -38, -32, -17, -18},
    {-15, -29, -18, -37, -29, -15, -32, -42, -30, -15, -42, -19, -25, -26, -18, -14, -26,
     -15, -16, -30, -20, -30, -32, -42, -25, -39, -39, -42, -20, -14, -33, -32, -28, -15},
    {-26, -23, -26, -23, -17, -19, -42, -21, -23, -31, -24, -19, -21, -19, -21, -32, -19,
     -20, -18, -19, -36, -25, -29, -34, -22, -26, -21, -42, -42, -42, -29, -20, -31, -18},
    {-17, -42, -42, -35, -42, -25, -42, -42, -42, -20, -38, -39, -25, -34, -34, -20, -40,
     -24, -33, -27, -22, -27, -39, -42, -42, -42, -42, -42, -35, -33, -40, -42, -39, -31},
    {-25, -36, -28, -42, -39, -25, -42, -42, -42, -22, -42, -40, -35, -32, -27, -20, -40,
     -24, -30, -34, -29, -36, -36, -42, -42, -39, -42, -42, -39, -38, -32, -42, -39, -17},
    {-22, -37, -25, -36, -39, -20, -42, -42, -38, -17, -42, -27, -39, -42, -40, -26, -29,
     -42, -34, -39, -26, -42, -37, -37, -42, -42, -42, -42, -23, -42, -42, -39, -42, -23},
    {-19, -42, -39, -42, -39, -17, -24, -34, -42, -18, -42, -23, -29, -36, -20, -27, -38,
     -35, -33, -21, -28, -42, -37, -42, -36, -32, -42, -42, -42, -29, -42, -42, -42, -24},
    {-22, -40, -31, -42, -42, -20, -28, -42, -42, -18, -42, -23, -28, -36, -24, -27, -39,
     -27, -29, -28, -29, -42, -42, -42, -39, -42, -42, -42, -39, -31, -42, -42, -37, -26},
    {-23, -42, -42, -42, -42, -18, -27, -42, -42, -20, -42, -42, -42, -42, -34, -42, -42,
     -42, -42, -42, -29, -42, -42, -42, -42, -42, -42, -42, -42, -27, -42, -42, -42, -33},
    {-42, -42, -42, -42, -42, -22, -32, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42,
     -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -42, -30, -42},
    {-42, -24, -19, -30, -24, -18, -42, -32, -25, -42, -17, -23, -21, -21, -32, -42, -22,
     -22, -26, -19, -42, -42, -18, -38, -25, -25, -35, -42, -42, -42, -39, -42, -34, -16},
    {-42, -32, -33, -32, -33, -29, -35, -42, -18, -34, -42, -21, -42, -29, -18, -31, -35,
     -38, -21, -23, -42, -34, -42, -28, -34, -23, -38, -42, -42, -42, -42, -24, -27, -13},
    {-42, -38, -34, -32, -35, -42, -42, -42, -36, -39, -33, -25, -22, -30, -29, -42, -33,
     -30, -29, -20, -37, -29, -37, -39, -42, -27, -42, -42, -42, -42, -42, -42, -42, -34},
    {-39, -29, -42, -37, -32, -42, -42, -29, -35, -37, -36, -33, -36, -34, -31, -39, -36,
     -29, -32, -22, -42, -39, -42, -39, -19, -42, -20, -42, -42, -42, -38, -31, -42, -18},
    {-39, -34, -23, -34, -25, -21, -42, -33, -23, -42, -32, -33, -30, -24, -22, -36, -32,
     -26, -28, -20, -36, -39, -26, -27, -29, -40, -27, -42, -42, -42, -36, -24, -25, -13},
    {-17, -16, -13, -20, -14, -20, -34, -24, -15, -14, -30, -14, -19, -17, -12, -14, -12,
     -15, -12, -16, -15, -16, -23, -21, -19, -21, -31, -42, -30, -42, -18, -28, -21, -42},
};

// Scores against a high byte that is no letter in the code page, and a
// capital after a small letter: both are rare in Russian text.
constexpr int NotALetterScore = -30;
constexpr int InnerCapitalScore = -10;

struct ByteClass {
    std::uint8_t letter = Boundary; // 0..32, Boundary or NotALetter
    bool capital = false;
};
using ClassTable = std::array<ByteClass, 256>;

ClassTable classesOf(int codePage) {
    static const QString alphabet = QStringLiteral("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    ClassTable t{};
    for (int b = 128; b < 256; ++b) {
        const QString c(QChar(characterOf(static_cast<unsigned char>(b), codePage)));
        ByteClass& k = t[static_cast<std::size_t>(b)];
        k.letter = NotALetter;
        const qsizetype at = alphabet.indexOf(c.at(0).toLower());
        if (at >= 0) {
            k.letter = static_cast<std::uint8_t>(at);
            k.capital = c.at(0).isUpper();
        } else if (c.at(0).isLetter()) {
            k.letter = NotALetter;
        } else if (c.at(0).isSpace() || c.at(0).isPunct()) {
            k.letter = Boundary;
        }
    }
    return t;
}

struct Candidate {
    int codePage;
    ClassTable classes;
};

const std::array<Candidate, 3>& candidates() {
    // Module-level: built once, read-only afterwards.
    static const std::array<Candidate, 3> all = {
        Candidate{1251, classesOf(1251)},
        Candidate{20866, classesOf(20866)},
        Candidate{866, classesOf(866)},
    };
    return all;
}

// Each byte of a sample as a class for pair counting: 0 for a byte below
// 128, 1..128 for bytes 128..255.
constexpr int ByteClasses = 129;
using PairCounts = std::vector<std::uint32_t>; // [previous * ByteClasses + byte]

// How often each pair of byte classes follows one after the other in the
// sample (the first byte after a byte below 128); the pairs of two bytes
// below 128 score nothing.
PairCounts pairCountsOf(std::string_view sample) {
    PairCounts counts(static_cast<std::size_t>(ByteClasses * ByteClasses), 0);
    unsigned previous = 0;
    for (const char ch : sample) {
        const auto b = static_cast<unsigned char>(ch);
        const unsigned k = b >= 128 ? b - 127u : 0u;
        ++counts[previous * ByteClasses + k]; // the pair of two low bytes is not read
        previous = k;
    }
    return counts;
}

// The score of byte class `k` after byte class `previous` under `classes`.
int stepScore(unsigned previous, unsigned k, const ClassTable& classes) {
    const auto letterOf = [&](unsigned c, bool& capital, bool& stranger) {
        capital = false;
        stranger = false;
        if (c == 0)
            return int{Boundary};
        const ByteClass bc = classes[c + 127];
        if (bc.letter == NotALetter) {
            stranger = true;
            return int{Boundary};
        }
        capital = bc.capital;
        return int{bc.letter};
    };
    bool previousCapital = false;
    bool previousStranger = false;
    const int before = letterOf(previous, previousCapital, previousStranger);
    bool capital = false;
    bool stranger = false;
    const int letter = letterOf(k, capital, stranger);
    int score = stranger ? NotALetterScore : 0;
    if (letter != Boundary || before != Boundary)
        score += PairScore[before][letter];
    if (capital && before != Boundary && !previousCapital)
        score += InnerCapitalScore;
    return score;
}

// The sample's score as Russian text in the code page of `classes`: the sum
// of the scores of its steps from byte to byte, each pair counted once.
struct PairCount {
    unsigned previous;
    unsigned k;
    std::uint32_t n;
};

// The pairs that the sample holds (of a few thousand at most).
std::vector<PairCount> pairsHeld(const PairCounts& counts) {
    std::vector<PairCount> held;
    for (unsigned previous = 0; previous < ByteClasses; ++previous)
        for (unsigned k = previous == 0 ? 1 : 0; k < ByteClasses; ++k)
            if (const std::uint32_t n = counts[previous * ByteClasses + k]; n != 0)
                held.push_back({previous, k, n});
    return held;
}

long long russianScore(const std::vector<PairCount>& pairs, const ClassTable& classes) {
    long long score = 0;
    for (const PairCount& p : pairs)
        score += static_cast<long long>(p.n) * stepScore(p.previous, p.k, classes);
    return score;
}

bool asciiLetter(unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

// Western text: its few high bytes stand alone inside Latin words ("café",
// "Straße"); Russian 8-bit text has them in runs that make whole words.
bool plainlyWestern(std::string_view sample) {
    long long high = 0;
    long long insideLatin = 0;
    long long inRuns = 0;
    const auto at = [&](std::size_t k) {
        return k < sample.size() ? static_cast<unsigned char>(sample[k]) : 0;
    };
    for (std::size_t k = 0; k < sample.size(); ++k) {
        const unsigned char b = at(k);
        if (b < 128)
            continue;
        ++high;
        const unsigned char before = k > 0 ? at(k - 1) : 0;
        const unsigned char after = at(k + 1);
        if (asciiLetter(before) || asciiLetter(after))
            ++insideLatin;
        if (before >= 128 && after >= 128)
            ++inRuns;
    }
    // A handful of high bytes tells too little: such a text stays Russian.
    return high >= 16 && insideLatin * 10 >= high * 7 && inRuns * 10 < high;
}

} // namespace

CharsetGuess guessEightBitCharset(std::string_view sample) {
    long long high = 0;
    for (const char ch : sample)
        high += static_cast<unsigned char>(ch) >= 128 ? 1 : 0;
    if (high < 8)
        return {};
    if (plainlyWestern(sample))
        return {1252};
    std::array<long long, 3> scores{};
    std::size_t best = 0;
    const std::vector<PairCount> pairs = pairsHeld(pairCountsOf(sample));
    for (std::size_t k = 0; k < scores.size(); ++k) {
        scores[k] = russianScore(pairs, candidates()[k].classes);
        if (scores[k] > scores[best])
            best = k;
    }
    // Clearly ahead: by more than a few score steps and one per 64 high bytes.
    const long long margin = 8 + high / 64;
    CharsetGuess guess{candidates()[best].codePage};
    const auto tied = [&](std::size_t k) {
        return k != best && scores[best] - scores[k] <= margin;
    };
    guess.tie = tied(0) || tied(1) || tied(2);
    if (guess.tie) {
        guess.tied1251 = best == 0 || tied(0);
        guess.tiedKoi8 = best == 1 || tied(1);
        guess.tied866 = best == 2 || tied(2);
    }
    return guess;
}

} // namespace tvx::intake
