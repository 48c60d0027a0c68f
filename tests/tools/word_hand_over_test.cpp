// The Writer add-in's hand-over: the buffer file and the reader's start, by
// the library and by the helper program WordToTvx, with a reader stand-in
// that records how it was started.

#include "common/data_folders.h"
#include "common/product_key.h"
#include "tests/setup/qt_printers.h"
#include "text/intake/marked_text.h"
#include "tools/hand_over_sender/hand_over_sender.h"
#include "tools/word_addin/word_hand_over.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace tvx::word {
namespace {

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening for writing empties an existing file, and the bytes are on file once the function
// returns. A failed ASSERT leaves only this function; the calling test goes on.
void writeAll(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// What the intake's file conversion gives for `units`, without its line end.
QByteArray intakeConversion(std::u16string_view units) {
    const QString in = QDir::tempPath() + QStringLiteral("/units.txt");
    const QString out = QDir::tempPath() + QStringLiteral("/marked.txt");
    // The file starts with the UTF-16 little-endian mark FF FE, and each unit follows low byte
    // first: U+0414 is written as 14 04.
    QByteArray bytes("\xFF\xFE");
    for (const char16_t u : units)
        bytes.append(static_cast<char>(u & 0xFF)).append(static_cast<char>(u >> 8));
    writeAll(in, bytes);
    EXPECT_TRUE(intake::ConvertUnicodeFile(in, out));
    QByteArray marked = readAll(out);
    EXPECT_TRUE(marked.endsWith("\r\n"));
    marked.chop(2);
    return marked;
}

class WordHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = QDir::tempPath() + QStringLiteral("/prog");
        ASSERT_TRUE(QDir().mkpath(m_program));
        m_reader = m_program + QStringLiteral("/tavrinexp");
        // QFile::copy does not overwrite, so the temporary folder must not still hold a reader
        // from an earlier test.
        ASSERT_TRUE(QFile::copy(QStringLiteral(TVX_WORD_READER_STANDIN), m_reader));
        m_buffer = GetDataFolder() + QStringLiteral("/bufer.dat");
        ASSERT_TRUE(WriteWordReaderFile(m_reader));
        ASSERT_TRUE(WriteBufferFileName(m_buffer));
    }

    // The stand-in's record once it holds `lines` starts (empty after 10 s).
    QByteArray started(int lines = 1) const {
        QElapsedTimer clock;
        clock.start();
        // The reader runs as a process of its own, so its record may appear some time after the
        // hand-over has returned. Its newlines are counted, one for each argument.
        while (clock.elapsed() < 10000) {
            QByteArray log = readAll(m_program + QStringLiteral("/started.txt"));
            if (log.count('\n') >= lines)
                return log;
            QThread::msleep(20);
        }
        return {};
    }
    bool nothingStarted() const {
        QThread::msleep(200); // a start that was made has shown by now
        return !QFile::exists(m_program + QStringLiteral("/started.txt"));
    }

    QString m_program, m_reader, m_buffer;
};

TEST_F(WordHandOver, TextHandedAsTheIntakeConvertsIt) {
    // Mixes Cyrillic, typographic signs, Latin, Hebrew and a line break, so that one comparison
    // covers changes of script and of line.
    const std::u16string text = u"Ёжик и «ёлка» — English שלום\nвторая строка";
    std::u16string withZero = text;
    // The zero goes in after the four letters of the first word. The buffer is compared with the
    // conversion of the text without it, so the hand-over has to drop it.
    withZero.insert(4, 1, u'\0'); // would cut the reader's buffer read short
    const HandOverResult result = handText(withZero);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readAll(m_buffer), intakeConversion(text));
    // The sender builds the marked text by its own function, which must agree with the intake byte
    // for byte.
    EXPECT_EQ(sender::markedSelection(text), intakeConversion(text).toStdString());
    EXPECT_EQ(started(), QByteArray("SelectTextInClipboard\n"));
}

