#include "reader/ui/reader_bookmarks.h"

#include "common/translation.h"
#include "controls/bookmark_file.h"
#include "controls/ui/bookmark_bar.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/resume.h"
#include "reader/ui/main_window.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QSplitter>
#include <algorithm>

namespace tvx {
namespace {

// The bottom strip's least height while the bar is shown: the view's top
// strip, two lines of text and the tabs.
constexpr int BarStripHeight = 130;

} // namespace

ReaderBookmarks::ReaderBookmarks(TWITavrinex& window, TickSource& ticks)
    : m_window(window), m_ticks(ticks) {}

ReaderBookmarks::~ReaderBookmarks() {
    // Its start timer runs on the window's tick source, which goes first.
    delete m_bar;
}

QString ReaderBookmarks::bookmarkFile() const {
    const TReadTextFile& reader = m_window.ReadTextFile1;
    return reader.FileOpened() ? bookmarkFileFor(reader.FileNameDoc()) : QString();
}

bool ReaderBookmarks::addBookmark() {
    TReadTextFile& reader = m_window.ReadTextFile1;
    const QString file = bookmarkFile();
    if (file.isEmpty())
        return false;
    const int sentence = resume::currentSentence(reader);
    const std::string text = reader.IndexText(sentence);
    const BookmarkLine line{captionOfText(text),
                            text,
                            {},
                            toDateTimeDays(QDateTime::currentDateTime()),
                            resume::currentPosition(reader)};
    if (!appendBookmark(file, line))
        return false;
    if (m_bar) // the bar reads its store once: shown anew with the bookmark
        showBar();
    return true;
}

void ReaderBookmarks::showBar() {
    closeBar();
    m_store.ClearBookmarks();
    m_store.setFileName(bookmarkFile());
    m_bar = new TZakladki(&m_ticks, m_window.Panel_IE);
    m_bar->setObjectName(QStringLiteral("Zakladki1"));
    m_bar->setHintClose(TranslateText(QStringLiteral("Закрыть закладки")));
    m_bar->setZakladkiTextFile(m_store.FileName().isEmpty() ? nullptr : &m_store);
    m_bar->OnViborZakl = [this](TZakladki&, const QString&, const QString&, const QString&,
                                TDateTime, int pos) { chosen(pos); };
    m_bar->OnStartTime = [this](TZakladki&) { m_window.VideoPanel1->logic().StartReading(); };
    m_bar->OnCloseButtonClick = [this](TZakladki&) { closeBar(); };
    // In place of the page view; ">>" uncovers that again once the bar is closed.
    m_window.PanelWB->hide();
    if (auto* strip = qobject_cast<QHBoxLayout*>(m_window.Panel_IE->layout()))
        strip->insertWidget(0, m_bar, 1);
    m_bar->show();
    QList<int> sizes = m_window.Splitter1->sizes();
    if (sizes.size() == 2 && sizes[1] < BarStripHeight) {
        const int total = sizes[0] + sizes[1];
        sizes = {std::max(0, total - BarStripHeight), BarStripHeight};
        m_window.Splitter1->setSizes(sizes);
    }
}

void ReaderBookmarks::closeBar() {
    if (!m_bar)
        return;
    // Deleted later: this may run inside one of the bar's own events.
    m_bar->hide();
    m_bar->deleteLater();
    m_bar = nullptr;
    m_window.PanelWB->show();
}

void ReaderBookmarks::chosen(int position) {
    // The reading keys (Left, Right, Home, PageUp, PageDown) go to the window
    // again, not to the bar's tabs or the text's scroll box (a click on the
    // text gave that the focus).
    if (QWidget* focused = m_window.focusWidget(); focused && m_bar && m_bar->isAncestorOf(focused))
        focused->clearFocus();
    TReadTextFile& reader = m_window.ReadTextFile1;
    if (!reader.FileOpened())
        return;
    // The sentence that holds the bookmark's first byte, shown at rest.
    const int sentence =
        std::clamp(reader.IndexOfPosition(position < INT32_MAX ? position + 1 : position), 0,
                   std::max(0, reader.LastIndex()));
    m_window.VideoPanel1->logic().StopReading();
    reader.GoToIndex(sentence);
}

void ReaderBookmarks::readingStopped() {
    if (!m_finished)
        resume::recordPosition(m_window.ReadTextFile1);
}

void ReaderBookmarks::textFinished() {
    m_finished = true;
    resume::recordPosition(m_window.ReadTextFile1, 0);
}

void ReaderBookmarks::textOpened() {
    closeBar();
    m_finished = false;
    resume::resumeReading(m_window.ReadTextFile1);
}

} // namespace tvx
