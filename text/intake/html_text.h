#pragma once
// A web page's visible body text, as a browser's innerText gives it.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tvx::intake {

// The charset named by a Content-Type value ("text/html; charset=X"), or empty.
QByteArray charsetOfContentType(const QByteArray& contentType);

// The charset named by a <meta charset> or <meta http-equiv="Content-Type">
// in the first 1024 bytes of `page`, or empty.
QByteArray prescanMetaCharset(std::string_view page);

// The encoding to parse `page` with: a byte-order mark, else the HTTP
// header's charset, else the prescanned <meta>, else the detector's verdict,
// else windows-1251. Always a name the HTML parser knows.
QByteArray decidePageEncoding(std::string_view page, const QByteArray& contentType = {});

// What a caller on another thread sees of the taking of a page's text, and
// how it stops it.
struct PageParseControl {
    std::atomic<bool> cancel{false};    // set to stop; the text is then empty
    std::atomic<std::int64_t> total{0}; // the page's bytes, set by the caller
    std::atomic<std::int64_t> done{0};  // of them, parsed so far (about)
};

// Sets up the HTML parser's global state.
void prepareHtmlParser();

// The visible text of the page's body: no script, style or head content,
// block elements and <br> as line breaks ("\n"), whitespace collapsed as
// rendered. `encoding` is passed to the parser; the page's own hints are
// ignored.
QString pageBodyText(std::string_view page, const QByteArray& encoding);
// The same in UTF-8.
std::string pageBodyTextUtf8(std::string_view page, const QByteArray& encoding);

// The page's text for the reader: decided encoding, body text, code page
// 1251 with the closest letters, lines ending in CR LF.
// Thread-safe once prepareHtmlParser() has run (on the main thread, before
// any other thread parses); `control` may be null.
std::string pageTextForReader(std::string_view page, const QByteArray& contentType = {},
                              PageParseControl* control = nullptr);

} // namespace tvx::intake
