// The panel widget on the offscreen platform: what reaches the window is the
// current portion, exactly as a full redraw gives it, and a resize or a
// repaint keeps it so.

#include "platform/codepage.h"
#include "platform/painter_surface.h"
#include "platform/tick_source.h"
#include "presentation/engine.h"
#include "presentation/ui/video_panel.h"
#include "text/read_text_file.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <optional>

namespace tvx {

class VideoPanelTest : public QObject {
    Q_OBJECT

private:
    static constexpr std::uint32_t Blue = 0x00FF0000; // 0x00BBGGRR

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualTickSource> m_ticks;
    std::unique_ptr<TReadTextFile> m_reader;
    std::unique_ptr<TVideoPanel> m_panel;

    void openText(const std::string& utf8) {
        const std::string path = m_dir->filePath(QStringLiteral("text.txt")).toStdString();
        std::ofstream(path, std::ios::binary) << codepage::fromUtf8(utf8, 1251);
        m_reader->setFileName(path);
        m_reader->OpenText();
        QVERIFY(m_reader->FileOpened());
        m_panel->logic().setReadTextFile(m_reader.get());
    }

    // What the window shows inside the border, from the window system's copy.
    QImage windowInterior() {
        const int b = m_panel->frameWidth();
        QCoreApplication::processEvents();
        const QImage shot = m_panel->screen()
                                ->grabWindow(m_panel->winId())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
        return shot.copy(b, b, m_panel->width() - 2 * b, m_panel->height() - 2 * b);
    }

    // The drawing area as a complete redraw of the current state gives it.
    QImage fullRedraw() {
        TVideoPanelLogic& logic = m_panel->logic();
        const int b = m_panel->frameWidth();
        QImage image(m_panel->width() - 2 * b, m_panel->height() - 2 * b, QImage::Format_RGB32);
        {
            PainterSurface surface(image);
            surface.fillRect(0, 0, image.width(), image.height(), logic.ColorPanel());
            engine::DrawPage(surface, m_panel->width(), m_panel->height(), logic.Vhag(),
                             logic.Hhag(), logic.Settings, b);
        }
        return image;
    }

    static int countColour(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                    ++n;
        return n;
    }

    // Ticks until a new portion is assembled; the pace step of the same tick
    // draws it. Gives its text.
    std::string tickToNextPortion() {
        TVideoPanelLogic& logic = m_panel->logic();
        const std::string before = logic.portionText();
        for (int i = 0; i < 5000 && logic.portionText() == before; ++i)
            m_ticks->tick();
        return logic.portionText();
    }

private slots:
    void init() {
        engine::Lines = engine::Tstroki{};
        engine::RecentWords = engine::Tstek_slov{};
        m_dir = std::make_unique<QTemporaryDir>();
        m_ticks = std::make_unique<ManualTickSource>();
        m_reader = std::make_unique<TReadTextFile>();
        m_panel = std::make_unique<TVideoPanel>(*m_ticks);
        TVideoPanelLogic& logic = m_panel->logic();
        TDisplaySettings& s = logic.Settings;
        TFontBlock font;
        font.Height = -40;
        font.CharSet = 204;
        font.setFaceName("DejaVu Sans");
        s.setFont(font);
        s.setTextColor(Blue);
        s.setBackColor(0x00FFFFFF);
        s.setVertAlign(1);
        s.setHorzAlign(1);
        s.setSpeedDelay(30);
        logic.setInterval(1);
        logic.setWindowsFocuse(true);
        m_panel->resize(500, 200);
        m_panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        logic.ApplySettings();
    }

    void cleanup() {
        m_panel.reset();
        m_reader.reset();
        m_ticks.reset();
        m_dir.reset();
    }

    void paintsTheCurrentPortion() {
        openText("слон мышь длинноеслово кит");
        TVideoPanelLogic& logic = m_panel->logic();
        logic.StartReading();
        QVERIFY(m_panel->powerRequest().isMade());

        const QImage empty = windowInterior();
        QCOMPARE(countColour(empty, qRgb(0, 0, 255)), 0);

        std::vector<std::string> seen;
        QImage previous = empty;
        for (int portion = 0; portion < 4; ++portion) {
            const std::string text = tickToNextPortion();
            seen.push_back(codepage::toUtf8(text, 1251));
            const QImage shown = windowInterior();
            // Text in the text colour is on show, and it is exactly what a
            // complete redraw of this portion gives: no trace of the last one.
            QVERIFY2(countColour(shown, qRgb(0, 0, 255)) > 0, text.c_str());
            QCOMPARE(shown, fullRedraw());
            QVERIFY(shown != previous);
            previous = shown;
        }
        QCOMPARE(seen, (std::vector<std::string>{" слон ", "мышь ", "длинноеслово ", "кит "}));

        // The border is drawn around the drawing area.
        const QImage whole = m_panel->screen()->grabWindow(m_panel->winId()).toImage();
        QCOMPARE(QColor(whole.pixel(0, 0)), m_panel->palette().color(QPalette::WindowText));

        logic.StopReading();
        QVERIFY(!m_panel->powerRequest().isMade());
    }

