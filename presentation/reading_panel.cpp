#include "presentation/reading_panel.h"

#include "platform/keep_awake.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace tvx {

using namespace engine;

namespace {

// Counters and times add without overflow, whatever a settings record holds.
std::int32_t saturatingAdd(std::int32_t a, long long b) {
    return static_cast<std::int32_t>(std::clamp<long long>(a + b, INT_MIN, INT_MAX));
}

bool containsAny(const std::string& text, const char* chars) {
    return text.find_first_of(chars) != std::string::npos;
}

// A running-line unit is a five-byte charset marker and a character.
constexpr std::size_t TickerUnitBytes = 6;

} // namespace

TVideoPanelLogic::TVideoPanelLogic(TickSource& ticks, PanelView& view, KeepAwake* power)
    : m_view(view), m_power(power), m_fetchTimer(
                                        ticks, [this] { FetchStep(); }, 1, TimerRunning),
      m_paceTimer(
          ticks, [this] { PaceStep(); }, 1, TimerStopped),
      m_blankTimer(
          ticks, [this] { BlankStep(); }, 1, TimerStopped),
      Settings(startupSettings()) {
    // One count for the three: their steps feed each other.
    const auto quiet = [this] { return quietTicks(); };
    m_fetchTimer.setDeferrable(quiet);
    m_paceTimer.setDeferrable(quiet);
    m_blankTimer.setDeferrable(quiet);
}

TVideoPanelLogic::~TVideoPanelLogic() {
    withdrawPowerRequest();
}

std::string TVideoPanelLogic::portionText() const {
    return std::string(m_portionBuffer.data(), strnlen(m_portionBuffer.data(), PortionBufferSize));
}

// --- Drawing ---------------------------------------------------------------

namespace {

// The lines of the table a drawing pass for `mode` reads (Redraw's routines):
// Items[1..n], and Items[20] for the running line.
constexpr std::size_t TickerLine = 20;
std::size_t linesReadByPass(int mode, const TDisplaySettings& settings) {
    long long n = 0;
    switch (mode) {
    case MoveRisingLines:
    case MoveFallingLines:
    case MovePageLines:
        n = static_cast<std::uint16_t>(settings.LineCount());
        break;
    case MoveTicker:
        break;
    default: // the page (Items[1] at least) and the word row; more than the rest read
        n = std::max(1, Lines.Count);
        break;
    }
    return static_cast<std::size_t>(std::min<long long>(n, Tstroki::Capacity));
}

bool sameLine(const TStroka& a, const TStroka& b) {
    return a.Height == b.Height && a.Width == b.Width && a.Text == b.Text;
}

} // namespace

