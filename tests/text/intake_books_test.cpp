// Books and papers through the intake: FB2 (also in ZIP), EPUB 2 and 3 and
// PDF made by LibreOffice from one Russian document, compressed text, and
// every refusal with the reader's file left as it was.

#include "intake_test_util.h"
#include "platform/codepage.h"
#include "text/intake/book_intake.h"
#include "text/intake/compressed_text.h"
#include "text/intake/epub_text.h"
#include "text/intake/fb2_text.h"
#include "text/intake/line_steps.h"
#include "text/intake/open_document.h"
#include "text/intake/pdf_text.h"

#include <QRegularExpression>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include <zip.h>

// Texts printed as text when a comparison fails.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace tvx::intake {
namespace {

using namespace test;

QString book(const char* name) {
    return fixture((std::string("books/") + name).c_str());
}

// The reader's file as it would be shown: markers out, code page 1251 read
// back into Unicode, lines ending in "\n"; a line of a marker alone (the
// plain-text path leaves one at the end) shows nothing.
QString shown(const QString& file) {
    QString text = codepage::toUnicode(readAll(file), 1251);
    text.remove(QRegularExpression(QStringLiteral("#&00[123]")));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.contains(QStringLiteral("\n\n")))
        text.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    return text;
}

QString lines(std::initializer_list<const char*> all) {
    QString text;
    for (const char* l : all)
        text += QString::fromUtf8(l) + QLatin1Char('\n');
    return text;
}

// The text of books.fodt, from which the EPUB and PDF fixtures were made.
const char* const Title = "Ёлка и «звёзды»";
const char* const Chapter1 = "Глава первая";
const char* const Paragraph1 =
    "В лесу родилась ёлочка — в лесу она росла. Зимой и летом стройная, зелёная была. Метель "
    "ей пела песенку: «Спи, ёлочка, бай-бай!» Мороз снежком укутывал: «Смотри, не замерзай!» "
    "Трусишка зайка серенький под ёлочкой скакал. Порою волк, сердитый волк, рысцою пробегал. "
    "Чу! Снег по лесу частому под полозом скрипит; лошадка мохноногая торопится, бежит.";
const char* const Paragraph2 =
    "Везёт лошадка дровенки, на дровнях мужичок; срубил он нашу ёлочку под самый корешок. "
    "Теперь она, нарядная, на праздник к нам пришла и много, много радости детишкам принесла. "
    "Дом № 5, квартира 12: здесь живёт семья Ёлкиных.";
const char* const Chapter2 = "Глава вторая";
const char* const Paragraph3 =
    "Вторая страница начинается здесь, и абзац на ней нарочно длинный, чтобы строки "
    "переносились. Бесчеловечнообразноватые превосходительства, достопримечательности и "
    "сверхъестественные происшествия следуют одно за другим; человеконенавистничество, "
    "высокопревосходительство и восьмисотпятидесятимиллиметровый — вот слова, которые не "
    "помещаются в строку целиком. Частнопредпринимательский интерес, электросветолечебница и "
    "рентгеноэлектрокардиографический аппарат стоят в доме № 7 на улице Ёлочной. Конец.";

// Writes a ZIP archive of (name, bytes) entries, compressed by `method`.
void writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries,
              zip_int32_t method = ZIP_CM_DEFLATE) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* s = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index),
                                 name == "mimetype" ? ZIP_CM_STORE : method, 0);
    }
    ASSERT_EQ(zip_close(z), 0); // the buffers are read here
}

// The entries of a ZIP archive.
std::vector<std::pair<std::string, std::string>> readZip(const QString& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return entries;
    for (zip_int64_t k = 0; k < zip_get_num_entries(z, 0); ++k) {
        zip_stat_t st;
        zip_stat_index(z, static_cast<zip_uint64_t>(k), 0, &st);
        std::string bytes(st.size, '\0');
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(k), 0);
        zip_fread(f, bytes.data(), bytes.size());
        zip_fclose(f);
        entries.emplace_back(st.name, bytes);
    }
    zip_discard(z);
    return entries;
}

// Writes `bytes` compressed as one stream: "gzip", "bzip2" or "xz".
void writeCompressed(const QString& path, std::string_view bytes, const char* filter) {
    archive* a = archive_write_new();
    archive_write_add_filter_by_name(a, filter);
    archive_write_set_format_raw(a);
    ASSERT_EQ(archive_write_open_filename(a, QFile::encodeName(path).constData()), ARCHIVE_OK);
    archive_entry* e = archive_entry_new();
    archive_entry_set_filetype(e, AE_IFREG);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
    archive_entry_free(e);
    for (size_t k = 0; k < bytes.size(); k += 1 << 20)
        archive_write_data(a, bytes.data() + k, std::min<size_t>(1 << 20, bytes.size() - k));
    archive_write_close(a);
    archive_write_free(a);
}

