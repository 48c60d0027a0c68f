#include "reader/ui/toolbar_icons.h"

#include "reader/ui/toolbar_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <cstdint>
#include <iterator>

namespace tvx::reader {

namespace {

#include "reader/ui/toolbar_pixels.inc"

// Draws the hot picture when a size and mode is first asked for, so it
// costs nothing until the pointer is over its button.
class PictureIconEngine : public QIconEngine {
public:
    explicit PictureIconEngine(int index) : m_index(index) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->drawPixmap(rect, picture(mode == QIcon::Active));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const QPixmap& p = picture(mode == QIcon::Active);
        return size == p.size() ? p : p.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        return QSize(PictureSize, PictureSize).boundedTo(size);
    }
    QIconEngine* clone() const override { return new PictureIconEngine(*this); }

private:
    const QPixmap& picture(bool hot) {
        QPixmap& p = hot ? m_hot : m_normal;
        if (p.isNull()) {
            const QImage builtIn = hot ? QImage() : builtInPicture(m_index);
            p = QPixmap::fromImage(builtIn.isNull() ? toolbarImage(m_index, hot) : builtIn);
        }
        return p;
    }
    int m_index;
    QPixmap m_normal;
    QPixmap m_hot;
};

} // namespace

QImage builtInPicture(int index) {
    for (std::size_t i = 0; i < std::size(DrawnPictures); ++i) {
        if (DrawnPictures[i] == index)
            // Over the program's own pixels: nothing is copied until changed.
            return QImage(reinterpret_cast<const uchar*>(NormalPixels[i]), PictureSize, PictureSize,
                          qsizetype{PictureSize} * 4, QImage::Format_ARGB32_Premultiplied);
    }
    return {};
}

QIcon toolbarIcon(int index) {
    return QIcon(new PictureIconEngine(index));
}

} // namespace tvx::reader
