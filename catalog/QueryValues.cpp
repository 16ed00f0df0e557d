/*
 * Checks and converts the text typed into the query and rename dialogs, returning 1 for usable
 * input and 0 otherwise, with the output left unwritten on failure.
 */
#include "catalog/QueryValues.h"

#include <cstring>
#include <ctime>

#include "services/DateTime.h"
#include "services/Drives.h"

int ParseSizeValue(const char* text, int32_t* out)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is:
        // 2147483647 passes, 2147483648 is refused.
        if (value > INT32_MAX)
            return 0;
    }
    while (*p == ' ')
        ++p;
    if (*p != '\0')
        return 0;
    if (out != nullptr)
        *out = static_cast<int32_t>(value);
    return 1;
}

int ParseQueryDate(const char* text, int32_t* out)
{
    time_t when = 0;
    if (text == nullptr || !ParseDate(text, &when))
        return 0;
    if (out != nullptr)
        *out = static_cast<int32_t>(when);
    return 1;
}

int IsValidQueryName(const char* text) { return IsValidDosFileName(text, 1); }

// Refuses an empty name, more than 255 bytes, any '/', and the folder names "." and "..".
int IsValidFileNameHere(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const size_t length = std::strlen(name);
    if (length > 255 || std::strchr(name, '/') != nullptr)
        return 0;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 ? 1 : 0;
}
