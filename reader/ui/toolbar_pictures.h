#pragma once
// The toolbar's pictures, drawn in code: 54 x 54, in a normal and a hot
// (pointer over the button) variant, at the image-list indices the buttons
// use (0 open, 5 search, 6 font, 7 settings, 10 pause, 11 read). Other
// indices are blank.

#include <QIcon>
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

// One picture of the image list NewButtonS (hot = false) or NewButtonC (hot = true).
QPixmap toolbarPicture(int index, bool hot);
// Both variants as one icon: normal, and active for the pointer-over state.
QIcon toolbarIcon(int index);

} // namespace tvx::reader
