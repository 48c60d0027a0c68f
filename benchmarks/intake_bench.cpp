// UnicodeToMarkedText over 50 MB of UTF-16 text in memory (Russian with Latin
// words, punctuation and line breaks), reported as bytes of input per second;
// and NormalizeTextFile, file to file, on the text named by TVX_BENCH_TEXT
// (intake_bench.sh sets it), without the start-up of a program; and the
// plain-text intake of that file into the reader's file, in the two steps
// (conversion, then normalisation) and in one pass; and the marking alone
// of that file's text (UTF-8), from its bytes and from its UTF-16 units.

#include "text/intake/line_steps.h"
#include "text/intake/marked_text.h"
#include "text/intake/plain_text.h"

#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <string>

namespace {

std::u16string sampleUnits(size_t bytes) {
    const std::u16string words[] = {u"Быстрое", u"чтение", u"текста,", u"reading",
                                    u"speed",   u"—",      u"это",     u"навык.",
                                    u"Ёлка",    u"(test)", u"2024",    u"«слово»"};
    std::u16string text(1, tvx::intake::ByteOrderMark);
    size_t k = 0;
    while (text.size() * 2 < bytes) {
        text += words[(k * 7 + k / 3) % std::size(words)];
        text += (++k % 13 == 0) ? u"\r\n" : u" ";
    }
    return text;
}

void BM_UnicodeToMarkedText(benchmark::State& state) {
    static const std::u16string units = sampleUnits(50u << 20);
    for (auto _ : state) {
        std::string s;
        tvx::intake::UnicodeToMarkedText(units, s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(units.size() * 2));
}
BENCHMARK(BM_UnicodeToMarkedText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_NormalizeTextFile(benchmark::State& state) {
    const QString in = qEnvironmentVariable("TVX_BENCH_TEXT");
    if (in.isEmpty() || !QFileInfo::exists(in)) {
        state.SkipWithError("TVX_BENCH_TEXT names no file");
        return;
    }
    const QString out = in + QStringLiteral(".normalized");
    for (auto _ : state)
        benchmark::DoNotOptimize(tvx::intake::NormalizeTextFile(in, out));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(in).size());
}
BENCHMARK(BM_NormalizeTextFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The plain-text intake of TVX_BENCH_TEXT into the reader's file: in two
// steps through the converted file (`onePass` false) or in one pass.
void plainTextIntake(benchmark::State& state, bool onePass) {
    const QString in = qEnvironmentVariable("TVX_BENCH_TEXT");
    if (in.isEmpty() || !QFileInfo::exists(in)) {
        state.SkipWithError("TVX_BENCH_TEXT names no file");
        return;
    }
    const QString converted = in + QStringLiteral(".converted");
    const QString out = in + QStringLiteral(".reader");
    for (auto _ : state) {
        if (onePass) {
            benchmark::DoNotOptimize(tvx::intake::normalizePlainText(in, out));
        } else {
            const QString source = tvx::intake::preparePlainText(in, converted);
            benchmark::DoNotOptimize(!source.isEmpty() &&
                                     tvx::intake::NormalizeTextFile(source, out));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * QFileInfo(in).size());
}
void BM_PlainTextInTwoSteps(benchmark::State& state) {
    plainTextIntake(state, false);
}
void BM_PlainTextInOnePass(benchmark::State& state) {
    plainTextIntake(state, true);
}
BENCHMARK(BM_PlainTextInTwoSteps)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainTextInOnePass)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Marking alone, in memory: the text of TVX_BENCH_TEXT (UTF-8) from its
// bytes as they are decoded, and from its UTF-16 units.
bool benchText(benchmark::State& state, QByteArray& bytes) {
    QFile file(qEnvironmentVariable("TVX_BENCH_TEXT"));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("TVX_BENCH_TEXT names no file");
        return false;
    }
    bytes = file.readAll();
    return true;
}
bool appendBytes(void* target, const char* bytes, size_t size) {
    static_cast<std::string*>(target)->append(bytes, size);
    return true;
}
void BM_MarkUtf8(benchmark::State& state) {
    QByteArray bytes;
    if (!benchText(state, bytes))
        return;
    std::string s;
    for (auto _ : state) {
        s.clear();
        tvx::intake::UnicodeMarker marker(&s, &appendBytes);
        marker.writeUtf8(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        marker.finish();
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}
BENCHMARK(BM_MarkUtf8)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_MarkUtf16(benchmark::State& state) {
    QByteArray bytes;
    if (!benchText(state, bytes))
        return;
    const QString text = QString::fromUtf8(bytes);
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<size_t>(text.size()));
    std::string s;
    for (auto _ : state) {
        s.clear();
        tvx::intake::markUnicodeText(units, s);
        benchmark::DoNotOptimize(s.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_MarkUtf16)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
