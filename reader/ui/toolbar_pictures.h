#pragma once
// The toolbar's pictures, drawn in code: 54 x 54, in a normal and a hot
// (pointer over the button) variant, at the image-list indices the buttons
// use (0 open, 5 search, 6 font, 7 settings, 10 pause, 11 read). Other
// indices are blank. Drawing needs no application object.

#include <QImage>
#include <QPixmap>

namespace tvx::reader {

inline constexpr int PictureSize = 54;
inline constexpr int PictureCount = 12;

enum PictureIndex {
    PictureOpen = 0,
    PictureSearch = 5,
    PictureFont = 6,
    PictureSettings = 7,
    PicturePause = 10,
    PictureRead = 11,
};

// The pictures that have a drawing, in index order.
inline constexpr int DrawnPictures[] = {PictureOpen,     PictureSearch, PictureFont,
                                        PictureSettings, PicturePause,  PictureRead};

// One picture of the image list NewButtonS (hot = false) or NewButtonC (hot
// = true), premultiplied ARGB.
QImage toolbarImage(int index, bool hot);
// The same as a pixmap (needs a QGuiApplication).
QPixmap toolbarPicture(int index, bool hot);

} // namespace tvx::reader
