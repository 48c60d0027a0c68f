#pragma once
// The title picture of the setup window, drawn rather than stored: an open
// book whose lines are read in fixations, and the product's name.

#include <QImage>
#include <QSize>

namespace tvx::setup {

QImage drawTitlePicture(QSize size);

} // namespace tvx::setup
