/*
 * Measures the reading from timer ticks and drawn portions, and shows the result as status bar
 * texts and a speed selector. The constructor builds the selector, starts a tick observer and sets
 * the panel's trace, so that reading time and portions feed the same meter, which update() then
 * reads. A click on the selector goes into the panel's SpeedDelay setting, and speedChanged()
 * brings the setting back to the selector, whichever side changed it.
 */
#include "reader/ui/reading_indicators.h"

#include "common/translation.h"
#include "controls/ui/value_speed.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "presentation/ui/video_panel.h"
#include "reader/resume.h"
#include "reader/ui/main_window.h"
#include "settings/speed_scale.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QStatusBar>
#include <algorithm>

namespace tvx {
namespace {

constexpr int SelectorWidth = 210;
constexpr int SelectorHeight = 44;

// The selector's background: a light band with a base line.
QPixmap selectorPicture() {
    // A new pixmap's pixels are undefined until the band fills the whole rectangle.
    QPixmap picture(SelectorWidth, SelectorHeight);
    QPainter p(&picture);
    QLinearGradient band(0, 0, SelectorWidth, 0);
    band.setColorAt(0, QColor(0xF4, 0xF4, 0xF4));
    band.setColorAt(1, QColor(0xDD, 0xE8, 0xF6));
    p.fillRect(picture.rect(), band);
    p.setPen(QColor(0xB0, 0xB8, 0xC4));
    // From x = 4 to 205, which leaves four pixels free at each end.
    p.drawLine(4, 36, SelectorWidth - 5, 36);
    return picture;
}

void setRow(TSizesIndicatori& row, int v, int h, int height, int width, int count, int step,
            std::uint32_t pen, std::uint32_t brush, std::uint32_t activePen,
            std::uint32_t activeBrush) {
    row.setVPosition(v);
    row.setHPosition(h);
    row.setElementHeight(height);
    row.setElementWidth(width);
    row.setElementCount(count);
    row.setElementInterval(step);
    row.setElementPColor(pen);
    row.setElementBColor(brush);
    row.setAElementPColor(activePen);
    row.setAElementBColor(activeBrush);
}

// A null label is passed over. The comparison is with the label's own text, so no copy of the last
// text is kept here.
void setIfChanged(QLabel* label, const QString& text) {
    if (label && label->text() != text)
        label->setText(text);
}

} // namespace

// Panel2 is the selector's parent and so owns it; m_selector only points to it.
ReadingIndicators::ReadingIndicators(TWITavrinex& window, TickSource& ticks) : m_window(window) {
    m_selector = new TValueSpeed(window.Panel2);
    m_selector->setObjectName(QStringLiteral("ValueSpeed1"));
    m_selector->setToolTip(QStringLiteral("Скорость чтения: левее медленнее, правее быстрее"));
    m_selector->resize(SelectorWidth, SelectorHeight);
    m_selector->setMaximumWidth(SelectorWidth);
    m_selector->setFixedHeight(SelectorHeight);
    // Between 0 and SelectorWidth the layout may squeeze the selector, so its width can change at
    // run time; speedChanged() watches for that.
    m_selector->setMinimumWidth(0);
    m_selector->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_selector->setCursor(Qt::PointingHandCursor);
    m_selector->setPicture(selectorPicture());
    m_selector->setMax(SpeedScaleMax);
    // Row 2, under: fine marks; row 1: the bars, the chosen one in blue.
    setRow(*m_selector->SizesIndicatori2(), 29, 5, 5, 2, 40, 5, 0x00A0A0A0, 0x00A0A0A0, 0x00C06020,
           0x00C06020);
    // Count times step is 200 in both rows, 20 x 10 here and 40 x 5 above, which makes two fine
    // marks to a bar.
    setRow(*m_selector->SizesIndicatori1(), 10, 5, 18, 8, 20, 10, 0x00B0A090, 0x00F0E8E0,
           0x00A04010, 0x00E0A060);
    m_selector->OnClickValueSpeed = [this](TValueSpeed&, int value, int, int) {
        selectorClicked(value);
    };
    // With any other kind of layout the cast gives null, and the selector stays a child of Panel2
    // outside the layout.
    if (auto* strip = qobject_cast<QHBoxLayout*>(window.Panel2->layout())) {
        // The buttons keep their room (the window sees to it); the selector
        // stands at the right.
        strip->addStretch(1);
        strip->addWidget(m_selector, 0, Qt::AlignVCenter);
        strip->addSpacing(6);
    }
    // Counted after the panel's own steps in each tick (created after them).
    m_observer = std::make_unique<TickTimer>(
        ticks, [this] { tick(); }, 1, TimerRunning);
    // It only counts; what it counts is shown from the window's own timer.
    m_observer->setDeferrable([] { return NoTickLimit; });
    window.VideoPanel1->logic().setTrace(
        {[this](const std::string& portion) { m_meter.portionDrawn(portion); },
         [this] { m_meter.portionDone(); },
         {},
         {}});
    // Sets the first highlight whatever the value is: m_selectorWidth is still -1, which no
    // widget's width equals.
    speedChanged();
}

// Defined here because the header only declares TickTimer, and unique_ptr needs the whole type to
// delete it.
ReadingIndicators::~ReadingIndicators() = default;

void ReadingIndicators::tick() {
    const TVideoPanelLogic& panel = m_window.VideoPanel1->logic();

    // Focus loss is tested apart from the timers, and counts as a halt only when the
    // StopOnFocusLoss setting is not 0.
    const bool halted = panel.Settings.StopOnFocusLoss() != 0 && !panel.WindowsFocuse();
    if (panel.paceTimerEnabled() && !panel.blankTimerEnabled() && !halted && !panel.readerEnded())
        m_meter.readingTick();
}

// Stores the delay only. The highlight is not moved here; it follows when speedChanged() next
// reads the setting, at the latest in update().
void ReadingIndicators::selectorClicked(int value) {
    TDisplaySettings& settings = m_window.VideoPanel1->logic().Settings;
    settings.setSpeedDelay(std::clamp(speedDelayOfScale(value), 0, SpeedScaleMax));
}

void ReadingIndicators::speedChanged() {
    const int value = scaleOfSpeedDelay(m_window.VideoPanel1->logic().Settings.SpeedDelay());
    // The highlight depends on the width too: laid out anew, it moves.
    if (value != m_selector->Value() || m_selector->width() != m_selectorWidth) {
        // Kept so that the next call with the same value and width does nothing.
        m_selectorWidth = m_selector->width();
        m_selector->setValue(value);
    }
}

void ReadingIndicators::applySpeedSelectorSetting() {
    // Only the value 1 shows the selector; any other number hides it.
    m_selector->setVisible(m_window.VideoPanel1->logic().Settings.SpeedIndicatorOn() == 1);
    speedChanged();
}

void ReadingIndicators::textOpened() {
    m_meter.reset();
}

void ReadingIndicators::update() {
    speedChanged(); // the settings dialog may have moved it
    // The selector is already up to date here, so a hidden status bar saves only the work on its
    // texts.
    if (!m_window.StatusBar1->isVisible())
        return;
    TReadTextFile& reader = m_window.ReadTextFile1;
    QLabel** panels = m_window.StatusPanels;
    if (!reader.FileOpened()) {
        for (int i = 0; i < 3; ++i)
            setIfChanged(panels[i], QString());
        return;
    }
    const QString name = QFile::decodeName(QByteArray::fromStdString(reader.FileNameDoc()));
    // Indices count from 0 and the shown numbers from 1: a last index of 9 gives a total of 10. A
    // negative last index is taken as 0, so the total is at least 1.
    const int last = std::max(0, reader.LastIndex());
    const QString place = sentenceStatus(name, resume::currentSentence(reader) + 1, last + 1);
    // The shortened text is what gets compared, so a change of the panel's width also refreshes
    // the label.
    setIfChanged(panels[0],
                 panels[0]->fontMetrics().elidedText(place, Qt::ElideMiddle, panels[0]->width()));
    // Read once for both panels, so that the speed and the time left rest on the same figure; it
    // is empty when the meter has no speed to give.
    const std::optional<int> speed = m_meter.wordsPerMinute();
    setIfChanged(panels[1], speedStatus(speed));
    setIfChanged(panels[2], progressStatus(resume::currentPosition(reader), reader.LengthText(),
                                           speed, m_meter.bytesPerWord()));
}

} // namespace tvx
