// The text reader on the fuzzed bytes as a text file: open and index, read
// word by word and in runs of characters, block texts, search.
// Input: one byte of parameters, then the file's bytes.

#include "fuzz/fuzz_support.h"
#include "text/read_text_file.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace {

using tvx::TReadTextFile;
using tvx::fuzz::fail;

void checkIndex(const TReadTextFile& reader) {
    const auto& index = reader.textIndex();
    if (index.empty() || index.front() != 0)
        fail("the index does not start at 0");
    if (index.back() != reader.LengthText())
        fail("the index does not end at the text's length");
    for (std::size_t k = 1; k < index.size(); ++k) {
        if (index[k] < index[k - 1])
            fail("the index goes backwards at entry " + std::to_string(k));
        if (index[k] > index[k - 1] && reader.IndexOfPosition(index[k]) != static_cast<int>(k) - 1)
            fail("IndexOfPosition misses block " + std::to_string(k - 1));
    }
}

// Every call hands out at least a byte or refills the buffer, so a text of
// L bytes ends within a bounded number of calls (the last buffer may run up
// to 999 blanks past the end).
template <typename Step> void readToEnd(const TReadTextFile& reader, const char* what, Step step) {
    const long long limit = 4LL * reader.LengthText() + 4LL * reader.LastIndex() + 2100;
    for (long long calls = 0; step(); ++calls)
        if (calls > limit)
            fail(std::string(what) + " does not reach the end of the text");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tvx::fuzz::isolate();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t params = data[0];
    const std::string path =
        tvx::fuzz::writeFile("text.txt", tvx::fuzz::bytesOf(data + 1, size - 1));

    TReadTextFile reader;
    reader.setFileName(path);
    try {
        reader.OpenText();
    } catch (const std::system_error&) {
        return 0;
    }
    if (!reader.FileOpened())
        fail("a readable file of " + std::to_string(size - 1) + " bytes was not opened");
    checkIndex(reader);

    std::string word;
    long long wordBytes = 0;
    readToEnd(reader, "ReadWord", [&] {
        const bool more = reader.ReadWord(word);
        wordBytes += static_cast<long long>(word.size());
        return more;
    });
    if (wordBytes > reader.LengthText())
        fail("ReadWord handed out more bytes than the text has");

    reader.CloseText();
    reader.OpenText();
    reader.SetCharset(params & 0x80 ? 204 : 0);
    std::string chunk;
    readToEnd(reader, "ReadChunk", [&] {
        int count = 1 + (params & 0x0F);
        const bool more = reader.ReadChunk(chunk, count);
        // The panel passes the count on to the next call: below 1 it would
        // take nothing for ever.
        if (count < 1)
            fail("ReadChunk's count fell below 1");
        return more;
    });

    const int last = reader.LastIndex();
    for (int k = 0; k <= last && k < 32; ++k)
        if (reader.IndexText(k).size() > 1000)
            fail("a block's text is over 1000 bytes");

    // An ASCII piece of the first block is found there by a new search.
    // Blocks are searched as strings (up to their first CR, LF or zero byte),
    // and a block that looks like code page 866 as its code page 1251 form.
    std::string first(reinterpret_cast<const char*>(data + 1) + reader.textIndex()[0],
                      static_cast<std::size_t>(reader.LastIndex() >= 0
                                                   ? reader.textIndex()[1] - reader.textIndex()[0]
                                                   : 0));
    first = first.substr(0, first.find_first_of(std::string("\0\r\n", 3)));
    if (!first.empty())
        first = first.substr(params % first.size(), 1 + (params >> 4));
    if (std::any_of(first.begin(), first.end(), [](char c) { return c & 0x80; }))
        first.clear();
    if (!first.empty()) {
        bool newSearch = true;
        const int found = reader.FindText(first, newSearch);
        if (found != 0)
            fail("\"" + first + "\", a piece of block 0, was found in block " +
                 std::to_string(found));
    }
    // Searching on from anywhere ends within the blocks there are.
    reader.GoToIndex(last > 0 ? params % (last + 1) : 0);
    bool newSearch = false;
    const std::string phrase = first.empty() ? std::string("a") : first;
    for (int turn = 0; turn < 4 && !newSearch; ++turn) {
        const int found = reader.FindText(phrase, newSearch);
        // An empty text (no block) gives 0.
        if (found < -1 || found > std::max(last, 0))
            fail("FindText gave a block outside the index: " + std::to_string(found));
        if (found >= 0)
            reader.GoToIndex(found);
    }
    return 0;
}
