/*
 * Expands the title number into a format text by scanning it by hand, so the loaded resource text
 * never reaches printf as a format.
 */
#include "imagedoc/UntitledName.h"

#include <cstdio>
#include <vector>

#include "platform/framework/Module.h"
#include "platform/win/Resources.h"

size_t FormatUntitledName(char* out, size_t size, const char* format, int number)
{
    if (out == nullptr || size == 0)
        return 0;
    size_t n = 0;
    // Keeps one byte free for the terminator and drops the rest while the scan runs on: with size
    // 4, "Image 3" becomes "Ima".
    auto put = [&](char c) {
        if (n + 1 < size)
            out[n++] = c;
    };
    bool numberUsed = false;
    for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            put('%');
            ++p;
        } else if (p[0] == '%' && !numberUsed && (p[1] == 'd' || p[1] == 'i' || p[1] == 'u')) {
            char digits[16];
            if (p[1] == 'u')
                std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
            else
                std::snprintf(digits, sizeof digits, "%d", number);
            for (const char* d = digits; *d != '\0'; ++d)
                put(*d);
            // Later number sequences now fall through to the plain copy, so "%d-%d" with 3 gives
            // "3-%d".
            numberUsed = true;
            ++p;
        } else {
            put(*p);
        }
    }
    out[n] = '\0';
    return n;
}

std::string LoadUntitledName(UINT stringId, int loadChars, int number, const char* fallback)
{
    // At least one byte, because LoadString given a size of 0 stores a pointer in the buffer
    // instead of copying text.
    std::vector<char> format(static_cast<size_t>(loadChars > 0 ? loadChars : 1), '\0');
    const int loaded = ::LoadString(AfxGetResourceHandle(), stringId, format.data(), static_cast<int>(format.size()));
    const char* text = loaded > 0 ? format.data() : (fallback != nullptr ? fallback : "");
    char name[260];
    FormatUntitledName(name, sizeof name, text, number);
    return name;
}
