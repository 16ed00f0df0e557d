/*
 * Carries one print job from the layout of a request to the closed printer device.
 * PrepareJobLayout works out the size, gets a DC through OpenPrinterDevice and starts the document
 * with its first page; NextJobBand and EndJobPage step through the pages, and EndJob must come
 * last to release the device, progress window and held windows. One job record, one set of printer
 * figures and one PRINTDLG are shared by all of them, so jobs cannot overlap. The PRINTDLG's
 * device mode and names stand for the current printer, except while a fixed destination has taken
 * their place.
 */
#include "output/PrintJob.h"

#include "formats/codec/CodecFrame.h"
#include "model/ImagingAppServices.h"
#include "output/PrintDialogs.h"
#include "imaging/image/ImageDescriptor.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Locale.h"
#include "platform/win/Memory.h"
#include "platform/win/Printing.h"
#include "platform/win/Profile.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

PrintJobRecord g_job;
// What the running job found of the engine windows when it took them.
EngineWindowsHold g_jobHold;
// Tells whether g_jobHold is valid, so that EndJob releases only a hold this job really took.
bool g_jobHolding = false;
PrinterInformation g_info;
PRINTDLG g_printDialog;
bool g_printDialogReady = false;
// Set once a printer was found by default or picked. While it is false, OpenPrinterDevice and
// PrepareJobLayout fetch the default printer before they rely on the record.
bool g_printerChosen = false;
// Jobs the printer took this run.
int g_jobsTaken = 0;
std::string g_outputFile;

// What a fixed destination (fax, filing) puts aside while it runs.
struct SavedPrinter {
    // While this is true the two handles below belong to this record and not to the PRINTDLG;
    // while it is false there is nothing to give back.
    bool active = false;
    HGLOBAL devMode = nullptr;
    HGLOBAL devNames = nullptr;
    PrinterInformation info;
    bool chosen = false;
};
SavedPrinter g_saved;

// Relative slack for the size checks, so that a print scaled to exactly the page does not raise a
// warning through floating-point rounding.
constexpr double kSizeTolerance = 1e-6;
constexpr int16_t kStatusPrintNotStarted = -7005;

// An image without a resolution counts as 72 dpi, which also keeps the divisions by it valid: 720
// pixels then measure 10 inches.
double ResolutionOf(uint16_t dpi) { return dpi == 0 ? 72.0 : static_cast<double>(dpi); }

// How many copy cells of `cell` pixels go along a page side: at least one.
int CellsAlong(int side, double cell) { return std::max(1, cell > 0 ? static_cast<int>(side / cell) : 1); }

void ReadPrinterCaps(HDC dc)
{
    PrinterInformation& info = g_info;
    info.banding = 0;
    // Colour depth may be split over planes: 4 planes of 1 bit count as 4 bits per pixel.
    info.bitsPerPixel = static_cast<int16_t>(GetDeviceCaps(dc, BITSPIXEL) * std::max(1, GetDeviceCaps(dc, PLANES)));
    // At least 1, because the page size in inches is divided by it below.
    info.dpiX = static_cast<int16_t>(std::max(1, GetDeviceCaps(dc, LOGPIXELSX)));
    info.dpiY = static_cast<int16_t>(std::max(1, GetDeviceCaps(dc, LOGPIXELSY)));
    const int colors = GetDeviceCaps(dc, NUMCOLORS);
    // GetDeviceCaps answers -1 for devices deeper than 8 bits per pixel. That, and any count too
    // large for 16 bits, becomes 32767, so that tests such as colors <= 8 see a device of many
    // colours.
    info.colors = static_cast<int16_t>(colors < 0 || colors > 32767 ? 32767 : colors);
    info.pageWidth = static_cast<int16_t>(std::clamp(GetDeviceCaps(dc, HORZRES), 0, 32767));
    info.pageHeight = static_cast<int16_t>(std::clamp(GetDeviceCaps(dc, VERTRES), 0, 32767));
    // Worked out from the clamped pixel counts, so inches and pixels agree: 4800 pixels at 600 dpi
    // are 8.0 inches.
    info.pageWidthInches = static_cast<double>(info.pageWidth) / info.dpiX;
    info.pageHeightInches = static_cast<double>(info.pageHeight) / info.dpiY;
    info.dibToDevice = (GetDeviceCaps(dc, RASTERCAPS) & RC_DIBTODEV) != 0;
}

// The default printer without a dialog; false when none can be had.
bool FetchDefaultPrinter()
{
    PRINTDLG& pd = GetPrintDialogRecord();
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    // PD_RETURNDEFAULT shows no dialog but fails unless both handles are null, which is why the
    // old blocks are freed first.
    pd.hDevMode = pd.hDevNames = nullptr;
    pd.hDC = nullptr;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    if (!PrintDlg(&pd))
        return false;
    if (pd.hDC != nullptr) {
        ReadPrinterCaps(pd.hDC);
        DeleteDC(pd.hDC);
        pd.hDC = nullptr;
    }
    g_printerChosen = true;
    return true;
}

