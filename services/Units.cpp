#include "services/Units.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/win/Locale.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"

namespace {

// The factors of the conversions, as constants so that every conversion
// rounds the same way.
constexpr double kPerPoint = 1.0 / 72.0;
constexpr double kPerPica = 1.0 / 6.0;
constexpr double kPointsPerPica = 12.0;
constexpr double kPicaPerPoint = 1.0 / 12.0;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kInchesPerCentimetre = 0.39370078740157477;
constexpr double kThousandth = 0.001;
constexpr double kPer2540 = 1.0 / 2540.0;

constexpr int16_t kLengthUnits[LengthUnitCount] = {kUnitPixels, kUnitInches, kUnitCentimetres};
constexpr uint16_t kLengthStrings[LengthUnitCount] = {kUnitPixelsString, kUnitInchesString,
                                                      kUnitCentimetresString};
constexpr int16_t kResolutionUnits[ResolutionUnitCount] = {kUnitPixelsPerInch, kUnitPixelsPerCentimetre};
constexpr uint16_t kResolutionStrings[ResolutionUnitCount] = {kUnitInchesString, kUnitCentimetresString};

// x + 0.5 toward zero, held to 32 bits.
int32_t RoundHalfUp(double x)
{
    const double shifted = x + 0.5;
    if (std::isnan(shifted))
        return 0;
    if (shifted >= 2147483647.0)
        return INT32_MAX;
    if (shifted <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(shifted);
}

int32_t Saturate(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool IsLength(int16_t unit) { return unit >= kUnitPoints && unit <= kUnitPicas; }

// The converted value in floating point; false when the pair has no rule or
// the rule would divide by a zero divisor (lengths into pixels) or a zero
// resolution (pixels into lengths).
bool Convert(double v, int16_t from, int16_t to, double r, double d, double* x)
{
    if (IsLength(from) && to == kUnitPixels && d == 0.0)
        return false;
    if (from == kUnitPixels && IsLength(to) && r == 0.0)
        return false;
    switch (from) {
    case kUnitPoints:
        switch (to) {
        case kUnitInches: *x = v * kPerPoint; return true;
        case kUnitCentimetres: *x = v * kPerPoint * kCentimetresPerInch; return true;
        case kUnitPicas: *x = v * kPicaPerPoint; return true;
        case kUnitPixels: *x = v * kPerPoint * r / d * kThousandth; return true;
        default: return false;
        }
    case kUnitInches:
        switch (to) {
        case kUnitPoints: *x = v * 72.0; return true;
        case kUnitCentimetres: *x = v * kCentimetresPerInch; return true;
        case kUnitPicas: *x = v * 6.0; return true;
        // Pixels per inch read as pixels per centimetre.
        case kUnitPixelsPerCentimetre: *x = v * kInchesPerCentimetre; return true;
        case kUnitPixels: *x = v * r / d * kThousandth; return true;
        default: return false;
        }
    case kUnitCentimetres:
        switch (to) {
        case kUnitPoints: *x = v * kInchesPerCentimetre * 72.0; return true;
        case kUnitInches: *x = v * kInchesPerCentimetre; return true;
        case kUnitPicas: *x = v * kInchesPerCentimetre * 6.0; return true;
        case kUnitPixelsPerInch: *x = v * kCentimetresPerInch; return true;
        case kUnitPixels: *x = v * r / d * kPer2540; return true;
        default: return false;
        }
    case kUnitPicas:
        switch (to) {
        case kUnitPoints: *x = v * kPointsPerPica; return true;
        case kUnitInches: *x = v * kPerPica; return true;
        case kUnitCentimetres: *x = v * kPerPica * kCentimetresPerInch; return true;
        case kUnitPixels: *x = v * kPerPica * r / d * kThousandth; return true;
        default: return false;
        }
    case kUnitPixelsPerInch:
        if (to != kUnitCentimetres && to != kUnitPixelsPerCentimetre)
            return false;
        *x = v * kInchesPerCentimetre;
        return true;
    case kUnitPixelsPerCentimetre:
        if (to != kUnitInches && to != kUnitPixelsPerInch)
            return false;
        *x = v * kCentimetresPerInch;
        return true;
    case kUnitPixels:
        // The divisor multiplies on the way out, so the pixel count itself
        // is never scaled by it.
        switch (to) {
        case kUnitPoints: *x = d * v * 1000.0 / r * 72.0; return true;
        case kUnitInches: *x = d * v * 1000.0 / r; return true;
        case kUnitCentimetres: *x = d * v * 2540.0 / r; return true;
        case kUnitPicas: *x = d * v * 1000.0 / r * 6.0; return true;
        default: return false;
        }
    default: return false;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits before the separator when the text is digits with at most one
// separator among them; -1 for any other text. `also` is a second character
// that may stand for the separator (0: none).
int DigitsBeforeSeparator(const char* text, char separator, char also = '\0')
{
    int before = 0;
    bool seenSeparator = false;
    for (const char* q = text; *q != '\0'; ++q) {
        if (IsDigit(*q))
            before += seenSeparator ? 0 : 1;
        else if ((*q == separator || (also != '\0' && *q == also)) && !seenSeparator)
            seenSeparator = true;
        else
            return -1;
    }
    return before;
}

} // namespace

int32_t ConvertUnits(int32_t value, int16_t fromUnit, int16_t toUnit, int32_t resolution, int16_t divisor)
{
    if (fromUnit == toUnit)
        return value;
    double x = 0.0;
    // The resolution counts as unsigned, as every caller keeps it.
    if (!Convert(value, fromUnit, toUnit, static_cast<double>(static_cast<uint32_t>(resolution)), divisor, &x))
        return value;
    return RoundHalfUp(x);
}

int32_t FormatDialogNumber(char* buffer, int32_t value, int16_t divisor, int16_t /*word*/, int16_t storageUnit,
                           int16_t displayUnit, int32_t resolution)
{
    const int32_t x = ConvertUnits(value, storageUnit, displayUnit, resolution, divisor);
    if (displayUnit == kUnitPixels)
        divisor = 1;
    if (divisor == 1 || divisor == 0) {
        std::snprintf(buffer, 40, "%ld", static_cast<long>(x));
        return 1;
    }
    // to_chars writes a period whatever the C library's locale says.
    const int decimals = displayUnit == kUnitInches ? 2 : 1;
    char* end = std::to_chars(buffer, buffer + 39, static_cast<double>(x) / divisor, std::chars_format::fixed,
                              decimals)
                    .ptr;
    *end = '\0';
    return 1;
}

int32_t ParseDialogNumber(const char* text, int16_t divisor, int16_t storageUnit, int16_t displayUnit,
                          int32_t resolution)
{
    if (text == nullptr)
        return kNotADialogNumber;
    // Pixels are whole numbers on the screen; the caller's divisor still
    // takes them to the storage unit below.
    const int16_t weightDivisor = displayUnit == kUnitPixels ? int16_t{1} : divisor;
    const char separator = GetDecimalSeparator();

    const char* p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    while (*p == '0')
        ++p;

    // Numbers are shown with a period whatever the locale, so a period
    // reads as the separator too: a value shown in a field is read back as
    // it was shown.
    const int before = DigitsBeforeSeparator(p, separator, '.');
    if (before < 0 || before > 5)
        return kNotADialogNumber;

    // The first digit weighs divisor x 10^(n - 1), each further one a tenth
    // of the one before. The whole-number sum truncates each product; the
    // exact sum decides whether it rounds up.
    double weight = weightDivisor * (before > 0 ? std::pow(10.0, before - 1) : 0.1);
    int64_t whole = 0;
    double exact = 0.0;
    for (const char* q = p; *q != '\0'; ++q) {
        if (!IsDigit(*q))
            continue;
        const double product = (*q - '0') * weight;
        whole += static_cast<int64_t>(product);
        exact += product;
        weight /= 10.0;
    }
    if (exact - static_cast<double>(whole) >= 0.5)
        ++whole;

    int32_t result = Saturate(whole);
    if (storageUnit != kUnitNone)
        result = ConvertUnits(result, displayUnit, storageUnit, resolution, divisor);
    if (negative)
        result = result == INT32_MIN ? INT32_MAX : -result;
    return result;
}

void GetLocaleSeparators(char* decimal, char* thousands, char* list)
{
    if (decimal != nullptr)
        *decimal = GetDecimalSeparator();
    if (thousands != nullptr)
        *thousands = GetThousandsSeparator();
    if (list != nullptr)
        *list = GetListSeparator();
}

void FormatThousandths(int32_t value, char* buffer)
{
    const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // Values of 100000 and more keep all their integer digits.
    std::snprintf(buffer, 16, "%s%lld%c%03lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / 1000),
                  GetDecimalSeparator(), static_cast<long long>(magnitude % 1000));
}

int16_t ParseThousandths(const char* text)
{
    if (text == nullptr)
        return -1;
    const char separator = GetDecimalSeparator();
    const int before = DigitsBeforeSeparator(text, separator);
    if (before < 0 || before > 2 || (before == 2 && text[0] > '2'))
        return -1;
    int32_t place = before == 2 ? 10000 : before == 1 ? 1000 : 100;
    int32_t sum = 0;
    for (const char* q = text; *q != '\0' && place > 0; ++q) {
        if (!IsDigit(*q))
            continue;
        sum += (*q - '0') * place;
        place /= 10;
    }
    return static_cast<int16_t>(sum);
}

void LoadUnitName(char* buffer, int16_t unit)
{
    uint16_t id = 0;
    switch (unit) {
    case kUnitPoints: id = kUnitPointsString; break;
    case kUnitInches: id = kUnitInchesString; break;
    case kUnitCentimetres: id = kUnitCentimetresString; break;
    case kUnitPicas: id = kUnitPicasString; break;
    case kUnitPixelsPerInch: id = kUnitPixelsPerInchString; break;
    case kUnitPixelsPerCentimetre: id = kUnitPixelsPerCentimetreString; break;
    case kUnitPixels: id = kUnitPixelsString; break;
    default: break;
    }
    buffer[0] = '\0';
    if (id != 0)
        LoadResourceString(id, buffer, kComboEntryLength + 1);
}

int16_t GetLocaleLengthUnit()
{
    char text[8] = {};
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, static_cast<int>(sizeof text)) > 0 &&
        std::strcmp(text, "0") == 0)
        return kUnitCentimetres;
    return kUnitInches;
}

int16_t GetResolutionUnitFor(int16_t lengthUnit)
{
    if (lengthUnit == kUnitInches)
        return kUnitPixelsPerInch;
    if (lengthUnit == kUnitCentimetres)
        return kUnitPixelsPerCentimetre;
    return GetLocaleLengthUnit() == kUnitInches ? kUnitPixelsPerInch : kUnitPixelsPerCentimetre;
}

int16_t LengthUnitAt(int16_t index)
{
    return index >= 0 && index < LengthUnitCount ? kLengthUnits[index] : kLengthUnits[0];
}

int16_t ResolutionUnitAt(int16_t index)
{
    return index >= 0 && index < ResolutionUnitCount ? kResolutionUnits[index] : kResolutionUnits[0];
}

uint16_t LengthUnitStringId(int16_t unit)
{
    for (int i = 0; i < LengthUnitCount; ++i) {
        if (kLengthUnits[i] == unit)
            return kLengthStrings[i];
    }
    return kLengthStrings[0];
}

uint16_t ResolutionUnitStringId(int16_t unit)
{
    for (int i = 0; i < ResolutionUnitCount; ++i) {
        if (kResolutionUnits[i] == unit)
            return kResolutionStrings[i];
    }
    return kResolutionStrings[0];
}

int16_t GetLengthUnitIndex(int16_t unit)
{
    if (unit == kUnitInches)
        return 1;
    if (unit == kUnitCentimetres)
        return 2;
    return 0;
}

int32_t BindLengthUnitComboBox(WindowRef ref, int16_t id, int16_t unit, DialogItemProc callback)
{
    return BindComboBoxStringIds(ref, id, LengthUnitCount, kLengthStrings, GetLengthUnitIndex(unit), callback);
}

int32_t BindResolutionUnitComboBox(WindowRef ref, int16_t id, int16_t unit, DialogItemProc callback)
{
    const int16_t selected = unit == kUnitPixelsPerCentimetre ? 1 : 0;
    return BindComboBoxStringIds(ref, id, ResolutionUnitCount, kResolutionStrings, selected, callback);
}

namespace {

// The unit of a unit combo box's selected entry; `fallback` when the
// selection is past the list or the combo box is not bound.
int16_t ChosenUnit(WindowRef ref, int16_t id, int16_t count, int16_t (*unitAt)(int16_t), int16_t fallback)
{
    const DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr || item->kind != kItemComboBox)
        return fallback;
    const int16_t selected = reinterpret_cast<const ComboBoxItem*>(item)->selected;
    return selected > count - 1 ? fallback : unitAt(selected);
}

} // namespace

int16_t GetLengthUnitChoice(WindowRef ref, int16_t id)
{
    return ChosenUnit(ref, id, LengthUnitCount, LengthUnitAt, kUnitInches);
}

int16_t GetResolutionUnitChoice(WindowRef ref, int16_t id)
{
    return ChosenUnit(ref, id, ResolutionUnitCount, ResolutionUnitAt, kUnitPixelsPerInch);
}
