// The halftone screen dialog, the transfer curve dialog and the screen
// option dialog: they edit the screens and curves of OutputSettings and
// mirror them into the preferences block.
#pragma once

#include <cstdint>

// Dialog templates.
constexpr int16_t kScreenDialogTemplate = 268;
constexpr int16_t kTransferCurveDialogTemplate = 269;
constexpr int16_t kScreenOptionDialogTemplate = 312;

// Items of the screen dialog.
constexpr int16_t kScreenFrequencyFirst = 12311; // cyan, magenta, yellow, black
constexpr int16_t kScreenAngleFirst = 12315;
constexpr int16_t kScreenShapePopup = 12319;
constexpr int16_t kScreenResolutionLabel = 12322;
constexpr int16_t kScreenResolutionPopup = 12323;
constexpr int16_t kScreenFrequencyLabel = 12324;
constexpr int16_t kScreenFrequency = 12325;
constexpr int16_t kScreensCustom = 12326;
constexpr int16_t kScreensComputed = 12327;
constexpr int16_t kScreensConventional = 12328;
constexpr int16_t kScreensPrinter = 12329;

// Items of the transfer curve dialog.
constexpr int16_t kTransferReset = 12339;
constexpr int16_t kTransferPointFirst = 12340; // 11 points: inputs 0 %, 10 %, ... 100 %
constexpr int16_t kTransferOneForAll = 12352;
constexpr int16_t kTransferCyan = 12353; // .. 12356 black
constexpr int16_t kTransferBlack = 12356;
constexpr int16_t kTransferCurvesOn = 12357;

// The screen option's pop-up.
constexpr int16_t kScreenOptionPopup = 1347;

// Imagesetter resolutions the screen dialog offers (index 0..14).
constexpr int kScreenResolutionCount = 15;
extern const int16_t kScreenResolutions[kScreenResolutionCount];

// The four screens (cyan, magenta, yellow, black; frequencies in hundredths
// of a line per inch, angles in hundredths of a degree) for an imagesetter
// resolution index and a frequency in lines per inch; `conventional` gives
// the plain screens at that frequency. A frequency of 250 stands for the
// resolution's own default where it has one.
void ComputeScreenSet(int resolutionIndex, int frequency, bool conventional, int16_t frequencies[4],
                      int16_t angles[4]);

// The three dialogs; each answers the dialog's result (1 OK, 2 Cancel) or a
// negative status when it could not be opened.
int RunScreenOptionDialog();

namespace vl::output {
// For tests: the kept states of the two dialogs as at the start of a run.
void ForgetScreenDialogState();
} // namespace vl::output
