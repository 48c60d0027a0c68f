// tvxtool read: the reader in a text terminal. The document goes through the
// reader's intake into the reader's file, a reading panel with the user's
// settings paces it on the real tick source, and each portion is drawn
// centred in the terminal. Keys: space pauses and goes on, ← and → move by
// sentence (the sentence is shown at rest), Home starts again from the
// beginning, + and − change the speed, q ends. The terminal is given back as
// it was on every way out; the reading position is kept for the next start
// as the reader program keeps it.

#include "common/program_info.h"
#include "common/translation.h"
#include "common/translation_library.h"
#include "platform/codepage.h"
#include "platform/recording_surface.h"
#include "platform/terminal.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "reader/resume.h"
#include "settings/display_settings.h"
#include "setup/install_flow.h"
#include "text/read_text_file.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"
#include "tools/tvxtool/terminal_view.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <array>
#include <csignal>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>

namespace tvx::tool {
namespace {

QString translated(const char* russian) {
    return TranslateText(QString::fromUtf8(russian));
}

struct ReadRun {
    std::string document;
    std::optional<std::string> settingsPath;
    FieldChanges changes;
    std::optional<long long> ticks; // then reading holds
};

std::optional<ReadRun> parseRead(const Args& args, std::string& error) {
    const ParsedArgs p =
        parseArguments(args, OptionForm::LongName, {"--settings", "--set", "--ticks"});
    ReadRun run;
    std::optional<std::string> document;
    for (const Argument& a : p.arguments) {
        if (a.positional()) {
            if (document)
                error = "more than one DOCUMENT";
            document = a.value;
        } else if (a.option == "--settings") {
            run.settingsPath = a.value;
        } else if (a.option == "--set") {
            addFieldChange(a.value, run.changes, error);
        } else {
            const auto n = parseInteger(a.value, 0, std::numeric_limits<long long>::max());
            if (!n)
                error = "--ticks takes a number of ticks, not " + a.value;
            else
                run.ticks = *n;
        }
        if (!error.empty())
            return std::nullopt;
    }
    if (!p.error.empty() || !document) {
        error = p.error.empty() ? "read needs a DOCUMENT" : p.error;
        return std::nullopt;
    }
    run.document = *document;
    return run;
}

// The slower key stops at the bound the main window's key has.
constexpr std::int32_t SlowestKeyDelay = 121;
// The end message stays this long before the reader ends.
constexpr int EndMessageMs = 2000;

// The reading session on an open screen: the panel, its view and the keys.
class TerminalReader {
public:
    TerminalReader(TerminalScreen& screen, TReadTextFile& reader, const TDisplaySettings& settings,
                   std::optional<long long> ticks)
        : m_screen(screen), m_reader(reader), m_holdAfter(ticks),
          m_holdTimer(
              m_ticks, [this] { holdCheck(); }, 1, TimerRunning),
          m_surface(1, 1), m_view(m_surface, [this](const std::vector<CellDraw>& d) { show(d); }),
          m_panel(m_ticks, m_view) {
        // Its runs before the one that stops reading change nothing.
        m_holdTimer.setDeferrable([this]() -> std::int64_t {
            return m_holdAfter ? std::max<long long>(0, *m_holdAfter - m_ticks.tickCount())
                               : NoTickLimit;
        });
        m_panel.setReadTextFile(&m_reader);
        m_panel.Settings = settings;
        // A terminal shows the portion in its middle, whatever the panel's
        // alignment; the pacing does not depend on it.
        m_panel.Settings.setVertAlign(1);
        m_panel.Settings.setHorzAlign(1);
        m_grid.cellWidth = RecordingSurface::charWidth(m_panel.Settings.Font());
        m_grid.cellHeight = RecordingSurface::textHeight(m_panel.Settings.Font());
        resize();
        // As the main window sets up its panel.
        m_panel.setInterval(1);
        m_panel.setHhag(m_panel.Settings.WordGap());
        m_panel.setVhag(m_panel.Settings.LineGap());
        m_panel.ApplySettings();
        m_panel.setWindowsFocuse(true);

        m_reader.OnTextIndex = [this](TReadTextFile&, int, const std::string& text) {
            m_panel.ShowText(text);
        };
        m_reader.OnReadTextFile = [this](TReadTextFile&, bool read, int, int) {
            if (read)
                return;
            m_panel.ShowText(codepage::fromUnicode(translated("Чтение текста окончено!"), 1251));
            m_panel.StopReading();
            m_ended = true;
            drawStatus();
            QTimer::singleShot(EndMessageMs, QCoreApplication::instance(),
                               [] { QCoreApplication::quit(); });
        };

        m_keys.emplace(m_screen.inputFd(), QSocketNotifier::Read);
        QObject::connect(&*m_keys, &QSocketNotifier::activated, &*m_keys, [this] { readKeys(); });
        m_signals.emplace(m_screen.signalFd(), QSocketNotifier::Read);
        QObject::connect(&*m_signals, &QSocketNotifier::activated, &*m_signals,
                         [this] { takeSignals(); });
    }

