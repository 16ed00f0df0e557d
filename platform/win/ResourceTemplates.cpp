/*
 * Converts menus, accelerator tables, dialogs and blocks of sixteen strings to stored bytes and
 * back, and turns BMP and CUR files into bitmap and cursor resources. Encoders and decoders must
 * agree field by field, since the bytes carry no field names. The file converters build the
 * resource bytes, run them through DecodeDib or DecodeCursor as a check and cut them to the length
 * found there. Those two share one header parser and return views whose pixels point into the
 * caller's bytes, which must therefore outlive them.
 */
#include "platform/win/ResourceTemplates.h"

#include "platform/win/BoundedReader.h"
#include "platform/win/Limits.h"

namespace vl::platform {

namespace {

// Leads the menu, accelerator and dialog formats; their decoders refuse any other value, so
// raising it shuts out data encoded before.
constexpr WORD kFormatVersion = 1;

void WriteName(ResourceBytesWriter& w, const ResourceName& name)
{
    w.U8(name.isId ? 0 : 1);
    if (name.isId)
        w.U16(name.id);
    else
        w.Text(name.name);
}

bool ReadName(BoundedReader& r, ResourceName* name)
{
    BYTE kind = r.U8();
    if (kind == 0)
        *name = ResourceName::Id(r.U16());
    else if (kind == 1)
        *name = ResourceName::Named(r.Text());
    else
        return false;
    return r.ok();
}

// --- menus ------------------------------------------------------------------

void WriteMenuItems(ResourceBytesWriter& w, const std::vector<MenuTemplateItem>& items)
{
    w.U16(static_cast<WORD>(items.size()));
    for (const MenuTemplateItem& item : items) {
        w.U32(item.flags);
        w.U32(item.id);
        w.Text(item.text);
        // The children follow directly after their popup, with a count of their own; ReadMenuItems
        // looks at the same flag to know they are there.
        if (item.flags & MF_POPUP)
            WriteMenuItems(w, item.items);
    }
}

// Reads one menu level and calls itself for popups. The depth limit bounds the recursion on
// damaged data; on failure `items` may be half filled, so DecodeMenu passes a local.
bool ReadMenuItems(BoundedReader& r, std::vector<MenuTemplateItem>* items, int depth)
{
    if (depth > kMenuMaxDepth)
        return false;
    WORD count = r.U16();
    // Every item takes at least 10 bytes.
    if (!r.ok() || count > r.remaining() / 10)
        return false;
    // The count has been held against the bytes left (4 for the flags, 4 for the id, 2 for the
    // text length per item), so a damaged count is refused before memory is taken for it.
    items->resize(count);
    for (MenuTemplateItem& item : *items) {
        item.flags = r.U32();
        item.id = r.U32();
        item.text = r.Text();
        if (!r.ok())
            return false;
        if ((item.flags & MF_POPUP) && !ReadMenuItems(r, &item.items, depth + 1))
            return false;
    }
    return true;
}

// --- DIBs -------------------------------------------------------------------

// Reads the header, masks and colour table of a packed DIB; `bitsOffset` is
// where the pixel rows start.
bool ParseDibHeader(const BYTE* data, size_t size, DibView* dib, size_t* bitsOffset)
{
    BoundedReader r(data, size);
    BITMAPINFOHEADER& h = dib->header;
    h = BITMAPINFOHEADER{};
    DWORD headerSize = r.U32();
    // The 12-byte header has 16-bit width and height and, further down, colours of three bytes
    // instead of four.
    bool core = headerSize == 12;
    if (core) {
        h.biSize = 12;
        h.biWidth = r.U16();
        h.biHeight = r.U16();
        h.biPlanes = r.U16();
        h.biBitCount = r.U16();
        h.biCompression = BI_RGB;
    } else {
        if (headerSize < 40 || headerSize > 1024)
            return false;
        h.biSize = headerSize;
        h.biWidth = r.I32();
        h.biHeight = r.I32();
        h.biPlanes = r.U16();
        h.biBitCount = r.U16();
        h.biCompression = r.U32();
        h.biSizeImage = r.U32();
        h.biXPelsPerMeter = r.I32();
        h.biYPelsPerMeter = r.I32();
        h.biClrUsed = r.U32();
        h.biClrImportant = r.U32();
        // Headers of 52 bytes and more hold the three colour masks themselves; the skip passes
        // over whatever follows, so the reader stands behind the header.
        if (headerSize >= 52) {
            dib->masks[0] = r.U32();
            dib->masks[1] = r.U32();
            dib->masks[2] = r.U32();
            r.Skip(headerSize - 52);
        } else {
            r.Skip(headerSize - 40);
        }
    }
    if (!r.ok())
        return false;

    const WORD bits = h.biBitCount;
    if (h.biPlanes != 1 || h.biWidth <= 0 || h.biWidth > kDibMaxDimension || h.biHeight == 0 ||
        h.biHeight < -kDibMaxDimension || h.biHeight > kDibMaxDimension)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    switch (h.biCompression) {
    case BI_RGB:
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (bits != (h.biCompression == BI_RLE8 ? 8 : 4) || h.biHeight < 0)
            return false;
        break;
    case BI_BITFIELDS:
        if (bits != 16 && bits != 32)
            return false;
        // With the plain 40-byte header the masks sit between header and colour table and have to
        // be read before the colours.
        if (headerSize == 40) {
            dib->masks[0] = r.U32();
            dib->masks[1] = r.U32();
            dib->masks[2] = r.U32();
        }
        break;
    default:
        return false;
    }

    size_t colorCount = 0;
    if (bits <= 8) {
        size_t full = size_t{1} << bits;
        // Zero means a full table: 16 entries at 4 bits, 256 at 8 bits. A larger count than the
        // depth can address is refused.
        colorCount = h.biClrUsed == 0 ? full : h.biClrUsed;
        if (colorCount > full)
            return false;
    } else if (h.biClrUsed > 256) {
        return false;
    } else {
        colorCount = h.biClrUsed;
    }
    dib->colors.resize(colorCount);
    for (RGBQUAD& c : dib->colors) {
        c.rgbBlue = r.U8();
        c.rgbGreen = r.U8();
        c.rgbRed = r.U8();
        c.rgbReserved = core ? 0 : r.U8();
    }
    if (!r.ok())
        return false;
    *bitsOffset = r.offset();
    return true;
}

} // namespace

// --- string blocks ------------------------------------------------------------

std::vector<BYTE> EncodeStringBlock(const std::array<std::string, 16>& texts)
{
    ResourceBytesWriter w;
    // Empty texts are written too, as a zero length, because an entry is found by counting from
    // the first.
    for (const std::string& t : texts)
        w.Text(t);
    return std::move(w.bytes());
}

// Finds the entry by stepping over the lengths and bytes of those before it. The result points
// into `data` and is not copied, and its end is given by `length` alone.
bool ReadStringBlockEntry(const BYTE* data, size_t size, UINT index, const char** text, size_t* length)
{
    if (index >= 16)
        return false;
    BoundedReader r(data, size);
    for (UINT i = 0; i < index; ++i)
        r.Skip(r.U16());
    WORD n = r.U16();
    size_t at = r.offset();
    if (!r.Skip(n))
        return false;
    *text = reinterpret_cast<const char*>(data + at);
    *length = n;
    return true;
}

// --- menus ------------------------------------------------------------------

std::vector<BYTE> EncodeMenu(const MenuTemplate& menu)
{
    ResourceBytesWriter w;
    w.U16(kFormatVersion);
    WriteMenuItems(w, menu.items);
    return std::move(w.bytes());
}

// Bytes left over after the last item make it fail as well. `*menu` changes only on success.
bool DecodeMenu(const BYTE* data, size_t size, MenuTemplate* menu)
{
    BoundedReader r(data, size);
    MenuTemplate result;
    if (r.U16() != kFormatVersion || !ReadMenuItems(r, &result.items, 1) || !r.AtEnd())
        return false;
    *menu = std::move(result);
    return true;
}

// --- accelerators -------------------------------------------------------------

std::vector<BYTE> EncodeAccelerators(const std::vector<ACCEL>& table)
{
    ResourceBytesWriter w;
    w.U16(kFormatVersion);
    w.U16(static_cast<WORD>(table.size()));
    for (const ACCEL& a : table) {
        w.U8(a.fVirt);
        // Filler that the decoder reads and drops; it makes an entry 1 + 1 + 2 + 2 = 6 bytes long.
        w.U8(0);
        w.U16(a.key);
        w.U16(a.cmd);
    }
    return std::move(w.bytes());
}

bool DecodeAccelerators(const BYTE* data, size_t size, std::vector<ACCEL>* table)
{
    BoundedReader r(data, size);
    if (r.U16() != kFormatVersion)
        return false;
    WORD count = r.U16();
    // An exact match is needed: three entries take 18 bytes, and neither 17 nor 19 will do. This
    // also bounds the allocation below.
    if (!r.ok() || r.remaining() != static_cast<size_t>(count) * 6)
        return false;
    std::vector<ACCEL> result(count);
    for (ACCEL& a : result) {
        a.fVirt = r.U8();
        r.U8();
        a.key = r.U16();
        a.cmd = r.U16();
    }
    *table = std::move(result);
    return r.AtEnd();
}

// --- dialog templates -----------------------------------------------------------

std::vector<BYTE> EncodeDialog(const DialogTemplate& d)
{
    ResourceBytesWriter w;
    // The order of these writes is the format, so a field added or moved here needs the same
    // change in DecodeDialog.
    w.U16(kFormatVersion);
    w.U32(d.style);
    w.U32(d.exStyle);
    w.I16(d.x);
    w.I16(d.y);
    w.I16(d.cx);
    w.I16(d.cy);
    w.U16(d.pointSize);
    w.Text(d.faceName);
    w.Text(d.caption);
    w.Text(d.className);
    WriteName(w, d.menu);
    w.U16(static_cast<WORD>(d.items.size()));
    for (const DialogItemTemplate& c : d.items) {
        w.U32(c.style);
        w.U32(c.exStyle);
        w.I32(c.id);
        w.I16(c.x);
        w.I16(c.y);
        w.I16(c.cx);
        w.I16(c.cy);
        w.Text(c.className);
        WriteName(w, c.text);
    }
    return std::move(w.bytes());
}

bool DecodeDialog(const BYTE* data, size_t size, DialogTemplate* dialog)
{
    BoundedReader r(data, size);
    if (r.U16() != kFormatVersion)
        return false;
    // Filled locally, so a failure halfway leaves `*dialog` as it was.
    DialogTemplate d;
    d.style = r.U32();
    d.exStyle = r.U32();
    d.x = r.I16();
    d.y = r.I16();
    d.cx = r.I16();
    d.cy = r.I16();
    d.pointSize = r.U16();
    d.faceName = r.Text();
    d.caption = r.Text();
    d.className = r.Text();
    if (!ReadName(r, &d.menu))
        return false;
    WORD count = r.U16();
    // Every control takes at least 26 bytes.
    if (!r.ok() || count > r.remaining() / 26)
        return false;
    d.items.resize(count);
    for (DialogItemTemplate& c : d.items) {
        c.style = r.U32();
        c.exStyle = r.U32();
        c.id = r.I32();
        c.x = r.I16();
        c.y = r.I16();
        c.cx = r.I16();
        c.cy = r.I16();
        c.className = r.Text();
        if (!ReadName(r, &c.text))
            return false;
    }
    if (!r.AtEnd())
        return false;
    *dialog = std::move(d);
    return true;
}

// --- bitmaps and cursors ------------------------------------------------------

bool DecodeDib(const BYTE* data, size_t size, DibView* dib)
{
    DibView v;
    size_t bitsOffset = 0;
    if (data == nullptr || !ParseDibHeader(data, size, &v, &bitsOffset))
        return false;
    const BITMAPINFOHEADER& h = v.header;
    size_t available = size - bitsOffset;
    size_t need;
    if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
        // The size of compressed rows does not follow from the dimensions, so biSizeImage is used
        // if it fits and otherwise all the bytes left.
        need = (h.biSizeImage != 0 && h.biSizeImage <= available) ? h.biSizeImage : available;
    } else {
        const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
        // Rows are padded to 4 bytes: 10 pixels at 24 bits are 30 bytes, stored as 32. Bytes past
        // the last row are left out of the view.
        if (!CheckedImageBytes(h.biWidth, rows, h.biBitCount, 4, &need) || need > available)
            return false;
    }
    v.bits = data + bitsOffset;
    v.bitsSize = need;
    v.dib = data;
    v.dibSize = bitsOffset + need;
    *dib = std::move(v);
    return true;
}

