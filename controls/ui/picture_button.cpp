/*
 * Keeps a button's icon in step with an index into a picture list: pointer movement selects one
 * index, leaving selects another, and clicks are routed by BEnabled.
 */
#include "controls/ui/picture_button.h"

#include <QMouseEvent>

namespace tvx {

TRButton::TRButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true); // flat
    // Without tracking, move events come only while a mouse button is held.
    setMouseTracking(true);
    // The click's own handling first (Qt's), then the button's event.
    connect(this, &QToolButton::clicked, this, [this] {
        if (BEnabled) {
            if (OnClick)
                OnClick(*this);
        } else if (OnStopClick) {
            OnStopClick(*this);
        }
    });
}

// Without a list the icon stays as it is; an index outside the list clears it.
void TRButton::showPicture() {
    if (!m_imageList)
        return;
    if (m_imageIndex >= 0 && m_imageIndex < m_imageList->size()) {
        const QPixmap& picture = m_imageList->at(m_imageIndex);
        setIcon(QIcon(picture));
        setIconSize(picture.size());
    } else {
        setIcon(QIcon());
    }
}

int TRButton::ImageIndex() {
    showPicture();
    return m_imageIndex;
}

void TRButton::setImageIndex(int index) {
    m_imageIndex = index;
    showPicture();
}

void TRButton::mouseMoved() {
    if (BEnabled && ImageIndex() != IndexEnabled)
        setImageIndex(IndexEnabled);
}

void TRButton::mouseLeft() {
    // Does not ask for BEnabled: a button disabled under the pointer still goes back.
    if (ImageIndex() != IndexDisabled)
        setImageIndex(IndexDisabled);
}

void TRButton::mouseMoveEvent(QMouseEvent* event) {
    QToolButton::mouseMoveEvent(event);
    mouseMoved();
}

void TRButton::leaveEvent(QEvent* event) {
    QToolButton::leaveEvent(event);
    mouseLeft();
}

} // namespace tvx
