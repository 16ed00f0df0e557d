// The editing tools' dispatcher of internal engine commands on an image
// window, and the two-way region operation of the cleanup commands.
#pragma once

#include <cstdint>

struct ImageDescriptorRecord;
struct ImageWindowRecord;
struct ShortRect;

// Runs the engine code on the window through the dispatcher installed in
// the edit tool table (EditToolCalls.h): by default
// RunEngineImageCommand. Answers the command's status (0 when nothing ran).
int16_t DispatchImageCommand(ImageWindowRecord* window, int16_t code);

// The dispatcher's working body. Every command first sets the image mouse
// mode it implies (SetMouseModeForCommand), then:
//   5026 Revert; 5040 to 5201 and the other executor codes go on to the
//   image command executor; 5050, 5077, 5090, 5143, 5144 open their
//   dialogs; 5073 the mask overlay, 5079 the selection outline, 5081 to
//   5086 the overlay colour; 5161, 5164 to 5166, 5168, 5169, 5191 the image
//   size commands; 5240 to 5249 and 5268 to 5270 the channel views; 5250 to
//   5265 the mode conversions; 5340 to 5342 the fit modes, 5343 smoothing;
//   5430 to 5433 zoom, 5434 the zoom dialog.
// Only 5079 runs without a window; the others ignore a null window. The
// answer is the handler's status where it has one, else 0.
int16_t RunEngineImageCommand(ImageWindowRecord* window, int16_t code);

// 5167 straighten (257), 5168 (258), 8072 to 8077 modes 64 to 69, every
// other command mode 0 (which ends a pending crop frame).
void SetMouseModeForCommand(int16_t code);
// Recomputes the window's zoom from its fit bits (0x2000 fit width, 0x4000
// fit window): never enlarging, never below 1:16, computed in 32 bits; a
// window with an empty client keeps its zoom.
void ApplyViewFitMode(ImageWindowRecord* window);
// The zoom that fits an image into a client of cw x ch: fit width takes
// cw : W, fit window the smaller of cw : W and ch : H; an image smaller than
// the client stays 1:1 (dropFit set), a reduction stops at 1:16. False, and
// nothing computed, for an empty client or image.
struct FitZoom {
    int32_t screenUnits = 1;
    int32_t imageUnits = 1;
    int32_t zoomedWidth = 0;
    int32_t zoomedHeight = 0;
    bool dropFit = false;
};
bool ComputeFitZoom(int32_t cw, int32_t ch, const ImageDescriptorRecord& image, bool fitWidth, FitZoom* out);
// Flips the mask overlay for every image window.
void ToggleMaskOverlay();
// The overlay colour (red in the low byte) of commands 5081 to 5086 by
// their order (0 red, 1 green, 2 blue, 3 cyan, 4 magenta, 5 yellow); 0
// outside them.
uint32_t OverlayColorByIndex(int index);
// The overlay colour command last chosen (5086 at start).
int16_t GetOverlayColorCommand();
void ResetOverlayColorCommand();

// What the dispatcher reaches of the image views above the tools; the
// image documents install these at engine start. A null slot skips its step.
struct ImageViewCommandCalls {
    void (*revertImage)(ImageWindowRecord* window) = nullptr;
    int (*zoomView)(ImageWindowRecord* window, int16_t command) = nullptr;
    int16_t (*zoomDialog)(ImageWindowRecord* window) = nullptr;
    void (*invalidateWindow)(ImageWindowRecord* window) = nullptr;
};
void SetImageViewCommandCalls(const ImageViewCommandCalls* calls);

// The image size commands live with the image operations, which connect
// their runner here when they start; until then those codes do nothing.
using ImageSizeCommandRunner = int16_t (*)(ImageWindowRecord* window, int16_t code);
void SetImageSizeCommandRunner(ImageSizeCommandRunner runner);
ImageSizeCommandRunner GetImageSizeCommandRunner();

// A region operation between two images that this program does not have:
// it changes nothing and answers -1.
int16_t UnsupportedRegionOperation(ImageDescriptorRecord* target, ImageDescriptorRecord* source, int16_t mode,
                                   const ShortRect* targetRect, const ShortRect* sourceRect);
