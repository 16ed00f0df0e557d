/*
 * Prints one image as a one-page job through printer escapes. PrintImageThroughEscapes fits a copy
 * of the output settings to the printer, starts the document and, in the first band, lets
 * SaveImageByType produce the output. That output comes back through a callback: PostScript bytes
 * to SendPassthrough or pixel rows to SendDibRows. The DC and the cancel flag are file-wide state,
 * so only one job can run at a time. The remaining functions choose the output kind, send
 * resolution and dialog choices.
 */
#include "output/EscapePrintPath.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/DeviceOutputWriters.h"
#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Printing.h"
#include "platform/win/Rect.h"
#include "platform/win/gdi/GdiBlit.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiDc.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int16_t kStatusPrintFailed = -7001;

// The printer DC of the job being sent; the EPS writer's output routine has
// no argument of its own to carry it.
HDC g_passthroughDc = nullptr;

// Sends PostScript bytes in PASSTHROUGH packets of at most 128 bytes, each
// with its 16-bit count first.
int SendPassthrough(const void* data, int32_t length, int32_t, int32_t)
{
    const auto* bytes = static_cast<const char*>(data);
    char packet[2 + kPassthroughBytes];
    // A block of 300 bytes goes out as packets of 128, 128 and 44. A length of 0 sends nothing and
    // succeeds.
    while (length > 0) {
        const int n = std::min<int32_t>(length, kPassthroughBytes);
        // The count is stored low byte first and covers the data only, not its own two bytes.
        packet[0] = static_cast<char>(n & 0xFF);
        packet[1] = static_cast<char>(n >> 8);
        std::memcpy(packet + 2, bytes, static_cast<size_t>(n));
        // The escape is given the count bytes too, but success is judged by the data bytes alone.
        // Any other result stops the writer with -1.
        if (Escape(g_passthroughDc, PASSTHROUGH, n + 2, packet, nullptr) != n)
            return -1;
        bytes += n;
        length -= n;
    }
    return 0;
}

// What the DIB rows need: the DC, the scale from send to printer pixels,
// and a row buffer padded to whole 32-bit words.
struct DibSink {
    HDC dc = nullptr;
    // The divisors start at 1 so that a sink not yet filled in cannot divide by zero.
    int sendDpi = 1;
    int printerDpi = 1;
    int imageHeight = 1;
    std::vector<uint8_t> row;
    // Laid out like a BITMAPINFO, whose declaration has room for one colour only, with space for
    // the 256 entries an 8-bit DIB needs.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info{};
};

int ScaleToPrinter(const DibSink& s, int value)
{
    // The product is formed in 64 bits and the quotient truncated: 1201 at 150 dpi becomes 1201 x
    // 600 / 150 = 4804 at 600 dpi.
    return static_cast<int>(static_cast<int64_t>(value) * s.printerDpi / s.sendDpi);
}

// Row function of the device outputs; `user` is the DibSink of the job. Each row is sent as its
// own one-line DIB, stretched to its share of the output rectangle, so the top-down or bottom-up
// order of DIB rows never matters.
int16_t SendDibRows(const DeviceRowDescriptor* rows, int16_t left, int16_t top, const ShortRect* output, void* user)
{
    auto* s = static_cast<DibSink*>(user);
    // DIB rows must end on a 32-bit boundary: 5 bytes take 8. The source rows may be packed
    // tighter, which is why each is copied into the buffer first.
    const size_t stride = (static_cast<size_t>(rows->rowBytes) + 3) & ~static_cast<size_t>(3);
    if (s->row.size() < stride)
        s->row.assign(stride, 0);
    BITMAPINFOHEADER& h = s->info.header;
    h.biSize = sizeof h;
    h.biWidth = rows->width;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(rows->bitsPerPixel);
    h.biCompression = BI_RGB;
    h.biClrUsed = rows->bitsPerPixel == 8 ? 256 : (rows->bitsPerPixel == 1 ? 2 : 0);
    const int outputWidth = output->right - output->left;
    const int outputHeight = output->bottom - output->top;
    for (int r = 0; r < rows->rows; ++r) {
        std::memcpy(s->row.data(), rows->data + static_cast<size_t>(r) * rows->rowBytes,
                    static_cast<size_t>(rows->rowBytes));
        // The output rectangle may be larger or smaller than the image:
        // each image row covers its share of the output rows.
        const int64_t imageRow = top - output->top + r;
        // With 1000 image rows on 500 output rows, row 0 covers 0..0 and row 1 covers 0..1. One
        // row's y1 equals the next row's y0, so rows neither overlap nor leave gaps.
        const int y0 = output->top + static_cast<int>(imageRow * outputHeight / s->imageHeight);
        const int y1 = output->top + static_cast<int>((imageRow + 1) * outputHeight / s->imageHeight);
        const int x = ScaleToPrinter(*s, left);
        const int y = ScaleToPrinter(*s, y0);
        // Both edges are scaled and then subtracted, rather than scaling the width itself. This
        // way neighbouring pieces round to the same edge.
        const int w = ScaleToPrinter(*s, left + outputWidth) - x;
        const int hgt = ScaleToPrinter(*s, y1) - y;
        // When the image is reduced, some rows get no printer line of their own and are left out.
        if (hgt <= 0)
            continue;
        if (StretchDIBits(s->dc, x, y, w, hgt, 0, 0, rows->width, 1, s->row.data(),
                          reinterpret_cast<const BITMAPINFO*>(&s->info), DIB_RGB_COLORS, SRCCOPY) == 0)
            return kStatusPrintFailed;
    }
    return 0;
}

