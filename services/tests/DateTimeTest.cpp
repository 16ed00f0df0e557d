/*
 * Checks the formatting and parsing of dates and times and the conversion of DOS date words under
 * locales and time zones that the tests fix themselves. A LocaleScope installs the locale answers
 * and the zone, then calls ReadDateTimeLocale so that the code under test takes them in; it must
 * be alive before the first call it is meant to affect. Expected times come from DaysFromCivil and
 * not from the C library. Day and month names are asked of the same locale answers instead of
 * being spelled out.
 */
#include "services/DateTime.h"

#include "platform/win/Locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

using Items = std::map<LCTYPE, std::string>;

// Days from 1 January 1970 to the given date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day)
{
    // January and February count as the end of the year before, which puts the leap day last,
    // where it does not shift the months after it.
    year -= month <= 2 ? 1 : 0;
    // Division cuts towards 0, so negative years are moved down first to get the floor.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    // Days since 1 March. For 24 December the month number is 9: (153 * 9 + 2) / 5 = 275, plus 23
    // gives 298.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. 719468 moves the origin from 1 March of year 0 to 1 January
    // 1970: that date gives 4 * 146097 + 135080 = 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// Builds the broken-down time by hand, with the year from 1900 and the month from 0; fields not
// set here stay 0. The weekday adds 11, which is 4 for Thursday plus 7, since the remainder is
// negative for days before 1970.
struct tm Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // Day of the week from the day count: 1 January 1970 was a Thursday.
    t.tm_wday = static_cast<int>(((DaysFromCivil(year, month, day) % 7) + 11) % 7);
    return t;
}

// Installs a locale's answers with the given items replaced, and a fixed
// time zone; both are put back when the test ends.
class LocaleScope {
public:
    // Starts from the named locale's items and lays the changes over them, so a test names just
    // the items it depends on. The zone is set before ReadDateTimeLocale is called.
    LocaleScope(const std::string& name, const char* timeZone, const Items& changes = {})
        : items_(vl::platform::LocaleItemsFor(name)), english_(vl::platform::LocaleItemsFor("en-US"))
    {
        for (const auto& [item, text] : changes)
            items_[item] = text;
        vl::platform::SetLocaleOverride(name == "de-DE" ? 0x0407 : 0x0409, items_);
        const char* zone = std::getenv("TZ");
        hadZone_ = zone != nullptr;
        // The text is copied because setenv may invalidate the pointer from getenv. Whether TZ was
        // set is kept apart, as an empty value is not the same as none.
        if (hadZone_)
            savedZone_ = zone;
        setenv("TZ", timeZone, 1);
        tzset();
        ReadDateTimeLocale();
    }
    // Puts back the locale and the zone, removes TZ if it had not been set, and reads the settings
    // again so that the next test does not work with these.
    ~LocaleScope()
    {
        vl::platform::ClearLocaleOverride();
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ReadDateTimeLocale();
    }
    // The answer the platform gives for an item (items a locale leaves out
    // come from en-US).
    std::string Text(LCTYPE item) const
    {
        auto found = items_.find(item);
        if (found != items_.end())
            return found->second;
        // The second search mirrors the platform's own fallback, so expected texts match what the
        // formatter was given.
        found = english_.find(item);
        return found != english_.end() ? found->second : std::string();
    }

private:
    Items items_;
    Items english_;
    bool hadZone_ = false;
    std::string savedZone_;
};

constexpr const char* kUtc = "UTC0";
// In these POSIX zone strings the sign counts westwards: CET-1 is one hour ahead of UTC and PST8
// eight hours behind. The summer time rules are written out, so no installed zone data is needed.
// M3.5.0 means the last Sunday in March.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kPacific = "PST8PDT,M3.2.0,M11.1.0";

std::string ShortDate(const struct tm& t)
{
    char buffer[64];
    return FormatDate(buffer, sizeof(buffer), &t, kDateShort);
}

std::string LongDate(const struct tm& t, int flags = 0)
{
    char buffer[128];
    return FormatDate(buffer, sizeof(buffer), &t, flags);
}

std::string Time(const struct tm& t, int flags = 0)
{
    char buffer[64];
    return FormatTime(buffer, sizeof(buffer), &t, flags);
}

} // namespace

