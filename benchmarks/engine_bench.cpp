// One full redraw of a three-word Cyrillic portion on a 1920x1080 image: the
// engine through PainterSurface (fill, LayoutWords, DrawPage) against a bare
// QPainter that fills and draws the same three words with one QFont.

#include "platform/codepage.h"
#include "platform/font.h"
#include "platform/painter_surface.h"
#include "presentation/engine.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
constexpr int Vhag = 60;
constexpr int Hhag = 20;
constexpr std::uint32_t Back = 0x00FFFFFF;
constexpr std::uint32_t Ink = 0x00000000;

const char* const WordsUtf8 = "Быстрое чтение текста";

tvx::TDisplaySettings benchSettings() {
    tvx::TDisplaySettings s;
    tvx::TFontBlock f;
    f.Height = -48;
    f.Weight = 400;
    f.CharSet = 204;
    f.setFaceName("DejaVu Sans");
    s.setFont(f);
    s.setVertAlign(1);
    s.setHorzAlign(1);
    s.setTextColor(Ink);
    s.setBackColor(Back);
    return s;
}

enum class Fill { Yes, No };

void redrawWithEngine(tvx::PainterSurface& surface, const std::string& text,
                      const tvx::TDisplaySettings& settings, Fill fill = Fill::Yes) {
    if (fill == Fill::Yes)
        surface.fillRect(0, 0, W, H, Back);
    tvx::engine::LayoutWords(text, surface, W, settings);
    tvx::engine::DrawPage(surface, W, H, Vhag, Hhag, settings, 0);
}

// The baseline's word positions: the same centred row the engine draws.
struct Placed {
    QString text;
    QPoint at;
};

std::vector<Placed> placeWords(const QFont& font) {
    const QFontMetrics fm(font);
    const QStringList words = QString::fromUtf8(WordsUtf8).split(QLatin1Char(' '));
    int used = 0;
    for (const QString& w : words)
        used += fm.horizontalAdvance(w) + Hhag;
    int x = (W - used + Hhag) / 2;
    const int y = (H - Vhag + (Vhag - fm.height())) / 2 + fm.ascent();
    std::vector<Placed> out;
    for (const QString& w : words) {
        out.push_back({w, QPoint(x, y)});
        x += fm.horizontalAdvance(w) + Hhag;
    }
    return out;
}

void BM_EngineRedraw(benchmark::State& state) {
    const auto settings = benchSettings();
    const std::string text = tvx::codepage::fromUtf8(WordsUtf8, 1251);
    QImage image(W, H, QImage::Format_RGB32);
    tvx::PainterSurface surface(image);
    for (auto _ : state) {
        redrawWithEngine(surface, text, settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EngineRedraw)->Unit(benchmark::kMicrosecond);

void BM_BaselineRedraw(benchmark::State& state) {
    const QFont font = tvx::qfontFromBlock(benchSettings().Font());
    const auto words = placeWords(font);
    QImage image(W, H, QImage::Format_RGB32);
    QPainter painter(&image);
    for (auto _ : state) {
        painter.fillRect(QRect(0, 0, W, H), QColor(255, 255, 255));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0));
        for (const Placed& w : words)
            painter.drawText(w.at, w.text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineRedraw)->Unit(benchmark::kMicrosecond);

// The same pair with the painter begun for every redraw, as a panel that
// paints its off-screen image anew each time would do.
void BM_EngineRedrawNewPainter(benchmark::State& state) {
    const auto settings = benchSettings();
    const std::string text = tvx::codepage::fromUtf8(WordsUtf8, 1251);
    QImage image(W, H, QImage::Format_RGB32);
    for (auto _ : state) {
        tvx::PainterSurface surface(image);
        redrawWithEngine(surface, text, settings);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EngineRedrawNewPainter)->Unit(benchmark::kMicrosecond);

void BM_BaselineRedrawNewPainter(benchmark::State& state) {
    const QFont font = tvx::qfontFromBlock(benchSettings().Font());
    const auto words = placeWords(font);
    QImage image(W, H, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(QRect(0, 0, W, H), QColor(255, 255, 255));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0));
        for (const Placed& w : words)
            painter.drawText(w.at, w.text);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BaselineRedrawNewPainter)->Unit(benchmark::kMicrosecond);

// Both redraws in turn on the same image, timed separately, so that the
// load of a shared machine falls on both alike; reports the mean time of
// each and their ratio (engine / baseline). Without the fill of the whole
// image (most of both sides' time) the ratio is that of the text path alone:
// layout, fonts, decoding and drawing the words.
void redrawRatio(benchmark::State& state, Fill fill) {
    using Clock = std::chrono::steady_clock;
    const auto settings = benchSettings();
    const std::string text = tvx::codepage::fromUtf8(WordsUtf8, 1251);
    const QFont font = tvx::qfontFromBlock(settings.Font());
    const auto words = placeWords(font);
    QImage engineImage(W, H, QImage::Format_RGB32);
    QImage baseImage(W, H, QImage::Format_RGB32);
    engineImage.fill(Qt::white);
    baseImage.fill(Qt::white);
    tvx::PainterSurface surface(engineImage);
    QPainter painter(&baseImage);
    Clock::duration engineTime{};
    Clock::duration baseTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        redrawWithEngine(surface, text, settings, fill);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        if (fill == Fill::Yes)
            painter.fillRect(QRect(0, 0, W, H), QColor(255, 255, 255));
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0));
        for (const Placed& w : words)
            painter.drawText(w.at, w.text);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        engineTime += t1 - t0;
        baseTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const auto us = [n](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / n;
    };
    state.counters["engine_us"] = us(engineTime);
    state.counters["baseline_us"] = us(baseTime);
    state.counters["ratio"] = us(engineTime) / us(baseTime);
}

void BM_RedrawRatio(benchmark::State& state) {
    redrawRatio(state, Fill::Yes);
}
BENCHMARK(BM_RedrawRatio)->Unit(benchmark::kMicrosecond);

void BM_RedrawRatioTextOnly(benchmark::State& state) {
    redrawRatio(state, Fill::No);
}
BENCHMARK(BM_RedrawRatioTextOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv); // fonts need it (offscreen platform)
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
