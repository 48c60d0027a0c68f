#pragma once
// TZakladki, the bookmark bar: a strip of tabs along the bottom, one per
// bookmark of its store, labelled with the bookmark's caption, and above it
// the bookmark view TZakladka with the chosen bookmark's date, text and
// comment and a close button. A click on the text reports the bookmark
// (OnViborZakl) and, a second later, that reading may start (OnStartTime).
// Texts of the store are code page 1251; the view shows them decoded.
// User-interface thread only.

#include "controls/bookmark_store.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QScrollArea;
class QToolButton;

namespace tvx {

class SteadyTickSource;
class TabRow;
class TickSource;
class TickTimer;

// The date as the bar shows it: the user's short date, then the time with
// seconds; the time left out at midnight.
QString bookmarkDateText(TDateTime when);

// The bookmark view.
class TZakladka : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString HintClose READ HintClose WRITE setHintClose)
public:
    // Parameters: the caption, text, comment (line breaks as the characters
    // 1 and 3), date and position of the bookmark.
    template <class Sender>
    using TOnViborZakl =
        std::function<void(Sender& sender, const QString& caption, const QString& text,
                           const QString& comment, TDateTime datetime, int pos)>;

    explicit TZakladka(QWidget* parent = nullptr);

    const QString& ZText() const { return m_text; }
    void setZText(const QString& text); // shown in the text label
    const QString& ZCaption() const { return m_caption; }
    void setZCaption(const QString& caption) { m_caption = caption; }
    const QString& ZComment() const { return m_comment; }
    void setZComment(const QString& comment); // also the view's hint
    TDateTime ZDatetime() const { return m_datetime; }
    void setZDatetime(TDateTime when); // shown in the date box
    int ZPosition() const { return m_position; }
    void setZPosition(int position) { m_position = position; }
    QString HintClose() const;
    void setHintClose(const QString& hint);

    std::function<void(TZakladka& sender)> OnCloseButtonClick;
    TOnViborZakl<TZakladka> OnViborZakl;

    // A click on the text label.
    void textClicked();

    QFrame* TopStrip = nullptr;
    QLabel* DateBox = nullptr;
    QFrame* CloseBox = nullptr;
    QToolButton* CloseButton = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* TextLabel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_text;
    QString m_caption;
    QString m_comment;
    TDateTime m_datetime = 0;
    int m_position = 0;
};

class TZakladki : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString HintClose READ HintClose WRITE setHintClose)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    static constexpr int StartDelayMs = 1000;
    // `ticks` runs the start timer; a real-time source of the bar's own when null.
    explicit TZakladki(TickSource* ticks = nullptr, QWidget* parent = nullptr);
    ~TZakladki() override;

    // Not owned; null for none. Read when the bar is first shown.
    TZakladkiTextFile* ZakladkiTextFile() const { return m_store; }
    void setZakladkiTextFile(TZakladkiTextFile* store) { m_store = store; }
    // The selected tab; -1 when none. Writing clamps into the tabs; with no
    // tabs it does nothing.
    int SelectItemIndex() const;
    void setSelectItemIndex(int index);
    // Bookmarks in the store; 0 without one.
    int Count() const;
    const QString& HintClose() const { return m_hintClose; }
    void setHintClose(const QString& hint);

    std::function<void(TZakladki& sender)> OnCloseButtonClick;
    TZakladka::TOnViborZakl<TZakladki> OnViborZakl;
    std::function<void(TZakladki& sender)> OnStartTime;

    TabRow* TabStrip = nullptr;
    TZakladka* View = nullptr;
    // The start timer runs (between a choice and its OnStartTime).
    bool startTimerRunning() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    void showBookmark(int n);
    void startTimerFired();

    TZakladkiTextFile* m_store = nullptr;
    QString m_hintClose;
    bool m_filled = false;
    std::unique_ptr<SteadyTickSource> m_ownTicks;
    std::unique_ptr<TickTimer> m_startTimer;
};

} // namespace tvx
