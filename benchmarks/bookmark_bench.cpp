// Bookmark files of 10,000 bookmarks (lines of about 200 bytes, captions and
// texts in code page 1251), on the temporary folder's file system:
//   AddBookmark       appendBookmark: the whole file rewritten through a
//                     temporary file, flushed, renamed (goal: under 50 ms);
//   RewriteBaseline   the same bytes written by replaceFileContent alone,
//                     the least any such safe rewrite costs;
//   LoadIntoBar       a bookmark bar on the file shown: the store loaded,
//                     10,000 tabs made, laid out and painted (goal: under
//                     200 ms);
//   LoadStore         the store's LoadBookmarks alone;
//   ReadBaseline      the file's bytes read, nothing parsed.
// Run on the offscreen platform: bookmark_bench [benchmark options].

#include "controls/bookmark_file.h"
#include "controls/bookmark_store.h"
#include "controls/ui/bookmark_bar.h"
#include "controls/ui/tab_row.h"
#include "platform/codepage.h"
#include "platform/regular_file.h"
#include "platform/tick_source.h"

#include <QApplication>
#include <QDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Bookmarks = 10000;

const QString& folder() {
    static const QString path = [] {
        QString p = QDir::tempPath() + QStringLiteral("/tvx_bookmark_bench");
        QDir().mkpath(p);
        return p;
    }();
    return path;
}

tvx::BookmarkLine sample(int n) {
    const std::string text =
        tvx::codepage::fromUtf8("Предложение номер " + std::to_string(n) +
                                    ", в котором есть несколько слов, запятая и точка в конце.",
                                1251);
    return {tvx::captionOfText(text), text, n % 10 == 0 ? "a comment\nof two lines" : "",
            46377.5 + n / 1440.0, n * 120};
}

// A file of `Bookmarks` lines, made once.
const QByteArray& fileBytes() {
    static const QByteArray bytes = [] {
        QByteArray out;
        for (int n = 0; n < Bookmarks; ++n)
            out += QByteArray::fromStdString(tvx::formatBookmarkLine(sample(n))) + "\r\n";
        return out;
    }();
    return bytes;
}

QString freshFile(const char* name) {
    const QString path = folder() + QLatin1Char('/') + QString::fromLatin1(name);
    tvx::replaceFileContent(path, fileBytes());
    return path;
}

void AddBookmark(benchmark::State& state) {
    const QString path = freshFile("add.txt");
    int n = Bookmarks;
    for (auto _ : state) {
        if (!tvx::appendBookmark(path, sample(n++)))
            state.SkipWithError("appendBookmark failed");
    }
    state.counters["bytes"] = static_cast<double>(fileBytes().size());
}

void RewriteBaseline(benchmark::State& state) {
    const QString path = freshFile("rewrite.txt");
    for (auto _ : state) {
        if (!tvx::replaceFileContent(path, fileBytes()))
            state.SkipWithError("replaceFileContent failed");
    }
}

// Counts the paints of the object it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void LoadIntoBar(benchmark::State& state) {
    const QString path = freshFile("bar.txt");
    tvx::ManualTickSource ticks;
    int paintedByEvents = 0;
    for (auto _ : state) {
        tvx::TZakladkiTextFile store;
        store.setFileName(path);
        tvx::TZakladki bar(&ticks);
        PaintCounter counter;
        bar.TabStrip->installEventFilter(&counter);
        bar.setZakladkiTextFile(&store);
        bar.resize(600, 150);
        bar.show();
        QCoreApplication::processEvents(); // laid out and painted once
        paintedByEvents += counter.paints > 0 ? 1 : 0;
        if (counter.paints == 0)
            bar.TabStrip->repaint();
        if (bar.TabStrip->count() != Bookmarks || bar.TabStrip->tabRect(0).isEmpty())
            state.SkipWithError("not every bookmark has its tab");
    }
    // The share of runs whose strip the event loop painted (the rest by repaint).
    state.counters["painted_by_events"] =
        static_cast<double>(paintedByEvents) / static_cast<double>(state.iterations());
}

void LoadStore(benchmark::State& state) {
    const QString path = freshFile("store.txt");
    for (auto _ : state) {
        tvx::TZakladkiTextFile store;
        store.LoadBookmarks(path);
        benchmark::DoNotOptimize(store.BookmarkCount());
    }
}

void ReadBaseline(benchmark::State& state) {
    const QString path = freshFile("read.txt");
    for (auto _ : state) {
        const auto bytes = tvx::readRegularFile(path, 1 << 30);
        benchmark::DoNotOptimize(bytes->size());
    }
}

BENCHMARK(AddBookmark)->Unit(benchmark::kMillisecond);
BENCHMARK(RewriteBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadIntoBar)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadStore)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBaseline)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QDir(folder()).removeRecursively();
    return 0;
}