    ~TerminalReader() {
        m_reader.OnTextIndex = nullptr;
        m_reader.OnReadTextFile = nullptr;
    }
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;

    void start() {
        m_started = true;
        m_panel.StartReading();
        m_ticks.start();
        drawStatus();
    }

    // The signal that ended the session, or 0.
    int quitSignal() const { return m_quitSignal; }
    // The text was read to its end.
    bool ended() const { return m_ended; }

private:
    void holdCheck() {
        // Runs first in every tick: after the asked number of ticks the
        // panel holds what it shows.
        if (m_holdAfter && m_ticks.tickCount() > *m_holdAfter) {
            m_holdAfter.reset();
            m_panel.StopReading();
            drawStatus();
        }
    }

    void resize() {
        const TerminalSize size = m_screen.size();
        m_columns = std::max(1, size.columns);
        m_rows = std::max(2, size.rows);
        m_grid.columns = m_columns;
        m_grid.rows = m_rows - 1; // the last row is the status line
        m_surface.setSize(static_cast<int>(std::min<long long>(
                              static_cast<long long>(m_grid.columns) * m_grid.cellWidth, 1 << 24)),
                          static_cast<int>(std::min<long long>(
                              static_cast<long long>(m_grid.rows) * m_grid.cellHeight, 1 << 24)));
        m_shown.clear();
        m_status.clear();
        m_screen.write("\x1b[2J");
    }

    void show(const std::vector<CellDraw>& draws) {
        const std::vector<QString> rows = composeCells(draws, m_grid);
        std::string out;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r < m_shown.size() && m_shown[r] == rows[r])
                continue;
            out += "\x1b[" + std::to_string(r + 1) + ";1H";
            out += rows[r].toStdString();
        }
        m_shown = rows;
        if (!out.empty())
            write(out);
        drawStatus();
    }

    void drawStatus() {
        if (!m_started)
            return; // setting the panel up draws; it is not paused
        QString text(QLatin1Char(' '));
        if (m_ended)
            text += translated("Конец текста");
        else
            text += m_panel.TimeTest() ? translated("Чтение") : translated("Пауза");
        text += QStringLiteral("  ") + translated("задержка") + QLatin1Char(' ') +
                QString::number(m_panel.Settings.SpeedDelay());
        const int last = m_reader.LastIndex();
        if (last >= 0)
            text += QStringLiteral("  ") + translated("предложение") + QLatin1Char(' ') +
                    QString::number(std::max(0, m_reader.CurrentIndex()) + 1) + QLatin1Char('/') +
                    QString::number(last + 1);
        text += QStringLiteral("  [") + translated("пробел") + QStringLiteral("] ← → + − q");
        if (text.size() > m_columns)
            text.truncate(m_columns);
        else
            text += QString(m_columns - text.size(), QLatin1Char(' '));
        if (text == m_status)
            return;
        m_status = text;
        write("\x1b[" + std::to_string(m_rows) + ";1H\x1b[7m" + text.toStdString() + "\x1b[0m");
    }

    void write(const std::string& bytes) {
        if (!m_screen.write(bytes))
            QCoreApplication::quit(); // the terminal is gone
    }

    void readKeys() {
        std::array<char, 256> buffer{};
        const ssize_t n = ::read(m_screen.inputFd(), buffer.data(), buffer.size());
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
            QCoreApplication::quit(); // the terminal is gone
            return;
        }
        if (n < 0)
            return;
        for (const TerminalKey key :
             m_decoder.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
            onKey(key);
    }

