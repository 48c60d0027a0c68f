#pragma once
// TabRow: one row of tabs hanging below the view they select, made for rows of
// many thousands of captions. Adding a tab costs O(1); a caption is measured
// only when it comes into view, and only the tabs in view are laid out and
// painted. When the tabs do not fit, two arrow buttons at the right scroll
// the row a tab at a time. A press on a tab, the mouse wheel (a notch a tab)
// and the keys Left, Right, Home and End change the selected tab, which is
// filled with selectedColor(); a caption wider than a tab may be is cut off
// with an ellipsis and shown whole in the tab's hint.
// User-interface thread only.

#include <QColor>
#include <QStringList>
#include <QWidget>
#include <vector>

class QToolButton;

namespace tvx {

class TabRow : public QWidget {
    Q_OBJECT
public:
    explicit TabRow(QWidget* parent = nullptr);

    // Replaces every tab; none is selected afterwards. Emits nothing.
    void setTabs(QStringList captions);
    void addTab(const QString& caption);
    int count() const { return static_cast<int>(m_captions.size()); }
    QString tabText(int index) const;
    // -1 when none.
    int currentIndex() const { return m_current; }
    // An index outside the tabs is ignored. Brings the tab into view and
    // emits currentChanged when the selection changes.
    void setCurrentIndex(int index);
    // Where the tab is drawn, whole (the last one in view may run on under
    // the arrows); empty while it is scrolled out of view.
    QRect tabRect(int index) const;
    // The tab drawn at the point; -1 for none.
    int tabAt(QPoint point) const;
    // The first tab in view (0 for an empty row).
    int firstVisibleTab() const { return m_first; }
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    QToolButton* leftButton() const { return m_left; }
    QToolButton* rightButton() const { return m_right; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Placed {
        int index;
        QRect rect;
    };

    int captionWidth(int index) const; // the caption's advance, measured once
    int tabWidth(int index) const;     // the advance with padding, within the limits
    int maxTabWidth() const;
    // The tabs in view, from m_first, left to right; with the arrows shown
    // when `arrows` says so.
    std::vector<Placed> placedTabs() const;
    int tabArea(bool arrows) const;
    bool overflows() const;
    void scrollBy(int tabs);
    void ensureVisible(int index);
    // After a change of width or tabs: no room left empty at the right while
    // tabs are scrolled out at the left; the arrows shown and enabled to match.
    void relayout();

    QStringList m_captions;
    mutable std::vector<int> m_captionWidths; // -1: not measured yet
    int m_current = -1;
    int m_first = 0;
    int m_wheelRest = 0; // wheel angle short of a notch
    bool m_arrows = false;
    QColor m_selectedColor;
    QToolButton* m_left;
    QToolButton* m_right;
};

} // namespace tvx
