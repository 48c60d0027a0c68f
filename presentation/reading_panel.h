#pragma once
// The reading panel's logic: it pulls words (or characters) from the text
// reader, groups them into portions, paces each portion by the settings and
// draws it through the layout engine, in the six movement modes. No widget
// code: the panel widget (presentation/ui/video_panel.h) supplies the view,
// `tvxtool simulate` and the tests a recording surface.
//
// Three timers run on the tick source given to the constructor, created in
// this order, so that in one tick the fetch step runs before the pace step
// and the pace step before the blank step:
//   fetch (1 ms, always on), pace (`Interval` ms, on while reading),
//   blank (1 ms, on during the blank pause).
// Times of the pacing rule are in units of which one pace tick counts 10.
//
// Every step does bounded work, whatever the settings record holds:
// - once the reader has reported the end of the text the panel asks it no
//   more (each further fetch step goes on as if it had said the end again)
//   until reading is started anew (StartReading, TimeTest true) or the text
//   is reset (ResetText);
// - a running-line step takes at most as many characters as the panel is
//   wide in pixels, however large CharCount is;
// - a line of modes 1 to 3 counts as full once it holds a byte per pixel of
//   the panel's width, the running line once it holds six (a marker and a
//   character per pixel), even when they measure narrower;
// - the portion being assembled keeps only the characters a portion can hold.
// User-interface thread only; the engine's module tables are shared, so a
// program has one panel.

#include "platform/surface.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "settings/display_settings.h"
#include "settings/reading_modes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace tvx {

class KeepAwake;
class TVideoPanelLogic;

using TColor = std::uint32_t; // 0x00BBGGRR

// AddToPortion's last argument.
inline constexpr bool TextAtEnd = true;
inline constexpr bool BeforeTextEnd = false;

using TOnSetColor = std::function<void(TVideoPanelLogic& sender, TColor colorPanel,
                                       TColor colorLine, bool visibleLine)>;
using TOnLTWHPosition = std::function<void(TVideoPanelLogic& sender, int leftValue, int topValue,
                                           int rightValue, int bottomValue)>;

// What the panel asks of its text reader (TReadTextFile has these members).
class PanelReader {
public:
    virtual ~PanelReader() = default;
    virtual bool ReadWord(std::string& word) = 0;
    virtual bool ReadChunk(std::string& chunk, int& count) = 0;
    virtual void SetCharset(std::uint8_t charset) = 0;
    virtual bool FileOpened() const = 0;
    virtual void setTimerIndicatorEnabled(bool on) = 0;
};

// The link to a reader of any class with those members; the panel keeps one.
template <class Reader> class PanelReaderOf final : public PanelReader {
public:
    explicit PanelReaderOf(Reader& reader) : m_reader(reader) {}
    bool ReadWord(std::string& word) override { return m_reader.ReadWord(word); }
    bool ReadChunk(std::string& chunk, int& count) override {
        return m_reader.ReadChunk(chunk, count);
    }
    void SetCharset(std::uint8_t charset) override { m_reader.SetCharset(charset); }
    bool FileOpened() const override { return m_reader.FileOpened(); }
    void setTimerIndicatorEnabled(bool on) override { m_reader.setTimerIndicatorEnabled(on); }
    Reader& reader() const { return m_reader; }

private:
    Reader& m_reader;
};

// Where the panel draws: the off-screen surface and the window it is copied to.
class PanelView {
public:
    virtual ~PanelView() = default;
    virtual Surface& offscreen() = 0;
    // The panel's outer size (W and H of the drawing pass).
    virtual int panelWidth() const = 0;
    virtual int panelHeight() const = 0;
    // Border width B: the drawing area is (W - 2B) x (H - 2B) at (B, B).
    virtual int borderWidth() const = 0;
    // Copies width x height pixels at (0, 0) of the off-screen surface to the
    // window at (B, B); called once at the end of every drawing pass.
    virtual void present(int width, int height) = 0;
};

// A view without a window (tvxtool, tests, benchmarks): a surface of its own
// and a panel size; presenting only counts the copies.
class SurfacePanelView final : public PanelView {
public:
    SurfacePanelView(Surface& surface, int width, int height, int border = 1)
        : m_surface(surface), m_width(width), m_height(height), m_border(border) {}
    Surface& offscreen() override { return m_surface; }
    int panelWidth() const override { return m_width; }
    int panelHeight() const override { return m_height; }
    int borderWidth() const override { return m_border; }
    void present(int, int) override { ++m_presents; }
    void setSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    long long presents() const { return m_presents; }

private:
    Surface& m_surface;
    int m_width;
    int m_height;
    int m_border;
    long long m_presents = 0;
};

