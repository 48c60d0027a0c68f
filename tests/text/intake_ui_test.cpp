// Intake's windows: the page dialog against a server on 127.0.0.1, the
// preparation window, and the messages of OpenDocument through the modal seam.

#include "common/ui/modal_seams.h"
#include "intake_http_server.h"
#include "intake_test_util.h"
#include "text/intake/marked_text.h"
#include "text/intake/web_page_loader.h"
#include "text/ui/intake_ui.h"
#include "text/ui/load_html_dialog.h"
#include "text/ui/preparation_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <algorithm>

namespace tvx {
namespace {

using namespace intake::test;
using intake::WebPageResult;

// Counts the paint events of a widget.
class PaintCounter : public QObject {
public:
    // Registers this object as the filter without making the widget its parent. Destroying the
    // counter therefore removes the filter, and the widget's own lifetime stays unaffected.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event travel on, so the widget still paints itself and counting
        // does not alter what is shown.
        return false;
    }
};

// A preparation window that also counts the gauge's repaints.
class CountingPreparation : public PreparationWindow {
public:
    // The base call comes first because it makes window() usable. Caption, strip and visibility
    // are copied here since the window no longer exists once the conversion returns, and the test
    // reads them only then.
    void showPreparation() override {
        PreparationWindow::showPreparation();
        caption = window()->windowTitle();
        strip = window()->Strip->text();
        visible = window()->isVisible();
        counter = std::make_unique<PaintCounter>(window()->Gauge);
    }
    // The count is saved while the counter still exists, and the counter goes before the base
    // class frees the gauge it was installed on. The null check covers a close without a preceding
    // show.
    void closePreparation() override {
        if (counter)
            paints = counter->paints;
        counter.reset();
        PreparationWindow::closePreparation();
    }
    QString caption;
    QString strip;
    bool visible = false;
    // Stays 0 until closePreparation() copies the counter's total.
    int paints = 0;
    std::unique_ptr<PaintCounter> counter;
};

// Each private slot is one test. Most go through load(), which queues a handler to drive the modal
// dialog and then reads rtbufer.txt from a folder shared by the whole class. That file survives
// from test to test, so tests that expect no output first write "earlier" into it and check that
// it is unchanged.
class IntakeUiTest : public QObject {
    Q_OBJECT

    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;

    // Loads `d` through the dialog; `handle` runs while it is shown.
    WebPageResult load(const QString& d, const std::function<void(TLoadHTML_&)>& handle) {
        // The handler has to be queued before the call below, which returns only when the dialog
        // is done. A failing QVERIFY inside the lambda leaves just the lambda; the test is marked
        // failed, but load() carries on.
        modal::setNextDialogHandler([&](QDialog& dialog) {
            auto* page = qobject_cast<TLoadHTML_*>(&dialog);
            QVERIFY(page);
            handle(*page);
        });
        return LoadWebPageText(d, path("rtbufer.txt"), nullptr);
    }

    // Static, so that it can be passed to load() by name as a complete handler. It never clicks
    // anything: a dialog that does not close by itself fails after 20 seconds.
    static void waitClosed(TLoadHTML_& dialog) {
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
    }

private slots:
    // Qt Test runs this before every test function, so handlers and answers left over from one
    // test cannot reach the next.
    void init() { modal::clearAll(); }

    void pageLoadsWithProgress() {
        // A page of 40 KiB in 8 pieces: the gauge follows the download. The
        // pauses are long enough that a busy machine does not read pieces together.
        QByteArray body = "<html><body><h1>Заголовок</h1><p>";
        // Each round adds 16 bytes, as the Cyrillic letters take two bytes each in UTF-8. From 42
        // bytes, 2498 rounds give 40010, and the closing tags make 40028.
        while (body.size() < 40000)
            body += "слово word ";
        body += "</p></body></html>";
        HttpServer server({body, "text/html; charset=utf-8", 200, 8, 120});
        QList<int> values;
        int maximum = 0;
        const WebPageResult result = load(server.url(), [&](TLoadHTML_& dialog) {
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Загрузка HTML страницы"));
            QCOMPARE(dialog.Button1->text(), QStringLiteral("Закрыть"));
            // Values go into locals of the test because the dialog is not available after load()
            // returns. The dialog is the context object, so the connection ends with it.
            connect(dialog.Gauge, &QProgressBar::valueChanged, &dialog, [&](int v) {
                values << v;
                maximum = dialog.Gauge->maximum();
            });
            waitClosed(dialog);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        });
        QCOMPARE(result, WebPageResult::Loaded);
        // The gauge is scaled in bytes of the body. If no value was ever reported, maximum is
        // still 0 and the test stops here, before last() is called on an empty list.
        QCOMPARE(maximum, int(body.size()));
        QCOMPARE(values.last(), int(body.size()));
        // Seen part way, not only at the end.
        QVERIFY2(std::any_of(values.begin(), values.end(),
                             [&](int v) { return v > 0 && v < int(body.size()); }),
                 qPrintable(QString::number(values.size())));
        const std::string text = readAll(path("rtbufer.txt"));
        QVERIFY(text.starts_with(cp1251("Заголовок") + "\r\n\r\n" + cp1251("слово") + " word "));
        // The body's last word is followed by a space; the expected text drops it and ends with a
        // single line break.
        QVERIFY(text.ends_with(" word\r\n"));
        QCOMPARE(text.find('<'), std::string::npos);
    }

