#pragma once
// The readers of books and papers (EPUB, FB2, PDF, compressed text), the web
// page loader with its HTML extraction, and the charset detector live in a
// module of their own, TvxIntake.so beside the programs (the page loader in
// TvxPages.so beside it, see PagesModuleEntries). It is loaded the first time
// a document needs it, so the libraries only they use (XML, ZIP, compressed
// streams, the network, the detector) cost nothing at start-up.
// Once loaded it stays loaded until the process ends.

#include "text/intake/book_intake.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tvx::intake {

inline constexpr char IntakeModuleFileName[] = "TvxIntake.so";
// The module's one entry: `const IntakeModuleEntries* tvxIntakeEntries()`.
inline constexpr char IntakeModuleEntryName[] = "tvxIntakeEntries";

// One page load of the module; WebPageLoader is the programs' face of it.
class PageLoadWork {
public:
    // Called from the event loop of the thread that made the work, never from
    // inside start() or abort().
    struct Events {
        std::function<void(qint64 received, qint64 total)> progress;
        std::function<void(qint64 done, qint64 total)> parsing;
        std::function<void(bool ok)> finished;
    };
    virtual ~PageLoadWork() = default;
    virtual void start(const QString& d, int timeoutMs, bool rawDownload) = 0;
    virtual void abort() = 0;
    virtual const std::string& text() const = 0;
};

// What the module gives. Program and module come from one build: `size`
// and `version` tell a module of another build, which is not used.
struct IntakeModuleEntries {
    std::uint32_t size = sizeof(IntakeModuleEntries);
    std::uint32_t version = 1;
    BookResult (*convertBook)(DocumentKind kind, const QString& d, const IntakeFiles& files,
                              const BookOptions& options, PreparationProgress* window) = nullptr;
    // The detector's charset name for `bytes` (upper case; empty: none).
    QByteArray (*detectCharset)(std::string_view bytes) = nullptr;
    std::unique_ptr<PageLoadWork> (*newPageLoad)(PageLoadWork::Events events) = nullptr;
};

// The web page reader, with the network library only it needs, is a module
// of its own beside TvxIntake.so, which loads it the first time a page is
// read (a book does not pay for that library's loading).
inline constexpr char PagesModuleFileName[] = "TvxPages.so";
// Its one entry: `const PagesModuleEntries* tvxPagesEntries()`.
inline constexpr char PagesModuleEntryName[] = "tvxPagesEntries";

struct PagesModuleEntries {
    std::uint32_t size = sizeof(PagesModuleEntries);
    std::uint32_t version = 1;
    std::unique_ptr<PageLoadWork> (*newPageLoad)(PageLoadWork::Events events) = nullptr;
};

// The module's entries, loaded on the first call (any thread); null when the
// module cannot be loaded, and intakeModuleError() then says why.
const IntakeModuleEntries* intakeModule();
QString intakeModuleError();

// The folder to load the module from; until it is set, the running
// program's folder. Only a call before the first intakeModule() counts.
void setIntakeModuleFolder(const QString& folder);

// Uses `entries` (linked into the program) instead of loading the module;
// for programs that carry the readers themselves (the fuzz targets).
void useLinkedIntakeModule(const IntakeModuleEntries* entries);

} // namespace tvx::intake