// Observers of the reading loop, for `tvxtool simulate` and the tests.
struct PanelTrace {
    // A pace step has redrawn (or found its drawing pass would draw just
    // what the last one drew, and left the panel as it is); `portion` is the
    // portion text.
    std::function<void(const std::string& portion)> paceRedraw;
    // A portion's showing time is complete.
    std::function<void()> portionDone;
    // The blank timer was switched on (true) or off (false).
    std::function<void(bool on)> blankSwitched;
    // The reader gave false (end of the text) to a fetch step.
    std::function<void()> readerEnded;
};

class TVideoPanelLogic {
public:
    static constexpr int PortionBufferSize = engine::PortionCapacity + 1; // 10006 bytes

    // `power` (may be null) is made while reading runs; it must outlive the panel.
    TVideoPanelLogic(TickSource& ticks, PanelView& view, KeepAwake* power = nullptr);
    ~TVideoPanelLogic();
    TVideoPanelLogic(const TVideoPanelLogic&) = delete;
    TVideoPanelLogic& operator=(const TVideoPanelLogic&) = delete;

    // Operations.
    void ApplySettings();
    void ApplyCharset(std::uint8_t charset);
    void RedrawCurrent();
    void ShowText(const std::string& text);
    void ResetText();
    void StartReading();
    void StopReading();
    bool TimeTest() const;
    void setTimeTest(bool on);
    // The drawing pass for MovementMode `mode` (MoveStaticPage included).
    void Redraw(int mode);

    // The steps the timers run; public for tests and benchmarks.
    void FetchStep();
    void PaceStep();
    void BlankStep();
    // `mode` a MovementMode, `atEnd` TextAtEnd when no word follows.
    bool AddToPortion(const std::string& word, int n, int mode, bool atEnd);
    bool ShowTimeElapsed();
    // How many of the coming ticks the panel's three steps spend without
    // drawing or asking the reader (they only count, time the standing
    // portion and record its words), as far as the present state tells:
    // what its timers give the tick source as deferrable. At most
    // QuietTickLimit.
    std::int64_t quietTicks() const;
    static constexpr std::int64_t QuietTickLimit = 1 << 16;

    // Properties.
    QObject* ParentPanel() const { return m_parentPanel; }
    void setParentPanel(QObject* panel) { m_parentPanel = panel; }
    int LeftPosition() const { return m_leftPosition; }
    int TopPosition() const { return m_topPosition; }
    int RightPosition() const { return m_rightPosition; }
    int BottomPosition() const { return m_bottomPosition; }
    void setLeftPosition(int value);
    void setTopPosition(int value);
    void setRightPosition(int value);
    void setBottomPosition(int value);
    TColor ColorPanel() const { return m_colorPanel; }
    void setColorPanel(TColor color);
    TColor ColorLine() const { return m_colorLine; }
    void setColorLine(TColor color);
    bool VisibleLine() const { return m_visibleLine; }
    void setVisibleLine(bool visible);
    int Interval() const { return m_paceTimer.interval(); }
    void setInterval(int milliseconds) { m_paceTimer.setInterval(milliseconds); }
    int Vhag() const { return m_vhag; }
    void setVhag(int pixels);
    int Hhag() const { return m_hhag; }
    void setHhag(int pixels);
    bool WindowsFocuse() const { return m_windowsFocuse; }
    void setWindowsFocuse(bool focused) { m_windowsFocuse = focused; }

    // The text reader (none by default). The panel keeps a link, not the reader.
    template <class Reader> void setReadTextFile(Reader* reader) {
        if (reader)
            m_reader = std::make_unique<PanelReaderOf<Reader>>(*reader);
        else
            m_reader.reset();
    }
    void setReadTextFile(std::nullptr_t) { m_reader.reset(); }
    // The reader, when one of class Reader is set.
    template <class Reader> Reader* ReadTextFile() const {
        auto* link = dynamic_cast<PanelReaderOf<Reader>*>(m_reader.get());
        return link ? &link->reader() : nullptr;
    }
    bool hasReadTextFile() const { return m_reader != nullptr; }

    TOnSetColor OnSetColor;
    TOnLTWHPosition OnLTWHPosition;

    void setTrace(PanelTrace trace) { m_trace = std::move(trace); }