// An FB2 book in the given encoding with a cover, an epigraph, a poem, a
// citation and a note (in UTF-8 or windows-1251). Its text is fb2Text(): the
// body has no title, so the book's title stands first.
std::string fb2Book(const char* encoding) {
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + encoding + R"("?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
 <description><title-info><book-title>Ёлка и «звёзды»</book-title>
  <coverpage><image l:href="#cover.jpg"/></coverpage></title-info></description>
 <body>
  <image l:href="#cover.jpg"/>
  <section>
   <title><p>Глава первая</p></title>
   <epigraph><p>Кто с нами — тот «прав».</p><text-author>Автор № 1</text-author></epigraph>
   <p>В лесу родилась <emphasis>ёлочка</emphasis> — в лесу
    она росла.<a l:href="#n1" type="note">[1]</a></p>
   <empty-line/>
   <poem><title><p>Песенка</p></title>
    <stanza><v>Метель ей пела песенку:</v><v>«Спи, ёлочка, бай-бай!»</v></stanza>
   </poem>
   <cite><p>Мороз снежком укутывал.</p></cite>
   <subtitle>* * *</subtitle>
   <p>Конец &amp; всё.</p>
  </section>
 </body>
 <body name="notes">
  <section id="n1"><title><p>1</p></title><p>Это примечание.</p></section>
 </body>
 <binary id="cover.jpg" content-type="image/jpeg">/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAP////8=</binary>
</FictionBook>
)";
    return std::string_view(encoding) == "windows-1251" ? cp1251(xml) : xml;
}

QString fb2Text() {
    return lines({"Ёлка и «звёзды»", "Глава первая", "Кто с нами — тот «прав».", "Автор № 1",
                  "В лесу родилась ёлочка — в лесу она росла.[1]", "Песенка",
                  "Метель ей пела песенку:", "«Спи, ёлочка, бай-бай!»", "Мороз снежком укутывал.",
                  "* * *", "Конец & всё.", "1", "Это примечание."});
}

// Counts what a conversion shows of its progress.
class RecordingProgress : public PreparationProgress {
public:
    void showPreparation() override { ++shown; }
    void setPreparationProgress(std::int64_t position, std::int64_t maximum) override {
        last = {position, maximum};
        ++moves;
    }
    void closePreparation() override { ++closed; }
    int shown = 0;
    int closed = 0;
    int moves = 0;
    std::pair<std::int64_t, std::int64_t> last{-1, -1};
};

class BooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        m_files.dataFolder = m_dir.filePath(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(m_files.dataFolder));
    }
    QString own(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // convertBook of `d`, then normalisation; the reader's file as shown.
    QString converted(const QString& d, BookResult* result = nullptr) {
        const BookResult r = convertBook(kindOfDocument(d), d, m_files, m_options, &m_progress);
        if (result)
            *result = r;
        if (!r.ok)
            return QStringLiteral("<failed: ") + r.reason + r.detail + QLatin1Char('>');
        EXPECT_TRUE(NormalizeTextFile(m_files.ConvertedBufferFile(), m_files.TextBufferFile({})));
        return shown(m_files.TextBufferFile({}));
    }

    QTemporaryDir m_dir;
    IntakeFiles m_files;
    BookOptions m_options;
    RecordingProgress m_progress;
};