void SetDevModeOrientation(bool landscape)
{
    PRINTDLG& pd = GetPrintDialogRecord();
    if (pd.hDevMode == nullptr)
        return;
    auto* mode = static_cast<DEVMODE*>(GlobalLock(pd.hDevMode));
    if (mode == nullptr)
        return;
    // The driver heeds only the members flagged in dmFields; without this bit the orientation
    // would be ignored.
    mode->dmFields |= DM_ORIENTATION;
    mode->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    GlobalUnlock(pd.hDevMode);
}

// The DC of the names and mode held by the Print dialog record.
HDC CreateCurrentPrinterDC()
{
    PRINTDLG& pd = GetPrintDialogRecord();
    if (pd.hDevNames == nullptr)
        return nullptr;
    const auto* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
    if (names == nullptr)
        return nullptr;
    // The block begins with offsets, counted from its start, to three null-terminated strings. The
    // strings are copied out before the unlock, after which the pointer must not be used.
    DEVNAMES offsets;
    std::memcpy(&offsets, names, sizeof offsets);
    const std::string driver = names + offsets.wDriverOffset;
    const std::string device = names + offsets.wDeviceOffset;
    const std::string port = names + offsets.wOutputOffset;
    GlobalUnlock(pd.hDevNames);
    // Without a device mode CreateDC gets null and uses the driver's default settings.
    const DEVMODE* mode = pd.hDevMode != nullptr ? static_cast<const DEVMODE*>(GlobalLock(pd.hDevMode)) : nullptr;
    HDC dc = CreateDC(driver.c_str(), device.c_str(), port.c_str(), mode);
    if (mode != nullptr)
        GlobalUnlock(pd.hDevMode);
    return dc;
}

struct SettingsPrinter {
    std::string name, driver, port;
};
SettingsPrinter g_settingsPrinter;

// The printer a print-to command line ("/pt file printer driver port")
// names while its document prints; no name otherwise.
SettingsPrinter CommandLinePrinter()
{
    const CWinApp* app = AfxGetApp();
    const CCommandLineInfo* info = app != nullptr ? app->m_pCmdInfo : nullptr;
    // An empty name is the sign for no printer, and OpenPrinterDevice tests for just that.
    if (info == nullptr || info->m_nShellCommand != CCommandLineInfo::FilePrintTo)
        return {};
    return SettingsPrinter{info->m_strPrinterName.c_str(), info->m_strDriverName.c_str(),
                           info->m_strPortName.c_str()};
}

// A DC on a printer named by the settings or the command line, with that
// printer's own device mode (turned for the layout when one was chosen);
// null when it names none or the printer is not there.
HDC CreateNamedPrinterDC(const SettingsPrinter& p, bool layoutChosen, bool landscape)
{
    if (p.name.empty())
        return nullptr;
    HANDLE printer = nullptr;
    if (!OpenPrinter(p.name.c_str(), &printer, nullptr) || printer == nullptr)
        return nullptr;
    HDC dc = nullptr;
    // Size 0 asks how large the device mode is. Drivers append private data to DEVMODE, so the
    // structure's own size may be too small.
    const LONG size = DocumentProperties(nullptr, printer, p.name.c_str(), nullptr, nullptr, 0);
    if (size > 0) {
        std::vector<uint8_t> buffer(std::max<size_t>(static_cast<size_t>(size), sizeof(DEVMODE)));
        auto* mode = reinterpret_cast<DEVMODE*>(buffer.data());
        if (DocumentProperties(nullptr, printer, p.name.c_str(), mode, nullptr, DM_OUT_BUFFER) >= 0) {
            if (layoutChosen) {
                mode->dmFields |= DM_ORIENTATION;
                mode->dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
            }
            // Passes the mode through the driver once more, so that it can merge the new
            // orientation with its private data and correct what it does not support.
            if (DocumentProperties(nullptr, printer, p.name.c_str(), mode, mode, DM_IN_BUFFER | DM_OUT_BUFFER) >= 0)
                dc = CreateDC(p.driver.c_str(), p.name.c_str(), p.port.c_str(), mode);
        }
    }
    ClosePrinter(printer);
    return dc;
}

