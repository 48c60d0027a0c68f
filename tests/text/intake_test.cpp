// Intake's converters without the word processor or the network: document
// kinds, the marked Unicode text, the line steps, plain text in other
// encodings and the body text of web pages.

#include "intake_test_util.h"
#include "text/intake/code_page_tables.h"
#include "text/intake/cp1251.h"
#include "text/intake/document_kind.h"
#include "text/intake/html_text.h"
#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"
#include "text/intake/utf8_units.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace tvx::intake {
namespace {

using namespace test;

// --- Document kinds ----------------------------------------------------------

TEST(DocumentKind, ExtensionRules) {
    const struct {
        const char* name;
        DocumentKind kind;
    } rows[] = {
        {"/home/u/Report.Doc", DocumentKind::WordProcessor}, // upper-cased before the test
        {"a.rtf", DocumentKind::WordProcessor},
        {"a.docx", DocumentKind::WordProcessor},
        {"a.ODT", DocumentKind::WordProcessor},
        {"a.doc.bak", DocumentKind::Unknown},
        {"book.djvu", DocumentKind::Unknown},
        {"book.txt.zip", DocumentKind::Unknown},
        {"page.xhtml", DocumentKind::WebPage},
        {"http://host/docs/", DocumentKind::WebPage},
        {"HTTPS://host/", DocumentKind::WebPage},
        {"ftp://host/a", DocumentKind::Unknown},
        {"page.shtml", DocumentKind::WebPage},
        {"page.php", DocumentKind::WebPage},
        {"page.php5", DocumentKind::WebPage},
        {"page.html?x=1", DocumentKind::WebPage}, // ".HTM" anywhere in the extension
        {"http://example.org/index.htm", DocumentKind::WebPage},
        {"notes.TXT", DocumentKind::PlainText},
        {"notes.text", DocumentKind::Unknown},
        {"Book.EPUB", DocumentKind::Epub},
        {"book.fb2", DocumentKind::Fb2},
        {"/home/u/Book.Fb2.Zip", DocumentKind::Fb2},
        {"book.fbz", DocumentKind::Fb2},
        {"archive.zip", DocumentKind::Unknown},
        {"paper.pdf", DocumentKind::Pdf},
        {"notes.txt.gz", DocumentKind::CompressedText},
        {"notes.TXT.BZ2", DocumentKind::CompressedText},
        {"notes.txt.xz", DocumentKind::CompressedText},
        {"notes.gz", DocumentKind::Unknown},
        {"/home/u/x.txt.gz/readme", DocumentKind::Unknown},
        {"#TempTextInFile", DocumentKind::None},
        {"#TempTextInFile.txt", DocumentKind::PlainText},
        {"/home/u/my.docs/readme",
         DocumentKind::Unknown}, // a full stop of a folder is no extension
        {"", DocumentKind::Unknown},
    };
    for (const auto& row : rows)
        EXPECT_EQ(kindOfDocument(QString::fromUtf8(row.name)), row.kind) << row.name;
    EXPECT_EQ(upperExtension(QStringLiteral("x/page.Html?x=1")), QStringLiteral(".HTML?X=1"));
    EXPECT_TRUE(IsHtmlKind(QStringLiteral(".SHTM")));
    EXPECT_FALSE(IsHtmlKind(QStringLiteral(".HT")));
}

TEST(DocumentKind, FilterListsEveryKind) {
    const DocumentFilterEntry f = DocumentFilter();
    EXPECT_EQ(f.description, QStringLiteral("Текст в файлах TXT,DOC,DOCX,ODT,RTF,HTML,SHML,PHP,"
                                            "EPUB,FB2,PDF,TXT.GZ"));
    EXPECT_EQ(f.patterns, QStringLiteral("*.txt;*.doc;*.docx;*.odt;*.rtf;*.htm*;*.SHTM*;*.PHP*;"
                                         "*.epub;*.fb2;*.fb2.zip;*.fbz;*.pdf;*.txt.gz;*.txt.bz2;"
                                         "*.txt.xz"));
    EXPECT_EQ(f.qtFilter(),
              f.description + QStringLiteral(" (*.txt *.doc *.docx *.odt *.rtf *.htm* "
                                             "*.SHTM* *.PHP* *.epub *.fb2 *.fb2.zip *.fbz *.pdf "
                                             "*.txt.gz *.txt.bz2 *.txt.xz)"));
}

// --- Marked text -------------------------------------------------------------

std::string marked(std::string_view utf8) {
    std::string s;
    // Appended, not u"..." + string: GCC 12 at -O3 takes that for an overlapping copy.
    std::u16string text = u"\uFEFF";
    text += units(utf8);
    UnicodeToMarkedText(text, s);
    return s;
}

TEST(UnicodeToMarkedText, ScriptsAndMarkers) {
    const struct {
        const char* in;
        std::string out;
    } rows[] = {
        // The first Latin word after a Cyrillic one gets its marker twice.
        {"Мир peace", "#&002" + cp1251("Мир") + " #&001#&001peace"},
        {"peace мир", "#&001peace #&002#&002" + cp1251("мир")},
        {"ab cd", "#&001ab #&001cd"},
        // The first letter after a line feed repeats the current marker.
        {"ab\r\ncd", "#&001ab\r\n#&001cd"},
        // A marker goes with a letter only: a word of signs or a line
        // without letters carries none.
        {"ab, 12 (x)", "#&001ab, 12 (#&001x)"},
        {"ab\r\n\r\n  \r\n- 5 -\r\n  cd", "#&001ab\r\n\r\n  \r\n- 5 -\r\n  #&001cd"},
        {"12 ab", "12 #&001#&001ab"}, // no script yet: no marker for the signs
        {"\x01\x09x", "\x01\x09#&001x"},
        // Latin letters of code page 1252 are Latin; its signs that code page
        // 1251 shares stay in the current script, the others take their
        // closest form.
        {"a{é}", "#&001a{\xE9}"},
        {"ж é", "#&002\xE6 #&001#&001\xE9"},
        {"ж «б» ©", "#&002\xE6 \xAB#&002\xE1\xBB \xA9"},
        {"5×3 м², ½", "5#&001x3 #&002#&002\xEC"
                      "2, 1/2"},
        {"◦ μм ╕ α", "- #&002#&002\xEC\xEA\xEC  #&001#&001alpha"},
        // Every Cyrillic letter of code page 1251 keeps the Cyrillic rule.
        {"Ёж ёлка", "#&002\xA8\xE6 #&002\xB8\xEB\xEA\xE0"},
        {"іїєґўђ", "#&002\xB3\xBF\xBA\xB4\xA2\x90"},
        {"ЁІЇЄҐЎЂЉЊЋЏ", "#&002\xA8\xB2\xAF\xAA\xA5\xA1\x80\x8A\x8C\x8E\x8F"},
        // Cyrillic letters that code page 1251 lacks become their letters;
        // other scripts "?".
        {"аѐб ӂ", "#&002\xE0\xE5\xE1 #&002\xE6"},
        {"a中b", "#&001a?b"},
        // Hebrew letters: code page 1255 bytes 224..250 under "#&003".
        {"שלום", "#&003\xF9\xEC\xE5\xED"},
        {"א ת", "#&003\xE0 #&003\xFA"},
        // Typographic signs of code page 1251: bytes, no marker, no state change.
        {"а — б", "#&002\xE0 \x97 #&002\xE1"},
        {"x–y…«z» „q“ ‘r’", "#&001x\x96y\x85\xABz\xBB \x84#&001q\x93 \x91#&001r\x92"},
        // Signs of code page 1251 alone are drawn in it.
        {"€‰†‡•‹›™№‚”", "#&002\x88\x89\x86\x87\x95\x8B\x9B\x99\xB9\x82\x94"},
        {"PDF № 5", "#&001PDF #&002#&002\xB9 5"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(marked(row.in), row.out) << row.in;
}

TEST(UnicodeToMarkedText, WithoutMarkPassesUnitsThrough) {
    std::string s;
    UnicodeToMarkedText(u"Аb", s);
    EXPECT_EQ(s, std::string("\x10\x04\x62\x00", 4));
    s.clear();
    UnicodeToMarkedText(u"", s);
    EXPECT_EQ(s, "");
}

TEST(UnicodeToMarkedText, ProgressOncePerPercent) {
    std::u16string text(1, ByteOrderMark);
    for (int k = 0; k < 99999; ++k)
        text.push_back(k % 7 == 0 ? u' ' : u'ж');
    std::vector<std::int64_t> positions;
    std::string s;
    UnicodeToMarkedText(text, s, [&](std::int64_t pos, std::int64_t n) {
        EXPECT_EQ(n, 100000);
        positions.push_back(pos);
    });
    ASSERT_FALSE(positions.empty());
    EXPECT_LE(positions.size(), 101u);
    EXPECT_GE(positions.size(), 99u);
    for (size_t k = 1; k < positions.size(); ++k) {
        EXPECT_GT(positions[k] * 100 / 100000, positions[k - 1] * 100 / 100000) << k;
    }
    // The same text as without progress.
    std::string plain;
    UnicodeToMarkedText(text, plain);
    EXPECT_EQ(s, plain);
}

class IntakeFilesTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
};

TEST_F(IntakeFilesTest, ConvertUnicodeFile) {
    // A trailing odd byte is ignored; the result is one line and CR LF.
    writeAll(path("u.txt"), "\xFF\xFE" + utf16le(u"Мир peace\r\nok") + "\x41");
    ASSERT_TRUE(ConvertUnicodeFile(path("u.txt"), path("out.txt")));
    EXPECT_EQ(readAll(path("out.txt")),
              "#&002" + cp1251("Мир") + " #&001#&001peace\r\n#&001ok\r\n");

    // A file that is missing gives false and writes nothing.
    EXPECT_FALSE(ConvertUnicodeFile(path("none.txt"), path("out2.txt")));
    EXPECT_FALSE(QFile::exists(path("out2.txt")));

    // Without the mark the units pass through.
    writeAll(path("raw.txt"), "ab");
    ASSERT_TRUE(ConvertUnicodeFile(path("raw.txt"), path("out3.txt")));
    EXPECT_EQ(readAll(path("out3.txt")), "ab\r\n");
}

TEST_F(IntakeFilesTest, ConvertUnicodeFileShowsAndClosesTheWindow) {
    struct Window : PreparationProgress {
        std::vector<std::string> calls;
        void showPreparation() override { calls.push_back("show"); }
        void setPreparationProgress(std::int64_t pos, std::int64_t n) override {
            calls.push_back(std::to_string(pos) + "/" + std::to_string(n));
        }
        void closePreparation() override { calls.push_back("close"); }
    } window;
    writeAll(path("u.txt"), "\xFF\xFE" + utf16le(u"ab"));
    ASSERT_TRUE(ConvertUnicodeFile(path("u.txt"), path("o.txt"), &window));
    // Three units, the mark counted: 1/3 then 2/3 (67 %), then closed.
    EXPECT_EQ(window.calls, (std::vector<std::string>{"show", "1/3", "2/3", "close"}));
    window.calls.clear();
    EXPECT_FALSE(ConvertUnicodeFile(path("none"), path("o.txt"), &window));
    EXPECT_TRUE(window.calls.empty());
}

// --- Line steps --------------------------------------------------------------

TEST(reverseWords, Pieces) {
    const std::pair<const char*, const char*> rows[] = {
        {"ab cd ef", " ef cdab"},
        {"one", "one"},
        {"", ""},
        {"ab  cd", "  cdab"},
        {" ab", " ab"},
        {"ab ", " ab"},                         // the trailing space makes its own piece
        {"x yz ab", " abx yz"},                 // a one-letter first word stays with the second
        {"#&001ab #&001cd", " #&001cd#&001ab"}, // markers travel with their words
    };
    for (auto [in, out] : rows)
        EXPECT_EQ(reverseWords(in), out) << in;
}

TEST_F(IntakeFilesTest, ReverseLineWordsAcceptsEveryLineEnd) {
    writeAll(path("in.txt"), "ab cd ef\r\nxx yy\rpp qq\n\nlast one");
    ASSERT_TRUE(ReverseLineWords(path("in.txt"), path("out.txt")));
    EXPECT_EQ(readAll(path("out.txt")), " ef cdab\r\n yyxx\r\n qqpp\r\n\r\n onelast\r\n");
    EXPECT_FALSE(ReverseLineWords(path("none.txt"), path("out2.txt")));
    EXPECT_FALSE(QFile::exists(path("out2.txt")));
}

TEST_F(IntakeFilesTest, NormalizeTextFile) {
    // The most output per input byte (3 for 2), over many 16-byte steps: the
    // output buffer is sized from the input.
    std::string dense;
    std::string denseOut;
    for (int k = 0; k < 40; ++k) {
        dense += "a\r";
        denseOut += "a\r\n";
    }
    const std::pair<std::string, std::string> rows[] = {
        // Blank lines go, indents and runs of spaces become one space.
        {"  first   line\r\n\r\n\r\n    second\r\n\r\n", " first line\r\n second\r\n"},
        // LF, CR LF and a lone CR all end a line.
        {"a\nb\r\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"a\r\r\n\n\rb", "a\r\nb\r\n"},
        // A line of spaces is not empty; tabs are not spaces.
        {"x\n   \n\t\t y", "x\r\n \r\n\t\t y\r\n"},
        {"", ""},
        {"\r\n\n", ""},
        {dense, denseOut},
    };
    for (const auto& [in, out] : rows) {
        writeAll(path("in.txt"), in);
        ASSERT_TRUE(NormalizeTextFile(path("in.txt"), path("out.txt")));
        EXPECT_EQ(readAll(path("out.txt")), out) << in;
    }
    EXPECT_FALSE(NormalizeTextFile(path("none.txt"), path("out2.txt")));
    EXPECT_FALSE(QFile::exists(path("out2.txt")));
}

TEST_F(IntakeFilesTest, NormalizeTextFileAcrossBlocks) {
    // Lines and runs of spaces that span the reading blocks (1 MiB is a whole
    // number of them), a CR LF split between two blocks, and the same file as
    // input and output.
    std::string in(1 << 20, 'x');
    in[(1 << 20) - 1] = '\r';
    in += "\n  y  ";
    in += std::string(1 << 20, ' ');
    in += "z\n\n";
    writeAll(path("in.txt"), in);
    ASSERT_TRUE(NormalizeTextFile(path("in.txt"), path("in.txt")));
    std::string out((1 << 20) - 1, 'x');
    out += "\r\n y z\r\n";
    EXPECT_EQ(readAll(path("in.txt")), out);
}

TEST_F(IntakeFilesTest, NormalizeTextFileAgreesWithTheLineRule) {
    // Random texts of spaces, line ends and letters against the rule taken
    // line by line: the fast paths over 16 bytes must not change anything.
    const auto byRule = [](const std::string& in) {
        std::string out;
        std::string line;
        const auto endLine = [&] {
            std::string kept;
            for (char c : line)
                if (!(c == ' ' && !kept.empty() && kept.back() == ' '))
                    kept.push_back(c);
            if (!kept.empty())
                out += kept + "\r\n";
            line.clear();
        };
        for (size_t k = 0; k < in.size(); ++k) {
            if (in[k] == '\r' || in[k] == '\n') {
                endLine();
                if (in[k] == '\r' && k + 1 < in.size() && in[k + 1] == '\n')
                    ++k;
            } else {
                line.push_back(in[k]);
            }
        }
        if (!line.empty())
            endLine();
        return out;
    };
    unsigned seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const char alphabet[] = {' ', ' ', ' ', '\r', '\n', 'a', 'b', '\t', '\xE0'};
    for (int round = 0; round < 300; ++round) {
        std::string in;
        const unsigned size = next() % 200;
        for (unsigned k = 0; k < size; ++k)
            in.push_back(alphabet[next() % sizeof alphabet]);
        writeAll(path("in.txt"), in);
        ASSERT_TRUE(NormalizeTextFile(path("in.txt"), path("out.txt")));
        ASSERT_EQ(readAll(path("out.txt")), byRule(in)) << round;
    }
}

TEST_F(IntakeFilesTest, AFileCutWhileItIsReadFailsTheStep) {
    // Another program shortens the input while the step reads it: the step
    // fails (the text it saw is no longer the document) and the process
    // lives. A gigabyte of sparse zeros keeps the step busy long enough.
    struct Row {
        const char* step;
        bool (*run)(const QString&, const QString&);
        std::string head;
        std::string outAfter; // the output file, written "earlier" before
    };
    const Row rows[] = {
        {"normalize", [](const QString& i, const QString& o) { return NormalizeTextFile(i, o); },
         "", ""},
        {"unicode", [](const QString& i, const QString& o) { return ConvertUnicodeFile(i, o); },
         "\xFF\xFE", "earlier"},
        {"one pass", [](const QString& i, const QString& o) { return normalizePlainText(i, o); },
         "\xFF\xFE", "earlier"},
    };
    for (const Row& row : rows) {
        writeSparse(path("big.txt"), row.head, std::int64_t(1) << 30);
        writeAll(path("out.txt"), "earlier");
        bool ok = true;
        bool cut = false;
        std::int64_t cutAt = -1;
        {
            CutWhileRead cutter(path("big.txt"), 4096);
            ok = row.run(path("big.txt"), path("out.txt"));
            cutter.finish();
            cut = cutter.cut();
            cutAt = cutter.cutAt();
        }
        ASSERT_TRUE(cut) << row.step;
        EXPECT_GT(cutAt, 0) << row.step << ": cut before the step read";
        EXPECT_FALSE(ok) << row.step;
        EXPECT_EQ(readAll(path("out.txt")), row.outAfter) << row.step;
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2) << row.step;
    }
}

TEST_F(IntakeFilesTest, HandedTextIsWrittenUnchanged) {
    const std::string text = "line  one\r\n\r\n   line two\nend";
    ASSERT_TRUE(WriteHandedText(path("h.txt"), text));
    EXPECT_EQ(readAll(path("h.txt")), text + "\r\n");
    EXPECT_FALSE(WriteHandedText(path("no/such/folder/h.txt"), text));
}

// --- Plain text in other encodings --------------------------------------------

const char* const Pangram =
    "Съешь же ещё этих мягких французских булок, да выпей чаю. В чащах юга жил бы "
    "цитрус? Да, но фальшивый экземпляр! Широкая электрификация южных губерний даст "
    "мощный толчок подъёму сельского хозяйства.\r\n";

std::string repeated(const std::string& text, size_t bytes) {
    std::string out;
    while (out.size() < bytes)
        out += text;
    return out;
}

TEST_F(IntakeFilesTest, PlainTextEncodings) {
    const std::string cyr = cp1251(Pangram);
    const std::string markedPangram = marked(Pangram) + "\r\n";
    // UTF-8 with one stray byte in 1,200 characters, and one cut inside its
    // last letter: still UTF-8, the bad sequence shown as "?".
    const std::string book = repeated(Pangram, 2000);
    std::string stray = book;
    stray.insert(stray.find("\xD0\xB6") + 2, "\xFF"); // after the first "ж"
    std::string strayShown = book;
    strayShown.insert(strayShown.find("\xD0\xB6") + 2, "?");
    const std::string cut = book + "\xD0";
    // Legacy Russian code pages, long and short; Western text.
    const std::string big866 = codepage::recode(repeated(cyr, 64 << 10), 1251, 866);
    const std::string shortKoi = cp1251("Привет, как дела? Всё хорошо.\r\n");
    const char* const western =
        "Caf\xE9 cr\xE8me, na\xEFve fa\xE7"
        "ade, d\xE9j\xE0 vu: \xFC"
        "ber die Stra\xDF"
        "e, "
        "se\xF1or, \xE9t\xE9, gar\xE7on, co\xF6perate, r\xF4le, ma\xEEtre, cort\xE8ge.\r\n";
    const std::string westernUtf8 = codepage::toUtf8(western, 1252);
    std::string binary = "\x7F"
                         "ELF\x02\x01\x01";
    for (int k = 0; k < 4096; ++k)
        binary.push_back(static_cast<char>((k * 7919) >> 3));
    const struct {
        const char* name;
        std::string bytes;
        PlainTextEncoding encoding;
        std::string prepared; // what normalisation reads
    } rows[] = {
        {"cp1251", cyr, PlainTextEncoding::AsIs, cyr},
        {"ascii", "plain  text\r\n", PlainTextEncoding::AsIs, "plain  text\r\n"},
        {"utf16le", "\xFF\xFE" + utf16le(units(Pangram)), PlainTextEncoding::Utf16, markedPangram},
        {"utf8", Pangram, PlainTextEncoding::Utf8, markedPangram},
        {"utf8bom", std::string("\xEF\xBB\xBF") + Pangram, PlainTextEncoding::Utf8, markedPangram},
        {"cp866", codepage::recode(cyr, 1251, 866), PlainTextEncoding::Ibm866, cyr},
        {"koi8r", codepage::recode(cyr, 1251, 20866), PlainTextEncoding::Koi8R, cyr},
        {"utf8 with a stray byte", stray, PlainTextEncoding::Utf8, marked(strayShown) + "\r\n"},
        {"utf8 cut inside a letter", cut, PlainTextEncoding::Utf8, marked(book + "?") + "\r\n"},
        {"cp866 of 64 KB", big866, PlainTextEncoding::Ibm866, repeated(cyr, 64 << 10)},
        {"short koi8r", codepage::recode(shortKoi, 1251, 20866), PlainTextEncoding::Koi8R,
         shortKoi},
        {"short cp866", codepage::recode(shortKoi, 1251, 866), PlainTextEncoding::Ibm866, shortKoi},
        {"short cp1251", shortKoi, PlainTextEncoding::AsIs, shortKoi},
        {"western", western, PlainTextEncoding::Western, marked(westernUtf8) + "\r\n"},
        {"binary", binary, PlainTextEncoding::NotText, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(plainTextEncodingOf(row.bytes), row.encoding);
        const QString doc = path(row.name) + QStringLiteral(".txt");
        writeAll(doc, row.bytes);
        PlainTextEncoding found = PlainTextEncoding::AsIs;
        const QString source = preparePlainText(doc, path("rtbufer.txt"), nullptr, &found);
        EXPECT_EQ(found, row.encoding);
        EXPECT_EQ(readAll(doc), row.bytes); // the document itself is never touched
        if (row.encoding == PlainTextEncoding::NotText) {
            EXPECT_TRUE(source.isEmpty());
            continue;
        }
        EXPECT_EQ(source, row.encoding == PlainTextEncoding::AsIs ? doc : path("rtbufer.txt"));
        EXPECT_EQ(readAll(source), row.prepared);
        // In one piece the same as block by block.
        if (row.encoding != PlainTextEncoding::AsIs) {
            const bool recoded = row.encoding == PlainTextEncoding::Ibm866 ||
                                 row.encoding == PlainTextEncoding::Koi8R;
            EXPECT_EQ(convertPlainText(row.bytes, row.encoding) + (recoded ? "" : "\r\n"),
                      row.prepared);
        }
    }

    // A UTF-8 letter cut by the reading blocks of 1 MiB; a file that turns out
    // not to be UTF-8 after 2 MiB of ASCII stays as it is.
    std::string longUtf8((1 << 20) - 1, 'a');
    longUtf8 += "ё";
    writeAll(path("long8.txt"), longUtf8);
    ASSERT_EQ(preparePlainText(path("long8.txt"), path("rtbufer.txt")), path("rtbufer.txt"));
    EXPECT_EQ(readAll(path("rtbufer.txt")),
              "#&001" + std::string((1 << 20) - 1, 'a') + "#&002\xB8\r\n");
    writeAll(path("long1251.txt"), std::string(2 << 20, 'a') + cp1251("ё"));
    EXPECT_EQ(preparePlainText(path("long1251.txt"), path("rtbufer.txt")), path("long1251.txt"));

    // Big-endian UTF-16 gives the same marked text.
    std::string be = "\xFE\xFF";
    for (char16_t c : units("Мир peace"))
        be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    writeAll(path("be.txt"), be);
    ASSERT_EQ(preparePlainText(path("be.txt"), path("rtbufer.txt")), path("rtbufer.txt"));
    EXPECT_EQ(readAll(path("rtbufer.txt")), marked("Мир peace") + "\r\n");
    // ... over several reading blocks, with a trailing odd byte dropped.
    std::string longBe = "\xFE\xFF";
    for (int k = 0; k < (1 << 20); ++k)
        longBe += k % 5 == 4 ? std::string("\0 ", 2) : std::string("\x04\x4F", 2); // "я" and " "
    longBe += std::string("\0x\x01", 3);
    writeAll(path("longbe.txt"), longBe);
    ASSERT_EQ(preparePlainText(path("longbe.txt"), path("rtbufer.txt")), path("rtbufer.txt"));
    std::u16string longUnits;
    for (int k = 0; k < (1 << 20); ++k)
        longUnits.push_back(k % 5 == 4 ? u' ' : u'я');
    longUnits.push_back(u'x');
    std::string longMarked;
    markUnicodeText(longUnits, longMarked);
    EXPECT_TRUE(readAll(path("rtbufer.txt")) == longMarked + "\r\n");
}

TEST_F(IntakeFilesTest, PreparationIsTheSameWhateverTheReadBlock) {
    // Patterns found by fuzzing, repeated over a few blocks of each size: the
    // text is taken for the same encoding and converted as in one piece.
    // Block ends once cut off the U+FFFD of a malformed UTF-8 sequence, and
    // the "?" of a surrogate pair (U+51405 in UTF-16 here).
    using namespace std::string_literals;
    const std::pair<const char*, std::string> rows[] = {
        {"no text", // a control code in 31 bytes
                    // "\xed\xed\xed\xed\xa1\xd0\xd0\x07\xbb\xd0\xd0\xb2\xd0\xbe word
                    // \xd7\x9e\x99\xd7"
         "\x9c\xd7\x64 \xd7. "},
        {"koi8", "\xf0\xd2\x5d\xcf\xd7\xc5\xd2, \xc4\xcc\xc9\xce\xce\xd9\xc5 \xd3\xcc\xcf\x8c\xc1 "
                 "\xc9 \xd0\xd2\xc5\xc4\xcc"},
        {"utf-8 with koi8",
         "\xef\xbb\xbf\xd7\xc5\xd2\xcb\xc1 \xd4\xc5\xcb\xd3\xd4\xc1\xa8 \xa8\xcb\xd7\xa8 \x9a\xc9"
         "\x9a\x9a\xc4\xcc\xc9\xce \xd0\xd2\xc5\xc4\xcc\0\0\xff\xf9\xc9\xd1. \xe2\x82"s},
        {"utf-16",
         "\xff\xfe\x21\x04\x3b\x04\x3e\x01\x1d\x04\xc6\x3e\x04\xde\x05\xd9\x05\xdc\x05\xd4"
         "\x05\x2c\x00\x20\x00\x35\x00"s},
    };
    for (const auto& [name, pattern] : rows) {
        for (const qint64 block : {2, 4, 8, 10, 64}) {
            std::string document;
            while (document.size() < 3 * static_cast<size_t>(block) + pattern.size())
                document += pattern;
            // Ending where the pattern ends, and one byte short of it.
            for (const size_t length : {document.size(), 2 * pattern.size() - 1}) {
                SCOPED_TRACE(std::string(name) + ", blocks of " + std::to_string(block) + ", " +
                             std::to_string(length) + " bytes");
                const std::string text = document.substr(0, length);
                writeAll(path("doc.txt"), text);
                const PlainTextEncoding encoding = plainTextEncodingOf(text);
                PlainTextEncoding found = PlainTextEncoding::NotText;
                const QString source =
                    preparePlainText(path("doc.txt"), path("rtbufer.txt"), nullptr, &found, block);
                EXPECT_EQ(found, encoding);
                if (encoding == PlainTextEncoding::NotText) {
                    EXPECT_TRUE(source.isEmpty());
                    continue;
                }
                ASSERT_FALSE(source.isEmpty());
                if (encoding == PlainTextEncoding::AsIs) {
                    EXPECT_EQ(source, path("doc.txt"));
                } else {
                    const bool recoded = encoding == PlainTextEncoding::Koi8R ||
                                         encoding == PlainTextEncoding::Ibm866;
                    EXPECT_EQ(readAll(source),
                              convertPlainText(text, encoding) + (recoded ? "" : "\r\n"));
                }
                ASSERT_TRUE(NormalizeTextFile(source, path("blocks.txt"), block - 1));
                ASSERT_TRUE(NormalizeTextFile(source, path("one.txt")));
                EXPECT_EQ(readAll(path("blocks.txt")), readAll(path("one.txt")));
            }
        }
    }
}

TEST_F(IntakeFilesTest, OnePassWritesWhatTheStepsWrite) {
    // normalizePlainText against preparePlainText and NormalizeTextFile of
    // its result, for texts whose decoding, marking or normalisation has a
    // catch, each read in blocks of many sizes (a block of 2 or 6 bytes puts
    // a block end inside every letter, line end and marker).
    using namespace std::string_literals;
    const auto utf16 = [](std::string_view utf8, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char16_t c : units(utf8))
            out += little ? std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)}
                          : std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
        return out;
    };
    // Letters with and without a code page 1251 form, signs of one code page
    // only, characters outside the first plane, Hebrew, runs of spaces, tabs,
    // and every kind of line end: LF, CR LF, a lone CR, CR CR LF.
    const std::string mixed = "Мир  peace\t— ёлка, «Ёж» №5 €\r\nCafé déjà vu, ½ ﬁn ×2\n"
                              "α-ω Ωmega 中文 😀 𝔸 \U0001F600x\rשלום עולם end\r\r\n"
                              "   leading   and trailing   \r\n\r\n\n\r"
                              "Съешь же ещё этих мягких французских булок.\r\n";
    const std::string book =
        repeated(Pangram, 120 << 10); // 1,000 characters to each bad byte below
    std::string strays = book;
    for (const char* bad : {"\xFF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\x80",
                            "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\x80\x80"})
        strays.insert(strays.size() / 3 + strlen(bad) * 997, bad);
    // After a mark, anything is read as UTF-8: every kind of bad sequence,
    // and a second mark (which is dropped), cut letters at the end.
    const std::string garbage =
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a\xFF\xFE\xC3(\xE2\x82(\xF0\x9F\x98("
        "\xED\xA0\x80\xED\xBF\xBF\xC0\xAF\xC1\xBF\xE0\x9F\xBF\xF0\x8F\xBF\xBF"
        "\xF4\x90\x80\x80\xF5\x80\x80\x80\xF8\x88\x80\x80\x80\xFC\x84\x80"
        "\x80\x80\x80\x80\xBF\xEF\xBF\xBE\xEF\xBF\xBF\xF4\x8F\xBF\xBF"
        "\xC2\x80\xDF\xBF\xE0\xA0\x80\xF0\x90\x80\x80ок\r\n\xD0"s;
    std::string cutAtEnd = "\xEF\xBB\xBF" + book + "\xF0\x9F\x98";
    // Lone CRs, CR LF pairs and runs of spaces where the blocks end.
    std::string edges;
    for (int k = 0; k < 300; ++k)
        edges += std::string(static_cast<size_t>(k % 7), ' ') + (k % 3 == 0 ? "ё\r" : "ж\r\n") +
                 (k % 5 == 0 ? "\n" : "") + (k % 11 == 0 ? "\r\r" : "");
    // A line longer than the conversion's chunks and the reading block.
    std::string hugeLine;
    while (hugeLine.size() < (1 << 20) + 70000)
        hugeLine += "ёжик  в тумане ";
    // Clean UTF-8 in the encoding test's sample, then bad bytes: a few (still
    // UTF-8), many (code page 1251 after all), after the judged MiB (unseen
    // by the test), and a letter cut at the very end.
    const std::string cleanStart = repeated("Съешь же ещё этих мягких булок. ", 70 << 10);
    std::string fewStrays = cleanStart + "\xFF" + cleanStart.substr(0, 9000) + "\xC3(";
    std::string turnsBad = cleanStart + cp1251(repeated("Съешь же ещё этих мягких булок. ", 20000));
    std::string badAfterJudged =
        repeated("Съешь же ещё этих мягких булок. ", (1 << 20) + 3) + "\xFF\xFE ок\xD0";
    std::string cutNoMark = cleanStart + "\xF0\x9F\x98";
    std::string surrogates = utf16("😀𝔸 край", true);
    surrogates += "\x3D\xD8"s; // a high surrogate alone at the end
    std::string surrogatesBe = utf16("𝔸😀x", false) + "\xD8\x3D\x00"s; // and an odd byte
    const std::string cyr = cp1251(mixed + book);
    const std::string box = "\xC9\xCD\xBB \xB3\xB0\xB1\xB2 \xF0\xF1 \xFC\xFD"; // 866 only
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"utf-8", mixed + book},
        {"utf-8 with marks", "\xEF\xBB\xBF" + mixed},
        {"utf-8 with stray bytes", strays},
        {"utf-8 of bad sequences", garbage},
        {"utf-8 cut at the end", cutAtEnd},
        {"utf-8 line ends at block ends", edges},
        {"utf-8 huge line", hugeLine},
        {"utf-8 with strays after a clean sample", fewStrays},
        {"utf-8 sample, then code page 1251", turnsBad},
        {"utf-8 with bad bytes after the judged MiB", badAfterJudged},
        {"utf-8 cut at the end without a mark", cutNoMark},
        {"utf-16le", utf16(mixed + edges, true)},
        {"utf-16be", utf16(mixed + edges, false)},
        {"utf-16le surrogates", surrogates},
        {"utf-16be surrogates", surrogatesBe},
        {"utf-16le huge line", utf16(hugeLine, true)},
        {"utf-16 mark only", "\xFF\xFE"},
        {"utf-8 mark only", "\xEF\xBB\xBF"},
        {"empty lines only", "\xEF\xBB\xBF\r\n\r\n\n\r  \r\n"},
        {"koi8-r", codepage::recode(cyr, 1251, 20866)},
        {"cp866", codepage::recode(cyr, 1251, 866) + box},
        {"cp1251", cyr},
        {"western", "Caf\xE9 cr\xE8me, na\xEFve, d\xE9j\xE0 vu \xFC"
                    "ber die Stra\xDF"
                    "e\r\n  se\xF1or\r"},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        for (const qint64 block :
             {qint64(2), qint64(6), qint64(64), qint64(4096), qint64(1) << 16, ReadBlockBytes}) {
            // The long rows have their block ends at a few sizes.
            if (row.bytes.size() > (150 << 10) ? block != 4096 && block != ReadBlockBytes
                                               : block < 64 && row.bytes.size() > (20 << 10))
                continue;
            SCOPED_TRACE(std::string(row.name) + ", blocks of " + std::to_string(block));
            writeAll(path("doc.txt"), row.bytes);
            writeAll(path("steps.txt"), "earlier");
            writeAll(path("one.txt"), "earlier");
            PlainTextEncoding stepsFound = PlainTextEncoding::AsIs;
            const QString prepared =
                preparePlainText(path("doc.txt"), path("rtbufer.txt"), nullptr, &stepsFound, block);
            const bool steps =
                !prepared.isEmpty() && NormalizeTextFile(prepared, path("steps.txt"));
            PlainTextEncoding found = PlainTextEncoding::NotText;
            const bool one =
                normalizePlainText(path("doc.txt"), path("one.txt"), nullptr, &found, block);
            EXPECT_EQ(found, stepsFound);
            ASSERT_EQ(one, steps);
            // Compared whole, not with EXPECT_EQ: a megabyte in a message helps nobody.
            const std::string got = readAll(path("one.txt"));
            const std::string want = readAll(path("steps.txt"));
            size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at])
                ++at;
            EXPECT_TRUE(got == want) << "first difference at byte " << at << " of " << want.size()
                                     << ": " << want.substr(at, 40) << " / " << got.substr(at, 40);
            EXPECT_EQ(readAll(path("doc.txt")), row.bytes);
        }
    }

    // Not found, and no text: false, and the reader's file stays.
    writeAll(path("one.txt"), "earlier");
    EXPECT_FALSE(normalizePlainText(path("none.txt"), path("one.txt")));
    std::string binary = "\x7F"
                         "ELF\x02\x01\x01"s;
    binary += std::string(4096, '\0');
    writeAll(path("bin.txt"), binary);
    PlainTextEncoding found = PlainTextEncoding::AsIs;
    EXPECT_FALSE(normalizePlainText(path("bin.txt"), path("one.txt"), nullptr, &found));
    EXPECT_EQ(found, PlainTextEncoding::NotText);
    EXPECT_EQ(readAll(path("one.txt")), "earlier");
    // The document itself as the reader's file: converted all the same.
    writeAll(path("self.txt"), "\xEF\xBB\xBF" + mixed);
    ASSERT_TRUE(normalizePlainText(path("self.txt"), path("self.txt")));
    writeAll(path("doc.txt"), "\xEF\xBB\xBF" + mixed);
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("one.txt")));
    EXPECT_EQ(readAll(path("self.txt")), readAll(path("one.txt")));

    // Through a spare file, which swaps names with the reader's file: the
    // same text, the old one left in the spare, and the reader's file for
    // its user only. Twice, so that the second writes over the first's
    // spare; a spare that is the document or the reader's file is not used.
    const std::string want = readAll(path("one.txt"));
    writeAll(path("two.txt"), "earlier");
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("spare.txt")));
    EXPECT_EQ(readAll(path("two.txt")), want);
    EXPECT_EQ(readAll(path("spare.txt")), "earlier");
    EXPECT_FALSE(QFile::permissions(path("two.txt")) &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                  QFileDevice::WriteOther));
    writeAll(path("doc.txt"), cp1251("Мир"));
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("spare.txt")));
    EXPECT_EQ(readAll(path("two.txt")), cp1251("Мир") + "\r\n");
    writeAll(path("doc.txt"), "\xEF\xBB\xBF" + mixed);
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("spare.txt")));
    EXPECT_EQ(readAll(path("two.txt")), want);
    EXPECT_EQ(readAll(path("spare.txt")), cp1251("Мир") + "\r\n");
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("doc.txt")));
    EXPECT_EQ(readAll(path("two.txt")), want);
    EXPECT_EQ(readAll(path("doc.txt")), "\xEF\xBB\xBF" + mixed);
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("two.txt")));
    EXPECT_EQ(readAll(path("two.txt")), want);
    // A spare that is a link is not written through.
    writeAll(path("elsewhere.txt"), "kept");
    QFile::remove(path("spare.txt"));
    ASSERT_TRUE(QFile::link(path("elsewhere.txt"), path("spare.txt")));
    ASSERT_TRUE(normalizePlainText(path("doc.txt"), path("two.txt"), nullptr, nullptr,
                                   ReadBlockBytes, path("spare.txt")));
    EXPECT_EQ(readAll(path("two.txt")), want);
    EXPECT_EQ(readAll(path("elsewhere.txt")), "kept");
}

