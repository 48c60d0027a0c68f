#pragma once
// The bookmark store: reads a bookmark file into a numbered list of
// bookmarks. It never writes; bookmark_file.h writes such files.
//
// A bookmark file is text in code page 1251, one bookmark a line, lines ended
// by CR LF or LF. A line holds the fields "del=", "position=", "caption=",
// "text=", "comment=" and "datetime=", each the key followed directly by its
// value, separated by one tab, in any order. A value runs from just after the
// key's first occurrence anywhere in the line to the next tab or the line's
// end; inside it the byte 1 stands for a line feed and 3 for a carriage
// return. "del=" is a whole number (0: not deleted) or True/False in any
// letter case; "position=" a whole number; "datetime=" the date in the
// user's short date format followed by the time (ISO 8601 is read as well).
//
// Texts are bytes (code page 1251). No widget code.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// A date and time as days since 30 December 1899, the fraction the time of
// day, in local wall-clock time; before that day the whole part counts the
// days back and the fraction is still the time of day (-1.25 is
// 29 December 1899, 6:00).
using TDateTime = double;

TDateTime toDateTimeDays(const QDateTime& local);
QDateTime fromDateTimeDays(TDateTime days);

// The "datetime=" value read: the user's short date format followed by the
// time (with or without seconds), the date alone, or ISO 8601; nothing when
// none fits. A two-digit year is taken within 50 years of today.
std::optional<TDateTime> parseBookmarkDateTime(std::string_view value);

// The same with the locale's forms prepared once, for many values.
class BookmarkDateReader {
public:
    explicit BookmarkDateReader(const QLocale& locale);
    ~BookmarkDateReader();
    BookmarkDateReader(const BookmarkDateReader&) = delete;
    BookmarkDateReader& operator=(const BookmarkDateReader&) = delete;
    std::optional<TDateTime> read(std::string_view value) const;

    struct Form; // one form of the locale, split into its fields

private:
    std::vector<Form> m_forms;
    QStringList m_monthNames[2]; // short, long; lower case
    QStringList m_dayNames;
    QString m_am;
    QString m_pm;
};
// The "datetime=" value written: the user's short date format with a
// four-digit year, a blank, the time with seconds.
std::string formatBookmarkDateTime(TDateTime days);

// The file exists but cannot be read; what() names it and the reason.
class BookmarkFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One bookmark, owned by its store.
class TZakladkaTextFile {
public:
    std::string Name;    // "ZAKLADKA" and its number
    std::string Caption; // every byte below 32 a blank
    std::string Text;    // every byte below 32 a blank
    // Line breaks kept, as the bytes 1 (line feed) and 3 (carriage return);
    // every other byte below 32 a blank.
    std::string Comment;
    TDateTime DateTime = 0;
    std::int32_t Position = 0;

    // The comment with its real line breaks.
    std::string GetComment() const;
};

class TZakladkiTextFile {
public:
    const QString& FileName() const { return m_fileName; }
    // Loads nothing.
    void setFileName(const QString& name) { m_fileName = name; }
    std::int32_t BookmarkCount() const { return static_cast<std::int32_t>(m_items.size()); }

    // LoadBookmarks(FileName) when FileName is set; otherwise nothing.
    void ReloadBookmarks();
    // Replaces the list by the file's bookmarks, deleted lines skipped; a
    // missing file gives an empty list. A line whose "del=" is no boolean or
    // whose "position=" is no whole number is skipped; a "datetime=" that
    // cannot be read dates its bookmark now. Throws BookmarkFileError when
    // the file exists but cannot be read (the list then holds what was read
    // before the error).
    void LoadBookmarks(const QString& fileName);
    void ClearBookmarks();
    // Bookmark n (from 0), or null.
    const TZakladkaTextFile* GetBookmark(int n) const;
    // Cleans and appends one bookmark as number BookmarkCount.
    void AddBookmark(std::string_view caption, std::string_view text, std::int32_t position,
                     TDateTime dateTime, std::string_view comment);

private:
    QString m_fileName;
    std::vector<std::unique_ptr<TZakladkaTextFile>> m_items;
};

// What one line of a bookmark file says, as the store reads it.
struct ParsedBookmarkLine {
    bool valid = false; // "del=" a boolean and "position=" a whole number
    bool deleted = false;
    std::int32_t position = 0;
    std::string caption; // values with bytes 1 and 3 turned back into line breaks
    std::string text;
    std::string comment;
    std::optional<TDateTime> dateTime;
};
// `line` without its line end.
ParsedBookmarkLine parseBookmarkLine(std::string_view line);
ParsedBookmarkLine parseBookmarkLine(std::string_view line, const BookmarkDateReader& dates);
// The value of `key` ("caption=") in `line`, as stored (bytes 1 and 3 kept);
// nothing when the key is absent.
std::optional<std::string_view> bookmarkField(std::string_view line, std::string_view key);

} // namespace tvx