TEST_F(BooksTest, Fb2InEachEncodingAndInZip) {
    for (const char* encoding : {"windows-1251", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        writeAll(own("book.fb2"), fb2Book(encoding));
        EXPECT_EQ(converted(own("book.fb2")), fb2Text());
    }
    // KOI8-R has no guillemets or dashes: a book of letters only.
    writeAll(own("koi.fb2"), "<?xml version=\"1.0\" encoding=\"KOI8-R\"?>\n<FictionBook><body><p>" +
                                 codepage::fromUtf8("Ёлка и ёжик, съешь же ещё", 20866) +
                                 "</p></body></FictionBook>");
    EXPECT_EQ(converted(own("koi.fb2")), lines({"Ёлка и ёжик, съешь же ещё"}));
    writeZip(own("book.fb2.zip"), {{"Книга.fb2", fb2Book("windows-1251")}});
    EXPECT_EQ(converted(own("book.fb2.zip")), fb2Text());
    writeZip(own("book.fbz"), {{"readme.txt", "x"}, {"inner/book.FB2", fb2Book("UTF-8")}});
    EXPECT_EQ(converted(own("book.fbz")), fb2Text());
    writeZip(own("bzip2.fbz"), {{"book.fb2", fb2Book("UTF-8")}}, ZIP_CM_BZIP2);
    EXPECT_EQ(converted(own("bzip2.fbz")), fb2Text());
    EXPECT_EQ(m_progress.shown, m_progress.closed);
    EXPECT_EQ(m_progress.last.first, m_progress.last.second); // bytes, to the end
}

TEST_F(BooksTest, Fb2TitleFromTheDescriptionWhenTheBodyHasNone) {
    BookTextLines out;
    const BookResult r = fb2Text(R"(<?xml version="1.0"?><FictionBook><description><title-info>
        <book-title>Книга</book-title></title-info></description>
        <body><section><p>Текст.</p></section></body></FictionBook>)",
                                 out);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(out.joined(), lines({"Книга", "Текст."}));
}

TEST_F(BooksTest, RightToLeftReversesTheWordsOfEachLine) {
    m_options.rightToLeft = true;
    writeAll(own("rtl.fb2"), "<FictionBook><body><p>ab cd ef</p><p>gh ij</p></body></FictionBook>");
    EXPECT_EQ(converted(own("rtl.fb2")), lines({" ef cdab", " ijgh"}));
}

TEST_F(BooksTest, EpubTwoAndThreeInSpineOrder) {
    const QString expected = lines({Title, Chapter1, Paragraph1, Paragraph2, Chapter2, Paragraph3});
    for (const char* name : {"books3.epub", "books2.epub"}) {
        SCOPED_TRACE(name);
        // The archive holds the second section before the first.
        const auto entries = readZip(book(name));
        const auto at = [&](const char* n) {
            return std::find_if(entries.begin(), entries.end(),
                                [&](const auto& e) { return e.first == n; }) -
                   entries.begin();
        };
        ASSERT_LT(at("OEBPS/sections/section0002.xhtml"), at("OEBPS/sections/section0001.xhtml"));
        EXPECT_EQ(converted(book(name)), expected);
        EXPECT_EQ(m_progress.last, (std::pair<std::int64_t, std::int64_t>{2, 2})); // spine items
    }
}

TEST_F(BooksTest, EpubItemsOfThePackage) {
    // Hidden elements and scripts stay out as on a web page; a non-linear
    // item comes last; a path with ".." and an escape resolves.
    writeZip(
        own("b.epub"),
        {{"mimetype", "application/epub+zip"},
         {"META-INF/container.xml",
          R"(<container><rootfiles><rootfile full-path="OPS/pkg.opf"
                  media-type="application/oebps-package+xml"/></rootfiles></container>)"},
         {"OPS/pkg.opf", R"(<package xmlns:dc="http://purl.org/dc/elements/1.1/">
                  <metadata><dc:title> Книга
                  ёжика </dc:title></metadata><manifest>
                  <item id="n" href="notes.xhtml" media-type="application/xhtml+xml"/>
                  <item id="a" href="text/a%20b.xhtml" media-type="application/xhtml+xml"/>
                  <item id="c" href="text/../c.html" media-type="text/html"/>
                  <item id="i" href="pic.svg" media-type="image/svg+xml"/></manifest>
                  <spine><itemref idref="n" linear="no"/><itemref idref="i"/>
                  <itemref idref="a"/><itemref idref="c"/></spine></package>)"},
         {"OPS/notes.xhtml", "<html><body><p>Примечание.</p></body></html>"},
         {"OPS/text/a b.xhtml", "<?xml version='1.0' encoding='windows-1251'?><html><body><p>" +
                                    cp1251("Первая") + "</p><script>var x;</script><p hidden=''>" +
                                    cp1251("скрыто") + "</p></body></html>"},
         {"OPS/c.html", "<html><body><div style='display: none'>нет</div>Вторая<br/>строка"
                        "</body></html>"},
         {"OPS/pic.svg", "<svg><text>рисунок</text></svg>"}});
    EXPECT_EQ(converted(own("b.epub")),
              lines({"Книга ёжика", "Первая", "Вторая", "строка", "Примечание."}));
    EXPECT_EQ(resolveEpubPath("OPS/x/pkg.opf", "../../../etc/passwd"), "");
    EXPECT_EQ(resolveEpubPath("OPS/pkg.opf", "a.xhtml#part"), "OPS/a.xhtml");
}

