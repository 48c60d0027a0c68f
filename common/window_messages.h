#pragma once
// The window messages the reader takes, from its own settings dialog (posted
// within the program) and from other programs (the second start's hand-off,
// setup closing a running reader). Every sender puts MessageWParam in wParam
// and 0 in lParam; the reader answers a sent one with MessageWParam.

#include <cstdint>

namespace tvx {

// Unscoped so that a value goes as it is into the message window's uint32
// number and a switch over a received number can name the cases.
enum WindowMessage : std::uint32_t {
    MessageClose = 16,            // close the window once the settings are saved
    MessageSpeedIndicator = 1026, // "Индикатор скорости" changed (WM_USER + 2)
    MessageStatusBar = 1027, // "Индикаторы в строке состояния" changed (WM_USER + 3)
    MessageOpenHandedText = 1125,     // read the text in the hand-over buffer (WM_USER + 101)
    MessageOpenHandedDocument = 1126, // open the document the buffer names (WM_USER + 102)
};

inline constexpr std::int64_t MessageWParam = 1000;

} // namespace tvx
