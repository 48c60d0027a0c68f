// The browser host IEToTvx as a real program: messages framed as browsers
// frame them go through a pipe into it, its answers come back through a
// pipe, and a stand-in reader records how it was started.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "platform/codepage.h"
#include "platform/key_store.h"
#include "text/intake/html_text.h"
#include "text/intake/marked_text.h"
#include "tools/cmietvx/host_manifests.h"
#include "tools/ietotvx/hand_over.h"
#include "tools/ietotvx/native_messaging.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace tvx;

namespace {

// Native messaging puts a 32-bit length in the machine's own byte order before each message, so
// the integer is copied as it lies in memory. On a little-endian machine 7 becomes 07 00 00 00.
QByteArray lengthBytes(std::uint32_t length) {
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

// The length counts bytes of UTF-8, not characters: a Russian letter written as such adds two.
QByteArray frame(const QByteArray& json) {
    return lengthBytes(static_cast<std::uint32_t>(json.size())) + json;
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A complete request with all four fields as strings. The tests of bad requests start from it, or
// leave a field out by hand.
QByteArray selection(const QString& text) {
    return json({{QStringLiteral("action"), QStringLiteral("selection")},
                 {QStringLiteral("text"), text},
                 {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/a.html")},
                 {QStringLiteral("title"), QStringLiteral("A")}});
}

// The marker keeps a missing file apart from an empty one, so a file that was never written cannot
// pass for empty content.
QByteArray readAll(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because `ASSERT_TRUE` needs that. A failed assertion leaves only this helper; the
// calling test goes on.
void writeAll(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Passes the string's UTF-16 units to the conversion the reader's text goes through, giving the
// bytes that the host should leave in the buffer file.
std::string marked(const QString& text) {
    std::string s;
    intake::markUnicodeText(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<std::size_t>(text.size())),
                            s);
    return s;
}

// What one run of the host left behind. -1 stands for a host that crashed or did not finish;
// `answers` holds the frames read before any broken one.
struct HostRun {
    int exitCode = -1;
    QList<QJsonObject> answers;
    bool answersWellFramed = true;
};

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_programs.isValid());
        // A folder whose name a shell would split and expand: the reader is
        // started with an argument list, never through a shell.
        const QString folder = m_programs.filePath(QStringLiteral("чтец 'a' ; $(x) &"));
        ASSERT_TRUE(QDir().mkpath(folder));
        m_reader = folder + QStringLiteral("/tavrinexp");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TVX_READER_STANDIN_PATH), m_reader));
        m_started = folder + QStringLiteral("/started.txt");
        m_buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
        // The host learns the reader and the buffer file from the key store. Both are set again
        // before each test, so a test that changes them does not affect the next.
        ASSERT_TRUE(WriteBrowserReaderFile(m_reader));
        ASSERT_TRUE(WriteBufferFileName(m_buffer));
    }

    // Runs the host once over the whole input and cuts its output back into messages. A failure to
    // start or finish is reported here, and the caller still gets a result to examine.
    HostRun runHost(const QByteArray& input) {
        // Without this a record from an earlier run in the same test would be taken for this
        // one's.
        QFile::remove(m_started);
        QProcess host;
        host.setProgram(QStringLiteral(TVX_IETOTVX_PATH));
        // Anything the host prints as an error stays out of standard output, where it would be
        // read as part of a frame.
        host.setProcessChannelMode(QProcess::SeparateChannels);
        host.start();
        EXPECT_TRUE(host.waitForStarted());
        host.write(input);
        // The end of input is what ends the conversation. With the pipe left open the host would
        // wait for another message until the timeout.
        host.closeWriteChannel();
        EXPECT_TRUE(host.waitForFinished(60000));
        HostRun run;
        run.exitCode = host.exitStatus() == QProcess::NormalExit ? host.exitCode() : -1;
        QByteArray out = host.readAllStandardOutput();
        while (!out.isEmpty()) {
            std::uint32_t length = 0;
            // One to three leftover bytes cannot hold a length.
            if (out.size() < 4) {
                run.answersWellFramed = false;
                break;
            }
            std::memcpy(&length, out.constData(), 4);
            // The sum is made in `qsizetype`, so a huge announced length does not wrap around in
            // 32 bits and look short enough.
            if (out.size() < 4 + static_cast<qsizetype>(length)) {
                run.answersWellFramed = false;
                break;
            }
            // A payload that is not a JSON object becomes an empty object, which neither `isOk`
            // nor `isError` accepts.
            run.answers << QJsonDocument::fromJson(out.mid(4, length)).object();
            out.remove(0, 4 + length);
        }
        return run;
    }

    // The arguments the stand-in reader was started with, once it has run.
    std::optional<QStringList> startedWith(int waitMs = 10000) {
        // The reader is a separate process that may still be starting after the host has ended, so
        // its record is looked for every 20 ms. Tests that expect no start pass a short wait,
        // because they have to sit through all of it.
        for (int waited = 0; waited <= waitMs; waited += 20) {
            if (QFile::exists(m_started)) {
                QString text = QString::fromUtf8(readAll(m_started));
                // Each argument ends with a newline. Without dropping the last one, the split
                // would add an empty argument at the end.
                text.chop(1);
                return text.split(QLatin1Char('\n'));
            }
            QThread::msleep(20);
        }
        return std::nullopt;
    }

    QTemporaryDir m_programs;
    QString m_reader, m_started, m_buffer;
};