    void onKey(TerminalKey key) {
        if (key == TerminalKey::Quit) {
            QCoreApplication::quit();
            return;
        }
        if (m_ended)
            return;
        TDisplaySettings& s = m_panel.Settings;
        switch (key) {
        case TerminalKey::Space:
            m_holdAfter.reset();
            m_panel.setTimeTest(!m_panel.TimeTest());
            break;
        case TerminalKey::Left:
            if (m_reader.SelectedIndex() > 0)
                m_reader.GoToIndex(m_reader.SelectedIndex() - 1);
            break;
        case TerminalKey::Right:
            if (m_reader.SelectedIndex() < m_reader.LastIndex())
                m_reader.GoToIndex(m_reader.SelectedIndex() + 1);
            break;
        case TerminalKey::Home:
            m_holdAfter.reset();
            m_reader.GoToIndex(0);
            m_panel.StartReading();
            break;
        case TerminalKey::Plus:
            if (s.SpeedDelay() > 0)
                s.setSpeedDelay(s.SpeedDelay() - 1);
            break;
        case TerminalKey::Minus:
            if (s.SpeedDelay() < SlowestKeyDelay)
                s.setSpeedDelay(s.SpeedDelay() + 1);
            break;
        case TerminalKey::FocusIn:
        case TerminalKey::FocusOut:
            m_panel.setWindowsFocuse(key == TerminalKey::FocusIn);
            break;
        default:
            break; // Escape and the rest
        }
        drawStatus();
    }

    void takeSignals() {
        const TerminalSignals s = m_screen.takeSignals();
        if (s.quitSignal != 0) {
            m_quitSignal = s.quitSignal;
            QCoreApplication::quit();
            return;
        }
        if (s.resized || s.continued) {
            resize();
            m_panel.RedrawCurrent();
            drawStatus();
        }
    }

    TerminalScreen& m_screen;
    TReadTextFile& m_reader;
    std::optional<long long> m_holdAfter;
    SteadyTickSource m_ticks;
    TickTimer m_holdTimer; // before the panel's timers: it runs first in a tick
    CellSurface m_surface;
    TerminalPanelView m_view;
    TVideoPanelLogic m_panel;
    CellGrid m_grid;
    int m_columns = 80;
    int m_rows = 24;
    std::vector<QString> m_shown;
    QString m_status;
    TerminalKeyDecoder m_decoder;
    std::optional<QSocketNotifier> m_keys;
    std::optional<QSocketNotifier> m_signals;
    bool m_started = false;
    bool m_ended = false;
    int m_quitSignal = 0;
};

int runRead(const ReadRun& run, const char* programFile) {
    int argc = 1;
    char name[] = "tvxtool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // the tick source, the keys, the intake's converters
    const QString programFolder = programFileFolder(programFile);
    LoadTranslationLibrary(programFolder);
    TranslateHook = LookupTranslation;
    struct LibraryRelease {
        ~LibraryRelease() { FreeTranslationLibrary(false); }
    } release;

    // A plain message, before anything is prepared, when there is no terminal.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        std::cerr
            << "tvxtool: read: "
            << translated("для чтения нужен терминал (стандартный ввод и вывод)").toStdString()
            << "\n";
        return 1;
    }

    // As the reader's first start from a distribution installed for every user.
    setup::setUpFirstStart(programFolder);
    int status = 0;
    const std::optional<TDisplaySettings> chosen =
        commandSettings(userSettingsOrStartup(), run.settingsPath, run.changes, status);
    if (!chosen)
        return status;
    TDisplaySettings settings = *chosen;

    TReadTextFile reader;
    QString failure;
    if (!prepareDocument(QFile::decodeName(run.document.c_str()), settings.RightToLeft() != 0,
                         reader, failure)) {
        failure.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::cerr << "tvxtool: " << failure.toStdString() << "\n";
        return 1;
    }
    resume::resumeReading(reader);

    int quitSignal = 0;
    bool ended = false;
    {
        std::string error;
        std::unique_ptr<TerminalScreen> screen =
            TerminalScreen::open(STDIN_FILENO, STDOUT_FILENO, error);
        if (!screen) {
            std::cerr << "tvxtool: read: " << error << "\n";
            return 1;
        }
        TerminalReader session(*screen, reader, settings, run.ticks);
        session.start();
        QCoreApplication::exec();
        quitSignal = session.quitSignal();
        ended = session.ended();
    }
    // A text read to its end starts from its beginning next time.
    if (ended)
        resume::recordPosition(reader, 0);
    else
        resume::recordPosition(reader);
    if (quitSignal != 0) {
        // Ended by a signal: die of it, as the sender expects, now that the
        // terminal is back and the position kept.
        std::signal(quitSignal, SIG_DFL);
        std::raise(quitSignal);
    }
    return 0;
}

} // namespace

int readCommand(const Args& args) {
    std::string error;
    const std::optional<ReadRun> run = parseRead(args, error);
    return run ? runRead(*run, "tvxtool") : usageError(error);
}

} // namespace tvx::tool
