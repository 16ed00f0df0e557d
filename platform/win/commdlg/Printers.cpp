// The printers the dialogs offer: the file printer, always there and the
// default when CUPS names none, then the CUPS queues, asked for the first
// time a printer is wanted (never while the program starts). Tests may fix
// the list instead.
#include "platform/win/CommonDialogs.h"
#include "platform/win/Printing.h"
#include "platform/win/Profile.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/print/Cups.h"
#include "platform/win/print/PrintJobs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace vl::platform {

namespace {

// Keeps one cached printer list for the process and turns an entry of it into a DEVMODE, a page
// geometry and finally a printer DC. Lookups by name or for the default go through PrinterDevices,
// which puts the file printer in front of what KnownList returns; KnownList fills the cache
// whenever its known flag is down. A caller hands the PrinterDevice found, with an optional
// DEVMODE, to CreatePrinterDC, which takes size and resolution from GeometryOf. The list and the
// DC maker are the shared state.
struct PrinterList {
    bool known = false; // false: ask CUPS at the next question
    bool fixed = false; // set by SetPrinterDevices
    std::vector<PrinterDevice> printers;
    std::string defaultName;
};

PrinterList& List()
{
    static PrinterList list;
    return list;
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

PrinterList& KnownList()
{
    PrinterList& list = List();
    if (!list.known) {
        // Raised before CUPS is asked, so an answer without queues is kept as well and not asked
        // for again until a refresh or reload lowers the flag.
        list.known = true;
        list.printers.clear();
        list.defaultName.clear();
        std::vector<print::QueueFacts> queues;
        print::ListQueues(&queues);
        for (const print::QueueFacts& q : queues) {
            list.printers.push_back(print::PrinterOfQueue(q));
            // If several queues are marked, the last one wins.
            if (q.isDefault)
                list.defaultName = q.name;
        }
    }
    return list;
}

int Clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }

} // namespace

std::vector<PrinterDevice> PrinterDevices()
{
    std::vector<PrinterDevice> out{FilePrinter()};
    // A queue that bears the file printer's name, in any letter case, is left out so that the name
    // stands for one printer.
    for (const PrinterDevice& p : KnownList().printers)
        if (!p.device.empty() && strcasecmp(p.device.c_str(), kFilePrinterName) != 0)
            out.push_back(p);
    return out;
}

// Setting known together with fixed keeps KnownList from asking CUPS; RefreshPrinterList respects
// this, ReloadPrinterDevices ends it.
void SetPrinterDevices(const std::vector<PrinterDevice>& printers, const std::string& defaultDevice)
{
    PrinterList& list = List();
    list.known = true;
    list.fixed = true;
    list.printers = printers;
    list.defaultName = defaultDevice;
}

void ReloadPrinterDevices()
{
    PrinterList& list = List();
    list.known = false;
    list.fixed = false;
}

// Holds because DefaultPrinterDevice falls back to the file printer.
bool HasDefaultPrinterDevice() { return true; }

bool CupsLibraryLoaded() { return print::CupsTried(); }

// A default name that is empty or not in the list gives the file printer.
PrinterDevice DefaultPrinterDevice()
{
    const std::string name = KnownList().defaultName;
    for (const PrinterDevice& p : PrinterDevices())
        if (!name.empty() && strcasecmp(p.device.c_str(), name.c_str()) == 0)
            return p;
    return FilePrinter();
}

