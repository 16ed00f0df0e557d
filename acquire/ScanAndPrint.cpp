/*
 * Prints scanned pages while the scan is still running. StartScanAndPrint resets the shared g_scan
 * record, prepares the printer, then opens, configures and enables the scanner; the pages follow
 * later from callbacks. ScanAndPrintWaitLoop takes the images one after another, and printing a
 * strip calls WaitForStripRows, which pulls further blocks from the scanner, so printer and
 * scanner advance in step on one thread. ScanAndPrintFinished ends the print job and puts changed
 * state back, and the failure paths after the printer is ready call it too. The options dialogs
 * edit g_settings, which outlives a job; a job works on its own copy.
 */
#include "acquire/ScanAndPrint.h"

#include "acquire/TwainSession.h"
#include "acquire/TwainTransfer.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/PrintingCalls.h"
#include "output/PrintJob.h"
#include "output/PrintPage.h"
#include "platform/win/Memory.h"
#include "platform/win/Printing.h"
#include "platform/win/Twain.h"
#include "platform/win/Dialogs.h"
#include "output/OutputServices.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "services/Units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// State of one job, replaced as a whole at the next start. It has to outlive StartScanAndPrint
// because the pages are printed from later events, and its counters stay readable once the job is
// over.
struct ScanAndPrintJob {
    ScanAndPrintSettings settings;
    // Copies the printer makes of one page sent, and the step of the loop in PrintDelivered, which
    // would not end with a step of 0.
    int16_t driverCopies = 1;
    // The saved count and field bits mean something only while modeChanged is true.
    SHORT savedCopies = 1;
    DWORD savedFields = 0;
    bool modeChanged = false;
    bool firstPage = true;
    bool failed = false;
    int pages = 0;
    // -1 marks that no strip has been reached yet, since 0 could be a real row count.
    int rowsAtFirstStrip = -1;
    TwainImageSettings savedScanner{};
    bool scannerChanged = false;
};
ScanAndPrintJob g_scan;

// The shared device mode's copy count, which the printer then makes of
// every page; at most what the driver can make.
void SetDriverCopies(int16_t wanted)
{
    PRINTDLG& pd = GetPrintDialogRecord();
    // Without a device mode driverCopies stays 1 and modeChanged stays false, so StartScanAndPrint
    // can try again once the printer is open.
    if (pd.hDevMode == nullptr || pd.hDevNames == nullptr)
        return;
    auto* mode = static_cast<DEVMODE*>(GlobalLock(pd.hDevMode));
    const auto* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
    if (mode != nullptr && names != nullptr) {
        DEVNAMES offsets;
        std::memcpy(&offsets, names, sizeof offsets);
        // DeviceCapabilities gives -1 on failure, which the clamp below turns into a limit of one
        // copy. With 5 copies wanted and a driver that makes 3, driverCopies becomes 3.
        const int most = DeviceCapabilities(names + offsets.wDeviceOffset, names + offsets.wOutputOffset, DC_COPIES,
                                            nullptr, mode);
        g_scan.driverCopies = static_cast<int16_t>(std::clamp<int>(wanted, 1, std::max(1, most)));
        // Both members are saved before they are overwritten, because setting DM_COPIES changes
        // dmFields as well as the count.
        g_scan.savedCopies = mode->dmCopies;
        g_scan.savedFields = mode->dmFields;
        mode->dmCopies = g_scan.driverCopies;
        mode->dmFields |= DM_COPIES;
        g_scan.modeChanged = true;
    }
    if (mode != nullptr)
        GlobalUnlock(pd.hDevMode);
    if (names != nullptr)
        GlobalUnlock(pd.hDevNames);
}

void RestoreDriverCopies()
{
    PRINTDLG& pd = GetPrintDialogRecord();
    // A second call finds modeChanged cleared and leaves the device mode alone.
    if (!g_scan.modeChanged || pd.hDevMode == nullptr)
        return;
    if (auto* mode = static_cast<DEVMODE*>(GlobalLock(pd.hDevMode))) {
        mode->dmCopies = g_scan.savedCopies;
        mode->dmFields = g_scan.savedFields;
        GlobalUnlock(pd.hDevMode);
    }
    g_scan.modeChanged = false;
}

