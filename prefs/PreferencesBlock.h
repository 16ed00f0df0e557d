// The preferences: one global block of colours, display units, memory sizes,
// spill folders, tool and brush options, floating-window positions, print
// defaults and the display gamma. Every subsystem reads it through
// GetPreferences and changes it in place.
//
// The block's byte form is also a file form of exactly 1537 bytes, little
// endian, beginning with "PCFG" and a 16-bit version (272). The members below
// are in the order of that form and each comment gives the member's offset;
// PackPreferences and UnpackPreferences translate field by field.
#pragma once

#include "prefs/OutputSettings.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kPreferencesBlockSize = 1537;
constexpr uint16_t kPreferencesVersion = 272;
constexpr size_t kPreferenceTextSize = 127; // text fields: 126 characters and a terminator

// The print and separation part of the block (offsets 1363..1478), which is
// also kept in the settings file between runs.
constexpr size_t kPrintPreferencesOffset = 1363;
constexpr size_t kPrintPreferencesSize = 1479 - 1363;

struct PreferencesBlock {
    char magic[4];          // 0: 'P', 'C', 'F', 'G'
    uint16_t version;       // 4
    uint32_t unitsWord;     // 6: bits 0-2 display units code, bit 3 an option
    int32_t toolBoxX;       // 10
    int32_t toolBoxY;       // 14
    uint32_t windowSwitches; // 18: bit 0 command 32961, bit 3 colour palette shown, bit 4 command 32962
    int32_t layout1[4];     // 22, 26, 30, 34
    int32_t colorPaletteX;  // 38
    int32_t colorPaletteY;  // 42
    int32_t brushPaletteX;  // 46
    int32_t brushPaletteY;  // 50
    int32_t layout2[4];     // 54, 58, 62, 66
    uint32_t selectionWord; // 70: bit 0 selection display flag 1
    uint8_t viewOptions[3]; // 74, 75, 76: the mask overlay colour's red, green, blue
    uint8_t spare77;        // 77: its fourth byte
    int32_t spillFile1Min;      // 78, KB
    int32_t spillFile2Min;      // 82
    int32_t spillFile1Reserve;  // 86
    int32_t spillFile2Reserve;  // 90
    int32_t minSysMemory;       // 94
    int32_t maxSysMemory;       // 98
    uint8_t foreground[4];      // 102: R, G, B, spare
    uint8_t background[4];      // 106
    uint8_t foregroundCmyk[4];  // 110: C, M, Y, K
    uint8_t backgroundCmyk[4];  // 114
    uint8_t foregroundIndex;    // 118
    uint8_t backgroundIndex;    // 119
    uint32_t fillPaintBits;     // 120
    uint8_t fillPaintValue;     // 124
    uint32_t toolOption1;       // 125
    uint16_t toolOption2;       // 129
    uint32_t toolOption3;       // 131
    uint32_t toolOption4;       // 135
    uint32_t toolOption5;       // 139
    uint8_t toolArea[256];      // 143..398
    uint32_t toolWords1[3];     // 399, 403, 407
    uint16_t toolWord411;       // 411
    uint32_t toolWords2[5];     // 413, 417, 421, 425, 429
    uint8_t spare433[4];        // 433
    uint32_t toolWord437;       // 437
    uint8_t spare441[4];        // 441
    uint32_t paintEngineOptions; // 445
    uint8_t reserved449;        // 449
    uint32_t optionWords[2];    // 450, 454
    char texts[3][kPreferenceTextSize]; // 458, 585, 712
    char spillFolder1[kPreferenceTextSize]; // 839
    char spillFolder2[kPreferenceTextSize]; // 966
    uint16_t machineValue1093;  // 1093
    uint32_t machineOptions;    // 1095
    char machineText1[kPreferenceTextSize]; // 1099
    uint32_t machineOption1226; // 1226
    char machineText2[kPreferenceTextSize]; // 1230
    uint32_t option1357;        // 1357
    uint16_t toolDialogValue;   // 1361
    // Print and separation defaults, mirrored into OutputSettings.
    uint8_t transferCurves[4][11]; // 1363
    uint32_t printSwitches;     // 1407: bit 0 computed screens, bit 1 conventional, bit 2 printer, bit 3 transfer on
    int16_t screenOption;       // 1411
    int16_t screenAngles[4];    // 1413
    int16_t screenFrequencies[4]; // 1421
    int16_t blackGenerationLevel; // 1429
    int16_t maxBlackPercent;    // 1431
    int16_t totalInkPercent;    // 1433
    int16_t inkSetIndex;        // 1435
    int16_t midtoneAdjust;      // 1437
    int16_t inkImpurity[6];     // 1439
    uint32_t postScriptOptions[6]; // 1451
    int16_t outputDpiX;         // 1475
    int16_t outputDpiY;         // 1477
    uint16_t displayGamma;      // 1479, hundredths
    uint16_t machineValue1481;  // 1481
    uint16_t selectionOutline;  // 1483: selection display flag 2
    uint16_t reserved1485;      // 1485
    uint8_t tail[50];           // 1487..1536
};

