/*
 * Puts a print job's contents on the printer's device context: images, thumbnails, captions, boxes
 * and bitmap resources. An image goes through PrintImageCells, which settles its size in inches,
 * has ImageForPaper prepare the pixels, places them on the page and hands them to
 * PrintStripsInBand; that cuts the current band into strips small enough for one buffer, and
 * BlitPrintStrip sends them. Text objects are drawn over the strips afterwards unless they were
 * rendered into the pixels. The steps share the job record from GetPrintJob, which holds the band,
 * mirror and flip, progress and the cancelled flag, so cancelling shows there and not in a status.
 * The smaller drawing functions take boxes in points and convert them with the job's scale.
 */
#include "output/PrintPage.h"

#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageRecordClone.h"
#include "model/ImagingAppServices.h"
#include "model/TextObjectLayer.h"
#include "model/ToneCurveTable.h"
#include "operations/filters/SharpenSoftenFilter.h"
#include "platform/win/Printing.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/OutputSettings.h"
#include "prefs/PreferencesBlock.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Held by value and replaced as a whole by SetPrintStripHooks, so the struct a caller passes need
// not outlive that call.
PrintStripHooks g_hooks;

// The view text objects are rendered with when they go into a print's
// pixels: every colour plane, so that coloured text keeps its colour.
constexpr uint8_t kTextIntoPrintPlanes = 135;

// A resolution of 0 counts as 72, so dividing by the result is always possible: 720 pixels with no
// resolution come out as 10 inches.
double ResolutionOf(uint16_t dpi) { return dpi == 0 ? 72.0 : static_cast<double>(dpi); }

// Rounds to the nearest device pixel instead of cutting off, using the scale of the current job.
int ToDeviceX(int points) { return static_cast<int>(std::lround(points * GetPrintJob().pointsToDeviceX)); }
int ToDeviceY(int points) { return static_cast<int>(std::lround(points * GetPrintJob().pointsToDeviceY)); }

// Converts each edge on its own, not a corner plus a size, so two boxes that share an edge in
// points share it on paper too.
RECT ToDevice(const RECT& points)
{
    return RECT{ToDeviceX(points.left), ToDeviceY(points.top), ToDeviceX(points.right), ToDeviceY(points.bottom)};
}

// A BITMAPINFO with room for a full 256-entry colour table. In a strip block it lies at the start
// and the pixels follow at kPrintStripHeaderBytes, so it must not outgrow that offset; the
// assertion below keeps this.
struct StripInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};
static_assert(sizeof(StripInfo) <= kPrintStripHeaderBytes);

// Pixels per metre of the printer, for the DIB headers.
void SetPrinterMetres(HDC dc, BITMAPINFOHEADER* header)
{
    // At least 1 millimetre, so a device that reports a size of 0 causes no division by zero. As
    // an example, 4800 pixels over 200 mm give 24000 pixels per metre.
    const int width = std::max(1, GetDeviceCaps(dc, HORZSIZE));
    const int height = std::max(1, GetDeviceCaps(dc, VERTSIZE));
    header->biXPelsPerMeter = GetDeviceCaps(dc, HORZRES) * 1000 / width;
    header->biYPelsPerMeter = GetDeviceCaps(dc, VERTRES) * 1000 / height;
}

// How an image's pixels go to the printer: where it lands and how device
// pixels map to its own.
struct Placement {
    RECT device{};        // clipped to the page
    double perSourceX = 1; // device pixels per image pixel
    double perSourceY = 1;
};

// Centres the print on the page and clips it there. At 300 dpi a print 4 inches wide takes 1200
// pixels, so on a page of 2400 it runs from 600 to 1800. The scale comes from the unclipped size:
// a print larger than the page keeps its scale, starts at 0 and loses its right and bottom parts.
Placement ComputePrintPlacement(const ImageDescriptorRecord* image, double printWidth, double printHeight)
{
    const PrinterInformation& printer = GetPrinterInformation();
    Placement p;
    const int width = static_cast<int>(std::lround(printer.dpiX * printWidth));
    const int height = static_cast<int>(std::lround(printer.dpiY * printHeight));
    p.device.left = std::max(0, (printer.pageWidth - width) / 2);
    p.device.right = std::min<int>(printer.pageWidth, p.device.left + width);
    p.device.top = std::max(0, (printer.pageHeight - height) / 2);
    p.device.bottom = std::min<int>(printer.pageHeight, p.device.top + height);
    p.perSourceX = image->width > 0 ? static_cast<double>(width) / image->width : 1;
    p.perSourceY = image->height > 0 ? static_cast<double>(height) / image->height : 1;
    return p;
}

// Takes the area from the page's corner to the strip's far corner as a share of the same area for
// the whole placement. With a placement reaching 1000 by 2000 and a strip ending at 1000 by 500,
// that is a quarter of progressSpan, added to progressBase.
void ReportPrintStripProgress(const RECT& strip, const RECT& placement)
{
    PrintJobRecord& job = GetPrintJob();
    const double whole = static_cast<double>(placement.right) * placement.bottom;
    int percent = job.progressBase;
    if (whole > 0)
        percent += static_cast<int>(static_cast<double>(strip.right) * strip.bottom / whole * job.progressSpan);
    // Progress never steps back while one image prints, even when a later copy starts higher up
    // the page; PrintImageCells sets progressShown back to 0 for the next image.
    percent = std::max<int>(percent, job.progressShown);
    job.progressShown = static_cast<int16_t>(percent);
    UpdateJobProgress(percent);
}

