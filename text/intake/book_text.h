#pragma once
// What the readers of books and papers (EPUB, FB2, PDF, compressed text)
// share: the result of a conversion with its reason, the limits against
// archives that unpack into far more than they hold, and the receiver of a
// book's text line by line.

#include "text/intake/marked_text.h"
#include "text/intake/preparation_progress.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::intake {

// A converted book, or why it was not converted.
struct BookResult {
    bool ok = true;
    QString reason; // when not ok: a Russian sentence (untranslated) for the user
    QString detail; // shown after the translated reason as it stands (a line number)

    static BookResult done() { return {}; }
    static BookResult failure(const QString& why, const QString& detail = {}) {
        return {false, why, detail};
    }
};

// Reasons a book is refused, shown after "Не удалось преобразовать документ".
namespace book_reason {
inline const QString NotFound = QStringLiteral("Документ не найден.");
inline const QString DamagedZip = QStringLiteral("Архив ZIP повреждён.");
inline const QString DamagedStream = QStringLiteral("Сжатый файл повреждён.");
inline const QString XmlError = QStringLiteral("Ошибка в разметке XML, строка");
inline const QString EncryptedBook =
    QStringLiteral("Книга защищена от копирования (DRM) и не может быть прочитана.");
inline const QString EncryptedEntry = QStringLiteral("Архив защищён паролем.");
inline const QString TooMuchText =
    QStringLiteral("Архив распаковывается больше чем в 1 ГиБ текста (похоже на ZIP-бомбу).");
inline const QString TooHighRatio = QStringLiteral(
    "Архив распаковывается более чем в 1000 раз больше своего размера (похоже на ZIP-бомбу).");
inline const QString NotEpub = QStringLiteral("Это не книга EPUB: нет описания её содержимого.");
inline const QString NoFb2InZip = QStringLiteral("В архиве нет книги FB2.");
inline const QString NotFb2 = QStringLiteral("Это не книга FB2.");
inline const QString NoPdfConverter =
    QStringLiteral("Не найдена программа pdftotext (пакет poppler-utils).");
inline const QString DamagedPdf = QStringLiteral("Документ PDF повреждён.");
inline const QString EncryptedPdf =
    QStringLiteral("Документ PDF зашифрован или запрещает копирование текста.");
inline const QString PdfTooLarge = QStringLiteral("Текст документа PDF больше 1 ГиБ.");
inline const QString PdfTimedOut =
    QStringLiteral("Преобразование документа PDF не уложилось в отведённое время.");
inline const QString ScannedPdf =
    QStringLiteral("В документе PDF нет текстового слоя: похоже, это отсканированные страницы.");
inline const QString CannotWrite = QStringLiteral("Не удалось записать рабочий файл.");
} // namespace book_reason

// Bounds on what an archive or a compressed stream may unpack into: more
// than MaxUnpackedBytes in all, or more than MaxCompressionRatio times its
// compressed size once past RatioFloorBytes (smaller pieces cannot hurt,
// whatever their ratio), is refused as a bomb.
inline constexpr std::int64_t MaxUnpackedBytes = std::int64_t{1} << 30;
inline constexpr std::int64_t MaxCompressionRatio = 1000;
inline constexpr std::int64_t RatioFloorBytes = std::int64_t{1} << 20;

// Counts the bytes unpacked from one document (over all its entries).
class UnpackBudget {
public:
    // Adds `bytes` unpacked from a piece whose `unpacked` bytes so far
    // (these included) came from `compressed` bytes. Empty when within the
    // bounds, else the reason.
    QString take(std::int64_t bytes, std::int64_t unpacked, std::int64_t compressed);
    std::int64_t total() const { return m_total; }

private:
    std::int64_t m_total = 0;
};

// Receives a book's text, a line at a time.
class BookText {
public:
    virtual ~BookText() = default;
    // One line of text: a paragraph, a title, a verse. Lines that hold
    // nothing but blanks are dropped; "\n" inside ends a line. Soft hyphens
    // (U+00AD) are dropped: they only tell where a word may be broken.
    // False once writing failed.
    bool line(QStringView text);
    // What "\n", "\r" and tabs in UTF-8 text stand for.
    enum class Breaks {
        EndLines, // as in line(): "\n" ends a line, "\r" is dropped
        AreBlanks // a markup's own line breaks: all three are blanks
    };
    // The same for well-formed UTF-8, as an XML parser hands it on (a byte
    // that begins no well-formed sequence becomes U+FFFD).
    bool lineUtf8(std::string_view text, Breaks breaks = Breaks::EndLines);

protected:
    // The line, cleaned, without its end.
    virtual bool put(std::u16string_view text) = 0;

private:
    // The line being cleaned; kept from line to line, so that a book of many
    // short lines does not allocate for each.
    std::u16string m_units;
};

// The text in memory (tests and fuzz targets).
class BookTextLines : public BookText {
public:
    QStringList lines;
    // The lines, each followed by "\n".
    QString joined() const;

protected:
    bool put(std::u16string_view text) override;
};

// The text as the reader's marked 8-bit text (markUnicodeText), lines
// ending in CR LF; `out` is replaced on commit() only.
class BookTextFile : public BookText {
public:
    explicit BookTextFile(const QString& out) : m_file(out) {}
    bool open() { return m_file.open(); }
    bool commit() { return !m_failed && m_file.commit(); }

protected:
    bool put(std::u16string_view text) override;

private:
    MarkedTextFile m_file;
    std::int64_t m_lines = 0;
    bool m_failed = false;
};

// Shows the preparation window while it lives; the gauge moves when its
// whole percentage changes.
class PreparationScope {
public:
    explicit PreparationScope(PreparationProgress* window);
    ~PreparationScope();
    PreparationScope(const PreparationScope&) = delete;
    PreparationScope& operator=(const PreparationScope&) = delete;

    void progress(std::int64_t position, std::int64_t maximum);

private:
    PreparationProgress* m_window;
    std::int64_t m_percent = -1;
};

} // namespace tvx::intake
