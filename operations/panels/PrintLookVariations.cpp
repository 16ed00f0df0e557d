// The nine variations of the print look dialog, made on the variation sheet:
// the image area copied into three rows of three cells, the columns
// sharpened 0, 50 and 100 by the registered sharpen filter, the rows passed
// through the print tone curve at level 3, 1 and not at all (but on
// indexed pictures).
#include <bit>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "model/ToneCurveTable.h"
#include "operations/ImageOperation.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/PreviewCellImage.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int kVariationColumns = 3;
constexpr int16_t kColumnSharpening[kVariationColumns] = {0, 50, 100};
constexpr int16_t kRowToneLevel[kVariationColumns] = {3, 1, 0};
constexpr uint8_t kAllChannels = 15;

// Sharpens one cell in place. The filter reads a copy-on-write clone of the
// sheet, so tiles already written never feed the kernel of their
// neighbours.
void SharpenCell(ImageOperation* filter, const ImagePlaneDescriptor& sheet, const ShortRect& cell, int16_t amount)
{
    SharpenSoftenBlock block;
    block.kind = 3;
    block.amount = amount;
    block.mode = 2;
    filter->SetParameters(&block);
    filter->flags = static_cast<uint16_t>(filter->flags & ~(kOperationSaveUndo | kOperationShowProgress));
    filter->destImage = nullptr;
    ImagePlaneDescriptor source = sheet;
    const int16_t clone = TmmCloneImage(sheet.tmmImage);
    if (clone <= 0)
        return;
    source.tmmImage = clone;
    filter->RunOnPlanes(&source, &cell, &sheet, &cell);
    TmmDeleteImage(clone);
}

// Maps every byte of one cell through the tone curve of the level.
void ToneCell(int cell, int16_t level, bool cmyk, std::vector<uint8_t>& pixels)
{
    if (BuildToneCurveTable(level, 8, 0, cmyk ? 1 : 0) != 0)
        return;
    if (LoadCellPixels(pixels.data(), kAllChannels, cell) >= 0) {
        ApplyToneCurveTable(pixels.data(), static_cast<uint32_t>(pixels.size()));
        StoreCellPixels(pixels.data(), kAllChannels, cell);
    }
    FreeToneCurveTable();
}

} // namespace

int16_t BuildVariationPreviewCells(ImageWindowRecord* window, const ShortRect& rect)
{
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (image == nullptr || w <= 0 || h <= 0)
        return kStatusOutOfMemory;
    ShortRect cells[kVariationColumns * kVariationColumns];
    for (int r = 0; r < kVariationColumns; ++r)
        for (int c = 0; c < kVariationColumns; ++c) {
            const int left = 2 + c * (w + 2), top = 2 + r * (h + 2);
            cells[r * kVariationColumns + c] = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                                         static_cast<int16_t>(left + w), static_cast<int16_t>(top + h));
        }
    if (CreatePreviewCellImage(image, kVariationColumns * kVariationColumns, cells) != 0)
        return kStatusOutOfMemory;

    const ImagePlaneDescriptor& base = image->planes[0];
    const uint8_t channels = static_cast<uint8_t>(base.planeMask & 0x0F);
    const size_t bytes = static_cast<size_t>(std::popcount(static_cast<unsigned>(channels))) * w * h;
    std::vector<uint8_t> area;
    int16_t status = kStatusOutOfMemory;
    try {
        area.resize(bytes);
        status = TmmSelectImage(base.tmmImage);
        if (status >= 0)
            status = TmmGetPixelRect(area.data(), rect.top, rect.left, h, w, channels);
    } catch (const std::bad_alloc&) {
        status = kStatusOutOfMemory;
    }
    if (status < 0 || bytes == 0) {
        ReportErrorCode(kStatusOutOfMemory, status);
        return kStatusOutOfMemory;
    }

    UpdateProgress(1, 0);
    for (int i = 0; i < kVariationColumns * kVariationColumns; ++i)
        StoreCellPixels(area.data(), kAllChannels, i);
    const PreviewCellImage* sheet = GetPreviewCellImage();
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* sharpen =
        services != nullptr ? services->GetCommandObject(kSharpenSoftenCommand, &second) : nullptr;
    if (sharpen != nullptr) {
        for (int i = 0; i < kVariationColumns * kVariationColumns; ++i) {
            const int16_t amount = kColumnSharpening[i % kVariationColumns];
            if (amount == 0)
                continue;
            const PreviewCellRect& c = sheet->cells[i];
            SharpenCell(sharpen, sheet->image.planes[0],
                        ShortRect(static_cast<int16_t>(c.left), static_cast<int16_t>(c.top),
                                  static_cast<int16_t>(c.right), static_cast<int16_t>(c.bottom)),
                        amount);
        }
    }
    // An indexed picture's bytes are palette entries, not levels: the curve
    // would scatter them over unrelated colours. Its rows stay as they are,
    // as its printed strips do (they tone levels only).
    const bool levels = image->type != kImageTypeIndexed;
    for (int i = 0; i < kVariationColumns * kVariationColumns && levels; ++i) {
        const int16_t level = kRowToneLevel[i / kVariationColumns];
        if (level != 0)
            ToneCell(i, level, image->depth == 32, area);
    }
    UpdateProgress(0, 0);
    return 0;
}

int16_t ReadVariationCell(HGLOBAL buffer, const ShortRect& destRect, int cell)
{
    return ReadCellPreview(buffer, cell, destRect);
}

int16_t PrintVariationSheet() { return PrintPreviewCellImage(1); }