// Puts the current printer aside and holds a fixed destination's device
// mode and names instead; false without memory.
bool HoldFixedDestination(int destination)
{
    PRINTDLG& pd = GetPrintDialogRecord();
    HGLOBAL mode = GlobalAlloc(GHND, sizeof(DEVMODE));
    HGLOBAL names = GlobalAlloc(GHND, 264);
    auto* dm = mode != nullptr ? static_cast<DEVMODE*>(GlobalLock(mode)) : nullptr;
    auto* dn = names != nullptr ? static_cast<char*>(GlobalLock(names)) : nullptr;
    // All or nothing: whatever was obtained is unlocked and freed, and the current printer is
    // still untouched at this point.
    if (dm == nullptr || dn == nullptr) {
        if (dm != nullptr)
            GlobalUnlock(mode);
        if (dn != nullptr)
            GlobalUnlock(names);
        if (mode != nullptr)
            GlobalFree(mode);
        if (names != nullptr)
            GlobalFree(names);
        return false;
    }
    const char* device = destination == kPrintToFax ? "WinFax" : "PaperMaster File Cabinet";
    char entry[65] = {};
    GetProfileString("devices", device, "", entry, sizeof entry);
    std::string text = entry;
    // The entry has the form driver,port: "drv,LPT1:" gives driver "drv" and port "LPT1:". Without
    // a comma the whole text is the driver and the port stays empty.
    const size_t comma = text.find(',');
    const std::string driver = text.substr(0, comma);
    const std::string port = comma == std::string::npos ? std::string() : text.substr(comma + 1);

    dm->dmSize = sizeof(DEVMODE);
    dm->dmSpecVersion = DM_SPECVERSION;
    std::snprintf(dm->dmDeviceName, sizeof dm->dmDeviceName, "%s", device);
    if (destination == kPrintToFilingCabinet) {
        dm->dmFields |= DM_PRINTQUALITY;
        dm->dmPrintQuality = -3;
    }
    // Driver, device and port, the first at offset 8, each cut to fit.
    size_t at = 8;
    WORD offsets[3] = {};
    const std::string parts[3] = {driver, device, port};
    for (int i = 0; i < 3; ++i) {
        offsets[i] = static_cast<WORD>(at);
        // Keeps one byte for the null of this string and of each one still to come. The driver may
        // take 264 - 8 - 3 = 253 bytes; the other two would then start at 262 and 263, still
        // inside the block. GHND memory is zeroed, so the nulls are there already.
        const size_t room = 264 - at - static_cast<size_t>(3 - i);
        const size_t length = std::min(parts[i].size(), room);
        std::memcpy(dn + at, parts[i].data(), length);
        at += length + 1;
    }
    // Four 16-bit words, which fill the 8 bytes left free in front of the strings.
    DEVNAMES header{offsets[0], offsets[1], offsets[2], 0};
    std::memcpy(dn, &header, sizeof header);
    GlobalUnlock(mode);
    GlobalUnlock(names);

    // Nothing can fail from here on. The user's handles move to g_saved, and the record takes
    // ownership of the new ones.
    g_saved.active = true;
    g_saved.devMode = pd.hDevMode;
    g_saved.devNames = pd.hDevNames;
    g_saved.info = g_info;
    g_saved.chosen = g_printerChosen;
    pd.hDevMode = mode;
    pd.hDevNames = names;
    // Black and white figures to go on with; OpenPrinterDevice replaces them with the device's own
    // once it has a DC.
    g_info.bitsPerPixel = 1;
    g_info.colors = 2;
    g_info.dpiX = destination == kPrintToFax ? 204 : 200;
    g_info.dpiY = destination == kPrintToFax ? 196 : 200;
    return true;
}

// Frees the fixed destination's records and gives the user's printer back.
void RestoreFixedDestination()
{
    if (!g_saved.active)
        return;
    PRINTDLG& pd = GetPrintDialogRecord();
    // Frees what the record holds now, not the blocks first allocated, since a print dialog may
    // have replaced them in the meantime.
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    pd.hDevMode = g_saved.devMode;
    pd.hDevNames = g_saved.devNames;
    g_info = g_saved.info;
    g_printerChosen = g_saved.chosen;
    // Clears the active mark, so a second call does nothing. This matters because CloseDevice,
    // EndJob and ForgetCurrentPrinter all call here without checking.
    g_saved = SavedPrinter{};
}

// Closes the device before anything was started.
void CloseDevice()
{
    if (g_job.dc != nullptr)
        DeleteDC(g_job.dc);
    g_job.dc = nullptr;
    RestoreFixedDestination();
}

bool IsMetric()
{
    char measure[8] = {};
    GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    // Windows gives "0" for metric and "1" for U.S. measure. If the call fails the buffer stays
    // empty and inches are used.
    return std::strcmp(measure, "0") == 0;
}

// 21044 with the largest size the image fills at its send resolution.
bool ConfirmResolution(double widest, double tallest)
{
    const bool metric = IsMetric();
    if (metric) {
        // The sizes arrive in inches: 8.0 is shown as 20.32 centimetres.
        widest *= 2.54;
        tallest *= 2.54;
    }
    const std::string format = LoadResourceText(kStringPrintResolutionLow);
    const std::string unit = LoadResourceText(metric ? kStringUnitCentimetres : kStringUnitInches, 32);
    char text[1024];
    // The resource text must take two floating-point numbers and then a string, in this order.
    std::snprintf(text, sizeof text, format.c_str(), widest, tallest, unit.c_str());
    return AfxMessageBox(text, MB_OKCANCEL) == IDOK;
}

int StartPrintPage()
{
    const int started = StartPage(g_job.dc);
    if (started <= 0) {
        ReportErrorCode(kStatusPrintNotStarted, 0);
        return started == SP_USERABORT || started == SP_APPABORT ? kStatusAlreadyReported : -1;
    }
    // The whole page is a single band, and this marks it as handed out: the next call of
    // NextJobBand finds it set and answers that no band is left.
    g_job.bandCurrent = 1;
    g_job.request.bandRect = ShortRect(0, 0, g_info.pageWidth, g_info.pageHeight);
    g_job.progressBase = 0;
    g_job.progressSpan = 90;
    g_job.progressShown = 0;
    return 1;
}

