/*
 * Turns the text of a bookmark file into a list of bookmarks in memory, and converts dates between
 * day counts, calendar values and the locale's text. LoadBookmarks reads the file in blocks, cuts
 * them into lines and hands each line to parseBookmarkLine; lines that are valid and not deleted
 * go on to AddBookmark, which cleans the texts and appends an item. For one load a single
 * BookmarkDateReader is built, because preparing the locale's date forms and names is needed once
 * and not per line. Its read tries these forms in order and falls back to ISO 8601. Line breaks
 * inside a value travel as the bytes 1 and 3: parsing turns them into real breaks, and AddBookmark
 * codes them again for the stored comment.
 */
#include "controls/bookmark_store.h"

#include "platform/codepage.h"
#include "platform/regular_file.h"

#include <QLocale>
#include <QTimeZone>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <unistd.h>

namespace tvx {
namespace {

constexpr int CodePage1251 = 1251;
constexpr qint64 MsPerDay = 86400000;
// Beyond these the days stand for no date anybody wrote (years 100 to 9999).
constexpr double EarliestDays = -657434;
constexpr double LatestDays = 2958465;

// Day 0 of TDateTime; both conversions below count from it, so they have to share it.
const QDate& dayZero() {
    static const QDate zero(1899, 12, 30);
    return zero;
}

// A real line feed would end the bookmark's line in the file, so breaks inside a value are kept as
// these two bytes.
constexpr char LineFeedCode = 1;
constexpr char ReturnCode = 3;

// Replaces byte for byte, so the length stays the same; other bytes pass unchanged.
std::string decodeBreaks(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == LineFeedCode)
            c = '\n';
        else if (c == ReturnCode)
            c = '\r';
    }
    return out;
}

bool isBlank(char c) {
    return c == ' ';
}

// The result is a view into the caller's bytes and lives no longer than they do. A value made only
// of blanks becomes empty.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole number in decimal with an optional sign; `nonZero` tells whether
// any digit is not 0, `value` holds it when it fits 32 bits.
bool parseWhole(std::string_view s, bool& nonZero, std::optional<std::int32_t>& value) {
    // Blanks around the number are accepted, but not between sign and digits: " -5 " is read, "-
    // 5" is refused at the blank.
    s = trimBlanks(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // An empty value or a lone sign is no number. `nonZero` and `value` are not touched on this
    // path.
    if (s.empty())
        return false;
    std::int64_t n = 0;
    // Once the number is too large, adding stops but the loop goes on, since a later character may
    // still show that this is no number and `nonZero` needs the remaining digits. "4294967296"
    // therefore returns true with `nonZero` set and `value` empty.
    bool fits = true;
    nonZero = false;
    for (const char c : s) {
        if (c < '0' || c > '9')
            return false;
        nonZero = nonZero || c != '0';
        if (fits) {
            n = n * 10 + (c - '0');
            // The limit is 2^31 and not 2^31 - 1, so that -2147483648 gets through; the range
            // check after the loop refuses the positive 2147483648. Stopping here also keeps `n`
            // far from overflowing 64 bits.
            fits = n <= std::int64_t{1} << 31;
        }
    }
    const std::int64_t v = negative ? -n : n;
    if (fits && v >= INT32_MIN && v <= INT32_MAX)
        value = static_cast<std::int32_t>(v);
    else
        value.reset();
    return true;
}

// "del=": a whole number (not 0: deleted) or True/False in any case.
std::optional<bool> parseBoolean(std::string_view s) {
    const std::string_view t = trimBlanks(s);
    // `word` must be given in lower case, as only the bytes of `t` are folded. Only A to Z are
    // folded, without regard to the C locale.
    auto equalsFolded = [t](std::string_view word) {
        if (t.size() != word.size())
            return false;
        for (std::size_t i = 0; i < t.size(); ++i) {
            char c = t[i];
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i])
                return false;
        }
        return true;
    };
    if (equalsFolded("true"))
        return true;
    if (equalsFolded("false"))
        return false;
    // The size of the number does not matter here, only whether it is 0: "-1" and "99999999999"
    // both mean true, "000" means false.
    bool nonZero = false;
    std::optional<std::int32_t> ignored;
    if (parseWhole(t, nonZero, ignored))
        return nonZero;
    return std::nullopt;
}

