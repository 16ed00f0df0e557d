// The older print path: an image printed through the printer escapes
// (STARTDOC, NEXTBAND, PASSTHROUGH, ENDDOC, ABORTDOC) with the save path's
// device outputs. PostScript printers get the PostScript of the EPS writer
// in PASSTHROUGH packets; other printers get the image's rows as DIBs,
// scaled from the send resolution to the printer's. No menu reaches it; the
// printing of Parts that users reach goes through the print jobs.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

struct ImageDescriptorRecord;

// The PostScript choices of the print dialog's options: radio buttons
// 1300..1304 give output kinds 129..133.
constexpr int kPostScriptChoiceFirst = 1300;
constexpr int kPostScriptChoiceLast = 1304;
constexpr int16_t kOutputKindPostScript = 128;
// PASSTHROUGH packets carry at most this many bytes after their count.
constexpr int kPassthroughBytes = 128;

// 128 for a "PSCRIPT" driver (any case); for a printer that takes DIBs
// (RC_DIBTODEV) 7 for images of more than 23 bits, 8 for 8-bit images and
// 2 for others; 2 for any other printer.
int16_t SelectOutputKindForPrinter(const char* driverName, HDC printer, int imageDepth);

// The resolution the image is sent at: the printer's divided by the
// largest of 4, 3 and 2 whose quotient still reaches the image's, else the
// printer's own.
int SendResolution(int printerDpi, int imageDpi);

// Which PostScript choices the dialog offers: enabled only for PostScript
// printers and for images that are neither 1-bit nor 8-bit grey; the radio
// button chosen first.
struct PostScriptChoices {
    bool enabled = false;
    int preselected = kPostScriptChoiceFirst;
};
PostScriptChoices PostScriptKindChoices(bool postScript, int imageDepth, int imageType);
// The output kind of a choice button; 0 for another id.
int16_t PostScriptKindOfChoice(int buttonId);

// Prints the image on the printer DC with the output kind: 0 when the job
// was sent, or the failing step's negative status after ABORTDOC. The job
// is started with the STARTDOC escape under `documentName`, or, when
// `outputFile` is given, written to that file.
int16_t PrintImageThroughEscapes(HDC printer, ImageDescriptorRecord* image, int16_t outputKind,
                                 const char* documentName, const char* outputFile = nullptr);

// ---- Its dialogs ------------------------------------------------------------------------

// Templates, items and texts of the escape path's dialogs.
constexpr int16_t kEscapeSetupTemplate = 306;
constexpr int16_t kEscapePrintTemplate = 307;
constexpr int16_t kPostScriptOptionsTemplate = 313;
constexpr int kPostScriptTextItem = 1299;
constexpr int kPostScriptTextLimit = 127;
constexpr int kEscapeSetupButton = 1024;
constexpr int16_t kStatusEscapeSetupRefused = -230;
constexpr int kOptionsDeviceItem = 1315;
constexpr int kOptionsScreenButton = 1316;  // dialog 268
constexpr int kOptionsTransferButton = 1317; // dialog 269
constexpr int kOptionsBlackButton = 1318;   // dialog 270
constexpr int kOptionsInkSetButton = 1319;  // dialog 274
constexpr int kOptionsFirstMarkBox = 1320;  // ..1325: the six postScriptOptions
constexpr int kOptionsFirstChoice = 1326;   // ..1329: postScriptChoice 0..3
constexpr unsigned kStringSendingPicture = 5007;

// Print Setup on the escape path's own printer record, with the setup
// template 306: 1 on OK, 0 on Cancel or failure.
int RunEscapePrintSetup(HWND owner);

// The options dialog 313: the printer's device name, the six print-mark
// switches and the frame choice. OK stores them in the output settings and
// the switches also in the preferences. 1 for OK, 2 for Cancel, -265 when
// the dialog could not be made.
int RunPostScriptOptionsDialog();

// The hook of the escape path's Print dialog (template 307): shows the
// PostScript choices 1300..1304, enabled as PostScriptKindChoices says for
// the printer and image it was opened for, with the first choice checked;
// OK keeps the chosen kind and at most 127 characters of item 1299; the
// set-up button 1024 reports -230.
UINT_PTR PostScriptPrintHookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Print on the escape path: the default printer is fetched silently the
// first time, then the Print dialog with template 307 and the hook runs;
// after OK the image is sent with the kind SelectOutputKindForPrinter gives
// (for a PostScript printer, the kind chosen in the dialog), written to
// `outputFile` when one is given. 0 when sent, 1 after Cancel, else the
// failing step's negative status (reported).
int16_t RunEscapePrint(HWND owner, ImageDescriptorRecord* image, const char* outputFile = nullptr);

namespace vl::output {
// What the hook kept at the last OK: the output kind (0: none) and the text.
int16_t GetPostScriptPrintKind();
const char* GetPostScriptPrintText();
// Forgets the escape path's printer, so that the next Print fetches the
// default again (for tests).
void ForgetEscapePrinter();
} // namespace vl::output
