/*
 * Runs two outside programs on a PDF and rebuilds readable paragraphs from the rows of text they
 * give. convertPdf first asks pdfinfo whether the document opens and how many pages it has, then
 * streams the output of pdftotext and cuts it into pages, which pageLines turns into lists of
 * non-empty lines. pdfParagraphs drops the running lines, which takes all pages at once, and joins
 * the rest across page boundaries. Nothing reaches the output until every page is read and some
 * letter or digit is found, so an earlier refusal leaves it untouched.
 */
#include "text/intake/pdf_text.h"

#include "platform/process.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <string>

namespace tvx::intake {
namespace {

// A line with its digits made alike, so that "Страница 2" and "Страница 3"
// count as the same running footer.
QString runningKey(const QString& line) {
    // Digits are replaced one for one, so their number still counts: pages 10 to 99 share the key
    // "Страница ##", while page 9 gives "Страница #".
    QString key = line.simplified();
    for (QChar& c : key)
        if (c.isDigit())
            c = QLatin1Char('#');
    return key;
}

// Matches one group of up to five digits with only blanks, dashes, dots or brackets around it: "-
// 12 -" and "[7]" match, "1.2" and "Глава 3" do not.
bool isLonePageNumber(const QString& line) {
    static const QRegularExpression number(QStringLiteral(
        "^[\\s\\-\\x{2013}\\x{2014}.()\\[\\]]*\\d{1,5}[\\s\\-\\x{2013}\\x{2014}.()\\[\\]]*$"));
    return number.match(line).hasMatch();
}

constexpr int EdgeLines = 2; // lines at the top and at the bottom that may be running ones

// Removes running headers, footers and page numbers.
std::vector<QStringList> withoutRunningLines(const std::vector<QStringList>& pages) {
    const auto count = static_cast<qsizetype>(pages.size());
    // On a page of fewer than four lines the two edges overlap, and a line is then tested as both.
    const auto isEdge = [](qsizetype k, qsizetype n, bool top) {
        return top ? k < EdgeLines : k >= n - EdgeLines;
    };
    // On how many pages each key stands at the top (resp. bottom).
    QHash<QString, int> seen[2];
    for (const QStringList& page : pages) {
        // Index 1 of `seen` holds the top edge, index 0 the bottom one.
        for (int top = 0; top < 2; ++top) {
            // A key counts once per page and edge, however often it stands there; otherwise two
            // like lines on one page would pass for two pages.
            QHash<QString, bool> once;
            for (qsizetype k = 0; k < page.size(); ++k)
                if (isEdge(k, page.size(), top != 0))
                    once.insert(runningKey(page[k]), true);
            for (auto it = once.cbegin(); it != once.cend(); ++it)
                ++seen[top][it.key()];
        }
    }
    std::vector<QStringList> kept;
    kept.reserve(pages.size());
    for (const QStringList& page : pages) {
        QStringList lines;
        for (qsizetype k = 0; k < page.size(); ++k) {
            bool running = false;
            for (int top = 0; top < 2 && !running; ++top) {
                if (!isEdge(k, page.size(), top != 0))
                    continue;
                const int n = seen[top].value(runningKey(page[k]));
                // Strictly more than half of the pages must share the key: 3 of 5 (6 > 5), but not
                // 2 of 4 (4 > 4 fails). A lone number at an edge goes without any such count, even
                // in a document of one page.
                running = (count >= 2 && n >= 2 && static_cast<qsizetype>(n) * 2 > count) ||
                          isLonePageNumber(page[k]);
            }
            if (!running)
                lines.append(page[k]);
        }
        kept.push_back(lines);
    }
    return kept;
}

bool isClosing(QChar c) {
    return c == QChar(0x00BB) || c == QLatin1Char('"') || c == QChar(0x201D) ||
           c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('\'');
}

// Closing quotes and brackets are skipped first, so a line ending in "Да!»" is judged by its "!".
// A line made of nothing else ends no sentence.
bool endsSentence(const QString& line) {
    qsizetype k = line.size() - 1;
    while (k >= 0 && isClosing(line[k]))
        --k;
    if (k < 0)
        return false;
    const QChar c = line[k];
    return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?') ||
           c == QChar(0x2026) || c == QLatin1Char(':');
}

// The soft hyphen (U+00AD) counts too.
bool isHyphen(QChar c) {
    return c == QLatin1Char('-') || c == QChar(0x2010) || c == QChar(0x00AD);
}

bool isDash(QChar c) {
    return c == QChar(0x2014) || c == QChar(0x2013);
}

} // namespace

// Every line passed in must be non-empty, because the first character of the next line is read
// without a test.
QStringList pdfParagraphs(const std::vector<QStringList>& pages) {
    struct Line {
        QString text;
        qsizetype width; // the longest line of its page
    };
    std::vector<Line> lines;
    for (const QStringList& page : withoutRunningLines(pages)) {
        // Measured after the running lines are gone, and kept with each line, since pages may
        // differ in width and the page boundaries are lost below.
        qsizetype width = 0;
        for (const QString& l : page)
            width = std::max(width, l.size());
        for (const QString& l : page)
            lines.push_back({l, width});
    }
    QStringList paragraphs;
    QString paragraph;
    for (size_t k = 0; k < lines.size(); ++k) {
        const QString& line = lines[k].text;
        paragraph += line;
        if (k + 1 == lines.size())
            break;
        const QString& next = lines[k + 1].text;
        const QChar first = next.front();
        if (line.size() >= 2 && isHyphen(line.back()) && line[line.size() - 2].isLetter() &&
            first.isLower()) {
            // "пере-" and "нос" become "перенос"; going on at once skips both the paragraph test
            // and the joining space.
            paragraph.chop(1);
            continue;
        }
        const bool sentence = endsSentence(line);
        // Shorter than three quarters of the page's width, in whole numbers: at width 80, 59
        // characters are short (236 < 240) and 60 are not.
        const bool isShort = line.size() * 4 < lines[k].width * 3;
        if ((isShort && (sentence || first.isUpper() || first.isDigit())) ||
            (sentence && isDash(first))) {
            paragraphs.append(paragraph);
            paragraph.clear();
            continue;
        }
        paragraph += QLatin1Char(' ');
    }
    if (!paragraph.isEmpty())
        paragraphs.append(paragraph);
    return paragraphs;
}

namespace {

// The lines of one page of pdftotext's output, blanks at their ends removed.
QStringList pageLines(const std::string& bytes) {
    QStringList lines;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        QString l = raw.simplified();
        if (!l.isEmpty())
            lines.append(l);
    }
    return lines;
}

// With a limit of 60000 ms and 2500 used, 57500 is left for the next program. The result is at
// least 1, even when the time is used up.
qint64 leftOf(const QElapsedTimer& clock, int timeoutMs) {
    return std::max<qint64>(timeoutMs - clock.elapsed(), 1);
}

} // namespace