    void unchangedRedrawsSkipTheCopy() {
        openText("слон мышь");
        TVideoPanelLogic& logic = m_panel->logic();
        logic.Settings.setSpeedDelay(3000); // a portion waits 100 ticks or so
        logic.StartReading();
        QCOMPARE(tickToNextPortion(), codepage::fromUtf8(" слон ", 1251));
        QCoreApplication::processEvents();
        const QImage shown = windowInterior();
        const long long skipped = m_panel->copiesSkipped();
        const long long copies = m_panel->copiesRequested();
        const long long drawn = m_panel->passesDrawn();
        // Ten pace steps find the waiting portion on show: no pass at all.
        m_ticks->tick(10);
        QCOMPARE(m_panel->copiesRequested(), copies);
        QCOMPARE(m_panel->copiesSkipped(), skipped);
        // Redraws asked for that would draw the same are neither copied nor
        // drawn on the image.
        for (int i = 0; i < 10; ++i)
            logic.RedrawCurrent();
        QCOMPARE(m_panel->copiesSkipped(), skipped + 10);
        QCOMPARE(m_panel->copiesRequested(), copies);
        QCOMPARE(m_panel->passesDrawn(), drawn);
        QCOMPARE(windowInterior(), shown);
        QCOMPARE(shown, fullRedraw());
    }

    // A waiting portion whose colour or place changes is shown anew by the
    // next pace step, exactly as a complete redraw gives it.
    void standingPortionShowsItsNewLook_data() {
        QTest::addColumn<int>("change");
        QTest::newRow("text colour") << 0;
        QTest::newRow("right-aligned") << 1;
        QTest::newRow("at the top") << 2;
        QTest::newRow("panel colour") << 3;
        QTest::newRow("larger font") << 4;
    }
    void standingPortionShowsItsNewLook() {
        QFETCH(int, change);
        openText("слон мышь");
        TVideoPanelLogic& logic = m_panel->logic();
        logic.Settings.setSpeedDelay(3000);
        logic.StartReading();
        QCOMPARE(tickToNextPortion(), codepage::fromUtf8(" слон ", 1251));
        m_ticks->tick(3);
        const QImage before = windowInterior();
        QCOMPARE(before, fullRedraw());
        TDisplaySettings& s = logic.Settings;
        switch (change) {
        case 0:
            s.setTextColor(0x000000FF);
            break;
        case 1:
            s.setHorzAlign(2);
            break;
        case 2:
            s.setVertAlign(0);
            break;
        case 3:
            logic.setColorPanel(0x0000FFFF);
            break;
        default: {
            TFontBlock font = s.Font();
            font.Height = -60;
            s.setFont(font);
            break;
        }
        }
        m_ticks->tick();
        QCOMPARE(logic.portionText(), codepage::fromUtf8(" слон ", 1251)); // still waiting
        const QImage after = windowInterior();
        QVERIFY(after != before);
        QCOMPARE(after, fullRedraw());
    }

    // Before any text the panel shows its colour without drawing its image;
    // the image holds that colour all the same when looked at, and the first
    // text is drawn as a complete redraw gives it.
    void emptyPanelIsPaintedWithoutItsImage() {
        TVideoPanelLogic& logic = m_panel->logic();
        const QImage white = windowInterior();
        QCOMPARE(countColour(white, qRgb(255, 255, 255)), white.width() * white.height());
        QCOMPARE(m_panel->passesDrawn(), 0);
        logic.setColorPanel(0x0000FFFF); // yellow
        logic.RedrawCurrent();
        QCoreApplication::processEvents();
        const QImage yellow = windowInterior();
        QCOMPARE(countColour(yellow, qRgb(255, 255, 0)), yellow.width() * yellow.height());
        QCOMPARE(yellow, fullRedraw());
        m_panel->repaint();
        QCOMPARE(windowInterior(), yellow);
        QCOMPARE(m_panel->passesDrawn(), 0);
        QCOMPARE(m_panel->offscreenImage().pixelColor(2, 2), QColor(255, 255, 0));
        QCOMPARE(m_panel->passesDrawn(), 1);
        openText("слон мышь");
        logic.StartReading();
        tickToNextPortion();
        const QImage shown = windowInterior();
        QVERIFY(countColour(shown, qRgb(0, 0, 255)) > 0);
        QCOMPARE(shown, fullRedraw());
    }

