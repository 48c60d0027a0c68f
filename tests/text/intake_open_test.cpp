// OpenDocument and OpenHandedText with a real reader, a real LibreOffice and
// pages served on 127.0.0.1, without windows.

#include "common/product_key.h"
#include "intake_http_server.h"
#include "intake_test_util.h"
#include "platform/process.h"
#include "text/intake/open_document.h"
#include "text/intake/page_fetch.h"
#include "text/intake/web_page_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace tvx::intake {
namespace {

using namespace test;

// Records what intake asks of the reading panel and what it says.
class RecordingUi : public HeadlessIntakeUi {
public:
    // Both lists grow by one in each call, so the same index in each belongs to one message.
    // Nothing is cleared here: a test that opens several documents clears the lists itself or
    // counts on.
    void showReadError(const QString& caption, const QString& text) override {
        captions.push_back(caption);
        texts.push_back(text);
    }
    std::vector<QString> captions;
    std::vector<QString> texts;
};

// Holds what an IntakeContext is built from: the reader, the recording UI, the work file names and
// the direction of the text. They live as long as the test, so a second open() meets the reader as
// the first one left it, which is what many checks here are about.
class OpenDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        m_files = IntakeFiles::forCurrentUser();
        ASSERT_FALSE(m_files.dataFolder.isEmpty());
        ASSERT_TRUE(QDir(m_files.dataFolder).exists());
    }
    IntakeContext context() {
        // Each callback adds its word and a blank to m_panel, so the string holds the order of the
        // calls: "stop reset start " is a full opening, an empty string means that the panel was
        // not touched. m_rightToLeft is read here, so a test must set it before it calls open().
        return IntakeContext{m_reader,
                             {[this] { m_panel += "stop "; }, [this] { m_panel += "reset "; },
                              [this] { m_panel += "start "; }},
                             m_ui,
                             m_files,
                             m_rightToLeft};
    }
    IntakeOutcome open(const QString& d, const QString& x = QStringLiteral("p")) {
        IntakeContext c = context();
        return OpenDocument(d, x, c);
    }
    // data() names a work file in intake's data folder, own() a document in the test's temporary
    // folder. Keeping them apart lets a test check that the source stays as it was while the work
    // files change.
    QString data(const char* name) const {
        return m_files.dataFolder + QLatin1Char('/') + QString::fromUtf8(name);
    }
    QString own(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    std::string readerFile() const { return m_reader.FileName(); }

    QTemporaryDir m_dir;
    IntakeFiles m_files;
    TReadTextFile m_reader;
    RecordingUi m_ui;
    std::string m_panel;
    bool m_rightToLeft = false;
};

TEST_F(OpenDocumentTest, PlainTextIsNormalisedAndOpened) {
    // Each thing the normaliser changes is here: blanks at the start of a line, runs of blanks
    // inside it and empty lines. Two leading blanks become one, so do four, and the two empty
    // lines go.
    const std::string text = cp1251("  Первая   строка\r\n\r\n\r\n    вторая.\r\n");
    writeAll(own("Doc.Txt"), text);
    ASSERT_EQ(open(own("Doc.Txt")), IntakeOutcome::Opened);
    EXPECT_EQ(m_panel, "stop reset start ");
    EXPECT_TRUE(m_reader.OpenedFile());
    // The reader works on the prepared copy in the data folder, while FileNameDoc keeps the name
    // of the document the user asked for. Names are compared as encoded bytes because the reader
    // holds them as std::string.
    EXPECT_EQ(readerFile(), QFile::encodeName(data("rbuferp.txt")).toStdString());
    EXPECT_EQ(m_reader.FileNameDoc(), QFile::encodeName(own("Doc.Txt")).toStdString());
    EXPECT_EQ(readAll(data("rbuferp.txt")), cp1251(" Первая строка\r\n вторая.\r\n"));
    EXPECT_TRUE(QFile::exists(data("index.dat")));
    EXPECT_EQ(readAll(own("Doc.Txt")), text);
    EXPECT_TRUE(m_ui.captions.empty());
}

