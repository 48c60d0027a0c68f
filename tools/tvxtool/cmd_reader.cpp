// tvxtool index, words, chunks and find: the text file reader on a file.

#include "platform/codepage.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"
#include "tools/tvxtool/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

namespace tvx::tool {
namespace {

std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

// Splits the arguments into positional ones and "--name value" / "--flag" options.
struct Parsed {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::string error;
};

Parsed parse(const Args& args, const std::vector<std::string>& withValue,
             const std::vector<std::string>& flags) {
    Parsed p;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            if (std::find(withValue.begin(), withValue.end(), a) != withValue.end()) {
                if (i + 1 >= args.size()) {
                    p.error = a + " needs a value";
                    return p;
                }
                p.options.emplace_back(a, args[++i]);
            } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
                p.options.emplace_back(a, std::string());
            } else {
                p.error = "unknown option: " + a;
                return p;
            }
        } else {
            p.positional.push_back(a);
        }
    }
    return p;
}

void writeRaw(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void writeLine(const std::string& line) {
    writeRaw(line);
    std::fputc('\n', stdout);
}

// Opens `file` in the reader; on a refusal or an error its message goes to
// stderr and the result is false.
bool openReader(TReadTextFile& reader, const std::string& file) {
    std::string refusal;
    reader.OnErrorOpenFile = [&refusal](TReadTextFile&, const std::string& text) {
        refusal = text;
    };
    reader.setFileName(file);
    try {
        reader.OpenText();
    } catch (const std::exception& e) {
        std::cerr << "tvxtool: " << e.what() << "\n";
        return false;
    }
    if (!reader.FileOpened()) {
        std::cerr << "tvxtool: " << file << ": " << refusal << "\n";
        return false;
    }
    return true;
}

} // namespace

int indexCommand(const Args& args) {
    const Parsed p = parse(args, {}, {});
    if (!p.error.empty())
        return usageError("index: " + p.error);
    if (p.positional.size() != 1)
        return usageError("index: expects FILE");
    TReadTextFile reader;
    if (!openReader(reader, p.positional[0]))
        return 1;
    writeLine(std::to_string(reader.LastIndex()));
    return 0;
}

int wordsCommand(const Args& args) {
    const Parsed p = parse(args, {}, {});
    if (!p.error.empty())
        return usageError("words: " + p.error);
    if (p.positional.size() != 1)
        return usageError("words: expects FILE");
    TReadTextFile reader;
    if (!openReader(reader, p.positional[0]))
        return 1;
    std::string word;
    while (reader.ReadWord(word))
        writeLine("+" + word + "\t" + std::to_string(reader.PositionText()));
    writeLine("-\t" + std::to_string(reader.PositionText()));
    return 0;
}

int chunksCommand(const Args& args) {
    const Parsed p = parse(args, {"--count", "--charset"}, {});
    if (!p.error.empty())
        return usageError("chunks: " + p.error);
    if (p.positional.size() != 1)
        return usageError("chunks: expects FILE");
    int count = 1;
    std::optional<std::uint8_t> charset;
    for (const auto& [name, value] : p.options) {
        if (name == "--count") {
            // A count below 1 would hand out the marker alone for ever.
            const auto n = parseInteger(value, 1, 0x7FFFFFFF);
            if (!n)
                return usageError("chunks: --count takes a whole number of 1 or more");
            count = static_cast<int>(*n);
        } else {
            const auto c = parseInteger(value, 0, 255);
            if (!c)
                return usageError("chunks: --charset takes a charset code 0..255");
            charset = static_cast<std::uint8_t>(*c);
        }
    }
    TReadTextFile reader;
    if (!openReader(reader, p.positional[0]))
        return 1;
    if (charset) {
        // The reading panel's ApplyCharset: the engine's default charset,
        // then the reader's marker. The panel reads nothing here.
        RecordingSurface surface(800, 600);
        surface.setRecording(false);
        SurfacePanelView view(surface, 800, 600);
        ManualTickSource ticks;
        TVideoPanelLogic panel(ticks, view);
        panel.setReadTextFile(&reader);
        panel.ApplyCharset(*charset);
    }
    std::string chunk;
    int n = count;
    while (reader.ReadChunk(chunk, n)) {
        writeLine("+" + chunk + "\t" + std::to_string(n));
        n = count;
    }
    writeLine("-");
    return 0;
}

int findCommand(const Args& args) {
    const Parsed p = parse(args, {"--presses"}, {"--new"});
    if (!p.error.empty())
        return usageError("find: " + p.error);
    if (p.positional.size() != 2)
        return usageError("find: expects FILE PHRASE");
    long long presses = 1;
    bool newSearch = false;
    for (const auto& [name, value] : p.options) {
        if (name == "--new") {
            newSearch = true;
        } else {
            const auto n = parseInteger(value, 0, 0x7FFFFFFF);
            if (!n)
                return usageError("find: --presses takes a whole number of 0 or more");
            presses = *n;
        }
    }
    const std::string phrase = codepage::fromUtf8(p.positional[1], 1251);
    TReadTextFile reader;
    if (!openReader(reader, p.positional[0]))
        return 1;
    for (long long i = 0; i < presses; ++i) {
        const int n = reader.FindText(phrase, newSearch);
        reader.GoToIndex(n);
        writeLine(std::to_string(n) + "\t" + (newSearch ? "1" : "0"));
    }
    return 0;
}

} // namespace tvx::tool
