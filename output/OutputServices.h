// What the rest of the program calls in the printing subsystem: the print
// defaults, the CMYK separation tables and conversions, the print option and
// print setup dialogs.
#pragma once

#include "platform/win/WinTypes.h"
#include "prefs/OutputSettings.h"

#include <cstdint>

// Fills the global OutputSettings from the preferences block. Only the first
// call of a run does anything; later calls leave the record as it is. With
// `storedSettings` the block holds the print settings kept from the last run
// (the settings file), so their ink values stand as they are unless the
// separation cannot invert them; otherwise the ink set's impurity preset is
// loaded.
void SetPrintDefaults(bool storedSettings = false);

namespace vl::output {
// For tests: lets the next SetPrintDefaults fill the record again, as at the
// start of a new run.
void ForgetPrintDefaults();
} // namespace vl::output

// Store the separation parameters in the record and mirror them into the
// preferences block (words 1429..1433, and 1435, 1437 and the impurity
// values 1439..1450). SetInkSet also loads the ink set's impurity preset.
void SetSeparationInkOptions(OutputSettings* settings, int16_t level, int16_t maxBlack, int16_t totalInk);
void SetInkSet(OutputSettings* settings, int16_t inkSetIndex, int16_t midtoneAdjust);

// The ink impurity preset of an ink set: index 3 has its own, every other
// index shares the standard one.
void InkImpurityPreset(int16_t inkSetIndex, int16_t out[6]);

// Stores the instance handle for the engine's window classes.
void SetEngineInstanceHandle(HINSTANCE instance);
HINSTANCE GetEngineInstanceHandle();

// The CMYK separation tables (output/SeparationTables.h) built from the
// settings' black generation, ink impurities and midtone curve: 0, -7001
// without memory, or -6015 for impurities without a positive determinant
// (the tables built before stay). Every build hands the engine's
// four-channel paths the new run conversions; freeing puts the plain
// complement back. Freeing without tables does nothing.
int16_t BuildSeparationTables(OutputSettings* settings);
void FreeSeparationTables();
// Conversions through the tables; the plain complement while none exist.
// Counts of 0 or less convert nothing. Steps are signed byte steps from one
// pixel (or sample) to the next. With the leading-byte flag a pixel is
// X, R, G, B and X, C, M, Y, K, its first byte copied unchanged.
void ConvertRgbPixelsToCmyk(int16_t count, int16_t sourceStep, const BYTE* source, int16_t targetStep,
                            BYTE* target, BOOL leadByte);
void ConvertCmykPixelsToRgb(int16_t count, int16_t sourceStep, const BYTE* source, int16_t targetStep,
                            BYTE* target, BOOL leadByte);
void ConvertRgbPlanesToCmyk(int16_t count, int16_t sourceStep, const BYTE* red, const BYTE* green,
                            const BYTE* blue, int16_t targetStep, BYTE* cyan, BYTE* magenta, BYTE* yellow,
                            BYTE* black);
void ConvertCmykPlanesToRgb(int16_t count, int16_t sourceStep, const BYTE* cyan, const BYTE* magenta,
                            const BYTE* yellow, const BYTE* black, int16_t targetStep, BYTE* red, BYTE* green,
                            BYTE* blue);
// One colour: 4 CMYK bytes out, 3 RGB bytes in (the colour picker, the
// default foreground).
void ConvertRgbPixelToCmyk(BYTE* cmyk, const BYTE* rgb);
void ConvertCmykPixelToRgb(BYTE* rgb, const BYTE* cmyk);

// Print dialogs of the application commands 32966..32969 and Print Setup
// (defined with the print dialogs).
int RunScreenDialog();
int RunTransferCurveDialog();
int RunPrintOptionsDialog3();
int RunPrintOptionsDialog4();
int RunPrintSetupDialog(HWND owner);