bool TVideoPanelLogic::sameInputsAsLastPass(int mode) const {
    const PassInputs& p = m_lastPass;
    // The lines first: a new portion changes them.
    const std::size_t n = linesReadByPass(mode, Settings);
    if (!p.valid || p.count != Lines.Count || p.items.size() != n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (!sameLine(p.items[k], Lines.Items[k + 1]))
            return false;
    return (mode != MoveTicker || sameLine(p.ticker, Lines.Items[TickerLine])) &&
           p.current == Lines.Current && p.mode == mode && p.blank == m_blankTimer.enabled() &&
           p.surface == &m_view.offscreen() && p.width == m_view.panelWidth() &&
           p.height == m_view.panelHeight() && p.border == m_view.borderWidth() &&
           p.colorPanel == m_colorPanel && p.vhag == m_vhag && p.hhag == m_hhag &&
           p.defaultCharset == GetDefaultCharset() && p.workFont == WorkFont &&
           std::memcmp(p.settings.data(), Settings.data(), p.settings.size()) == 0;
}

void TVideoPanelLogic::noteLastPass(int mode) {
    PassInputs& p = m_lastPass;
    p.valid = true;
    p.mode = mode;
    p.blank = m_blankTimer.enabled();
    p.surface = &m_view.offscreen();
    p.width = m_view.panelWidth();
    p.height = m_view.panelHeight();
    p.border = m_view.borderWidth();
    p.colorPanel = m_colorPanel;
    p.vhag = m_vhag;
    p.hhag = m_hhag;
    p.defaultCharset = GetDefaultCharset();
    p.workFont = WorkFont;
    std::memcpy(p.settings.data(), Settings.data(), p.settings.size());
    p.count = Lines.Count;
    p.current = Lines.Current;
    const std::size_t n = linesReadByPass(mode, Settings);
    p.items.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        p.items[k] = Lines.Items[k + 1];
    if (mode == MoveTicker)
        p.ticker = Lines.Items[TickerLine];
}

void TVideoPanelLogic::Redraw(int mode) {
    noteLastPass(mode);
    const int b = m_view.borderWidth();
    const int w = m_view.panelWidth();
    const int h = m_view.panelHeight();
    Surface& s = m_view.offscreen();
    s.fillRect(0, 0, w - 2 * b, h - 2 * b, m_colorPanel);
    switch (mode) {
    case MoveStaticPage:
        DrawPage(s, w, h, m_vhag, m_hhag, Settings, b);
        break;
    case MovePortions:
        if (m_blankTimer.enabled())
            DrawBlank(s, w, h, m_vhag, m_hhag, Settings);
        else
            DrawPage(s, w, h, m_vhag, m_hhag, Settings, b);
        break;
    case MoveRisingLines:
        DrawRisingLines(s, w, h, m_vhag, m_hhag, Settings, b);
        break;
    case MoveFallingLines:
        DrawFallingLines(s, w, h, m_vhag, m_hhag, Settings, b);
        break;
    case MovePageLines:
        DrawPageLines(s, w, h, m_vhag, m_hhag, Settings, b);
        break;
    case MoveWordRow:
        DrawWordRow(s, w, h, m_vhag, m_hhag, Settings);
        break;
    case MoveTicker:
        DrawTicker(s, w, h, m_hhag, Settings);
        break;
    default:
        break; // background only
    }
    m_view.present(w - 2 * b, h - 2 * b);
}

void TVideoPanelLogic::RedrawCurrent() {
    Redraw(Settings.MoveMode());
}

void TVideoPanelLogic::ShowText(const std::string& text) {
    m_paceTimer.setEnabled(false);
    withdrawPowerRequest();
    ClearLines();
    Lines.Count = LayoutWords(text, m_view.offscreen(), m_view.panelWidth(), Settings);
    Redraw(MoveStaticPage);
}

void TVideoPanelLogic::ResetText() {
    if (!m_reader || !m_reader->FileOpened())
        return;
    m_readerEnded = false; // a new text, or the old one from another place
    m_portionBuffer.fill(0);
    m_portionUsed = 0;
    m_tickerText.clear();
    ClearLines();
    Redraw(MoveStaticPage);
}

// --- Starting and stopping -------------------------------------------------

void TVideoPanelLogic::StartReading() {
    if (!m_reader || !m_reader->FileOpened())
        return;
    m_readerEnded = false; // the reader may have moved since it reported the end
    m_paceTimer.setEnabled(true);
    makePowerRequest();
    m_reader->setTimerIndicatorEnabled(true);
}

void TVideoPanelLogic::StopReading() {
    m_paceTimer.setEnabled(false);
    withdrawPowerRequest();
    if (m_reader)
        m_reader->setTimerIndicatorEnabled(false);
}

bool TVideoPanelLogic::TimeTest() const {
    return m_paceTimer.enabled();
}

void TVideoPanelLogic::setTimeTest(bool on) {
    if (!m_reader)
        return;
    const bool run = on && m_reader->FileOpened();
    if (run)
        m_readerEnded = false;
    m_paceTimer.setEnabled(run);
    if (run)
        makePowerRequest();
    else
        withdrawPowerRequest();
    m_reader->setTimerIndicatorEnabled(run);
}

void TVideoPanelLogic::makePowerRequest() {
    if (m_power)
        m_power->make();
}

void TVideoPanelLogic::withdrawPowerRequest() {
    if (m_power)
        m_power->withdraw();
}

// --- Settings and properties -----------------------------------------------

void TVideoPanelLogic::ApplySettings() {
    setColorPanel(Settings.BackColor());
    setLeftPosition(Settings.MarginLeft());
    setTopPosition(Settings.MarginTop());
    setRightPosition(Settings.MarginRight());
    setBottomPosition(Settings.MarginBottom());
    ApplyCharset(Settings.Font().CharSet);
}

void TVideoPanelLogic::ApplyCharset(std::uint8_t charset) {
    SetDefaultCharset(charset);
    if (m_reader)
        m_reader->SetCharset(charset);
}

void TVideoPanelLogic::setLeftPosition(int value) {
    m_leftPosition = value;
    Settings.setMarginLeft(value);
    raisePosition();
}

void TVideoPanelLogic::setTopPosition(int value) {
    m_topPosition = value;
    Settings.setMarginTop(value);
    raisePosition();
}

void TVideoPanelLogic::setRightPosition(int value) {
    m_rightPosition = value;
    Settings.setMarginRight(value);
    raisePosition();
}

void TVideoPanelLogic::setBottomPosition(int value) {
    m_bottomPosition = value;
    Settings.setMarginBottom(value);
    raisePosition();
}

void TVideoPanelLogic::raisePosition() {
    if (OnLTWHPosition)
        OnLTWHPosition(*this, m_leftPosition, m_topPosition, m_rightPosition, m_bottomPosition);
}

void TVideoPanelLogic::setColorPanel(TColor color) {
    m_colorPanel = color;
    Settings.setBackColor(color);
    raiseSetColor();
}

void TVideoPanelLogic::setColorLine(TColor color) {
    m_colorLine = color;
    Settings.setLineColor(color);
    raiseSetColor();
}

void TVideoPanelLogic::setVisibleLine(bool visible) {
    m_visibleLine = visible;
    Settings.setLineVisible(visible ? 1 : 0);
    raiseSetColor();
}

void TVideoPanelLogic::raiseSetColor() {
    if (OnSetColor)
        OnSetColor(*this, Settings.BackColor(), Settings.LineColor(), Settings.LineVisible() != 0);
}

void TVideoPanelLogic::setVhag(int pixels) {
    m_vhag = pixels;
    RedrawCurrent();
}

void TVideoPanelLogic::setHhag(int pixels) {
    m_hhag = pixels;
    RedrawCurrent();
}

// --- Portions --------------------------------------------------------------

void TVideoPanelLogic::completePortion() {
    std::memset(m_portionBuffer.data(), 0, m_portionUsed);
    CopyToBuffer(m_accumulator, m_portionBuffer.data(), PortionCapacity);
    m_portionUsed = std::min(m_accumulator.size(), static_cast<std::size_t>(PortionCapacity)) + 1;
    m_accumulator.clear();
}

bool TVideoPanelLogic::AddToPortion(const std::string& word, int n, int mode, bool atEnd) {
    if (mode >= MoveRisingLines && mode <= MoveTicker) {
        m_accumulator = word;
        const bool complete = m_wordCounter >= 1 || atEnd;
        if (complete) {
            completePortion();
            m_wordCounter = 0;
        }
        m_wordCounter = saturatingAdd(m_wordCounter, 1);
        return complete;
    }
    if (mode != MovePortions)
        return false;

    // Only the first PortionCapacity characters ever reach the portion
    // buffer: a rule that never completes must not grow this without end.
    if (m_accumulator.size() < static_cast<std::size_t>(PortionCapacity)) {
        m_accumulator += word;
        m_accumulator += ' ';
    }
    const std::int32_t unit = Settings.ShowUnit();
    bool complete = false;
    switch (unit) {
    case UnitOneWord:
        complete = m_wordCounter >= 1;
        break;
    case UnitTwoWords:
        complete = m_wordCounter >= 2;
        break;
    case UnitThreeWords:
        complete = m_wordCounter >= 3;
        break;
    case UnitPhrasePart:
        complete = containsAny(word, ";,?!.");
        break;
    case UnitSentence:
        complete = containsAny(word, "?!.");
        break;
    case UnitPageWords:
        complete = m_wordCounter >= n;
        break;
    case UnitPageChars:
        complete = m_charCounter >= n;
        break;
    default:
        break; // never complete, not even at the end of the text
    }
    if (isDisplayUnit(unit) && atEnd)
        complete = true;
    if (complete) {
        completePortion();
        if (unit == UnitPageChars)
            m_charCounter = 0;
        else
            m_wordCounter = 0;
    }
    m_wordCounter = saturatingAdd(m_wordCounter, 1);
    m_charCounter = saturatingAdd(m_charCounter, static_cast<long long>(word.size()));
    return complete;
}

// --- The fetch step --------------------------------------------------------

// At the end of the text every further call would give false again (and
// make the reader look at its file and raise its end event each time): the
// answer is remembered instead.
bool TVideoPanelLogic::readWord(std::string& word) {
    if (m_readerEnded) {
        word.clear();
        return false;
    }
    const bool ok = m_reader->ReadWord(word);
    if (!ok)
        readerAtEnd();
    return ok;
}

bool TVideoPanelLogic::readChunk(std::string& chunk, int& count) {
    if (m_readerEnded) {
        chunk.clear();
        return false;
    }
    const bool ok = m_reader->ReadChunk(chunk, count);
    if (!ok)
        readerAtEnd();
    return ok;
}

void TVideoPanelLogic::readerAtEnd() {
    m_readerEnded = true;
    if (m_trace.readerEnded)
        m_trace.readerEnded();
}

int TVideoPanelLogic::tickerCharsPerStep() const {
    return std::max(1, m_view.panelWidth());
}

std::size_t TVideoPanelLogic::lineByteLimit() const {
    return static_cast<std::size_t>(std::max(1, m_view.panelWidth()));
}

std::size_t TVideoPanelLogic::tickerByteLimit() const {
    return TickerUnitBytes * static_cast<std::size_t>(tickerCharsPerStep());
}

void TVideoPanelLogic::FetchStep() {
    if (!m_reader || m_portionReady)
        return;
    const std::int32_t mode = Settings.MoveMode();
    switch (mode) {
    case MovePortions: {
        const std::int32_t unit = Settings.ShowUnit();
        if (m_readerEnded && !isDisplayUnit(unit))
            break; // no word comes and the portion never completes: nothing can change
        std::string word;
        const bool ok = readWord(word);
        m_portionReady = AddToPortion(word, Settings.PageSize(), MovePortions, !ok);
        Lines.Count = LayoutWords(portionText(), m_view.offscreen(), m_view.panelWidth(), Settings);
        break;
    }
    case MoveRisingLines:
    case MoveFallingLines:
        fetchLines(mode);
        break;
    case MovePageLines:
        fetchPageLines();
        break;
    case MoveWordRow:
        fetchWordRow();
        break;
    case MoveTicker:
        fetchTicker();
        break;
    default:
        break; // no fetching outside the six modes
    }
}

void TVideoPanelLogic::fetchLines(int mode) {
    std::string word;
    if (!readWord(word))
        return;
    m_portionReady = AddToPortion(word, 0, mode, BeforeTextEnd);
    std::string t = portionText();
    RemoveBlanks(t);
    const std::string candidate = CurrentLine.Text + " " + t;
    Surface& s = m_view.offscreen();
    const int wordGap = Settings.WordGap();
    TextSize size;
    if (MeasureLine(s, wordGap, candidate, Settings, size) < m_view.panelWidth() - 5 &&
        candidate.size() <= lineByteLimit()) {
        CurrentLine.Text = candidate;
    } else {
        // The line is full: it moves into the history and a new one begins.
        PushLine(CurrentLine);
        MeasureLine(s, wordGap, t, Settings, size);
        CurrentLine.Text = t;
    }
    CurrentLine.Width = size.cx;
    CurrentLine.Height = size.cy;
    Lines.Items[1] = CurrentLine;
}

void TVideoPanelLogic::fetchPageLines() {
    std::string word;
    if (!readWord(word))
        return;
    m_portionReady = AddToPortion(word, 0, MovePageLines, BeforeTextEnd);
    std::string t = portionText();
    RemoveBlanks(t);
    const std::string candidate = CurrentLine.Text + " " + t;
    Surface& s = m_view.offscreen();
    const int wordGap = Settings.WordGap();
    TextSize size;
    if (MeasureLine(s, wordGap, candidate, Settings, size) < m_view.panelWidth() - 5 &&
        candidate.size() <= lineByteLimit()) {
        CurrentLine = TStroka{size.cy, size.cx, candidate};
        AppendToCurrentLine(t, CurrentLine);
    } else {
        MeasureLine(s, wordGap, t, Settings, size);
        CurrentLine = TStroka{size.cy, size.cx, t};
        AppendToPage(t, CurrentLine, Settings.LineCount());
    }
}

void TVideoPanelLogic::fetchWordRow() {
    std::string word;
    if (!readWord(word))
        return;
    m_portionReady = AddToPortion(word, 0, MoveWordRow, BeforeTextEnd);
    std::string t = portionText();
    RemoveBlanks(t);
    const int wordGap = Settings.WordGap();
    TextSize size;
    const int cx = MeasureLine(m_view.offscreen(), wordGap, t, Settings, size);
    // A word that does not fit pushes the oldest words out of the row.
    for (;;) {
        if (static_cast<long long>(RowWidth(wordGap)) + cx < m_view.panelWidth() - 5 ||
            Lines.Count <= 1) {
            AppendRowWord(t, cx, size.cy);
            return;
        }
        DropFirstRowWord();
    }
}

void TVideoPanelLogic::fetchTicker() {
    Surface& s = m_view.offscreen();
    int count = 1;
    // More characters than the line can show in one step would only pass
    // through it unseen.
    const std::int32_t repetitions = std::min(Settings.CharCount(), tickerCharsPerStep());
    // The settings and the surface stay as they are during the step, so
    // every unit keeps its width.
    TickerWidthMemo widths;
    for (std::int32_t i = 0; i < repetitions; ++i) {
        std::string chunk;
        // At the end every further repetition would give false and change nothing.
        if (!readChunk(chunk, count))
            break;
        m_portionReady = AddToPortion(chunk, 0, MoveTicker, BeforeTextEnd);
        TextSize size;
        const std::string line = m_tickerText + portionText();
        const int width = MeasureTicker(s, Settings.WordGap(), line, Settings, size, &widths);
        m_tickerFull = width >= m_view.panelWidth() - 25 || line.size() > tickerByteLimit();
        AppendTicker(m_portionBuffer.data(), PortionCapacity, m_tickerText, m_tickerFull);
        Lines.Items[20] = TStroka{size.cy, size.cx, m_tickerText};
    }
}

// --- The pace and blank steps ----------------------------------------------

void TVideoPanelLogic::PaceStep() {
    if (Settings.StopOnFocusLoss() != 0 && !m_windowsFocuse) {
        m_portionReady = true; // halts fetching; the tick is not counted
        return;
    }
    // Beyond the bytes last written both buffers are zero.
    const std::size_t used = std::max(m_portionUsed, m_completedUsed);
    if (std::memcmp(m_portionBuffer.data(), m_completedBuffer.data(), used) != 0) {
        // The panel already shows what a pass from the same inputs draws.
        const std::int32_t mode = Settings.MoveMode();
        if (!sameInputsAsLastPass(mode))
            Redraw(mode);
        if (m_trace.paceRedraw)
            m_trace.paceRedraw(portionText());
    }
    if (!ShowTimeElapsed())
        return;
    std::memcpy(m_completedBuffer.data(), m_portionBuffer.data(),
                std::max(m_portionUsed, m_completedUsed));
    m_completedUsed = m_portionUsed;
    if (m_trace.portionDone)
        m_trace.portionDone();
    setBlankTimer(Settings.PauseOn() != 0);
    m_portionReady = false;
}

long long TVideoPanelLogic::showThreshold(const std::string& p) const {
    long long extra = 0;
    if (containsAny(p, ".!;?"))
        extra = 10LL * Settings.DelayStop();
    if (p.find(',') != std::string::npos)
        extra += 10LL * Settings.DelayComma();
    if (CapitalPosition(p) > 0)
        extra += 10LL * Settings.DelayCapital();
    const long long speedDelay = Settings.SpeedDelay();
    long long lengthPart = 0;
    if (Settings.UseTextLength() == 1)
        lengthPart = static_cast<long long>(BufferLength(m_portionBuffer.data(), PortionCapacity)) *
                     speedDelay / 10;
    long long threshold = extra + speedDelay + lengthPart;
    if (Settings.PauseOn() != 0)
        threshold += Settings.PauseLength();
    return threshold;
}

bool TVideoPanelLogic::ShowTimeElapsed() {
    const std::string p = portionText();
    const long long threshold = showThreshold(p);
    // Also records the portion's words as recently seen, on every tick.
    const long long credit = RepetitionCredit(p, Tstek_slov::Capacity, Settings.SpeedDelay());
    m_tickCounter = saturatingAdd(m_tickCounter, 1);
    const long long elapsed = credit + 10LL * m_tickCounter;
    if (elapsed < threshold)
        return false;
    m_tickCounter = 0;
    return true;
}

// Tick by tick, with nothing changed from outside: a fetch step reads once
// the portion is taken; a blank step counts up to PauseLength, then redraws;
// a pace step draws a new portion at its first run unless the panel already
// shows what it would draw, then times it. With the ring showing what the
// coming credits are, the run that completes the time is known: it only
// copies the portion and switches the blank pause (whose first step may
// draw), and the fetch step of the next tick reads.
std::int64_t TVideoPanelLogic::quietTicks() const {
    if (m_reader && !m_portionReady)
        return 0;
    std::int64_t quiet = QuietTickLimit;
    if (m_blankTimer.enabled())
        quiet = std::clamp<std::int64_t>(std::int64_t{Settings.PauseLength()} - m_blankCounter, 0,
                                         quiet);
    if (!m_paceTimer.enabled() || (Settings.StopOnFocusLoss() != 0 && !m_windowsFocuse))
        return quiet; // a halted pace step only keeps fetching halted
    const std::int64_t first = m_paceTimer.countdown(); // the tick of its next run
    const std::int64_t period = m_paceTimer.periodTicks();
    const std::size_t used = std::max(m_portionUsed, m_completedUsed);
    if (std::memcmp(m_portionBuffer.data(), m_completedBuffer.data(), used) != 0 &&
        !sameInputsAsLastPass(Settings.MoveMode()))
        return std::min(quiet, first - 1);
    if (m_tickCounter > INT_MAX - QuietTickLimit)
        return std::min(quiet, first - 1); // near the counter's end: not worth foreseeing
    const std::string p = portionText();
    const CreditForecast credit = forecastRepetitionCredit(p, Settings.SpeedDelay(), quiet);
    // Run j completes when credit + 10 (TickCounter + j) reaches the threshold.
    const long long need = showThreshold(p) - credit.credit - 10LL * m_tickCounter;
    const std::int64_t doneRun = need <= 10 ? 1 : (need + 9) / 10;
    if (doneRun > credit.calls) // runs 1..calls are known not to complete
        return std::min(quiet, first - 1 + credit.calls * period);
    const std::int64_t doneTick = first + (doneRun - 1) * period;
    // A blank pause begun by the run has its first step in the same tick.
    const bool blankBegins = Settings.PauseOn() != 0 && !m_blankTimer.enabled();
    const bool doneQuiet = !blankBegins || m_blankCounter < Settings.PauseLength();
    return std::min(quiet, doneQuiet ? doneTick : doneTick - 1);
}

void TVideoPanelLogic::BlankStep() {
    if (m_blankCounter < Settings.PauseLength()) {
        ++m_blankCounter;
        return;
    }
    setBlankTimer(false);
    RedrawCurrent();
    m_blankCounter = 0;
}

void TVideoPanelLogic::setBlankTimer(bool on) {
    const bool was = m_blankTimer.enabled();
    m_blankTimer.setEnabled(on);
    if (was != on && m_trace.blankSwitched)
        m_trace.blankSwitched(on);
}

} // namespace tvx
