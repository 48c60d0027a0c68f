#pragma once
// TValueSpeed, the speed selector: a background picture with two rows of
// small rectangles (elements) drawn over it. A click picks a value in
// proportion to its horizontal place and highlights the element under it in
// each row. TSizesIndicatori holds one row's geometry and colours; TScreene
// is the image that takes the clicks. Colours are 0x00BBGGRR.
// User-interface thread only.

#include "controls/persistent.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdint>
#include <functional>

namespace tvx {

class TValueSpeed;

// Geometry and colours of one row of elements; every number starts at 0.
// Writing a number stores it, corrects it (the selector's size bounds the
// positions and sizes, counts and steps are at least 1), calls Changed and
// repaints the selector; writing a colour stores it and repaints.
class TSizesIndicatori : public PersistentObject {
    Q_OBJECT
public:
    // The integer properties by their index.
    enum Index {
        VPositionIndex = 0,
        HPositionIndex = 1,
        ElementHeightIndex = 2,
        ElementWidthIndex = 3,
        ElementCountIndex = 4,
        ElementIntervalIndex = 5,
        ActiveElementIndex = 6,
    };
    // The colour properties by their index.
    enum ColorIndex {
        ElementPColorIndex = 0,
        ElementBColorIndex = 1,
        AElementPColorIndex = 2,
        AElementBColorIndex = 3,
    };

    explicit TSizesIndicatori(TValueSpeed* owner);

    int getInteger(int index) const;
    void setInteger(int index, int value);
    std::uint32_t getColor(int index) const;
    void setColor(int index, std::uint32_t color);

    int VPosition() const { return getInteger(VPositionIndex); }
    void setVPosition(int v) { setInteger(VPositionIndex, v); }
    int HPosition() const { return getInteger(HPositionIndex); }
    void setHPosition(int v) { setInteger(HPositionIndex, v); }
    int ElementHeight() const { return getInteger(ElementHeightIndex); }
    void setElementHeight(int v) { setInteger(ElementHeightIndex, v); }
    int ElementWidth() const { return getInteger(ElementWidthIndex); }
    void setElementWidth(int v) { setInteger(ElementWidthIndex, v); }
    int ElementCount() const { return getInteger(ElementCountIndex); }
    void setElementCount(int v) { setInteger(ElementCountIndex, v); }
    int ElementInterval() const { return getInteger(ElementIntervalIndex); }
    void setElementInterval(int v) { setInteger(ElementIntervalIndex, v); }
    int ActiveElement() const { return getInteger(ActiveElementIndex); }
    void setActiveElement(int v) { setInteger(ActiveElementIndex, v); }
    std::uint32_t ElementPColor() const { return getColor(ElementPColorIndex); }
    void setElementPColor(std::uint32_t c) { setColor(ElementPColorIndex, c); }
    std::uint32_t ElementBColor() const { return getColor(ElementBColorIndex); }
    void setElementBColor(std::uint32_t c) { setColor(ElementBColorIndex, c); }
    std::uint32_t AElementPColor() const { return getColor(AElementPColorIndex); }
    void setAElementPColor(std::uint32_t c) { setColor(AElementPColorIndex, c); }
    std::uint32_t AElementBColor() const { return getColor(AElementBColorIndex); }
    void setAElementBColor(std::uint32_t c) { setColor(AElementBColorIndex, c); }

    TValueSpeed* owner() const { return m_owner; }
    // To a SizeConstraints it only calls Changed (the target keeps its
    // values); any other target is refused as by every PersistentObject.
    void AssignTo(QObject* target) override;
    // Called by Changed when set.
    std::function<void(TSizesIndicatori& sender)> OnChanged;
    virtual void Changed();

private:
    TValueSpeed* m_owner;
    int m_integers[7] = {};
    std::uint32_t m_colors[4] = {};
};

// The image inside the selector: it shows the composed picture and takes the
// left-button presses (ClickAt on the selector); a click on it, on release,
// fires the selector's OnClick.
class TScreene : public QLabel {
    Q_OBJECT
public:
    explicit TScreene(TValueSpeed* owner);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TValueSpeed* m_owner;
    bool m_pressed = false;
};

class TValueSpeed : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    using TOnClickValueSpeed =
        std::function<void(TValueSpeed& sender, int value, int posInd1, int posInd2)>;

    explicit TValueSpeed(QWidget* parent = nullptr);
    ~TValueSpeed() override;

    const QPixmap& Picture() const { return m_picture; }
    void setPicture(const QPixmap& picture);
    TSizesIndicatori* SizesIndicatori1() const { return m_rows[0]; }
    TSizesIndicatori* SizesIndicatori2() const { return m_rows[1]; }
    int Value() const { return m_value; }
    // Stores the value and moves both rows' highlight to the element under
    // XFromValue(value); fires nothing.
    void setValue(int value);
    int Max() const { return m_max; }
    void setMax(int max) { m_max = max; }

    TOnClickValueSpeed OnClickValueSpeed;
    std::function<void(TValueSpeed& sender)> OnClick;

    // The click arithmetic (integer division, truncating).
    int ValueFromX(int x) const;
    int XFromValue(int value) const;
    // The number (from 1) of the last element of `row` (1 or 2) whose left
    // edge lies left of x, at most ElementCount; 0 at or left of the first.
    int ElementAtX(int row, int x) const;
    // What a press at x does: both rows' highlight, Value, OnClickValueSpeed.
    void ClickAt(int x);

    TScreene* screen() const { return m_screen; }
    // The picture's size.
    QSize sizeHint() const override;
    // Paints it again (its image with it).
    void repaintSelector();
    // The picture as the next paint composes it: the background picture at
    // 0,0, row 2, then row 1 over it.
    QImage composed() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TScreene;
    void compose();

    TSizesIndicatori* m_rows[2];
    TScreene* m_screen;
    QPixmap m_picture;
    QImage m_bitmap; // the off-screen bitmap, the selector's size
    int m_value = 0;
    int m_max = 0;
};

// A colour of the 0x00BBGGRR form.
QColor colorOfValue(std::uint32_t color);

} // namespace tvx