TEST_F(OpenDocumentTest, Utf8TextGetsMarkers) {
    writeAll(own("u.txt"), "Мир  peace\n\nдом\n");
    ASSERT_EQ(open(own("u.txt")), IntakeOutcome::Opened);
    // Cyrillic words get the mark #&002 and the Latin one #&001, which stands twice after the
    // blank inside the line. The two blanks become one, the empty line goes and LF becomes CRLF.
    EXPECT_EQ(readAll(data("rbuferp.txt")),
              "#&002" + cp1251("Мир") + " #&001#&001peace\r\n#&002" + cp1251("дом") + "\r\n");
}

TEST_F(OpenDocumentTest, TempTextInFileOpensTheBufferUntouched) {
    // Double blanks, an empty line and a missing last line end: preparing this text would change
    // all three, so equal bytes at the end show that it was not prepared.
    const std::string sent = "sent  text\r\n\r\n  as is";
    writeAll(data("rbufer.txt"), sent);
    ASSERT_EQ(open(QStringLiteral("#TempTextInFile"), QString()), IntakeOutcome::Opened);
    EXPECT_EQ(readerFile(), QFile::encodeName(data("rbufer.txt")).toStdString());
    EXPECT_TRUE(m_reader.OpenedFile());
    EXPECT_EQ(readAll(data("rbufer.txt")), sent);
}

TEST_F(OpenDocumentTest, AnUnknownKindIsRefusedAndTheReaderGoesOn) {
    writeAll(own("first.txt"), "first text\r\n");
    ASSERT_EQ(open(own("first.txt")), IntakeOutcome::Opened);
    // Kept to compare with after each refusal, since the first document must stay readable
    // throughout.
    const std::string shown = readAll(data("rbuferp.txt"));
    // "book.txt.zip" must be judged by its last suffix and not by the .txt within, and "notes" has
    // no suffix at all.
    for (const char* name : {"book.djvu", "book.txt.zip", "notes", "book.mobi"}) {
        writeAll(own(name), "PK\x03\x04 not a text the intake reads");
        m_panel.clear();
        m_ui.texts.clear();
        EXPECT_EQ(open(own(name)), IntakeOutcome::Failed) << name;
        ASSERT_EQ(m_ui.texts.size(), 1u) << name;
        EXPECT_EQ(m_ui.texts[0],
                  QStringLiteral("Этот вид документов не поддерживается:\n") + own(name));
        // The panel was not stopped and the reader still shows the first text.
        EXPECT_EQ(m_panel, "") << name;
        EXPECT_TRUE(m_reader.OpenedFile()) << name;
        EXPECT_EQ(m_reader.FileNameDoc(), QFile::encodeName(own("first.txt")).toStdString());
        EXPECT_EQ(readAll(data("rbuferp.txt")), shown) << name;
    }
}

TEST_F(OpenDocumentTest, AMissingTextFileDoesNotShowAnEarlierOne) {
    // A text left from an earlier document. If a failed open went on to the reader, this would be
    // shown under the new name.
    writeAll(data("rbuferp.txt"), "earlier text\r\n");
    for (const char* name : {"gone.txt", "gone.doc", "gone.htm"}) {
        m_ui.captions.clear();
        m_ui.texts.clear();
        m_panel.clear();
        ASSERT_EQ(open(own(name)), IntakeOutcome::Failed) << name;
        EXPECT_FALSE(m_reader.OpenedFile());
        ASSERT_EQ(m_ui.captions.size(), 1u);
        EXPECT_EQ(m_ui.captions[0], QStringLiteral("Внимание, ошибка чтения документа!"));
        EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier text\r\n");
        // A page is not looked up beforehand like a text or a DOC: a missing one is reported as a
        // page that did not load, so it has a message of its own and its panel calls are not
        // checked.
        if (std::string_view(name) == "gone.htm") {
            EXPECT_EQ(m_ui.texts[0],
                      QStringLiteral("Не удалось загрузить страницу:\n") + own(name));
            continue;
        }
        // Said to be missing before anything stops.
        EXPECT_EQ(m_ui.texts[0], QStringLiteral("Документ не найден:\n") + own(name));
        EXPECT_EQ(m_panel, "") << name;
    }
}