    void codePage1251PageWithTitleBeforeMeta() {
        // The title holds Cyrillic bytes before the charset is declared, and the HTTP header below
        // names no charset, so the meta tag is the only declaration. The title must not appear in
        // the result.
        const std::string page = "<html><head><title>" + cp1251("Привет") +
                                 "</title><meta http-equiv=\"Content-Type\" "
                                 "content=\"text/html; charset=windows-1251\"></head><body>" +
                                 cp1251("Текст — ёж") + "</body></html>";
        HttpServer server({QByteArray::fromStdString(page), "text/html"});
        QCOMPARE(load(server.url(), waitClosed), WebPageResult::Loaded);
        QCOMPARE(readAll(path("rtbufer.txt")), cp1251("Текст — ёж") + "\r\n");
    }

    void failuresCloseTheDialog() {
        writeAll(path("rtbufer.txt"), "earlier");
        // Nobody listens; the server answers 404; a scheme we do not load.
        HttpServer missing({"<p>not found</p>", "text/html", 404});
        for (const QString& d :
             {QStringLiteral("http://127.0.0.1:%1/x.html").arg(closedPort()), missing.url(),
              QStringLiteral("ftp://127.0.0.1/x.html"), path("no such page.html")}) {
            QCOMPARE(load(d, waitClosed), WebPageResult::Failed);
            QCOMPARE(readAll(path("rtbufer.txt")), std::string("earlier"));
        }
    }