bool StartPrintDocument()
{
    PrintJobRecord& job = g_job;
    const char* given = job.request.documentName.Text();
    const std::string name = given == nullptr || given[0] == '\0' ? std::string(GetApplicationName()) : given;
    DOCINFO info{};
    info.cbSize = sizeof info;
    info.lpszDocName = name.c_str();
    // A null output prints to the DC's own port; a path sends the job to that file instead.
    info.lpszOutput = g_outputFile.empty() ? nullptr : g_outputFile.c_str();
    // Shrinking drops surplus rows and columns; the default mode of a DC would combine their bits
    // and darken the picture.
    SetStretchBltMode(job.dc, COLORONCOLOR);
    const int started = StartDoc(job.dc, &info);
    if (started <= 0) {
        // Cancel in the file printer's Save As dialog is the user's choice,
        // not a failure: the print ends without a word.
        if (started != SP_USERABORT)
            ReportErrorCode(kStatusPrintNotStarted, 0);
        return false;
    }
    if (SetAbortProc(job.dc, PrintAbortProc) <= 0) {
        AbortDoc(job.dc);
        ReportErrorCode(kStatusPrintNotStarted, 0);
        return false;
    }
    // The record outlives its job, so a cancel left from the last one would make PrintAbortProc
    // stop this one at once.
    job.cancelled = 0;
    job.failed = 0;
    UpdateProgress(kProgressBegin, 0);
    BeginProgress(GetProgressDepth(), kStringPrinting);
    job.progressOpen = 1;
    g_jobHold = HoldEngineWindows();
    g_jobHolding = true;
    return true;
}

} // namespace

PrintJobRecord& GetPrintJob() { return g_job; }

const PrinterInformation& GetPrinterInformation() { return g_info; }

PRINTDLG& GetPrintDialogRecord()
{
    // PrintDlg checks the structure size, so it has to be set before the first use.
    // ForgetCurrentPrinter resets the record in the same way.
    if (!g_printDialogReady) {
        g_printDialog = PRINTDLG{};
        g_printDialog.lStructSize = PRINTDLG_CLASSIC_SIZE;
        g_printDialogReady = true;
    }
    return g_printDialog;
}

void vl::output::SetPrintOutputFile(const std::string& path) { g_outputFile = path; }

void vl::output::SetSettingsPrinter(const std::string& name, const std::string& driver, const std::string& port)
{
    g_settingsPrinter = SettingsPrinter{name, driver, port};
}

int vl::output::PrintJobsTaken() { return g_jobsTaken; }

void vl::output::ForgetCurrentPrinter()
{
    // Must come first: it moves a printer that was put aside back into the record, where its
    // handles are freed with the rest instead of being lost.
    RestoreFixedDestination();
    PRINTDLG& pd = GetPrintDialogRecord();
    if (pd.hDevMode != nullptr)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames != nullptr)
        GlobalFree(pd.hDevNames);
    pd = PRINTDLG{};
    pd.lStructSize = PRINTDLG_CLASSIC_SIZE;
    g_printerChosen = false;
    g_info = PrinterInformation{};
    g_job = PrintJobRecord{};
}

// Takes ownership of the DC and deletes it. With null the printer still counts as chosen, but
// g_info keeps its earlier figures until a job opens the device.
void AdoptChosenPrinter(HDC dc)
{
    g_printerChosen = true;
    if (dc == nullptr)
        return;
    ReadPrinterCaps(dc);
    DeleteDC(dc);
}

// Sets the depth and resolution at which image data is sent. Printers with few colours get fewer
// pixels than they have dots, because shades must be built from groups of dots. A one-bit black
// and white printer gets 8-bit data at a quarter of its resolution: 600 dpi gives 150, 300 dpi
// gives 75. Up to 8 colours otherwise means half, more colours the full figure, and 150 is the
// ceiling in every case.
void SetPrinterResolutionDefaults(PrintRequest* request, const PrinterInformation& printer)
{
    request->printerDpiX = printer.dpiX;
    request->printerDpiY = printer.dpiY;
    request->pageWidthPixels = printer.pageWidth;
    request->pageHeightPixels = printer.pageHeight;
    request->printerBitsPerPixel = printer.bitsPerPixel;
    request->textIntoImage = 0;
    int16_t depth = 24;
    int send = printer.dpiX;
    if (printer.bitsPerPixel <= 1) {
        depth = printer.colors <= 2 ? 8 : 24;
        send = printer.colors <= 2 ? printer.dpiX / 4 : printer.dpiX / 2;
    } else if (printer.colors <= 2) {
        depth = 8;
        send = printer.dpiX / 2;
    } else if (printer.colors <= 8) {
        send = printer.dpiX / 2;
    }
    send = std::min(send, 150);
    request->sendDepth = depth;
    // Both directions follow the horizontal resolution: a black and white one-bit printer of 204
    // by 196 dpi gets 204 / 4 = 51 in each.
    request->sendDpiX = request->sendDpiY = static_cast<int16_t>(send);
}