// Tries the name as a listed printer, then as a WIN.INI alias; *printer is written only when the
// result is true.
bool FindPrinterDevice(const std::string& name, PrinterDevice* printer)
{
    if (name.empty())
        return false;
    std::vector<PrinterDevice> printers = PrinterDevices();
    auto find = [&printers](const std::string& wanted) -> const PrinterDevice* {
        for (const PrinterDevice& p : printers)
            if (!wanted.empty() && strcasecmp(p.device.c_str(), wanted.c_str()) == 0)
                return &p;
        return nullptr;
    };
    if (const PrinterDevice* p = find(name)) {
        *printer = *p;
        return true;
    }
    // WIN.INI [devices] "name=driver,port": a destination of another name
    // that prints on a listed printer.
    char entry[260] = {};
    GetProfileString("devices", name.c_str(), "", entry, sizeof entry);
    std::string text = entry;
    size_t comma = text.find(',');
    // Without a comma find gives npos, so the whole text becomes the driver and the port stays
    // empty.
    std::string driver = text.substr(0, comma);
    std::string port = comma == std::string::npos ? std::string() : text.substr(comma + 1);
    auto trim = [](std::string s) {
        // A string of blanks is emptied here; the next search then gives npos, and npos + 1 wraps
        // to 0, a valid position in an empty string.
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t") + 1);
        return s;
    };
    // The port is tried before the driver: "PSCRIPT,Laser1" finds Laser1 if that is listed. A
    // missing entry leaves both empty, which find refuses.
    const PrinterDevice* target = find(trim(port));
    if (target == nullptr)
        target = find(trim(driver));
    if (target == nullptr)
        return false;
    *printer = *target;
    // The alias keeps its own name; the rest of the data is the target's.
    printer->device = name;
    return true;
}

DEVMODE DefaultDevMode(const PrinterDevice& printer)
{
    DEVMODE mode{};
    // The structure is zeroed, so stopping one short of the array leaves a terminator even when a
    // long name is cut.
    std::strncpy(mode.dmDeviceName, printer.device.c_str(), CCHDEVICENAME - 1);
    mode.dmSpecVersion = DM_SPECVERSION;
    mode.dmSize = sizeof(DEVMODE);
    mode.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE | DM_COPIES |
                    DM_PRINTQUALITY | DM_COLOR | DM_YRESOLUTION | DM_COLLATE;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    mode.dmPaperSize = printer.paperSize;
    mode.dmPaperWidth = static_cast<SHORT>(printer.paperWidthMm10);
    mode.dmPaperLength = static_cast<SHORT>(printer.paperHeightMm10);
    mode.dmScale = 100;
    mode.dmCopies = 1;
    mode.dmPrintQuality = static_cast<SHORT>(printer.dpiX);
    mode.dmYResolution = static_cast<SHORT>(printer.dpiY);
    mode.dmColor = printer.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    return mode;
}

void SetPrinterDcMaker(PrinterDcMaker maker) { Maker() = maker; }