bool isOk(const QJsonObject& answer) {
    // A missing "ok" counts as false, and an answer that carries an error besides is not a
    // success.
    return answer.value(QStringLiteral("ok")).toBool(false) &&
           !answer.contains(QStringLiteral("error"));
}

bool isError(const QJsonObject& answer) {
    // "ok" must be there and be the boolean false; a missing or differently typed value does not
    // match. The message must have some text.
    return answer.value(QStringLiteral("ok")) == QJsonValue(false) &&
           !answer.value(QStringLiteral("error")).toString().isEmpty();
}

} // namespace

TEST_F(HostTest, SelectionsArriveInTheBufferFileAsTheMarkedConversion) {
    // One script each of Cyrillic, Latin and Hebrew, then all three mixed with digits and both
    // kinds of line end.
    const QString texts[] = {
        QStringLiteral("Быстрое чтение, ёжик и Ёлка."),
        QStringLiteral("Reading fast, one word at a time."),
        QStringLiteral("שלום עולם"),
        QStringLiteral("Мир peace\nשלום, world\r\n2024"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const HostRun run = runHost(frame(selection(text)));
        EXPECT_EQ(run.exitCode, 0);
        // An assertion, because the next line takes the first answer.
        ASSERT_EQ(run.answers.size(), 1);
        EXPECT_TRUE(isOk(run.answers[0]));
        EXPECT_EQ(readAll(m_buffer).toStdString(), marked(text));
        // The single argument tells the reader that the buffer holds the text itself; a page is
        // announced with another one.
        EXPECT_EQ(startedWith(), QStringList{QStringLiteral("SelectTextInClipboard")});
    }
    // The markers as the reader reads them: each word carries its charset.
    runHost(frame(selection(QStringLiteral("Мир peace"))));
    // Spelled out by hand instead of through `marked`, so a change in the conversion itself shows
    // here, while the comparisons above would follow it. The Russian word is in code page 1251: CC
    // E8 F0.
    EXPECT_EQ(readAll(m_buffer).toStdString(),
              "#&002" + codepage::fromUnicode(QStringLiteral("Мир"), 1251) + " #&001#&001peace");
}

TEST_F(HostTest, ZeroCharactersOfASelectionAreDropped) {
    // The reader's buffer read would stop at a zero byte inside its block.
    runHost(frame(selection(QStringLiteral("один") + QChar(0) + QStringLiteral(" два"))));
    // The zero travels as an escape inside the JSON string, so it reaches the host. The result
    // must equal that of the same text without it, with the space after it kept.
    EXPECT_EQ(readAll(m_buffer).toStdString(), marked(QStringLiteral("один два")));
}

TEST_F(HostTest, APageArrivesAsItsHtmlFileWithItsAddress) {
    // The page declares a charset it no longer has: the work file is UTF-8.
    const QString html =
        QStringLiteral("<html lang=\"ru\"><head class=\"x\"><meta charset=\"windows-1251\">"
                       "<title>Статья</title></head><body><p>Первая строка статьи.</p>"
                       "<a href=\"next.html\">Дальше</a></body></html>");
    const QByteArray message =
        json({{QStringLiteral("action"), QStringLiteral("page")},
              {QStringLiteral("html"), html},
              {QStringLiteral("url"), QStringLiteral("http://127.0.0.1/d/a.html")},
              {QStringLiteral("title"), QStringLiteral("Статья")}});
    const HostRun run = runHost(frame(message));
    ASSERT_EQ(run.answers.size(), 1);
    EXPECT_TRUE(isOk(run.answers[0]));
    EXPECT_EQ(startedWith(), QStringList{QStringLiteral("FileNameInClipboard")});

    const QString page = GetDataFolder() + QStringLiteral("/iebufer.htm");
    // For a page the buffer holds only the path of the work file, in the encoding of file names
    // and with no line end.
    EXPECT_EQ(readAll(m_buffer), QFile::encodeName(page));
    const QByteArray content = readAll(page);
    // The expected file is the page itself with one insertion. In this page the place before
    // `<meta` is directly after the opening head tag, past its attribute.
    QString expected = html;
    expected.insert(html.indexOf(QStringLiteral("<meta")),
                    QStringLiteral("<base href=\"http://127.0.0.1/d/a.html\">"));
    // The byte order mark marks the file as UTF-8, although the page's own windows-1251
    // declaration is left in the text.
    EXPECT_EQ(content, "\xEF\xBB\xBF" + expected.toUtf8());
    // The reader's page intake reads the Russian text from it.
    const std::string text = intake::pageTextForReader(content.toStdString());
    // The text comes out in code page 1251, so the words are found only if the file was read as
    // UTF-8 in spite of its declaration.
    EXPECT_NE(text.find(codepage::fromUnicode(QStringLiteral("Первая строка статьи."), 1251)),
              std::string::npos);
}

TEST(PageFile, TheBaseAddressGoesAfterTheOpeningHeadUnlessThePageHasOne) {
    // Holds an ampersand and quotation marks on purpose: put in as they are, the first quote would
    // end the `href` attribute. The expected tag below has them escaped.
    const QString url = QStringLiteral("http://h/p?a=1&b=\"2\"");
    const QString base = QStringLiteral("<base href=\"http://h/p?a=1&amp;b=&quot;2&quot;\">");
    struct Case {
        const char* name;
        // The rows cover tag names in either case and a `<header>`, which begins like `<head` but
        // must not be taken for it. With no head the base goes to the very front; an own base or
        // an empty address leaves the page unchanged.
        QString html, url, expected;
    } cases[] = {
        {"head", QStringLiteral("<html><head><title>t</title></head></html>"), url,
         QStringLiteral("<html><head>") + base + QStringLiteral("<title>t</title></head></html>")},
        {"capital head with attributes", QStringLiteral("<HTML><HEAD id=h>x"), url,
         QStringLiteral("<HTML><HEAD id=h>") + base + QStringLiteral("x")},
        {"no head (a header is none)", QStringLiteral("<body><header>x</header></body>"), url,
         base + QStringLiteral("<body><header>x</header></body>")},
        {"own base", QStringLiteral("<head><BASE href=\"/\"></head>"), url,
         QStringLiteral("<head><BASE href=\"/\"></head>")},
        {"no address", QStringLiteral("<head></head>"), QString(), QStringLiteral("<head></head>")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::pageFileContent(c.html, c.url), "\xEF\xBB\xBF" + c.expected.toUtf8())
            << c.name;
}

TEST_F(HostTest, BadRequestsGetAnErrorAnswerAndStartNothing) {
    // A valid request. The rows that use it whole fail because of a setting or the length before
    // it, not because of the message.
    const QByteArray fine = selection(QStringLiteral("текст"));
    struct Case {
        const char* name;
        QByteArray input;
        // 1 when the framing itself is broken, since the start of a next message can no longer be
        // known. 0 when a complete message was merely unacceptable: the host answers it and ends
        // normally with its input.
        int exitCode;
        // Spoils one setting after the loop has restored both. The bare name "sh" would be found
        // through the search path, yet it must be refused like a missing file.
        std::function<void()> prepare;
    } cases[] = {
        {"cut inside the message", lengthBytes(100) + fine.left(10), 1, {}},
        {"cut inside the length", lengthBytes(100).left(2), 1, {}},
        {"length over 64 MiB", lengthBytes(host::MaxMessageSize + 1) + fine, 1, {}},
        {"invalid JSON", frame("{\"action\": \"selection\", \"text\": "), 0, {}},
        {"not an object", frame("[\"selection\"]"), 0, {}},
        {"unknown action", frame(R"({"action":"delete","text":"x","url":"","title":""})"), 0, {}},
        {"missing url", frame(R"({"action":"selection","text":"x","title":""})"), 0, {}},
        {"missing html", frame(R"({"action":"page","text":"x","url":"","title":""})"), 0, {}},
        {"text not a string",
         frame(R"({"action":"selection","text":5,"url":"","title":""})"),
         0,
         {}},
        {"empty selection", frame(selection(QString())), 0, {}},
        {"no reader in the key store", frame(fine), 0, [] { WriteBrowserReaderFile({}); }},
        {"reader by a bare name", frame(fine), 0,
         [] { WriteBrowserReaderFile(QStringLiteral("sh")); }},
        {"reader missing", frame(fine), 0,
         [] { WriteBrowserReaderFile(QStringLiteral("/nonexistent/tavrinexp")); }},
        {"no buffer file in the key store", frame(fine), 0, [] { WriteBufferFileName({}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for each row, as the row before may have cleared or changed them.
        ASSERT_TRUE(WriteBrowserReaderFile(m_reader));
        ASSERT_TRUE(WriteBufferFileName(m_buffer));
        // Known content, so that a buffer touched by a refused request can be told from one left
        // alone.
        writeAll(m_buffer, "earlier content");
        if (c.prepare)
            c.prepare();
        const HostRun run = runHost(c.input);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.answersWellFramed);
        ASSERT_EQ(run.answers.size(), 1);
        EXPECT_TRUE(isError(run.answers[0]));
        EXPECT_EQ(readAll(m_buffer), "earlier content");
        // That nothing starts can only be seen by waiting, and 300 ms per row keeps the whole
        // table short.
        EXPECT_EQ(startedWith(300), std::nullopt);
    }
}

TEST_F(HostTest, TheConversationGoesOnAfterABadMessageAndEndsWithItsInput) {
    // Three frames in one input: one refused, two answered. The answers must come in the order of
    // the requests.
    const HostRun run = runHost(frame("not json") + frame(selection(QStringLiteral("два слова"))) +
                                frame(R"({"action":"labels"})"));
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.answers.size(), 3);
    EXPECT_TRUE(isError(run.answers[0]));
    EXPECT_TRUE(isOk(run.answers[1]));
    EXPECT_TRUE(isOk(run.answers[2]));
    EXPECT_EQ(readAll(m_buffer).toStdString(), marked(QStringLiteral("два слова")));
    EXPECT_EQ(startedWith(), QStringList{QStringLiteral("SelectTextInClipboard")});
}

TEST_F(HostTest, LabelsComeFromTheToolbarButtonEntry) {
    const QString key = QString::fromLatin1(browser::ToolbarButtonKey);
    // With no entry for the button the answer is exactly this object; absent labels are left out
    // and not sent empty. `value(0)` gives an empty object when there was no answer, so the
    // comparison fails without an invalid access.
    EXPECT_EQ(runHost(frame(R"({"action":"labels"})")).answers.value(0),
              QJsonObject({{QStringLiteral("ok"), true}}));

    // The eight signature bytes of a PNG and 40 bytes of filler, no image that could be decoded.
    // It is still expected as the icon, so only the beginning can be a condition.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40, 'p');
    const QString icon = m_programs.filePath(QStringLiteral("1.png"));
    // Named as a PNG but beginning like a GIF: the content decides, not the name.
    const QString notPng = m_programs.filePath(QStringLiteral("1h.png"));
    writeAll(icon, png);
    writeAll(notPng, "GIF89a");
    const KeyStore store;
    ASSERT_TRUE(store.setString(key, QStringLiteral("ButtonText"), QStringLiteral("Скорочтение")));
    ASSERT_TRUE(store.setString(key, QStringLiteral("MenuText"), QStringLiteral("Читать")));
    ASSERT_TRUE(store.setString(key, QStringLiteral("Icon"), icon));
    ASSERT_TRUE(store.setString(key, QStringLiteral("HotIcon"), notPng));
    const HostRun run = runHost(frame(R"({"action":"labels"})"));
    ASSERT_EQ(run.answers.size(), 1);
    // Compares the whole object, so a field for the rejected hot icon would make this fail.
    EXPECT_EQ(run.answers[0],
              QJsonObject({{QStringLiteral("ok"), true},
                           {QStringLiteral("buttonText"), QStringLiteral("Скорочтение")},
                           {QStringLiteral("menuText"), QStringLiteral("Читать")},
                           {QStringLiteral("icon"), QString::fromLatin1(png.toBase64())}}));
    EXPECT_EQ(startedWith(300), std::nullopt);
}

TEST(Framing, MessagesThatArriveInPiecesAreReadWhole) {
    // Payloads of 7, 0, 8 and 9 bytes, read with a limit of 8: an ordinary one, an empty one, one
    // exactly at the limit and one just over it.
    const QByteArray input =
        frame("{\"a\":1}") + frame(QByteArray()) + frame("12345678") + lengthBytes(9) + "123456789";
    qsizetype at = 0;
    int call = 0;
    const host::ReadBytes trickle = [&](char* into, std::int64_t max) -> std::int64_t {
        // Hands out at most 1, 2, 3, 1, 2... bytes per call, never more than asked for or left.
        // Even a four-byte length therefore takes several calls to arrive.
        const std::int64_t n = std::min<std::int64_t>({max, 1 + call++ % 3, input.size() - at});
        std::memcpy(into, input.constData() + at, static_cast<std::size_t>(n));
        at += n;
        return n;
    };
    using S = host::Frame::Status;
    auto f = host::readFrame(trickle, 8);
    EXPECT_EQ(f.status, S::Message);
    EXPECT_EQ(f.payload, "{\"a\":1}");
    f = host::readFrame(trickle, 8);
    // An empty payload is a message like any other, not the end of the input.
    EXPECT_EQ(f.status, S::Message);
    EXPECT_EQ(f.payload, QByteArray());
    f = host::readFrame(trickle, 8);
    EXPECT_EQ(f.status, S::Message); // exactly the limit
    EXPECT_EQ(f.payload, "12345678");
    f = host::readFrame(trickle, 8);
    EXPECT_EQ(f.status, S::TooLarge);
    // The announced length is reported even though the message was refused.
    EXPECT_EQ(f.length, 9u);
    EXPECT_EQ(at, input.size() - 9); // the refused message was not read
}

TEST(Framing, AnAnnouncedLengthCostsOnlyWhatArrives) {
    // 60 MiB announced, 3 bytes sent: truncated, and no 60 MiB buffer kept.
    const QByteArray input = lengthBytes(60u << 20) + "abc";
    qsizetype at = 0;
    const host::ReadBytes once = [&](char* into, std::int64_t max) -> std::int64_t {
        // Gives the three bytes that follow the length and then 0, which stands for the end of the
        // input.
        const std::int64_t n = std::min<std::int64_t>(max, input.size() - at);
        std::memcpy(into, input.constData() + at, static_cast<std::size_t>(n));
        at += n;
        return n;
    };
    // Uses the default limit, which 60 MiB does not exceed: the message fails because its input
    // ends, not because of its size.
    const host::Frame f = host::readFrame(once);
    EXPECT_EQ(f.status, host::Frame::Status::Truncated);
    EXPECT_TRUE(f.payload.isEmpty());
    // A negative count is a failed read, and must be told apart from the 0 that ends the input.
    const host::ReadBytes failing = [](char*, std::int64_t) -> std::int64_t { return -1; };
    EXPECT_EQ(host::readFrame(failing).status, host::Frame::Status::ReadError);
}