// One delivered image: printed, a page for every batch of the driver's
// copies, at its resolution scaled by 100 / scale. The first page goes
// out while the scanner still delivers: each strip waits for its rows.
bool PrintDelivered(ImageDescriptorRecord* image)
{
    // The resolution sets the printed size: at scale 200 an image of 300 dpi is declared as 150
    // dpi and comes out twice as large. A missing resolution counts as 72. The true values go back
    // into the record at the end, after a failure too.
    const uint16_t savedX = image->xResolution, savedY = image->yResolution;
    const int scale = std::clamp<int>(g_scan.settings.scale, 10, 1000);
    image->xResolution = static_cast<uint16_t>(std::max(1, (savedX != 0 ? savedX : 72) * 100 / scale));
    image->yResolution = static_cast<uint16_t>(std::max(1, (savedY != 0 ? savedY : 72) * 100 / scale));
    bool ok = true;
    // With 6 copies and driverCopies 3 the page is sent twice. Rows that are already in need no
    // second wait.
    for (int printed = 0; ok && printed < g_scan.settings.copies; printed += g_scan.driverCopies) {
        // The failed flag is tested beside the result because the strip hook reports a broken
        // transfer through it.
        ok = PrintImage(image, g_scan.firstPage ? 1 : 0) == 1 && !g_scan.failed;
        g_scan.firstPage = false;
        if (ok)
            ++g_scan.pages;
    }
    image->xResolution = savedX;
    image->yResolution = savedY;
    return ok;
}

// Reads blocks from the scanner until `rows` rows of the image are in (or
// the image is whole); false when the transfer failed.
bool WaitForScannedRows(int rows)
{
    // Progress is checked before reading, so rows that are already in cost no further block, and
    // they count as success even if the transfer has failed since.
    for (;;) {
        TwainTransferProgress progress;
        GetTwainTransferProgress(&progress);
        const int ended = TwainTransferEnded();
        if (ended == 1 || progress.rows >= rows)
            return true;
        if (ended < 0 || ReadTwainMemoryBlock() < 0)
            return false;
    }
}

// Before each strip: the scanner has delivered the rows the strip shows; a
// failed transfer cancels the job.
int WaitForStripRows(const RECT* strip)
{
    // A result of 1 cancels the print and 0 lets the strip go ahead. After one failure later
    // strips are refused without reading from the scanner again.
    if (g_scan.failed)
        return 1;
    const ImageDescriptorRecord* image = GetTwainImage();
    if (image == nullptr || strip == nullptr)
        return 0;
    // During printing yResolution holds the scaled value PrintDelivered put there, which is the
    // one that matches the size on paper.
    const int rows = ScanRowsForStrip(*strip, GetPrintJob().placement.top, image->yResolution,
                                      GetPrinterInformation().dpiY, image->height);
    if (!WaitForScannedRows(rows)) {
        g_scan.failed = true;
        return 1;
    }
    // Recorded once per job, after the wait, so it shows how far the scan was when printing began.
    if (g_scan.rowsAtFirstStrip < 0) {
        TwainTransferProgress progress;
        GetTwainTransferProgress(&progress);
        g_scan.rowsAtFirstStrip = progress.rows;
    }
    return 0;
}

// The wait loop: each pending image printed as its rows arrive.
int ScanAndPrintWaitLoop()
{
    for (;;) {
        int status = BeginTwainMemoryTransfer();
        ImageDescriptorRecord* image = status == 0 ? GetTwainImage() : nullptr;
        // A sharpened print works on a copy of the whole image.
        if (image != nullptr && GetOutputSettings()->printSharpenLevel != 0 && !WaitForScannedRows(image->height))
            g_scan.failed = true;
        // The last wait reads the rows no strip asked for, so that the transfer is complete before
        // it is finished below.
        if (image == nullptr || g_scan.failed || !PrintDelivered(image) || !WaitForScannedRows(image->height)) {
            // A failed transfer stops the scanner and aborts the job.
            g_scan.failed = true;
            // The flag is set before this because ScanAndPrintFinished later decides from it
            // whether to abort the print job.
            AbortTwainTransfers();
            return status != 0 ? status : -2;
        }
        FinishTwainMemoryTransfer();
        FreeTwainImage();
        if (!EndTwainTransfer())
            return 0;
    }
}