TEST(MarkedText, TheSameWhateverThePieces) {
    // Marked in one piece against unit by unit and in pieces of a few units
    // (where runs of letters, signs and blanks end at every piece end), over
    // random texts of the units whose marking differs: letters of the three
    // scripts, signs of both code pages and of one, blanks, line ends,
    // dropped controls, characters without a form and surrogate pairs, and
    // runs of Cyrillic letters (which are marked eight at a time inside a
    // word). The same text marked from its UTF-8 as it is decoded, too.
    const std::u16string alphabet = u"  \t\t\n\r,.-5aZéжЯёשא№€—«\u0080\u00B2\u4E2D\U0001F600";
    const std::u16string letters =
        u"абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯёЁ";
    unsigned seed = 2024;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const auto inPieces = [](std::u16string_view units, size_t piece) {
        std::string out;
        UnicodeMarker marker(&out, [](void* target, const char* bytes, size_t size) {
            static_cast<std::string*>(target)->append(bytes, size);
            return true;
        });
        for (size_t k = 0; k < units.size(); k += piece)
            EXPECT_TRUE(marker.write(units.substr(k, piece)));
        EXPECT_TRUE(marker.finish());
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const unsigned size = next() % 120;
        while (text.size() < size) {
            if (next() % 4 == 0) {
                for (unsigned n = 1 + next() % 20; n > 0; --n)
                    text += letters[next() % letters.size()];
                continue;
            }
            const size_t k = next() % alphabet.size();
            text += alphabet[k];
            if (QChar::isHighSurrogate(alphabet[k]))
                text += alphabet[k + 1];
        }
        std::string whole;
        markUnicodeText(text, whole);
        for (const size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7)})
            ASSERT_EQ(inPieces(text, piece), whole) << round << ", pieces of " << piece;
        // UTF-8 has no lone low surrogate (the alphabet's emoji gives some).
        std::u16string paired;
        for (size_t k = 0; k < text.size(); ++k) {
            if (QChar::isHighSurrogate(text[k]) && k + 1 < text.size())
                paired += text[k++];
            else if (QChar::isLowSurrogate(text[k]))
                continue;
            paired += text[k];
        }
        std::string wholePaired;
        markUnicodeText(paired, wholePaired);
        std::string fromUtf8;
        UnicodeMarker marker(&fromUtf8, [](void* target, const char* bytes, size_t count) {
            static_cast<std::string*>(target)->append(bytes, count);
            return true;
        });
        const QByteArray utf8 =
            QString::fromUtf16(paired.data(), static_cast<qsizetype>(paired.size())).toUtf8();
        EXPECT_TRUE(marker.writeUtf8(std::string_view(utf8.constData(), utf8.size())));
        EXPECT_TRUE(marker.finish());
        ASSERT_EQ(fromUtf8, wholePaired) << round << ", from UTF-8";
    }
}