    void resizeAndRepaintRedrawTheCurrentState() {
        openText("слон мышь");
        TVideoPanelLogic& logic = m_panel->logic();
        logic.StartReading();
        tickToNextPortion();
        logic.StopReading();
        m_panel->resize(300, 150);
        QCoreApplication::processEvents();
        QCOMPARE(windowInterior(), fullRedraw());
        // A change of settings reaches the window with the next redraw.
        logic.Settings.setTextColor(0x000000FF);
        logic.RedrawCurrent();
        QCoreApplication::processEvents();
        const QImage red = windowInterior();
        QVERIFY(countColour(red, qRgb(255, 0, 0)) > 0);
        QCOMPARE(countColour(red, qRgb(0, 0, 255)), 0);
        m_panel->repaint();
        QCOMPARE(windowInterior(), red);
        // A panel larger than the screen still gets an image that covers it.
        const QSize screen = m_panel->screen()->size();
        m_panel->resize(screen.width() + 40, 120);
        QCoreApplication::processEvents();
        QVERIFY(m_panel->offscreenImage().width() >= screen.width() + 40);
        QCOMPARE(windowInterior(), fullRedraw());
    }

    void showTextDrawsTheStaticPage() {
        TVideoPanelLogic& logic = m_panel->logic();
        logic.ShowText(codepage::fromUtf8("Чтение текста окончено!", 1251));
        QCoreApplication::processEvents();
        const QImage shown = windowInterior();
        QVERIFY(countColour(shown, qRgb(0, 0, 255)) > 0);
        QCOMPARE(shown, fullRedraw());
    }

    // Every field of the record at its extremes, read in every movement mode
    // on the real drawing surface: under the sanitizers nothing overflows or
    // reads out of bounds, and the off-screen image keeps its size.
    void everyFieldAtItsExtremes_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        for (const FieldInfo& f : allFields()) {
            QStringList values;
            switch (f.type) {
            case FieldInfo::Type::Byte:
                values = {QStringLiteral("0"), QStringLiteral("255")};
                break;
            case FieldInfo::Type::Word:
                values = {QStringLiteral("0"), QStringLiteral("65535")};
                break;
            case FieldInfo::Type::Color:
                values = {QStringLiteral("0"), QStringLiteral("4294967295")};
                break;
            case FieldInfo::Type::Int:
                values = {QStringLiteral("-2147483648"), QStringLiteral("-1"),
                          QStringLiteral("2147483647")};
                break;
            case FieldInfo::Type::FaceName:
                values = {QString(), QString(31, QLatin1Char('W')),
                          QStringLiteral("Несуществующий шрифт")};
                break;
            }
            const QString name = QString::fromStdString(f.name);
            for (const QString& v : values)
                QTest::addRow("%s=%s", qPrintable(name), qPrintable(v)) << name << v;
        }
    }

    void everyFieldAtItsExtremes() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        openText("Раз, два три. Четыре #&001abc #&003ab пять? Шесть! " + std::string(1200, 'x') +
                 " конец.");
        TVideoPanelLogic& logic = m_panel->logic();
        TDisplaySettings& s = logic.Settings;
        s.setSpeedDelay(0);
        s.setCharCount(3);
        const std::optional<FieldInfo> info = findField(field.toStdString());
        QVERIFY(info);
        QVERIFY(setFieldValueText(s, *info, value.toStdString()));
        // As the main window applies a loaded record.
        logic.setHhag(s.WordGap());
        logic.setVhag(s.LineGap());
        logic.ApplySettings();
        logic.StartReading();
        const QSize image = m_panel->offscreenImage().size();
        const std::int32_t mode = s.MoveMode();
        for (int m = 0; m <= 5; ++m) {
            if (field != QLatin1String("MoveMode"))
                s.setMoveMode(m);
            m_ticks->tick(12);
            logic.RedrawCurrent();
            QCoreApplication::processEvents();
        }
        s.setMoveMode(mode);
        logic.ShowText(codepage::fromUtf8("Чтение текста окончено!", 1251));
        m_panel->repaint();
        QCOMPARE(m_panel->offscreenImage().size(), image);
    }
};

} // namespace tvx

QTEST_MAIN(tvx::VideoPanelTest)
#include "video_panel_test.moc"
