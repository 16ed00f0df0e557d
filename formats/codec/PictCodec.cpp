#include "formats/codec/PictCodec.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/codec/ByteOrder.h"
#include "formats/coders/PackBits.h"
#include "formats/codec/CodecFrame.h"
#include "formats/streams/BufferedCodecFile.h"
#include "imaging/display/ScreenPalettes.h"
#include "operations/ReductionPalette.h"
#include "platform/win/Files.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint32_t kHeaderBytes = 512;
constexpr uint16_t kDefaultResolution = 72;
constexpr uint16_t kOpBitsRect = 0x90;
constexpr uint16_t kOpPackBitsRect = 0x98;
constexpr uint16_t kOpDirectBitsRect = 0x9A;
constexpr uint16_t kOpLongComment = 0xA1;
constexpr uint16_t kOpEnd = 0xFF;
constexpr uint32_t kMaxTableEntries = 256;
// Rows shorter than this are stored unpacked and without a byte count.
constexpr uint32_t kPackedRowMinimum = 8;
// Row lengths up to this carry a one-byte packed count, longer ones two.
constexpr uint32_t kShortCountRow = 250;

enum class PixelForm { Bitmap, Indexed, Direct16, Direct32 };

struct PictState {
    uint16_t opcode = 0;
    PixelForm form = PixelForm::Bitmap;
    int pixelSize = 1;
    int cmpCount = 1;
    bool planar = false;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fileRow = 0;   // a row's bytes in the file, unpacked
    uint32_t unpacked = 0;  // bytes to unpack per row (all planes for planar rows)
    uint32_t imageRow = 0;  // a row as the frame takes it
    int64_t pixelStart = 0;
    bool bufferStarted = false;
    bool counted = true;    // rows carry packed byte counts
    bool greyTable = false; // pixels are replaced by their table entry's grey
    uint16_t tableCount = 0;
    uint8_t table[256] = {}; // the grey (red high byte) of every table entry
    std::vector<uint8_t> row;
};

PictState* StateOf(ImageCodecContext* c) { return CodecStateOf<PictState>(c); }

int16_t DropState(ImageCodecContext* c)
{
    PictState* state = StateOf(c);
    if (state != nullptr && state->bufferStarted)
        EndCodecBuffer();
    delete state;
    SetCodecState<PictState>(c, nullptr);
    return 0;
}

int16_t Refuse(ImageCodecContext* c, int16_t status = kStatusNotSupported)
{
    DropState(c);
    return status;
}

int16_t Signed16(const uint8_t* p) { return static_cast<int16_t>(Be16(p)); }

// Reads the picture's header part straight from the file, counting what it
// takes so the pixel rows can be found again.
class PictInput {
public:
    explicit PictInput(HFILE file) : file_(file) {}
    bool Read(void* to, uint32_t count)
    {
        if (count == 0)
            return true;
        if (_lread(file_, to, count) != count)
            return false;
        return true;
    }
    bool Skip(uint32_t count)
    {
        uint8_t scratch[256];
        while (count > 0) {
            const uint32_t n = count < sizeof scratch ? count : static_cast<uint32_t>(sizeof scratch);
            if (!Read(scratch, n))
                return false;
            count -= n;
        }
        return true;
    }
    bool Word(uint16_t* value)
    {
        uint8_t b[2];
        if (!Read(b, 2))
            return false;
        *value = Be16(b);
        return true;
    }
    bool Byte(uint8_t* value) { return Read(value, 1); }

private:
    HFILE file_;
};

struct Rect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t Height() const { return int32_t{bottom} - top; }
    int32_t Width() const { return int32_t{right} - left; }
};

Rect RectAt(const uint8_t* p) { return Rect{Signed16(p), Signed16(p + 2), Signed16(p + 4), Signed16(p + 6)}; }

// A frame may be empty only in the sense of a zero size; bottom above top
// or right left of left is refused.
bool Ordered(const Rect& r) { return r.bottom >= r.top && r.right >= r.left; }

// True when `bytes` is one PackBits stream that gives exactly `row` bytes.
bool PacksExactly(const uint8_t* bytes, uint32_t count, uint32_t row)
{
    uint32_t in = 0;
    uint32_t out = 0;
    while (in < count) {
        const int n = static_cast<int8_t>(bytes[in++]);
        if (n >= 0) {
            in += static_cast<uint32_t>(n) + 1;
            out += static_cast<uint32_t>(n) + 1;
        } else if (n != -128) {
            in += 1;
            out += static_cast<uint32_t>(1 - n);
        }
        if (in > count || out > row)
            return false;
    }
    return out == row;
}

