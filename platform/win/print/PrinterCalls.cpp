// Printer handles, device modes and device capabilities over the printer list.
#include "platform/win/Printing.h"

#include "platform/win/Dialogs.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace {

// Holds a copy of the printer as it was when opened; later changes to the list do not reach an
// open handle.
struct PrinterHandle {
    vl::platform::PrinterDevice printer;
};

std::set<PrinterHandle*>& Handles()
{
    static std::set<PrinterHandle*> handles;
    return handles;
}

// Compares the pointer with the open handles without reading through it, so null, closed or
// foreign handles just give null.
PrinterHandle* HandleOf(HANDLE h)
{
    auto* p = static_cast<PrinterHandle*>(h);
    return Handles().count(p) != 0 ? p : nullptr;
}

// The fields of `in` that it sets and that make sense, over `mode`.
void Merge(DEVMODE& mode, const DEVMODE& in, const vl::platform::PrinterDevice& printer)
{
    if ((in.dmFields & DM_ORIENTATION) && (in.dmOrientation == DMORIENT_PORTRAIT || in.dmOrientation == DMORIENT_LANDSCAPE))
        mode.dmOrientation = in.dmOrientation;
    // Sides are tenths of a millimetre, so 10 mm to 2 m. Valid sides win over a paper code;
    // without a code the size is marked 256, the user-defined paper of Windows. Sides out of range
    // fall back to the code, if one is set.
    if ((in.dmFields & DM_PAPERWIDTH) && (in.dmFields & DM_PAPERLENGTH) && in.dmPaperWidth >= 100 &&
        in.dmPaperLength >= 100 && in.dmPaperWidth <= 20000 && in.dmPaperLength <= 20000) {
        mode.dmPaperWidth = in.dmPaperWidth;
        mode.dmPaperLength = in.dmPaperLength;
        mode.dmPaperSize = (in.dmFields & DM_PAPERSIZE) ? in.dmPaperSize : SHORT{256};
    } else if (in.dmFields & DM_PAPERSIZE) {
        struct Known {
            SHORT code, width, length;
        };
        // Letter is 215.9 by 279.4 mm. A code not listed here leaves the paper as it was.
        for (const Known& k : {Known{DMPAPER_LETTER, 2159, 2794}, Known{DMPAPER_LEGAL, 2159, 3556}, Known{DMPAPER_A4, 2100, 2970}})
            if (k.code == in.dmPaperSize) {
                mode.dmPaperSize = k.code;
                mode.dmPaperWidth = k.width;
                mode.dmPaperLength = k.length;
            }
    }
    // Asking for 500 copies where the printer allows 99 gives 99; zero or less keeps the default.
    if ((in.dmFields & DM_COPIES) && in.dmCopies > 0)
        mode.dmCopies = static_cast<SHORT>(std::min<int>(in.dmCopies, printer.maxCopies));
    // Windows uses negative values for draft to high quality rather than dpi; those are passed
    // over. 4800 dpi becomes 2400.
    if ((in.dmFields & DM_PRINTQUALITY) && in.dmPrintQuality > 0)
        mode.dmPrintQuality = static_cast<SHORT>(std::clamp<int>(in.dmPrintQuality, 72, 2400));
    if ((in.dmFields & DM_YRESOLUTION) && in.dmYResolution > 0)
        mode.dmYResolution = static_cast<SHORT>(std::clamp<int>(in.dmYResolution, 72, 2400));
    if ((in.dmFields & DM_COLOR) && (in.dmColor == DMCOLOR_COLOR || in.dmColor == DMCOLOR_MONOCHROME))
        mode.dmColor = printer.color ? in.dmColor : DMCOLOR_MONOCHROME;
    if (in.dmFields & DM_COLLATE)
        mode.dmCollate = in.dmCollate != 0 ? 1 : 0;
}

} // namespace

BOOL OpenPrinter(LPCSTR name, HANDLE* printer, PRINTER_DEFAULTS*)
{
    if (printer == nullptr)
        return FALSE;
    *printer = nullptr;
    vl::platform::PrinterDevice device;
    if (name == nullptr || !vl::platform::FindPrinterDevice(name, &device))
        return FALSE;
    // Owned by the caller until ClosePrinter, which frees it.
    auto* handle = new PrinterHandle{device};
    Handles().insert(handle);
    *printer = handle;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer)
{
    PrinterHandle* handle = HandleOf(printer);
    if (handle == nullptr)
        return FALSE;
    // Taken out of the set before it is freed, so closing the same handle twice answers FALSE.
    Handles().erase(handle);
    delete handle;
    return TRUE;
}

LONG DocumentProperties(HWND, HANDLE printer, LPCSTR deviceName, DEVMODE* out, const DEVMODE* in, DWORD mode)
{
    vl::platform::PrinterDevice device;
    // An open handle wins over the name, which is looked up only without one.
    if (PrinterHandle* handle = HandleOf(printer))
        device = handle->printer;
    else if (deviceName == nullptr || !vl::platform::FindPrinterDevice(deviceName, &device))
        return -1;
    // Mode 0 asks for the size of the buffer to provide. No call here shows a dialog.
    if (mode == 0)
        return static_cast<LONG>(sizeof(DEVMODE));
    if (!(mode & DM_OUT_BUFFER))
        return IDOK;
    if (out == nullptr)
        return -1;
    // Built apart from `out` and copied at the end, so a caller may pass the same DEVMODE as input
    // and output.
    DEVMODE answer = vl::platform::DefaultDevMode(device);
    if ((mode & DM_IN_BUFFER) && in != nullptr)
        Merge(answer, *in, device);
    *out = answer;
    return IDOK;
}

int DeviceCapabilities(LPCSTR device, LPCSTR, WORD capability, LPSTR, const DEVMODE*)
{
    vl::platform::PrinterDevice printer;
    if (device == nullptr || !vl::platform::FindPrinterDevice(device, &printer))
        return -1;
    switch (capability) {
    case DC_COPIES: return printer.maxCopies;
    // The degrees by which portrait is turned to give landscape.
    case DC_ORIENTATION: return 90;
    default: return -1;
    }
}
