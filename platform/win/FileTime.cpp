// File times (100-nanosecond intervals since 1 January 1601, UTC), their
// conversions to calendar fields, to local time and to the packed DOS date
// and time, and the system clock in calendar fields.
#include "platform/win/FilesInternal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// Nearly every conversion goes through one 64-bit tick count, which Ticks joins from the two
// halves of a FILETIME and FromTicks splits again. Calendar fields are reached through a count of
// days, local time through the offset the C library reports for the moment, and the kernel's file
// times through struct timespec. The converters that can fail check their input first and return
// before writing any result. The only state kept between calls is the fixed local time, which
// FixLocalTime sets and GetLocalTime reads.
constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kTicksPerDay = kTicksPerSecond * 86400;
constexpr int64_t kUnixEpochTicks = 116444736000000000; // 1970-01-01 in file-time ticks
// 369 years of 365 days plus 89 leap days; times kTicksPerDay this gives kUnixEpochTicks, so the
// two constants must agree.
constexpr int64_t kDaysFrom1601To1970 = 134774;
// Larger values have the top bit set. Refusing them lets the converters cast a tick count to
// int64_t without it turning negative.
constexpr uint64_t kLargestFileTime = 0x7FFFFFFFFFFFFFFFull;

uint64_t Ticks(const FILETIME& time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FromTicks(uint64_t ticks)
{
    return FILETIME {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the very end of a year.
    year -= month <= 2;
    // An era is 400 years, or 146097 days. Taking off 399 first makes the division round down for
    // negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // March becomes month 0 and February month 11; (153 * m + 2) / 5 is then the number of days
    // before month m, for example 31 for April (m = 1) and 61 for May (m = 2).
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01. That date gives era 4 and
    // day 135080 of the era, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, unsigned* month, unsigned* day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters only on the final day
    // of an era: 146096 - 100 + 4 - 1 is 145999, which gives year 399 where 146000 would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of DaysFromCivil: day 30 gives 152 / 153 = 0, still March, and day
    // 31 gives 157 / 153 = 1, April.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * mp + 2) / 5 + 1;
    *month = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table unchecked.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// The offset of local time from UTC, in seconds, at a moment given in UTC
// seconds since 1970. The offset of that moment is used, so a summer date
// converts with the summer offset whatever the season is now.
int64_t LocalOffsetAt(int64_t utcSeconds)
{
    time_t moment = static_cast<time_t>(utcSeconds);
    struct tm fields {};
    // Without an answer from the C library the moment is treated as having no offset, so local
    // time equals UTC.
    if (::localtime_r(&moment, &fields) == nullptr)
        return 0;
    return fields.tm_gmtoff;
}

int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division cuts toward zero, which would put moments just before 1970 into the wrong
    // second: -1 / 10000000 is 0, but the second wanted is -1.
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

namespace vl::platform::detail {

FILETIME FileTimeFromTimespec(const struct timespec& time)
{
    int64_t ticks = static_cast<int64_t>(time.tv_sec) * kTicksPerSecond + time.tv_nsec / 100 + kUnixEpochTicks;
    // A moment before 1601 has no file time and becomes 0.
    return FromTicks(ticks < 0 ? 0 : static_cast<uint64_t>(ticks));
}

bool TimespecFromFileTime(const FILETIME& time, struct timespec* out)
{
    uint64_t ticks = Ticks(time);
    if (ticks > kLargestFileTime)
        return false;
    int64_t sinceEpoch = static_cast<int64_t>(ticks) - kUnixEpochTicks;
    // Rounding down keeps tv_nsec from going negative: one tick before 1970 becomes second -1 with
    // 999999900 nanoseconds.
    out->tv_sec = static_cast<time_t>(FloorDiv(sinceEpoch, kTicksPerSecond));
    out->tv_nsec = static_cast<long>((sinceEpoch - static_cast<int64_t>(out->tv_sec) * kTicksPerSecond) * 100);
    return true;
}

FILETIME CreationTimeOf(const std::string& path, const struct stat& info)
{
    struct statx extended {};
    // A successful call is not enough: the returned mask tells whether the file system supplied a
    // birth time. If not, the last write time stands in.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME)) {
        struct timespec birth {};
        birth.tv_sec = extended.stx_btime.tv_sec;
        birth.tv_nsec = extended.stx_btime.tv_nsec;
        return FileTimeFromTimespec(birth);
    }
    return FileTimeFromTimespec(info.st_mtim);
}

} // namespace vl::platform::detail

using vl::platform::detail::FileTimeFromTimespec;
using vl::platform::detail::RecordErrno;

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* system)
{
    if (time == nullptr || system == nullptr)
        return FALSE;
    uint64_t ticks = Ticks(*time);
    if (ticks > kLargestFileTime)
        return FALSE;
    auto days = static_cast<int64_t>(ticks / kTicksPerDay);
    uint64_t rest = ticks % kTicksPerDay;
    int64_t year;
    unsigned month;
    unsigned day;
    CivilFromDays(days - kDaysFrom1601To1970, &year, &month, &day);
    system->wYear = static_cast<WORD>(year);
    system->wMonth = static_cast<WORD>(month);
    system->wDay = static_cast<WORD>(day);
    system->wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1 January 1601 was a Monday
    system->wHour = static_cast<WORD>(rest / (kTicksPerSecond * 3600));
    system->wMinute = static_cast<WORD>(rest / (kTicksPerSecond * 60) % 60);
    system->wSecond = static_cast<WORD>(rest / kTicksPerSecond % 60);
    // A millisecond is 10000 ticks; whatever is finer is dropped, so a trip through SYSTEMTIME and
    // back can lose it.
    system->wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* system, FILETIME* time)
{
    if (system == nullptr || time == nullptr)
        return FALSE;
    const SYSTEMTIME& s = *system;
    // The month is tested before DaysInMonth uses it as an index. 30827 is the last whole year
    // that fits under kLargestFileTime. wDayOfWeek is ignored.
    if (s.wYear < 1601 || s.wYear > 30827 || s.wMonth < 1 || s.wMonth > 12 || s.wDay < 1
        || s.wDay > DaysInMonth(s.wYear, s.wMonth) || s.wHour > 23 || s.wMinute > 59 || s.wSecond > 59
        || s.wMilliseconds > 999)
        return FALSE;
    int64_t days = DaysFromCivil(s.wYear, s.wMonth, s.wDay) + kDaysFrom1601To1970;
    int64_t seconds = ((days * 24 + s.wHour) * 60 + s.wMinute) * 60 + s.wSecond;
    *time = FromTicks(static_cast<uint64_t>(seconds * kTicksPerSecond + s.wMilliseconds * 10000));
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    if (utc == nullptr || local == nullptr)
        return FALSE;
    uint64_t ticks = Ticks(*utc);
    if (ticks > kLargestFileTime)
        return FALSE;
    int64_t seconds = FloorDiv(static_cast<int64_t>(ticks) - kUnixEpochTicks, kTicksPerSecond);
    int64_t shifted = static_cast<int64_t>(ticks) + LocalOffsetAt(seconds) * kTicksPerSecond;
    // Close to 1601 a zone behind UTC would take the count below zero, which would wrap to a huge
    // time when cast.
    if (shifted < 0)
        return FALSE;
    *local = FromTicks(static_cast<uint64_t>(shifted));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc)
{
    if (local == nullptr || utc == nullptr)
        return FALSE;
    uint64_t ticks = Ticks(*local);
    if (ticks > kLargestFileTime)
        return FALSE;
    int64_t localSeconds = FloorDiv(static_cast<int64_t>(ticks) - kUnixEpochTicks, kTicksPerSecond);
    // Find the UTC moment whose local reading is this one: guess with the
    // offset at the local reading, then correct with the offset at the guess.
    int64_t offset = LocalOffsetAt(localSeconds);
    // Take a zone going from +1 to +2 hours at 01:00 UTC, and the local reading 01:30. Read as UTC
    // it gives +2, so the guess is 23:30 UTC the day before, where the offset is +1; the result is
    // 00:30 UTC, which does read 01:30.
    int64_t corrected = LocalOffsetAt(localSeconds - offset);
    if (corrected != offset)
        offset = corrected;
    int64_t shifted = static_cast<int64_t>(ticks) - offset * kTicksPerSecond;
    if (shifted < 0)
        return FALSE;
    *utc = FromTicks(static_cast<uint64_t>(shifted));
    return TRUE;
}

// DOS dates hold years 1980 to 2107 and even seconds; a time outside that
// range cannot be packed.
BOOL FileTimeToDosDateTime(const FILETIME* time, WORD* dosDate, WORD* dosTime)
{
    SYSTEMTIME s {};
    if (dosDate == nullptr || dosTime == nullptr || !FileTimeToSystemTime(time, &s))
        return FALSE;
    // The year has seven bits, 0 to 127 after 1980. Halving the seconds drops an odd one: 59 is
    // stored as 29 and reads back as 58.
    if (s.wYear < 1980 || s.wYear > 2107)
        return FALSE;
    *dosDate = static_cast<WORD>(((s.wYear - 1980) << 9) | (s.wMonth << 5) | s.wDay);
    *dosTime = static_cast<WORD>((s.wHour << 11) | (s.wMinute << 5) | (s.wSecond / 2));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME* time)
{
    SYSTEMTIME s {};
    s.wYear = static_cast<WORD>(1980 + (dosDate >> 9));
    s.wMonth = static_cast<WORD>((dosDate >> 5) & 0x0F);
    s.wDay = static_cast<WORD>(dosDate & 0x1F);
    s.wHour = static_cast<WORD>(dosTime >> 11);
    s.wMinute = static_cast<WORD>((dosTime >> 5) & 0x3F);
    s.wSecond = static_cast<WORD>((dosTime & 0x1F) * 2);
    // The bit fields can hold impossible values, such as month 0 or 15, or minute 63;
    // SystemTimeToFileTime refuses these, and a null time too.
    return SystemTimeToFileTime(&s, time);
}

void GetSystemTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FILETIME ticks = FileTimeFromTimespec(now);
    FileTimeToSystemTime(&ticks, time);
}

