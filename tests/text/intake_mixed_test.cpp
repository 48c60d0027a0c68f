// A few hundred lines of mixed Russian and Latin text with signs and digits
// put through every path of intake (UTF-8 and UTF-16 text, a DOC through
// LibreOffice, a web page), read back word by word by the real reader and
// drawn by the engine on a recording surface: every word must be drawn as
// the letters it was made of, each run decoded in the code page of the
// charset it was drawn in, and no word may draw nothing.

#include "intake_test_util.h"
#include "platform/process.h"
#include "platform/recording_surface.h"
#include "presentation/engine.h"
#include "text/intake/open_document.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <vector>

namespace tvx::intake {
namespace {

using namespace test;
using Kind = RecordingSurface::Call::Kind;

// Words that have drawn wrongly: a sign or a digit after a Latin word,
// compounds across scripts, signs outside code page 1251, and plain ones.
const char* const Words[] = {
    "Файл",   "PDF",         "(смотрите", "ниже)",     "PDF-файл",   "tar-файла", "Linux",
    "«ядро»", "—",           "5",         "2024",      "v2.0",       "№5",        "e-mail:",
    "[1]",    "x86-64",      "Ёлка",      "ёж,",       "т.е.",       "C++",       "Qt-окно",
    "100%",   "\"кавычки\"", "рис.3",     "(Unicode)", "Wi-Fi-сеть", "5×3",       "м²",
    "½",      "и",           "the",       "reader.",   "–",          "ABC-код",   "код-XYZ",
};

// The mixed text: lines of 4 to 11 words, some indented, some blank.
QString mixedText(const QString& lineEnd) {
    QString text;
    unsigned k = 7;
    for (int line = 0; line < 300; ++line) {
        if (line % 7 == 6) {
            text += lineEnd;
            continue;
        }
        if (line % 5 == 0)
            text += QStringLiteral("    ");
        const int count = 4 + line % 8;
        for (int w = 0; w < count; ++w) {
            k = k * 1103515245u + 12345u;
            if (w > 0)
                text += QLatin1Char(' ');
            text += QString::fromUtf8(Words[(k >> 16) % std::size(Words)]);
        }
        text += lineEnd;
    }
    return text;
}

// The words as the reader is to show them: signs outside code page 1251 in
// their closest forms.
std::vector<QString> expectedWords() {
    QString text = mixedText(QStringLiteral("\n"));
    text.replace(QStringLiteral("×"), QStringLiteral("x"));
    text.replace(QStringLiteral("²"), QStringLiteral("2"));
    text.replace(QStringLiteral("½"), QStringLiteral("1/2"));
    std::vector<QString> words;
    for (const QString& w :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words.push_back(w);
    return words;
}

TDisplaySettings readingSettings() {
    TDisplaySettings s;
    TFontBlock f;
    f.Height = -20;
    f.Weight = 400;
    f.CharSet = 204;
    f.setFaceName("DejaVu Sans");
    s.setFont(f);
    return s;
}

// What the engine draws for a portion: each run decoded in the code page of
// the charset it is drawn in, the runs joined.
QString drawn(const std::string& portion, const TDisplaySettings& settings) {
    RecordingSurface surface(4000, 600);
    engine::Lines.Count = engine::LayoutWords(portion, surface, 4000, settings);
    surface.clear();
    engine::DrawPage(surface, 4000, 600, 30, 5, settings, 0);
    QString out;
    for (const auto& call : surface.callsOf(Kind::Draw))
        out += codepage::toUnicode(call.bytes, codepage::ofCharset(call.font.CharSet));
    return out;
}

class MixedText : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        m_files = IntakeFiles::forCurrentUser();
        ASSERT_FALSE(m_files.dataFolder.isEmpty());
    }

    // Opens `document` and checks every word the reader gives, alone and
    // in portions of three.
    void check(const QString& document) {
        HeadlessIntakeUi ui;
        TReadTextFile reader;
        IntakeContext c{reader, {}, ui, m_files, false};
        ASSERT_EQ(OpenDocument(document, QStringLiteral("p"), c), IntakeOutcome::Opened)
            << ui.lastError().toStdString();
        ASSERT_TRUE(reader.OpenedFile());
        std::vector<std::string> words;
        for (std::string word; reader.ReadWord(word);) {
            std::string bare = word;
            engine::RemoveBlanks(bare);
            if (!bare.empty())
                words.push_back(word);
        }
        const std::vector<QString> expected = expectedWords();
        const TDisplaySettings settings = readingSettings();
        ASSERT_EQ(words.size(), expected.size());
        int wrong = 0;
        for (size_t k = 0; k < words.size(); ++k) {
            // A word that draws nothing would be an empty portion.
            const QString shown = drawn(words[k], settings);
            if (shown != expected[k] && ++wrong <= 5) {
                ADD_FAILURE() << "word " << k << ": drawn \"" << shown.toStdString()
                              << "\", made from \"" << expected[k].toStdString() << "\"";
            }
        }
        EXPECT_EQ(wrong, 0);
        // Three words a portion: each begins in the charset the one before
        // ended in.
        for (size_t k = 0; k + 3 <= words.size(); k += 3) {
            const QString shown =
                drawn(words[k] + " " + words[k + 1] + " " + words[k + 2], settings);
            ASSERT_EQ(shown, expected[k] + expected[k + 1] + expected[k + 2]) << "portion " << k;
        }
    }

    QTemporaryDir m_dir;
    IntakeFiles m_files;
};

TEST_F(MixedText, Utf8Text) {
    const QString name = m_dir.filePath(QStringLiteral("mixed.txt"));
    writeAll(name, mixedText(QStringLiteral("\n")).toUtf8().toStdString());
    check(name);
}

TEST_F(MixedText, Utf16Text) {
    const QString name = m_dir.filePath(QStringLiteral("mixed16.txt"));
    const QString text = mixedText(QStringLiteral("\r\n"));
    writeAll(name, "\xFF\xFE" +
                       utf16le(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                   static_cast<size_t>(text.size()))));
    check(name);
}

TEST_F(MixedText, WebPage) {
    QString body;
    for (const QString& line : mixedText(QStringLiteral("\n")).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            body += QStringLiteral("<p>") + line.toHtmlEscaped() + QStringLiteral("</p>\n");
    }
    const QString name = m_dir.filePath(QStringLiteral("mixed.htm"));
    writeAll(name, (QStringLiteral("<html><head><meta charset=utf-8></head><body>\n") + body +
                    QStringLiteral("</body></html>"))
                       .toUtf8()
                       .toStdString());
    check(name);
}

TEST_F(MixedText, WordProcessorDocument) {
    if (findProgram(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    // The DOC is made by LibreOffice from the UTF-8 text.
    const QString source = m_dir.filePath(QStringLiteral("mixed.txt"));
    writeAll(source, mixedText(QStringLiteral("\n")).toUtf8().toStdString());
    QProcess office;
    office.start(QStringLiteral("soffice"), {QStringLiteral("--headless"),
                                             QStringLiteral("-env:UserInstallation=file://") +
                                                 m_dir.filePath(QStringLiteral("profile")),
                                             QStringLiteral("--infilter=Text (encoded):UTF8,LF,,"),
                                             QStringLiteral("--convert-to"), QStringLiteral("doc"),
                                             QStringLiteral("--outdir"), m_dir.path(), source});
    ASSERT_TRUE(office.waitForFinished(120000));
    const QString doc = m_dir.filePath(QStringLiteral("mixed.doc"));
    ASSERT_TRUE(QFile::exists(doc));
    check(doc);
}

} // namespace
} // namespace tvx::intake
