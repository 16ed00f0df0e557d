// The print look dialog: the image small with a movable sample frame, the
// sample in nine variations (three tone levels by three sharpening levels)
// and the label of the chosen one. OK stores the chosen cell's levels in
// OutputSettings for every later print; a button prints the nine variations
// as a test sheet.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;

constexpr int16_t kPrintLookTemplate = 276;
constexpr int16_t kPrintLookTestSheet = 16899;
constexpr int16_t kPrintLookGrid = 16900;
constexpr int16_t kPrintLookPreview = 16901;
constexpr int16_t kPrintLookLabel = 16905;

constexpr int kPrintLookCellSize = 64;
constexpr int kPrintLookCellPitch = 68;
constexpr int kPrintLookPreviewSide = 128;

// What the open dialog shows: dialog client coordinates, except the sample
// in image pixels.
struct PrintLookState {
    int chosenCell = 1;     // 1..9
    ShortRect previewRect;  // the preview area, at most 128 x 128
    ShortRect imageRect;    // where the image lies in it
    ShortRect sampleFrame;  // the sample frame on the preview
    ShortRect sample;       // the sample in image pixels
    ShortPoint cellOrigin[9];
    bool cellsBuilt = false;
    bool dragging = false;
};

// Runs dialog 276 modally for the image; the dialog's result, or a negative
// status when it could not be opened.
int RunPrintLookDialogFor(ImageDescriptorRecord* image);
// Installs the dialog as the print look of model/PrintingCalls.h.
void InstallPrintLookCalls();

namespace vl::output {
// The open dialog's state (valid while it runs).
const PrintLookState& GetPrintLookState();
// Where the sample frame lands for an image of this size and resolution in
// a preview item, and the sample it stands for (for the dialog and its
// tests).
void LayOutPrintLookPreview(const ShortRect& item, int imageWidth, int imageHeight, int resolution,
                            ShortRect* previewRect, ShortRect* imageRect, ShortRect* frame);
ShortRect SampleOfFrame(const ShortRect& frame, const ShortRect& imageRect, int imageWidth, int imageHeight);
// The frame moved by (dx, dy) and kept inside the image rectangle.
ShortRect MoveSampleFrame(const ShortRect& frame, int dx, int dy, const ShortRect& imageRect);
} // namespace vl::output