// The locale's formats without the time zone, which the file never holds.
QString withoutZone(const QString& format) {
    QString out;
    // A t between quotes is literal text of the format and stays; only an unquoted one stands for
    // the zone.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    // Dropping the zone leaves its blank behind: "HH:mm:ss t" becomes "HH:mm:ss " and then
    // "HH:mm:ss". This also turns other white space, such as a no-break space, into plain blanks,
    // which the reader matches against any white space.
    return out.simplified();
}

// The date and time patterns taken from one locale. Reading and writing both use them, so what
// formatBookmarkDateTime writes is a form that BookmarkDateReader tries.
struct DateFormats {
    QString shortDate;     // as the locale has it
    QString fourDigitDate; // with a four-digit year
    bool twoDigitYear = false;
    QString longTime; // with seconds
    QString shortTime;
};

DateFormats formatsOf(const QLocale& locale) {
    DateFormats f;
    f.shortDate = locale.dateFormat(QLocale::ShortFormat);
    // "yyyy" has to be ruled out first because it contains "yy"; otherwise the replacement below
    // would double a four-digit year. "dd.MM.yy" gives "dd.MM.yyyy", while "dd.MM.yyyy" stays as
    // it is.
    f.twoDigitYear =
        !f.shortDate.contains(QStringLiteral("yyyy")) && f.shortDate.contains(QStringLiteral("yy"));
    f.fourDigitDate = f.shortDate;
    if (f.twoDigitYear)
        f.fourDigitDate.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    f.longTime = withoutZone(locale.timeFormat(QLocale::LongFormat));
    f.shortTime = withoutZone(locale.timeFormat(QLocale::ShortFormat));
    return f;
}

// A year read from two digits, moved into the 50 years either side of today.
QDate nearToday(QDate date) {
    // Moves in whole centuries, so the last two digits are kept. With 2025 as the current year,
    // 1930 is below 1975 and becomes 2030, while 1975 and 1999 stay.
    const int thisYear = QDate::currentDate().year();
    int year = date.year();
    while (year < thisYear - 50)
        year += 100;
    while (year > thisYear + 50)
        year -= 100;
    return QDate(year, date.month(), date.day());
}

} // namespace

TDateTime toDateTimeDays(const QDateTime& local) {
    // The count is of wall-clock days, so a value in another zone is brought to local time before
    // its date and time are taken apart.
    const QDateTime wall = local.toLocalTime();
    const auto days = static_cast<double>(dayZero().daysTo(wall.date()));
    const double time = static_cast<double>(wall.time().msecsSinceStartOfDay()) / MsPerDay;
    // Before day 0 the time is subtracted, so that the fraction's size is still the time of day:
    // 29 December 1899, 18:00 is -1 - 0.75 = -1.75, and 31 December 1899, 18:00 is 1.75.
    return days >= 0 ? days + time : days - time;
}

