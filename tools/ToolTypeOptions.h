// The option records of the selection tools, one store for the whole
// program, kept by tool type: the rectangle (2) and ellipse (14) each have
// a shape record, the polygon (3) and lasso (15) each a freehand record, and
// the wand (13) and the trimmed shape (4) share one colour-range record. The
// tools write their settings here, the selection build reads them, the
// journal copies them into its selection items and puts them back after a
// replay. The store starts from the defaults at every start and is never
// saved.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;

// Tool types of the selection tools.
constexpr int kToolTypeRectangle = 2;
constexpr int kToolTypePolygon = 3;
constexpr int kToolTypeTrimmedShape = 4;
constexpr int kToolTypeWand = 13;
constexpr int kToolTypeEllipse = 14;
constexpr int kToolTypeLasso = 15;

// Room for the largest record (the colour range's nine words). Words are
// signed 16-bit, in record order:
// - shape (2, 14): constraint mode, aspect width and height (hundredths),
//   fixed width and height, feather amount, smooth flag;
// - freehand (3, 15): constraint flag, held axis, feather amount, smooth
//   flag;
// - colour range (4, 13): below and above tolerances of the first, second
//   and third channel, feather amount, smooth flag, and a word the journal
//   carries along.
constexpr int kToolOptionWords = 9;
struct ToolTypeOptionRecord {
    int16_t words[kToolOptionWords] = {};
};

// Copies the whole record of the type (7, 4 or 9 words) into `record`; any
// other type copies nothing and leaves the record as it was.
void GetToolTypeOptions(ToolTypeOptionRecord* record, int type);
// Stores the record of the type. The shape types store only their feather
// amount and smooth flag (words 5 and 6), keeping the constraint words; the
// freehand types store four words, the colour-range types nine (into the one
// record both share). Other types store nothing.
void SetToolTypeOptions(const ToolTypeOptionRecord* record, int type);
// The shape tools' own settings: words 0 to 4 (constraint mode 0 free,
// 1 fixed ratio, 2 fixed size; aspect width and height; fixed width and
// height) of a shape type's record. Other types store nothing.
void SetShapeToolConstraint(const ToolTypeOptionRecord* record, int type);
// GetToolTypeOptions with the copy's feather amount turned into pixels for
// the image (word 5 for 2 and 14, word 6 for 4 and 13, word 2 otherwise),
// so that an amount acts alike at every image size. The store keeps the
// amount as set.
void GetScaledToolTypeOptions(const ImageDescriptorRecord* image, ToolTypeOptionRecord* record, int type);
// The wand's six tolerances set to one value (the trimmed shape sees them
// too); other types change nothing.
void SetColorToleranceAll(int type, int16_t value);

// The word of a type's record holding its feather amount and smooth flag.
int FeatherWordOfToolType(int type);
int SmoothWordOfToolType(int type);

// Every record back to its default, as at start.
void ResetToolTypeOptions();

// The wand's tolerance dialog and its items: six fields (below and above
// for each of three channels) with their spin controls, and the check box
// that links the six fields to one value.
constexpr int16_t kWandToleranceDialog = 343;
constexpr int16_t kWandToleranceFirstEdit = 2099;  // 2099..2104
constexpr int16_t kWandToleranceFirstSpin = 2105;  // 2105..2110
constexpr int16_t kWandToleranceLinked = 2111;
constexpr int16_t kWandToleranceSpare = 9;
// Opens the options dialog of a tool type modally and answers the dialog
// kit's result (1 OK, 2 Cancel), or the kit's negative status when no
// dialog could be opened (nothing is shown then). Type 13 opens the wand's
// tolerance dialog; OK stores the six tolerances of the shared colour-range
// record, Cancel stores nothing. Other types have no dialog (0).
int RunToolTypeOptionsDialog(int type);
