#include "imagedoc/OvImageDocSrvrItem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/FileFormatCalls.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"
#include "model/MediaFile.h"
#include "platform/framework/Dc.h"
#include "platform/win/Clipboard.h"

namespace {

constexpr double kHimetricPerInch = 2540.0;
constexpr int kDefaultResolution = 72;
// Rows go to the surface in bands of at most this many, so no drawing
// holds a bitmap of the whole image.
constexpr int kDrawBandRows = 64;

// Width and height in pixels and the two resolutions of what the item
// stands for.
struct ItemGeometry {
    int width = kDefaultResolution;
    int height = kDefaultResolution;
    int xResolution = kDefaultResolution;
    int yResolution = kDefaultResolution;
};

// Hundredths of a millimetre of `pixels` at `resolution` dots per inch,
// truncated; a resolution of 0 counts as the default, as nothing can be
// measured against it.
LONG Himetric(int pixels, int resolution)
{
    const int dpi = resolution > 0 ? resolution : kDefaultResolution;
    return static_cast<LONG>(static_cast<double>(pixels) / dpi * kHimetricPerInch);
}

// What the document's entry knows of its picture: 1 for an image file's
// entry (of kind image), else 0.
int ImageFactsOf(MediaFile* entry, ImageEntryFacts* facts)
{
    return entry != nullptr && entry->GetKind() == kEntryKindImage && GetImageEntryFacts(entry, facts) ? 1 : 0;
}

// The colour table the rows go out through: the display gamma, or the
// values as they are when the image asks for that.
void DrawingColourTable(const ImageDescriptorRecord& image, uint8_t table[256])
{
    if (image.noDisplayGamma != 0) {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
        return;
    }
    CopyDisplayGammaTable(table);
}

// The copy's colours: black and white for a bilevel copy, else its
// palette entries (none for RGB) through the colour table.
std::vector<RGBQUAD> DrawingColours(const ImageDescriptorRecord& copy, const uint8_t table[256])
{
    std::vector<RGBQUAD> colours;
    if (copy.type == kImageTypeBitmap) {
        colours.push_back(RGBQUAD{0, 0, 0, 0});
        colours.push_back(RGBQUAD{255, 255, 255, 0});
    } else if (copy.depth == 8) {
        const int count = std::min<int>(copy.palette.count, 256);
        for (int i = 0; i < count; ++i)
            colours.push_back(RGBQUAD{table[copy.palette.entries[i][2]], table[copy.palette.entries[i][1]],
                                      table[copy.palette.entries[i][0]], 0});
    }
    return colours;
}

HPALETTE MakeLogicalPalette(const std::vector<RGBQUAD>& colours)
{
    if (colours.empty())
        return nullptr;
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
        palette->palPalEntry[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    return CreatePalette(palette);
}

// Stretches the copy's base plane onto (0, 0, width, height) of the DC,
// band by band, each band a bottom-up DIB of 8 bits (with the colours) or
// 24 bits (blue, green, red through the colour table). False when a band
// cannot be read.
bool DrawImageBands(HDC dc, const ImageDescriptorRecord& copy, const std::vector<RGBQUAD>& colours,
                    const uint8_t table[256])
{
    const ImagePlaneDescriptor& plane = copy.planes[0];
    const int width = plane.width, height = plane.height;
    const bool indexed = copy.depth <= 8;
    const int in = indexed ? 1 : 3;
    const int bits = indexed ? 8 : 24;
    const int stride = (width * bits / 8 + 3) & ~3;
    const int band = std::min(kDrawBandRows, height);

    std::vector<uint8_t> infoBytes(sizeof(BITMAPINFOHEADER) + std::max<size_t>(colours.size(), 1) * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBytes.data());
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = BI_RGB;
    header.biXPelsPerMeter = static_cast<LONG>(copy.xResolution * 39.37);
    header.biYPelsPerMeter = static_cast<LONG>(copy.yResolution * 39.37);
    header.biClrUsed = header.biClrImportant = static_cast<DWORD>(colours.size());
    if (!colours.empty())
        std::memcpy(info->bmiColors, colours.data(), colours.size() * sizeof(RGBQUAD));

    std::vector<uint8_t> rows(static_cast<size_t>(stride) * band);
    ScopedTmmRegionBuffer buffer(plane.tmmImage, static_cast<uint32_t>(width) * in * band,
                                 RegionLayoutForDepth(plane.depth));
    if (!buffer)
        return false;
    buffer->requestedPlanes = static_cast<uint8_t>(indexed ? 0x01 : 0x07);
    const bool bilevel = copy.type == kImageTypeBitmap;
    for (int top = 0; top < height; top += band) {
        const int count = std::min(band, height - top);
        SetTmmRegionRect(buffer.get(), 0, top, width, top + count);
        if (ReadTmmRegion(buffer.get()) < 0)
            return false;
        for (int r = 0; r < count; ++r) {
            const uint8_t* from = buffer->data + static_cast<size_t>(r) * width * in;
            uint8_t* to = rows.data() + static_cast<size_t>(count - 1 - r) * stride;
            if (bilevel) {
                // White pixels take the second colour.
                for (int x = 0; x < width; ++x)
                    to[x] = from[x] != 0 ? 1 : 0;
            } else if (indexed) {
                std::memcpy(to, from, static_cast<size_t>(width));
            } else {
                for (int x = 0; x < width; ++x, from += 3, to += 3) {
                    to[0] = table[from[2]];
                    to[1] = table[from[1]];
                    to[2] = table[from[0]];
                }
            }
        }
        header.biHeight = count;
        header.biSizeImage = static_cast<DWORD>(stride) * count;
        StretchDIBits(dc, 0, top, width, count, 0, 0, width, count, rows.data(), info, DIB_RGB_COLORS, SRCCOPY);
    }
    return true;
}

} // namespace

OvImageDocSrvrItem::OvImageDocSrvrItem(OvImageMFCDoc* document) : COleServerItem(document, TRUE) {}

OvImageMFCDoc* OvImageDocSrvrItem::GetImageDocument() const { return static_cast<OvImageMFCDoc*>(GetDocument()); }

void OvImageDocSrvrItem::Serialize(CArchive& ar)
{
    if (OvImageMFCDoc* document = GetImageDocument())
        document->Serialize(ar);
}

void OvImageDocSrvrItem::SetItemExtent(int16_t width, int16_t height, int16_t xResolution, int16_t yResolution)
{
    width_ = width;
    height_ = height;
    xResolution_ = xResolution;
    yResolution_ = yResolution;
}

BOOL OvImageDocSrvrItem::OnGetExtent(DWORD aspect, CSize& size)
{
    if (aspect != DVASPECT_CONTENT)
        return COleServerItem::OnGetExtent(aspect, size);
    ItemGeometry g;
    OvImageMFCDoc* document = GetImageDocument();
    if (width_ != 0 && height_ != 0 && xResolution_ != 0 && yResolution_ != 0) {
        g = ItemGeometry{width_, height_, xResolution_, yResolution_};
    } else if (document != nullptr && document->HasImage() && document->GetImage() != nullptr) {
        const ImageDescriptorRecord* image = document->GetImage();
        g = ItemGeometry{image->width, image->height, image->xResolution, image->yResolution};
    } else if (ImageEntryFacts facts; ImageFactsOf(document != nullptr ? document->GetMediaEntry() : nullptr, &facts)) {
        g = ItemGeometry{facts.width, facts.height, facts.xResolution, facts.yResolution};
    }
    size = CSize(Himetric(g.width, g.xResolution), Himetric(g.height, g.yResolution));
    return TRUE;
}

BOOL OvImageDocSrvrItem::OnDraw(CDC* dc, CSize& size)
{
    OvImageMFCDoc* document = GetImageDocument();
    if (document == nullptr || dc == nullptr)
        return FALSE;
    dc->SetWindowOrg(0, 0);
    ImageDescriptorRecord* image = document->GetImage();
    if (image == nullptr)
        return TRUE;

    if (!document->HasImage()) {
        // Not loaded yet: the rectangle's diagonals stand for the picture.
        ImageEntryFacts facts;
        if (!ImageFactsOf(document->GetMediaEntry(), &facts))
            return FALSE;
        const int width = facts.width, height = facts.height;
        dc->SetWindowExt(width, height);
        dc->SetViewportExt(width, height);
        dc->MoveTo(0, 0);
        dc->LineTo(width, height);
        dc->MoveTo(width, 0);
        dc->LineTo(0, height);
        size = CSize(width, height);
        return TRUE;
    }

    ImageDescriptorRecord* copy = JournalDocument::CloneImageRecord(image);
    if (copy == nullptr)
        return FALSE;
    const int surfaceBits = dc->GetDeviceCaps(BITSPIXEL) * dc->GetDeviceCaps(PLANES);
    int16_t status = 0;
    if (surfaceBits > 8) {
        status = ConvertImageMode(nullptr, copy, kConvertToRgb);
    } else if (copy->type != kImageTypeBitmap) {
        SetIndexedConversionOptions(256, 1);
        status = ConvertImageMode(nullptr, copy, kConvertToIndexed);
    }
    // A bilevel copy on a shallow surface is drawn as it is, through black
    // and white.
    if (status != 0) {
        FreeImage(copy);
        return FALSE;
    }

    uint8_t table[256];
    DrawingColourTable(*copy, table);
    const std::vector<RGBQUAD> colours = DrawingColours(*copy, table);
    HPALETTE palette = nullptr;
    HPALETTE oldPalette = nullptr;
    if (dc->GetDeviceCaps(RASTERCAPS) & RC_PALETTE) {
        palette = MakeLogicalPalette(colours);
        if (palette != nullptr) {
            oldPalette = SelectPalette(dc->m_hDC, palette, FALSE);
            RealizePalette(dc->m_hDC);
        }
    }
    const int width = copy->width, height = copy->height;
    dc->SetWindowExt(width, height);
    dc->SetViewportExt(width, height);
    dc->SetStretchBltMode(COLORONCOLOR);
    DrawImageBands(dc->m_hDC, *copy, colours, table);
    if (palette != nullptr) {
        SelectPalette(dc->m_hDC, oldPalette, FALSE);
        DeleteObject(palette);
    }
    FreeImage(copy);
    size = CSize(width, height);
    return TRUE;
}

COleDataSource* OvImageDocSrvrItem::OnGetClipboardData(BOOL includeLink, LPPOINT offset, SIZE* size)
{
    auto* source = new ImageItemDataSource(this);
    try {
        GetClipboardData(source, includeLink, offset, size);
    } catch (...) {
        delete source;
        throw;
    }
    return source;
}

void OvImageDocSrvrItem::GetClipboardData(COleDataSource* source, BOOL includeLink, LPPOINT offset, SIZE* size)
{
    // The framework's formats (the embedding, its descriptor, the link
    // formats when asked for and possible), and the picture.
    COleServerItem::GetClipboardData(source, includeLink, offset, size);
    source->DelayRenderData(CF_METAFILEPICT);
    if (auto* own = dynamic_cast<ImageItemDataSource*>(source))
        own->SetPrepared();
}

BOOL ImageItemDataSource::OnRenderData(CLIPFORMAT format, std::vector<BYTE>& bytes)
{
    if (item_ == nullptr)
        return FALSE;
    if (format == RegisterDataFormat("Embed Source")) {
        // The copy written for the receiver is not the document's own
        // storage: the flags say so while it is written.
        OvImageMFCDoc* document = item_->GetImageDocument();
        if (document != nullptr)
            document->SetStorageFlags(FALSE);
        const BOOL written = item_->GetEmbedSourceData(bytes);
        if (document != nullptr)
            document->SetStorageFlags(TRUE);
        return written;
    }
    if (format == CF_METAFILEPICT)
        return item_->GetMetafileData(bytes);
    return FALSE;
}
