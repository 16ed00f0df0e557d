// Scan and print: the pages a scanner delivers go straight to the current
// printer, each as many times as asked. The printer is opened first; the
// scanner then scans at the printer's send resolution (colour or grey by
// the send depth) or at the printer's own resolution in black and white,
// over its area moved by the offsets, and every image it delivers is
// printed strip by strip as its rows arrive, the printer making as many copies
// of a page as its driver allows at once. The printer's copy count, the
// scanner's settings and the hooks are put back afterwards.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ScanAndPrintSettings {
    int16_t copies = 1;     // 1..9999
    int16_t scale = 100;    // percent, 10..1000
    int16_t offsetX = 0;    // hundredths of an inch, -100..100
    int16_t offsetY = 0;
    int32_t printerBlackWhite = 0; // 1: the printer's resolution in black and white
};

// Starts the job and enables the scanner (the source named, or the chosen
// one): 1 when the scanner was enabled (the pages follow from its events),
// 0 when nothing was started (the reason has been reported).
int StartScanAndPrint(const ScanAndPrintSettings& settings, const char* sourceName);
// Pages printed by the job under way or the last one.
int ScanAndPrintPagesPrinted();
// The rows the scanner had delivered when the first strip of that job went
// to the printer (-1 before one did): pages print while the scan runs.
int ScanAndPrintRowsAtFirstStrip();
// The image rows a strip of the printed image shows down to its bottom:
// its device bottom below the placement's top at the printer's vertical
// resolution, in rows of the image at its (print) resolution, taken
// outward, at most the image's height.
int ScanRowsForStrip(const RECT& strip, int placementTop, int imageDpiY, int printerDpiY, int imageHeight);

constexpr int16_t kScanAndPrintTemplate = 372;
constexpr int16_t kScanAndPrintSettingsTemplate = 376;
constexpr int16_t kScanPrintSetupButton = 1603;
constexpr int16_t kScanCopiesField = 1604;     // its scroll bar 1605
constexpr int16_t kScanScaleField = 1606;      // 1607
constexpr int16_t kScanOffsetXField = 1608;    // 1609
constexpr int16_t kScanOffsetYField = 1610;    // 1611
constexpr int16_t kScanPrinterBlackWhite = 1612;
constexpr int16_t kScanSendResolution = 1613;
constexpr int16_t kScanShowOptions = 1614;

// The kept settings (1 copy, 100 %, no offsets, the send resolution) and
// whether the options dialog comes first (set at start).
ScanAndPrintSettings& GetScanAndPrintSettings();
int32_t& ScanAndPrintOptionsShown();
// The entry: with the options flag dialog 372 first (Cancel starts
// nothing), else the job starts at once with the engine windows disabled.
// 1 when the scanner was enabled.
int RunScanAndPrint(const char* sourceName);
// Dialog 376: the settings alone. 1 OK, 2 Cancel, or a negative status.
int RunScanAndPrintSettingsDialog();
