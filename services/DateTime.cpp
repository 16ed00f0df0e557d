/*
 * Turns broken-down times into display text and typed dates or DOS words into time values, guided
 * by the user's regional settings. Two globals carry those settings, g_locale for pictures and
 * separators and g_names for weekday and month names, and both hold English values until something
 * is read. ReadDateTimeLocale fills both. The short-date functions and ParseDate reread g_locale
 * on each call, while the long date and the time use what was read last, so ReadDateTimeLocale has
 * to run before those two follow the user. Formatters build a std::string first and cut it to the
 * caller's buffer at the end.
 */
#include "services/DateTime.h"

#include "platform/win/Locale.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Besides being the fallback setting, this picture is what FormatLongDate uses when the user's own
// has no usable field, so it must stay one that LongDateParts accepts.
const char* const kDefaultLongDate = "ddd', 'MMMM' 'dd', 'yyyy";

const char* const kEnglishWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kEnglishShortWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
const char* const kEnglishShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Replaced as a whole by every settings read, so a character pointer taken from one of its strings
// does not outlive the next short-date call.
DateTimeLocale g_locale;

DateNameTables MakeEnglishNames()
{
    DateNameTables names;
    for (int i = 0; i < 7; ++i) {
        names.fullWeekday[i] = kEnglishWeekdays[i];
        names.shortWeekday[i] = kEnglishShortWeekdays[i];
    }
    for (int i = 0; i < 12; ++i) {
        names.fullMonth[i] = kEnglishMonths[i];
        names.shortMonth[i] = kEnglishShortMonths[i];
    }
    return names;
}

DateNameTables g_names = MakeEnglishNames();

// A locale text of at most size - 1 characters, or the fallback when the
// item is missing or does not fit.
std::string LocaleText(LCTYPE item, int size, const std::string& fallback)
{
    char buffer[256] = {};
    // Callers pass the terminator in size; the clamp keeps the query inside the local buffer.
    if (size > static_cast<int>(sizeof(buffer)))
        size = sizeof(buffer);
    // The query answers 0 on failure, also when the text does not fit, so a long setting is
    // replaced whole rather than cut. An item that exists but is empty answers 1 and comes back as
    // an empty text, not as the fallback.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, item, buffer, size) <= 0)
        return fallback;
    return buffer;
}

// Cuts a UTF-8 text to at most `characters` code points.
std::string CutToCharacters(const std::string& text, size_t characters)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so the cut falls in
        // front of a lead byte. "März" cut to 2 gives the three bytes of "Mä".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (count == characters)
                return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

// Asks with room for 256 so that a long name is shortened instead of lost. The slot counts a
// terminator, so slot 5 leaves 4 characters; an empty name also takes the fallback.
std::string NameText(LCTYPE item, size_t slot, const std::string& fallback)
{
    const std::string name = LocaleText(item, 256, fallback);
    return CutToCharacters(name.empty() ? fallback : name, slot - 1);
}

