// The image commands that change the size, the canvas, the resolution or
// the printed size of the current image, or turn it by a typed angle. Each
// shows its modal dialog; OK turns the values into a geometric transform
// (ImageTransforms.h) or into new resolutions of the image record, each
// after an undo state.
//
//   RunImageSizeCommand(window, kSizeCodeImageSize);   // dialog 238, then the resample
//
// Sizes are in pixels of the current plane's selection rectangle (the whole
// plane when nothing is selected); the dialogs show them in the unit chosen
// in their unit list, at the plane's or the image's resolution.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Engine command numbers.
constexpr int16_t kSizeCodeRotateByAngle = 5161;
constexpr int16_t kSizeCodeRotateByAngleAgain = 5191;
constexpr int16_t kSizeCodeImageSize = 5164;
constexpr int16_t kSizeCodeCanvasSize = 5165;
constexpr int16_t kSizeCodeResolution = 5166;
constexpr int16_t kSizeCodeNothing = 5168;
constexpr int16_t kSizeCodePrintedSize = 5169;

// Progress texts.
constexpr unsigned kResizeProgressText = 5202;
constexpr unsigned kRotateProgressText = 5203;

// Dialog 341: rotate by an angle.
constexpr int16_t kRotateDialog = 341;
constexpr int16_t kRotateAngleItem = 3;
constexpr int16_t kRotateClockwiseItem = 4;
constexpr int16_t kRotateCounterItem = 5;

// Dialog 238: image size.
constexpr int16_t kImageSizeDialog = 238;
constexpr int16_t kImageSizeCaption = 1269;
constexpr int16_t kImageSizeUnitItem = 1270;
constexpr int16_t kImageSizeCurrentWidth = 1271;
constexpr int16_t kImageSizeCurrentHeight = 1272;
constexpr int16_t kImageSizeNewWidth = 1273;
constexpr int16_t kImageSizeNewHeight = 1274;
constexpr int16_t kImageSizeKeepProportions = 1275;
constexpr int16_t kImageSizeFirstLabel = 1276; // 1276 to 1279 name the units of 1271 to 1274
constexpr int32_t kImageSizeMinimum = 32;
constexpr int32_t kImageSizeMaximum = 12287;

// Dialog 304: canvas size.
constexpr int16_t kCanvasDialog = 304;
constexpr int16_t kCanvasCaption = 1251;
constexpr int16_t kCanvasTopLeftItem = 1253;
constexpr int16_t kCanvasCentreItem = 1254;
constexpr int16_t kCanvasUnitItem = 1255;
constexpr int16_t kCanvasCurrentWidth = 1256;
constexpr int16_t kCanvasCurrentHeight = 1257;
constexpr int16_t kCanvasNewWidth = 1258;
constexpr int16_t kCanvasNewHeight = 1259;
constexpr int16_t kCanvasFirstLabel = 1260;

// Dialog 305: resolution, in pixels per inch x 1000.
constexpr int16_t kResolutionDialog = 305;
constexpr int16_t kResolutionCaption = 1267;
constexpr int16_t kResolutionUnitItem = 1268;
constexpr int16_t kResolutionCurrentX = 1269;
constexpr int16_t kResolutionCurrentY = 1270;
constexpr int16_t kResolutionSameItem = 1271;
constexpr int16_t kResolutionNewX = 1272;
constexpr int16_t kResolutionNewY = 1273;
constexpr int16_t kResolutionFirstLabel = 1274;
constexpr int32_t kResolutionMinimum = 64000;
constexpr int32_t kResolutionMaximum = 2400000;

// Dialog 316: printed size.
constexpr int16_t kPrintedSizeDialog = 316;
constexpr int16_t kPrintedSizeCaption = 1251;
constexpr int16_t kPrintedSizeUnitItem = 1253;
constexpr int16_t kPrintedSizeCurrentWidth = 1254;
constexpr int16_t kPrintedSizeCurrentHeight = 1255;
constexpr int16_t kPrintedSizeNewWidth = 1256;
constexpr int16_t kPrintedSizeNewHeight = 1257;
constexpr int16_t kPrintedSizeFirstLabel = 1258;

// The smallest side the canvas and printed-size fields take.
constexpr int32_t kCanvasMinimum = 10;

// What the dialogs remember from run to run while the program runs.
struct ImageSizeChoices {
    int16_t sizeUnit = 7;        // the image-size dialog's length unit (pixels)
    int32_t keepProportions = 1; // its check box
    int16_t angleDegrees = 45;   // the rotate dialog's angle
    int16_t angleDirection = kRotateClockwiseItem;
    int16_t canvasPlacement = kCanvasTopLeftItem;
};
const ImageSizeChoices& GetImageSizeChoices();
void ResetImageSizeChoices();

// Shows the dialog of the command on the window's image and carries out
// what OK chose. 5168 and unknown commands do nothing. 0, or the status of
// the change (a refused size, a failed undo save or transform).
int16_t RunImageSizeCommand(ImageWindowRecord* window, int16_t command);

// The side that keeps the proportions: (newSide x otherCurrent + side / 2)
// / side, where side is the current size of the changed side; 0 for a side
// that is not positive.
int32_t ProportionalSide(int32_t newSide, int32_t otherCurrent, int32_t side);

// The 8.8 fixed-point factor from a side of `current` pixels to `wanted`:
// wanted x 256 / current, taken in 32 bits. -19 (the transform's refusal of
// a request) when it would not fit the transform's 16-bit factor or would be
// 0 (the image would vanish), else 0.
int16_t ResampleScale(int32_t wanted, int32_t current, int16_t* scale);

// A plane side at or beyond this many pixels cannot be had: 32767 for planes
// of 1 bit per pixel, 12288 for the other depths.
int32_t PlaneSideLimit(int16_t depth);

// Turns the current plane's selection rectangle by `angle` tenths of a
// degree (positive clockwise) about its centre at 1:1. With `grow` the
// image becomes the bounding rectangle of the turned content; without it
// the content stays in the rectangle. Angle 0 changes nothing. The
// transform's status.
int16_t RotateImageByAngle(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t angle, int grow);