// Gets the job its DC and returns 0, or 1 when a dialog was cancelled or the product's dialog did
// not succeed, or -1 for other failures. On 1 and -1 no DC is kept and a fixed destination has
// been given back, so the caller has nothing to close. PrepareJobLayout shows a message for -1
// only.
int OpenPrinterDevice(PrintRequest* request, int kind, int destination)
{
    PrintJobRecord& job = g_job;
    PRINTDLG& pd = GetPrintDialogRecord();
    job.destination = destination;
    job.dc = nullptr;
    const bool fixed = destination == kPrintToFax || destination == kPrintToFilingCabinet;
    if (fixed) {
        if (!HoldFixedDestination(destination))
            return -1;
    } else if (!g_printerChosen && !FetchDefaultPrinter()) {
        return -1;
    }
    if (job.layoutChosen)
        SetDevModeOrientation(job.landscape != 0);
    // The value that stands unless the product's Print dialog changes it.
    request->resolutionMode = 3;

    HDC dc = nullptr;
    // A print-to command line prints on the printer it names; settings
    // that name no printer leave the current one to print on, without a
    // dialog: printing at once works before anyone named one.
    const SettingsPrinter commandLine = CommandLinePrinter();
    const bool atOnce = destination == kPrintToCurrentPrinter || destination == kPrintToSettingsPrinter;
    const bool settingsPrinter = destination == kPrintToSettingsPrinter && !g_settingsPrinter.name.empty();
    // The command line's printer wins over the one in the settings. Neither is looked at when a
    // dialog is to be shown or the destination is fixed.
    if (atOnce && !commandLine.name.empty()) {
        dc = CreateNamedPrinterDC(commandLine, job.layoutChosen != 0, job.landscape != 0);
    } else if (settingsPrinter) {
        dc = CreateNamedPrinterDC(g_settingsPrinter, job.layoutChosen != 0, job.landscape != 0);
    } else if (destination == kPrintToCurrentPrinter || destination == kPrintToSettingsPrinter) {
        // A printer can count as chosen while the handles are gone, for instance after a dialog's
        // retry freed them and the user then cancelled. A newly fetched device mode lacks the
        // orientation set above, hence the second call below.
        if ((pd.hDevMode == nullptr || pd.hDevNames == nullptr) && !FetchDefaultPrinter())
            return -1;
        if (job.layoutChosen)
            SetDevModeOrientation(job.landscape != 0);
        dc = CreateCurrentPrinterDC();
    } else {
        pd.hwndOwner = GetEngineOwnerWindow();
        pd.hDC = nullptr;
        pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIES | PD_HIDEPRINTTOFILE | PD_RETURNDC;
        pd.nFromPage = pd.nToPage = pd.nMinPage = pd.nMaxPage = 1;
        pd.nCopies = 1;
        // The product dialog's hook shows this number, so it has to be in the request before the
        // dialog opens.
        request->copiesPerPage = job.copyCells;
        ImagingAppServices* services = GetAppServices();
        if (services != nullptr && services->HasOwnPrintDialog(kind)) {
            // Images and photo pages have the product's own Print dialog; a
            // failure there has been reported already.
            if (services->RunProductPrintDialog(kind, request, &pd) != 1) {
                if (fixed)
                    RestoreFixedDestination();
                return 1;
            }
        } else {
            pd.Flags |= PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK;
            pd.lpfnPrintHook = PrintSetupHookProc;
            pd.lpfnSetupHook = PrintSetupHookProc;
            const EngineWindowsHold hold = HoldEngineWindows();
            const BOOL chosen = PrintDlg(&pd);
            ReleaseEngineWindows(hold);
            if (!chosen) {
                // An extended error of 0 means the user cancelled, which should not be told as a
                // failure.
                const bool cancelled = CommDlgExtendedError() == 0;
                if (fixed)
                    RestoreFixedDestination();
                return cancelled ? 1 : -1;
            }
        }
        dc = pd.hDC;
        pd.hDC = nullptr;
    }
    if (dc == nullptr) {
        if (fixed)
            RestoreFixedDestination();
        return -1;
    }
    job.dc = dc;
    // The dialog may have led to another printer or paper, so the earlier figures no longer count.
    ReadPrinterCaps(dc);
    // With a fixed destination the user's own mark lies in g_saved and comes back with the
    // restore.
    if (!fixed)
        g_printerChosen = true;
    SetPrinterResolutionDefaults(request, g_info);
    request->copiesPerPage = job.copyCells;
    // The request switches the rows' colour transform for printing, where
    // one is available.
    if (IsColorTransformAvailable())
        SetColorTransformOn(request->colorMatch != 0 ? 1 : 0);
    return 0;
}