TEST_F(WordHandOver, RefusalsWriteAndStartNothing) {
    const QString plainFile = m_program + QStringLiteral("/not-a-program");
    writeAll(plainFile, "text");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::u16string text;
        const char* message; // the start of the message
    };
    // Each case spoils one thing that was set up correctly. The last text is built with its
    // length, 2, because a string made from the literal alone would stop at the first zero and be
    // empty.
    const Case cases[] = {
        {"no reader in the key", [] { WriteWordReaderFile({}); }, u"текст", "Программа Tavrinex"},
        {"a bare reader name", [] { WriteWordReaderFile(QStringLiteral("tavrinexp")); }, u"текст",
         "Программа Tavrinex"},
        {"a reader that does not run", [&] { WriteWordReaderFile(plainFile); }, u"текст",
         "Программа Tavrinex"},
        {"no buffer file in the key", [] { WriteBufferFileName({}); }, u"текст",
         "Не указан файл буфера"},
        {"a buffer file that cannot be written",
         [] { WriteBufferFileName(QDir::tempPath() + QStringLiteral("/no-folder/bufer.dat")); },
         u"текст", "Не удалось записать файл"},
        {"nothing the reader can show", [] {}, std::u16string(u"\0\0", 2), "Нет текста для чтения"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Known bytes are put in the buffer first, so that any write by a refused hand-over shows.
        // The settings are then restored, so that a case does not inherit the fault of the one
        // before.
        writeAll(m_buffer, "earlier");
        ASSERT_TRUE(WriteWordReaderFile(m_reader));
        ASSERT_TRUE(WriteBufferFileName(m_buffer));
        c.arrange();
        const HandOverResult result = handText(c.text);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.message)))
            << result.error.toStdString();
        EXPECT_EQ(readAll(m_buffer), QByteArray("earlier"));
    }
    // One look after the loop covers all the cases, since a start in any of them would have left
    // the record.
    EXPECT_TRUE(nothingStarted());
}

TEST_F(WordHandOver, DocumentHandedByItsName) {
    const QString missing = GetDataFolder() + QStringLiteral("/wdbufer.doc");
    EXPECT_FALSE(handDocument(missing).ok);
    EXPECT_FALSE(handDocument(QStringLiteral("wdbufer.odt")).ok); // not a full name
    // The fixture sets only the buffer's name and does not create the file, so its absence shows
    // that neither refusal wrote to it.
    EXPECT_FALSE(QFile::exists(m_buffer));

    const QString copy = workFileName(QStringLiteral(".odt"));
    writeAll(copy, "PK");
    const HandOverResult result = handDocument(copy);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The buffer holds the bare name in the file system's encoding, with no line end after it.
    EXPECT_EQ(readAll(m_buffer), QFile::encodeName(copy));
    EXPECT_EQ(started(), QByteArray("FileNameInClipboard\n"));
}

TEST_F(WordHandOver, WorkFileNames) {
    const QString data = GetDataFolder();
    // The suffix is appended as given: capitals stay capitals, and a digit is accepted.
    for (const char* s : {".odt", ".docx", ".RTF", ".html", ".x1"})
        EXPECT_EQ(workFileName(QString::fromUtf8(s)),
                  data + QStringLiteral("/wdbufer") + QString::fromUtf8(s))
            << s;
    // Refused suffixes give an empty name. Among them are slashes, which could lead out of the
    // data folder, a Cyrillic letter that looks like a Latin one, and ten characters after the
    // dot.
    for (const char* s :
         {"", ".", "odt", "/../odt", "./../x", ".o t", ".оdt", ".toolong123", ".odt/", ".odt\n"})
        EXPECT_EQ(workFileName(QString::fromUtf8(s)), QString()) << s;
}

// The helper program as the add-in runs it.
struct HelperRun {
    int status = -1;
    QByteArray out, err;
};

HelperRun helper(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(TVX_WORD_TO_TVX), arguments);
    p.write(input);
    // Closing the channel gives the helper the end of its input; without it, a helper reading to
    // the end would wait on and use up the 30 s.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST_F(WordHandOver, HelperProgram) {
    // UTF-16LE on its input; a trailing odd byte is no unit.
    const HelperRun text =
        helper({QStringLiteral("--text")}, QByteArray("\x14\x04\x30\x04 \x00W\x00!", 9));
    EXPECT_EQ(text.status, 0) << text.err.toStdString();
    // The nine bytes make four units, 0414, 0430, 0020 and 0057, and the ninth byte, "!", is left
    // over and dropped.
    EXPECT_EQ(readAll(m_buffer), intakeConversion(u"Да W"));
    EXPECT_EQ(started(), QByteArray("SelectTextInClipboard\n"));

    const HelperRun name = helper({QStringLiteral("--work-file"), QStringLiteral(".docx")});
    EXPECT_EQ(name.status, 0);
    EXPECT_EQ(name.out, QFile::encodeName(GetDataFolder() + QStringLiteral("/wdbufer.docx\n")));

    // The helper reads the settings in its own process, so clearing the reader here makes the next
    // run refuse with status 1 and the message on its error output.
    WriteWordReaderFile({});
    const HelperRun refused = helper({QStringLiteral("--text")}, QByteArray("a\0", 2));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.startsWith("Программа Tavrinex для чтения"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.endsWith("\n"));

    // The reader setting is still empty here, so status 2 for "--text x" shows that the arguments
    // are judged before the reader is looked for.
    for (const QStringList& bad :
         {QStringList(), QStringList{QStringLiteral("--text"), QStringLiteral("x")},
          QStringList{QStringLiteral("--work-file"), QStringLiteral("/x")},
          QStringList{QStringLiteral("--document")}})
        EXPECT_EQ(helper(bad).status, 2) << bad.join(QLatin1Char(' ')).toStdString();
}

} // namespace
} // namespace tvx::word
