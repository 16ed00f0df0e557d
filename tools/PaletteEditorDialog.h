// The palette editor (dialog 702): the colour table of an indexed picture
// shown as a grid of 8 rows by 32 cells, with two end points A and B picked
// in it (a left press moves A, a right press B). Their colours are edited
// as red, green and blue or as hue, saturation and brightness, restored
// from the table as it was on opening, and the cells between them filled
// with a ramp. OK hands the edited table back and applies it to the active
// image as one undoable change; Cancel leaves everything as it was.
//
//   InstallPaletteEditorDialog();                  // EditPaletteDialog runs it
//   int applied = RunPaletteEditorDialog(entries, 256);
#pragma once

#include <cstdint>

constexpr int16_t kPaletteEditorDialog = 702;
constexpr int16_t kPaletteEditorModeItem = 2053;
constexpr int16_t kPaletteEditorFirstLabel = 2054; // 2054..2056
constexpr int16_t kPaletteEditorIndexA = 2057;
constexpr int16_t kPaletteEditorIndexB = 2058;
constexpr int16_t kPaletteEditorSwatchA = 2059;
constexpr int16_t kPaletteEditorSwatchB = 2060;
// A's fields are 2061, 2063, 2065, B's 2062, 2064, 2066; each field's spin
// control is its id + 6.
constexpr int16_t kPaletteEditorFirstField = 2061;
constexpr int16_t kPaletteEditorRestoreA = 2073;
constexpr int16_t kPaletteEditorRestoreB = 2074;
constexpr int16_t kPaletteEditorGrid = 2075;
constexpr int16_t kPaletteEditorBlend = 2076;
constexpr int16_t kPaletteEditorSpare = 2077;

// The mode strings of the combo and the first label strings of each mode.
constexpr int16_t kPaletteEditorRgbString = 290;
constexpr int16_t kPaletteEditorHsbString = 291;
constexpr int16_t kPaletteEditorRgbLabels = 1082;
constexpr int16_t kPaletteEditorHsbLabels = 1085;
// The pointer over a cell of the grid.
constexpr int16_t kPaletteEditorCellCursor = 24;

// 0 edits red, green, blue; 1 hue, saturation, brightness.
constexpr int32_t kPaletteEditorModeRgb = 0;
constexpr int32_t kPaletteEditorModeHsb = 1;

struct PaletteEditorEndpoint {
    int16_t cell;
    uint8_t red, green, blue;
    int16_t hue, saturation, brightness;
};

// Runs the dialog on `count` entries of 4 bytes. 0 at once for a null table
// or a count of 0 or less (or more than a grid can hold), when memory is
// short or the dialog cannot be made, and after Cancel; after OK the edited
// entries are in the table and the answer is SetActiveImagePalette's.
int RunPaletteEditorDialog(uint8_t* entries, int count);

// Puts the dialog behind EditPaletteDialog (the other palette editors'
// slots are kept); the removal empties that slot alone.
void InstallPaletteEditorDialog();
void RemovePaletteEditorDialog();

// Fills the cells strictly between cells `cellA` and `cellB` of `entries`
// with a ramp from the lower cell's colour to the higher one's (each step
// (high - low) / (number of cells from low to high), components truncated,
// fourth byte 0). The two end cells are not written; neighbouring or equal
// cells leave the table alone. Cells outside 0..count - 1 change nothing.
void BlendPaletteRange(uint8_t* entries, int count, int16_t cellA, const uint8_t colourA[3], int16_t cellB,
                       const uint8_t colourB[3]);

// The mode kept between openings (0 when the program starts).
int32_t GetPaletteEditorMode();
void SetPaletteEditorMode(int32_t mode);

// What the open dialog holds, for tests: the end points, the pressed flag of
// the grid and the grid's current entries (count x 4 bytes; false when no
// dialog is up).
const PaletteEditorEndpoint& GetPaletteEditorEndpoint(int which); // 0 A, 1 B
int32_t GetPaletteEditorPressed();
bool CopyPaletteEditorGridEntries(uint8_t* out, int count);
// The grid's cell rectangle in dialog client coordinates (empty when none).
bool GetPaletteEditorCellRect(int16_t cell, int16_t* left, int16_t* top, int16_t* right, int16_t* bottom);