TEST_F(OpenDocumentTest, HostileTexts) {
    // Each text document opens as the text it holds, or fails with a message
    // and leaves neither the reader's file nor a work file behind.
    std::string binary;
    // A fixed sequence, the same in every run. It starts with a zero byte (k = 0), and k = 1 gives
    // 7919 >> 3 = 989, of which the low byte 0xDD is kept.
    for (int k = 0; k < 4096; ++k)
        binary.push_back(static_cast<char>((k * 7919) >> 3));
    // NOLINTNEXTLINE(bugprone-string-constructor): a line over the reader's bound
    const std::string longLine(10'000'000, 'w');
    struct Row {
        const char* name;
        std::string head;
        std::int64_t size; // sparse zeros after the head up to this size; 0: none
        IntakeOutcome outcome;
        std::int64_t readerLength; // the reader's text, or -1: the earlier text stays
    };
    // The long line gains a CRLF, hence 10,000,000 + 2 bytes. An empty text is no error: it opens
    // with length 0. The sparse file is 2,147,483,649 bytes long, one over 2 GiB, yet takes hardly
    // any room on the disk.
    const Row rows[] = {
        {"empty.txt", "", 0, IntakeOutcome::Opened, 0},
        {"binary.txt", binary, 0, IntakeOutcome::Failed, -1},
        {"line.txt", longLine, 0, IntakeOutcome::Opened, 10'000'002},
        // Over the reader's longest text: refused before it is read.
        {"sparse.txt", "x", (std::int64_t(2) << 30) + 1, IntakeOutcome::Failed, -1},
    };
    for (const Row& row : rows) {
        // Written anew for each row, as a row that opens replaces it; a refused row can then be
        // compared with known bytes.
        writeAll(data("rbuferp.txt"), "earlier text\r\n");
        const QString name = own(row.name);
        writeAll(name, row.head);
        if (row.size > 0)
            writeSparse(name, row.head, row.size);
        m_ui.texts.clear();
        m_panel.clear();
        EXPECT_EQ(open(name), row.outcome) << row.name;
        if (row.outcome == IntakeOutcome::Failed) {
            // Refused before anything stopped: the reader is as it was.
            EXPECT_EQ(m_panel, "") << row.name;
            ASSERT_EQ(m_ui.texts.size(), 1u) << row.name;
            // Among the refused rows only the sparse one has a size, so the size tells which of
            // the two messages is due.
            EXPECT_EQ(m_ui.texts[0],
                      (row.size > 0 ? QStringLiteral("Документ слишком велик для чтения:\n")
                                    : QStringLiteral("Документ не является текстом:\n")) +
                          name);
        } else {
            EXPECT_TRUE(m_ui.texts.empty()) << row.name;
            EXPECT_TRUE(m_reader.OpenedFile()) << row.name;
        }
        const qint64 length = QFileInfo(data("rbuferp.txt")).size();
        // Zero is a length to be checked like the others: the empty document must leave an empty
        // file, not the earlier text.
        if (row.readerLength >= 0) {
            EXPECT_EQ(length, row.readerLength) << row.name;
        } else if (row.readerLength == -1) {
            EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier text\r\n") << row.name;
        } else {
            EXPECT_GT(length, 0) << row.name;
        }
        if (row.outcome == IntakeOutcome::Opened) {
            // The reader's own idea of the length must agree with the file on disk, which shows
            // that it opened this row's text and not one before it.
            EXPECT_EQ(m_reader.LengthText(), length) << row.name;
        }
        // No temporary work file is left in the data folder.
        EXPECT_TRUE(QDir(m_files.dataFolder).entryList({QStringLiteral("*.??????")}).isEmpty())
            << row.name;
        QFile::remove(name);
    }
    // The line without a sentence end is read in pieces to its end.
    EXPECT_GE(m_reader.LastIndex(), 0);
}

TEST_F(OpenDocumentTest, ATextCutWhileItIsPreparedFails) {
    // A Unicode text shortened by another program while it is converted: the
    // conversion fails with its message, the reader stays closed and the
    // process lives.
    const QString name = own("cut.txt");
    // The mark FF FE makes this a Unicode text, which has to be converted before it is read. The
    // length of 1 GiB leaves room for the cut to fall inside the conversion.
    writeSparse(name, "\xFF\xFE", std::int64_t(1) << 30);
    writeAll(data("rbuferp.txt"), "earlier text\r\n");
    // The cutter has to exist before open() begins, as the file must shrink while open() is at
    // work.
    CutWhileRead cutter(name, 4096, 8 << 20); // past what the encoding check reads
    EXPECT_EQ(open(name), IntakeOutcome::Failed);
    cutter.finish();
    // Without this check a run in which the file was not shortened could be mistaken for the case
    // under test.
    EXPECT_TRUE(cutter.cut());
    ASSERT_EQ(m_ui.texts.size(), 1u);
    EXPECT_EQ(m_ui.texts[0], QStringLiteral("Не удалось преобразовать документ:\n") + name);
    EXPECT_FALSE(m_reader.OpenedFile());
    EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier text\r\n");
}

