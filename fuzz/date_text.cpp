// Typed dates, date pictures and 8.3 names on arbitrary bytes. The input is
// split at its first line feed: the first line is parsed as a typed date and
// checked as a file name, the rest serves as the locale's date pictures.
#include "services/DateTime.h"
#include "services/Drives.h"

#include "platform/win/Locale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    const std::string line = input.substr(0, split);
    const std::string picture = split == std::string::npos ? std::string() : input.substr(split + 1);

    std::map<LCTYPE, std::string> items = vl::platform::LocaleItemsFor("en-US");
    items[LOCALE_SSHORTDATE] = picture.substr(0, 11);
    items[LOCALE_SLONGDATE] = picture.substr(0, 34);
    vl::platform::SetLocaleOverride(0x0409, items);
    ReadDateTimeLocale();

    time_t value = 0;
    if (ParseDate(line.c_str(), &value) == 1 && (value < -14 * 3600 || value > INT32_MAX))
        std::abort(); // parsed dates stay within 32-bit time
    IsValidDosFileName(line.c_str(), 0);
    IsValidDosFileName(line.c_str(), 1);

    struct tm t {};
    t.tm_year = 97;
    t.tm_mon = 11;
    t.tm_mday = 24;
    t.tm_wday = 3;
    char buffer[64];
    for (int flags : {0, 1, 2}) {
        std::memset(buffer, 'x', sizeof(buffer));
        FormatDate(buffer, 48, &t, flags);
        if (std::memchr(buffer, '\0', 48) == nullptr || buffer[48] != 'x')
            std::abort();
    }
    FormatTime(buffer, sizeof(buffer), &t, 0);
    vl::platform::ClearLocaleOverride();
    return 0;
}
