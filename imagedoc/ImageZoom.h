// The zoom of an image window: a ratio numerator : denominator (n/d screen
// pixels per image pixel) kept in the window record with the zoomed size,
// the scroll origin and the visible part. Ratios stay within 8:1 and 1:8,
// and an enlarged image stays within 32767 screen pixels. The engine zoom
// commands step the ratio (the menu's steps, or the zoom tool's doubling)
// around the centre of the visible part or a clicked point; presets and the
// zoom dialog set a stored ratio first and then run the stored-ratio
// command.
//
//   ZoomViewCommand(window, kZoomIn);       // 1:1 -> 2:1 around the centre
//   ZoomAtPoint(window, 513, x, y);         // the zoom tool's click: doubling
//   SetZoomPreset(window, 4);               // 1:4; 0 when refused (beep)
#pragma once

#include <cstdint>

struct CommandUiState;
struct ImageWindowRecord;

// Engine zoom commands.
constexpr int16_t kZoomIn = 5430;
constexpr int16_t kZoomOut = 5431;
constexpr int16_t kZoomOneToOne = 5432;     // 1:1 around the centre
constexpr int16_t kZoomActualPixels = 5433; // 1:1 keeping the scroll origin
constexpr int16_t kZoomStoredRatio = 5434;

// Messages of the zoom tool's clicks (ZoomAtPoint); any other zooms in.
constexpr int kZoomToolDoubleClick = 515; // actual pixels
constexpr int kZoomToolControlClick = 516; // zoom out
constexpr int kZoomToolMiddleClick = 519;  // 1:1 around the point

// The zoom dialog: template 320 with a radio pair (enlarge, reduce) and the
// factor 1 to 8.
constexpr int16_t kZoomDialogTemplate = 320;
constexpr int16_t kZoomEnlargeButton = 1539;
constexpr int16_t kZoomReduceButton = 1540;
constexpr int16_t kZoomFactorField = 1541;
constexpr int32_t kZoomFactorLimit = 8;

// Presets 1 to 14: 1:32, 1:16, 1:8, 1:4, 1:3, 1:2, 1:1, 2:1, 3:1, 4:1, 6:1,
// 8:1, 10:1, 16:1.
constexpr int kZoomPresetCount = 14;
// The ratio of preset `index`; false outside 1 to 14.
bool GetZoomPreset(int index, int16_t* numerator, int16_t* denominator);

// 1 when n:d is beyond 8:1 either way, or enlarges the image (n > d) past
// 32767 screen pixels in width or height; else 0.
int IsZoomOutOfRange(const ImageWindowRecord* window, int numerator, int denominator);

// The ratio the command leads to from the window's: stepping (doubling 0,
// the menu: ... 1:3, 1:2, 1:1, 2:1, 3:1 ...) or doubling (1, the zoom tool:
// 1:8, 1:4, 1:2, 1:1, 2:1, 4:1, 8:1). A ratio not of the form k:1 or 1:k
// steps from its integer quotient; a reduction below 1:8 (a fit of a large
// picture) steps in to 1:8. 0 (outputs untouched) when the ratio may
// not change: at the limit, equal to the current one, or out of range.
int ComputeNextZoom(const ImageWindowRecord* window, int16_t command, int16_t* numerator, int16_t* denominator,
                    int doubling);

// Sets the ratio and puts image point (cx, cy) in the middle of the display
// rectangle: zoomed size and zoom code from the ratio, the scroll origin on
// the numerator's grid and never below 0, the fit-in-window bits cleared.
void ApplyZoom(ImageWindowRecord* window, int32_t cx, int32_t cy, int16_t numerator, int16_t denominator);

// Runs an engine zoom command around the centre of the visible part; the
// views of the image's document are updated. 1 when the ratio changed, 0
// when it was refused (nothing changes then).
int ZoomViewCommand(ImageWindowRecord* window, int16_t command);

// The zoom tool's click at client point (x, y): double click 1:1 keeping the
// origin, Control-click out, middle click 1:1 around the point, anything
// else in. 1 when done; 0 when refused or the point lies outside the image.
int ZoomAtPoint(ImageWindowRecord* window, int message, int x, int y);

// Applies preset `index`; 0 when refused (outside 1 to 14, out of range, or
// the current ratio), for the view to beep.
int SetZoomPreset(ImageWindowRecord* window, int index);
// The menu state of preset `index` for the window: every preset disabled
// while a text box is being edited; 1:1 and the reductions down to 1:8
// enabled (1:16 and 1:32 never are); enlargements enabled while in range;
// checked when the window's ratio is the preset's.
void UpdateZoomPreset(const ImageWindowRecord* window, int index, CommandUiState* state);

// The ratio the presets and the dialog hand to kZoomStoredRatio.
void SetStoredZoomRatio(int16_t numerator, int16_t denominator);
void GetStoredZoomRatio(int16_t* numerator, int16_t* denominator);

// The zoom dialog on the window: its modal result (1 OK, 2 Cancel), -1 when
// no dialog record is free, -265 after the box when the dialog cannot be
// made. OK zooms to the factor chosen.
int16_t RunZoomDialog(ImageWindowRecord* window);
// The zoom action of the tool palette, installed at engine start: the zoom
// dialog on the window, nothing without one.
void ZoomToolAction(ImageWindowRecord* window);