// Rows shorter than 8 bytes are stored as they are, without counts, by
// QuickDraw and the writers that follow it; other writers pack and count
// them like longer rows. The rows count when every one of them is a count
// followed by exactly that many packed bytes that give one row.
bool NarrowRowsAreCounted(HFILE file, int32_t rows, uint32_t row)
{
    uint8_t packed[256];
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t count = 0;
        if (_lread(file, &count, 1) != 1 || count == 0 || _lread(file, packed, count) != count ||
            !PacksExactly(packed, count, row))
            return false;
    }
    return true;
}

} // namespace

int PictOpcodeDataBytes(uint16_t op)
{
    auto in = [op](uint16_t a, uint16_t b) { return op >= a && op <= b; };
    if (op == 0x00 || in(0x17, 0x19) || op == 0x1C || op == 0x1E || in(0x38, 0x3F) || in(0x48, 0x4F) ||
        in(0x58, 0x5F) || in(0x78, 0x7F) || in(0x88, 0x8F))
        return 0;
    if (op == 0x04 || op == 0x11)
        return 1;
    if (op == 0x03 || op == 0x05 || op == 0x08 || op == 0x0D || op == 0x15 || op == 0x16 || op == 0x23 || op == 0xA0)
        return 2;
    if (op == 0x06 || op == 0x07 || op == 0x0B || op == 0x0C || op == 0x0E || op == 0x0F || op == 0x21 ||
        in(0x68, 0x6F))
        return 4;
    if (op == 0x22)
        return 6;
    if (op == 0x02 || op == 0x09 || op == 0x0A || op == 0x10 || op == 0x20 || in(0x30, 0x37) || in(0x40, 0x47) ||
        in(0x50, 0x57))
        return 8;
    if (op == 0x01)
        return 10;
    if (in(0x60, 0x67))
        return 12;
    return -1;
}

// ---- Reader ----------------------------------------------------------------