// Adds the need for soffice to the fixture above. Tests that can do without the converter stay on
// OpenDocumentTest, so they also run where it is not installed.
class OfficeOpenTest : public OpenDocumentTest {
protected:
    void SetUp() override {
        // The base comes first, since it sets the work file names that the tests and their helpers
        // use.
        OpenDocumentTest::SetUp();
        if (findProgram(QStringLiteral("soffice")).isEmpty())
            GTEST_SKIP() << "soffice is not installed";
    }
};

TEST_F(OfficeOpenTest, WordProcessorDocument) {
    ASSERT_EQ(open(fixture("sample.docx")), IntakeOutcome::Opened);
    EXPECT_EQ(m_panel, "stop reset start ");
    EXPECT_TRUE(m_reader.OpenedFile());
    EXPECT_EQ(readAll(data("rbuferp.txt")), sampleText());
    // The converter's raw output stays in the data folder after the opening, still as UTF-16 with
    // its byte order mark.
    EXPECT_EQ(readAll(data("ubufer.txt")).substr(0, 2), "\xFF\xFE");
    // Every work file is the user's alone, whatever the converter's mode.
    for (const char* name : {"ubufer.txt", "rtbufer.txt", "rbuferp.txt"}) {
        // The mask leaves the nine read, write and execute bits. They must equal 0600, so a work
        // file which the converter made readable to others has to be narrowed.
        const auto mode =
            std::filesystem::status(QFile::encodeName(data(name)).toStdString()).permissions();
        EXPECT_EQ(mode & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    }
    // The converter's profile is ours, in the data folder's temporary folder.
    EXPECT_TRUE(QDir(data("temp/office-profile")).exists());
}

TEST_F(OfficeOpenTest, RightToLeftReversesEveryLine) {
    // Set before open(), which passes it on through context().
    m_rightToLeft = true;
    ASSERT_EQ(open(fixture("sample.doc")), IntakeOutcome::Opened);
    // The marked text before reversal, then each line's words in reverse.
    EXPECT_EQ(readAll(data("iabufer.txt")), sampleText(false));
    const std::string reversed = readAll(data("rbuferp.txt"));
    // Takes the first line with its line end. The words come in reverse order, each with its marks
    // and the blank that stood before it: the line therefore starts with a blank, and none is left
    // between "peace" and "Мир", which was first and had no blank before it. Letters within a word
    // keep their order.
    EXPECT_EQ(reversed.substr(0, reversed.find('\n') + 1),
              " #&002" + cp1251("Ёж") + ". #&002#&002" + cp1251("ёлка") +
                  ", \x97 #&001#&001peace#&002" + cp1251("Мир") + "\r\n");
    // A line with three different marks: each must travel with its own word, or the word would be
    // shown in the charset of its neighbour.
    EXPECT_NE(reversed.find(" #&001#&001end. #&003#&003\xF9\xEC\xE5\xED #&002" + cp1251("шалом")),
              std::string::npos);
    EXPECT_TRUE(m_reader.OpenedFile());
}

TEST_F(OfficeOpenTest, AFailedConversionSaysSoAndOpensNothing) {
    // Work files of an earlier document are not shown in its place.
    writeAll(data("rtbufer.txt"), "stale converted text\r\n");
    writeAll(data("rbuferp.txt"), "earlier document\r\n");
    ASSERT_EQ(open(fixture("corrupt.doc")), IntakeOutcome::Failed);
    EXPECT_FALSE(m_reader.OpenedFile());
    // Unlike a missing file, a damaged one is found out by the conversion itself, after the panel
    // was stopped and reset. There is no "start", because no text was opened.
    EXPECT_EQ(m_panel, "stop reset ");
    ASSERT_EQ(m_ui.texts.size(), 1u);
    EXPECT_EQ(m_ui.captions[0], QStringLiteral("Внимание, ошибка чтения документа!"));
    EXPECT_EQ(m_ui.texts[0],
              QStringLiteral("Не удалось преобразовать документ:\n") + fixture("corrupt.doc"));
    EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier document\r\n");

    // Without the converter on the path.
    const QByteArray path0 = qgetenv("PATH");
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    const IntakeOutcome outcome = open(fixture("sample.rtf"));
    // Put back before the checks, so that one that fails cannot leave the process without its
    // PATH.
    qputenv("PATH", path0);
    EXPECT_EQ(outcome, IntakeOutcome::Failed);
    // The list was not cleared after the damaged document, so the second message is at index 1.
    ASSERT_EQ(m_ui.texts.size(), 2u);
    EXPECT_EQ(m_ui.texts[1], QStringLiteral("Не найден конвертер документов (LibreOffice):\n") +
                                 fixture("sample.rtf"));
    EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier document\r\n");
}

TEST_F(OpenDocumentTest, WebPageWithoutWindows) {
    // The title and the script must not reach the reader's text. The Cyrillic bytes can be read
    // only by the charset named in the page, as they are not valid UTF-8.
    const std::string body = "<html><head><title>" + cp1251("Заголовок") +
                             "</title><meta charset=windows-1251></head><body><p>" +
                             cp1251("Страница   один") + "</p><script>x()</script><p>two</p>";
    HttpServer server({QByteArray::fromStdString(body)});
    // The address ends in .php with a query, so it is taken as a page without an .htm suffix.
    ASSERT_EQ(open(server.url("/index.php?id=3")), IntakeOutcome::Opened);
    EXPECT_EQ(readAll(data("rbuferp.txt")), cp1251("Страница один") + "\r\ntwo\r\n");

    // A port where nobody listens.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/a.html").arg(closedPort());
    ASSERT_EQ(open(closed), IntakeOutcome::Failed);
    ASSERT_EQ(m_ui.texts.size(), 1u);
    EXPECT_EQ(m_ui.texts[0], QStringLiteral("Не удалось загрузить страницу:\n") + closed);
    EXPECT_FALSE(m_reader.OpenedFile());
    // The file still holds the page before: a failed load closes the reader but does not overwrite
    // its text.
    EXPECT_EQ(readAll(data("rbuferp.txt")), cp1251("Страница один") + "\r\ntwo\r\n");

    // Redirects are followed to http, never to a local file.
    HttpServer moved({"", "text/html", 302, 1, 0, false,
                      "Location: " + server.url("/moved.htm").toUtf8() + "\r\n"});
    // The redirect leads back to the first server, so the text must be the one that server gives.
    ASSERT_EQ(open(moved.url("/old.htm")), IntakeOutcome::Opened);
    EXPECT_EQ(readAll(data("rbuferp.txt")), cp1251("Страница один") + "\r\ntwo\r\n");
    writeAll(own("secret.htm"), "<p>secret</p>");
    // The target exists and can be read, so a refusal here comes from the kind of the address and
    // not from a missing file.
    HttpServer toFile({"", "text/html", 302, 1, 0, false,
                       "Location: " + QUrl::fromLocalFile(own("secret.htm")).toEncoded() + "\r\n"});
    ASSERT_EQ(open(toFile.url("/old.htm")), IntakeOutcome::Failed);
    EXPECT_NE(readAll(data("rbuferp.txt")), "secret\r\n");

    // Only file, http and https are loaded.
    EXPECT_EQ(open(QStringLiteral("ftp://127.0.0.1/x.html")), IntakeOutcome::Failed);
    // A local file, by name and as a file: URL.
    writeAll(own("local page.htm"), "<p>local</p>");
    // A plain file name with a blank in it; it must work without being written as a URL.
    ASSERT_EQ(open(own("local page.htm")), IntakeOutcome::Opened);
    EXPECT_EQ(readAll(data("rbuferp.txt")), "local\r\n");
    writeAll(own("other.htm"), "<p>other</p>");
    ASSERT_EQ(open(QUrl::fromLocalFile(own("other.htm")).toString()), IntakeOutcome::Opened);
    EXPECT_EQ(readAll(data("rbuferp.txt")), "other\r\n");
}

TEST_F(OpenDocumentTest, ADocOrRtfHoldingPlainTextIsReadAsText) {
    // No word-processor header: the word processor would give no letter back.
    for (const char* name : {"letter.doc", "letter.rtf"}) {
        // The same faults of spacing as in a .txt, so the result shows that the content went the
        // way of a text file in spite of its suffix.
        writeAll(own(name), cp1251("Письмо   в 8-битной кодировке.\r\n\r\nВторая строка.\r\n"));
        m_ui.texts.clear();
        ASSERT_EQ(open(own(name)), IntakeOutcome::Opened) << name;
        EXPECT_TRUE(m_ui.texts.empty()) << name;
        EXPECT_EQ(readAll(data("rbuferp.txt")),
                  cp1251("Письмо в 8-битной кодировке.\r\nВторая строка.\r\n"))
            << name;
    }
}

TEST_F(OpenDocumentTest, ATextAtAWebAddressIsDownloadedAndReadAsText) {
    // UTF-8 text served as it is: read as a text file, not as a page.
    HttpServer server(HttpServer::Page{"Мир  <b>peace</b>\n", "text/plain"});
    const QString url = server.url("/notes.txt");
    ASSERT_EQ(open(url), IntakeOutcome::Opened) << m_ui.texts.size();
    // The tags are still there, which they would not be had the page converter seen the text. The
    // mark for Latin stands after the "<", directly before the first letter.
    EXPECT_EQ(readAll(data("rbuferp.txt")), "#&002" + cp1251("Мир") + " <#&001b>peace</b>\r\n");
    // The document keeps its web address as its name, not the name of a downloaded copy.
    EXPECT_EQ(m_reader.FileNameDoc(), url.toStdString());
    // A document that cannot be fetched says the page could not be loaded.
    HttpServer missing(HttpServer::Page{"gone", "text/plain", 404});
    m_panel.clear();
    EXPECT_EQ(open(missing.url("/notes.txt")), IntakeOutcome::Failed);
    ASSERT_EQ(m_ui.texts.size(), 1u);
    EXPECT_EQ(m_ui.texts[0],
              QStringLiteral("Не удалось загрузить страницу:\n") + missing.url("/notes.txt"));
    // The download comes before the panel is stopped, so a failed one leaves the panel as it was.
    EXPECT_EQ(m_panel, "");
}

// A tag with `count` attributes of different names, `last` after them.
QByteArray manyAttributes(const char* tag, int count, const char* last) {
    // For "p", 2 and "hidden" this gives `<p a0=1 a1=1 hidden>`. The names differ, so a parser
    // cannot fold them into one.
    QByteArray t = QByteArray("<") + tag;
    t.reserve(qsizetype{count} * 8);
    for (int k = 0; k < count; ++k)
        t += " a" + QByteArray::number(k) + "=1";
    return t + " " + last + ">";
}

TEST_F(OpenDocumentTest, HostilePages) {
    // Pages served on 127.0.0.1: each loads with its text, or fails with the
    // page message and leaves the reader's earlier text. ConverterTimeout,
    // the whole time a page may take, is 3 s for the slow server.
    using Page = HttpServer::Page;
    const auto page = [](QByteArray body, int status = 200, QByteArray headers = {}) {
        return Page{std::move(body), "text/html", status, 1, 0, false, std::move(headers)};
    };
    // "/hop/K.htm" sends the client on to "/hop/K+1.htm" until K is `hops`.
    const auto chain = [&](int hops) {
        // Captures by copy, as the returned function is stored in a row and called long after
        // chain() has returned.
        return [=](const QByteArray& path) {
            // mid(5) drops "/hop/", and the part before the dot is the number: "/hop/2.htm" gives
            // 2. With 3 hops the client is sent from 0 to 1, 2 and 3, and the page at 3 answers
            // "end of 3".
            const int k = path.mid(5).split('.').value(0).toInt();
            if (k >= hops)
                return page("<p>end of " + QByteArray::number(k) + "</p>");
            const QByteArray next = "/hop/" + QByteArray::number(k + 1) + ".htm";
            // Even steps answer 302 and odd ones 301, so a chain tries both kinds of redirect.
            return page({}, k % 2 ? 301 : 302, "Location: " + next + "\r\n");
        };
    };
    // One byte over the bound, the smallest page that has to be refused.
    const QByteArray big(PageFetch::MaxPageBytes + 1, 'x');
    struct Row {
        const char* name;
        HttpServer::Route route;
        IntakeOutcome outcome;
        std::string text; // the reader's text when it loads
    };
    // The rows with 10 and 11 redirects fix the limit from both sides; a change to it breaks one
    // of them. The loop has no end of its own and relies on the same limit. Statuses without a
    // usable page, such as 204 and 304, count as failures even when a body comes with them.
    const Row rows[] = {
        {"3 redirects", chain(3), IntakeOutcome::Opened, "end of 3\r\n"},
        {"10 redirects", chain(10), IntakeOutcome::Opened, "end of 10\r\n"},
        {"11 redirects", chain(11), IntakeOutcome::Failed, {}},
        {"a loop",
         [&](const QByteArray&) { return page({}, 302, "Location: /hop/0.htm\r\n"); },
         IntakeOutcome::Failed,
         {}},
        {"a redirect without a target",
         [&](const QByteArray&) { return page("<p>x</p>", 302); },
         IntakeOutcome::Failed,
         {}},
        {"304",
         [&](const QByteArray&) { return page("<p>x</p>", 304); },
         IntakeOutcome::Failed,
         {}},
        {"404",
         [&](const QByteArray&) { return page("<p>gone</p>", 404); },
         IntakeOutcome::Failed,
         {}},
        {"500",
         [&](const QByteArray&) { return page("<p>oops</p>", 500); },
         IntakeOutcome::Failed,
         {}},
        {"204", [&](const QByteArray&) { return page({}, 204); }, IntakeOutcome::Failed, {}},
        {"one byte a second",
         [&](const QByteArray&) {
             // The body has 3 + 100 + 4 = 107 bytes, sent in 107 pieces one second apart. Data
             // keeps arriving, so a limit on silence alone would not end this; the limit on the
             // whole time must.
             return Page{"<p>" + QByteArray(100, 'z') + "</p>", "text/html", 200, 107, 1000};
         },
         IntakeOutcome::Failed,
         {}},
        {"over 64 MiB, said",
         [&](const QByteArray&) { return page(big); },
         IntakeOutcome::Failed,
         {}},
        {"over 64 MiB, unsaid",
         [&](const QByteArray&) { return Page{big, "text/html", 200, 64, 0, false, {}, false}; },
         IntakeOutcome::Failed,
         {}},
        {"100,000 attributes",
         [&](const QByteArray&) {
             // The attribute that matters comes after 100,000 others. "secret" stays out of the
             // text only if the parser reads as far as `hidden`, and "shown" must still appear
             // after such a tag.
             return page(manyAttributes("p", 100000, "hidden") + "secret</p>" +
                         manyAttributes("div", 100000, "style='x:y'") + "shown</div>");
         },
         IntakeOutcome::Opened, "shown\r\n"},
    };
    for (const Row& row : rows) {
        const bool slow = std::string_view(row.name) == "one byte a second";
        // The value is in seconds and stays stored from row to row, so each row writes it. The
        // other rows get 60 to keep slow machines from failing on time instead of on the case they
        // test.
        ASSERT_TRUE(writeProductValue(QStringLiteral("ConverterTimeout"),
                                      slow ? QStringLiteral("3") : QStringLiteral("60")));
        HttpServer server(row.route);
        writeAll(data("rbuferp.txt"), "earlier text\r\n");
        m_ui.texts.clear();
        // Each row starts from the same address; for the chains it is step 0, the other routes
        // ignore the path.
        const QString url = server.url("/hop/0.htm");
        EXPECT_EQ(open(url), row.outcome) << row.name;
        if (row.outcome == IntakeOutcome::Opened) {
            EXPECT_EQ(readAll(data("rbuferp.txt")), row.text) << row.name;
            EXPECT_TRUE(m_ui.texts.empty()) << row.name;
        } else {
            EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier text\r\n") << row.name;
            ASSERT_EQ(m_ui.texts.size(), 1u) << row.name;
            EXPECT_EQ(m_ui.texts[0], QStringLiteral("Не удалось загрузить страницу:\n") + url)
                << row.name;
            // The reader is shared by the rows and the first two opened it, so the rows that
            // follow show that a failed page also closes the text shown before.
            EXPECT_FALSE(m_reader.OpenedFile()) << row.name;
        }
    }
}

TEST_F(OpenDocumentTest, ALocalPageOverTheBoundIsRefused) {
    // Refused by its size before it is read: sparse, it would take long.
    const QString name = own("huge.htm");
    // The file is 3 GiB long but begins with a good paragraph, so reading just its start would
    // give a text instead of the refusal.
    writeSparse(name, "<p>x</p>", std::int64_t(3) << 30);
    writeAll(data("rbuferp.txt"), "earlier text\r\n");
    EXPECT_EQ(open(name), IntakeOutcome::Failed);
    ASSERT_EQ(m_ui.texts.size(), 1u);
    EXPECT_EQ(m_ui.texts[0], QStringLiteral("Не удалось загрузить страницу:\n") + name);
    EXPECT_EQ(readAll(data("rbuferp.txt")), "earlier text\r\n");
}

TEST(PageRedirects, OnlyToTheWebAndNeverLessSafe) {
    // A redirect may go from http to http or https, but from https only to https. Files, ftp and
    // data addresses are refused as targets, and a local page may not lead to the web.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"http://a/x", "http://b/y", true},          {"http://a/x", "https://b/y", true},
        {"https://a/x", "https://b/y", true},        {"https://a/x", "http://b/y", false},
        {"http://a/x", "file:///etc/passwd", false}, {"http://a/x", "ftp://b/y", false},
        {"http://a/x", "data:text/html,x", false},   {"file:///a.htm", "http://b/y", false},
    };
    for (auto [from, to, safe] : rows)
        EXPECT_EQ(isSafeRedirect(QUrl(QString::fromUtf8(from)), QUrl(QString::fromUtf8(to))), safe)
            << from << " -> " << to;
}

