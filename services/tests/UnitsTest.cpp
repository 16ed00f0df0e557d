// Units of size and resolution fields: conversions, dialog numbers both
// ways, thousandths, unit names and the unit choice combo boxes, under the
// separators of en-US and de-DE.
#include "services/Units.h"

#include "platform/win/Controls.h"
#include "platform/win/Locale.h"
#include "services/tests/DialogKitFixture.h"

#include <climits>
#include <string>

namespace {

// Installs a test locale for one scope.
class LocaleScope {
public:
    // Every name but "de-DE" gets the en-US language id 0x0409, while the separators and other
    // items are looked up by the name itself. The destructor clears the override and does not put
    // an earlier one back, so scopes are used one after another, not nested.
    explicit LocaleScope(const char* name)
    {
        const std::string n = name;
        vl::platform::SetLocaleOverride(n == "de-DE" ? 0x0407 : 0x0409, vl::platform::LocaleItemsFor(n));
    }
    ~LocaleScope() { vl::platform::ClearLocaleOverride(); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;
};

// A number as the locale writes it: the period replaced by its separator.
std::string Localised(const char* text, char separator)
{
    // Only periods are replaced, so "1.2.3" becomes "1,2,3" for a comma and the malformed cases
    // stay malformed in both locales.
    std::string out = text;
    for (char& c : out) {
        if (c == '.')
            c = separator;
    }
    return out;
}

TEST(Units, ConversionsRoundHalfUp)
{
    // The resolution is in thousandths of a pixel per inch, so 72000 means 72 dpi. The divisor is
    // the scale of a stored length: 200 with divisor 100 is 2.00. Rows whose units need no
    // resolution pass 0.
    struct Case {
        int32_t value;
        int16_t from, to;
        int32_t resolution;
        int16_t divisor;
        int32_t expected;
    };
    // Lengths go to pixels as value x resolution / (1000 x divisor): 200 x 72000 / 100000 = 144.
    // The way back multiplies by the divisor: 144 x 1000 x 100 / 72000 = 200. Half is added before
    // the fraction is cut off, so -200 becomes -199.5 and then -199. With resolution -1 read as
    // 4294967295, one inch gives 4294967 pixels.
    const Case cases[] = {
        {300, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, 0, 1, 118}, // 118.11
        {118, kUnitPixelsPerCentimetre, kUnitPixelsPerInch, 0, 1, 300}, // 299.72
        {300, kUnitPixelsPerInch, kUnitCentimetres, 0, 1, 118},
        {118, kUnitPixelsPerCentimetre, kUnitInches, 0, 1, 300},
        {300, kUnitInches, kUnitPixelsPerCentimetre, 0, 1, 118},
        {254, kUnitCentimetres, kUnitPixelsPerInch, 0, 1, 645},
        {144, kUnitPoints, kUnitInches, 0, 1, 2},
        {72, kUnitPoints, kUnitCentimetres, 0, 1, 3},    // 2.54
        {36, kUnitPoints, kUnitPicas, 0, 1, 3},
        {144, kUnitPoints, kUnitPixels, 144000, 1, 288}, // at 144 dpi
        {2, kUnitInches, kUnitPoints, 0, 1, 144},
        {2, kUnitInches, kUnitCentimetres, 0, 1, 5},     // 5.08
        {2, kUnitInches, kUnitPicas, 0, 1, 12},
        {200, kUnitInches, kUnitPixels, 72000, 100, 144}, // 2.00 inches
        {508, kUnitCentimetres, kUnitPixels, 72000, 100, 144},
        {508, kUnitCentimetres, kUnitPoints, 0, 1, 14400},
        {254, kUnitCentimetres, kUnitInches, 0, 1, 100},
        {254, kUnitCentimetres, kUnitPicas, 0, 1, 600},
        {12, kUnitPicas, kUnitPoints, 0, 1, 144},
        {12, kUnitPicas, kUnitInches, 0, 1, 2},
        {6, kUnitPicas, kUnitCentimetres, 0, 1, 3},      // 2.54
        {12, kUnitPicas, kUnitPixels, 72000, 1, 144},
        {144, kUnitPixels, kUnitInches, 72000, 100, 200},
        {144, kUnitPixels, kUnitCentimetres, 72000, 100, 508},
        {144, kUnitPixels, kUnitPoints, 72000, 1, 144},
        {144, kUnitPixels, kUnitPicas, 72000, 1, 12},
        {-144, kUnitPixels, kUnitInches, 72000, 100, -199}, // -199.5 toward zero
        {77, kUnitInches, kUnitInches, 0, 0, 77},
        {77, kUnitNone, kUnitInches, 72000, 1, 77},
        {77, kUnitPixelsPerInch, kUnitPixels, 72000, 1, 77}, // no rule
        {77, kUnitPixels, kUnitPixelsPerInch, 72000, 1, 77},
        // The resolution counts as unsigned.
        {1, kUnitInches, kUnitPixels, -1, 1, 4294967},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertUnits(c.value, c.from, c.to, c.resolution, c.divisor), c.expected)
            << c.value << " " << c.from << "->" << c.to;
}

TEST(Units, ConversionsNeverDivideByZeroAndSaturate)
{
    // A zero resolution or divisor leaves the value as it is.
    EXPECT_EQ(ConvertUnits(144, kUnitPixels, kUnitInches, 0, 100), 144);
    EXPECT_EQ(ConvertUnits(144, kUnitPixels, kUnitPoints, 0, 1), 144);
    // The divisor divides on the way into pixels, so zero has to be caught for each of the four
    // length units separately.
    EXPECT_EQ(ConvertUnits(200, kUnitInches, kUnitPixels, 72000, 0), 200);
    EXPECT_EQ(ConvertUnits(200, kUnitCentimetres, kUnitPixels, 72000, 0), 200);
    EXPECT_EQ(ConvertUnits(200, kUnitPoints, kUnitPixels, 72000, 0), 200);
    EXPECT_EQ(ConvertUnits(200, kUnitPicas, kUnitPixels, 72000, 0), 200);
    // Zero pixels per inch still converts lengths into pixels: there are none.
    EXPECT_EQ(ConvertUnits(200, kUnitInches, kUnitPixels, 0, 100), 0);
    // Results beyond 32 bits stay at the ends of the range.
    EXPECT_EQ(ConvertUnits(2000000000, kUnitInches, kUnitPoints, 0, 1), INT32_MAX);
    // The factor is 72, so the exact result is -144000000000; cutting it to 32 bits would give an
    // unrelated number, perhaps of the other sign.
    EXPECT_EQ(ConvertUnits(-2000000000, kUnitInches, kUnitPoints, 0, 1), INT32_MIN);
    // The smallest non-zero resolution with the largest divisor gives the largest factor:
    // 2147483647 x 1000 x 32767 is about 7.0e16, which needs 64-bit arithmetic before it is held
    // at the limit.
    EXPECT_EQ(ConvertUnits(INT32_MAX, kUnitPixels, kUnitInches, 1, 32767), INT32_MAX);
    EXPECT_EQ(ConvertUnits(INT32_MIN, kUnitPixels, kUnitCentimetres, 1, 32767), INT32_MIN);
}

TEST(Units, NumbersAreFormattedInTheDisplayUnitWithAPeriod)
{
    struct Case {
        int32_t value;
        int16_t divisor, storage, display;
        int32_t resolution;
        const char* text;
    };
    // The value is converted first and then written with decimals that depend on the display unit:
    // two for inches, one for centimetres and resolutions, none for pixels. So 144 pixels at 72
    // dpi are 2.00 inches, and 5.08 centimetres round to "5.1". A divisor of 1 or 0 writes the
    // plain integer. INT32_MIN is listed because its magnitude does not fit in a signed 32-bit
    // value.
    const Case cases[] = {
        {144, 100, kUnitPixels, kUnitInches, 72000, "2.00"},
        {144, 100, kUnitPixels, kUnitCentimetres, 72000, "5.1"},
        {144, 100, kUnitPixels, kUnitPixels, 72000, "144"},
        {200, 100, kUnitInches, kUnitPixels, 72000, "144"},
        {300000, 1000, kUnitPixelsPerInch, kUnitPixelsPerInch, 72000, "300.0"},
        {300000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, 72000, "118.1"},
        {-250, 100, kUnitNone, kUnitInches, 72000, "-2.50"},
        {1234, 1, kUnitNone, kUnitNone, 72000, "1234"},
        {-7, 1, kUnitNone, kUnitNone, 72000, "-7"},
        {1234, 0, kUnitNone, kUnitInches, 72000, "1234"}, // no division by zero
        {INT32_MIN, 1, kUnitNone, kUnitNone, 72000, "-2147483648"},
    };
    // The expected texts are the same in both passes: the comma of de-DE must not reach the field.
    for (const char* locale : {"en-US", "de-DE"}) {
        LocaleScope scope(locale);
        for (const Case& c : cases) {
            char text[40] = "";
            EXPECT_EQ(FormatDialogNumber(text, c.value, c.divisor, 0, c.storage, c.display, c.resolution), 1);
            EXPECT_STREQ(text, c.text) << locale << " " << c.value;
        }
    }
}

TEST(Units, NumbersAreParsedWithTheLocalesSeparator)
{
    struct Case {
        const char* text; // with "." for the locale's separator
        int16_t divisor, storage, display;
        int32_t expected;
    };
    // At most five whole digits count once leading zeros are dropped, so "00012345" is read and
    // "0000123456" refused. Empty text and a lone minus read as 0, while a plus sign, a space or a
    // second minus is refused. With divisor 1 the fraction only rounds: "2.5" gives 3. "-2.00"
    // inches give exactly -144, the mirror of the positive row. 99999 x 32767 is 3276667233, above
    // INT32_MAX, so it is held there.
    const Case cases[] = {
        {"1.5", 1000, kUnitNone, kUnitNone, 1500},
        {"-007", 1, kUnitNone, kUnitNone, -7},
        {"2.6", 1, kUnitNone, kUnitNone, 3},
        {"2.4", 1, kUnitNone, kUnitNone, 2},
        {"2.5", 1, kUnitNone, kUnitNone, 3},
        {"12345", 1, kUnitNone, kUnitNone, 12345},
        {"0.05", 100, kUnitNone, kUnitNone, 5},
        {".25", 100, kUnitNone, kUnitNone, 25},
        {"99999.99", 1000, kUnitNone, kUnitNone, 99999990},
        {"", 1, kUnitNone, kUnitNone, 0},
        {"-", 1, kUnitNone, kUnitNone, 0},
        {"000", 1, kUnitNone, kUnitNone, 0},
        {"1.2.3", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"12a", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"+5", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {" 5", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"--5", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"123456", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"0000123456", 1, kUnitNone, kUnitNone, kNotADialogNumber},
        {"00012345", 1, kUnitNone, kUnitNone, 12345},
        // Into the storage unit: 2.00 inches at 72 dpi are 144 pixels.
        {"2.00", 100, kUnitPixels, kUnitInches, 144},
        {"5.08", 100, kUnitPixels, kUnitCentimetres, 144},
        {"-2.00", 100, kUnitPixels, kUnitInches, -144},
        // Pixels are whole: the divisor does not weigh the digits.
        {"144", 100, kUnitPixels, kUnitPixels, 144},
        // The largest five digits with the largest divisor do not wrap.
        {"99999", 32767, kUnitNone, kUnitNone, INT32_MAX},
    };
    for (const char* locale : {"en-US", "de-DE"}) {
        LocaleScope scope(locale);
        // Read after the scope is in place, so that it is the separator of the locale under test.
        const char separator = GetDecimalSeparator();
        for (const Case& c : cases) {
            // Under de-DE this turns "1.5" into "1,5", so the table covers the comma there; the
            // period is tried separately below.
            const std::string text = Localised(c.text, separator);
            EXPECT_EQ(ParseDialogNumber(text.c_str(), c.divisor, c.storage, c.display, 72000), c.expected)
                << locale << " \"" << text << "\"";
        }
    }
    LocaleScope german("de-DE");
    // Fields show a period in every locale, so it reads as the separator
    // too; still only one separator in all.
    EXPECT_EQ(ParseDialogNumber("1.5", 1000, kUnitNone, kUnitNone, 72000), 1500);
    EXPECT_EQ(ParseDialogNumber("1.2,3", 1000, kUnitNone, kUnitNone, 72000), kNotADialogNumber);
    EXPECT_EQ(ParseDialogNumber("1,2.3", 1000, kUnitNone, kUnitNone, 72000), kNotADialogNumber);
    // The semicolon is the list separator of this locale, which does not make it a decimal
    // separator.
    EXPECT_EQ(ParseDialogNumber("1;5", 1000, kUnitNone, kUnitNone, 72000), kNotADialogNumber);
    // Null is refused, unlike empty text, which reads as 0.
    EXPECT_EQ(ParseDialogNumber(nullptr, 1, kUnitNone, kUnitNone, 72000), kNotADialogNumber);
}

TEST(Units, AShownNumberReadsBackUnderEveryLocale)
{
    // What a field shows is what OK reads: a resolution of 72 dpi, sizes in
    // inches and centimetres, under a period and a comma locale alike.
    struct Case {
        int32_t value;
        int16_t divisor, storage, display;
        int32_t resolution;
        const char* shown;
        int32_t readBack;
    };
    // One decimal loses precision, so some rows do not return to their start. 300 pixels per inch
    // show as 118.1 per centimetre, and 118.1 x 2.54 = 299.974, hence 299974. 144 pixels show as
    // 5.1 centimetres, and 5.1 / 2.54 x 72 = 144.57, which rounds to 145. A changed number of
    // decimals would change these results.
    const Case cases[] = {
        {72000, 1000, kUnitPixelsPerInch, kUnitPixelsPerInch, 72000, "72.0", 72000},
        {300000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, 72000, "118.1", 299974},
        {144, 100, kUnitPixels, kUnitInches, 72000, "2.00", 144},
        {144, 100, kUnitPixels, kUnitCentimetres, 72000, "5.1", 145},
        {1200, 100, kUnitNone, kUnitNone, 72000, "12.0", 1200},
    };
    for (const char* locale : {"en-US", "de-DE"}) {
        LocaleScope scope(locale);
        for (const Case& c : cases) {
            char text[40];
            FormatDialogNumber(text, c.value, c.divisor, 0, c.storage, c.display, c.resolution);
            EXPECT_STREQ(text, c.shown) << locale;
            // Both calls get the same divisor, units and resolution; the text carries none of
            // them, so a difference in any would read another value.
            EXPECT_EQ(ParseDialogNumber(text, c.divisor, c.storage, c.display, c.resolution), c.readBack)
                << locale << " \"" << text << "\"";
        }
    }
}

TEST(Units, PixelsShownForAnotherStorageUnitReadBackAsTheyWereShown)
{
    // 2.00 inches kept with divisor 100 show as 144 pixels; reading 144
    // back gives 2.00 inches again, not 0.02.
    char text[40];
    FormatDialogNumber(text, 200, 100, 0, kUnitInches, kUnitPixels, 72000);
    EXPECT_STREQ(text, "144");
    // The divisor scales the converted result and not the typed digits: 144 / 72 = 2 inches, times
    // 100 is 200.
    EXPECT_EQ(ParseDialogNumber(text, 100, kUnitInches, kUnitPixels, 72000), 200);
    FormatDialogNumber(text, 508, 100, 0, kUnitCentimetres, kUnitPixels, 72000);
    EXPECT_STREQ(text, "144");
    EXPECT_EQ(ParseDialogNumber(text, 100, kUnitCentimetres, kUnitPixels, 72000), 508);
    // Points kept in thousandths, as page sizes are.
    FormatDialogNumber(text, 72000, 1000, 0, kUnitPoints, kUnitPixels, 72000);
    EXPECT_STREQ(text, "72");
    // 72 pixels at 72 dpi are one inch or 72 points, kept as 72000.
    EXPECT_EQ(ParseDialogNumber(text, 1000, kUnitPoints, kUnitPixels, 72000), 72000);
}

TEST(Units, Thousandths)
{
    struct Parse {
        const char* text;
        int16_t expected;
    };
    // Accepted values lie below 30, so every result fits in 16 bits; "30.0" is already refused.
    // Digits after the third decimal are cut off, not rounded: "12.3456" gives 12345. Since -1 is
    // the answer for bad text, negative input has no result of its own and is refused, whereas
    // empty text is a valid 0.
    const Parse parses[] = {
        {"29.999", 29999}, {"30.0", -1}, {".5", 500},     {"5", 5000},     {"12.3456", 12345},
        {"2.5", 2500},     {"0.001", 1}, {"123", -1},     {"1.2.3", -1},   {"1a", -1},
        {"", 0},           {"29", 29000}, {"-1", -1},     {"3", 3000},
    };
    struct Format {
        int32_t value;
        const char* text;
    };
    // Three decimals are written even for 0, and the sign stands before the whole part. Formatting
    // has no limit of 30: 123456 and -1500 are written although parsing would refuse their texts.
    const Format formats[] = {
        {12345, "12.345"}, {2500, "2.500"}, {500, "0.500"}, {0, "0.000"}, {29999, "29.999"},
        {123456, "123.456"}, {-1500, "-1.500"},
    };
    for (const char* locale : {"en-US", "de-DE"}) {
        LocaleScope scope(locale);
        const char separator = GetDecimalSeparator();
        for (const Parse& p : parses) {
            const std::string text = Localised(p.text, separator);
            EXPECT_EQ(ParseThousandths(text.c_str()), p.expected) << locale << " \"" << text << "\"";
        }
        for (const Format& f : formats) {
            char text[16] = "";
            FormatThousandths(f.value, text);
            // Unlike FormatDialogNumber, this writes the locale's own separator, so the expected
            // text is localised too.
            EXPECT_EQ(std::string(text), Localised(f.text, separator)) << locale << " " << f.value;
        }
    }
    EXPECT_EQ(ParseThousandths(nullptr), -1);
}

TEST(Units, TheLocaleGivesSeparatorsAndTheLengthUnit)
{
    struct Case {
        const char* locale;
        char decimal, thousands, list;
        int16_t length, resolution;
    };
    // The two locales differ in all five answers, so a value left over from the first pass fails
    // in the second.
    for (const Case& c : {Case{"en-US", '.', ',', ',', kUnitInches, kUnitPixelsPerInch},
                          Case{"de-DE", ',', '.', ';', kUnitCentimetres, kUnitPixelsPerCentimetre}}) {
        LocaleScope scope(c.locale);
        // Zero is none of the expected characters, so each check below shows that the call filled
        // its argument.
        char decimal = 0;
        char thousands = 0;
        char list = 0;
        GetLocaleSeparators(&decimal, &thousands, &list);
        EXPECT_EQ(decimal, c.decimal);
        EXPECT_EQ(thousands, c.thousands);
        EXPECT_EQ(list, c.list);
        // Read again on each use, not only at start-up.
        EXPECT_EQ(GetDecimalSeparator(), c.decimal);
        EXPECT_EQ(GetLocaleLengthUnit(), c.length);
        // Pixels belong to neither system of measurement, so the locale decides. Inches and
        // centimetres bring their own resolution unit, whatever the locale.
        EXPECT_EQ(GetResolutionUnitFor(kUnitPixels), c.resolution);
        EXPECT_EQ(GetResolutionUnitFor(kUnitInches), kUnitPixelsPerInch);
        EXPECT_EQ(GetResolutionUnitFor(kUnitCentimetres), kUnitPixelsPerCentimetre);
    }
}

TEST(Units, UnitLists)
{
    EXPECT_EQ(LengthUnitCount, 3);
    EXPECT_EQ(ResolutionUnitCount, 2);
    // Indexes 3 and -1 lie just past either end of the list and fall back to pixels, the first
    // entry.
    const int16_t lengths[] = {kUnitPixels, kUnitInches, kUnitCentimetres, kUnitPixels, kUnitPixels};
    const int16_t indexes[] = {0, 1, 2, 3, -1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(LengthUnitAt(indexes[i]), lengths[i]) << indexes[i];
    EXPECT_EQ(ResolutionUnitAt(0), kUnitPixelsPerInch);
    EXPECT_EQ(ResolutionUnitAt(1), kUnitPixelsPerCentimetre);
    // One past the end falls back to the first entry here as well.
    EXPECT_EQ(ResolutionUnitAt(2), kUnitPixelsPerInch);
    EXPECT_EQ(LengthUnitStringId(kUnitPixels), 3102);
    EXPECT_EQ(LengthUnitStringId(kUnitInches), 3103);
    EXPECT_EQ(LengthUnitStringId(kUnitCentimetres), 3104);
    // Points are not in the length list and get the string of pixels, the list's first unit.
    EXPECT_EQ(LengthUnitStringId(kUnitPoints), 3102);
    // Resolution units share their strings with the matching lengths: 3103 is also the string of
    // inches and 3104 that of centimetres. A unit outside the list gets the first one's string.
    EXPECT_EQ(ResolutionUnitStringId(kUnitPixelsPerInch), 3103);
    EXPECT_EQ(ResolutionUnitStringId(kUnitPixelsPerCentimetre), 3104);
    EXPECT_EQ(ResolutionUnitStringId(kUnitPixels), 3103);
    EXPECT_EQ(GetLengthUnitIndex(kUnitInches), 1);
    EXPECT_EQ(GetLengthUnitIndex(kUnitCentimetres), 2);
    EXPECT_EQ(GetLengthUnitIndex(kUnitPixels), 0);
    // Index 0 means both pixels and a unit that is not in the list, so a caller cannot tell the
    // two apart by the answer.
    EXPECT_EQ(GetLengthUnitIndex(kUnitPicas), 0);
}

using UnitChoiceTest = DialogKitTest;

TEST_F(UnitChoiceTest, UnitNamesComeFromTheResourceLibrary)
{
    // The string numbers do not follow the order of the units, so each pair is listed instead of
    // being worked out from the unit.
    const struct {
        int16_t unit;
        UINT string;
    } names[] = {{1, 3105}, {2, 3103}, {3, 3104}, {4, 3106}, {5, 3121}, {6, 3122}, {7, 3102}};
    for (const auto& n : names) {
        // Starts non-empty so that a call that writes nothing is noticed, above all for the two
        // units below that must leave an empty text.
        char text[80] = "x";
        LoadUnitName(text, n.unit);
        // Without this, a string missing from the library could compare equal to an equally empty
        // name.
        EXPECT_FALSE(String(n.string).empty());
        EXPECT_EQ(std::string(text), String(n.string)) << n.unit;
    }
    char text[80] = "x";
    // 0 and 8 are the nearest values outside the named units 1 to 7; both must empty the buffer,
    // not leave the old text in it.
    LoadUnitName(text, 0);
    EXPECT_STREQ(text, "");
    LoadUnitName(text, 8);
    EXPECT_STREQ(text, "");
}

TEST_F(UnitChoiceTest, UnitComboBoxesOfferTheListsAndAnswerTheChoice)
{
    constexpr int16_t kLength = 150;
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindLengthUnitComboBox(r, kLength, kUnitCentimetres, nullptr);
    });
    HWND combo = Control(ref, kLength);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    char text[80] = "";
    SendMessage(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), String(3103));
    // The box was bound with centimetres, which stand at index 2 of the length list.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetLengthUnitChoice(ref, kLength), kUnitCentimetres);
    // An index beyond the list reads as inches here, although LengthUnitAt answers pixels for it.
    // The expectation therefore spells out the fallback for 3 and 5 and uses the list only up to
    // 2.
    for (int16_t index : {0, 1, 2, 3, 5}) {
        SetDialogItemValue(ref, kLength, &index);
        EXPECT_EQ(GetLengthUnitChoice(ref, kLength), index > 2 ? kUnitInches : LengthUnitAt(index)) << index;
    }
    // No item is bound under 999, and each getter then answers with its fallback, inches or pixels
    // per inch.
    EXPECT_EQ(GetLengthUnitChoice(ref, 999), kUnitInches);
    EXPECT_EQ(GetResolutionUnitChoice(ref, 999), kUnitPixelsPerInch);

    // The same control is now used for the other list. Its item and its old entries are removed
    // first, so the count of 2 below is that of the new list alone.
    RemoveDialogItem(ref, kLength);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    BindResolutionUnitComboBox(ref, kLength, kUnitPixelsPerCentimetre, nullptr);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetResolutionUnitChoice(ref, kLength), kUnitPixelsPerCentimetre);
    // The resolution list has indexes 0 and 1, so 2 is the first one past its end.
    const int16_t past = 2;
    SetDialogItemValue(ref, kLength, &past);
    EXPECT_EQ(GetResolutionUnitChoice(ref, kLength), kUnitPixelsPerInch);

    // A unit outside a list selects its first entry.
    RemoveDialogItem(ref, kLength);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    BindLengthUnitComboBox(ref, kLength, kUnitPoints, nullptr);
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 0);
    // The unit passed in is not remembered: a box bound with points reads back as pixels, the
    // entry it selected. This differs from the fallback for a bad index, which is inches.
    EXPECT_EQ(GetLengthUnitChoice(ref, kLength), kUnitPixels);
}

} // namespace