QDateTime fromDateTimeDays(TDateTime days) {
    // NaN and the infinities become day 0; they must be gone before the conversions to whole
    // numbers below.
    if (!std::isfinite(days))
        days = 0;
    days = std::fmax(EarliestDays, std::fmin(LatestDays, days));
    // Cutting towards zero matches the sign rule of toDateTimeDays: -1.25 splits into day -1 and
    // 0.25, that is 21600000 ms or 6:00. Rounding down would give day -2.
    const double whole = std::trunc(days);
    auto ms = static_cast<qint64>(std::llround(std::fabs(days - whole) * MsPerDay));
    // Rounding can reach a full 86400000 ms, which is no time of day; the last millisecond of the
    // same day is taken instead.
    ms = std::min(ms, MsPerDay - 1);
    return QDateTime(dayZero().addDays(static_cast<qint64>(whole)),
                     QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// --- reading dates ------------------------------------------------------

// One date-time form of the locale, split into its fields.
struct BookmarkDateReader::Form {
    enum class Kind {
        Literal,   // `text`; a blank in it matches one or more blanks
        Day,       // d, dd
        DayName,   // ddd, dddd: any day name, not checked
        Month,     // M, MM
        MonthName, // MMM (short), MMMM (long)
        Year2,     // yy
        Year4,     // yyyy
        Hour,      // H, HH (0-23), h, hh (0-23, or 1-12 with AP)
        Minute,
        Second,
        Millis, // z, zzz
        AmPm,   // AP, ap, A, a
    };
    struct Field {
        Kind kind;
        // Filled only for Literal; the other kinds leave it empty.
        QString text;
        // For MonthName: which of the two name lists is tried first.
        bool longName = false;
    };
    std::vector<Field> fields;
    // Tells read to move the year near today once the date has been found valid.
    bool twoDigitYear = false;
    bool hasTime = false;
};

namespace {

using Form = std::vector<BookmarkDateReader::Form::Field>;
using Kind = BookmarkDateReader::Form::Kind;

// Splits a Qt date-time format into fields, by runs of the same letter: "dd.MM.yy" becomes Day,
// ".", Month, ".", Year2. Quoted text and characters that are no format letter become literals.
Form compileForm(const QString& format) {
    Form form;
    // Neighbouring literal characters are gathered in one field, whether they were quoted or not.
    auto literal = [&form](QChar c) {
        if (form.empty() || form.back().kind != Kind::Literal)
            form.push_back({Kind::Literal, QString(), false});
        form.back().text += c;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype close = format.indexOf(QLatin1Char('\''), i + 1);
            if (close == i + 1) {
                literal(c); // '' is a quote
            } else {
                // A quote that is never closed makes the rest of the format literal.
                const qsizetype stop = close < 0 ? format.size() : close;
                for (qsizetype k = i + 1; k < stop; ++k)
                    literal(format.at(k));
            }
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        // A character outside Latin-1 gives 0 here and falls to the default case, which uses `c`
        // itself, so it is kept in full.
        const char letter = c.toLatin1();
        switch (letter) {
        case 'd':
            form.push_back({run >= 3 ? Kind::DayName : Kind::Day, QString(), false});
            break;
        case 'M':
            if (run >= 3)
                form.push_back({Kind::MonthName, QString(), run >= 4});
            else
                form.push_back({Kind::Month, QString(), false});
            break;
        case 'y':
            form.push_back({run >= 4 ? Kind::Year4 : Kind::Year2, QString(), false});
            break;
        case 'h':
        case 'H':
            form.push_back({Kind::Hour, QString(), false});
            break;
        case 'm':
            form.push_back({Kind::Minute, QString(), false});
            break;
        case 's':
            form.push_back({Kind::Second, QString(), false});
            break;
        case 'z':
            form.push_back({Kind::Millis, QString(), false});
            break;
        case 'a':
        case 'A':
            form.push_back({Kind::AmPm, QString(), false});
            // The P belongs to the same field; left in place, it would be read as a literal the
            // text has to contain.
            if (i + run < format.size() && format.at(i + run).toLower() == QLatin1Char('p')) // AP
                ++run;
            break;
        default:
            for (qsizetype k = 0; k < run; ++k)
                literal(c);
            break;
        }
        i += run;
    }
    return form;
}

// Up to `most` digits (at least `least`) at `at`.
bool takeDigits(QStringView s, qsizetype& at, int least, int most, int& value) {
    int count = 0;
    value = 0;
    // isDigit also accepts the digits of other scripts, for which subtracting '0' would give a
    // wrong number, so only ASCII digits are taken.
    while (count < most && at < s.size() && s.at(at).isDigit() && s.at(at).unicode() < 128) {
        value = value * 10 + (s.at(at).unicode() - u'0');
        ++at;
        ++count;
    }
    // On failure `at` may already have moved; read then gives up the whole form and starts the
    // next one from 0.
    return count >= least;
}

// The longest of `names` (lower case) that starts at `at`; its index.
int takeName(QStringView s, qsizetype& at, const QStringList& names) {
    // The longest match is needed because a short name can begin a long one: with "mon" taken from
    // "monday", the rest "day" would fail the next field. Empty names never match, and of equal
    // names the first one counts.
    int best = -1;
    qsizetype bestLength = 0;
    for (int i = 0; i < names.size(); ++i) {
        const QString& n = names[i];
        if (n.size() > bestLength && s.sliced(at).startsWith(n, Qt::CaseInsensitive)) {
            best = i;
            bestLength = n.size();
        }
    }
    // Without a match the length is 0 and `at` stays, so the caller can try another list at the
    // same place.
    at += bestLength;
    return best;
}

} // namespace

BookmarkDateReader::BookmarkDateReader(const QLocale& locale) {
    const DateFormats f = formatsOf(locale);
    auto add = [this](const QString& date, const QString& time, bool twoDigits) {
        Form form;
        form.fields = compileForm(time.isEmpty() ? date : date + QLatin1Char(' ') + time);
        form.twoDigitYear = twoDigits;
        form.hasTime = !time.isEmpty();
        m_forms.push_back(std::move(form));
    };
    // The form written first; "yy" takes two digits only and "yyyy" four, so
    // each year form reads only its own.
    for (const QString& time : {f.longTime, f.shortTime, QString()}) {
        // The order is the order of trying: with seconds, without seconds, date alone, and for
        // each the four-digit year before the two-digit one. A locale with a two-digit year gets
        // six forms, any other three.
        add(f.fourDigitDate, time, false);
        if (f.twoDigitYear)
            add(f.shortDate, time, true);
    }
    // The names as in a date, then standing alone (they differ in Russian):
    // entry i is month i % 12 + 1.
    for (int month = 1; month <= 12; ++month) {
        m_monthNames[0] << locale.monthName(month, QLocale::ShortFormat).toLower();
        m_monthNames[1] << locale.monthName(month, QLocale::LongFormat).toLower();
    }
    // A separate loop, so that these twelve names follow the first twelve in both lists; adding
    // them in the loop above would break the rule that entry i is month i % 12 + 1.
    for (int month = 1; month <= 12; ++month) {
        m_monthNames[0] << locale.standaloneMonthName(month, QLocale::ShortFormat).toLower();
        m_monthNames[1] << locale.standaloneMonthName(month, QLocale::LongFormat).toLower();
    }
    // Short and long names share one list, since the index of a day name is not used.
    for (int day = 1; day <= 7; ++day) {
        m_dayNames << locale.dayName(day, QLocale::ShortFormat).toLower()
                   << locale.dayName(day, QLocale::LongFormat).toLower();
    }
    m_am = locale.amText().toLower();
    m_pm = locale.pmText().toLower();
}

// Defined here and not in the header because destroying the vector needs the complete Form, which
// only this file has.
BookmarkDateReader::~BookmarkDateReader() = default;

// Walks the text along each form in turn; the first form that uses up the whole text and gives a
// real date and time wins. A form that fails leaves nothing behind, as position and values start
// afresh for each.
std::optional<TDateTime> BookmarkDateReader::read(std::string_view value) const {
    const QString text = codepage::toUnicode(value, CodePage1251).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QStringView s(text);
    for (const Form& form : m_forms) {
        qsizetype at = 0;
        // These stand for fields the form does not have; a date alone thus gets the time 0:00.
        int day = 1;
        int month = 1;
        int year = 2000;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millis = 0;
        int amPm = -1; // 0 am, 1 pm
        bool ok = true;
        for (const Form::Field& field : form.fields) {
            switch (field.kind) {
            case Kind::Literal:
                for (const QChar c : field.text) {
                    // One blank in the form takes a whole run of white space in the text, but at
                    // least one character of it.
                    if (c == QLatin1Char(' ')) {
                        if (at >= s.size() || !s.at(at).isSpace()) {
                            ok = false;
                            break;
                        }
                        while (at < s.size() && s.at(at).isSpace())
                            ++at;
                    } else if (at < s.size() && s.at(at).toLower() == c.toLower()) {
                        ++at;
                    } else {
                        ok = false;
                        // Leaves only the loop over the literal's characters; `ok` then ends the
                        // form below.
                        break;
                    }
                }
                break;
            case Kind::Day:
                ok = takeDigits(s, at, 1, 2, day);
                break;
            case Kind::DayName:
                ok = takeName(s, at, m_dayNames) >= 0;
                break;
            case Kind::Month:
                ok = takeDigits(s, at, 1, 2, month);
                break;
            case Kind::MonthName: {
                // The list of the form's own length comes first, then the other, so a long name is
                // also read where the form has a short one. Index 16, a standalone name, gives 16
                // % 12 + 1 = 5, May.
                int m = takeName(s, at, m_monthNames[field.longName ? 1 : 0]);
                if (m < 0)
                    m = takeName(s, at, m_monthNames[field.longName ? 0 : 1]);
                ok = m >= 0;
                month = m % 12 + 1;
                break;
            }
            case Kind::Year2:
                ok = takeDigits(s, at, 2, 2, year);
                // Only a provisional century: "24" becomes 1924 here, and nearToday moves it to
                // the century that lies near today.
                year += 1900;
                break;
            case Kind::Year4:
                ok = takeDigits(s, at, 4, 4, year);
                break;
            case Kind::Hour:
                ok = takeDigits(s, at, 1, 2, hour);
                break;
            case Kind::Minute:
                ok = takeDigits(s, at, 1, 2, minute);
                break;
            case Kind::Second:
                ok = takeDigits(s, at, 1, 2, second);
                break;
            case Kind::Millis:
                ok = takeDigits(s, at, 1, 3, millis);
                break;
            case Kind::AmPm:
                if (!m_am.isEmpty() && s.sliced(at).startsWith(m_am, Qt::CaseInsensitive)) {
                    amPm = 0;
                    at += m_am.size();
                } else if (!m_pm.isEmpty() && s.sliced(at).startsWith(m_pm, Qt::CaseInsensitive)) {
                    amPm = 1;
                    at += m_pm.size();
                } else {
                    ok = false;
                }
                break;
            }
            if (!ok)
                break;
        }
        // Left-over text refuses the form. Without this the date-alone form would accept a text
        // with an unreadable time and drop that time.
        if (!ok || at != s.size())
            continue;
        if (amPm >= 0) {
            if (hour < 1 || hour > 12)
                continue;
            // The 12 counts as 0 before the half day is added: 12 AM is 0, 12 PM is 12, 3 PM is
            // 15.
            hour = hour % 12 + (amPm == 1 ? 12 : 0);
        }
        QDate date(year, month, day);
        const QTime time(hour, minute, second, millis);
        // Numbers were checked only for their count of digits; a day 31 in a month of 30 is
        // refused here, and the next form gets its turn.
        if (!date.isValid() || !time.isValid())
            continue;
        if (form.twoDigitYear)
            date = nearToday(date);
        return toDateTimeDays(QDateTime(date, time));
    }
    QString iso = text;
    // ISO text is often written with a blank between date and time; index 10 is just behind
    // "yyyy-MM-dd". The change is made in a copy.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(iso, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    // A text with a zone or an offset is brought to the user's wall clock, as TDateTime requires.
    if (dt.isValid())
        return toDateTimeDays(dt.toLocalTime());
    return std::nullopt;
}

std::optional<TDateTime> parseBookmarkDateTime(std::string_view value) {
    // Prepares the locale's forms anew on every call; for many values build one BookmarkDateReader
    // and call its read.
    return BookmarkDateReader(QLocale::system()).read(value);
}

std::string formatBookmarkDateTime(TDateTime days) {
    const QLocale locale = QLocale::system();
    const DateFormats f = formatsOf(locale);
    // This pattern is the first form BookmarkDateReader tries, so the text can be read back under
    // the same locale. Days out of range are clamped by fromDateTimeDays before they are written.
    const QString text =
        locale.toString(fromDateTimeDays(days), f.fourDigitDate + QLatin1Char(' ') + f.longTime);
    return codepage::fromUnicode(text, CodePage1251);
}

std::string TZakladkaTextFile::GetComment() const {
    return decodeBreaks(Comment);
}

std::optional<std::string_view> bookmarkField(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    // In "del=0", a tab and "position=12", the key "position=" is found at 6, the value starts at
    // 6 + 9 = 15 and, with no tab behind it, runs to the end: "12". An empty value is an empty
    // view, which differs from the absent key's nothing. The view points into `line`.
    const std::size_t from = at + key.size();
    const std::size_t tab = line.find('\t', from);
    return line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
}

ParsedBookmarkLine parseBookmarkLine(std::string_view line) {
    return parseBookmarkLine(line, BookmarkDateReader(QLocale::system()));
}

ParsedBookmarkLine parseBookmarkLine(std::string_view line, const BookmarkDateReader& dates) {
    ParsedBookmarkLine p;
    const auto value = [line](std::string_view key) {
        // An absent key is treated as an empty value. For "del=" and "position=" that makes the
        // line invalid, as neither parser accepts empty text; the other fields just stay empty.
        return bookmarkField(line, key).value_or(std::string_view());
    };
    const std::optional<bool> deleted = parseBoolean(value("del="));
    bool nonZero = false;
    std::optional<std::int32_t> position;
    const bool whole = parseWhole(value("position="), nonZero, position);
    // A position that is a whole number but does not fit 32 bits has no value and makes the line
    // invalid too.
    p.valid = deleted.has_value() && whole && position.has_value();
    if (!p.valid)
        return p;
    p.deleted = *deleted;
    p.position = *position;
    p.caption = decodeBreaks(value("caption="));
    p.text = decodeBreaks(value("text="));
    p.comment = decodeBreaks(value("comment="));
    // An unreadable date leaves `dateTime` empty but the line valid; the caller chooses the
    // substitute.
    p.dateTime = dates.read(value("datetime="));
    return p;
}

void TZakladkiTextFile::ReloadBookmarks() {
    if (!m_fileName.isEmpty())
        LoadBookmarks(m_fileName);
}

void TZakladkiTextFile::ClearBookmarks() {
    // Pointers handed out by GetBookmark are dangling after this, and so after each load.
    m_items.clear();
}

const TZakladkaTextFile* TZakladkiTextFile::GetBookmark(int n) const {
    if (n < 0 || n >= BookmarkCount())
        return nullptr;
    // The store keeps ownership. Items are allocated one by one, so the pointer survives later
    // AddBookmark calls, though not ClearBookmarks.
    return m_items[static_cast<std::size_t>(n)].get();
}

void TZakladkiTextFile::AddBookmark(std::string_view caption, std::string_view text,
                                    std::int32_t position, TDateTime dateTime,
                                    std::string_view comment) {
    try {
        auto item = std::make_unique<TZakladkaTextFile>();
        // Numbered by the size before appending, so the first item is "ZAKLADKA0" and the number
        // equals the index for GetBookmark.
        item->Name = "ZAKLADKA" + std::to_string(m_items.size());
        // The cast to unsigned matters: where char is signed, the Cyrillic letters of code page
        // 1251 are negative and would all turn into blanks.
        const auto blanked = [](std::string_view s) {
            std::string out(s);
            for (char& c : out)
                if (static_cast<unsigned char>(c) < 32)
                    c = ' ';
            return out;
        };
        item->Caption = blanked(caption);
        item->Text = blanked(text);
        item->Comment.assign(comment);
        // Expects real line breaks. Bytes 1 and 3 that come in already coded are below 32 and turn
        // into blanks, which is why parseBookmarkLine decodes them first.
        for (char& c : item->Comment) {
            if (c == '\n')
                c = LineFeedCode;
            else if (c == '\r')
                c = ReturnCode;
            else if (static_cast<unsigned char>(c) < 32)
                c = ' ';
        }
        item->DateTime = dateTime;
        item->Position = position;
        // Appended last, when the item is complete, so running out of memory earlier leaves the
        // list as it was.
        m_items.push_back(std::move(item));
    } catch (const std::bad_alloc&) {
        // The bookmark is left out; the count stays.
    }
}

void TZakladkiTextFile::LoadBookmarks(const QString& fileName) {
    // The old list goes before the file is opened, so it is gone even when opening fails.
    // `fileName` is not remembered; ReloadBookmarks uses only the name given to setFileName.
    ClearBookmarks();
    const UniqueFd file = openRegularFile(fileName);
    if (!file.valid()) {
        if (errno == ENOENT || errno == ENOTDIR)
            return; // no such file: no bookmarks
        // Saved at once, because building the message may itself change errno.
        const int error = errno;
        throw BookmarkFileError(fileName.toStdString() + ": " +
                                (error == EINVAL ? std::string("not a regular file")
                                                 : std::string(std::strerror(error))));
    }
    // Taken once, so that all undated bookmarks of one load get the same time.
    const TDateTime now = toDateTimeDays(QDateTime::currentDateTime());
    const BookmarkDateReader dates(QLocale::system());
    const auto takeLine = [this, now, &dates](std::string_view line) {
        // Lines may end in CR LF or LF; the split is made at LF, so a CR can be left at the end.
        // It would otherwise become part of the last field.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const ParsedBookmarkLine p = parseBookmarkLine(line, dates);
        if (p.valid && !p.deleted)
            AddBookmark(p.caption, p.text, p.position, p.dateTime.value_or(now), p.comment);
    };
    // The start of a line whose end has not been read yet. If one block ends in "posi" and the
    // next starts with "tion=5", the line is put together here before it is parsed.
    std::string pending;
    char block[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), block, sizeof block);
        // A signal interrupted the read before any data came; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw BookmarkFileError(fileName.toStdString() + ": " + std::strerror(errno));
        if (n == 0)
            break;
        std::string_view data(block, static_cast<std::size_t>(n));
        for (std::size_t lf = data.find('\n'); lf != std::string_view::npos; lf = data.find('\n')) {
            if (pending.empty()) {
                // The view points into `block`; that is enough, as AddBookmark stores copies
                // before the next read overwrites it.
                takeLine(data.substr(0, lf));
            } else {
                pending.append(data.substr(0, lf));
                takeLine(pending);
                pending.clear();
            }
            data.remove_prefix(lf + 1);
        }
        pending.append(data);
    }
    // The last line may lack its line feed and still counts.
    if (!pending.empty())
        takeLine(pending);
}

} // namespace tvx
