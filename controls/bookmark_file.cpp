/*
 * Writes bookmarks to text files, one line for each bookmark with tab-separated key=value fields,
 * and works out which file belongs to a document. Appending and replacing both go through rewrite,
 * which locks the folder, reads the old file, lets a callback build the new content and puts it in
 * place of the old. Afterwards catchUp carries over what other programs added to the old file in
 * the meantime. The functions report failure by false or an empty name.
 */
#include "controls/bookmark_file.h"

#include "common/data_folders.h"
#include "platform/folders.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace tvx {
namespace {

// The field names of a line, each with its equals sign. cleanValue breaks these up inside values,
// so a key added to formatBookmarkLine belongs here too.
constexpr std::array<std::string_view, 6> Keys = {
    "del=", "position=", "datetime=", "caption=", "text=", "comment="};

// How long a change waits for programs that still hold the old file open
// for writing, and how often it looks.
constexpr auto CatchUpLimit = std::chrono::milliseconds(500);
constexpr auto CatchUpStep = std::chrono::milliseconds(2);

// Bytes below 32 and tabs blank; a key's name in the value broken up.
std::string cleanValue(std::string_view value, bool keepBreaks) {
    std::string out;
    out.reserve(value.size());
    for (const char ch : value) {
        // The cast matters: where char is signed, bytes from 128 up would be negative, hence below
        // 32, and non-ASCII text would turn into blanks.
        const auto c = static_cast<unsigned char>(ch);
        if (keepBreaks && c == '\n')
            out += '\1';
        else if (keepBreaks && c == '\r')
            out += '\3';
        else
            out += c < 32 ? ' ' : ch;
    }
    for (const std::string_view key : Keys) {
        // A blank goes in before the equals sign, so "context=5" becomes "context =5". The search
        // resumes behind the lengthened key, hence the + 1.
        for (std::size_t at = out.find(key); at != std::string::npos;
             at = out.find(key, at + key.size() + 1))
            out.insert(at + key.size() - 1, 1, ' ');
    }
    return out;
}

// A write may take only part of the data, so the loop goes on with the rest; a call broken off by
// a signal is repeated.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Everything from `offset` to the end of the file.
bool readFrom(int fd, std::int64_t offset, std::string& out) {
    char block[65536];
    for (;;) {
        // pread leaves the descriptor's own position alone, so catchUp can read the same
        // descriptor again from any offset it likes.
        const ssize_t n = ::pread(fd, block, sizeof block, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(block, static_cast<std::size_t>(n));
        offset += n;
    }
}

// After the rename: what other programs appended to the old file since it
// was read goes to the end of the new one. A read lease is granted only
// while nobody holds the old file open for writing; once it is, nobody can
// write there any more (its name is the new file's now).
void catchUp(int oldFd, std::int64_t copied, const QByteArray& path) {
    const auto until = std::chrono::steady_clock::now() + CatchUpLimit;
    for (;;) {
        // The lease is asked for before the read: once granted, the read that follows sees the
        // final content. The other way round, a write between the two steps would be lost.
        const bool leased = ::fcntl(oldFd, F_SETLEASE, F_RDLCK) == 0;
        // EAGAIN and EBUSY mean that a writer may still be there and waiting can help. Any other
        // error will not pass by waiting, so one round of copying has to do.
        const bool noLeases = !leased && errno != EAGAIN && errno != EBUSY;
        std::string extra;
        readFrom(oldFd, copied, extra);
        if (leased)
            ::fcntl(oldFd, F_SETLEASE, F_UNLCK);
        if (!extra.empty()) {
            UniqueFd out(::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
            // The count moves on only after a complete write, so the next round reads just what is
            // new.
            if (out.valid() && writeAll(out.get(), extra))
                copied += static_cast<std::int64_t>(extra.size());
        }
        if (leased || noLeases || std::chrono::steady_clock::now() >= until)
            return;
        std::this_thread::sleep_for(CatchUpStep);
    }
}

// Replaces the file by `change`(old content).
bool rewrite(const QString& fileName, const std::function<std::string(std::string_view)>& change) {
    const QByteArray path = QFile::encodeName(fileName);
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(fileName).absolutePath();
    folders::makeDirectoryLevel(folder);
    // The lock is on the folder because the file itself is replaced: a lock on the old file would
    // not hold off a program that opens the new one. It binds only programs that take the same
    // lock.
    UniqueFd folderFd(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid())
        return false;
    while (::flock(folderFd.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return false;
    // Released with its descriptor, after the rename.

    std::string old;
    // Stays open past the replacement, since catchUp needs the old file after its name has gone to
    // the new one.
    UniqueFd oldFd = openRegularFile(fileName);
    if (oldFd.valid()) {
        if (!readFrom(oldFd.get(), 0, old))
            return false;
    } else if (errno != ENOENT) {
        return false; // no regular file, or unreadable
    }
    const std::string content = change(old);
    if (!replaceFileContent(fileName, QByteArray::fromStdString(content)))
        return false;
    if (oldFd.valid())
        catchUp(oldFd.get(), static_cast<std::int64_t>(old.size()), path);
    return true;
}

std::string withLine(std::string_view old, const BookmarkLine& bookmark) {
    std::string out;
    out.reserve(old.size() + 256);
    out.append(old);
    // A last line without its end gets a line feed: after a carriage return
    // that makes the usual pair, so the line reads as before.
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += formatBookmarkLine(bookmark);
    out += "\r\n";
    return out;
}

} // namespace

// Returns the line without its end; withLine adds CR LF. A caption "My text=1" at position 120
// gives "position=120" and "caption=My text =1". Only the comment keeps its line breaks, stored as
// the bytes 1 and 3 so that the bookmark stays on one line.
std::string formatBookmarkLine(const BookmarkLine& bookmark) {
    std::string line = "del=0\tposition=";
    line += std::to_string(bookmark.position);
    line += "\tdatetime=";
    line += cleanValue(formatBookmarkDateTime(bookmark.dateTime), false);
    line += "\tcaption=";
    line += cleanValue(bookmark.caption, false);
    line += "\ttext=";
    line += cleanValue(bookmark.text, false);
    line += "\tcomment=";
    line += cleanValue(bookmark.comment, true);
    return line;
}

// Takes up to five words, joined by single blanks, within 40 bytes. Text that is empty or all
// blanks gives an empty caption.
std::string captionOfText(std::string_view text) {
    constexpr int MostWords = 5;
    constexpr std::size_t MostBytes = 40;
    std::string caption;
    int words = 0;
    std::size_t at = 0;
    while (words < MostWords) {
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= 32)
            ++at;
        if (at >= text.size())
            break;
        std::size_t end = at;
        while (end < text.size() && static_cast<unsigned char>(text[end]) > 32)
            ++end;
        const std::string_view word = text.substr(at, end - at);
        // Counts the blank before the next word: after 36 bytes the room is 40 - 37 = 3, so a word
        // of four bytes ends the caption. The min keeps the unsigned subtraction from wrapping
        // when the caption is already full.
        const std::size_t room = MostBytes - std::min(MostBytes, caption.size() + (words ? 1 : 0));
        if (words > 0 && word.size() > room)
            break;
        if (words > 0)
            caption += ' ';
        caption.append(word.substr(0, MostBytes - caption.size()));
        ++words;
        at = end;
    }
    return caption;
}

// Turns the exception into an empty name, so callers have one failure to test for.
QString bookmarkFolder() {
    try {
        const QString data = GetDataFolder();
        return data.isEmpty() ? QString() : data + QStringLiteral("/bookmarks");
    } catch (const FolderError&) {
        return {};
    }
}

QString bookmarkFileFor(const std::string& documentName) {
    if (documentName.empty())
        return {};
    const QString folder = bookmarkFolder();
    if (folder.isEmpty())
        return {};
    // The first 32 of the 64 hex digits name the file, so a document name of any length and with
    // any characters, slashes included, gives a valid file name. The same bytes always lead to the
    // same file.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(documentName),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(32);
    return folder + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".txt");
}

bool appendBookmark(const QString& fileName, const BookmarkLine& bookmark) {
    return rewrite(fileName, [&bookmark](std::string_view old) { return withLine(old, bookmark); });
}

// Drops every line with this caption and adds the new one at the end, so the bookmark moves to the
// last place. When no line matches, this is a plain append.
bool replaceBookmark(const QString& fileName, std::string_view caption,
                     const BookmarkLine& bookmark) {
    return rewrite(fileName, [&](std::string_view old) {
        std::string kept;
        kept.reserve(old.size());
        while (!old.empty()) {
            const std::size_t lf = old.find('\n');
            // The line keeps its own end, so the lines that stay are copied byte for byte; a last
            // line without a line feed is taken whole.
            const std::string_view line =
                lf == std::string_view::npos ? old : old.substr(0, lf + 1);
            old.remove_prefix(line.size());
            std::string_view bare = line;
            // The line end is cut off for the comparison only, as it is no part of a field.
            while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r'))
                bare.remove_suffix(1);
            if (bookmarkField(bare, "caption=") != std::optional<std::string_view>(caption))
                kept.append(line);
        }
        return withLine(kept, bookmark);
    });
}

} // namespace tvx