// The colour table and bit count of a strip.
int PrepareStripTable(const ImageDescriptorRecord* image, int sendDepth, StripInfo* info)
{
    // The weights add up to 256, so the shift by 8 keeps white at 255; pure red gives 77 * 255 >>
    // 8 = 76.
    auto grey = [](int r, int g, int b) { return static_cast<BYTE>((77 * r + 150 * g + 29 * b) >> 8); };
    // Indexed pixels are sent as they are, so the conversion to grey, to black and white or to
    // colour happens in the table alone. RGBQUAD starts with blue, hence the reversed palette
    // order.
    if (image->type == kImageTypeIndexed && image->depth == 8) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = image->palette.entries[i];
            const BYTE level = grey(c[0], c[1], c[2]);
            if (sendDepth == 8)
                info->colors[i] = RGBQUAD{level, level, level, 0};
            else if (sendDepth == 1)
                info->colors[i] = level >= 128 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
            else
                info->colors[i] = RGBQUAD{c[2], c[1], c[0], 0};
        }
        return 8;
    }
    // Rows still carry one byte of grey per pixel; the table does the threshold, 127 printing
    // black and 128 white. The bit count therefore stays 8 even for a two-colour printer.
    if (sendDepth == 1) {
        for (int i = 0; i < 256; ++i)
            info->colors[i] = i >= 128 ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
        return 8;
    }
    // A plain grey ramp. A colour image sent at depth 8 also ends here, and BlitPrintStrip takes
    // the 8 as the sign to convert its rows to grey.
    if (sendDepth == 8 || image->depth <= 8) {
        for (int i = 0; i < 256; ++i)
            info->colors[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        return 8;
    }
    // Pixels of 24 bits carry their own colour, so the table stays zeroed.
    return 24;
}

// Reads source row `y` (columns left..right) as R, G, B or one byte a pixel.
int16_t ReadSourceRow(const ImageDescriptorRecord* image, int y, int left, int columns, bool colour,
                      std::vector<uint8_t>& scratch, uint8_t* out)
{
    // The image has to be selected before TmmGetPixelRect, which is given no image of its own. The
    // mask in its last argument goes with the bytes stored per pixel: 0x01 for one, 0x07 for
    // three, 0x0F for four.
    const ImagePlaneDescriptor& plane = image->planes[0];
    int16_t status = TmmSelectImage(plane.tmmImage);
    if (status < 0)
        return status;
    if (!colour) {
        return TmmGetPixelRect(out, y, left, 1, columns, 0x01);
    }
    if (image->depth == 32) {
        // Four inks a pixel: printed in the colours the window shows them in.
        scratch.resize(static_cast<size_t>(columns) * 4);
        // The four-byte pixels go through the scratch row because the output row has room for only
        // three bytes a pixel. The caller keeps scratch from row to row, so it is allocated once
        // per strip.
        status = TmmGetPixelRect(scratch.data(), y, left, 1, columns, 0x0F);
        if (status >= 0)
            ConvertCmykRowToRgb(out, scratch.data(), columns);
        return status;
    }
    return TmmGetPixelRect(out, y, left, 1, columns, 0x07);
}

