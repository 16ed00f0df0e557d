// The bucket fill (tool kind 5) and gradient fill (tool kind 17) of the
// image view: their mouse handling, the command that applies a fill record
// under undo (also what a journal replay runs), the fill records as the
// journal keeps them, and the option dialogs 239 and 240.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

constexpr int16_t kToolKindBucket = 5;
constexpr int16_t kToolKindGradient = 17;
constexpr int16_t kFillRecordBucket = 19;
constexpr int16_t kFillRecordGradient = 20;
constexpr int16_t kGradientStartIsEnd = -7011;
constexpr int16_t kFillOptionsDialog = 239;
constexpr int16_t kGradientOptionsDialog = 240;
// The bucket modes as the options dialog's radio buttons name them.
constexpr int16_t kBucketRegionItem = 20998;
constexpr int16_t kBucketSelectionItem = 20999;
constexpr int16_t kBucketTintItem = 21002;
constexpr int16_t kGradientRadialItem = 20739;
constexpr int16_t kGradientLinearItem = 20740;
constexpr int16_t kGradientMidpointEdit = 20746;
constexpr int16_t kGradientMidpointSlider = 20748;

// The fill-tool word (the preferences' fill settings): bits 0-3 the bucket mode (0 similar-colour region, 1
// whole selection, 2 similar-colour region with the pattern tile), bit 4
// tint, bits 7-8 the gradient shape (0 radial, 1 linear), bits 10-11 the
// gradient colour model (0 RGB, 1 hue decreasing, 2 hue increasing). The
// gradient midpoint is FillEngine's.
uint32_t GetFillToolWord();
void SetFillToolWord(uint32_t word);

// Bucket record, 10 bytes: area (0 region, 1 whole selection), style (0
// colour, 1 tint, 2 pattern tile), click x, y (16-bit), colour (4 bytes).
struct BucketFillRecord {
    uint8_t area = 0;
    uint8_t style = 0;
    ShortPoint click;
    uint8_t colour[4] = {};
};
// Gradient record, 20 bytes: shape (0 radial, else linear), colour model
// (0 RGB, 1 hue decreasing, 2 hue increasing), midpoint, a reserved byte,
// start x, y, end x, y (16-bit), start colour, end colour (4 bytes each).
struct GradientFillRecord {
    uint8_t shape = 0;
    uint8_t model = 0;
    uint8_t midpoint = 50;
    ShortPoint start;
    ShortPoint end;
    uint8_t startColour[4] = {};
    uint8_t endColour[4] = {};
};
void PackBucketRecord(const BucketFillRecord& record, uint8_t bytes[10]);
BucketFillRecord UnpackBucketRecord(const uint8_t bytes[10]);
void PackGradientRecord(const GradientFillRecord& record, uint8_t bytes[20]);
GradientFillRecord UnpackGradientRecord(const uint8_t bytes[20]);

// Saves the undo state, fills by the record (points in image pixels), and
// on failure switches back to the saved version and drops the newer one.
// The bucket's region fill (area 0) fills the connected pixels of similar
// colour around the click within the selection, leaving the selection as it
// was. A gradient record always fills, whichever tool was used last. 0, or
// the failing step's status (-12345 for a region fill off the base plane).
int16_t ApplyFillCommand(ImageDescriptorRecord* image, uint16_t channelCode, int16_t type, const uint8_t* record);

// The image view's mouse handler for the two fill tools (other kinds do
// nothing): the bucket fills at a left press inside the selection, the
// gradient tool fills along the line dragged with the left button. Fills
// that succeed are journaled. 0, or the fill's status.
int16_t FillToolMouse(ImageWindowRecord* window, uint16_t message, int16_t imageX, int16_t imageY, int16_t x,
                      int16_t y, int16_t kind);
// Drops a gradient drag in progress (a new test, or the window going).
void ResetFillToolMouse();

// The options dialogs of the two tools. 1 after OK, 0 after Cancel, -1
// when no dialog record is free.
int RunFillOptionsDialog(ImageWindowRecord* window);
int RunGradientOptionsDialog(ImageWindowRecord* window);

// The replay of fill items (category 8): operation 1 a bucket record, any
// other a gradient record, their points back from journal units.
int16_t ReplayFillRecord(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                         uint16_t size, const uint8_t* payload);

// Installs the replays of fill items and tool strokes with the journal.
void InstallFillJournalReplays();
// Gives the tool hooks the two option dialogs.
void InstallFillToolOptionDialogs();