TEST(MarkedText, LongRunsAreMarkedAsUnitByUnit) {
    // Long runs of Cyrillic letters, blanks and ASCII signs (which go many
    // units at a time) broken by every other kind of unit, marked whole and
    // in segments of odd sizes, against the same text fed a few units at a
    // time. From UTF-8 too, with malformed sequences among them, whole and
    // cut at random sequence ends, against the units they decode to.
    const std::u16string runUnits =
        u"абвгдежзийклмнопрстуфхцчшщъыьэюяАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯёЁ"
        u"     \t\n\r,.;:!?-()%0123456789@\"'#&/\u0001\u001F{|}~\u007F";
    const std::u16string breakers = u"aZ[`zéשλ«»—№€\u0080\u0402\u040F\u0450\u045F\u0460\u00A0"
                                    u"\U0001F600\xD800\xDC00";
    const std::vector<std::string> malformed = {
        "\x80",     "\xD0",     "\xD1",         "\xD0\x41",     "\xD1\xC0",    "\xFF",
        "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF0\x9F\x98", "\xD0\x80\x80"};
    unsigned seed = 77;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    const auto sink = [](void* target, const char* bytes, size_t size) {
        static_cast<std::string*>(target)->append(bytes, size);
        return true;
    };
    const auto unitByUnit = [&](std::u16string_view units) {
        std::string out;
        UnicodeMarker marker(&out, sink);
        for (size_t k = 0; k < units.size(); k += 5)
            EXPECT_TRUE(marker.write(units.substr(k, 5)));
        EXPECT_TRUE(marker.finish());
        return out;
    };
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        const unsigned size = next() % 600;
        while (text.size() < size) {
            if (next() % 24 == 0)
                text += breakers[next() % breakers.size()];
            else
                text += runUnits[next() % runUnits.size()];
        }
        const std::string expected = unitByUnit(text);
        std::string whole;
        markUnicodeText(text, whole);
        ASSERT_EQ(whole, expected) << round;
        for (const std::int64_t segment : {17, 40, 255}) {
            std::string out;
            UnicodeMarker marker(&out, sink, segment);
            EXPECT_TRUE(marker.write(text));
            EXPECT_TRUE(marker.finish());
            ASSERT_EQ(out, expected) << round << ", segments of " << segment;
        }

        // The UTF-8 of the text with malformed bytes put in.
        const QByteArray utf8 =
            QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        std::string bytes;
        for (const char c : utf8) {
            if (next() % 64 == 0)
                bytes += malformed[next() % malformed.size()];
            bytes += c;
        }
        std::u16string decoded(bytes.size(), u'\0');
        std::vector<size_t> ends;
        std::int64_t bad = 0;
        {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
            const auto* const end = p + bytes.size();
            char16_t* o = decoded.data();
            while (p < end) {
                const unsigned char* const at = p;
                decodeOneUtf8(p, end, o);
                bad += o[-1] == QChar::ReplacementCharacter && p - at == 1 ? 1 : 0;
                ends.push_back(
                    static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(bytes.data())));
            }
            decoded.resize(static_cast<size_t>(o - decoded.data()));
        }
        const std::string expectedUtf8 = unitByUnit(decoded);
        for (const std::int64_t segment : {std::int64_t{1} << 16, std::int64_t{19}}) {
            std::string out;
            UnicodeMarker marker(&out, sink, segment);
            EXPECT_TRUE(marker.writeUtf8(bytes));
            EXPECT_TRUE(marker.finish());
            ASSERT_EQ(out, expectedUtf8) << round << ", UTF-8 in segments of " << segment;
            EXPECT_EQ(marker.badUtf8Sequences(), bad) << round;
        }
        std::string cut;
        UnicodeMarker marker(&cut, sink);
        size_t from = 0;
        for (const size_t end : ends) {
            if (next() % 8 != 0 && end != bytes.size())
                continue;
            EXPECT_TRUE(marker.writeUtf8(std::string_view(bytes).substr(from, end - from)));
            from = end;
        }
        EXPECT_TRUE(marker.finish());
        ASSERT_EQ(cut, expectedUtf8) << round << ", UTF-8 cut at sequence ends";
    }
}

