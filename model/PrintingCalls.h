// What the documents call in the print engine and the mail hand-off: the
// request of one print job, its preparation (the Print dialog and the page
// layout), the printing of an image, the end of the job, the print look
// dialog and sending files by mail. The print engine and the mail hand-off
// install their entry points here when they start; until then no job is
// prepared (PreparePrintLayout answers 0, as when the user cancels), the
// look dialog does not come up and nothing is sent (-1).
#pragma once

#include <cstdint>

#include "services/DynString.h"
#include "services/Geometry.h"

class MediaFile;
struct ImageDescriptorRecord;

// One print job's request, built by its caller with every field cleared
// (the first two caller option words start at 3 and 1).
struct PrintRequest {
    int16_t printerDpiX = 0; // filled by the engine
    int16_t printerDpiY = 0;
    int16_t pageWidthPixels = 0; // printable page in device pixels (filled by the engine)
    int16_t pageHeightPixels = 0;
    int16_t printerBitsPerPixel = 0;
    ShortRect bandRect{}; // the band being printed, in device pixels
    int16_t sendDpiX = 0; // resolution at which image pixels are prepared for the printer
    int16_t sendDpiY = 0;
    int16_t sendDepth = 0; // 8 or 24
    int32_t colorMatch = 0;
    int32_t textIntoImage = 0;
    int32_t fitToPage = 0;
    int32_t fixedSize = 0; // print at printWidth x printHeight inches
    double printWidth = 0;
    double printHeight = 0;
    int32_t fillPage = 0; // as many copies as fit on the page
    int16_t copiesPerPage = 0; // filled by the engine
    // The caller option block: carried through the job for the caller. The
    // engine writes only the first two words and, for a photo page, the
    // send resolution and the word after it.
    int32_t resolutionMode = 3; // 0 when the document's own resolution was asked for
    int32_t printKind = 1;      // 1, or 2 for a photo page
    int32_t callerWord3 = 0;
    int16_t photoSendDpi = 0;
    int32_t photoSendTail = 0;
    int16_t callerHalf = 0;
    int16_t callerShort = 0;
    int32_t callerLast = 0;
    DynString documentName; // empty: the application's name
    int32_t reserved = 0;

    PrintRequest() = default;
    PrintRequest(const PrintRequest&) = default;
    PrintRequest& operator=(const PrintRequest&) = default;
};

// A thumbnail as the page drawing takes it: rows of `rowBytes` bytes from
// the top, depth 1 (packed bits), 8 (grey 0..127), 24 (R, G, B) or 32
// (X, R, G, B).
struct PrintThumbnailRecord {
    uint16_t width = 0;
    uint16_t height = 0;
    int16_t depth = 0;
    int32_t rowBytes = 0;
    const uint8_t* pixels = nullptr;
};

// One cell of a columns x rows layout centred on the page.
struct LayoutCell {
    int16_t columns = 1;
    int16_t rows = 1;
    int16_t column = 0;
    int16_t row = 0;
    int32_t mirror = 0;
    int32_t flip = 0;
};

// Prepares the job: kind 1 a picture; the destination 0 the Print dialog.
// 0 when the user cancelled (or no engine is installed).
int PreparePrintLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                       int destination);
// Prints the image on the current page of the job (`firstOnPage` 1 when
// PreparePrintLayout started the page); 1 when printed and not cancelled.
int16_t PrintImage(ImageDescriptorRecord* image, int firstOnPage);
// Draws a thumbnail into a rectangle in points on the current page; 0, or
// -7001 without memory (-1 without a print engine).
int16_t PrintThumbnail(const PrintThumbnailRecord* thumbnail, const RECT* points);
// The same for one cell of a layout centred on the page; `endPage` ends the
// page afterwards.
int16_t PrintImageInLayoutCell(ImageDescriptorRecord* image, const LayoutCell* cell, int endPage, int firstOnPage);
// Between PreparePrintLayout and EndPrintJob, for callers that draw their
// own pages: 1 when a band is ready (a new page started, the band the whole
// page), 0 when the page is complete, negative when printing is to stop.
int GetNextPrintBand(PrintRequest* request);
void EndPrintPage();
// 0 once the user has cancelled the job, else 1.
int UpdatePrintProgress(int percent);
// Page primitives, positions in points: a light grey box outlined in black;
// one line of text, cut with an ellipsis to the box; a 64 x 64 bitmap
// resource at 64 / divisor points square, framed.
void PrintFilledBox(const RECT* points);
void PrintTextInBox(const char* text, const RECT* points, int ignored, int heightPoints);
void PrintBitmapResource(int resourceId, int x, int y, int divisor);
// Ends the job: aborts it with the flag, else ends the document.
void EndPrintJob(int abort);
// The print look (placement) dialog for the image.
void RunPrintLookDialog(ImageDescriptorRecord* image);
// Sends the entries' files by mail; 0, or the mail system's failure.
int SendDocumentsByMail(MediaFile* const* entries, int count);

struct PrintingCalls {
    int (*preparePrintLayout)(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                              int destination) = nullptr;
    int16_t (*printImage)(ImageDescriptorRecord* image, int firstOnPage) = nullptr;
    int16_t (*printThumbnail)(const PrintThumbnailRecord* thumbnail, const RECT* points) = nullptr;
    int16_t (*printImageInLayoutCell)(ImageDescriptorRecord* image, const LayoutCell* cell, int endPage,
                                      int firstOnPage) = nullptr;
    int (*getNextPrintBand)(PrintRequest* request) = nullptr;
    void (*endPrintPage)() = nullptr;
    int (*updatePrintProgress)(int percent) = nullptr;
    void (*printFilledBox)(const RECT* points) = nullptr;
    void (*printTextInBox)(const char* text, const RECT* points, int ignored, int heightPoints) = nullptr;
    void (*printBitmapResource)(int resourceId, int x, int y, int divisor) = nullptr;
    void (*endPrintJob)(int abort) = nullptr;
    void (*runPrintLookDialog)(ImageDescriptorRecord* image) = nullptr;
    int (*sendDocumentsByMail)(MediaFile* const* entries, int count) = nullptr;
};
// Installs the entry points a caller sets; a null member keeps the one
// installed before (each subsystem installs its own). Null takes them all
// away.
void SetPrintingCalls(const PrintingCalls* calls);
