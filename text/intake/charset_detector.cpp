#include "text/intake/charset_detector.h"

#include <memory>
#include <uchardet/uchardet.h>

namespace tvx::intake {

QByteArray runCharsetDetector(std::string_view bytes) {
    // It reads some 2 to 6 MB a second: a larger sample would cost a long
    // page seconds for the same verdict.
    constexpr std::size_t DetectorBytes = 1 << 20;
    const std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(),
                                                                         &uchardet_delete);
    if (!detector)
        return {};
    bytes = bytes.substr(0, DetectorBytes);
    if (uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get())).toUpper();
}

} // namespace tvx::intake
