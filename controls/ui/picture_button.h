#pragma once
// TRButton: a flat button that takes its picture from an image list and
// swaps it while the pointer is over it; a click fires OnClick while
// BEnabled is set, OnStopClick otherwise.
// User-interface thread only.

#include <QList>
#include <QPixmap>
#include <QToolButton>
#include <functional>

namespace tvx {

// The pictures a button takes by index; the owner keeps it.
using TImageList = QList<QPixmap>;

class TRButton : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
    Q_PROPERTY(QString Hint READ toolTip WRITE setToolTip)
public:
    explicit TRButton(QWidget* parent = nullptr);

    // Not owned; null for none.
    const TImageList* ImageList() const { return m_imageList; }
    void setImageList(const TImageList* list) { m_imageList = list; }
    // Writing shows that picture of the list; reading shows it again too.
    int ImageIndex();
    void setImageIndex(int index);
    int IndexEnabled = 0;  // while the pointer moves over the button and BEnabled is set
    int IndexDisabled = 0; // after the pointer leaves
    bool BEnabled = false;

    std::function<void(TRButton& sender)> OnClick;
    std::function<void(TRButton& sender)> OnStopClick;

    // What the pointer does, as the events call them.
    void mouseMoved();
    void mouseLeft();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void showPicture();

    const TImageList* m_imageList = nullptr;
    int m_imageIndex = 0;
};

} // namespace tvx
