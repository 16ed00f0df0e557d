// Printing: the printers are the CUPS queues (libcups is loaded on first use,
// so a machine without it still runs) and the file printer, which is always
// there. A printer DC draws on a 24-bit page raster at the printer's
// resolution (at most 300 dpi), paper and orientation; every GDI call works on
// it as on a memory DC. Each finished page goes into the job's spool file as
// one Flate-compressed RGB image of a PDF page; EndDoc hands the file to CUPS
// (through libcups, never a command line) or writes it to the output name.
// PASSTHROUGH escapes make the job a PostScript job of those bytes instead.
//
// The abort procedure is asked when a page starts, while a page is encoded
// and before the job is sent; once it answers FALSE the job is cancelled:
// nothing is sent and the job calls fail with SP_APPABORT.
#pragma once

#include "platform/win/CommonDialogs.h"
#include "platform/win/Surface.h"
#include "platform/win/WinTypes.h"

#include <string>

// ---- Documents and pages ------------------------------------------------------------
struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName; // the job's title; null: "Untitled"
    LPCSTR lpszOutput;  // a file the job is written to instead of the printer
    LPCSTR lpszDatatype;
    DWORD fwType;
};

constexpr int SP_NOTREPORTED = 0x4000;
constexpr int SP_ERROR = -1;
constexpr int SP_APPABORT = -2;
constexpr int SP_USERABORT = -3;
constexpr int SP_OUTOFDISK = -4;
constexpr int SP_OUTOFMEMORY = -5;

using ABORTPROC = BOOL (*)(HDC dc, int error);

int StartDoc(HDC dc, const DOCINFO* info); // a job id > 0, or an SP_ value
int EndDoc(HDC dc);                        // > 0 once the job is sent or written
int AbortDoc(HDC dc);                      // > 0; nothing is sent
int StartPage(HDC dc);                     // > 0: a white page to draw on
int EndPage(HDC dc);                       // > 0: the page is in the spool file
int SetAbortProc(HDC dc, ABORTPROC proc);  // > 0, or SP_ERROR for a DC that does not print

// ---- The older escape path ------------------------------------------------------------
constexpr int NEWFRAME = 1;
constexpr int ABORTDOC = 2;
constexpr int NEXTBAND = 3;
constexpr int QUERYESCSUPPORT = 8;
constexpr int SETABORTPROC = 9;
constexpr int STARTDOC = 10;
constexpr int ENDDOC = 11;
constexpr int GETPHYSPAGESIZE = 12;
constexpr int GETPRINTINGOFFSET = 13;
constexpr int PASSTHROUGH = 19;

// STARTDOC: `in` holds the document name (countIn bytes). NEXTBAND: `out`
// receives a RECT, the whole page when a page starts and an empty one when
// the page just ended. PASSTHROUGH: `in` holds a 16-bit byte count and the
// bytes (countIn in all). SETABORTPROC: `in` is the ABORTPROC. ENDDOC and
// ABORTDOC end the job. QUERYESCSUPPORT: `in` holds an int escape number.
// Answers > 0 on success, 0 for an unsupported escape, < 0 on failure.
int Escape(HDC dc, int escape, int countIn, LPCSTR in, LPVOID out);

// ---- Printers -----------------------------------------------------------------------
struct PRINTER_DEFAULTS {
    LPSTR pDatatype;
    DEVMODE* pDevMode;
    DWORD DesiredAccess;
};

BOOL OpenPrinter(LPCSTR name, HANDLE* printer, PRINTER_DEFAULTS* defaults);
BOOL ClosePrinter(HANDLE printer);

constexpr DWORD DM_UPDATE = 1;
constexpr DWORD DM_COPY = 2;
constexpr DWORD DM_PROMPT = 4;
constexpr DWORD DM_MODIFY = 8;
constexpr DWORD DM_OUT_BUFFER = DM_COPY;
constexpr DWORD DM_IN_PROMPT = DM_PROMPT;
constexpr DWORD DM_IN_BUFFER = DM_MODIFY;

// Without DM_OUT_BUFFER: the size of the device mode. With it: the
// printer's device mode, changed by the fields `in` sets when DM_IN_BUFFER is
// given, is written to `out`; IDOK, or a negative value on failure.
LONG DocumentProperties(HWND owner, HANDLE printer, LPCSTR deviceName, DEVMODE* out, const DEVMODE* in, DWORD mode);

constexpr WORD DC_FIELDS = 1;
constexpr WORD DC_PAPERS = 2;
constexpr WORD DC_PAPERSIZE = 3;
constexpr WORD DC_MINEXTENT = 4;
constexpr WORD DC_MAXEXTENT = 5;
constexpr WORD DC_ORIENTATION = 17;
constexpr WORD DC_COPIES = 18;
// DC_COPIES: the most copies the printer makes of a job; DC_ORIENTATION: 90.
// -1 for an unknown printer or question.
int DeviceCapabilities(LPCSTR device, LPCSTR port, WORD capability, LPSTR output, const DEVMODE* mode);

namespace vl::platform {

// Always true: the file printer is a default when CUPS names none. It asks
// nothing of CUPS, so it may be called while the program starts.
bool HasDefaultPrinterDevice();

// Forgets the printers, so that the next question asks CUPS again (also
// after SetPrinterDevices fixed the list).
void ReloadPrinterDevices();

// Whether the layer has tried to load libcups yet.
bool CupsLibraryLoaded();

// The printer of a device name: a listed printer, or one that WIN.INI
// [devices] maps the name to ("driver,port": the port, else the driver,
// names a listed printer). False when neither holds.
bool FindPrinterDevice(const std::string& name, PrinterDevice* printer);

// The device mode a printer starts with.
DEVMODE DefaultDevMode(const PrinterDevice& printer);

// What a print test watches: every job call of printer DCs in order
// ("StartDoc <title>", "StartPage", "EndPage", "EndDoc", "AbortDoc",
// "Cancelled", "Passthrough <count>", "Sent <queue>", "Written <path>") and
// each finished page raster (24-bit, top-down) with its resolution.
class PrintRecorder {
public:
    virtual ~PrintRecorder() = default;
    virtual void Call(const std::string& call) { (void)call; }
    virtual void Page(const Surface& page, int dpiX, int dpiY) { (void)page, (void)dpiX, (void)dpiY; }
};
// Null stops recording.
void SetPrintRecorder(PrintRecorder* recorder);

// The largest raster resolution of a page and its size bound: a page raster
// holds at most kMaxPagePixels pixels (the resolution is lowered for larger
// paper).
constexpr int kMaxRasterDpi = 300;
constexpr long long kMaxPagePixels = 36LL * 1000 * 1000;

} // namespace vl::platform