// Picks the orientation that holds more copies, each given a quarter inch of extra room both ways;
// a tie stays portrait. A 4 by 6 inch print at 300 dpi needs a cell of 1275 by 1875 pixels. On a
// page of 2400 by 3150 that makes 1 copy in portrait but 2 side by side in landscape, so landscape
// wins with 1 row and 2 columns.
void ComputeCopiesPerPage()
{
    PrintJobRecord& job = g_job;
    const double cellW = (job.printWidth + 0.25) * g_info.dpiX;
    const double cellH = (job.printHeight + 0.25) * g_info.dpiY;
    // Sides are taken by length, so the result does not depend on how the printer's page is turned
    // at the moment.
    const int longer = std::max(g_info.pageWidth, g_info.pageHeight);
    const int shorter = std::min(g_info.pageWidth, g_info.pageHeight);
    const int portraitRows = CellsAlong(longer, cellH), portraitColumns = CellsAlong(shorter, cellW);
    const int landscapeRows = CellsAlong(shorter, cellH), landscapeColumns = CellsAlong(longer, cellW);
    const bool landscape = landscapeRows * landscapeColumns > portraitRows * portraitColumns;
    job.landscape = landscape ? 1 : 0;
    job.rows = static_cast<int16_t>(landscape ? landscapeRows : portraitRows);
    job.columns = static_cast<int16_t>(landscape ? landscapeColumns : portraitColumns);
    job.copyCells = static_cast<int16_t>(job.rows * job.columns);
    // The cells share out the whole page and may exceed the size needed: in the example above they
    // are 3150 / 2 = 1575 wide and 2400 high. CellsAlong gives at least 1, so the division is
    // valid.
    job.cellWidth = (landscape ? longer : shorter) / job.columns;
    job.cellHeight = (landscape ? shorter : longer) / job.rows;
}

namespace {

// The copies' grid on the page of the printer the job has opened. The grid
// was worked out on the printer current before, and the Print dialog may
// have gone to another printer, with other paper: the grid of the old paper
// put copies off the new one. The page keeps the orientation it was opened
// with; on the same printer the grid is the one worked out before.
void LayCopiesOnOpenedPage()
{
    PrintJobRecord& job = g_job;
    const double cellW = (job.printWidth + 0.25) * g_info.dpiX;
    const double cellH = (job.printHeight + 0.25) * g_info.dpiY;
    job.columns = static_cast<int16_t>(CellsAlong(g_info.pageWidth, cellW));
    job.rows = static_cast<int16_t>(CellsAlong(g_info.pageHeight, cellH));
    job.copyCells = static_cast<int16_t>(job.rows * job.columns);
    job.cellWidth = g_info.pageWidth / job.columns;
    job.cellHeight = g_info.pageHeight / job.rows;
    job.landscape = g_info.pageWidth > g_info.pageHeight ? 1 : 0;
}

} // namespace

// Cells count from 0, left to right and then down. With 2 columns and cells 1575 pixels wide, cell
// 3 is in column 1 of row 1 and starts 1575 pixels from the left.
void GetCopyCellRect(int cell, RECT* rect)
{
    const PrintJobRecord& job = g_job;
    // Keeps the division valid when no grid has been laid yet.
    const int columns = std::max<int>(1, job.columns);
    const int column = cell % columns, row = cell / columns;
    rect->left = column * job.cellWidth;
    rect->top = row * job.cellHeight;
    rect->right = rect->left + job.cellWidth;
    rect->bottom = rect->top + job.cellHeight;
}