namespace {

bool g_localTimeFixed = false;
// Meaningful only while g_localTimeFixed is true.
SYSTEMTIME g_fixedLocalTime{};

} // namespace

void vl::platform::FixLocalTime(const SYSTEMTIME* time)
{
    // A null time lets GetLocalTime follow the clock again. GetSystemTime is not affected either
    // way.
    g_localTimeFixed = time != nullptr;
    if (time != nullptr)
        g_fixedLocalTime = *time;
}

void GetLocalTime(SYSTEMTIME* time)
{
    if (time == nullptr)
        return;
    if (g_localTimeFixed) {
        *time = g_fixedLocalTime;
        return;
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    FILETIME utc = FileTimeFromTimespec(now);
    FILETIME local {};
    // If the shift to local time is refused, the UTC reading is given, so the caller's fields are
    // still filled.
    if (!FileTimeToLocalFileTime(&utc, &local))
        local = utc;
    FileTimeToSystemTime(&local, time);
}

BOOL GetFileTimes(LPCSTR path, FILETIME* creation, FILETIME* access, FILETIME* write)
{
    std::string full = vl::platform::AbsolutePath(path);
    struct stat info {};
    if (full.empty() || ::stat(full.c_str(), &info) != 0) {
        // With an empty path stat was not called, so errno says nothing about this failure and
        // ENOENT is recorded instead.
        RecordErrno(full.empty() ? ENOENT : errno);
        return FALSE;
    }
    if (creation)
        *creation = vl::platform::detail::CreationTimeOf(full, info);
    if (access)
        *access = FileTimeFromTimespec(info.st_atim);
    if (write)
        *write = FileTimeFromTimespec(info.st_mtim);
    return TRUE;
}

// Sets the last access and last write times; a null time is left as it is.
// The creation time cannot be set on this system.
BOOL SetFileTimes(LPCSTR path, const FILETIME* access, const FILETIME* write)
{
    std::string full = vl::platform::AbsolutePath(path);
    if (full.empty()) {
        RecordErrno(ENOENT);
        return FALSE;
    }
    struct timespec times[2] {};
    // utimensat takes the access time first and the write time second. UTIME_OMIT leaves a time
    // alone unless the conversion below overwrites it.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    // Both times are converted before the file is touched, so one that cannot be converted leaves
    // both unchanged.
    if ((access && !vl::platform::detail::TimespecFromFileTime(*access, &times[0]))
        || (write && !vl::platform::detail::TimespecFromFileTime(*write, &times[1]))) {
        RecordErrno(EINVAL);
        return FALSE;
    }
    if (::utimensat(AT_FDCWD, full.c_str(), times, 0) != 0) {
        RecordErrno(errno);
        return FALSE;
    }
    return TRUE;
}
