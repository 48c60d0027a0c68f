// tvxtool index, words, chunks and find: the text file reader on a file.

#include "platform/codepage.h"
#include "platform/recording_surface.h"
#include "platform/tick_source.h"
#include "presentation/reading_panel.h"
#include "text/read_text_file.h"
#include "tools/tvxtool/commands.h"
#include "tools/tvxtool/options.h"

#include <cstdio>
#include <optional>

namespace tvx::tool {
namespace {

// The length comes from the string, not from a terminator, so bytes after a zero byte are written
// too, and the text goes out in the encoding it already has.
void writeRaw(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void writeLine(const std::string& line) {
    writeRaw(line);
    std::fputc('\n', stdout);
}

} // namespace

int indexCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::LongName);
    const std::vector<std::string> positional = p.positional();
    // Parsing stops at the first bad option, so the list of positional arguments may be cut short;
    // the parse error is therefore reported before the count is judged.
    if (!p.error.empty())
        return usageError("index: " + p.error);
    // With the LongName form "-x" and a bare "--" count as file names, while "--x" has already
    // been refused as an unknown option.
    if (positional.size() != 1)
        return usageError("index: expects FILE");
    TReadTextFile reader;
    if (!openReader(reader, positional[0]))
        return 1;
    writeLine(std::to_string(reader.LastIndex()));
    return 0;
}

int wordsCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::LongName);
    const std::vector<std::string> positional = p.positional();
    if (!p.error.empty())
        return usageError("words: " + p.error);
    if (positional.size() != 1)
        return usageError("words: expects FILE");
    TReadTextFile reader;
    if (!openReader(reader, positional[0]))
        return 1;
    std::string word;
    // Each position is read after its word has been taken. The leading plus keeps a word that is
    // itself "-" apart from the closing line, which gives the position once no word is left.
    while (reader.ReadWord(word))
        writeLine("+" + word + "\t" + std::to_string(reader.PositionText()));
    writeLine("-\t" + std::to_string(reader.PositionText()));
    return 0;
}

int chunksCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::LongName, {"--count", "--charset"});
    const std::vector<std::string> positional = p.positional();
    if (!p.error.empty())
        return usageError("chunks: " + p.error);
    if (positional.size() != 1)
        return usageError("chunks: expects FILE");
    int count = 1;
    std::optional<std::uint8_t> charset;
    // Settings are taken in command-line order, so the last of a repeated option wins: "--count 2
    // --count 5" reads with 5.
    for (const Argument& a : p.arguments) {
        if (a.positional())
            continue;
        if (a.option == "--count") {
            // A count below 1 would hand out the marker alone for ever.
            const auto n = parseInteger(a.value, 1, 0x7FFFFFFF);
            if (!n)
                return usageError("chunks: --count takes a whole number of 1 or more");
            count = static_cast<int>(*n);
        } else {
            // parseArguments admitted two option names only, so this branch can only be --charset.
            // A third option added to that list would need its own test here.
            const auto c = parseInteger(a.value, 0, 255);
            if (!c)
                return usageError("chunks: --charset takes a charset code 0..255");
            charset = static_cast<std::uint8_t>(*c);
        }
    }
    TReadTextFile reader;
    if (!openReader(reader, positional[0]))
        return 1;
    // The charset has to be applied before the first ReadChunk. The panel and its surface live
    // only in this block, while the reader they point to is declared outside it and outlives them.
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
    // The number printed is n as it stands after the call, and n is set back to the requested
    // count before the next one, so each call starts from the same request.
    while (reader.ReadChunk(chunk, n)) {
        writeLine("+" + chunk + "\t" + std::to_string(n));
        n = count;
    }
    writeLine("-");
    return 0;
}

int findCommand(const Args& args) {
    const ParsedArgs p = parseArguments(args, OptionForm::LongName, {"--presses"}, {"--new"});
    const std::vector<std::string> positional = p.positional();
    if (!p.error.empty())
        return usageError("find: " + p.error);
    if (positional.size() != 2)
        return usageError("find: expects FILE PHRASE");
    long long presses = 1;
    bool newSearch = false;
    for (const Argument& a : p.arguments) {
        if (a.positional())
            continue;
        if (a.option == "--new") {
            newSearch = true;
        } else {
            // Zero presses is accepted: the file must still open, but the loop below runs no
            // search and prints nothing.
            const auto n = parseInteger(a.value, 0, 0x7FFFFFFF);
            if (!n)
                return usageError("find: --presses takes a whole number of 0 or more");
            presses = *n;
        }
    }
    // The phrase is converted from UTF-8 to code page 1251 before it is handed to the reader's
    // search.
    const std::string phrase = codepage::fromUtf8(positional[1], 1251);
    TReadTextFile reader;
    if (!openReader(reader, positional[0]))
        return 1;
    // Each press searches and then moves the reader to the index returned, so the next press
    // starts from there. newSearch is not set again between presses; the second column shows its
    // value after the search.
    for (long long i = 0; i < presses; ++i) {
        const int n = reader.FindText(phrase, newSearch);
        reader.GoToIndex(n);
        writeLine(std::to_string(n) + "\t" + (newSearch ? "1" : "0"));
    }
    return 0;
}

} // namespace tvx::tool