    // State, for the widget, the tests and diagnostics.
    const std::array<char, PortionBufferSize>& PortionBuffer() const { return m_portionBuffer; }
    const std::array<char, PortionBufferSize>& CompletedBuffer() const { return m_completedBuffer; }
    // The text of PortionBuffer up to its first zero byte.
    std::string portionText() const;
    const std::string& Accumulator() const { return m_accumulator; }
    std::int32_t WordCounter() const { return m_wordCounter; }
    std::int32_t CharCounter() const { return m_charCounter; }
    std::int32_t TickCounter() const { return m_tickCounter; }
    std::int32_t BlankCounter() const { return m_blankCounter; }
    bool PortionReady() const { return m_portionReady; }
    const std::string& TickerText() const { return m_tickerText; }
    bool TickerFull() const { return m_tickerFull; }
    bool paceTimerEnabled() const { return m_paceTimer.enabled(); }
    bool blankTimerEnabled() const { return m_blankTimer.enabled(); }
    bool fetchTimerEnabled() const { return m_fetchTimer.enabled(); }
    // The reader has reported the end and is not asked until reading starts anew.
    bool readerEnded() const { return m_readerEnded; }
    // The most characters one running-line step takes; the most bytes a line
    // of modes 1 to 3 and the running line hold before they count as full.
    int tickerCharsPerStep() const;
    std::size_t lineByteLimit() const;
    std::size_t tickerByteLimit() const;

private:
    void completePortion();
    void fetchLines(int mode); // modes 1 and 2
    void fetchPageLines();     // mode 3
    void fetchWordRow();       // mode 4
    void fetchTicker();        // mode 5
    bool readWord(std::string& word);
    bool readChunk(std::string& chunk, int& count);
    void readerAtEnd();
    void setBlankTimer(bool on);
    void raiseSetColor();
    void raisePosition();
    void makePowerRequest();
    void withdrawPowerRequest();
    // Whether a drawing pass for `mode` now would take the inputs the last
    // one took; noting them (at the start of every pass).
    bool sameInputsAsLastPass(int mode) const;
    void noteLastPass(int mode);
    // The units a portion `p` needs before its time is complete.
    long long showThreshold(const std::string& p) const;

    PanelView& m_view;
    KeepAwake* m_power;
    std::unique_ptr<PanelReader> m_reader;
    QObject* m_parentPanel = nullptr;
    PanelTrace m_trace;

    TickTimer m_fetchTimer;
    TickTimer m_paceTimer;
    TickTimer m_blankTimer;

    std::string m_accumulator;
    std::int32_t m_wordCounter = 0;
    std::int32_t m_charCounter = 0;
    std::int32_t m_tickCounter = 0;
    bool m_portionReady = true;
    bool m_readerEnded = false;
    std::array<char, PortionBufferSize> m_portionBuffer{};
    std::array<char, PortionBufferSize> m_completedBuffer{};
    // Bytes of each buffer written since it was last all zero: every byte
    // from there on is zero, so comparing and copying stop there.
    std::size_t m_portionUsed = 0;
    std::size_t m_completedUsed = 0;
    std::int32_t m_blankCounter = 0;
    std::string m_tickerText;
    bool m_tickerFull = false;

    // What the last drawing pass drew from, besides the surface's fonts: the
    // drawing routines read nothing else (of the settings record only the
    // fields before the window profiles). A pace step whose pass would take
    // the same inputs is not run: the panel shows what it would draw.
    struct PassInputs {
        bool valid = false;
        int mode = 0;
        bool blank = false;
        const Surface* surface = nullptr;
        int width = 0;
        int height = 0;
        int border = 0;
        TColor colorPanel = 0;
        int vhag = 0;
        int hhag = 0;
        std::uint8_t defaultCharset = 0;
        TFontBlock workFont;
        std::array<std::uint8_t, TDisplaySettings::ProfilesOffset> settings{};
        std::int32_t count = 0;
        std::int32_t current = 0;
        std::vector<engine::TStroka> items; // Lines.Items[1..], as far as a pass may read
        engine::TStroka ticker;             // the running line's entry
    };
    PassInputs m_lastPass;

    // The panel as designed on the main window.
    TColor m_colorPanel = 0x00FFFFFF;
    TColor m_colorLine = 0x00000000;
    bool m_visibleLine = false;
    int m_leftPosition = 0;
    int m_topPosition = 0;
    int m_rightPosition = 0;
    int m_bottomPosition = 0;
    int m_vhag = 100;
    int m_hhag = 100;
    bool m_windowsFocuse = false;

public:
    // The live settings record; the main window loads and stores it, the
    // settings dialog edits it in place. Each step reads it afresh.
    TDisplaySettings Settings;
};

} // namespace tvx