TEST_F(BooksTest, EpubFontObfuscationIsNoLock) {
    auto entries = readZip(book("books3.epub"));
    entries.emplace_back("META-INF/encryption.xml",
                         R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container"
        xmlns:enc="http://www.w3.org/2001/04/xmlenc#"><enc:EncryptedData>
        <enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/>
        <enc:CipherData><enc:CipherReference URI="OEBPS/sections/section0001.xhtml"/>
        </enc:CipherData></enc:EncryptedData></encryption>)");
    writeZip(own("fonts.epub"), entries);
    EXPECT_TRUE(converted(own("fonts.epub")).startsWith(QString::fromUtf8(Title)));
}

TEST_F(BooksTest, PdfPagesBecomeParagraphs) {
    // Two pages with a running header and footer ("Страница 1", "Страница 2")
    // and words broken by hyphens at line ends.
    EXPECT_EQ(converted(book("books.pdf")),
              lines({Chapter1, Paragraph1, Paragraph2, Chapter2, Paragraph3}));
    EXPECT_EQ(m_progress.last, (std::pair<std::int64_t, std::int64_t>{2, 2})); // pages
}

TEST(pdfParagraphs, RunningLinesAndJoins) {
    const auto page = [](std::initializer_list<const char*> l) {
        QStringList list;
        for (const char* s : l)
            list.append(QString::fromUtf8(s));
        return list;
    };
    struct Row {
        const char* what;
        std::vector<QStringList> pages;
        QStringList expected;
    } rows[] = {
        {"header, footer and lone numbers out; a paragraph goes on over the page",
         {page({"Журнал № 3", "Первая строка абзаца длинная, как все строки",
                "его, а вторая строка доходит до самого края,", "— 1 —"}),
          page({"Журнал № 4", "и продолжается на новой странице, а здесь", "кончается.", "2"}),
          page({"Журнал № 5", "Третья страница начинается с новой строки", "- 3 -"})},
         page({"Первая строка абзаца длинная, как все строки его, а вторая строка доходит до "
               "самого края, и продолжается на новой странице, а здесь кончается.",
               "Третья страница начинается с новой строки"})},
        {"hyphens: a broken word is joined, before a capital the hyphen stays",
         {page({"Слово в этой строке длинной и полной пере-",
                "носится, а в этой строке город Санкт-",
                "Петербург остаётся таким, каким был всегда."})},
         page({"Слово в этой строке длинной и полной переносится, а в этой строке город Санкт- "
               "Петербург остаётся таким, каким был всегда."})},
        {"a title, a short closing line, a reply in a dialogue",
         {page({"Глава 1", "Он сказал, что строка длинная и полная, как надо,", "и ушёл.",
                "Строка снова длинная и полная, как все прочие.",
                "— Да, — ответил я, и строка снова длинная, как прочие."})},
         page({"Глава 1", "Он сказал, что строка длинная и полная, как надо, и ушёл.",
               "Строка снова длинная и полная, как все прочие.",
               "— Да, — ответил я, и строка снова длинная, как прочие."})},
        {"one page: nothing repeats, a number inside stays",
         {page({"Вступление", "Длинная строка текста, за ней отдельное число:", "1999",
                "и снова длинная строка текста, как все прочие.",
                "Последняя строка страницы длинная, как прочие", "всегда."})},
         page({"Вступление",
               "Длинная строка текста, за ней отдельное число: 1999 и снова длинная строка "
               "текста, как все прочие. Последняя строка страницы длинная, как прочие всегда."})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(pdfParagraphs(row.pages), row.expected) << row.what;
}

TEST_F(BooksTest, CompressedTextInItsEncoding) {
    const std::string text = "Ёлка — «№ 1».\r\nВторая   строка.\r\n";
    // KOI8-R has no dashes, guillemets or number sign.
    const std::string koi = "Ёлка и ёжик: съешь же ещё этих мягких булок.\nКонец.\n";
    const struct {
        const char* name;
        const char* filter;
        std::string bytes;
        QString expected;
    } rows[] = {
        {"koi.txt.gz", "gzip", codepage::fromUtf8(koi, 20866),
         lines({"Ёлка и ёжик: съешь же ещё этих мягких булок.", "Конец."})},
        {"utf8.txt.xz", "xz", text, lines({"Ёлка — «№ 1».", "Вторая строка."})},
        {"cp.txt.bz2", "bzip2", cp1251(text), lines({"Ёлка — «№ 1».", "Вторая строка."})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeCompressed(own(row.name), row.bytes, row.filter);
        EXPECT_EQ(converted(own(row.name)), row.expected);
    }
    // Two gzip members one after the other are one text.
    writeCompressed(own("a.gz"), "first line\n", "gzip");
    writeCompressed(own("b.gz"), "second line\n", "gzip");
    writeAll(own("two.txt.gz"), readAll(own("a.gz")) + readAll(own("b.gz")));
    EXPECT_EQ(converted(own("two.txt.gz")), lines({"first line", "second line"}));
}

// A line in UTF-8 comes out as the same text in UTF-16 does: line ends,
// soft hyphens, tabs and no-break spaces, lines of blanks alone; and with the
// markup's breaks as blanks, all of it one line.
TEST(BookText, LinesInUtf8AndInUnicode) {
    const struct {
        const char* utf8;
        std::vector<const char*> lines;  // "\n" ending lines
        std::vector<const char*> blanks; // "\n", "\r" and tabs as blanks
    } rows[] = {
        {"a\r\nb", {"a", "b"}, {"a  b"}},
        {"x\ty\u00A0z", {"x y z"}, {"x y z"}},
        {"со\u00ADлн\u00ADце", {"солнце"}, {"солнце"}},
        {"  \u2003 \n word", {" word"}, {"  \u2003   word"}},
        {"\uFEFFметка", {"\uFEFFметка"}, {"\uFEFFметка"}},
        {"\U0001F600 и №", {"\U0001F600 и №"}, {"\U0001F600 и №"}},
        {"a\xFF\xC3"
         "b",
         {"a\uFFFD\uFFFDb"},
         {"a\uFFFD\uFFFDb"}},
        {"\t \u3000\n\u00A0", {}, {}},
    };
    const auto listOf = [](const std::vector<const char*>& l) {
        QStringList list;
        for (const char* s : l)
            list.append(QString::fromUtf8(s));
        return list;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.utf8);
        BookTextLines fromUtf8;
        BookTextLines fromUnicode;
        BookTextLines asBlanks;
        ASSERT_TRUE(fromUtf8.lineUtf8(row.utf8));
        ASSERT_TRUE(fromUnicode.line(QString::fromUtf8(row.utf8)));
        ASSERT_TRUE(asBlanks.lineUtf8(row.utf8, BookText::Breaks::AreBlanks));
        EXPECT_EQ(fromUtf8.lines, listOf(row.lines));
        EXPECT_EQ(fromUnicode.lines, fromUtf8.lines);
        EXPECT_EQ(asBlanks.lines, listOf(row.blanks));
    }
}

TEST(UnpackBudget, TotalAndRatio) {
    UnpackBudget budget;
    EXPECT_TRUE(budget.take(RatioFloorBytes, RatioFloorBytes, 10).isEmpty()); // small: any ratio
    EXPECT_EQ(budget.take(1, RatioFloorBytes + 1, 10), book_reason::TooHighRatio);
    UnpackBudget many;
    for (int k = 0; k < 1024; ++k)
        ASSERT_TRUE(many.take(1 << 20, 1 << 20, 1 << 20).isEmpty()); // 1 GiB in pieces
    EXPECT_EQ(many.take(1, 1, 1), book_reason::TooMuchText);
}

// Refusals through OpenDocument: the message names the document and the
// reason, the reader stays closed and its file as it was.
class BookRefusalTest : public BooksTest {
protected:
    class RecordingUi : public HeadlessIntakeUi {
    public:
        void showReadError(const QString& caption, const QString& text) override {
            captions.push_back(caption);
            texts.push_back(text);
        }
        std::vector<QString> captions;
        std::vector<QString> texts;
    };
};

TEST_F(BookRefusalTest, EveryRefusalLeavesTheReaderAsItWas) {
    const std::string epub = readAll(book("books3.epub"));
    writeAll(own("cut.epub"), epub.substr(0, epub.size() - 60));
    // A byte of a compressed entry changed: its check sum fails.
    std::string flipped = epub;
    const size_t section = flipped.find("section0001.xhtml");
    flipped[section + 200] = static_cast<char>(flipped[section + 200] ^ 0x55);
    writeAll(own("flipped.epub"), flipped);
    auto entries = readZip(book("books3.epub"));
    entries.emplace_back("META-INF/encryption.xml",
                         R"(<encryption><EncryptedData><EncryptionMethod
        Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><CipherData>
        <CipherReference URI="OEBPS/sections/section0002.xhtml"/></CipherData></EncryptedData>
        </encryption>)");
    writeZip(own("drm.epub"), entries);
    // Bombs: 64 MiB of one letter packs into a few hundred bytes.
    const std::string zeros(64 << 20, 'a');
    writeZip(own("bomb.fb2.zip"), {{"bomb.fb2", "<FictionBook><body><p>" + zeros}}, ZIP_CM_BZIP2);
    writeCompressed(own("bomb.txt.xz"), zeros, "xz");
    writeAll(own("bad.fb2"), "<?xml version=\"1.0\"?>\n<FictionBook>\n<body><p>a</body>");
    writeZip(own("none.fbz"), {{"a.txt", "x"}, {"b.txt", "y"}});
    writeZip(own("plain.epub"), {{"mimetype", "application/epub+zip"}});
    std::string gz;
    writeCompressed(own("ok.gz"), std::string(100000, 'x'), "gzip");
    gz = readAll(own("ok.gz"));
    writeAll(own("cut.txt.gz"), gz.substr(0, gz.size() / 2));

    const struct {
        QString d;
        QString reason;
        int timeoutMs = 0;
    } rows[] = {
        {own("cut.epub"), book_reason::DamagedZip},
        {own("flipped.epub"), book_reason::DamagedZip},
        {own("drm.epub"), book_reason::EncryptedBook},
        {own("bomb.fb2.zip"), book_reason::TooHighRatio},
        {own("bomb.txt.xz"), book_reason::TooHighRatio},
        {own("bad.fb2"), book_reason::XmlError + QStringLiteral(" 3.")},
        {own("none.fbz"), book_reason::NoFb2InZip},
        {own("plain.epub"), book_reason::NotEpub},
        {own("cut.txt.gz"), book_reason::DamagedStream},
        {book("scanned.pdf"), book_reason::ScannedPdf},
        {book("locked.pdf"), book_reason::EncryptedPdf},
        {book("books.pdf"), book_reason::PdfTimedOut, 1},
    };
    // The reader reads an earlier text.
    TReadTextFile reader;
    std::string panel;
    RecordingUi ui;
    IntakeContext c{
        reader,
        {[&] { panel += "stop "; }, [&] { panel += "reset "; }, [&] { panel += "start "; }},
        ui,
        m_files};
    writeAll(own("earlier.txt"), "earlier text\r\n");
    ASSERT_EQ(OpenDocument(own("earlier.txt"), QStringLiteral("p"), c), IntakeOutcome::Opened);
    const std::string earlier = readAll(m_files.TextBufferFile(QStringLiteral("p")));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.d.toStdString());
        panel.clear();
        ui.texts.clear();
        c.pdf.timeoutMs = row.timeoutMs;
        EXPECT_EQ(OpenDocument(row.d, QStringLiteral("p"), c), IntakeOutcome::Failed);
        // The panel was not stopped; the reader goes on with the earlier text.
        EXPECT_EQ(panel, "");
        EXPECT_TRUE(reader.OpenedFile());
        EXPECT_EQ(reader.FileNameDoc(), QFile::encodeName(own("earlier.txt")).toStdString());
        EXPECT_EQ(readAll(m_files.TextBufferFile(QStringLiteral("p"))), earlier);
        ASSERT_EQ(ui.texts.size(), 1u);
        const QString& text = ui.texts[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось преобразовать документ:\n") + row.d +
                                    QLatin1Char('\n')))
            << text.toStdString();
        EXPECT_TRUE(text.contains(row.reason)) << text.toStdString();
        // No work file is left half-written beside the others.
        const QStringList left = QDir(m_files.dataFolder).entryList(QDir::Files);
        for (const QString& name : left)
            EXPECT_FALSE(name.contains(QStringLiteral(".txt."))) << name.toStdString();
    }
}

TEST_F(BookRefusalTest, ABookOpensInTheReader) {
    TReadTextFile reader;
    RecordingUi ui;
    IntakeContext c{reader, {}, ui, m_files};
    ASSERT_EQ(OpenDocument(book("books2.epub"), QStringLiteral("p"), c), IntakeOutcome::Opened);
    EXPECT_TRUE(reader.OpenedFile());
    EXPECT_TRUE(ui.texts.empty());
    EXPECT_TRUE(
        shown(m_files.TextBufferFile(QStringLiteral("p"))).startsWith(lines({Title, Chapter1})));
}

} // namespace
} // namespace tvx::intake