// After the scanner closed: the job ends (aborted after a failure) and
// everything changed for it is put back.
void ScanAndPrintFinished()
{
    // A job that printed no page is aborted as well, not closed as a finished document.
    EndPrintJob(g_scan.failed || g_scan.pages == 0 ? 1 : 0);
    RestoreDriverCopies();
    // The scanner's settings as they were (sent while the source is still
    // open; kept as the session's settings in any case).
    if (g_scan.scannerChanged) {
        // TWAIN takes capability settings while a source is open but not enabled, so it is
        // disabled before the old settings are sent.
        if (IsTwainSourceOpen())
            DisableTwainSource();
        SetTwainImageSettings(&g_scan.savedScanner);
        g_scan.scannerChanged = false;
    }
    // Left in place, the hook would make later, unrelated print jobs wait for scanner rows.
    SetPrintStripHooks(nullptr);
    SetTwainTransferCallbacks(nullptr);
}

// ---- The options dialogs -------------------------------------------------------------

ScanAndPrintSettings g_settings;
int32_t g_showOptions = 1;
WindowRef g_optionsRef = kNoWindowRef;

// Each number has an edit and a scroll bar beside it (its id + 1) that
// follow each other.
struct MirroredField {
    int16_t edit;
    int16_t minimum;
    int16_t maximum;
    int16_t ScrollBar() const { return static_cast<int16_t>(edit + 1); }
};
// The order must match the values array in BindOptionsItems, which is paired with this table by
// index.
constexpr MirroredField kMirrored[4] = {
    {kScanCopiesField, 1, 9999}, {kScanScaleField, 10, 1000}, {kScanOffsetXField, -100, 100}, {kScanOffsetYField, -100, 100}};

int32_t ReadField(int16_t id, int32_t fallback)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(g_optionsRef, id));
    return value != nullptr ? *value : fallback;
}

void OnFieldEdited(int16_t code)
{
    if (code != kEditChanged)
        return;
    // The event code does not tell which field changed, so the four pairs are compared in turn.
    for (const MirroredField& f : kMirrored) {
        const int32_t value = ReadField(f.edit, f.minimum);
        // A number still being typed may be out of range: 5 on the way to 50 in the scale field is
        // below 10 and leaves the bar where it is.
        if (value < f.minimum || value > f.maximum)
            continue;
        const auto position = static_cast<int16_t>(value);
        // Scroll bar values are 16-bit and edit values 32-bit, so each side is read and written
        // through its own type. Writing only on a difference lets the echo between the two
        // handlers die out.
        const auto* shown = static_cast<const int16_t*>(GetDialogItemValue(g_optionsRef, f.ScrollBar()));
        if (shown == nullptr || *shown != position)
            SetDialogItemValue(g_optionsRef, f.ScrollBar(), &position);
    }
}

void OnScrolled(int16_t, int16_t)
{
    for (const MirroredField& f : kMirrored) {
        const auto* position = static_cast<const int16_t*>(GetDialogItemValue(g_optionsRef, f.ScrollBar()));
        if (position == nullptr)
            continue;
        const int32_t value = *position;
        if (ReadField(f.edit, value) != value)
            SetDialogItemValue(g_optionsRef, f.edit, &value);
    }
}

