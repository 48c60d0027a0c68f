#pragma once
// How much of a file the intake's steps read at a time.

#include <QtGlobal>

namespace tvx::intake {

// The bytes a step reads from a file at a time, and so the size of its
// buffers. Even, so that a UTF-16 unit never spans two blocks. The steps
// take a smaller one where a check wants many block ends in a short text.
inline constexpr qint64 ReadBlockBytes = 1 << 20;

} // namespace tvx::intake