bool DecodeCursor(const BYTE* data, size_t size, CursorView* cursor)
{
    if (data == nullptr || size < 4)
        return false;
    CursorView c;
    c.hotSpot.x = data[0] | (data[1] << 8);
    c.hotSpot.y = data[2] | (data[3] << 8);
    size_t bitsOffset = 0;
    const BYTE* dib = data + 4;
    size_t dibSize = size - 4;
    if (!ParseDibHeader(dib, dibSize, &c.image, &bitsOffset))
        return false;
    const BITMAPINFOHEADER& h = c.image.header;
    // The stored height covers the colour image and the mask, so it must be positive and even; a
    // 32 by 32 cursor has biHeight 64. `image.header` keeps the doubled value, `height` gets the
    // real one.
    if (h.biCompression != BI_RGB || h.biHeight <= 0 || h.biHeight % 2 != 0)
        return false;
    c.width = h.biWidth;
    c.height = h.biHeight / 2;
    if (c.hotSpot.x >= c.width || c.hotSpot.y >= c.height)
        return false;
    size_t available = dibSize - bitsOffset;
    // The mask follows the colour rows with the same dimensions at 1 bit. For 32 by 32 at 4 bits
    // the colours take 16 * 32 = 512 bytes and the mask 4 * 32 = 128, and both together have to
    // fit.
    if (!CheckedImageBytes(h.biWidth, c.height, h.biBitCount, 4, &c.colorSize) ||
        !CheckedImageBytes(h.biWidth, c.height, 1, 4, &c.maskSize) || !RangeFits(c.colorSize, c.maskSize, available))
        return false;
    c.colorBits = dib + bitsOffset;
    c.maskBits = c.colorBits + c.colorSize;
    c.image.bits = c.colorBits;
    c.image.bitsSize = c.colorSize + c.maskSize;
    c.image.dib = dib;
    c.image.dibSize = bitsOffset + c.image.bitsSize;
    *cursor = std::move(c);
    return true;
}

