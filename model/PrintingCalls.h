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

class MediaFile;
struct ImageDescriptorRecord;

// One print job's request, built by its caller with every field cleared.
struct PrintRequest {
    int16_t printerDpiX = 0; // filled by the engine
    int16_t printerDpiY = 0;
    int16_t sendDpiX = 0; // resolution at which image pixels are prepared for the printer
    int16_t sendDpiY = 0;
    int16_t sendDepth = 0;
    int32_t textIntoImage = 0;
    int32_t fitToPage = 0;
    int32_t resolutionMode = 3; // 0 when the document's own resolution was asked for
    int32_t printKind = 1;
    DynString documentName;

    PrintRequest() = default;
    PrintRequest(const PrintRequest&) = default;
    PrintRequest& operator=(const PrintRequest&) = default;
};

// Prepares the job: kind 1 a picture; the destination 0 the Print dialog.
// 0 when the user cancelled (or no engine is installed).
int PreparePrintLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                       int destination);
// Prints the image on the current job; 0, or a negative status.
int16_t PrintImage(ImageDescriptorRecord* image, int mode);
// Ends the job: aborts it with the flag, else ends the document.
void EndPrintJob(int abort);
// The print look (placement) dialog for the image.
void RunPrintLookDialog(ImageDescriptorRecord* image);
// Sends the entries' files by mail; 0, or the mail system's failure.
int SendDocumentsByMail(MediaFile* const* entries, int count);

struct PrintingCalls {
    int (*preparePrintLayout)(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                              int destination) = nullptr;
    int16_t (*printImage)(ImageDescriptorRecord* image, int mode) = nullptr;
    void (*endPrintJob)(int abort) = nullptr;
    void (*runPrintLookDialog)(ImageDescriptorRecord* image) = nullptr;
    int (*sendDocumentsByMail)(MediaFile* const* entries, int count) = nullptr;
};
// Installs the entry points; null (or a null member) leaves them inactive.
void SetPrintingCalls(const PrintingCalls* calls);