void OnOptionsOk()
{
    // The edits can still hold an out-of-range number when OK is pressed, so the values are
    // clamped before they are narrowed to 16 bits.
    g_settings.copies = static_cast<int16_t>(std::clamp<int32_t>(ReadField(kScanCopiesField, 1), 1, 9999));
    g_settings.scale = static_cast<int16_t>(std::clamp<int32_t>(ReadField(kScanScaleField, 100), 10, 1000));
    g_settings.offsetX = static_cast<int16_t>(std::clamp<int32_t>(ReadField(kScanOffsetXField, 0), -100, 100));
    g_settings.offsetY = static_cast<int16_t>(std::clamp<int32_t>(ReadField(kScanOffsetYField, 0), -100, 100));
    // The value of a radio group is the item id of the chosen button.
    const auto* chosen = static_cast<const int16_t*>(GetDialogItemValue(g_optionsRef, kScanPrinterBlackWhite));
    g_settings.printerBlackWhite = chosen != nullptr && *chosen == kScanPrinterBlackWhite ? 1 : 0;
    const auto* show = static_cast<const int32_t*>(GetDialogItemValue(g_optionsRef, kScanShowOptions));
    g_showOptions = show != nullptr && *show != 0 ? 1 : 0;
    CloseDialogRecord(g_optionsRef);
}

// g_settings is written only by OK, so closing here drops the edits.
void OnOptionsCancel() { CloseDialogRecord(g_optionsRef); }

void OnPrinterSetup() { RunPrintSetupDialog(GetDialogWindow(g_optionsRef)); }

void BindOptionsItems()
{
    const WindowRef ref = g_optionsRef;
    BindPushButton(ref, IDOK, OnOptionsOk);
    BindPushButton(ref, IDCANCEL, OnOptionsCancel);
    BindPushButton(ref, kScanPrintSetupButton, OnPrinterSetup);
    const int16_t values[4] = {g_settings.copies, g_settings.scale, g_settings.offsetX, g_settings.offsetY};
    for (int i = 0; i < 4; ++i) {
        const MirroredField& f = kMirrored[i];
        // Callers can write g_settings through GetScanAndPrintSettings, so its values are brought
        // into range before they are shown.
        const auto value = std::clamp(values[i], f.minimum, f.maximum);
        BindEditInteger(ref, f.edit, f.minimum, f.maximum, value, 1, 0, kUnitNone, kUnitNone, OnFieldEdited, 0);
        BindScrollBar(ref, f.ScrollBar(), f.minimum, f.maximum, value, 1, 10, OnScrolled);
    }
    BindRadioGroup(ref, 0, kScanPrinterBlackWhite, kScanSendResolution,
                   g_settings.printerBlackWhite ? kScanPrinterBlackWhite : kScanSendResolution, nullptr);
    BindCheckBox(ref, kScanShowOptions, g_showOptions, nullptr);
}

int RunOptionsDialog(int16_t templateId)
{
    return RunKitDialog(&g_optionsRef, templateId, BindOptionsItems);
}

} // namespace

ScanAndPrintSettings& GetScanAndPrintSettings() { return g_settings; }

int32_t& ScanAndPrintOptionsShown() { return g_showOptions; }

int RunScanAndPrintSettingsDialog() { return RunOptionsDialog(kScanAndPrintSettingsTemplate); }

int RunScanAndPrint(const char* sourceName)
{
    if (g_showOptions) {
        if (RunOptionsDialog(kScanAndPrintTemplate) != IDOK)
            return 0;
        return StartScanAndPrint(g_settings, sourceName);
    }
    DisableEngineWindows();
    const int started = StartScanAndPrint(g_settings, sourceName);
    EnableEngineWindows();
    return started;
}

int ScanAndPrintPagesPrinted() { return g_scan.pages; }

int ScanAndPrintRowsAtFirstStrip() { return g_scan.rowsAtFirstStrip; }

// With the placement's top at 100, a strip bottom of 1300, a 300 dpi image and a 600 dpi printer,
// 1200 * 300 / 600 gives 600 rows. A bottom of 1301 gives 600.5, taken up to 601, so a partly
// shown row is waited for. A strip ending above the placement needs 0 rows, and an unknown
// resolution asks for the whole image.
int ScanRowsForStrip(const RECT& strip, int placementTop, int imageDpiY, int printerDpiY, int imageHeight)
{
    if (printerDpiY <= 0 || imageDpiY <= 0)
        return imageHeight;
    const double rows = std::ceil(static_cast<double>(strip.bottom - placementTop) * imageDpiY / printerDpiY);
    return std::clamp(static_cast<int>(rows), 0, std::max(imageHeight, 0));
}