    void aPageThatNeverCompletesWaitsForClose() {
        writeAll(path("rtbufer.txt"), "earlier");
        HttpServer silent({{}, "text/html", 200, 1, 0, true});
        const WebPageResult result = load(silent.url(), [&](TLoadHTML_& dialog) {
            // Waiting for the request first makes the following second measure a server that stays
            // silent, not a connection still being made.
            QTRY_COMPARE_WITH_TIMEOUT(silent.requests(), 1, 20000);
            QTest::qWait(1000);
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
            // mouseClick delivers the click synchronously, so the dialog must already be hidden
            // here, with no further event processing.
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(result, WebPageResult::Cancelled);
        QCOMPARE(readAll(path("rtbufer.txt")), std::string("earlier"));
    }

    void closeWhileTheTextIsTaken() {
        // A page of 48 MiB: its text is taken on a worker thread while the
        // dialog goes on showing progress, and "Закрыть" ends it at once.
        QByteArray page = "<html><body>";
        page.reserve(48 << 20);
        while (page.size() < (48 << 20))
            page += "<p>слово <b>word</b> и ещё</p>\n";
        QFile file(path("big.htm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(page);
        // Closing flushes the buffered bytes, so the loader sees the complete file.
        file.close();
        page.clear();
        writeAll(path("rtbufer.txt"), "earlier");
        const WebPageResult result = load(path("big.htm"), [&](TLoadHTML_& dialog) {
            auto* loader = dialog.findChild<intake::WebPageLoader*>();
            QVERIFY(loader);
            // The spy has to exist before the first progress signal, as it records only what is
            // emitted after its construction.
            QSignalSpy parsing(loader, &intake::WebPageLoader::parsing);
            QVERIFY(parsing.wait(60000));
            QVERIFY(dialog.isVisible());
            // The signal carries the amount done and the total. Taking the first emission shows
            // the click below lands while work remains.
            const qint64 done = parsing.first().at(0).toLongLong();
            const qint64 total = parsing.first().at(1).toLongLong();
            QVERIFY2(done < total, qPrintable(QStringLiteral("%1 of %2").arg(done).arg(total)));
            QCOMPARE(dialog.Gauge->maximum(), int(total));
            QTest::mouseClick(dialog.Button1, Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
        });
        QCOMPARE(result, WebPageResult::Cancelled);
        QCOMPARE(readAll(path("rtbufer.txt")), std::string("earlier"));
    }

    void localFiles() {
        // The question mark belongs to the file name. Treating the path as a URL would cut off
        // "?x=1" as a query and miss the file.
        writeAll(path("page.html?x=1"), "<p>one</p><p>two</p>");
        QCOMPARE(load(path("page.html?x=1"), waitClosed), WebPageResult::Loaded);
        QCOMPARE(readAll(path("rtbufer.txt")), std::string("one\r\n\r\ntwo\r\n"));
        writeAll(path("p.htm"), "<body>file url</body>");
        QCOMPARE(load(QUrl::fromLocalFile(path("p.htm")).toString(), waitClosed),
                 WebPageResult::Loaded);
        QCOMPARE(readAll(path("rtbufer.txt")), std::string("file url\r\n"));
    }

    void preparationWindowMovesByPercent() {
        // 200000 units: the gauge moves once per percent, and repaints while
        // the conversion runs without processing events.
        std::u16string text(1, intake::ByteOrderMark);
        // With the mark in front this makes 200000 units, or 2000 per percent. Every sixth unit
        // after the mark is a space, giving five-letter words.
        for (int k = 0; k < 199999; ++k)
            text.push_back(k % 6 == 5 ? u' ' : u'я');
        writeAll(path("u.txt"), utf16le(text));
        CountingPreparation window;
        QVERIFY(intake::ConvertUnicodeFile(path("u.txt"), path("o.txt"), &window));
        QCOMPARE(window.caption, QStringLiteral("Подготовка документа к чтению"));
        QCOMPARE(window.strip, QStringLiteral("Подготовка текста"));
        QVERIFY(window.visible);
        // One move per percent gives about 100; the margin of one either way allows for the first
        // and last step.
        QVERIFY(window.gaugeMoves() >= 99 && window.gaugeMoves() <= 101);
        QVERIFY2(window.paints >= 50, qPrintable(QString::number(window.paints)));
        QVERIFY(window.window() == nullptr); // closed and freed

        TRScroll_ scroll;
        QCOMPARE(scroll.size(), QSize(442, 73));
        QVERIFY(scroll.windowFlags() & Qt::FramelessWindowHint);
    }

    void openDocumentMessages() {
        QTemporaryDir data;
        TReadTextFile reader;
        int starts = 0;
        WidgetIntakeUi ui;
        intake::IntakeContext c{reader, {{}, {}, [&] { ++starts; }}, ui, {data.path()}, false};

        // The page dialog closed with "Закрыть": nothing opened, nothing said.
        HttpServer silent({{}, "text/html", 200, 1, 0, true});
        modal::setNextDialogHandler([](QDialog& dialog) {
            // Runs the event loop briefly, so the dialog is closed with its load under way.
            QTest::qWait(200);
            QTest::mouseClick(qobject_cast<TLoadHTML_*>(&dialog)->Button1, Qt::LeftButton);
        });
        QCOMPARE(intake::OpenDocument(silent.url(), QStringLiteral("p"), c),
                 intake::IntakeOutcome::Cancelled);
        QVERIFY(modal::askedMessages().empty());
        QVERIFY(!reader.OpenedFile());
        QCOMPARE(starts, 0);

        // A page that cannot be loaded: the message box, and the reader closed.
        const QString closed = QStringLiteral("http://127.0.0.1:%1/y.htm").arg(closedPort());
        modal::setNextDialogHandler(
            [](QDialog& dialog) { QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000); });
        // The answer is queued beforehand because the message box is modal and would otherwise
        // wait for a user; allAnswersUsed() at the end proves it was consumed.
        modal::setNextAnswer(QMessageBox::Ok);
        QCOMPARE(intake::OpenDocument(closed, QStringLiteral("p"), c),
                 intake::IntakeOutcome::Failed);
        // A wrong count ends the test here, so the index 0 below is valid. The list was empty
        // after the cancelled call, so this message comes from the failed one.
        QCOMPARE(modal::askedMessages().size(), size_t(1));
        QCOMPARE(modal::askedMessages()[0].caption,
                 QStringLiteral("Внимание, ошибка чтения документа!"));
        QCOMPARE(modal::askedMessages()[0].text,
                 QStringLiteral("Не удалось загрузить страницу:\n") + closed);
        QVERIFY(!reader.OpenedFile());
        // The counter runs across both calls, so 0 means neither the cancelled nor the failed page
        // started anything.
        QCOMPARE(starts, 0);
        QVERIFY(modal::allAnswersUsed());
    }
};

} // namespace
} // namespace tvx

// Generates main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file, inside an unnamed namespace.
QTEST_MAIN(tvx::IntakeUiTest)
#include "intake_ui_test.moc"