// Sends source rows [top, bottom) of columns [left, right) onto the device
// rectangle.
int16_t BlitPrintStrip(const ImageDescriptorRecord* image, uint8_t* block, int left, int right, int top, int bottom,
                       const RECT& device, int sendDepth, const RECT& placement)
{
    // The block must hold the header area plus all rows of the strip; PrintStripsInBand chooses
    // the number of rows so that they fit. The device rectangle is where the strip lies before any
    // mirroring or flipping, which is applied here both to the pixels and to the target.
    PrintJobRecord& job = GetPrintJob();
    auto* info = reinterpret_cast<StripInfo*>(block);
    uint8_t* pixels = block + kPrintStripHeaderBytes;
    const int columns = right - left, rows = bottom - top;
    // Zeroing matters for the fields not set below: for an uncompressed DIB an image size of 0 is
    // allowed, and 0 colours used means the full table of the bit count.
    std::memset(info, 0, sizeof *info);
    info->header.biSize = 40;
    info->header.biPlanes = 1;
    info->header.biWidth = columns;
    info->header.biHeight = rows;
    info->header.biCompression = BI_RGB;
    SetPrinterMetres(job.dc, &info->header);
    const int bits = PrepareStripTable(image, sendDepth, info);
    info->header.biBitCount = static_cast<WORD>(bits);
    const bool colourSource = image->depth >= 24;
    // DIB rows are padded to a multiple of four bytes: 5 columns of 24 bits need 15 bytes and take
    // 16.
    const int rowBytes = ((columns * (bits == 24 ? 3 : 1)) + 3) & ~3;

    const OutputSettings& settings = *GetOutputSettings();
    // The curve is built once for the strip, before its rows. Level 0 or a failed build means
    // printing without it.
    const bool tone = settings.printToneLevel != 0 && BuildToneCurveTable(settings.printToneLevel, 8, 0, 0) >= 0;
    std::vector<uint8_t> rgb(static_cast<size_t>(columns) * 3);
    std::vector<uint8_t> scratch;
    for (int y = top; y < bottom; ++y) {
        // Rows go bottom-up, or top-down when the image is flipped.
        const int slot = job.flip ? y - top : bottom - 1 - y;
        // For rows 10 to 13 of an unflipped image, row 10 goes to slot 3 and row 13 to slot 0, as
        // a DIB of positive height starts with its bottom row.
        uint8_t* row = pixels + static_cast<size_t>(slot) * rowBytes;
        std::memset(row, 0, static_cast<size_t>(rowBytes));
        int16_t status;
        if (!colourSource) {
            status = ReadSourceRow(image, y, left, columns, false, scratch, row);
            // Bytes of an indexed image are palette positions, not brightness; a curve run over
            // them would pick other colours.
            if (tone && image->type != kImageTypeIndexed)
                ApplyToneCurveTable(row, static_cast<uint32_t>(columns));
        } else {
            status = ReadSourceRow(image, y, left, columns, true, scratch, rgb.data());
            if (tone)
                ApplyToneCurveTable(rgb.data(), static_cast<uint32_t>(rgb.size()));
            // Tone has already been applied to the R, G, B row, so the colour and the grey output
            // start from the same corrected values. A DIB stores blue first, so red and blue
            // change places here.
            if (bits == 24) {
                for (int x = 0; x < columns; ++x) {
                    row[x * 3] = rgb[static_cast<size_t>(x) * 3 + 2];
                    row[x * 3 + 1] = rgb[static_cast<size_t>(x) * 3 + 1];
                    row[x * 3 + 2] = rgb[static_cast<size_t>(x) * 3];
                }
            } else {
                ConvertRgbRowToGrey(row, rgb.data(), columns);
            }
        }
        // A failed read ends the strip before anything of it is sent, and is reported as lack of
        // memory whatever the read returned.
        if (status < 0)
            return kStatusOutOfMemory;
        // Swaps whole pixels from both ends inward, keeping the byte order within each. Of 5
        // columns, 0 and 4 then 1 and 3 change places and 2 stays.
        if (job.mirror) {
            const int bytes = bits == 24 ? 3 : 1;
            for (int a = 0, b = columns - 1; a < b; ++a, --b)
                for (int k = 0; k < bytes; ++k)
                    std::swap(row[a * bytes + k], row[b * bytes + k]);
        }
    }
    RECT target = device;
    // The rows inside the strip are already turned; this moves the strip itself to the opposite
    // place in the placement. In a placement from 100 to 500, the strip from 100 to 150 lands at
    // 450 to 500.
    if (job.flip) {
        const int height = target.bottom - target.top;
        target.top = placement.top + placement.bottom - device.bottom;
        target.bottom = target.top + height;
    }
    if (job.mirror) {
        const int width = target.right - target.left;
        target.left = placement.left + placement.right - device.right;
        target.right = target.left + width;
    }
    StretchDIBits(job.dc, target.left, target.top, target.right - target.left, target.bottom - target.top, 0, 0,
                  columns, rows, pixels, reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS, SRCCOPY);
    if (job.progressOpen && PumpProgressMessages() != 0)
        job.cancelled = 1;
    // Cancelling still returns 0, since it is no error; callers have to look at job.cancelled as
    // well as at the status.
    if (IsProgressCancelled())
        job.cancelled = 1;
    return 0;
}

