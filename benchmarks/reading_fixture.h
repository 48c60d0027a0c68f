#pragma once
// What the reading-panel benchmarks share: a long text made from the sample
// text (each benchmark defines TVX_SAMPLE_TEXT), and a panel set up to read
// it one word a portion.

#include "platform/font_block.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tvx::bench {

// The sample text `times` over, as "long.txt" in `folder` of the system's
// temporary folder; its path.
inline std::string sampleTextTimes(int times, const char* folder) {
    std::ifstream in(TVX_SAMPLE_TEXT, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(in)), {});
    const auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "long.txt").string();
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < times; ++i)
        out << sample << "\n";
    return path;
}

// Mode 0, one word a portion in the middle, DejaVu Sans of 48 px, black,
// SpeedDelay 100 (about 14 words a second on 64 ticks a second), reading
// `reader` on every tick, with the focus.
inline void readOneWordAPortion(TVideoPanelLogic& logic, TReadTextFile& reader) {
    TFontBlock font;
    font.Height = -48;
    font.CharSet = 204;
    font.setFaceName("DejaVu Sans");
    logic.Settings.setFont(font);
    logic.Settings.setVertAlign(1);
    logic.Settings.setHorzAlign(1);
    logic.Settings.setTextColor(0x00000000);
    logic.Settings.setMoveMode(0);
    logic.Settings.setShowUnit(0);
    logic.Settings.setSpeedDelay(100);
    logic.setReadTextFile(&reader);
    logic.setInterval(1);
    logic.ApplySettings();
    logic.setWindowsFocuse(true);
}

} // namespace tvx::bench