TEST(PlainText, Utf8Validity) {
    EXPECT_TRUE(isValidUtf8("abc"));
    EXPECT_TRUE(isValidUtf8("ёж 😀"));
    EXPECT_FALSE(isValidUtf8("\xC0\x80"));     // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80")); // a surrogate
    EXPECT_FALSE(isValidUtf8("\xE0\xA4"));     // cut short
    EXPECT_FALSE(isValidUtf8(cp1251("ёж")));
}

// --- Code page 1251 with the closest letters ----------------------------------

TEST(Cp1251, TheTableIsWhatEncodingEachCharacterGives) {
    // The table of every character's byte against the code page's own
    // encoding of each character on its own (0: it has none).
    const auto& table = cp1251Bytes();
    for (int c = 1; c < 65536; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string byte =
            codepage::fromUnicode(QString(QChar(static_cast<char16_t>(c))), 1251, '\0');
        ASSERT_EQ(table[static_cast<size_t>(c)], static_cast<std::uint8_t>(byte.at(0))) << c;
    }
}

TEST(Cp1251, TheProgramsCodePagesAreTheSystemConvertersOnes) {
    // Plain text is decoded through tables of its own, which must give what
    // the system's converter gives for every byte of the four code pages.
    for (const int codePage : {1251, 1252, 866, 20866}) {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const QString c = codepage::toUnicode(std::string_view(&byte, 1), codePage);
            ASSERT_EQ(c.size(), 1);
            EXPECT_EQ(characterOf(static_cast<unsigned char>(b), codePage), c.at(0).unicode())
                << codePage << " byte " << b;
        }
    }
    EXPECT_EQ(highCharactersOf(1255), nullptr);
}

