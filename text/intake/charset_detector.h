#pragma once
// The charset detector of the intake module (the libraries' statistical
// detector): the programs reach it through detectCharset (plain_text.h).

#include <QByteArray>
#include <string_view>

namespace tvx::intake {

// The detector's charset name for the first MiB of `bytes` (upper case;
// empty when it has none).
QByteArray runCharsetDetector(std::string_view bytes);

} // namespace tvx::intake