bool DibFromBmpFile(const std::vector<BYTE>& file, std::vector<BYTE>* resource, std::string* error)
{
    BoundedReader r(file.data(), file.size());
    BYTE b = r.U8(), m = r.U8();
    r.U32(); // file size, not trusted
    r.U32(); // reserved
    DWORD offBits = r.U32();
    // The reads above span the 14-byte file header, so ok() also ensures that the file reaches
    // offset 14, where the DIB header is parsed next.
    if (!r.ok() || b != 'B' || m != 'M') {
        *error = "not a BMP file";
        return false;
    }
    DibView v;
    size_t headerEnd = 0;
    if (!ParseDibHeader(file.data() + 14, file.size() - 14, &v, &headerEnd)) {
        *error = "unsupported or damaged BMP header";
        return false;
    }
    // The offset counts from the start of the file, headerEnd from the DIB header. With 40 bytes
    // of header and 256 colours, headerEnd is 40 + 1024 = 1064 and the pixels start at 1078 at the
    // earliest.
    if (offBits < 14 + headerEnd || offBits > file.size()) {
        *error = "BMP pixel offset out of range";
        return false;
    }
    std::vector<BYTE> out(file.begin() + 14, file.begin() + 14 + static_cast<std::ptrdiff_t>(headerEnd));
    // Joins the pixels directly to the colour table, dropping any gap between them, because
    // DecodeDib looks for them there.
    out.insert(out.end(), file.begin() + offBits, file.end());
    DibView check;
    if (!DecodeDib(out.data(), out.size(), &check)) {
        *error = "BMP pixel data is truncated";
        return false;
    }
    // Cuts off what follows the pixels. `check` points into `out`, so only its size is used from
    // here.
    out.resize(check.dibSize);
    *resource = std::move(out);
    return true;
}

