// The print engine's job layer: it chooses and opens the printer device
// (the current printer, the Print dialog, the fixed fax and filing
// destinations or the printer named in the settings), lays the job out on
// the page (actual size, fixed size, fit to page or as many copies as fit),
// starts the document and its pages, reports progress, honours Cancel and
// ends or aborts the job. Only one job runs at a time; its state is one
// global record.
//
//   PrintRequest request;
//   if (PreparePrintLayout(&request, kPrintKindImage, nullptr, image, 0)) {
//       PrintImage(image, 1);          // or own drawing between bands
//       EndPrintJob(0);
//   }
#pragma once

#include <cstdint>
#include <string>

#include "model/PrintingCalls.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;

// Print kinds.
constexpr int kPrintKindImage = 1;
constexpr int kPrintKindPhotoPage = 5;
constexpr int kPrintKindContactSheet = 6;
constexpr int kPrintKindSlideShow = 7;

// Destinations.
constexpr int kPrintToCurrentPrinter = 1;
constexpr int kPrintToFax = 2;
constexpr int kPrintToFilingCabinet = 3;
constexpr int kPrintToSettingsPrinter = 4;

// Strings of the resource library.
constexpr UINT kStringPrinting = 5002;
constexpr UINT kStringFaxing = 5005;
constexpr UINT kStringPrintNotStarted = 7005;
constexpr UINT kStringPrintResolutionLow = 21044;
constexpr UINT kStringPrintTooLarge = 21045;
constexpr UINT kStringUnitInches = 3103;
constexpr UINT kStringUnitCentimetres = 3104;

// What the opened printer tells of itself.
struct PrinterInformation {
    int32_t banding = 0; // always clear: the driver's band escape is never used
    int16_t bitsPerPixel = 0;
    int16_t dpiX = 0;
    int16_t dpiY = 0;
    int16_t colors = 0; // a negative count is taken as 32767
    int16_t pageWidth = 0;
    int16_t pageHeight = 0;
    double pageWidthInches = 0;
    double pageHeightInches = 0;
    int32_t dibToDevice = 0; // the driver accepts DIBs
};

// The strip hooks a scan-and-print job installs: each gets a strip's device
// rectangle; a non-zero answer of the first cancels the job.
using PrintStripHook = int (*)(const RECT* strip);
struct PrintStripHooks {
    PrintStripHook beforeStrip = nullptr;
    PrintStripHook afterStrip = nullptr;
    // The image fills while it prints (its rows arrive from a scanner as
    // the strips ask for them): it always goes direct, never resampled.
    int32_t rowsArrive = 0;
};

// The job record.
struct PrintJobRecord {
    PrintRequest request;
    double printWidth = 0; // inches
    double printHeight = 0;
    double pointsToDeviceX = 1; // device pixels per point
    double pointsToDeviceY = 1;
    int32_t landscape = 0;
    int32_t layoutChosen = 0;
    int16_t copyCells = 1;
    int16_t rows = 1;
    int16_t columns = 1;
    int32_t cellWidth = 0; // device pixels
    int32_t cellHeight = 0;
    int destination = 0;
    int32_t cancelled = 0;
    int32_t failed = 0;
    HDC dc = nullptr;
    PrintStripHooks hooks;
    int16_t progressBase = 0;
    int16_t progressSpan = 90;
    int16_t progressShown = 0;
    int32_t progressOpen = 0;
    int32_t bandCurrent = 0; // a page is started and its band not yet done
    RECT placement{};        // where the image lands, device pixels
    RECT source{};           // the image pixels printed
    int32_t cellMode = 0;
    int32_t mirror = 0;
    int32_t flip = 0;
};
PrintJobRecord& GetPrintJob();
const PrinterInformation& GetPrinterInformation();
// The shared Print dialog record (66 bytes on its first use); its device
// mode and names are the current printer.
PRINTDLG& GetPrintDialogRecord();

// 0 when the device is open and the request holds the printer facts, 1 when
// the user cancelled the Print dialog, -1 without memory for a fixed
// destination's records or when no device could be made.
int OpenPrinterDevice(PrintRequest* request, int kind, int destination);
// Makes the printer of the shared record the current one after Print Setup:
// marks it chosen and reads its capabilities from the DC, which goes.
void AdoptChosenPrinter(HDC dc);
// The request's printer facts and send resolution and depth from the
// printer information.
void SetPrinterResolutionDefaults(PrintRequest* request, const PrinterInformation& printer);

// The job layer's PreparePrintLayout (model/PrintingCalls.h).
int PrepareJobLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                     int destination);
// 1 when a band is ready (a new page: the band is the whole page), 0 when
// the page is complete, -12345 after a user abort, -1 after a driver error.
int NextJobBand(PrintRequest* request);
void EndJobPage();
// 0 once the user has cancelled, else 1.
int UpdateJobProgress(int percent);
// The job layer's EndPrintJob.
void EndJob(int abort);
// Sets the copy grid of the job for its print size; the landscape flag
// follows the grid holding more cells (portrait on a tie).
void ComputeCopiesPerPage();
void GetCopyCellRect(int cell, RECT* rect);
HDC GetPrinterDC();
void GetPrintBandRect(ShortRect* band);
// The job's abort procedure.
BOOL PrintAbortProc(HDC dc, int error);
// A status of a job step, reported once: marks the job failed.
void FailPrintJob(int16_t status);

// Installs the job and page calls in model/PrintingCalls.h.
void InstallPrintingCalls();

namespace vl::output {
// For tests: forgets the current printer, as at the start of a run.
void ForgetCurrentPrinter();
// For tests and benchmarks: jobs are written to this file instead of going
// to the printer (empty: to the printer again).
void SetPrintOutputFile(const std::string& path);
// The printer the application's settings name (destination 4): its queue
// name, driver and port. The application sets it at start.
void SetSettingsPrinter(const std::string& name, const std::string& driver, const std::string& port);
// How many jobs of this run the printer (or the print file) took.
int PrintJobsTaken();
} // namespace vl::output