// Set once the job is to stop: Cancel in the progress window, Escape, or a
// printer error.
bool g_escapeJobCancelled = false;

// Called by GDI while it prints and once directly at the end of the job. The flag stays set once
// raised, so every later call also answers FALSE.
BOOL EscapeAbortProc(HDC, int error)
{
    // SP_OUTOFDISK does not end the job, since spool space can become free again.
    if (error < 0 && error != SP_OUTOFDISK)
        g_escapeJobCancelled = true;
    if (!g_escapeJobCancelled && PumpProgressMessages() != 0)
        g_escapeJobCancelled = true;
    if (IsProgressCancelled())
        g_escapeJobCancelled = true;
    return g_escapeJobCancelled ? FALSE : TRUE;
}

void EndEscapeProgress()
{
    EndProgressTitle();
    UpdateProgress(kProgressEnd, 0);
}

} // namespace

// The driver name is tested first, so a PostScript printer that also accepts DIBs still gets
// PostScript.
int16_t SelectOutputKindForPrinter(const char* driverName, HDC printer, int imageDepth)
{
    if (driverName != nullptr && strcasecmp(driverName, "PSCRIPT") == 0)
        return kOutputKindPostScript;
    if (printer != nullptr && (GetDeviceCaps(printer, RASTERCAPS) & RC_DIBTODEV) != 0) {
        if (imageDepth > 23)
            return 7;
        if (imageDepth == 8)
            return 8;
    }
    return 2;
}

// For a 600 dpi printer, a 72 dpi image is sent at 150, a 200 dpi image at 200 and a 400 dpi image
// at 600. With a positive image resolution the result is never 0, so callers can divide by it.
int SendResolution(int printerDpi, int imageDpi)
{
    for (int divisor : {4, 3, 2})
        if (printerDpi / divisor >= imageDpi)
            return printerDpi / divisor;
    return printerDpi;
}

PostScriptChoices PostScriptKindChoices(bool postScript, int imageDepth, int imageType)
{
    PostScriptChoices choices;
    const bool greyEight = imageDepth == 8 && imageType == 1;
    // A preselection is still made when the group is disabled, because the hook reads the checked
    // button regardless.
    choices.enabled = postScript && imageDepth != 1 && !greyEight;
    if (imageDepth == 32)
        choices.preselected = 1303;
    else if (imageDepth == 1 || imageDepth == 8)
        choices.preselected = 1301;
    else if (imageDepth == 24)
        choices.preselected = 1302;
    else
        choices.preselected = 1300;
    return choices;
}

int16_t PostScriptKindOfChoice(int buttonId)
{
    if (buttonId < kPostScriptChoiceFirst || buttonId > kPostScriptChoiceLast)
        return 0;
    return static_cast<int16_t>(129 + (buttonId - kPostScriptChoiceFirst));
}