// The strips of the current band.
int16_t PrintStripsInBand(const ImageDescriptorRecord* image, const Placement& placement, int sendDepth)
{
    PrintJobRecord& job = GetPrintJob();
    // One block serves all strips of the band, each overwriting the one before.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kPrintStripBlockBytes]);
    if (!block)
        return kStatusOutOfMemory;
    const ShortRect band = job.request.bandRect;
    const RECT& pl = placement.device;
    // The part of the band the picture covers, in device pixels. When they do not meet, nothing is
    // sent but the band is still moved on below.
    RECT cut{std::max<int>(band.left, pl.left), std::max<int>(band.top, pl.top), std::min<int>(band.right, pl.right),
             std::min<int>(band.bottom, pl.bottom)};
    int16_t status = 0;
    if (cut.left < cut.right && cut.top < cut.bottom) {
        // The image pixels that meet the cut, the far edges taken outward.
        const int left = std::clamp(static_cast<int>((cut.left - pl.left) / placement.perSourceX), 0,
                                    static_cast<int>(image->width));
        // With 4 device pixels to an image pixel and a cut from 10 to 30 within the placement,
        // columns 2 up to 8 are taken: 2.5 is cut down and 7.5 is taken up, so pixels partly
        // inside the band are not lost.
        const int right = std::clamp(static_cast<int>(std::ceil((cut.right - pl.left) / placement.perSourceX)),
                                     left, static_cast<int>(image->width));
        const int top = std::clamp(static_cast<int>((cut.top - pl.top) / placement.perSourceY), 0,
                                   static_cast<int>(image->height));
        const int bottom = std::clamp(static_cast<int>(std::ceil((cut.bottom - pl.top) / placement.perSourceY)),
                                      top, static_cast<int>(image->height));
        const int bytesPerPixel = image->depth >= 24 ? 3 : 1;
        const int rowBytes = ((right - left) * bytesPerPixel + 3) & ~3;
        // At least one row, so the loop always advances. A single row wider than the buffer is
        // refused by the next check, as its strip would overrun the block.
        const int rowsPerStrip = rowBytes > 0 ? std::max(1, static_cast<int>(kPrintStripPixelBytes) / rowBytes) : 1;
        if (rowBytes > static_cast<int>(kPrintStripPixelBytes))
            status = kStatusOutOfMemory;
        for (int y = top; status == 0 && y < bottom && right > left; y += rowsPerStrip) {
            const int end = std::min(bottom, y + rowsPerStrip);
            // Edges are computed from image positions, not by adding up strip heights, so one
            // strip ends exactly where the next begins. At 2.5 device pixels a row, rows 0 to 3
            // end at 8 and the strip from row 3 starts at 8.
            RECT strip{pl.left + static_cast<int>(std::lround(left * placement.perSourceX)),
                       pl.top + static_cast<int>(std::lround(y * placement.perSourceY)),
                       pl.left + static_cast<int>(std::lround(right * placement.perSourceX)),
                       pl.top + static_cast<int>(std::lround(end * placement.perSourceY))};
            // A nonzero answer from the hook cancels the job before this strip is sent.
            if (g_hooks.beforeStrip != nullptr && g_hooks.beforeStrip(&strip) != 0) {
                job.cancelled = 1;
                break;
            }
            status = BlitPrintStrip(image, block.get(), left, right, y, end, strip, sendDepth, pl);
            if (status == 0)
                ReportPrintStripProgress(strip, pl);
            // The hook after a strip runs only for one that was sent without error or cancelling.
            if (status != 0 || job.cancelled)
                break;
            if (g_hooks.afterStrip != nullptr)
                g_hooks.afterStrip(&strip);
        }
    }
    // The band is put back as it was on entry, so that what ran during the strips has no effect on
    // the step to the next one.
    job.request.bandRect = band;
    // In cell mode other pictures may still have to print in the same band, so it is left where it
    // is.
    if (!job.cellMode && status == 0 && !job.cancelled)
        NextJobBand(nullptr);
    return status;
}

// The depth the strips go at: a 1-bit, two-colour printer takes grey as
// black and white.
int StripSendDepth()
{
    // A printer that meets both conditions overrides the depth the job asked for.
    const PrinterInformation& printer = GetPrinterInformation();
    if (printer.bitsPerPixel <= 1 && printer.colors <= 2)
        return 1;
    return GetPrintJob().request.sendDepth;
}