BookResult convertPdf(const QString& document, BookText& out, const PdfOptions& options,
                      PreparationProgress* window) {
    if (findProgram(options.pdftotext).isEmpty() || findProgram(options.pdfinfo).isEmpty())
        return BookResult::failure(book_reason::NoPdfConverter);
    const QFileInfo file(document);
    if (!file.isFile())
        return BookResult::failure(book_reason::DamagedPdf);
    // An absolute path: one argument that no program can take for an option.
    const QString path = file.absoluteFilePath();
    QElapsedTimer clock;
    clock.start();

    // The number of pages (for the gauge), and whether it opens at all.
    const ProgramRun info =
        runProgram(options.pdfinfo, {path}, static_cast<int>(leftOf(clock, options.timeoutMs)));
    if (info.outcome == ProgramRun::Outcome::TimedOut)
        return BookResult::failure(book_reason::PdfTimedOut);
    if (info.outcome != ProgramRun::Outcome::Exited)
        return BookResult::failure(book_reason::DamagedPdf);
    if (info.exitCode != 0)
        return BookResult::failure(info.output.contains("password") || info.exitCode == 3
                                       ? book_reason::EncryptedPdf
                                       : book_reason::DamagedPdf);
    // Used for the gauge only; it stays 0 when there is no such row or its number cannot be read.
    std::int64_t pageCount = 0;
    for (const QByteArray& row : info.output.split('\n'))
        if (row.startsWith("Pages:"))
            pageCount = row.mid(6).trimmed().toLongLong();

    PreparationScope scope(window);
    std::vector<QStringList> pages;
    std::string page;
    std::int64_t total = 0;
    bool tooLarge = false;
    // The final "-" sends the text to standard output, and "-eol unix" gives the bare line feeds
    // that pageLines splits at.
    const ProgramRun run = streamProgram(
        options.pdftotext,
        {QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
         QStringLiteral("-eol"), QStringLiteral("unix"), path, QStringLiteral("-")},
        static_cast<int>(leftOf(clock, options.timeoutMs)), [&](QByteArrayView piece) {
            total += piece.size();
            if (total > MaxUnpackedBytes) {
                tooLarge = true;
                return false;
            }
            // Each page ends in a form feed.
            for (qsizetype at = 0; at < piece.size();) {
                const qsizetype feed = piece.indexOf('\f', at);
                const qsizetype end = feed < 0 ? piece.size() : feed;
                // Bytes are gathered here and decoded only when the page is complete, so a letter
                // cut between two pieces is whole again by then. For "ab\fcd", "ab" closes a page
                // and "cd" waits for the next piece.
                page.append(piece.data() + at, static_cast<size_t>(end - at));
                if (feed < 0)
                    break;
                pages.push_back(pageLines(page));
                page.clear();
                scope.progress(static_cast<std::int64_t>(pages.size()), pageCount);
                at = feed + 1;
            }
            return true;
        });
    // Asked before the outcome, so that a run stopped by the callback is reported by its cause.
    if (tooLarge)
        return BookResult::failure(book_reason::PdfTooLarge);
    if (run.outcome == ProgramRun::Outcome::TimedOut)
        return BookResult::failure(book_reason::PdfTimedOut);
    if (run.outcome != ProgramRun::Outcome::Exited)
        return BookResult::failure(book_reason::DamagedPdf);
    if (run.exitCode != 0)
        return BookResult::failure(run.exitCode == 3 || run.output.contains("password")
                                       ? book_reason::EncryptedPdf
                                       : book_reason::DamagedPdf);
    // Text after the last form feed still counts as a page.
    if (!page.empty())
        pages.push_back(pageLines(page));

    const QStringList paragraphs = pdfParagraphs(pages);
    // Scanned pages may yield only form feeds or stray marks, so a paragraph of punctuation alone
    // does not count as text.
    const bool anyText = std::any_of(paragraphs.begin(), paragraphs.end(), [](const QString& p) {
        return std::any_of(p.begin(), p.end(), [](QChar c) { return c.isLetterOrNumber(); });
    });
    if (!anyText)
        return BookResult::failure(book_reason::ScannedPdf);
    for (const QString& p : paragraphs)
        if (!out.line(p))
            return BookResult::failure(book_reason::CannotWrite);
    return BookResult::done();
}

} // namespace tvx::intake