TEST(Cp1251, ClosestLetters) {
    const std::pair<const char*, std::string> rows[] = {
        {"Привет", cp1251("Привет")},
        {"café", "cafe"},
        {"Ångström", "Angstrom"},
        {"ﬁne", "fine"},
        {"Łódź ø", "Lodz o"},
        {"— «»", "\x97 \xAB\xBB"},
        {"中😀", "??"},
        {"ß", "ss"},
        // Signs the code page lacks, or has as other signs: the same table
        // as the marked text's.
        {"5×3 м², ½ µ", "5x3 " + cp1251("м") + "2, 1/2 \xB5"},
        {"◦ μ ╕ α Ω", "- " + cp1251("мк") + "  alpha Omega"},
        {"e\xCC\x81\xE2\x80\x8B", "e"}, // a combining mark and a zero-width space
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(toCp1251(QString::fromUtf8(in)), out) << in;
}

// --- Web pages ----------------------------------------------------------------

TEST(PageEncoding, Decision) {
    const struct {
        std::string page;
        QByteArray contentType;
        QByteArray encoding;
    } rows[] = {
        {"\xEF\xBB\xBF<p>x", "text/html; charset=windows-1251", "utf-8"}, // the mark wins
        {"<p>x", "text/html; charset=\"KOI8-R\"", "koi8-r"},
        {"<meta charset=windows-1251><p>x", "text/html", "windows-1251"},
        {"<html><head><title>" + cp1251("Привет") +
             "</title><meta http-equiv='Content-Type' content='text/html; charset=windows-1251'>",
         {},
         "windows-1251"},
        {"<!-- <meta charset=koi8-r> --><meta charset=utf-8>", {}, "utf-8"},
        {"<meta charset=utf-16>", {}, "utf-8"},
        {"<meta charset=iso-8859-1>", {}, "windows-1252"},
        {"<meta charset=no-such-thing><p>plain", {}, "utf-8"}, // ASCII: the detector's turn
        {"<p>" + cp1251(Pangram), {}, "windows-1251"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(decidePageEncoding(row.page, row.contentType), row.encoding) << row.page;
    // A <meta> after the first 1024 bytes is not seen.
    EXPECT_EQ(prescanMetaCharset(std::string(1100, ' ') + "<meta charset=koi8-r>"), "");
}

TEST(pageBodyText, RenderedText) {
    const std::pair<const char*, const char*> rows[] = {
        {"<html><head><title>T</title><style>p{}</style></head>"
         "<body><script>var x=1;</script><p>One   two\n three</p><p>Four</p></body></html>",
         "One two three\n\nFour"},
        {"<body>a<br>b<br/><br>c</body>", "a\nb\n\nc"},
        {"<div>  x <b>bold</b> <i>it</i>  </div><div>y</div>", "x bold it\ny"},
        {"<ul><li>one</li><li>two</li></ul>", "one\ntwo"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a\tb\nc"},
        // Blanks around the cells' edges, as in a page's source, give the tab alone.
        {"<table>\n <tr>\n  <td> a </td>\n  <td>\n b c </td>\n </tr>\n</table>", "a\tb c"},
        {"<pre>  keep\n   this</pre>", "  keep\n   this"},
        {"<p hidden>no</p><p style='display: none'>no</p><noscript>no</noscript><p>yes</p>", "yes"},
        {"<p>a &amp; b&nbsp;c</p>", "a & b\u00A0c"},
        {"plain text only", "plain text only"},
    };
    for (auto [page, text] : rows)
        EXPECT_EQ(pageBodyText(page, "utf-8"), QString::fromUtf8(text)) << page;
}

TEST(pageBodyText, TitleBeforeMetaIsDecodedRight) {
    // A code page 1251 page whose Cyrillic title comes before its <meta>.
    const std::string page = "<html><head><title>" + cp1251("Заголовок") +
                             "</title><meta charset=\"windows-1251\"></head><body><p>" +
                             cp1251("Привет, мир — ёж") + "</p><p>x</p></body></html>";
    EXPECT_EQ(pageTextForReader(page), cp1251("Привет, мир — ёж") + "\r\n\r\nx");
    // Letters that code page 1251 lacks become their closest letter, else "?".
    EXPECT_EQ(pageTextForReader("<meta charset=utf-8><p>café ñ 中</p>"), "cafe n ?");
}

TEST(pageBodyText, ReadsNothingBeyondThePage) {
    // Each page is the start of a longer buffer; what follows it is no part
    // of it. An empty page given to the parser with a converter once read the
    // bytes after it (found by fuzzing: the bytes before the LF are the
    // Content-Type, the page is empty).
    using namespace std::string_literals;
    const std::string finding =
        "<!TCO\x01\x00`@\x00\x17\xe8\x90<html lang=\xb5\xd0\xb5 \xd0\xb8 \xd0\xbc\xd0\xb5\n"s;
    const std::string buffer = finding + "tail &amp</p>";
    const QByteArray contentType = QByteArray::fromStdString(finding.substr(0, 35));
    const std::string_view empty = std::string_view(buffer).substr(finding.size(), 0);
    EXPECT_EQ(pageTextForReader(empty, contentType), "");
    const std::string entity = "<p>x &ampHIDDEN;</p>";
    const std::string_view cut(entity.data(), 9); // "<p>x &amp"
    for (const QByteArray encoding : {"utf-8", "windows-1251", "koi8-r", "no-such"}) {
        EXPECT_EQ(pageBodyText(empty, encoding), QString()) << encoding.constData();
        EXPECT_EQ(pageBodyText(cut, encoding), QStringLiteral("x &amp")) << encoding.constData();
    }
}

TEST(pageBodyText, MalformedBytesAndNulLoseNoText) {
    using namespace std::string_literals;
    const struct {
        std::string page;
        QByteArray encoding;
        const char* text;
    } rows[] = {
        // A malformed sequence is U+FFFD; what follows is still UTF-8.
        {"<p>\xd1\x91\xd0\xb6 \xff \xd0\xb4\xd0\xb0 \xed\xa0\x80 \xe2\x82</p>", "utf-8",
         "ёж \uFFFD да \uFFFD\uFFFD\uFFFD \uFFFD\uFFFD"},
        // A byte code page 1251 lacks, and the text after it.
        {"<p>" + cp1251("да") + "\x98" + cp1251("нет") + "</p>", "windows-1251", "да\uFFFDнет"},
        // A NUL once ended the page there.
        {"<p>one</p>\0<p>two</p>"s, "utf-8", "one\n\ntwo"},
        {"<p a='x\0y'>one</p>"s, "windows-1251", "one"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pageBodyText(row.page, row.encoding), QString::fromUtf8(row.text)) << row.page;
    // Converted in pieces: a two-byte letter cut at a piece's end is read
    // whole ("中" in GBK, the page an odd number of bytes before it); and a
    // long page is UTF-8 to its end.
    std::string gbk = "<p>";
    std::u16string expected;
    for (int k = 0; k < 100000; ++k) {
        gbk += "\xd6\xd0";
        expected += u'中';
    }
    EXPECT_EQ(pageBodyText(gbk, "gbk"), QString::fromStdU16String(expected));
}

} // namespace
} // namespace tvx::intake
