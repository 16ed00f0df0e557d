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