namespace print {

void RefreshPrinterList()
{
    if (!List().fixed)
        List().known = false;
}

// Starts from the printer's values and lets the mode override those whose dmFields bit is set and
// whose value is usable; a null mode overrides nothing. Lengths are tenths of a millimetre, 254 to
// the inch: 2100 by 2970 at 300 dpi gives 2480 by 3508 pixels.
PageGeometry GeometryOf(const PrinterDevice& printer, const DEVMODE* mode)
{
    PageGeometry g;
    int dpiX = printer.dpiX;
    int dpiY = printer.dpiY;
    if (mode != nullptr && (mode->dmFields & DM_PRINTQUALITY) && mode->dmPrintQuality > 0)
        dpiX = mode->dmPrintQuality;
    if (mode != nullptr && (mode->dmFields & DM_YRESOLUTION) && mode->dmYResolution > 0)
        dpiY = mode->dmYResolution;
    // The raster is at most 300 dpi, whatever the printer does.
    dpiX = Clamp(dpiX, 72, kMaxRasterDpi);
    dpiY = Clamp(dpiY, 72, kMaxRasterDpi);
    int widthMm10 = printer.paperWidthMm10;
    int heightMm10 = printer.paperHeightMm10;
    // Width and length count only as a pair, since one alone would mix two papers.
    if (mode != nullptr && (mode->dmFields & DM_PAPERWIDTH) && (mode->dmFields & DM_PAPERLENGTH) &&
        mode->dmPaperWidth > 0 && mode->dmPaperLength > 0) {
        widthMm10 = mode->dmPaperWidth;
        heightMm10 = mode->dmPaperLength;
    }
    widthMm10 = Clamp(widthMm10, 100, 20000);
    heightMm10 = Clamp(heightMm10, 100, 20000);
    // Taken before the landscape swap, so the medium is chosen by the unturned sheet.
    g.media = MediaOfPaper(widthMm10, heightMm10);
    g.landscape = mode != nullptr && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
    if (g.landscape)
        std::swap(widthMm10, heightMm10);
    // Large paper gets a lower resolution, so that one page raster stays
    // within its bound.
    double pixels = static_cast<double>(widthMm10) * dpiX / 254.0 * (static_cast<double>(heightMm10) * dpiY / 254.0);
    if (pixels > static_cast<double>(kMaxPagePixels)) {
        // The square root spreads the cut over both directions: a page of four times the bound
        // gets 0.5, and 300 dpi becomes 150. The result may fall below the earlier floor of 72.
        double factor = std::sqrt(static_cast<double>(kMaxPagePixels) / pixels);
        dpiX = std::max(1, static_cast<int>(dpiX * factor));
        dpiY = std::max(1, static_cast<int>(dpiY * factor));
    }
    g.dpiX = dpiX;
    g.dpiY = dpiY;
    g.widthMm10 = widthMm10;
    g.heightMm10 = heightMm10;
    g.widthPx = std::max(1, MulDiv(widthMm10, dpiX, 254));
    g.heightPx = std::max(1, MulDiv(heightMm10, dpiY, 254));
    g.copies = 1;
    if (mode != nullptr && (mode->dmFields & DM_COPIES) && mode->dmCopies > 0)
        g.copies = Clamp(mode->dmCopies, 1, printer.maxCopies);
    g.collate = mode != nullptr && (mode->dmFields & DM_COLLATE) && mode->dmCollate != 0;
    return g;
}

} // namespace print

// A maker that has been set replaces all of this; otherwise the result is null when no memory DC
// can be made.
HDC CreatePrinterDC(const PrinterDevice& printer, const DEVMODE* mode, bool informationOnly)
{
    if (Maker() != nullptr)
        return Maker()(printer, mode, informationOnly);
    // A memory DC that answers for the printer: resolution, page in the
    // mode's orientation, depth and what it can take. A DC that prints gets
    // its page raster when a page starts.
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return nullptr;
    print::PageGeometry g = print::GeometryOf(printer, mode);
    // The sizes in millimetres are the tenths divided by 10. Offsets of 0 and equal physical and
    // printable sizes mean a page without unprintable margins.
    const std::pair<int, int> caps[] = {
        {TECHNOLOGY, DT_RASPRINTER},
        {LOGPIXELSX, g.dpiX},
        {LOGPIXELSY, g.dpiY},
        {HORZRES, g.widthPx},
        {VERTRES, g.heightPx},
        {PHYSICALWIDTH, g.widthPx},
        {PHYSICALHEIGHT, g.heightPx},
        {PHYSICALOFFSETX, 0},
        {PHYSICALOFFSETY, 0},
        {HORZSIZE, g.widthMm10 / 10},
        {VERTSIZE, g.heightMm10 / 10},
        {BITSPIXEL, printer.bitsPerPixel == 1 ? 1 : 24},
        {PLANES, 1},
        {NUMCOLORS, printer.color ? -1 : 2},
        {RASTERCAPS, RC_BITBLT | RC_DIBTODEV | RC_STRETCHDIB | RC_STRETCHBLT | RC_BITMAP64},
    };
    for (const auto& c : caps)
        SetSurfaceDCDeviceCap(dc, c.first, c.second);
    if (!informationOnly)
        print::AttachJob(dc, printer, g);
    return dc;
}

} // namespace vl::platform
