// The printers the dialogs offer. The print layer fills the list; the file
// printer, which writes PostScript to a file, is always there.
#include "platform/win/CommonDialogs.h"
#include "platform/win/gdi/Gdi.h"

#include <strings.h>

namespace vl::platform {

namespace {

std::vector<PrinterDevice>& List()
{
    static std::vector<PrinterDevice> printers;
    return printers;
}

std::string& DefaultName()
{
    static std::string name;
    return name;
}

PrinterDcMaker& Maker()
{
    static PrinterDcMaker maker = nullptr;
    return maker;
}

PrinterDevice FilePrinter()
{
    PrinterDevice p;
    p.device = kFilePrinterName;
    p.driver = "PSCRIPT";
    p.port = "FILE:";
    return p;
}

} // namespace

std::vector<PrinterDevice> PrinterDevices()
{
    std::vector<PrinterDevice> out{FilePrinter()};
    for (const PrinterDevice& p : List())
        if (!p.device.empty() && strcasecmp(p.device.c_str(), kFilePrinterName) != 0)
            out.push_back(p);
    return out;
}

void SetPrinterDevices(const std::vector<PrinterDevice>& printers, const std::string& defaultDevice)
{
    List() = printers;
    DefaultName() = defaultDevice;
}

PrinterDevice DefaultPrinterDevice()
{
    for (const PrinterDevice& p : PrinterDevices())
        if (!DefaultName().empty() && strcasecmp(p.device.c_str(), DefaultName().c_str()) == 0)
            return p;
    return FilePrinter();
}

void SetPrinterDcMaker(PrinterDcMaker maker) { Maker() = maker; }

HDC CreatePrinterDC(const PrinterDevice& printer, const DEVMODE* mode, bool informationOnly)
{
    if (Maker() != nullptr)
        return Maker()(printer, mode, informationOnly);
    // A memory DC that answers for the printer: resolution, page in the
    // mode's orientation, depth and what it can take.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return nullptr;
    int dpiX = printer.dpiX;
    int dpiY = printer.dpiY;
    if (mode != nullptr && (mode->dmFields & DM_PRINTQUALITY) && mode->dmPrintQuality > 0)
        dpiX = mode->dmPrintQuality;
    if (mode != nullptr && (mode->dmFields & DM_YRESOLUTION) && mode->dmYResolution > 0)
        dpiY = mode->dmYResolution;
    int widthMm10 = printer.paperWidthMm10;
    int heightMm10 = printer.paperHeightMm10;
    if (mode != nullptr && (mode->dmFields & DM_PAPERWIDTH) && (mode->dmFields & DM_PAPERLENGTH) &&
        mode->dmPaperWidth > 0 && mode->dmPaperLength > 0) {
        widthMm10 = mode->dmPaperWidth;
        heightMm10 = mode->dmPaperLength;
    }
    if (mode != nullptr && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(widthMm10, heightMm10);
    int widthPx = MulDiv(widthMm10, dpiX, 254);
    int heightPx = MulDiv(heightMm10, dpiY, 254);
    const std::pair<int, int> caps[] = {
        {TECHNOLOGY, DT_RASPRINTER},
        {LOGPIXELSX, dpiX},
        {LOGPIXELSY, dpiY},
        {HORZRES, widthPx},
        {VERTRES, heightPx},
        {PHYSICALWIDTH, widthPx},
        {PHYSICALHEIGHT, heightPx},
        {PHYSICALOFFSETX, 0},
        {PHYSICALOFFSETY, 0},
        {HORZSIZE, widthMm10 / 10},
        {VERTSIZE, heightMm10 / 10},
        {BITSPIXEL, printer.bitsPerPixel},
        {PLANES, 1},
        {NUMCOLORS, printer.bitsPerPixel >= 16 ? -1 : (printer.color ? 1 << printer.bitsPerPixel : 2)},
        {RASTERCAPS, RC_BITBLT | RC_DIBTODEV | RC_STRETCHDIB | RC_STRETCHBLT | RC_BITMAP64},
    };
    for (const auto& c : caps)
        SetSurfaceDCDeviceCap(dc, c.first, c.second);
    return dc;
}

} // namespace vl::platform
