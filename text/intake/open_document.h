#pragma once
// Document intake: turns a document, or text handed over by a sender, into
// the reader's text file, opens it in the reader and starts the reading panel.

#include "text/intake/intake_files.h"
#include "text/intake/pdf_text.h"
#include "text/intake/preparation_progress.h"
#include "text/intake/word_processor.h"
#include "text/read_text_file.h"

#include <QString>
#include <functional>
#include <string>

namespace tvx::intake {

// What intake needs of the reading panel.
struct ReadingPanelHooks {
    std::function<void()> StopReading;
    std::function<void()> ResetText;
    std::function<void()> StartReading;
};

enum class WebPageResult {
    Loaded,    // the page's text was written
    Cancelled, // the user closed the page dialog; nothing was written
    Failed,    // the page could not be loaded; nothing was written
};

// The windows of intake: the window code shows dialogs, tvxtool and the tests
// do without.
class IntakeUi {
public:
    virtual ~IntakeUi() = default;
    // Shown while a Unicode text is converted; null for none.
    virtual PreparationProgress* preparationWindow() { return nullptr; }
    // Loads page or address `d` and writes its text to `out` as one line
    // followed by CR LF.
    virtual WebPageResult LoadWebPageText(const QString& d, const QString& out) = 0;
    // Downloads the document at web address `d` (a text or a word-processor
    // file) into `out`, bytes as they come; by default without a window,
    // within the converterTimeoutSetting.
    virtual WebPageResult downloadDocument(const QString& d, const QString& out);
    // A document could not be read: the caption and the text of the message.
    virtual void showReadError(const QString& caption, const QString& text) = 0;
};

// Intake without windows: the page is loaded within a time limit (0: the
// converterTimeoutSetting), the message is kept for the caller.
class HeadlessIntakeUi : public IntakeUi {
public:
    explicit HeadlessIntakeUi(int pageTimeoutMs = 0) : m_pageTimeoutMs(pageTimeoutMs) {}
    WebPageResult LoadWebPageText(const QString& d, const QString& out) override;
    void showReadError(const QString& caption, const QString& text) override;
    const QString& lastError() const { return m_lastError; }

private:
    int m_pageTimeoutMs;
    QString m_lastError;
};

struct IntakeContext {
    TReadTextFile& reader;
    ReadingPanelHooks panel;
    IntakeUi& ui;
    IntakeFiles files;        // the data folder
    bool rightToLeft = false; // the RightToLeft setting
    // The converter; an empty profile folder means the data folder's
    // "temp/office-profile", a time limit of 0 the converterTimeoutSetting.
    WordProcessorOptions wordProcessor{QStringLiteral("soffice"), {}, 0};
    // The PDF text extractor; a time limit of 0 means the converterTimeoutSetting.
    PdfOptions pdf{QStringLiteral("pdftotext"), QStringLiteral("pdfinfo"), 0};
};

enum class IntakeOutcome {
    Opened, // the reader was opened (or asked to: it reports its own errors)
    // The message was shown. A document of a kind intake cannot read leaves
    // the reader and the panel as they were; a failed conversion leaves the
    // reader closed.
    Failed,
    Cancelled, // the page dialog was closed: nothing opened, nothing said
};

inline const QString ReadErrorCaption = QStringLiteral("Внимание, ошибка чтения документа!");

// Opens document `d`; the reader's text file is TextBufferFile(`x`). An error
// of the reader's own file system call while opening propagates.
// A word-processor document blocks the calling thread while it is converted,
// up to the converter's time limit (see ConvertWithWordProcessor); a web page
// is loaded through c.ui.LoadWebPageText.
IntakeOutcome OpenDocument(const QString& d, const QString& x, IntakeContext& c);

// Opens the text of the hand-over buffer file (ReadBufferFile), unchanged, as the reader's
// text for the empty suffix. Swallows every error.
void OpenHandedText(IntakeContext& c);
// The same with the buffer's text read before (a request that waited while
// the buffer may have been rewritten).
void OpenHandedText(const std::string& text, IntakeContext& c);

} // namespace tvx::intake