// The picture decides order, separators and padding: "MM" gives 03 where "M" gives 3, and "yy"
// keeps the last two digits.
TEST(DateTime, ShortDatesFollowThePicture)
{
    struct Case {
        const char* picture;
        int year, month, day;
        const char* expected;
    };
    const Case cases[] = {
        {"MM/dd/yy", 1997, 12, 24, "12/24/97"}, {"MM/dd/yy", 2005, 3, 5, "03/05/05"},
        {"dd.MM.yyyy", 2005, 3, 5, "05.03.2005"}, {"M/d/yyyy", 2005, 3, 5, "3/5/2005"},
        {"yyyy-MM-dd", 2005, 3, 5, "2005-03-05"}, {"yy/dd/MM", 2005, 3, 5, "05/05/03"},
        {"MM yy dd", 1999, 11, 30, "11 99 30"},   {"d-yyyy-M", 2000, 1, 9, "9-2000-1"},
        {"M/d/yy", 2001, 7, 4, "7/4/01"},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so each picture is read in and taken back before the next.
        LocaleScope locale("en-US", kUtc, {{LOCALE_SSHORTDATE, c.picture}});
        EXPECT_EQ(ShortDate(Date(c.year, c.month, c.day)), c.expected) << c.picture;
    }
}

// The order code depends on which field comes first and which second: 0 is year, month, day; 1
// year, day, month; 2 month, day, year; 3 month, year, day; 4 day, month, year; 5 day, year,
// month. A picture that opens with quoted text gets 2 although the day leads, while its separator
// is still found.
TEST(DateTime, FieldOrderAndSeparatorComeFromTheShortPicture)
{
    struct Case {
        const char* picture;
        int order;
        char separator;
    };
    const Case cases[] = {
        {"MM/dd/yy", 2, '/'}, {"MM/yy/dd", 3, '/'}, {"dd.MM.yyyy", 4, '.'}, {"dd/yy/MM", 5, '/'},
        {"yyyy-MM-dd", 0, '-'}, {"yy/dd/MM", 1, '/'}, {"'x' dd.MM", 2, '.'},
    };
    for (const Case& c : cases) {
        LocaleScope locale("en-US", kUtc, {{LOCALE_SSHORTDATE, c.picture}});
        EXPECT_EQ(DateFieldOrder(), c.order) << c.picture;
        EXPECT_EQ(DateSeparatorChar(), c.separator) << c.picture;
    }
}

TEST(DateTime, TwelveHourTimesUseTheDesignators)
{
    // "0" for LOCALE_ITIME asks for the 12-hour clock, and "0" for LOCALE_ITLZERO for hours
    // without a leading zero.
    LocaleScope locale("en-US", kUtc, {{LOCALE_ITIME, "0"}, {LOCALE_ITLZERO, "0"}, {LOCALE_STIME, ":"}});
    const std::string am = locale.Text(LOCALE_S1159);
    const std::string pm = locale.Text(LOCALE_S2359);
    // Hour 0 shows as 12 with the morning designator, hour 12 as 12 with the afternoon one, and
    // later hours lose 12.
    EXPECT_EQ(Time(Date(2000, 1, 1, 0, 30, 5)), "12:30:05 " + am);
    EXPECT_EQ(Time(Date(2000, 1, 1, 12, 30, 5)), "12:30:05 " + pm);
    EXPECT_EQ(Time(Date(2000, 1, 1, 11, 59, 59)), "11:59:59 " + am);
    EXPECT_EQ(Time(Date(2000, 1, 1, 23, 0, 0)), "11:00:00 " + pm);
    // The flag overrides the clock of the locale and drops the designator, but the leading zero
    // still follows the locale, hence "0:30".
    EXPECT_EQ(Time(Date(2000, 1, 1, 0, 30, 5), kTime24Hour), "0:30:05");
    EXPECT_EQ(Time(Date(2000, 1, 1, 13, 7, 5), kTimeNoSeconds), "1:07 " + pm);
    EXPECT_EQ(Time(Date(2000, 1, 1, 13, 7, 5), kTimeNoSeconds | kTime24Hour), "13:07");
}

// Here the locale itself asks for 24 hours and a leading zero, so no flag is needed and no
// designator appears.
TEST(DateTime, TwentyFourHourTimesInGerman)
{
    LocaleScope locale("de-DE", kCentralEurope, {{LOCALE_ITIME, "1"}, {LOCALE_ITLZERO, "1"}, {LOCALE_STIME, ":"}});
    EXPECT_EQ(Time(Date(2000, 1, 1, 0, 30, 5)), "00:30:05");
    EXPECT_EQ(Time(Date(2000, 1, 1, 23, 59, 0)), "23:59:00");
    EXPECT_EQ(Time(Date(2000, 1, 1, 9, 5, 0), kTimeNoSeconds), "09:05");
}

