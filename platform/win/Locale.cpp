/*
 * Answers GetLocaleInfo and GetUserDefaultLCID from maps of LCTYPE to UTF-8 text. A request goes
 * first to the installed override, or without one to the cached reading of the C library's locale,
 * and an id that this source does not own falls through to the built-in tables in ForId.
 * FromLibrary writes what it reads over the en-US table: each strftime picture passes through
 * Expand and ToWindowsPicture, and Separator and DateOrder then derive the smaller items from the
 * resulting picture. The override and the cached reading each sit behind a mutex, and the
 * override's lock is released before the library is read.
 */
#include "platform/win/Locale.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

// The answers come from a test's override when one is installed, else from
// the C library's locale of the environment (LANG, LC_*), translated to the
// Windows vocabulary: strftime pictures become Windows date and time
// pictures, the country code is the territory's telephone prefix. The C and
// POSIX locales, and environments naming a locale that is not installed,
// answer as en-US.

namespace {

using Items = std::map<LCTYPE, std::string>;

// Pairs a Windows-style name with its id for LocaleItemsFor.
struct NamedLocale {
    const char* name;
    LCID id;
};

// Relies on the numbered LCTYPE constants being consecutive: with LOCALE_SDAYNAME1 as `first`,
// names[6] goes to LOCALE_SDAYNAME7. Day lists must therefore start at Monday and be no longer
// than their run, since an eighth day would land on LOCALE_SABBREVDAYNAME1. Entries already in the
// map are replaced.
void AddNames(Items& items, LCTYPE first, const std::vector<std::string>& names)
{
    for (size_t i = 0; i < names.size(); ++i)
        items[first + static_cast<LCTYPE>(i)] = names[i];
}

// Besides answering for 0x0409, this is the base that FromLibrary and SetLocaleOverride write
// over, so an item missing here is missing there too unless they supply it.
Items EnUs()
{
    Items items = {
        {LOCALE_ILANGUAGE, "0409"},     {LOCALE_SLANGUAGE, "English (United States)"},
        {LOCALE_ICOUNTRY, "1"},         {LOCALE_SCOUNTRY, "United States"},
        {LOCALE_SLIST, ","},            {LOCALE_IMEASURE, "1"},
        {LOCALE_SDECIMAL, "."},         {LOCALE_STHOUSAND, ","},
        {LOCALE_SGROUPING, "3;0"},      {LOCALE_IDIGITS, "2"},
        {LOCALE_ILZERO, "1"},           {LOCALE_SCURRENCY, "$"},
        {LOCALE_SDATE, "/"},            {LOCALE_STIME, ":"},
        {LOCALE_SSHORTDATE, "M/d/yyyy"}, {LOCALE_SLONGDATE, "dddd, MMMM d, yyyy"},
        {LOCALE_IDATE, "0"},            {LOCALE_ILDATE, "0"},
        {LOCALE_ITIME, "0"},            {LOCALE_ICENTURY, "1"},
        {LOCALE_ITLZERO, "0"},          {LOCALE_IDAYLZERO, "0"},
        {LOCALE_IMONLZERO, "0"},        {LOCALE_S1159, "AM"},
        {LOCALE_S2359, "PM"},           {LOCALE_STIMEFORMAT, "h:mm:ss tt"},
    };
    AddNames(items, LOCALE_SDAYNAME1, {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
    AddNames(items, LOCALE_SABBREVDAYNAME1, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    AddNames(items, LOCALE_SMONTHNAME1,
             {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
              "November", "December"});
    AddNames(items, LOCALE_SABBREVMONTHNAME1,
             {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
    return items;
}

Items DeDe()
{
    // Texts are UTF-8 and GetLocaleInfo counts bytes: the currency sign here is three bytes long,
    // so a caller needs a buffer of four.
    Items items = {
        {LOCALE_ILANGUAGE, "0407"},       {LOCALE_SLANGUAGE, "Deutsch (Deutschland)"},
        {LOCALE_ICOUNTRY, "49"},          {LOCALE_SCOUNTRY, "Deutschland"},
        {LOCALE_SLIST, ";"},              {LOCALE_IMEASURE, "0"},
        {LOCALE_SDECIMAL, ","},           {LOCALE_STHOUSAND, "."},
        {LOCALE_SGROUPING, "3;0"},        {LOCALE_IDIGITS, "2"},
        {LOCALE_ILZERO, "1"},             {LOCALE_SCURRENCY, "\xe2\x82\xac"},
        {LOCALE_SDATE, "."},              {LOCALE_STIME, ":"},
        {LOCALE_SSHORTDATE, "dd.MM.yyyy"}, {LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"},
        {LOCALE_IDATE, "1"},              {LOCALE_ILDATE, "1"},
        {LOCALE_ITIME, "1"},              {LOCALE_ICENTURY, "1"},
        {LOCALE_ITLZERO, "1"},            {LOCALE_IDAYLZERO, "1"},
        {LOCALE_IMONLZERO, "1"},          {LOCALE_S1159, ""},
        {LOCALE_S2359, ""},               {LOCALE_STIMEFORMAT, "HH:mm:ss"},
    };
    AddNames(items, LOCALE_SDAYNAME1,
             {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"});
    AddNames(items, LOCALE_SABBREVDAYNAME1, {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"});
    AddNames(items, LOCALE_SMONTHNAME1,
             {"Januar", "Februar", "M\xc3\xa4rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
              "November", "Dezember"});
    AddNames(items, LOCALE_SABBREVMONTHNAME1,
             {"Jan", "Feb", "M\xc3\xa4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"});
    return items;
}

Items JaJp()
{
    Items items = {
        {LOCALE_ILANGUAGE, "0411"},
        {LOCALE_SLANGUAGE, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e (\xe6\x97\xa5\xe6\x9c\xac)"},
        {LOCALE_ICOUNTRY, "81"},
        {LOCALE_SCOUNTRY, "\xe6\x97\xa5\xe6\x9c\xac"},
        {LOCALE_SLIST, ","},
        {LOCALE_IMEASURE, "0"},
        {LOCALE_SDECIMAL, "."},
        {LOCALE_STHOUSAND, ","},
        {LOCALE_SGROUPING, "3;0"},
        {LOCALE_IDIGITS, "2"},
        {LOCALE_ILZERO, "1"},
        {LOCALE_SCURRENCY, "\xc2\xa5"},
        {LOCALE_SDATE, "/"},
        {LOCALE_STIME, ":"},
        {LOCALE_SSHORTDATE, "yyyy/MM/dd"},
        {LOCALE_SLONGDATE, "yyyy'\xe5\xb9\xb4'M'\xe6\x9c\x88'd'\xe6\x97\xa5'"},
        {LOCALE_IDATE, "2"},
        {LOCALE_ILDATE, "2"},
        {LOCALE_ITIME, "1"},
        {LOCALE_ICENTURY, "1"},
        {LOCALE_ITLZERO, "0"},
        {LOCALE_IDAYLZERO, "1"},
        {LOCALE_IMONLZERO, "1"},
        {LOCALE_S1159, "\xe5\x8d\x88\xe5\x89\x8d"},
        {LOCALE_S2359, "\xe5\x8d\x88\xe5\xbe\x8c"},
        {LOCALE_STIMEFORMAT, "H:mm:ss"},
    };
    // Seven day names of three UTF-8 bytes each, Monday first as AddNames needs. Day i starts at
    // byte 3 * i, so i = 2 takes bytes 6 to 8; a name of another length would break the slicing.
    const char* days = "\xe6\x9c\x88\xe7\x81\xab\xe6\xb0\xb4\xe6\x9c\xa8\xe9\x87\x91\xe5\x9c\x9f\xe6\x97\xa5";
    std::vector<std::string> full;
    std::vector<std::string> abbrev;
    for (int i = 0; i < 7; ++i) {
        std::string day(days + 3 * i, 3);
        abbrev.push_back(day);
        // The full name is the short one plus a suffix shared by all seven days.
        full.push_back(day + "\xe6\x9b\x9c\xe6\x97\xa5");
    }
    AddNames(items, LOCALE_SDAYNAME1, full);
    AddNames(items, LOCALE_SABBREVDAYNAME1, abbrev);
    std::vector<std::string> months;
    std::vector<std::string> numbers;
    for (int m = 1; m <= 12; ++m) {
        // The full month name is the number with a suffix, while the abbreviated one is the bare
        // number, "1" to "12".
        months.push_back(std::to_string(m) + "\xe6\x9c\x88");
        numbers.push_back(std::to_string(m));
    }
    AddNames(items, LOCALE_SMONTHNAME1, months);
    AddNames(items, LOCALE_SABBREVMONTHNAME1, numbers);
    return items;
}

// Language and territory to locale id.
const struct {
    // FromLibrary compares both codes exactly, including case, with what the C library reports.
    const char* language;
    const char* territory;
    // The low ten bits are the language and the bits above them the variant: 0x0809 is variant 2
    // of language 9, 0x0409 variant 1 of the same language.
    LCID id;
} kLocaleIds[] = {
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "CA", 0x1009}, {"en", "AU", 0x0c09}, {"de", "DE", 0x0407},
    {"de", "AT", 0x0c07}, {"de", "CH", 0x0807}, {"fr", "FR", 0x040c}, {"fr", "CA", 0x0c0c}, {"fr", "CH", 0x100c},
    {"it", "IT", 0x0410}, {"es", "ES", 0x0c0a}, {"nl", "NL", 0x0413}, {"sv", "SE", 0x041d}, {"da", "DK", 0x0406},
    {"nb", "NO", 0x0414}, {"fi", "FI", 0x040b}, {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816}, {"ja", "JP", 0x0411},
    {"ko", "KR", 0x0412}, {"zh", "CN", 0x0804}, {"zh", "TW", 0x0404}, {"pl", "PL", 0x0415}, {"cs", "CZ", 0x0405},
};

// Territory to telephone country code, for locales that do not give one.
const struct {
    const char* territory;
    int code;
} kCountryCodes[] = {
    {"US", 1},  {"CA", 1},  {"GB", 44}, {"DE", 49}, {"AT", 43}, {"CH", 41}, {"FR", 33}, {"IT", 39},
    {"ES", 34}, {"NL", 31}, {"BE", 32}, {"SE", 46}, {"DK", 45}, {"NO", 47}, {"FI", 358}, {"PT", 351},
    {"BR", 55}, {"JP", 81}, {"KR", 82}, {"CN", 86}, {"TW", 886}, {"AU", 61}, {"PL", 48}, {"CZ", 420},
};

// Guards TheOverride. As a function-local static it is built on first use, so the order in which
// other static objects are initialised does not matter.
std::mutex& OverrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

// `items` is a complete set, since SetLocaleOverride merges the given items over en-US before
// storing it.
struct Override {
    LCID id;
    Items items;
};

// Empty while no override is installed. Hold OverrideMutex for as long as the returned reference,
// or anything inside it, is in use.
std::optional<Override>& TheOverride()
{
    static std::optional<Override> installed;
    return installed;
}

// ---------------------------------------------------------------------------
// strftime pictures to Windows pictures

bool IsPictureLetter(char c)
{
    // Letters in a Windows picture may be read as fields, so literal text holding one needs
    // quotes, as does the quote character itself. The cast keeps UTF-8 bytes above 0x7f from
    // reaching isalpha as negative values, which would be undefined.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '\'';
}

// Collects fields and literal text into one Windows picture. Literal characters are held back
// until the next field or Finish, so that a whole run is quoted once rather than letter by letter.
class PictureBuilder {
public:
    // The pending literal must go out first, or it would end up behind the field it precedes.
    void Field(const char* field) { Flush(), out_ += field; }
    void Literal(char c) { literal_ += c; }
    std::string Finish()
    {
        Flush();
        return out_;
    }

private:
    void Flush()
    {
        if (literal_.empty())
            return;
        // One letter is enough to quote the whole run: " de " becomes "' de '", while "/" or ". "
        // goes out bare.
        bool quote = false;
        for (char c : literal_)
            quote = quote || IsPictureLetter(c);
        if (quote) {
            out_ += '\'';
            // Inside quotes an apostrophe is written twice, so the text a'b comes out as 'a''b'.
            for (char c : literal_)
                out_ += c == '\'' ? std::string("''") : std::string(1, c);
            out_ += '\'';
        } else {
            out_ += literal_;
        }
        literal_.clear();
    }
    std::string out_;
    std::string literal_;
};

// Tells ToWindowsPicture where the date part of a picture ends. Time zones count as time, and so
// do composites that contain a time, such as c and X, which Expand leaves as they are.
bool IsTimeConversion(char c)
{
    return std::strchr("HIklMSpPrTRZzXcs", c) != nullptr;
}

// Expands the composite conversions so that every field is a single one.
std::string Expand(std::string_view format, const std::string& ampm, int depth = 0)
{
    // Works by recursion: "%D %T" becomes "%m/%d/%y %H:%M:%S". Ordinary text, and a lone '%' at
    // the very end, is copied unchanged.
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        size_t j = i + 1;
        std::string flags;
        // Flags and modifiers stand between '%' and the conversion letter, as in "%-d" or "%Ey",
        // and have to be skipped to find the letter.
        while (j < format.size() && std::strchr("-_0^#EO", format[j]) != nullptr)
            flags += format[j++];
        if (j >= format.size())
            break;
        char c = format[j];
        std::string_view replacement;
        switch (c) {
        case 'D': replacement = "%m/%d/%y"; break;
        case 'F': replacement = "%Y-%m-%d"; break;
        case 'T': replacement = "%H:%M:%S"; break;
        case 'R': replacement = "%H:%M"; break;
        // The locale's own 12-hour picture is used only at the outermost level. If that picture
        // held %r itself, the nested call would take the fixed text, so the recursion ends.
        case 'r': replacement = ampm.empty() || depth > 0 ? std::string_view("%I:%M:%S %p") : ampm; break;
        default: break;
        }
        // A composite loses its flags, but a single conversion keeps them because ToWindowsPicture
        // needs the '-' of "%-d". "%%" also passes through whole, so its second '%' is not taken
        // for the start of a new conversion.
        if (!replacement.empty())
            out += Expand(replacement, ampm, depth + 1);
        else
            out += "%" + flags + c;
        i = j;
    }
    return out;
}

// Converts an expanded strftime picture; `dateOnly` stops at the first time field.
std::string ToWindowsPicture(std::string_view format, bool dateOnly)
{
    // For example, "%d.%m.%Y" becomes "dd.MM.yyyy" and "%-d/%-m/%y" becomes "d/M/yy".
    PictureBuilder picture;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            picture.Literal(format[i]);
            continue;
        }
        size_t j = i + 1;
        bool noPad = false;
        // Only '-' (no padding) changes the result, by choosing the one-letter field; the other
        // flags are skipped.
        while (j < format.size() && std::strchr("-_0^#EO", format[j]) != nullptr)
            noPad = noPad || format[j++] == '-';
        if (j >= format.size())
            break;
        char c = format[j];
        i = j;
        // This leaves the loop, not just the conversion, so everything after the first time field
        // is dropped, including any date fields that follow it.
        if (dateOnly && IsTimeConversion(c))
            break;
        switch (c) {
        case 'd': picture.Field(noPad ? "d" : "dd"); break;
        case 'e': picture.Field("d"); break;
        case 'm': picture.Field(noPad ? "M" : "MM"); break;
        case 'y': picture.Field("yy"); break;
        case 'Y': picture.Field("yyyy"); break;
        case 'b':
        case 'h': picture.Field("MMM"); break;
        case 'B': picture.Field("MMMM"); break;
        case 'a': picture.Field("ddd"); break;
        case 'A': picture.Field("dddd"); break;
        case 'H': picture.Field(noPad ? "H" : "HH"); break;
        case 'k': picture.Field("H"); break;
        case 'I': picture.Field(noPad ? "h" : "hh"); break;
        case 'l': picture.Field("h"); break;
        case 'M': picture.Field("mm"); break;
        case 'S': picture.Field("ss"); break;
        case 'p':
        case 'P': picture.Field("tt"); break;
        case 'n':
        case 't': picture.Literal(' '); break;
        case '%': picture.Literal('%'); break;
        default: break; // time zones and the like have no Windows field
        }
    }
    std::string result = picture.Finish();
    // Dropped fields leave their separators behind: "%a %d %b %Y %T" read as a date ends in a
    // space after "yyyy".
    while (!result.empty() && (result.back() == ' ' || result.back() == ','))
        result.pop_back();
    return result;
}

// Upgrades the abbreviated names of a long-date picture to the full names.
std::string WithFullNames(const std::string& picture)
{
    // Runs of exactly three letters grow to four, so "ddd dd MMM yyyy" becomes "dddd dd MMMM
    // yyyy"; day numbers, month numbers and quoted text stay as they are.
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < picture.size();) {
        char c = picture[i];
        // A doubled apostrophe inside quotes flips the state twice and so leaves it unchanged.
        if (c == '\'') {
            quoted = !quoted;
            out += c;
            ++i;
            continue;
        }
        if (!quoted && (c == 'd' || c == 'M')) {
            size_t run = 0;
            while (i + run < picture.size() && picture[i + run] == c)
                ++run;
            out.append(run == 3 ? 4 : run, c);
            i += run;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// The first text between the first two fields of a Windows picture.
std::string Separator(const std::string& picture, const char* fields, const char* fallback)
{
    // In "dd.MM.yyyy" the first field starts at 0 and ends at 2, the next starts at 3, and the
    // text between them is ".".
    size_t first = picture.find_first_of(fields);
    if (first == std::string::npos)
        return fallback;
    size_t end = picture.find_first_not_of(picture[first], first);
    if (end == std::string::npos)
        return fallback;
    size_t next = picture.find_first_of(fields, end);
    std::string text = picture.substr(end, next == std::string::npos ? std::string::npos : next - end);
    std::string clean;
    // The result is the bare separator, so the quotes that PictureBuilder put round it are taken
    // off.
    for (char c : text) {
        if (c != '\'')
            clean += c;
    }
    return clean.empty() ? fallback : clean;
}

// 0 month-day-year, 1 day-month-year, 2 year-month-day: the first of the
// day, month and year fields (weekday names do not count).
std::string DateOrder(const std::string& picture)
{
    // "dddd, d. MMMM yyyy" gives "1": the run of four is skipped as a weekday and the single d
    // decides. A picture with none of the three fields gives "0".
    bool quoted = false;
    for (size_t i = 0; i < picture.size(); ++i) {
        char c = picture[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == 'M')
            return "0";
        if (c == 'y')
            return "2";
        if (c == 'd') {
            size_t run = 0;
            while (i + run < picture.size() && picture[i + run] == 'd')
                ++run;
            if (run < 3)
                return "1";
            // Stops on the last letter of the run, since the loop's own step moves past it.
            i += run - 1;
        }
    }
    return "0";
}

// Removes spaces at both ends, and turns a null pointer into an empty string.
std::string Trimmed(const char* text)
{
    std::string_view view = text == nullptr ? "" : text;
    while (!view.empty() && view.front() == ' ')
        view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ')
        view.remove_suffix(1);
    return std::string(view);
}

// The id stays 0x0409 when the C library's language and territory are not in kLocaleIds.
struct LibraryLocale {
    Items items;
    LCID id = 0x0409;
};

// Starts from the en-US answers and replaces what the C library can supply. Items it never sets,
// such as LOCALE_IDIGITS and LOCALE_ILZERO, keep their en-US values.
LibraryLocale FromLibrary()
{
    LibraryLocale result;
    result.items = EnUs();
    // The empty name selects the locale of the environment. A separate locale object is used so
    // that the process's own setlocale state is left alone; it must be freed on every path from
    // here on.
    locale_t locale = ::newlocale(LC_ALL_MASK, "", nullptr);
    if (locale == nullptr)
        return result; // the environment names a locale that is not installed
    std::string territory = Trimmed(nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB2, locale));
    std::string language = Trimmed(nl_langinfo_l(_NL_ADDRESS_LANG_AB, locale));
    std::string telephone = Trimmed(nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale));
    if (territory.empty() && telephone.empty()) {
        ::freelocale(locale); // C or POSIX
        return result;
    }
    Items& items = result.items;
    auto info = [&](nl_item item) { return std::string(nl_langinfo_l(item, locale)); };

    for (const auto& entry : kLocaleIds) {
        if (language == entry.language && territory == entry.territory)
            result.id = entry.id;
    }
    // Room enough for the ids of kLocaleIds, which are four hex digits long.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", result.id);
    items[LOCALE_ILANGUAGE] = hex;
    // "German (Germany)"; the country alone in its own language ("Deutschland").
    std::string languageName = info(_NL_IDENTIFICATION_LANGUAGE);
    std::string territoryName = info(_NL_IDENTIFICATION_TERRITORY);
    if (!languageName.empty())
        items[LOCALE_SLANGUAGE] = languageName + (territoryName.empty() ? "" : " (" + territoryName + ")");
    std::string countryName = info(_NL_ADDRESS_COUNTRY_NAME);
    if (countryName.empty())
        countryName = territoryName;
    if (!countryName.empty())
        items[LOCALE_SCOUNTRY] = countryName;

    int country = 0;
    // At most four digits are let through, so std::stoi can neither throw nor overflow.
    if (!telephone.empty() && telephone.size() <= 4 &&
        telephone.find_first_not_of("0123456789") == std::string::npos)
        country = std::stoi(telephone);
    // The table is consulted only while no code is known, so a prefix from the C library wins. If
    // neither gives one, the answer is 1.
    for (const auto& entry : kCountryCodes) {
        if (country == 0 && territory == entry.territory)
            country = entry.code;
    }
    items[LOCALE_ICOUNTRY] = std::to_string(country == 0 ? 1 : country);

    const char* measurement = nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    // The C library gives the measurement system as a raw byte, not a digit: 2 stands for US
    // units, which Windows writes as "1"; metric is "0".
    items[LOCALE_IMEASURE] = measurement != nullptr && measurement[0] == 2 ? "1" : "0";

    std::string decimal = info(RADIXCHAR);
    if (!decimal.empty())
        items[LOCALE_SDECIMAL] = decimal;
    items[LOCALE_STHOUSAND] = info(THOUSEP);
    const char* grouping = nl_langinfo_l(GROUPING, locale);
    // Grouping is also a raw byte, the size of the group next to the decimal separator: 3 gives
    // "3;0". Zero and 127 (CHAR_MAX) both mean no grouping and give "0".
    int group = grouping != nullptr ? static_cast<unsigned char>(grouping[0]) : 0;
    items[LOCALE_SGROUPING] = group > 0 && group < 127 ? std::to_string(group) + ";0" : "0";
    // With a comma as decimal separator, a comma between list items would be ambiguous, so the
    // list separator becomes a semicolon.
    items[LOCALE_SLIST] = items[LOCALE_SDECIMAL] == "," ? ";" : ",";
    std::string currency = info(CRNCYSTR);
    // The first character of CRNCYSTR tells where the symbol is placed and is not part of it. With
    // nothing after it, the en-US symbol stays.
    if (currency.size() > 1)
        items[LOCALE_SCURRENCY] = currency.substr(1);

    std::string ampm = info(T_FMT_AMPM);
    // The remaining date items are read off the finished picture so that they agree with it:
    // "dd.MM.yyyy" gives separator ".", order "1", and "1" for the century and both leading-zero
    // items.
    std::string shortDate = ToWindowsPicture(Expand(info(D_FMT), ampm), true);
    if (!shortDate.empty()) {
        items[LOCALE_SSHORTDATE] = shortDate;
        items[LOCALE_SDATE] = Separator(shortDate, "dMy", "/");
        items[LOCALE_IDATE] = DateOrder(shortDate);
        items[LOCALE_ICENTURY] = shortDate.find("yyyy") != std::string::npos ? "1" : "0";
        items[LOCALE_IDAYLZERO] = shortDate.find("dd") != std::string::npos ? "1" : "0";
        items[LOCALE_IMONLZERO] = shortDate.find("MM") != std::string::npos ? "1" : "0";
    }
    // The long date is the date part of the C library's combined date and time picture.
    std::string longDate = WithFullNames(ToWindowsPicture(Expand(info(D_T_FMT), ampm), true));
    // A combined picture that opens with a time field leaves no date at all, and the short date
    // then stands in.
    if (longDate.find_first_of("dMy") == std::string::npos)
        longDate = shortDate;
    if (!longDate.empty()) {
        items[LOCALE_SLONGDATE] = longDate;
        items[LOCALE_ILDATE] = DateOrder(longDate);
    }
    std::string time = ToWindowsPicture(Expand(info(T_FMT), ampm), false);
    if (!time.empty()) {
        items[LOCALE_STIMEFORMAT] = time;
        items[LOCALE_STIME] = Separator(time, "hHms", ":");
        // An H field means a 24-hour clock; the leading-zero test below must look for the same
        // letter, "HH" or "hh".
        bool twentyFour = time.find('H') != std::string::npos;
        items[LOCALE_ITIME] = twentyFour ? "1" : "0";
        items[LOCALE_ITLZERO] = time.find(twentyFour ? "HH" : "hh") != std::string::npos ? "1" : "0";
    }
    items[LOCALE_S1159] = info(AM_STR);
    items[LOCALE_S2359] = info(PM_STR);

    // Windows counts the week from Monday, the C library from Sunday.
    for (int i = 0; i < 7; ++i) {
        // Maps 0 (Monday) to DAY_1 + 1 and 6 (Sunday) back to DAY_1 + 0.
        int day = (i + 1) % 7;
        items[LOCALE_SDAYNAME1 + static_cast<LCTYPE>(i)] = info(static_cast<nl_item>(DAY_1 + day));
        items[LOCALE_SABBREVDAYNAME1 + static_cast<LCTYPE>(i)] = Trimmed(nl_langinfo_l(ABDAY_1 + day, locale));
    }
    for (int m = 0; m < 12; ++m) {
        items[LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(m)] = info(static_cast<nl_item>(MON_1 + m));
        items[LOCALE_SABBREVMONTHNAME1 + static_cast<LCTYPE>(m)] = Trimmed(nl_langinfo_l(ABMON_1 + m, locale));
    }
    ::freelocale(locale);
    return result;
}

// The answers for a locale id given explicitly.
// Reading the C library's locale is slow (newlocale and dozens of queries),
// and callers ask item by item; keep the answers until the environment that
// picks the locale changes. `use` sees them under the lock, so that no
// caller copies the whole table for one item.
template <typename Use>
void WithLibraryLocale(Use&& use)
{
    static std::mutex mutex;
    static std::string cachedKey;
    static std::optional<LibraryLocale> cached;
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LC_MEASUREMENT", "LC_ADDRESS",
                             "LC_TELEPHONE", "LC_CTYPE", "LANG", "LOCPATH"}) {
        // An unset variable and an empty one give the same key. The line feed after each value
        // keeps neighbours apart, so a value moving from LC_ALL to LC_TIME changes the key.
        const char* value = std::getenv(name);
        key += value != nullptr ? value : "";
        key += '\n';
    }
    std::lock_guard lock(mutex);
    if (!cached || key != cachedKey) {
        cached = FromLibrary();
        cachedKey = key;
    }
    // The reference is good only during the call, because a later call may replace the cached
    // value; `use` has to copy out what it wants to keep.
    use(*cached);
}

// The mask keeps the language part of the id and drops the sort order in the higher bits. Ids
// without a table give nullopt, which makes GetLocaleInfo return 0.
std::optional<Items> ForId(LCID id)
{
    switch (id & 0xffff) {
    case 0x0409: return EnUs();
    case 0x0407: return DeDe();
    case 0x0411: return JaJp();
    default: return std::nullopt;
    }
}

} // namespace

// Returns the length in bytes with the terminating zero, or 0 on failure. Size 0 only asks for the
// length: "AM" gives 3. A buffer that is too small gets nothing written, not a shortened text.
int GetLocaleInfo(LCID locale, LCTYPE item, LPSTR buffer, int size)
{
    item &= ~0x80000000u; // LOCALE_NOUSEROVERRIDE changes nothing here
    if (size < 0 || (size > 0 && buffer == nullptr))
        return 0;
    // The user's locale (the override or the C library's) answers for itself
    // and for the default ids; another id answers from its own table.
    const auto mine = [locale](LCID user) {
        return locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT || locale == 0 || locale == user;
    };
    // Holds a copy of the text, made while the source's lock is held, so it stays usable after the
    // lock is gone.
    std::optional<std::string> found;
    // Kept apart from `found`: when the user's locale owns the id but lacks the item, the call
    // fails instead of trying the built-in table.
    bool answered = false;
    const auto lookUp = [&](const Items& items) {
        answered = true;
        const auto it = items.find(item);
        if (it != items.end())
            found = it->second;
    };
    bool overridden = false;
    {
        std::lock_guard lock(OverrideMutex());
        if (const auto& installed = TheOverride()) {
            // Set even when the id is not the override's, so an installed override keeps the C
            // library out altogether and other ids go straight to ForId.
            overridden = true;
            if (mine(installed->id))
                lookUp(installed->items);
        }
    }
    if (!overridden)
        WithLibraryLocale([&](const LibraryLocale& library) {
            if (mine(library.id))
                lookUp(library.items);
        });
    if (!answered) {
        const std::optional<Items> items = ForId(locale);
        if (!items)
            return 0;
        lookUp(*items);
    }
    if (!found)
        return 0;
    int needed = static_cast<int>(found->size()) + 1;
    if (size == 0)
        return needed;
    if (size < needed)
        return 0;
    std::memcpy(buffer, found->c_str(), static_cast<size_t>(needed));
    return needed;
}

// Gives the id that GetLocaleInfo treats as the user's own: the override's if one is installed,
// else the one found for the C library's locale.
LCID GetUserDefaultLCID()
{
    {
        std::lock_guard lock(OverrideMutex());
        if (const auto& installed = TheOverride())
            return installed->id;
    }
    LCID id = 0;
    WithLibraryLocale([&](const LibraryLocale& library) { id = library.id; });
    return id;
}

namespace vl::platform {

void SetLocaleOverride(LCID id, const std::map<LCTYPE, std::string>& items)
{
    // Held across the merge and the store, so readers see either the old override or the complete
    // new one.
    std::lock_guard lock(OverrideMutex());
    // Items left out answer as en-US.
    Items merged = EnUs();
    for (const auto& [key, value] : items)
        merged[key] = value;
    // Replaces an earlier override as a whole; items set by the previous call do not carry over.
    TheOverride() = Override{id, std::move(merged)};
}

void ClearLocaleOverride()
{
    std::lock_guard lock(OverrideMutex());
    // From here on, lookups for the user's locale go to the C library again.
    TheOverride().reset();
}

std::map<LCTYPE, std::string> LocaleItemsFor(const std::string& name)
{
    // Each id listed here needs a case in ForId, because the result is dereferenced without a
    // test. Names must match exactly, so "en_US" finds nothing and gives an empty map.
    for (const NamedLocale& known : {NamedLocale{"en-US", 0x0409}, NamedLocale{"de-DE", 0x0407},
                                     NamedLocale{"ja-JP", 0x0411}}) {
        if (name == known.name)
            return *ForId(known.id);
    }
    return {};
}

} // namespace vl::platform