int16_t PictReaderOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) PictState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetCodecState(c, state);
    PictState& s = *state;
    PictInput in(c->file);

    uint8_t block[kHeaderBytes];
    if (!in.Read(block, kHeaderBytes))
        return Refuse(c);
    for (const uint8_t b : block)
        if (b != 0)
            return Refuse(c);
    uint8_t head[10]; // picSize and picFrame
    if (!in.Read(head, sizeof head))
        return Refuse(c);
    const Rect frame = RectAt(head + 2);
    if (!Ordered(frame))
        return Refuse(c);

    uint8_t first = 0;
    if (!in.Byte(&first))
        return Refuse(c);
    const bool version1 = first == 0x11;
    Rect source = frame;
    if (version1) {
        if (!in.Skip(1))
            return Refuse(c);
    } else {
        // The rest of 0x0011 0x02FF, the header opcode and its version,
        // reserved word and resolutions, then the source rectangle.
        // The rest of the version opcode, the header opcode and its version
        // word. Header version -2 carries the source rectangle; version -1
        // (older writers) carries a fixed-point box instead, and its image
        // is checked against the frame.
        uint8_t v2[7];
        uint8_t rest[22];
        if (!in.Read(v2, sizeof v2) || !in.Read(rest, sizeof rest))
            return Refuse(c);
        if (Be16(v2 + 5) == 0xFFFE) {
            source = RectAt(rest + 10);
            if (!Ordered(source))
                return Refuse(c);
        }
    }

    // Opcodes up to the first bitmap.
    uint16_t op = 0;
    for (;;) {
        if (version1) {
            uint8_t b = 0;
            if (!in.Byte(&b))
                return Refuse(c, kStatusFileEnded);
            op = b;
        } else if (!in.Word(&op)) {
            return Refuse(c, kStatusFileEnded);
        }
        if (op == kOpBitsRect || op == kOpPackBitsRect || op == kOpDirectBitsRect)
            break;
        if (op >= kOpEnd)
            return Refuse(c);
        if (op == kOpLongComment) {
            uint16_t kind = 0;
            uint16_t length = 0;
            if (!in.Word(&kind) || !in.Word(&length) || !in.Skip(length))
                return Refuse(c, kStatusFileEnded);
            continue;
        }
        const int bytes = PictOpcodeDataBytes(op);
        if (bytes < 0)
            return Refuse(c);
        if (!in.Skip(static_cast<uint32_t>(bytes)))
            return Refuse(c, kStatusFileEnded);
    }
    s.opcode = op;
    if (op == kOpDirectBitsRect && !in.Skip(4)) // baseAddr
        return Refuse(c);

    uint8_t rowWord[2];
    if (!in.Read(rowWord, 2))
        return Refuse(c);
    const uint16_t rowBytes = Be16(rowWord);
    const bool pixMap = !version1 && (rowBytes & 0x8000) != 0;
    s.fileRow = rowBytes & 0x7FFF;
    Rect bounds;
    uint16_t xResolution = kDefaultResolution;
    uint16_t yResolution = kDefaultResolution;
    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    int16_t type = kImageTypeBitmap;
    int depth = 1;
    if (!pixMap) {
        // A plain bitmap: bounds, then srcRect, dstRect and mode.
        uint8_t b[8];
        if (!in.Read(b, 8) || !in.Skip(18))
            return Refuse(c);
        bounds = RectAt(b);
        if (op == kOpDirectBitsRect)
            return Refuse(c);
        s.form = PixelForm::Bitmap;
        s.pixelSize = 1;
    } else {
        uint8_t pm[44]; // the PixMap after rowBytes
        if (!in.Read(pm, sizeof pm))
            return Refuse(c);
        bounds = RectAt(pm);
        const uint16_t packType = Be16(pm + 10);
        const uint16_t hRes = Be16(pm + 16);
        const uint16_t vRes = Be16(pm + 20);
        s.pixelSize = Be16(pm + 26);
        s.cmpCount = Be16(pm + 28);
        xResolution = hRes != 0 ? hRes : kDefaultResolution;
        yResolution = vRes != 0 ? vRes : kDefaultResolution;
        if (op == kOpDirectBitsRect) {
            if (packType == 3)
                return Refuse(c);
            if (s.pixelSize == 32) {
                if (s.cmpCount != 3 && s.cmpCount != 4)
                    return Refuse(c);
                s.form = PixelForm::Direct32;
                s.planar = packType == 4;
                if (!s.planar)
                    return Refuse(c); // chunky 32-bit rows are not read
                type = kImageTypeRgb;
                depth = 24;
            } else if (s.pixelSize == 16) {
                s.form = PixelForm::Direct16;
                type = kImageTypeRgbFive;
                depth = 24;
            } else {
                return Refuse(c);
            }
        } else {
            if (s.pixelSize == 1) {
                s.form = PixelForm::Bitmap;
            } else if (s.pixelSize == 2 || s.pixelSize == 4 || s.pixelSize == 8) {
                s.form = PixelForm::Indexed;
                type = kImageTypeIndexed;
                depth = 8;
            } else {
                return Refuse(c);
            }
            // The colour table.
            uint8_t ct[8];
            if (!in.Read(ct, sizeof ct))
                return Refuse(c);
            const uint32_t entries = static_cast<uint32_t>(Be16(ct + 6)) + 1;
            if (entries > kMaxTableEntries)
                return Refuse(c);
            uint8_t colours[kMaxTableEntries][3] = {};
            bool grey = true;
            uint16_t reds[kMaxTableEntries] = {};
            for (uint32_t i = 0; i < entries; ++i) {
                uint8_t e[8];
                if (!in.Read(e, sizeof e))
                    return Refuse(c);
                reds[i] = Be16(e + 2);
                const uint16_t g = Be16(e + 4);
                const uint16_t b = Be16(e + 6);
                if (reds[i] != g || g != b)
                    grey = false;
                colours[i][0] = e[2];
                colours[i][1] = e[4];
                colours[i][2] = e[6];
            }
            s.tableCount = static_cast<uint16_t>(entries);
            for (uint32_t i = 0; i < entries; ++i)
                s.table[i] = colours[i][0];
            if (s.form == PixelForm::Indexed) {
                if (!grey) {
                    if (ImageDescriptorRecord* record = c->record) {
                        ImagePalette& palette = record->palette;
                        palette = ImagePalette{};
                        std::memcpy(palette.entries, colours, sizeof colours[0] * entries);
                        palette.count = static_cast<uint16_t>(entries);
                        palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
                    }
                } else {
                    s.greyTable = true;
                    bool ramp = entries == 16 && s.pixelSize == 4;
                    for (uint32_t i = 0; ramp && i < entries; ++i)
                        ramp = reds[i] == 0xFFFF - 0x1111 * i;
                    type = ramp ? kImageTypeGrey16 : kImageTypeGrey;
                }
            }
        }
        if (!in.Skip(18)) // srcRect, dstRect, mode
            return Refuse(c);
    }

    if (bounds.Width() <= 0 || bounds.Height() <= 0)
        return Refuse(c);
    const Rect& expected = version1 ? frame : source;
    if (expected.Width() != bounds.Width() || expected.Height() != bounds.Height())
        return Refuse(c);
    s.width = bounds.Width();
    s.height = bounds.Height();
    const int32_t sideLimit = depth == 1 ? kMaxBilevelImageSide : kMaxImageSide;
    if (s.width > sideLimit || s.height > sideLimit)
        return Refuse(c);
    // The file row must hold the pixels it claims.
    const uint64_t needed = (static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.pixelSize) + 7) / 8;
    if (s.fileRow < needed)
        return Refuse(c);
    s.unpacked = s.planar ? static_cast<uint32_t>(s.cmpCount) * (s.fileRow / 4) : s.fileRow;
    if (s.planar && s.fileRow / 4 < static_cast<uint32_t>(s.width))
        return Refuse(c);
    s.imageRow = static_cast<uint32_t>((static_cast<uint64_t>(s.width) * depth + 7) / 8);
    try {
        s.row.resize(s.unpacked);
    } catch (const std::bad_alloc&) {
        return Refuse(c, kStatusOutOfMemory);
    }
    s.pixelStart = SeekFile64(c->file, 0, FILE_CURRENT);
    if (s.pixelStart < 0)
        return Refuse(c);
    s.counted = s.opcode != kOpBitsRect;
    if (s.counted && s.fileRow < kPackedRowMinimum) {
        s.counted = NarrowRowsAreCounted(c->file, s.height, s.unpacked);
        if (SeekFile64(c->file, s.pixelStart, FILE_BEGIN) != s.pixelStart)
            return Refuse(c);
    }

    image.width = static_cast<int16_t>(s.width);
    image.height = static_cast<int16_t>(s.height);
    image.depth = static_cast<int16_t>(depth);
    image.type = type;
    image.rowBytes = static_cast<int32_t>(s.imageRow);
    image.xResolution = static_cast<int16_t>(xResolution);
    image.yResolution = static_cast<int16_t>(yResolution);
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;
    return 0;
}