TEST(DateTime, LongDatesInEnglish)
{
    LocaleScope locale("en-US", kUtc, {{LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"}});
    const struct tm christmasEve = Date(1997, 12, 24); // a Wednesday
    // The day names begin with Monday, so Wednesday is 2 further on; the month names begin with
    // January, so December is 11 further on.
    const std::string wednesday = locale.Text(LOCALE_SDAYNAME1 + 2);
    const std::string december = locale.Text(LOCALE_SMONTHNAME1 + 11);
    EXPECT_EQ(LongDate(christmasEve), wednesday + ", " + december + " 24, 1997");
    // Leaving out the weekday also leaves out the comma and space behind it.
    EXPECT_EQ(LongDate(christmasEve, kDateNoWeekday), december + " 24, 1997");
}

TEST(DateTime, LongDatesInGerman)
{
    LocaleScope locale("de-DE", kCentralEurope, {{LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"}});
    const struct tm date = Date(2005, 3, 5); // a Saturday
    const std::string saturday = locale.Text(LOCALE_SDAYNAME1 + 5);
    const std::string march = locale.Text(LOCALE_SMONTHNAME1 + 2);
    EXPECT_EQ(LongDate(date), saturday + ", 5. " + march + " 2005");
    // The full stop after the day belongs to the day and stays when the weekday goes.
    EXPECT_EQ(LongDate(date, kDateNoWeekday), "5. " + march + " 2005");
}

// Covers quoted text, pictures without a leading field, short names and missing parts. The
// expected texts use placeholders, which are filled in from the locale's own names.
TEST(DateTime, LongDatePictureForms)
{
    const struct tm date = Date(2005, 3, 5); // a Saturday
    struct Case {
        const char* picture;
        std::string expected; // %W weekday, %A short weekday, %M month, %B short month
    };
    // The year has three forms here: "yyyy" gives 2005, "yy" gives 05 and "y" gives 5.
    const Case cases[] = {
        {"ddd', 'MMMM' 'dd', 'yyyy", "%A, %M 05, 2005"},
        {"X MMMM d yyyy", "%A, %M 05, 2005"},           // no field letter first: the default picture
        {"'Am 'd. MMMM yyyy", "5. %M 2005"},            // quoted text first: order from the field after it
        {"MMM d yy", "%B 5 05"},
        {"d/M/y", "5/3/5"},
        {"yyyy MM dd", "2005 03 05"},
        {"dddd d MMMM", "%W 5 %M"},                     // no year: the year part is empty
    };
    for (const Case& c : cases) {
        LocaleScope locale("en-US", kUtc, {{LOCALE_SLONGDATE, c.picture}});
        std::string expected = c.expected;
        auto replace = [&](const std::string& key, const std::string& value) {
            // Searches again from the start after each replacement, so a value must not contain
            // its own key or the loop would not end.
            for (size_t at; (at = expected.find(key)) != std::string::npos;)
                expected.replace(at, key.size(), value);
        };
        replace("%W", locale.Text(LOCALE_SDAYNAME1 + 5));
        // Short names are cut to four characters, both for days and for months.
        replace("%A", locale.Text(LOCALE_SABBREVDAYNAME1 + 5).substr(0, 4));
        replace("%M", locale.Text(LOCALE_SMONTHNAME1 + 2));
        replace("%B", locale.Text(LOCALE_SABBREVMONTHNAME1 + 2).substr(0, 4));
        EXPECT_EQ(LongDate(date), expected) << c.picture;
    }
}

TEST(DateTime, FormattingNeverWritesPastTheBuffer)
{
    LocaleScope locale("en-US", kUtc, {{LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"}});
    const struct tm date = Date(1997, 12, 24);
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // With a size of 6 the text is cut to 5 characters and its terminator takes index 5. The 'x'
    // at index 6 shows that nothing was written beyond.
    FormatDate(buffer, 6, &date, 0);
    EXPECT_EQ(std::strlen(buffer), 5u);
    EXPECT_EQ(buffer[6], 'x');
    // A size of 1 has room for the terminator alone.
    FormatTime(buffer, 1, &date, 0);
    EXPECT_EQ(buffer[0], '\0');
}

// A date is three numbers with '/' or '-' between them, mixed if need be, and spaces around them.
// An impossible day or month is refused; a real date outside the range is moved into it and still
// counts as valid.
TEST(DateTime, ParseDateInAMonthFirstLocale)
{
    LocaleScope locale("en-US", kUtc, {{LOCALE_SSHORTDATE, "MM/dd/yy"}});
    struct Case {
        const char* text;
        int valid;
        // The defaults let the refused cases leave the date out.
        int year = 0, month = 0, day = 0;
    };
    // The date is checked before it is moved: 2/29/1900 is refused because 1900 had no such day,
    // not shifted to 1970. Past 2037 the year becomes 2038, a later month becomes January and a
    // day above 18 becomes 18, so 1/10/2040 keeps its 10.
    const Case cases[] = {
        {"12 / 24 / 97", 1, 1997, 12, 24},
        {"  12/24/97  ", 1, 1997, 12, 24},
        {"12-24-97", 1, 1997, 12, 24},
        {"12/24-1997", 1, 1997, 12, 24},
        {"02/29/96", 1, 1996, 2, 29},
        {"2/29/2000", 1, 2000, 2, 29},
        {"1/1/1960", 1, 1970, 1, 1},   // before 1970
        {"6/1/2050", 1, 2038, 1, 18},  // after 2037, a later month
        {"1/10/2040", 1, 2038, 1, 10}, // after 2037, in January
        {"1/25/2040", 1, 2038, 1, 18},
        {"12/31/2037", 1, 2037, 12, 31},
        {"1/1/05", 1, 2005, 1, 1},     // two-digit years 00 to 69 are 20xx
        {"2/29/00", 1, 2000, 2, 29},   // 2000 is a leap year, 1900 was not
        {"12/31/99", 1, 1999, 12, 31}, // 70 to 99 are 19xx
        {"1/1/70", 1, 1970, 1, 1},
        {"12/31/69", 1, 2038, 1, 18},  // 2069, after 2037
        {"12/31/37", 1, 2037, 12, 31},
        {"12.24.97", 0},
        {"13/01/97", 0},
        {"02/29/97", 0},
        {"2/29/1900", 0},
        {"4/31/99", 0},
        {"0/10/99", 0},
        {"", 0},
        {"12/24", 0},
        {"12//24/97", 0},
        {"12/24/97/1", 0},
        {"12/24/97 x", 0},
        {"12 24/97", 0},
        {"a12/24/97", 0},
        {"1/1/99999999999999999999", 1, 2038, 1, 1},
        {"                12/24/1997     ", 1, 1997, 12, 24}, // 31 characters
        {"                 12/24/1997     ", 0},               // 32 characters
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects. 1 January 1970 is time 0, so a start at 0 would hide
        // a call that stored nothing.
        time_t value = 12345;
        EXPECT_EQ(ParseDate(c.text, &value), c.valid) << '"' << c.text << '"';
        if (c.valid == 1) {
            // The zone is UTC, so local midnight is a whole number of days.
            EXPECT_EQ(value, DaysFromCivil(c.year, c.month, c.day) * 86400) << '"' << c.text << '"';
        }
    }
}

// A date typed as the short date shows it is read back as that day, also
// around the turn of the century and at month and year ends.
TEST(DateTime, ParseDateReadsBackTheShortDateItPrints)
{
    LocaleScope locale("en-US", kUtc, {{LOCALE_SSHORTDATE, "MM/dd/yy"}});
    // The dates lie between 1970 and 2037, where two printed digits name one year: 70 to 99 mean
    // 19xx and lower ones 20xx, and nothing is moved by the upper limit.
    const int dates[][3] = {{1970, 1, 1},   {1999, 12, 31}, {2000, 1, 1},   {2000, 2, 29},
                            {2001, 2, 28},  {2001, 3, 1},   {2005, 3, 5},   {2026, 12, 31},
                            {2037, 12, 31}};
    for (const auto& d : dates) {
        const struct tm date = Date(d[0], d[1], d[2]);
        char text[32] = "";
        FormatShortDate(text, sizeof text, &date);
        time_t value = 0;
        EXPECT_EQ(ParseDate(text, &value), 1) << text;
        EXPECT_EQ(value, DaysFromCivil(d[0], d[1], d[2]) * 86400) << text;
    }
}

TEST(DateTime, ParseDateInGermanTakesDayFirstAndLocalMidnight)
{
    LocaleScope locale("de-DE", kCentralEurope, {{LOCALE_SSHORTDATE, "dd.MM.yyyy"}});
    time_t value = 0;
    // The locale's own separator is not accepted, only '/' and '-'.
    EXPECT_EQ(ParseDate("24.12.1997", &value), 0);
    ASSERT_EQ(ParseDate("24/12/1997", &value), 1);
    // Midnight in Central Europe comes before midnight UTC, by one hour in winter and two in
    // summer, so the offset is subtracted.
    EXPECT_EQ(value, DaysFromCivil(1997, 12, 24) * 86400 - 3600); // CET is UTC+1
    ASSERT_EQ(ParseDate("1-7-2001", &value), 1);
    EXPECT_EQ(value, DaysFromCivil(2001, 7, 1) * 86400 - 7200); // summer time
    EXPECT_EQ(ParseDate("12/24/1997", &value), 0);              // no month 24

    // The clamps give the first and the last local midnight of 32-bit time.
    ASSERT_EQ(ParseDate("31/12/1969", &value), 1);
    // 31 December 1969 is moved to 1 January 1970, whose local midnight lies an hour before time
    // 0. A negative result is therefore valid here.
    EXPECT_EQ(value, -3600);
    ASSERT_EQ(ParseDate("29/02/2040", &value), 1);
    // 29 February 2040 is a real leap day and passes the check before it is moved to 18 January
    // 2038.
    EXPECT_EQ(value, DaysFromCivil(2038, 1, 18) * 86400 - 3600);
    EXPECT_LE(value, INT32_MAX);
}

TEST(DateTime, DosDateAndTimeWithinThirtyTwoBitTime)
{
    LocaleScope locale("en-US", kUtc);
    // A DOS date packs the years since 1980 from bit 9 up, the month from bit 5 and the day in the
    // low five bits. The time below is packed in the same way, with seconds halved, so odd seconds
    // cannot be expressed.
    auto dosDate = [](int year, int month, int day) { return WORD(((year - 1980) << 9) | (month << 5) | day); };
    auto dosTime = [](int hour, int minute, int second) { return WORD((hour << 11) | (minute << 5) | (second / 2)); };

    WORD date = dosDate(1997, 12, 24);
    WORD time = dosTime(13, 45, 30);
    EXPECT_EQ(DosDateTimeToTime(&date, &time), DaysFromCivil(1997, 12, 24) * 86400 + 13 * 3600 + 45 * 60 + 30);
    // A successful conversion leaves the caller's date word as it was.
    EXPECT_EQ(date, dosDate(1997, 12, 24));

    // The last even second of 32-bit time converts; one more does not.
    date = dosDate(2038, 1, 19);
    time = dosTime(3, 14, 6);
    // Signed 32-bit time ends at 03:14:07 UTC on 19 January 2038. DOS seconds are even, so
    // 03:14:06 is the last one that fits, one below INT32_MAX.
    EXPECT_EQ(DosDateTimeToTime(&date, &time), INT32_MAX - 1);
    time = dosTime(3, 14, 8);
    // Two seconds later the result is -1, and both words are overwritten through their pointers
    // with the replacement values.
    EXPECT_EQ(DosDateTimeToTime(&date, &time), -1);
    EXPECT_EQ(date, kLastDosDate);
    EXPECT_EQ(time, kLastDosTime);

    struct Bad {
        WORD date, time;
    };
    // One bad field is enough: a valid date with hour 24 is refused, and its date word is replaced
    // along with the time.
    const Bad bad[] = {
        {dosDate(2100, 6, 1), dosTime(12, 0, 0)}, // beyond 2038
        {WORD((20 << 9) | (0 << 5) | 1), 0},       // month 0
        {WORD((20 << 9) | (13 << 5) | 1), 0},      // month 13
        {dosDate(2001, 2, 29), 0},                 // no 29 February
        {dosDate(2001, 2, 0), 0},                  // day 0
        {dosDate(2001, 2, 1), dosTime(24, 0, 0)},
        {dosDate(2001, 2, 1), dosTime(23, 60, 0)},
        {dosDate(2001, 2, 1), WORD((23 << 11) | (59 << 5) | 30)}, // 60 seconds
    };
    for (const Bad& b : bad) {
        // Copies, since the call overwrites both words and the message needs the originals.
        WORD d = b.date, t = b.time;
        EXPECT_EQ(DosDateTimeToTime(&d, &t), -1) << b.date << " " << b.time;
        EXPECT_EQ(d, kLastDosDate);
        EXPECT_EQ(t, kLastDosTime);
    }
}

// DOS words are read as local time. At eight hours behind UTC, 19:14:06 on 18 January is 03:14:06
// UTC on the 19th, so in this zone the replacement words themselves convert without failure.
TEST(DateTime, TheReplacementWordsAreTheLastTimeOnThePacificCoast)
{
    LocaleScope locale("en-US", kPacific);
    WORD date = kLastDosDate;
    WORD time = kLastDosTime;
    EXPECT_EQ(DosDateTimeToTime(&date, &time), INT32_MAX - 1); // 18 January 2038 19:14:06 PST
}