// The image that goes on paper: the image itself, or copies of it, each
// made from the one before: with a selection still floating, a copy with
// the selection merged in where it lies (as the window shows it, the
// document keeping it floating); then a sharpened copy, or a resampled copy
// for a 1-bit printer; then a copy with its text rendered in. Copies are
// freed by the caller.
ImageDescriptorRecord* ImageForPaper(ImageDescriptorRecord* image, double printWidth, double printHeight,
                                     bool* owned)
{
    const PrintJobRecord& job = GetPrintJob();
    const PrinterInformation& printer = GetPrinterInformation();
    *owned = false;
    // The current stage of the chain. It may be freed only while owned is true; until the first
    // copy is taken it is the caller's own image.
    ImageDescriptorRecord* paper = image;
    // The next copy takes the place of the one before, which goes.
    auto take = [&](ImageDescriptorRecord* copy) {
        if (*owned)
            FreeImage(paper);
        paper = copy;
        *owned = true;
    };
    if (ImageDescriptorRecord* merged = CopyWithFloatMerged(image))
        take(merged);
    // The print's size in printer pixels, compared with the image's below. One pixel of tolerance
    // absorbs rounding.
    const double e = printer.dpiX * printWidth, f = printer.dpiY * printHeight;
    const bool direct = g_hooks.rowsArrive != 0 || printer.bitsPerPixel > 1 ||
                        (printer.dibToDevice && e + 1 >= paper->width && f + 1 >= paper->height);
    if (!direct) {
        ResampleTarget target;
        // When the print has fewer printer pixels than the image in either direction, the copy is
        // made at half the printer's resolution. An image 2400 pixels wide printed 4 inches wide
        // at 300 dpi has 1200 to land on, so the copy becomes 600 wide at 150 dpi. If resampling
        // fails, the chain goes on with the image it had.
        const bool half = e + 1 < paper->width || f + 1 < paper->height;
        target.resolution = static_cast<uint16_t>(half ? printer.dpiX / 2 : printer.dpiX);
        target.width = static_cast<int16_t>(std::max(1.0, half ? e / 2 : e));
        if (ImageDescriptorRecord* copy = ResampleImage(paper, &target, printer.dibToDevice ? 0 : 1))
            take(copy);
    }
    const OutputSettings& settings = *GetOutputSettings();
    // Sharpening needs real brightness values, which rules out palette positions and images below
    // 8 bits. A copy resampled above is not sharpened.
    if (direct && settings.printSharpenLevel != 0 && paper->depth >= 8 && paper->type != kImageTypeIndexed) {
        // A sharpened copy; when sharpening fails the image prints as it is.
        ImageDescriptorRecord* copy = CloneImageRecord(paper);
        if (copy != nullptr) {
            SharpenSoftenFilter filter;
            // Only the third value depends on the setting: 25 for level 1 and 75 for any other
            // level that gets here.
            const int16_t block[4] = {3, 0, static_cast<int16_t>(settings.printSharpenLevel == 1 ? 25 : 75), 0};
            filter.SetParameters(block);
            // The filter works on a private copy that no window shows, so its progress, refresh
            // and undo options are turned off.
            filter.flags = static_cast<uint16_t>(filter.flags & ~(kOperationShowProgress | kOperationRefreshWhenDone |
                                                                  kOperationSaveUndo));
            const ShortRect whole(0, 0, copy->width, copy->height);
            // Runs in place, the copy being both source and target. A failed run may have left it
            // half done, so it is freed and the earlier image stays in use.
            if (filter.RunOnPlanes(&copy->planes[0], &whole, &copy->planes[0], &whole) == 0)
                take(copy);
            else
                FreeImage(copy);
        }
    }
    if (job.request.textIntoImage && paper->textLayer != nullptr) {
        // The document's own image keeps its text objects as objects.
        if (!*owned) {
            if (ImageDescriptorRecord* copy = CloneImageRecord(paper))
                take(copy);
        }
        // Rendering changes the pixels, so it is allowed only on a copy. If cloning failed, the
        // document's image stays untouched.
        if (*owned)
            RenderTextObjectsIntoImage(paper, kTextIntoPrintPlanes, 0);
    }
    return paper;
}

} // namespace

// Null means there is no copy to use, either because no selection floats or because cloning
// failed; callers then go on with the image itself. A returned copy belongs to the caller.
ImageDescriptorRecord* CopyWithFloatMerged(const ImageDescriptorRecord* image)
{
    return HasFloatImage(image) ? CloneImageRecord(image) : nullptr;
}

// Makes at most one clone, reusing the merged one when there is a floating selection. Null means
// that the image has neither a floating selection nor text, or that cloning failed; otherwise the
// caller frees the result.
ImageDescriptorRecord* CopyAsPrinted(const ImageDescriptorRecord* image)
{
    ImageDescriptorRecord* copy = CopyWithFloatMerged(image);
    if (image == nullptr || !HasTextObjects(image))
        return copy;
    if (copy == nullptr)
        copy = CloneImageRecord(image);
    // The copy's own objects go into its pixels; when they cannot, it
    // still shows the rest as it prints.
    if (copy != nullptr)
        RenderTextObjectsIntoImage(copy, kTextIntoPrintPlanes, 0);
    return copy;
}

