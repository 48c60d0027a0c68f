#pragma once
// The toolbar buttons' icons: the normal picture comes ready-made with the
// program (drawn when it was built, by the drawing of toolbar_pictures.h),
// the hot one is drawn when the pointer is first over its button.

#include <QIcon>
#include <QImage>

namespace tvx::reader {

// Both variants as one icon: normal, and active for the pointer-over state.
QIcon toolbarIcon(int index);
// The ready-made normal picture (a null image for an index without a drawing).
QImage builtInPicture(int index);

} // namespace tvx::reader
