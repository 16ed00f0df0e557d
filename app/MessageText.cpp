/*
 * Scans the format once from left to right, so a percent sign inside an inserted value is copied
 * as text and not taken as a conversion.
 */
#include "app/MessageText.h"

#include "services/EngineServices.h"

std::string FormatMessageText(const char* format, std::initializer_list<std::string> values)
{
    std::string out;
    if (format == nullptr)
        return out;
    auto next = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        const char* conversion = p + 1;
        if (*conversion == 'l')
            ++conversion;
        const bool known = *conversion == 's' || *conversion == 'd' || *conversion == 'i' || *conversion == 'u';
        // Only the percent sign is copied here; the loop then copies the letters after it as
        // ordinary text.
        if (!known || next == values.end()) {
            out += '%';
            continue;
        }
        out += *next++;
        p = conversion;
    }
    return out;
}

std::string LoadMessageText(unsigned id, size_t limit)
{
    return LoadResourceText(id, limit != 0 ? static_cast<int>(limit + 1) : 1024);
}