// Returns 1 with the document and its first page started, or 0 after a cancel or failure, when
// everything opened here is closed again. Print sizes are in inches. The orientation is settled
// before the device opens, because it goes into the device mode; whatever depends on the real page
// has to wait until after that.
int PrepareJobLayout(PrintRequest* request, int kind, const void* unread, ImageDescriptorRecord* image,
                     int destination)
{
    (void)unread;
    PrintJobRecord& job = g_job;
    // Clears what the last job left in the shared record; OpenPrinterDevice would otherwise turn
    // the page for an old layout.
    job.layoutChosen = 0;
    job.landscape = 0;
    job.request.fitToPage = 0;
    job.request.fixedSize = 0;
    double imageWidth = 0, imageHeight = 0;
    if (image != nullptr) {
        imageWidth = image->width / ResolutionOf(image->xResolution);
        imageHeight = image->height / ResolutionOf(image->yResolution);
    }
    job.printWidth = imageWidth;
    job.printHeight = imageHeight;

    if (request->fixedSize && image != nullptr && imageWidth > 0 && imageHeight > 0) {
        double width = request->printWidth, height = request->printHeight;
        // Turns the wanted size to match the image, then fits the image inside without distorting
        // it. A 6 by 4 inch image asked for at 5 by 7 gets a box of 7 by 5; the scale is the
        // smaller of 7/6 and 5/4, and the print measures 7 by 4.67.
        const bool imageLandscape = imageHeight < imageWidth;
        if ((imageLandscape && height > width) || (!imageLandscape && width > height))
            std::swap(width, height);
        const double scale = std::min(width / imageWidth, height / imageHeight);
        job.printWidth = imageWidth * scale;
        job.printHeight = imageHeight * scale;
        job.layoutChosen = 1;
        job.landscape = job.printHeight < job.printWidth;
    }
    if (request->fitToPage) {
        job.layoutChosen = 1;
        job.landscape = image != nullptr && image->width > image->height;
        // A single image fitted to the page leaves no room for a grid of copies, so fitting wins
        // when both are asked for.
        request->fillPage = 0;
    }
    job.copyCells = job.rows = job.columns = 1;
    if (request->fillPage && image != nullptr) {
        // The grid needs the pixels of a real page. Before any printer is chosen they are read
        // from the default one, turned to the layout's orientation.
        if (!g_printerChosen && FetchDefaultPrinter()) {
            SetDevModeOrientation(job.landscape != 0);
            HDC probe = CreateCurrentPrinterDC();
            if (probe != nullptr) {
                ReadPrinterCaps(probe);
                DeleteDC(probe);
            }
        }
        ComputeCopiesPerPage();
        job.layoutChosen = 1;
    }

    const int opened = OpenPrinterDevice(request, kind, destination);
    // A cancel ends quietly here; other results that are not 0 bring a message.
    if (opened == 1)
        return 0;
    if (opened != 0) {
        AfxMessageBox(LoadResourceText(kStringPrintNotStarted).c_str(), MB_OK);
        return 0;
    }
    // OpenPrinterDevice has put the old grid's count into the request, so it is set again from the
    // new grid.
    if (request->fillPage && image != nullptr) {
        LayCopiesOnOpenedPage();
        request->copiesPerPage = job.copyCells;
    }
    request->printKind = kind == kPrintKindPhotoPage ? 2 : 1;
    if (image != nullptr) {
        // Only a photo page in a mode other than 0 keeps the resolution worked out for the
        // printer. Everything else is sent at the image's own resolution.
        if (kind == kPrintKindPhotoPage && request->resolutionMode != 0) {
            request->photoSendDpi = request->sendDpiX;
            request->photoSendTail = 0;
        } else {
            request->sendDpiX = static_cast<int16_t>(ResolutionOf(image->xResolution));
            request->sendDpiY = static_cast<int16_t>(ResolutionOf(image->yResolution));
        }
        if (request->fixedSize) {
            // The area in pixels shrinks from the page to the print: 7 inches at 600 dpi are 4200
            // pixels.
            request->pageWidthPixels = static_cast<int16_t>(g_info.dpiX * job.printWidth);
            request->pageHeightPixels = static_cast<int16_t>(g_info.dpiY * job.printHeight);
        }
    } else {
        // Without an image there is nothing to measure, so the job takes up the whole page.
        job.printWidth = g_info.pageWidthInches;
        job.printHeight = g_info.pageHeightInches;
    }
    if (request->fitToPage && image != nullptr && job.printWidth > 0 && job.printHeight > 0) {
        // The side with the smaller scale sets the size. A 6 by 4 inch image on a page of 10.5 by
        // 8 could grow 2 times in height but only 1.75 times in width, so it prints at 10.5 by 7.
        const double scale = g_info.pageHeightInches / job.printHeight;
        const double aspect = job.printHeight / job.printWidth;
        if (g_info.pageWidthInches / job.printWidth < scale) {
            job.printWidth = g_info.pageWidthInches;
            job.printHeight = job.printWidth * aspect;
        } else {
            job.printHeight = g_info.pageHeightInches;
            job.printWidth = job.printHeight / aspect;
        }
    }
    if (kind == kPrintKindImage && image != nullptr) {
        // The largest size that still has a pixel for each dot sent: 1500 pixels at 150 dpi reach
        // 10 inches. For this kind the send resolution is the image's own by now, so the question
        // comes up only when the print is enlarged.
        const double widest = image->width / std::max(1.0, static_cast<double>(request->sendDpiX));
        const double tallest = image->height / std::max(1.0, static_cast<double>(request->sendDpiY));
        if ((job.printWidth > widest * (1 + kSizeTolerance) || job.printHeight > tallest * (1 + kSizeTolerance)) &&
            !ConfirmResolution(widest, tallest)) {
            // No document has been started yet, so closing the device is enough and EndJob is not
            // needed.
            CloseDevice();
            return 0;
        }
    }
    if (image != nullptr &&
        (job.printWidth > g_info.pageWidthInches * (1 + kSizeTolerance) ||
         job.printHeight > g_info.pageHeightInches * (1 + kSizeTolerance)) &&
        AfxMessageBox(LoadResourceText(kStringPrintTooLarge).c_str(), MB_OKCANCEL) != IDOK) {
        CloseDevice();
        return 0;
    }

    const double printWidth = job.printWidth, printHeight = job.printHeight;
    job.request = *request;
    job.printWidth = printWidth;
    job.printHeight = printHeight;
    if (!StartPrintDocument()) {
        EndJob(1);
        return 0;
    }
    if (StartPrintPage() <= 0) {
        EndJob(1);
        return 0;
    }
    // A point is 1/72 inch: at 600 dpi one point is about 8.33 device pixels.
    job.pointsToDeviceX = g_info.dpiX / 72.0;
    job.pointsToDeviceY = g_info.dpiY / 72.0;
    const double longer = std::max(g_info.pageWidthInches, g_info.pageHeightInches);
    // On small paper these two kinds are scaled down as if the longer side were 7 inches. A longer
    // side of 3.5 inches gives a factor of 0.5, so a 600 dpi printer is treated as one of 300 and
    // the layout comes out at half size.
    if ((kind == kPrintKindContactSheet || kind == kPrintKindSlideShow) && longer < 7.0) {
        const double factor = longer / 7.0;
        job.pointsToDeviceX *= factor;
        job.pointsToDeviceY *= factor;
        job.request.printerDpiX = static_cast<int16_t>(job.request.printerDpiX * factor);
        job.request.printerDpiY = static_cast<int16_t>(job.request.printerDpiY * factor);
    }
    const DynString name = request->documentName;
    *request = job.request;
    request->documentName = name;
    return 1;
}