bool CursorFromCurFile(const std::vector<BYTE>& file, std::vector<BYTE>* resource, std::string* error)
{
    BoundedReader r(file.data(), file.size());
    WORD reserved = r.U16();
    WORD type = r.U16();
    WORD count = r.U16();
    r.U8(); // width, taken from the image itself
    r.U8(); // height
    r.U8(); // colour count
    r.U8(); // reserved
    WORD hotX = r.U16();
    WORD hotY = r.U16();
    DWORD bytes = r.U32();
    DWORD offset = r.U32();
    if (!r.ok() || reserved != 0 || type != 2 || count == 0) {
        *error = "not a CUR file";
        return false;
    }
    // Comparing with the rest of the file avoids adding two 32-bit values, which could wrap.
    if (offset > file.size() || bytes > file.size() - offset) {
        *error = "CUR image out of range";
        return false;
    }
    ResourceBytesWriter w;
    // The hot spot moves from the directory entry to the front of the resource, where DecodeCursor
    // reads it.
    w.U16(hotX);
    w.U16(hotY);
    w.Bytes(file.data() + offset, bytes);
    CursorView check;
    if (!DecodeCursor(w.bytes().data(), w.bytes().size(), &check)) {
        *error = "CUR image is not an uncompressed DIB with a mask (or its hot spot is outside it)";
        return false;
    }
    // The 4 bytes are the hot spot, which dibSize does not count.
    w.bytes().resize(4 + check.image.dibSize);
    *resource = std::move(w.bytes());
    return true;
}

} // namespace vl::platform