int StartScanAndPrint(const ScanAndPrintSettings& settings, const char* sourceName)
{
    g_scan = ScanAndPrintJob{};
    g_scan.settings = settings;
    g_scan.settings.copies = std::clamp<int16_t>(settings.copies, 1, 9999);

    // The printer first: its resolution and depth decide the scan.
    PrintRequest request;
    // Tried before the layout is prepared, so that a device mode that already exists carries the
    // count when the printer is opened.
    SetDriverCopies(g_scan.settings.copies);
    if (PreparePrintLayout(&request, kPrintKindImage, nullptr, nullptr, kPrintToCurrentPrinter) == 0) {
        RestoreDriverCopies();
        return 0;
    }
    // Calling it again after a success would save the changed count as if it were the original.
    if (!g_scan.modeChanged) {
        // The device mode exists now that the printer is open.
        SetDriverCopies(g_scan.settings.copies);
    }
    PrintStripHooks hooks;
    hooks.beforeStrip = WaitForStripRows;
    hooks.rowsArrive = 1;
    SetPrintStripHooks(&hooks);

    // The steps depend on each other in this order. If one fails, scannerChanged is still false,
    // so the cleanup sends no settings to the scanner.
    if (!OpenTwainSourceManager() || (sourceName != nullptr && !SelectTwainSource(sourceName, 0)) ||
        !OpenTwainSource()) {
        CloseTwainSourceManager();
        ScanAndPrintFinished();
        return 0;
    }
    // Mode 0 hands out the settings the session keeps without asking the scanner; contrast and
    // brightness are carried over from them.
    QueryTwainImageSettings(&g_scan.savedScanner, 0);
    TwainImageSettings scan = g_scan.savedScanner;
    if (settings.printerBlackWhite) {
        scan.pixelType = TWPT_BW;
        scan.xResolution = request.printerDpiX;
        scan.yResolution = request.printerDpiY;
    } else {
        scan.pixelType = request.sendDepth == 24 ? TWPT_RGB : TWPT_GRAY;
        scan.xResolution = request.sendDpiX;
        scan.yResolution = request.sendDpiY;
    }
    // The offsets move the scanned area (hundredths of an inch) from where
    // the acquisition would scan: the page-sized area when the options set
    // one, which enabling then must not set again over the moved one.
    TwainAcquireOptions options;
    GetTwainAcquireOptions(&options);
    const TwainAcquireOptions heldOptions = options;
    // MoveTwainScanArea shifts the area the source holds at that moment, so the page-sized area
    // has to be set first.
    if (options.setScanArea != 0 && (settings.offsetX != 0 || settings.offsetY != 0)) {
        SetTwainScanArea();
        options.setScanArea = 0;
        SetTwainAcquireOptions(&options);
    }
    MoveTwainScanArea(settings.offsetX, settings.offsetY);
    TwainTransferCallbacks callbacks;
    callbacks.waitLoop = ScanAndPrintWaitLoop;
    callbacks.completion = ScanAndPrintFinished;
    // Set before the call because SetTwainImageSettings can fail halfway, with some values already
    // sent.
    g_scan.scannerChanged = true;
    if (SetTwainImageSettings(&scan) != 0 ||
        SetTwainCapability(ICAP_XFERMECH, TWTY_UINT16, MSG_SET, TWSX_MEMORY) != TWRC_SUCCESS) {
        SetTwainAcquireOptions(&heldOptions);
        // With the session closed first, ScanAndPrintFinished merely stores the saved settings and
        // aborts the empty print job.
        CloseTwainSession();
        ScanAndPrintFinished();
        return 0;
    }
    SetTwainTransferCallbacks(&callbacks);
    const int enabled = EnableTwainSource();
    // EnableTwainSource has read the options by now, so the user's own are put back whether or not
    // it succeeded.
    SetTwainAcquireOptions(&heldOptions);
    if (!enabled) {
        CloseTwainSession();
        ScanAndPrintFinished();
        return 0;
    }
    return 1;
}