TEST_F(OpenDocumentTest, converterTimeoutSetting) {
    // Must stand before the loop, which stores values: this is the result with no setting written
    // by this test, 60 seconds in milliseconds.
    EXPECT_EQ(converterTimeoutSetting(), 60000);
    // The setting is in seconds and the result in milliseconds: " 90 " loses its blanks and gives
    // 90000. Zero, a negative number and a word fall back to 60000, so a bad setting cannot switch
    // the limit off or make it zero.
    const std::pair<const char*, int> rows[] = {
        {"5", 5000}, {" 90 ", 90000}, {"0", 60000}, {"-3", 60000}, {"soon", 60000}};
    for (auto [value, ms] : rows) {
        ASSERT_TRUE(
            writeProductValue(QStringLiteral("ConverterTimeout"), QString::fromUtf8(value)));
        EXPECT_EQ(converterTimeoutSetting(), ms) << value;
    }
}

TEST_F(OpenDocumentTest, HandedTextArrivesUnchanged) {
    const std::string text = "line  one\r\n\r\n   line two";
    writeAll(own("bufer.dat"), text);
    // OpenHandedText is given no file name; it finds the text through the name stored here, so
    // this has to come first.
    ASSERT_TRUE(WriteBufferFileName(own("bufer.dat")));
    IntakeContext c = context();
    OpenHandedText(c);
    // Handed text stops and starts the panel without the reset that opening a document makes.
    EXPECT_EQ(m_panel, "stop start ");
    EXPECT_TRUE(m_reader.OpenedFile());
    EXPECT_EQ(readerFile(), QFile::encodeName(data("rbufer.txt")).toStdString());
    EXPECT_EQ(m_reader.FileNameDoc(),
              QFile::encodeName(data("Текст из буфера обмена.txt")).toStdString());
    // The name shown for the document is only a label: the text itself is in rbufer.txt and no
    // file of that name is made.
    EXPECT_FALSE(QFile::exists(data("Текст из буфера обмена.txt")));
    // The double blank, the empty line and the indent are kept; the one addition is a line end
    // after the last line.
    EXPECT_EQ(readAll(data("rbufer.txt")), text + "\r\n");

    // No buffer file: an empty line, and the panel still starts.
    ASSERT_TRUE(WriteBufferFileName(own("none.dat")));
    m_panel.clear();
    OpenHandedText(c);
    EXPECT_EQ(m_panel, "stop start ");
    // The text handed over before must not stay in the buffer, or it would be read again as if it
    // were new.
    EXPECT_EQ(readAll(data("rbufer.txt")), "\r\n");
}

} // namespace
} // namespace tvx::intake