namespace {

// The image's text objects drawn over its print with the screen's own
// drawing routine, through a window record made for the printer: its DC,
// the page as client area, the origin at minus the placement's corner and
// the zoom of the printer's resolution to the image's (print) resolution.
void DrawPrintTextObjects(ImageDescriptorRecord* image, const RECT& placement)
{
    const PrinterInformation& printer = GetPrinterInformation();
    const PrintJobRecord& job = GetPrintJob();
    // The image's resolution becomes the divisor of the zoom below, so 0 is turned away here.
    if (job.dc == nullptr || !HasTextObjects(image) || image->yResolution == 0 || printer.dpiY <= 0)
        return;
    ImageWindowRecord window;
    window.dc = job.dc;
    window.image = image;
    window.clientRect = ShortRect(0, 0, printer.pageWidth, printer.pageHeight);
    // A 600 dpi printer and an image printing at 150 give a zoom of 4. This depends on the print
    // resolution PrintImageCells puts in the image for the time of the print, so the call must
    // come before the old value is restored.
    window.zoomNumerator = printer.dpiY;
    // The resolution is an unsigned 16-bit number and the zoom field a signed one, hence the
    // limit.
    window.zoomDenominator = static_cast<int16_t>(std::min<int>(image->yResolution, 32767));
    window.zoomCode = kZoomCodeOther;
    // With the picture at 600 on a page 2400 wide, the window shows -600 to 1800, which puts the
    // image's origin at 600 on paper.
    window.visible = LongRect(-placement.left, -placement.top, printer.pageWidth - placement.left,
                              printer.pageHeight - placement.top);
    const ShortRect page(static_cast<int16_t>(window.visible.left), static_cast<int16_t>(window.visible.top),
                         static_cast<int16_t>(window.visible.right), static_cast<int16_t>(window.visible.bottom));
    DrawTextObjects(&window, &page, 0, 0, 0);
}

int16_t PrintImageCells(ImageDescriptorRecord* image, const LayoutCell* layout, int endPage, int firstOnPage)
{
    PrintJobRecord& job = GetPrintJob();
    const PrinterInformation& printer = GetPrinterInformation();
    // The image belongs to the caller and its resolution is changed below, as the job's text
    // setting may be. Both are restored near the end, so nothing in between may return early.
    const uint16_t savedX = image->xResolution, savedY = image->yResolution;
    const int32_t savedText = job.request.textIntoImage;
    job.cellMode = 0;
    job.mirror = 0;
    job.flip = 0;
    // A layout with a single cell prints like an ordinary page, without its mirror or flip.
    const bool cells = layout != nullptr && layout->columns * layout->rows > 1;
    if (cells) {
        job.cellMode = 1;
        job.mirror = layout->mirror;
        job.flip = layout->flip;
        // A mirrored or flipped cell turns its text with its pixels: the
        // text goes into them rather than over them.
        if (job.mirror || job.flip)
            job.request.textIntoImage = 1;
    }

    // The natural size in inches, from pixels and resolution.
    const double imageWidth = image->width / ResolutionOf(image->xResolution);
    const double imageHeight = image->height / ResolutionOf(image->yResolution);
    double printWidth = imageWidth;
    // The smaller ratio keeps the whole picture on the page: 10 by 5 inches on a page of 8 by 10
    // gives min(0.8, 2), so it prints 8 by 4. Fitting wins over a fixed width, and the height
    // always follows from the image's proportions.
    if (job.request.fitToPage && imageWidth > 0 && imageHeight > 0)
        printWidth = imageWidth * std::min(printer.pageWidthInches / imageWidth, printer.pageHeightInches / imageHeight);
    else if (job.request.fixedSize)
        printWidth = job.printWidth;
    const double printHeight = imageWidth > 0 ? printWidth * imageHeight / imageWidth : 0;
    if (printWidth > 0) {
        // The resolution at which the pixels fill the print size: 2400 pixels over 8 inches become
        // 300. The text drawing takes its zoom from it.
        image->xResolution = static_cast<uint16_t>(std::lround(image->width / printWidth));
        image->yResolution = static_cast<uint16_t>(std::lround(image->height / std::max(printHeight, 1e-9)));
    }
    job.progressBase = 0;
    job.progressShown = 0;

    bool owned = false;
    ImageDescriptorRecord* paper = ImageForPaper(image, printWidth, printHeight, &owned);
    int16_t status = 0;
    // A band with no width means none has been fetched yet. The first image on a page does not ask
    // for one and falls back to the whole page further down.
    if (!firstOnPage && job.request.bandRect.right <= job.request.bandRect.left) {
        if (NextJobBand(nullptr) < 0)
            status = kStatusAlreadyReported;
    }
    const int copies = cells ? 1 : std::max<int>(1, job.copyCells);
    for (int n = 0; status == 0 && n < copies && !job.cancelled; ++n) {
        // Worked out anew for each copy, because the offsets below move it through the reference.
        Placement placement = ComputePrintPlacement(paper, printWidth, printHeight);
        RECT& pl = placement.device;
        const int width = pl.right - pl.left, height = pl.bottom - pl.top;
        if (cells) {
            // The grid is centred on the page; offsets truncate toward zero.
            const int dx = static_cast<int>((layout->column - (layout->columns - 1) / 2.0) * width);
            // With 2 rows and a picture 500 high, row 0 moves up by 250 and row 1 down by 250. The
            // step is the picture's own size, so neighbouring cells touch.
            const int dy = static_cast<int>((layout->row - (layout->rows - 1) / 2.0) * height);
            OffsetRect(&pl, dx, dy);
        } else if (copies > 1) {
            RECT cell;
            GetCopyCellRect(n, &cell);
            // Centres the copy in its cell: a picture 600 wide in a cell from 0 to 1000 starts at
            // 200.
            const int left = cell.left + ((cell.right - cell.left) - width) / 2;
            const int top = cell.top + ((cell.bottom - cell.top) - height) / 2;
            OffsetRect(&pl, left - pl.left, top - pl.top);
        }
        job.placement = pl;
        if (job.request.bandRect.right <= job.request.bandRect.left)
            job.request.bandRect = ShortRect(0, 0, printer.pageWidth, printer.pageHeight);
        // Must be set before the strips are printed, since PrintStripsInBand would otherwise move
        // the band on after the first copy.
        job.cellMode = cells || copies > 1;
        status = PrintStripsInBand(paper, placement, StripSendDepth());
        // Text comes after the pixels, which would cover it. It is taken from the original image
        // and not the paper copy, and is skipped when it is already in the pixels.
        if (status == 0 && !job.request.textIntoImage)
            DrawPrintTextObjects(image, pl);
    }
    if (owned)
        FreeImage(paper);
    // In a grid the page ends only when the caller says this is its last cell; otherwise it ends
    // here, after the last copy.
    if (!cells || endPage)
        EndJobPage();
    job.cellMode = 0;
    image->xResolution = savedX;
    image->yResolution = savedY;
    job.request.textIntoImage = savedText;
    UpdateJobProgress(100);
    // Failure and cancelling both return 0 and a finished print 1; the status itself goes to
    // FailPrintJob.
    if (status != 0) {
        FailPrintJob(status);
        return 0;
    }
    return job.cancelled ? 0 : 1;
}

// Measures with the DC's selected font.
int MeasureOnDc(const std::string& text, void* user)
{
    // The device context arrives through the user pointer, and its font must be selected
    // beforehand. The size starts at 0, so a failed measurement counts as a text that fits.
    SIZE size{};
    GetTextExtentPoint32(static_cast<HDC>(user), text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Removes the last UTF-8 character.
void DropLastCharacter(std::string* text)
{
    if (text->empty())
        return;
    // Continuation bytes in UTF-8 have the top bits 10, so this steps back to the byte that starts
    // the character. For an accented letter stored as C3 A9 it goes from A9 to C3 and both are
    // erased.
    size_t at = text->size() - 1;
    while (at > 0 && (static_cast<unsigned char>((*text)[at]) & 0xC0) == 0x80)
        --at;
    text->erase(at);
}

} // namespace

std::string FitCaption(const std::string& text, int width, int (*measure)(const std::string& text, void* user),
                       void* user)
{
    static const std::string kEllipsis = "\xE2\x80\xA6";
    std::string shown = text;
    while (!shown.empty() && measure(shown, user) > width) {
        // The first round removes two characters, later ones the ellipsis and one character:
        // "Holiday" becomes "Holid…", then "Holi…". The text therefore shrinks each time and the
        // loop ends, with an empty string if nothing fits.
        DropLastCharacter(&shown);
        DropLastCharacter(&shown);
        if (shown.empty())
            break;
        shown += kEllipsis;
    }
    return shown;
}

int16_t PrintImageOnPage(ImageDescriptorRecord* image, int firstOnPage)
{
    // With no image or no open device context nothing is printed and the result is 0, the same as
    // for a failed print.
    if (image == nullptr || GetPrintJob().dc == nullptr)
        return 0;
    return PrintImageCells(image, nullptr, 1, firstOnPage);
}

int16_t PrintImageInJobCell(ImageDescriptorRecord* image, const LayoutCell* cell, int endPage, int firstOnPage)
{
    if (image == nullptr || GetPrintJob().dc == nullptr)
        return 0;
    // A null cell is allowed and prints the image as an ordinary page.
    return PrintImageCells(image, cell, endPage, firstOnPage);
}

void DrawPrintFilledBox(const RECT* points)
{
    HDC dc = GetPrinterDC();
    if (dc == nullptr || points == nullptr)
        return;
    const RECT r = ToDevice(*points);
    HBRUSH brush = CreateSolidBrush(RGB(240, 240, 240));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    // Draws the outline with the black pen and fills the inside with the light grey brush in one
    // call.
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    // The old objects go back first, because a brush must not be deleted while it is selected in a
    // device context.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(brush);
}

void DrawPrintTextInBox(const char* text, const RECT* points, int, int heightPoints)
{
    HDC dc = GetPrinterDC();
    if (dc == nullptr || points == nullptr || text == nullptr)
        return;
    RECT r = ToDevice(*points);
    LOGFONT lf{};
    // A positive height asks for a font whose whole character cell, not just its letters, has this
    // size.
    lf.lfHeight = static_cast<LONG>(std::lround(heightPoints * GetPrintJob().pointsToDeviceY));
    lf.lfWeight = FW_NORMAL;
    ImagingAppServices* services = GetAppServices();
    if (services != nullptr && services->GetCountryCode() == 81) {
        lf.lfCharSet = SHIFTJIS_CHARSET;
        std::strcpy(lf.lfFaceName, "System");
    } else {
        lf.lfCharSet = ANSI_CHARSET;
        std::strcpy(lf.lfFaceName, "Arial");
    }
    HFONT font = CreateFontIndirect(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    // Has to follow the selection of the font, as MeasureOnDc measures with whatever is selected.
    const std::string shown = FitCaption(text, r.right - r.left, MeasureOnDc, dc);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    // Clipping is off, so FitCaption alone keeps the text within the box's width. DT_NOPREFIX
    // prints an ampersand in a name as it is.
    DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

int16_t PrintThumbnailOnPage(const PrintThumbnailRecord* thumbnail, const RECT* points)
{
    HDC dc = GetPrinterDC();
    if (dc == nullptr || thumbnail == nullptr || points == nullptr || thumbnail->pixels == nullptr)
        return 0;
    const int depth = thumbnail->depth;
    // Other depths are passed over with 0, the value a printed thumbnail also returns; only lack
    // of memory gives a different one.
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return 0;
    const OutputSettings& settings = *GetOutputSettings();
    // Columns beyond outputPageWidth are left out on the right, and at least one is kept.
    const int columns = std::min<int>(thumbnail->width, std::max<int>(1, settings.outputPageWidth));
    const int rows = thumbnail->height;
    // The fewest bytes a source row can have: 10 pixels take 2 bytes at depth 1 and 30 at depth
    // 24. A smaller rowBytes would make the loop below read beyond its row.
    const int minRowBytes = depth == 1 ? (thumbnail->width + 7) / 8 : thumbnail->width * (depth / 8);
    if (columns <= 0 || rows <= 0 || thumbnail->rowBytes < minRowBytes)
        return 0;
    const bool colour = depth >= 24;
    const int rowBytes = ((columns * (colour ? 3 : 1)) + 3) & ~3;
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[static_cast<size_t>(rowBytes) * rows]);
    if (!bits) {
        FailPrintJob(kStatusOutOfMemory);
        return kStatusOutOfMemory;
    }
    StripInfo info{};
    info.header.biSize = 40;
    info.header.biPlanes = 1;
    info.header.biWidth = columns;
    info.header.biHeight = rows;
    info.header.biBitCount = static_cast<WORD>(colour ? 24 : 8);
    info.header.biCompression = BI_RGB;
    SetPrinterMetres(dc, &info.header);
    for (int i = 0; i < 256; ++i) {
        // Single-bit pixels are widened to bytes of 0 or 1 below, so entry 0 is black and the rest
        // white.
        const BYTE level = depth == 1 ? (i ? 255 : 0) : static_cast<BYTE>(i);
        info.colors[i] = RGBQUAD{level, level, level, 0};
    }
    for (int y = 0; y < rows; ++y) {
        const uint8_t* source = thumbnail->pixels + static_cast<size_t>(y) * thumbnail->rowBytes;
        // The first source row goes last, as the DIB is stored from the bottom up.
        uint8_t* row = bits.get() + static_cast<size_t>(rows - 1 - y) * rowBytes;
        std::memset(row, 0, static_cast<size_t>(rowBytes));
        for (int x = 0; x < columns; ++x) {
            switch (depth) {
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1 and is shifted down by
            // 5.
            case 1: row[x] = (source[x >> 3] >> (7 - (x & 7))) & 1; break;
            // Grey thumbnails print at twice their brightness, held at 255: 100 becomes 200, and
            // 128 or more becomes white.
            case 8: row[x] = static_cast<uint8_t>(std::min(255, source[x] * 2)); break;
            case 24:
                row[x * 3] = source[x * 3 + 2];
                row[x * 3 + 1] = source[x * 3 + 1];
                row[x * 3 + 2] = source[x * 3];
                break;
            default:
                // The first of the four bytes is skipped and the other three are stored in
                // reverse, the same turn as at depth 24.
                row[x * 3] = source[x * 4 + 3];
                row[x * 3 + 1] = source[x * 4 + 2];
                row[x * 3 + 2] = source[x * 4 + 1];
                break;
            }
        }
    }
    const RECT r = ToDevice(*points);
    StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, columns, rows, bits.get(),
                  reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    // With an empty brush, Rectangle draws only the frame and leaves the picture under it. Stock
    // objects need no deleting.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    return 0;
}

void DrawPrintBitmapResource(int resourceId, int x, int y, int divisor)
{
    HDC dc = GetPrinterDC();
    if (dc == nullptr || divisor <= 0)
        return;
    HGLOBAL resource = LoadBitmapResource(resourceId);
    DibLayout dib;
    // The side in points: 64 for a divisor of 1, 32 for 2. The check above keeps a divisor of 0
    // away from this division.
    const int side = 64 / divisor;
    const RECT r = ToDevice(RECT{x, y, x + side, y + side});
    // Only DIBs with a colour table of up to 8 bits are drawn. With a missing resource or another
    // depth the frame below still marks the place.
    if (resource != nullptr && GetLoadedDib(resource, &dib) && dib.header != nullptr &&
        (dib.bits == 1 || dib.bits == 4 || dib.bits == 8)) {
        StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, dib.width, dib.height,
                      dib.pixels, reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS, SRCCOPY);
    }
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
}

// Null puts the default hooks back. Besides the two strip callbacks this sets rowsArrive, which
// makes ImageForPaper skip resampling for a 1-bit printer.
void SetPrintStripHooks(const PrintStripHooks* hooks) { g_hooks = hooks != nullptr ? *hooks : PrintStripHooks{}; }

void InstallPrintingCalls()
{
    // The drawing functions are registered together with the job's own layout, band, page and
    // progress calls, so that callers using the table work on the same job record.
    PrintingCalls calls;
    calls.preparePrintLayout = PrepareJobLayout;
    calls.printImage = PrintImageOnPage;
    calls.printThumbnail = PrintThumbnailOnPage;
    calls.printImageInLayoutCell = PrintImageInJobCell;
    calls.getNextPrintBand = NextJobBand;
    calls.endPrintPage = EndJobPage;
    calls.updatePrintProgress = UpdateJobProgress;
    calls.printFilledBox = DrawPrintFilledBox;
    calls.printTextInBox = DrawPrintTextInBox;
    calls.printBitmapResource = DrawPrintBitmapResource;
    calls.endPrintJob = EndJob;
    SetPrintingCalls(&calls);
}