// The byte form. Pack writes every member at its offset; Unpack reads them
// back, so Unpack(Pack(b)) == b member for member.
void PackPreferences(const PreferencesBlock& block, uint8_t out[kPreferencesBlockSize]);
void UnpackPreferences(const uint8_t in[kPreferencesBlockSize], PreferencesBlock& block);

// The print and separation bytes 1363..1478 alone.
void PackPrintPreferences(const PreferencesBlock& block, uint8_t out[kPrintPreferencesSize]);
void UnpackPrintPreferences(const uint8_t in[kPrintPreferencesSize], PreferencesBlock& block);

// Writes the version and every default into the block; other members (the
// magic among them) keep their contents.
void SetPreferenceDefaults(PreferencesBlock* block);

// The first call chooses the screen layout; every call writes the magic into
// the global block and gives it its defaults. Answers 0.
int ApplyLayoutDefaults();

PreferencesBlock* GetPreferences();
OutputSettings* GetOutputSettings();

BYTE* GetForegroundColor();
BYTE* GetBackgroundColor();
BYTE* GetForegroundCmyk();
BYTE* GetBackgroundCmyk();
BYTE GetForegroundIndex();
BYTE GetBackgroundIndex();
void SetForegroundColor(const BYTE color[4]);
void SetBackgroundColor(const BYTE color[4]);
void SetForegroundCmyk(const BYTE color[4]);
void SetBackgroundCmyk(const BYTE color[4]);
void SetForegroundIndex(BYTE index);
void SetBackgroundIndex(BYTE index);

// Bit 0: the selection display flag at 70; bit 1: the outline flag at 1483.
int GetSelectionDisplayFlags();
void SetSelectionDisplayFlags(int flags);

// The preferred colour of the mask overlay, bytes 74 to 77 (red, green,
// blue and a fourth byte) read and written as one little-endian word, so
// red is the low byte. Every new image window starts with it.
uint32_t GetPreferredOverlayColor();
void SetPreferredOverlayColor(uint32_t color);

// The display units code in bits 0-2 of the units word; setting it keeps the
// other bits.
int GetPreferenceUnits();
void SetPreferenceUnits(int code);

// The build variant of this program is 0, so both tests answer 0.
int16_t GetBuildVariant();
int IsBuildVariant2();
int IsBuildVariantBit3Set();
int SpareAccessor1();
int SpareAccessor2();
int SpareAccessor3();

// Preferences files: 0 on success, -1 on failure. Load and Merge accept a
// block with the magic and a version of at most 272 and leave the global
// block untouched otherwise. Merge keeps the machine's own settings from the
// global block, then writes the merged block back over the one it read.
int LoadPreferencesBlock(HFILE file);
int SavePreferencesBlock(HFILE file);
int MergePreferencesBlock(HFILE file);

// The save-option word: the option word at 454, whose default bits 6 to 11
// are the TIFF and EPS choices a new installation starts with. Saving
// remembers the last TIFF compression and EPS choices in it.
uint32_t GetSaveOptionWord();
void SetSaveOptionWord(uint32_t word);

// The folder of the last saved file (at most 259 characters), kept for the
// run beside the block: the block's byte form has no field that wide.
const char* GetSaveFolder();
void SetSaveFolder(const char* folder);
