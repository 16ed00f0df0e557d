// Units of the size and resolution fields. A value is kept in a storage unit
// and shown in the unit the user chose, and integers carry a divisor: a
// stored v with divisor d means v / d (300 dpi kept as 300000 with divisor
// 1000). Resolutions are pixels per inch x 1000.
//
//   char text[40];
//   FormatDialogNumber(text, 144, 100, 0, kUnitPixels, kUnitInches, 72000);  // "2.00"
//   int32_t px = ParseDialogNumber("2.00", 100, kUnitPixels, kUnitInches, 72000);  // 144
#pragma once

#include <cstdint>

#include "services/DialogKitTable.h"
#include "services/DialogItems.h"

constexpr int16_t kUnitNone = 0;
constexpr int16_t kUnitPoints = 1;
constexpr int16_t kUnitInches = 2;
constexpr int16_t kUnitCentimetres = 3;
constexpr int16_t kUnitPicas = 4;
constexpr int16_t kUnitPixelsPerInch = 5;
constexpr int16_t kUnitPixelsPerCentimetre = 6;
constexpr int16_t kUnitPixels = 7;

// What ParseDialogNumber answers for text that is no number.
constexpr int32_t kNotADialogNumber = -32768;

// Name strings of the units in the resource library.
constexpr uint16_t kUnitPixelsString = 3102;
constexpr uint16_t kUnitInchesString = 3103;
constexpr uint16_t kUnitCentimetresString = 3104;
constexpr uint16_t kUnitPointsString = 3105;
constexpr uint16_t kUnitPicasString = 3106;
constexpr uint16_t kUnitPixelsPerInchString = 3121;
constexpr uint16_t kUnitPixelsPerCentimetreString = 3122;

// Converts v between units, rounding half up (x + 0.5 toward zero). The
// same unit on both sides and pairs without a rule answer v. Conversions
// that would divide by a zero resolution or divisor answer v unchanged, and
// results beyond 32 bits saturate.
int32_t ConvertUnits(int32_t value, int16_t fromUnit, int16_t toUnit, int32_t resolution, int16_t divisor);

// The text of a stored value in the display unit: whole numbers for pixels
// and divisor 1, two decimals for inches, one for the rest, always with a
// period. Answers 1. `buffer` takes at least 40 bytes.
int32_t FormatDialogNumber(char* buffer, int32_t value, int16_t divisor, int16_t word, int16_t storageUnit,
                           int16_t displayUnit, int32_t resolution);
// The value of an edit field's text in the storage unit: an optional "-",
// at most five digits before the locale's decimal separator, any number
// after it. kNotADialogNumber (-32768) for anything else. Pixels are read
// as whole numbers, and the divisor then takes them to the storage unit as
// FormatDialogNumber took them out, so that the two are inverses.
int32_t ParseDialogNumber(const char* text, int16_t divisor, int16_t storageUnit, int16_t displayUnit,
                          int32_t resolution);

// The user locale's separators, read anew on each call ("." "," "," when
// the locale says nothing).
void GetLocaleSeparators(char* decimal, char* thousands, char* list);

// Thousandths with the locale's decimal separator: 12345 gives "12.345",
// 2500 "2.500". `buffer` takes at least 16 bytes.
void FormatThousandths(int32_t value, char* buffer);
// Digits and at most one separator, at most two digits before it and not
// above 29 there; -1 otherwise. "29.999" gives 29999, ".5" 500.
int16_t ParseThousandths(const char* text);

// The unit's name (at most 79 characters); empty for an unknown unit.
void LoadUnitName(char* buffer, int16_t unit);
// 3 (centimetres) when the user locale measures metric, 2 (inches) otherwise.
int16_t GetLocaleLengthUnit();
// The resolution unit that goes with a length unit.
int16_t GetResolutionUnitFor(int16_t lengthUnit);

// The unit choice lists: lengths (pixels, inches, centimetres) and
// resolutions (per inch, per centimetre).
constexpr int16_t LengthUnitCount = 3;
constexpr int16_t ResolutionUnitCount = 2;
int16_t LengthUnitAt(int16_t index);
int16_t ResolutionUnitAt(int16_t index);
uint16_t LengthUnitStringId(int16_t unit);
uint16_t ResolutionUnitStringId(int16_t unit);
// The entry of a unit in the length list: 1 for inches, 2 for centimetres,
// 0 for anything else.
int16_t GetLengthUnitIndex(int16_t unit);

// Combo boxes of the lists with the unit's entry selected, and the unit the
// user picked (inches / pixels per inch when the selection is past the list
// or the combo box is not bound).
int32_t BindLengthUnitComboBox(WindowRef ref, int16_t id, int16_t unit, DialogItemProc callback);
int32_t BindResolutionUnitComboBox(WindowRef ref, int16_t id, int16_t unit, DialogItemProc callback);
int16_t GetLengthUnitChoice(WindowRef ref, int16_t id);
int16_t GetResolutionUnitChoice(WindowRef ref, int16_t id);
