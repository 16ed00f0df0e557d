// The numbers typed into dialog fields, on arbitrary bytes. The first nine
// bytes choose the locale's decimal separator, the divisor, the storage and
// display units and the resolution; the rest is the text as typed.
#include "services/DialogKit.h"
#include "services/Units.h"

#include "platform/win/Locale.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr size_t kParameterBytes = 9;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kParameterBytes)
        return 0;
    const char separator = data[0] != 0 ? static_cast<char>(data[0]) : '.';
    int16_t divisor = 0;
    std::memcpy(&divisor, data + 1, sizeof divisor);
    const auto storageUnit = static_cast<int16_t>(data[3] % 8);
    const auto displayUnit = static_cast<int16_t>(data[4] % 8);
    int32_t resolution = 0;
    std::memcpy(&resolution, data + 5, sizeof resolution);
    // The text stops at its first NUL, as an edit field's would.
    const std::string text(reinterpret_cast<const char*>(data + kParameterBytes), size - kParameterBytes);
    const char* typed = text.c_str();

    std::map<LCTYPE, std::string> items = vl::platform::LocaleItemsFor("en-US");
    items[LOCALE_SDECIMAL] = std::string(1, separator);
    vl::platform::SetLocaleOverride(0x0409, items);

    ParseDialogNumber(typed, divisor, storageUnit, displayUnit, resolution);
    // Without units the value is the digits weighed by the divisor: at most
    // five before the separator, so never more than 100000 x divisor.
    const int32_t plain = ParseDialogNumber(typed, 1, kUnitNone, kUnitNone, resolution);
    Check(plain == kNotADialogNumber || (plain >= -100000 && plain <= 100000));

    char shown[40];
    std::memset(shown, 'x', sizeof shown);
    FormatDialogNumber(shown, plain, divisor, 0, storageUnit, displayUnit, resolution);
    Check(std::memchr(shown, '\0', sizeof shown) != nullptr);

    const int16_t thousandths = ParseThousandths(typed);
    Check(thousandths == -1 || (thousandths >= 0 && thousandths <= 29999));
    if (thousandths >= 0 && (separator < '0' || separator > '9')) {
        char again[16];
        FormatThousandths(thousandths, again);
        Check(ParseThousandths(again) == thousandths);
    }
    vl::platform::ClearLocaleOverride();
    return 0;
}
