#pragma once
// What the main window shows of the reading: the status bar's three panels
// (the document and its sentence, the speed achieved, the share read and
// the time left) and the live speed selector at the right of the toolbar
// strip. User-interface thread only.

#include "reader/reading_speed.h"

#include <QString>
#include <memory>

namespace tvx {

class TickSource;
class TickTimer;
class TValueSpeed;
class TWITavrinex;

class ReadingIndicators {
public:
    // Places the speed selector in the window's toolbar strip and counts the
    // reading on `ticks` (the panel's source; its timers run first each tick).
    ReadingIndicators(TWITavrinex& window, TickSource& ticks);
    ~ReadingIndicators();
    ReadingIndicators(const ReadingIndicators&) = delete;
    ReadingIndicators& operator=(const ReadingIndicators&) = delete;

    // The status bar's texts and the selector's value, at most twice a
    // second (the window's 500 ms timer); a label is set only when its text
    // changed.
    void update();
    // The selector shown or hidden by the IndicatorSpeed setting.
    void applySpeedSelectorSetting();
    // SpeedDelay changed: the selector's highlight follows.
    void speedChanged();
    // A new text: the meter starts afresh.
    void textOpened();

    TValueSpeed* selector() const { return m_selector; }
    const ReadingSpeedMeter& meter() const { return m_meter; }

private:
    void tick();
    void selectorClicked(int value);

    TWITavrinex& m_window;
    ReadingSpeedMeter m_meter;
    std::unique_ptr<TickTimer> m_observer;
    TValueSpeed* m_selector = nullptr;
    int m_selectorWidth = -1; // the width its highlight was set for
};

} // namespace tvx