namespace {

// Reads the next row of the file into s.row; false when the file ends or
// the packed data does not give the row.
bool ReadFileRow(PictState& s)
{
    if (!s.counted)
        return ReadCodecBytes(s.row.data(), s.unpacked) == 0;
    const int high = GetCodecByte();
    if (high < 0)
        return false;
    if (s.fileRow > kShortCountRow && GetCodecByte() < 0)
        return false;
    return UnpackBitsRows(s.row.data(), static_cast<int32_t>(s.unpacked), 1) == static_cast<int32_t>(s.unpacked);
}

uint8_t GreyOf(const PictState& s, unsigned index) { return index < s.tableCount ? s.table[index] : s.table[0]; }

void ConvertRow(const PictState& s, uint8_t* to)
{
    const uint8_t* from = s.row.data();
    switch (s.form) {
    case PixelForm::Bitmap:
        for (uint32_t x = 0; x < s.imageRow; ++x)
            to[x] = static_cast<uint8_t>(~from[x]);
        break;
    case PixelForm::Indexed: {
        const int bits = s.pixelSize;
        const unsigned mask = (1u << bits) - 1;
        for (int32_t x = 0; x < s.width; ++x) {
            const uint32_t bit = static_cast<uint32_t>(x) * bits;
            const unsigned v = (from[bit / 8] >> (8 - bits - bit % 8)) & mask;
            to[x] = s.greyTable ? GreyOf(s, v) : static_cast<uint8_t>(v);
        }
        break;
    }
    case PixelForm::Direct16:
        for (int32_t x = 0; x < s.width; ++x) {
            const unsigned v = Be16(from + 2 * x);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            to[3 * x] = static_cast<uint8_t>(r * 8 + r / 4);
            to[3 * x + 1] = static_cast<uint8_t>(g * 8 + g / 4);
            to[3 * x + 2] = static_cast<uint8_t>(b * 8 + b / 4);
        }
        break;
    case PixelForm::Direct32: {
        const uint32_t plane = s.fileRow / 4;
        const uint8_t* red = from + static_cast<size_t>(s.cmpCount - 3) * plane;
        for (int32_t x = 0; x < s.width; ++x) {
            to[3 * x] = red[x];
            to[3 * x + 1] = red[plane + x];
            to[3 * x + 2] = red[2 * plane + x];
        }
        break;
    }
    }
}

} // namespace

int16_t PictReaderReadRows(ImageCodecContext* c)
{
    PictState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusNotSupported;
    PictState& s = *state;
    if (!s.bufferStarted) {
        if (SeekFile64(c->file, s.pixelStart, FILE_BEGIN) != s.pixelStart)
            return kStatusNotSupported;
        if (BeginCodecBuffer() != 0)
            return kStatusOutOfMemory;
        s.bufferStarted = true;
        StartCodecRead(c->file);
    }
    if (c->bandRows < 0)
        return kStatusNotSupported;
    for (int32_t k = 0; k < c->bandRows; ++k) {
        if (!ReadFileRow(s))
            return kStatusNotSupported;
        ConvertRow(s, c->rows + static_cast<size_t>(k) * s.imageRow);
    }
    return c->bandRows;
}

int16_t PictReaderClose(ImageCodecContext* c) { return DropState(c); }

int ReadPictImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    return ReadImageInfoThrough(file, out, PictReaderOpen, PictReaderClose);
}

namespace {
int16_t PictPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kPictReaderCallbacks{PictReaderOpen, PictPageNeedsNothing, PictReaderReadRows,
                                            PictPageNeedsNothing, PictReaderClose};
