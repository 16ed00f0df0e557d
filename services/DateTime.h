// Dates and times for display and for typed input, following the user's
// regional settings: field order, separators, 12- or 24-hour time and the
// AM/PM designators. Values are the C runtime's broken-down local time and
// time values in seconds since 1 January 1970 (64 bits here; the values this
// module produces stay within the 32-bit range that stored files use).
#pragma once

#include "platform/win/WinTypes.h"

#include <ctime>
#include <string>

// The regional settings, read by ReadDateTimeLocale (sizes in characters
// including the terminator, as the locale query is asked for them).
struct DateTimeLocale {
    int twentyFourHour = 0;
    int hourLeadingZero = 1;
    std::string dateSeparator = "/";  // 16
    std::string timeSeparator = ":";  // 16
    std::string designators[2] = {"AM", "PM"}; // 16 each
    std::string shortDatePicture = "MM/dd/yy"; // 12
    std::string longDatePicture = "ddd', 'MMMM' 'dd', 'yyyy"; // 35
};

// Weekday names indexed by the day of the week (0 Sunday), month names by the
// month 0 to 11. Names come from the user's locale.
struct DateNameTables {
    std::string fullWeekday[7];   // 13
    std::string shortWeekday[7];  // 5
    std::string fullMonth[12];    // 13
    std::string shortMonth[12];   // 5
};

// Date order codes of DateFieldOrder.
enum DateOrder {
    kYearMonthDay = 0,
    kYearDayMonth = 1,
    kMonthDayYear = 2,
    kMonthYearDay = 3,
    kDayMonthYear = 4,
    kDayYearMonth = 5,
};

// Flags of FormatDate and FormatTime.
constexpr int kDateShort = 0x1;      // FormatDate: the short form
constexpr int kDateNoWeekday = 0x2;  // FormatDate, long form: leave out the weekday
constexpr int kTime24Hour = 0x1;     // FormatTime: hours 0 to 23 whatever the locale says
constexpr int kTimeNoSeconds = 0x4;  // FormatTime: hours and minutes only

void ReadDateTimeLocale();
const DateTimeLocale& CurrentDateTimeLocale();
const DateNameTables& CurrentDateNames();

// Each writes at most size - 1 characters and a terminator (size >= 1) and
// returns the buffer.
char* FormatDate(char* buffer, size_t size, const struct tm* t, int flags);
char* FormatCurrentDate(char* buffer, size_t size, int flags);
char* FormatShortDate(char* buffer, size_t size, const struct tm* t);
char* FormatLongDate(char* buffer, size_t size, const struct tm* t, int flags);
char* FormatTime(char* buffer, size_t size, const struct tm* t, int flags);
char* FormatCurrentTime(char* buffer, size_t size, int flags);

// 1 and the time value of local midnight of the typed date, or 0 when the
// text is not a valid date. Dates before 1970 become 1 January 1970, dates
// after 2037 become 18 January 2038 at the latest.
int ParseDate(const char* text, time_t* out);

// The character that follows the first field of the short-date picture.
char DateSeparatorChar();
// The order code of the short-date picture.
int DateFieldOrder();

// DOS date and time words to a local time value. When they name no valid
// time within the 32-bit range, answers -1 and replaces the words by the DOS
// date and time of 18 January 2038 19:14:06.
time_t DosDateTimeToTime(WORD* dosDate, WORD* dosTime);

constexpr WORD kLastDosDate = 29746;
constexpr WORD kLastDosTime = 39363;