// Returns 1 with a band to draw, 0 when the page's single band has been handed out, and -1 or
// kStatusAlreadyReported when no page can be started. PrepareJobLayout has started the first page
// already, so this starts one only after EndJobPage has closed the page before.
int NextJobBand(PrintRequest* request)
{
    PrintJobRecord& job = g_job;
    if (job.dc == nullptr)
        return -1;
    int result;
    if (!job.bandCurrent) {
        const int started = StartPage(job.dc);
        if (started <= 0) {
            ReportErrorCode(kStatusPrintNotStarted, 0);
            if (started == SP_USERABORT || started == SP_APPABORT || job.cancelled) {
                job.cancelled = 1;
                result = kStatusAlreadyReported;
            } else {
                job.failed = 1;
                result = -1;
            }
            // An empty rectangle leaves the caller nothing to draw on a page that did not start.
            job.request.bandRect = ShortRect();
        } else {
            job.bandCurrent = 1;
            job.request.bandRect = ShortRect(0, 0, g_info.pageWidth, g_info.pageHeight);
            job.progressBase = 0;
            job.progressSpan = 90;
            job.progressShown = 0;
            result = 1;
        }
    } else {
        job.request.bandRect = ShortRect();
        result = 0;
    }
    if (request != nullptr)
        request->bandRect = job.request.bandRect;
    return result;
}

void EndJobPage()
{
    PrintJobRecord& job = g_job;
    // Only a page that was started is ended, so an extra call does no harm.
    if (job.dc != nullptr && job.bandCurrent) {
        // EndPage also fails once the job is cancelled; that is not counted as a failure of its
        // own.
        if (EndPage(job.dc) <= 0 && !job.cancelled)
            job.failed = 1;
    }
    job.bandCurrent = 0;
    job.request.bandRect = ShortRect();
}

// Returns 0 once the job is cancelled, the sign for the caller to stop drawing. The mark stays
// set, so later calls answer 0 without touching the progress window.
int UpdateJobProgress(int percent)
{
    PrintJobRecord& job = g_job;
    if (job.cancelled)
        return 0;
    if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(std::clamp(percent, 0, 100))) ==
            kStatusAlreadyReported ||
        IsProgressCancelled()) {
        job.cancelled = 1;
        return 0;
    }
    return 1;
}

// GDI calls this while it prints, and FALSE makes it stop the job. SP_OUTOFDISK is passed over
// because space may become free while the spooler waits.
BOOL PrintAbortProc(HDC, int error)
{
    PrintJobRecord& job = g_job;
    if (error < 0 && error != SP_OUTOFDISK)
        job.cancelled = 1;
    // Pumping messages is what lets a click on Cancel get through while GDI is busy. It is done
    // only while the job's progress window is open.
    if (!job.cancelled && job.progressOpen && PumpProgressMessages() != 0)
        job.cancelled = 1;
    if (IsProgressCancelled())
        job.cancelled = 1;
    return job.cancelled ? FALSE : TRUE;
}

// Only marks the job, which makes EndJob abort the document instead of finishing it. The DC and
// windows stay open until then.
void FailPrintJob(int16_t status)
{
    if (status != kStatusAlreadyReported)
        ReportErrorCode(status, 0);
    g_job.failed = 1;
}

// Ends the job from whatever stage it reached, since each step checks whether there is something
// to undo. The document is aborted when the caller asks for it or the job was cancelled or failed.
// The DC is deleted only after EndDoc or AbortDoc has used it.
void EndJob(int abort)
{
    PrintJobRecord& job = g_job;
    // A finished job that was not taken (the queue refuses jobs, the file
    // cannot be written) prints nothing: the user is told once the progress
    // window is gone.
    bool refused = false;
    if (job.dc != nullptr) {
        if (abort || job.cancelled || job.failed)
            AbortDoc(job.dc);
        else if (EndDoc(job.dc) <= 0)
            refused = true;
        else
            ++g_jobsTaken;
    }
    if (job.progressOpen) {
        EndProgressTitle();
        UpdateProgress(kProgressEnd, 0);
        job.progressOpen = 0;
    }
    // The windows go back as the job found them: a sheet printed from a
    // dialog leaves that dialog's hold in place.
    if (g_jobHolding) {
        g_jobHolding = false;
        ReleaseEngineWindows(g_jobHold);
    }
    if (job.dc != nullptr)
        DeleteDC(job.dc);
    // With a null DC, NextJobBand answers -1 and a second EndJob leaves the device alone.
    job.dc = nullptr;
    job.bandCurrent = 0;
    RestoreFixedDestination();
    if (refused) {
        job.failed = 1;
        ReportErrorCode(kStatusPrintNotStarted, 0);
    }
}

// Null when no job has a device open. The job keeps ownership, so callers draw on the DC but must
// not delete it.
HDC GetPrinterDC() { return g_job.dc; }

// Empty once the page has ended or its band has been used up.
void GetPrintBandRect(ShortRect* band) { *band = g_job.request.bandRect; }