void CopyOut(const std::string& text, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    // Counts bytes and leaves one for the terminator; with size 1 the result is just the
    // terminator.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The format must take exactly one int, as "%d" and "%02d" do.
std::string Printf(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

bool IsFieldLetter(char c)
{
    return c == 'd' || c == 'M' || c == 'y';
}

// Counts equal characters from pos on: 4 for "MMMM", and 0 when pos is at or past the end.
size_t RunLength(const std::string& picture, size_t pos)
{
    size_t end = pos;
    while (end < picture.size() && picture[end] == picture[pos])
        ++end;
    return end - pos;
}

// The literal that follows a field: quoted text without its quotes, or
// unquoted text up to the next field letter or quote.
std::string ReadLiteral(const std::string& picture, size_t pos, size_t* next = nullptr)
{
    size_t end = pos;
    std::string literal;
    if (pos < picture.size() && picture[pos] == '\'') {
        // An unclosed quote makes the rest of the picture the literal and sets next to its end. In
        // "MMMM' 'dd" from position 4 the literal is one blank and next is 7.
        const size_t close = picture.find('\'', pos + 1);
        end = close == std::string::npos ? picture.size() : close + 1;
        literal = picture.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
    } else {
        while (end < picture.size() && !IsFieldLetter(picture[end]) && picture[end] != '\'')
            ++end;
        literal = picture.substr(pos, end - pos);
    }
    if (next != nullptr)
        *next = end;
    return literal;
}

// The first occurrence of the letter outside quotes from `from` on.
size_t FindField(const std::string& picture, char letter, size_t from)
{
    // The search assumes that from lies outside quotes; started inside a quoted text, it would
    // take literals for fields and fields for literals.
    bool quoted = false;
    for (size_t i = from; i < picture.size(); ++i) {
        if (picture[i] == '\'')
            quoted = !quoted;
        else if (!quoted && picture[i] == letter)
            return i;
    }
    return std::string::npos;
}

// Start and length of the first field of the short-date picture.
size_t FirstShortField(const std::string& picture, size_t* length)
{
    size_t pos = 0;
    while (pos < picture.size() && !IsFieldLetter(picture[pos]))
        ++pos;
    *length = pos < picture.size() ? RunLength(picture, pos) : 0;
    return pos;
}

// Width of a short-date field: the first occurrence of the letter decides.
size_t FieldRun(const std::string& picture, char letter)
{
    // 0 means that the letter is missing; FormatShortDate then falls back to the narrow form of
    // that field.
    const size_t pos = picture.find(letter);
    return pos == std::string::npos ? 0 : RunLength(picture, pos);
}

// Builds the long date from a weekday part and three parts that each carry the literal behind
// them, then joins them in the picture's order. For Friday 5 March 2021 the default picture gives
// "Fri, " and then "March ", "05, " and "2021". Answers false and leaves out alone when no field
// follows the weekday.
bool LongDateParts(const std::string& picture, const struct tm* t, int flags, std::string* out)
{
    const DateNameTables& names = g_names;
    size_t weekdayEnd = 0;
    std::string weekdayPart;
    size_t pos = 0;
    if (picture.compare(0, 3, "ddd") == 0) {
        const size_t run = RunLength(picture, 0);
        // A weekday outside 0 to 6 is shown as Sunday, which keeps the table index in range.
        const int day = t->tm_wday >= 0 && t->tm_wday < 7 ? t->tm_wday : 0;
        weekdayPart = run >= 4 ? names.fullWeekday[day] : names.shortWeekday[day];
        // The later searches start behind the weekday run; otherwise its letters d would be found
        // as the day of the month.
        weekdayEnd = run;
        weekdayPart += ReadLiteral(picture, run, &pos);
    }

    // The order comes from the first field letter after the weekday; quoted
    // text before it is passed over.
    while (pos < picture.size() && picture[pos] == '\'') {
        const size_t close = picture.find('\'', pos + 1);
        pos = close == std::string::npos ? picture.size() : close + 1;
    }
    if (pos >= picture.size() || !IsFieldLetter(picture[pos]))
        return false;
    const char first = picture[pos];

    // Only the name lookup uses this guarded index; the numeric forms print tm_mon + 1 as it is.
    const int month = t->tm_mon >= 0 && t->tm_mon < 12 ? t->tm_mon : 0;
    std::string monthPart, dayPart, yearPart;
    if (size_t at = FindField(picture, 'M', weekdayEnd); at != std::string::npos) {
        const size_t run = RunLength(picture, at);
        if (run == 1)
            monthPart = Printf("%d", t->tm_mon + 1);
        else if (run == 2)
            monthPart = Printf("%02d", t->tm_mon + 1);
        else if (run == 3)
            monthPart = names.shortMonth[month];
        else
            monthPart = names.fullMonth[month];
        monthPart += ReadLiteral(picture, at + run);
    }
    if (size_t at = FindField(picture, 'd', weekdayEnd); at != std::string::npos) {
        const size_t run = RunLength(picture, at);
        dayPart = Printf(run >= 2 ? "%02d" : "%d", t->tm_mday) + ReadLiteral(picture, at + run);
    }
    if (size_t at = FindField(picture, 'y', weekdayEnd); at != std::string::npos) {
        const size_t run = RunLength(picture, at);
        const int year = t->tm_year + 1900;
        if (run >= 4)
            yearPart = Printf("%d", year);
        else
            yearPart = Printf(run >= 2 ? "%02d" : "%d", ((year % 100) + 100) % 100);
        yearPart += ReadLiteral(picture, at + run);
    }

    // Leaving out the weekday also drops the literal behind it, so no stray ", " opens the text.
    std::string result = (flags & kDateNoWeekday) ? std::string() : weekdayPart;
    if (first == 'M')
        result += monthPart + dayPart + yearPart;
    else if (first == 'd')
        result += dayPart + monthPart + yearPart;
    else
        result += yearPart + monthPart + dayPart;
    *out = result;
    return true;
}

bool IsLeapYear(int year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

// The month must be 1 to 12, since it indexes the table; callers test it first in the same
// condition.
int MonthLength(int year, int month)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : lengths[month - 1];
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

time_t LocalMidnight(int year, int month, int day)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // -1 lets mktime decide whether summer time applies on that day; 0 would put dates in summer
    // time an hour off.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

} // namespace

namespace {

// The settings alone: what the short-date functions and ParseDate need.
void ReadDateTimeSettings()
{
    DateTimeLocale settings;
    // Any answer other than "0" counts as yes, here and for the leading zero; they differ in the
    // fallback.
    settings.twentyFourHour = LocaleText(LOCALE_ITIME, 16, "0") != "0" ? 1 : 0;
    settings.hourLeadingZero = LocaleText(LOCALE_ITLZERO, 16, "1") != "0" ? 1 : 0;
    settings.dateSeparator = LocaleText(LOCALE_SDATE, 16, "/");
    settings.timeSeparator = LocaleText(LOCALE_STIME, 16, ":");
    settings.designators[0] = LocaleText(LOCALE_S1159, 16, "AM");
    settings.designators[1] = LocaleText(LOCALE_S2359, 16, "PM");
    // The 12 includes the terminator, so "dd.MM.yyyy" with 10 characters fits, while a picture of
    // 12 or more gives way to the fallback.
    settings.shortDatePicture = LocaleText(LOCALE_SSHORTDATE, 12, "MM/dd/yy");
    settings.longDatePicture = LocaleText(LOCALE_SLONGDATE, 35, kDefaultLongDate);
    g_locale = settings;
}

void ReadDateNames()
{
    // The locale lists weekdays from Monday; the tables start with Sunday.
    DateNameTables names;
    for (int i = 0; i < 7; ++i) {
        // Locale entry 0 is Monday and goes to slot 1; entry 6, Sunday, wraps to slot 0.
        const int day = (i + 1) % 7;
        names.fullWeekday[day] = NameText(LOCALE_SDAYNAME1 + i, 13, kEnglishWeekdays[day]);
        names.shortWeekday[day] = NameText(LOCALE_SABBREVDAYNAME1 + i, 5, kEnglishShortWeekdays[day]);
    }
    for (int i = 0; i < 12; ++i) {
        names.fullMonth[i] = NameText(LOCALE_SMONTHNAME1 + i, 13, kEnglishMonths[i]);
        names.shortMonth[i] = NameText(LOCALE_SABBREVMONTHNAME1 + i, 5, kEnglishShortMonths[i]);
    }
    g_names = names;
}

// For "MM/dd/yy" the first field ends at position 2, where the '/' stands. Answers '\0' when the
// picture has no field or ends with its first one.
char SeparatorOf(const std::string& picture)
{
    size_t length = 0;
    const size_t pos = FirstShortField(picture, &length);
    return pos + length < picture.size() ? picture[pos + length] : '\0';
}

// Two fields settle the order, as the third is what remains: "dd.MM.yyyy" starts with d, then M,
// so it is kDayMonthYear. A picture that does not begin with a field letter counts as month, day,
// year.
int OrderOf(const std::string& picture)
{
    if (picture.empty() || !IsFieldLetter(picture[0]))
        return kMonthDayYear;
    const char first = picture[0];
    size_t pos = RunLength(picture, 0);
    while (pos < picture.size() && !IsFieldLetter(picture[pos]))
        ++pos;
    const char second = pos < picture.size() ? picture[pos] : '\0';
    if (first == 'M')
        return second == 'd' ? kMonthDayYear : kMonthYearDay;
    if (first == 'd')
        return second == 'M' ? kDayMonthYear : kDayYearMonth;
    return second == 'M' ? kYearMonthDay : kYearDayMonth;
}

} // namespace

// Names are read here alone; the short-date functions refresh only the settings.
void ReadDateTimeLocale()
{
    ReadDateTimeSettings();
    ReadDateNames();
}

// Refers to the live global, so its contents change with the next settings read.
const DateTimeLocale& CurrentDateTimeLocale()
{
    return g_locale;
}

const DateNameTables& CurrentDateNames()
{
    return g_names;
}

char DateSeparatorChar()
{
    ReadDateTimeSettings();
    return SeparatorOf(g_locale.shortDatePicture);
}

int DateFieldOrder()
{
    ReadDateTimeSettings();
    return OrderOf(g_locale.shortDatePicture);
}

// Rereads the settings, then prints three numbers in the picture's order with one separator
// character between them. With "d/M/yyyy" 5 March 2021 becomes "5/3/2021"; a year run of one or
// two letters gives "21".
char* FormatShortDate(char* buffer, size_t size, const struct tm* t)
{
    ReadDateTimeSettings();
    const std::string picture = g_locale.shortDatePicture;
    const int dayWidth = FieldRun(picture, 'd') >= 2 ? 2 : 1;
    const int monthWidth = FieldRun(picture, 'M') >= 2 ? 2 : 1;
    const bool fullYear = FieldRun(picture, 'y') >= 3;
    const char separator = SeparatorOf(picture);
    const int order = OrderOf(picture);

    const std::string day = Printf(dayWidth == 2 ? "%02d" : "%d", t->tm_mday);
    const std::string month = Printf(monthWidth == 2 ? "%02d" : "%d", t->tm_mon + 1);
    const int year = t->tm_year + 1900;
    const std::string yearText = fullYear ? Printf("%d", year) : Printf("%02d", ((year % 100) + 100) % 100);

    const std::string* fields[3];
    switch (order) {
    case kYearMonthDay: fields[0] = &yearText, fields[1] = &month, fields[2] = &day; break;
    case kYearDayMonth: fields[0] = &yearText, fields[1] = &day, fields[2] = &month; break;
    case kMonthYearDay: fields[0] = &month, fields[1] = &yearText, fields[2] = &day; break;
    case kDayMonthYear: fields[0] = &day, fields[1] = &month, fields[2] = &yearText; break;
    case kDayYearMonth: fields[0] = &day, fields[1] = &yearText, fields[2] = &month; break;
    default: fields[0] = &month, fields[1] = &day, fields[2] = &yearText; break;
    }
    std::string text = *fields[0];
    for (int i = 1; i < 3; ++i) {
        // '\0' stands for no separator; appended, it would end the text early for anyone reading
        // it as a C string.
        if (separator != '\0')
            text += separator;
        text += *fields[i];
    }
    CopyOut(text, buffer, size);
    return buffer;
}

char* FormatLongDate(char* buffer, size_t size, const struct tm* t, int flags)
{
    std::string text;
    // The user's picture can lack a usable field; the default cannot, so text is filled in either
    // case.
    if (!LongDateParts(g_locale.longDatePicture, t, flags, &text))
        LongDateParts(kDefaultLongDate, t, flags, &text);
    CopyOut(text, buffer, size);
    return buffer;
}

char* FormatDate(char* buffer, size_t size, const struct tm* t, int flags)
{
    // Date and time flags share bit values: 0x1 asks for the short form here but for 24-hour time
    // in FormatTime, so one flags word does not serve both.
    if (flags & kDateShort)
        return FormatShortDate(buffer, size, t);
    return FormatLongDate(buffer, size, t, flags);
}

char* FormatCurrentDate(char* buffer, size_t size, int flags)
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return FormatDate(buffer, size, &local, flags);
}

// Uses the settings read last, without asking again. With the start values 0:05:00 becomes
// "12:05:00 AM" and 13:05:09 becomes "01:05:09 PM".
char* FormatTime(char* buffer, size_t size, const struct tm* t, int flags)
{
    const char* hourFormat = g_locale.hourLeadingZero ? "%02d" : "%d";
    int hour = t->tm_hour;
    const bool twelveHour = !(flags & kTime24Hour) && !g_locale.twentyFourHour;
    if (twelveHour) {
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    std::string text = Printf(hourFormat, hour) + g_locale.timeSeparator + Printf("%02d", t->tm_min);
    if (!(flags & kTimeNoSeconds))
        text += g_locale.timeSeparator + Printf("%02d", t->tm_sec);
    if (twelveHour)
        text += " " + g_locale.designators[t->tm_hour >= 12 ? 1 : 0];
    CopyOut(text, buffer, size);
    return buffer;
}

char* FormatCurrentTime(char* buffer, size_t size, int flags)
{
    const time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return FormatTime(buffer, size, &local, flags);
}

int ParseDate(const char* text, time_t* out)
{
    if (text == nullptr || std::strlen(text) >= 32)
        return 0;

    // Three numbers separated by exactly one '/' or '-', blanks allowed
    // around each number and separator.
    int numbers[3] = {};
    const char* p = text;
    for (int n = 0; n < 3; ++n) {
        while (IsBlank(*p))
            ++p;
        if (*p < '0' || *p > '9')
            return 0;
        long value = 0;
        while (*p >= '0' && *p <= '9') {
            // Further digits are skipped once the value has seven, so a long run of digits cannot
            // overflow.
            if (value < 1000000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        numbers[n] = static_cast<int>(value);
        if (*p != '\0' && !IsBlank(*p) && *p != '/' && *p != '-')
            return 0;
        while (IsBlank(*p))
            ++p;
        if (n < 2) {
            if (*p != '/' && *p != '-')
                return 0;
            ++p;
        } else if (*p != '\0') {
            return 0;
        }
    }

    int year, month, day;
    // The numbers get their meaning only now, from freshly read settings: "5/3/2021" is 5 March
    // under day-month-year and May 3 under month-day-year.
    switch (DateFieldOrder()) {
    case kYearMonthDay: year = numbers[0], month = numbers[1], day = numbers[2]; break;
    case kYearDayMonth: year = numbers[0], day = numbers[1], month = numbers[2]; break;
    case kMonthYearDay: month = numbers[0], year = numbers[1], day = numbers[2]; break;
    case kDayMonthYear: day = numbers[0], month = numbers[1], year = numbers[2]; break;
    case kDayYearMonth: day = numbers[0], year = numbers[1], month = numbers[2]; break;
    default: month = numbers[0], day = numbers[1], year = numbers[2]; break;
    }
    // Two-digit years, as the short date prints them: 70 to 99 are 19xx,
    // 00 to 69 are 20xx (a 19xx reading of those would fall before the
    // first date a time value holds).
    if (year < 100)
        year += year < 70 ? 2000 : 1900;
    // Checked against the year as typed, before the clamping below: 29 February 2040 passes and 29
    // February 2039 is refused.
    if (month < 1 || month > 12 || day < 1 || day > MonthLength(year, month))
        return 0;

    // Time values stored by the program are 32-bit: keep dates inside them.
    if (year < 1970) {
        year = 1970;
        month = 1;
        day = 1;
    } else if (year > 2037) {
        // Early January days keep their day and later dates stop at the 18th: 5 January 2040
        // becomes 5 January 2038, 3 March 2040 becomes 18 January 2038. A typed 69 means 2069 and
        // lands here too.
        year = 2038;
        if (month > 1)
            day = 18;
        else if (day > 18)
            day = 18;
        month = 1;
    }
    // A null out makes this a mere validity test.
    if (out != nullptr)
        *out = LocalMidnight(year, month, day);
    return 1;
}

time_t DosDateTimeToTime(WORD* dosDate, WORD* dosTime)
{
    // DOS time counts seconds in steps of two: 39363 holds 19 hours, 14 minutes and 3 steps, thus
    // 19:14:06. Steps 30 and 31 would give 60 and 62, which the range test below refuses.
    const int seconds = 2 * (*dosTime & 0x1F);
    const int minutes = (*dosTime >> 5) & 0x3F;
    const int hours = (*dosTime >> 11) & 0x1F;
    const int day = *dosDate & 0x1F;
    const int month = (*dosDate >> 5) & 0x0F;
    // Seven bits of year reach from 1980 to 2107, beyond what 32 bits of seconds hold, hence the
    // test after the conversion.
    const int year = 1980 + ((*dosDate >> 9) & 0x7F);

    time_t value = -1;
    if (month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(year, month) && hours < 24 && minutes < 60
        && seconds < 60) {
        struct tm t {};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = hours;
        t.tm_min = minutes;
        t.tm_sec = seconds;
        t.tm_isdst = -1;
        value = std::mktime(&t);
    }
    // Catches both the -1 left by invalid fields or a failed mktime and times too late for 32
    // bits. The caller's words are overwritten in this case only.
    if (value < 0 || value > INT32_MAX) {
        *dosDate = kLastDosDate;
        *dosTime = kLastDosTime;
        return -1;
    }
    return value;
}