int16_t PrintImageThroughEscapes(HDC printer, ImageDescriptorRecord* image, int16_t outputKind,
                                 const char* documentName, const char* outputFile)
{
    if (printer == nullptr || image == nullptr || image->width <= 0 || image->height <= 0)
        return kStatusPrintFailed;
    const int printerDpi = std::max(1, GetDeviceCaps(printer, LOGPIXELSX));
    // An image without a usable resolution is taken as 72 dpi.
    const int imageDpi = image->xResolution > 0 ? image->xResolution : 72;
    const int sendDpi = SendResolution(printerDpi, imageDpi);

    // A copy, so the kind, resolution, page size and output routine of this job do not reach the
    // user's settings.
    OutputSettings output = *GetOutputSettings();
    output.outputKind = outputKind;
    output.outputDpiX = output.outputDpiY = static_cast<int16_t>(std::min(sendDpi, 32767));
    output.outputScaleX = output.outputScaleY = 100;
    // The page is measured in send pixels: 4800 printer pixels at 600 dpi become 1200 at 150. The
    // result is capped to fit 16 bits.
    output.outputPageWidth =
        static_cast<int16_t>(std::min<int64_t>(32767, int64_t{GetDeviceCaps(printer, HORZRES)} * sendDpi / printerDpi));
    output.outputPageHeight =
        static_cast<int16_t>(std::min<int64_t>(32767, int64_t{GetDeviceCaps(printer, VERTRES)} * sendDpi / printerDpi));

    const char* name = documentName != nullptr ? documentName : "";
    int started = 0;
    // The STARTDOC escape has no place for a file name, so output to a file needs StartDoc.
    if (outputFile != nullptr) {
        DOCINFO info{sizeof(DOCINFO), name, outputFile, nullptr, 0};
        started = StartDoc(printer, &info);
    } else {
        started = Escape(printer, STARTDOC, static_cast<int>(std::strlen(name)), name, nullptr);
    }
    if (started <= 0)
        return kStatusPrintFailed;
    g_escapeJobCancelled = false;
    Escape(printer, SETABORTPROC, 0, reinterpret_cast<LPCSTR>(&EscapeAbortProc), nullptr);
    UpdateProgress(kProgressBegin, 0);
    BeginProgress(GetProgressDepth(), kStringSendingPicture);

    DibSink sink;
    sink.dc = printer;
    sink.sendDpi = sendDpi;
    sink.printerDpi = printerDpi;
    sink.imageHeight = image->height;
    for (int i = 0; i < 256; ++i)
        sink.info.colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // Packed bitmap rows: a set bit is a white pixel.
    sink.info.colors[1] = RGBQUAD{255, 255, 255, 0};
    DeviceOutputRecord device;
    device.rowFunction = SendDibRows;
    device.user = &sink;
    device.bgrOrder = true; // DIB pixels are blue, green, red

    int16_t status = 0;
    bool written = false;
    RECT band{};
    // NEXTBAND is repeated until it returns an empty rectangle, which marks the end of the page.
    while (status == 0) {
        if (Escape(printer, NEXTBAND, 0, nullptr, &band) <= 0) {
            status = kStatusPrintFailed;
            break;
        }
        if (IsRectEmpty(&band))
            break;
        if (written)
            continue; // the whole image went into the page's first band
        written = true;
        // The PostScript kinds 128..133 all have this bit; the row kinds 2, 7 and 8 do not.
        if (outputKind & 0x80) {
            g_passthroughDc = printer;
            output.outputRoutine = SendPassthrough;
            status = SaveImageByType(image, &output, 1);
            g_passthroughDc = nullptr;
        } else {
            // The previous device target is put back after the save, so an enclosing user of the
            // device outputs finds its own record again.
            DeviceOutputRecord* outer = GetDeviceOutputTarget();
            SetDeviceOutputTarget(&device);
            status = SaveImageByType(image, &output, 1);
            SetDeviceOutputTarget(outer);
        }
        // A positive result counts as success and must become 0, or the loop would end and the job
        // would be aborted.
        status = status < 0 ? status : 0;
    }
    // Catches a cancel made after the last rows, while the job can still be aborted instead of
    // ended.
    if (status == 0 && EscapeAbortProc(printer, 0) == FALSE)
        status = kStatusAlreadyReported;
    if (status == 0) {
        const int ended = Escape(printer, ENDDOC, 0, nullptr, nullptr);
        EndEscapeProgress();
        if (ended > 0)
            return 0;
        return g_escapeJobCancelled ? kStatusAlreadyReported : kStatusPrintFailed;
    }
    Escape(printer, ABORTDOC, 0, nullptr, nullptr);
    EndEscapeProgress();
    // A cancel stops the job without a box of its own.
    return g_escapeJobCancelled || IsProgressCancelled() ? kStatusAlreadyReported : status;
}
