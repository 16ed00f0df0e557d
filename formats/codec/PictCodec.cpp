#include "formats/codec/PictCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "formats/streams/MemoryStream.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/ReductionPalette.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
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
constexpr uint32_t kMaxOpcodes = 65536;
// Rows shorter than this are stored unpacked and without a byte count.
constexpr uint32_t kPackedRowMinimum = 8;
// Row lengths up to this carry a one-byte packed count, longer ones two.
constexpr uint32_t kShortCountRow = 250;
// Some writers (ImageMagick, netpbm) give rows above this length a two-byte
// count already; for 201 to 250 bytes the rows themselves tell.
constexpr uint32_t kWordCountRowFrom = 201;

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
    // A picture read from the memory stream's block rather than the file.
    const BYTE* block = nullptr;
    uint32_t blockSize = 0;
    bool bufferStarted = false;
    bool counted = true;    // rows carry packed byte counts
    uint32_t countBytes = 1; // bytes of each row's count (1 or 2)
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

// Reads the picture's header part from the file, through the buffered
// codec file (started by the caller), or from a block in memory, bounded by
// the block's size; the position tells where the pixel rows start, so they
// can be found again.
class PictInput {
public:
    explicit PictInput(HFILE file) : file_(file) {}
    PictInput(const BYTE* block, uint32_t size) : block_(block), size_(size), memory_(std::in_place, block, size) {}

    bool Read(void* to, uint32_t count)
    {
        if (count == 0)
            return true;
        if (memory_)
            return memory_->Bytes(to, count);
        return ReadCodecBytes(to, count) == 0;
    }
    bool Skip(uint32_t count)
    {
        if (memory_)
            return memory_->Skip(count);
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
    // The offset of the next byte; -1 when it cannot be told.
    int64_t Position()
    {
        if (memory_)
            return memory_->ok() ? static_cast<int64_t>(memory_->offset()) : -1;
        const int64_t file = SeekFile64(file_, 0, FILE_CURRENT);
        return file < 0 ? -1 : file - (g_codecFile.count > 0 ? g_codecFile.count : 0);
    }
    bool SeekTo(int64_t position)
    {
        if (position < 0)
            return false;
        if (memory_) {
            memory_.emplace(block_, size_);
            return memory_->Skip(static_cast<size_t>(position));
        }
        if (SeekFile64(file_, position, FILE_BEGIN) != position)
            return false;
        StartCodecRead(file_);
        return true;
    }

private:
    HFILE file_ = HFILE_ERROR;
    const BYTE* block_ = nullptr;
    uint32_t size_ = 0;
    std::optional<vl::platform::BoundedReader> memory_;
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

// True when `bytes` is one PackBits stream of `unit`-byte units (2 for
// 16-bit pixels) that gives exactly `row` bytes.
bool PacksExactly(const uint8_t* bytes, uint32_t count, uint32_t row, uint32_t unit)
{
    uint32_t in = 0;
    uint32_t out = 0;
    while (in < count) {
        const int n = static_cast<int8_t>(bytes[in++]);
        if (n >= 0) {
            in += unit * (static_cast<uint32_t>(n) + 1);
            out += unit * (static_cast<uint32_t>(n) + 1);
        } else if (n != -128) {
            in += unit;
            out += unit * static_cast<uint32_t>(1 - n);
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
bool NarrowRowsAreCounted(PictInput& in, int32_t rows, uint32_t row, uint32_t unit)
{
    uint8_t packed[256];
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t count = 0;
        if (!in.Byte(&count) || count == 0 || !in.Read(packed, count) || !PacksExactly(packed, count, row, unit))
            return false;
    }
    return true;
}

// Whether every row is a count of `countBytes` bytes followed by exactly
// that many packed bytes that give one row.
bool RowsCountedIn(PictInput& in, int32_t rows, uint32_t row, uint32_t unit, uint32_t countBytes)
{
    std::vector<uint8_t> packed;
    for (int32_t y = 0; y < rows; ++y) {
        uint16_t count = 0;
        uint8_t small = 0;
        if (countBytes == 1 ? !in.Byte(&small) : !in.Word(&count))
            return false;
        if (countBytes == 1)
            count = small;
        packed.resize(count);
        if (count == 0 || !in.Read(packed.data(), count) || !PacksExactly(packed.data(), count, row, unit))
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
    // An embedded picture starts where the file stands, without the
    // 512-byte header; with no file it is the memory stream's block.
    const bool embedded = (c->options & kPictOptionEmbedded) != 0;
    if (embedded && c->file == HFILE_ERROR) {
        if (g_memoryStream.base == nullptr)
            return Refuse(c);
        s.block = g_memoryStream.base;
        s.blockSize = g_memoryStream.size;
    }
    PictInput in = s.block != nullptr ? PictInput(s.block, s.blockSize) : PictInput(c->file);
    if (s.block == nullptr) {
        // The header is read through the buffer, as the rows are later: a
        // file of zeros (what some file systems leave after a crash) is
        // walked 4096 bytes a read, not two.
        if (BeginCodecBuffer() != 0)
            return Refuse(c, kStatusOutOfMemory);
        s.bufferStarted = true;
        StartCodecRead(c->file);
    }

    if (!embedded) {
        uint8_t block[kHeaderBytes];
        if (!in.Read(block, kHeaderBytes))
            return Refuse(c);
        for (const uint8_t b : block)
            if (b != 0)
                return Refuse(c);
    }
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

    // Opcodes up to the first bitmap, at most kMaxOpcodes of them: pictures
    // hold a handful before their image, and a file of zeros is a run of
    // no-operation opcodes as long as the file.
    uint16_t op = 0;
    for (uint32_t walked = 0;; ++walked) {
        if (walked >= kMaxOpcodes)
            return Refuse(c);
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
    s.pixelStart = in.Position();
    if (s.pixelStart < 0)
        return Refuse(c);
    s.counted = s.opcode != kOpBitsRect;
    const uint32_t unit = s.form == PixelForm::Direct16 ? 2 : 1;
    if (s.counted && s.fileRow < kPackedRowMinimum) {
        s.counted = NarrowRowsAreCounted(in, s.height, s.unpacked, unit);
        if (!in.SeekTo(s.pixelStart))
            return Refuse(c);
    }
    s.countBytes = s.fileRow > kShortCountRow ? 2 : 1;
    if (s.counted && s.fileRow >= kWordCountRowFrom && s.fileRow <= kShortCountRow) {
        // Our rows of this length carry one count byte; rows that do not
        // decode so and do with two are another writer's.
        if (!RowsCountedIn(in, s.height, s.unpacked, unit, 1)) {
            if (!in.SeekTo(s.pixelStart))
                return Refuse(c);
            if (RowsCountedIn(in, s.height, s.unpacked, unit, 2))
                s.countBytes = 2;
        }
        if (!in.SeekTo(s.pixelStart))
            return Refuse(c);
    }
    // The rows are read on from the buffer, which now stands at the first.
    if (s.block == nullptr && !in.SeekTo(s.pixelStart))
        return Refuse(c);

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
    if (s.countBytes == 2 && GetCodecByte() < 0)
        return false;
    if (s.form == PixelForm::Direct16) // runs and literals of whole pixels
        return UnpackBitsWords(s.row.data(), static_cast<int32_t>(s.unpacked / 2)) >= 0;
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
        if (s.block == nullptr && SeekFile64(c->file, s.pixelStart, FILE_BEGIN) != s.pixelStart)
            return kStatusNotSupported;
        if (BeginCodecBuffer() != 0)
            return kStatusOutOfMemory;
        s.bufferStarted = true;
        StartCodecRead(c->file);
        if (s.block != nullptr)
            SetCodecMemorySource(s.block + s.pixelStart, s.blockSize - static_cast<uint32_t>(s.pixelStart));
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

// ---- Writer ----------------------------------------------------------------

namespace {

constexpr uint16_t kOpVersion = 0x0011;
constexpr uint16_t kVersion2 = 0x02FF;
constexpr uint16_t kOpHeader = 0x0C00;
constexpr uint16_t kHeaderVersionExtended = 0xFFFE;
constexpr uint16_t kOpClip = 0x0001;
constexpr uint16_t kClipRegionBytes = 10;
constexpr uint32_t kDirectBaseAddress = 0xFF;
constexpr uint32_t kMaxRowBytes = 0x7FFF;

// The pixel forms a picture is written in.
enum class WriteForm { Bits1, Bits4, Bits8, Bits16, Bits32 };

struct PictWriterState {
    WriteForm form = WriteForm::Bits8;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fileRow = 0;  // rowBytes: a row's bytes in the file, unpacked
    uint32_t packed = 0;   // the bytes packed per row (three planes for 32 bits)
    uint32_t pageRow = 0;  // a row as the frame hands it
    int64_t start = 0;     // where the picture (its size word) starts
    bool writerStarted = false;
    bool ended = false;
    std::vector<uint8_t> row;
};

PictWriterState* WriterStateOf(ImageCodecContext* c) { return CodecStateOf<PictWriterState>(c); }

int16_t DropWriterState(ImageCodecContext* c)
{
    PictWriterState* state = WriterStateOf(c);
    if (state != nullptr && state->writerStarted)
        EndCodecBuffer();
    delete state;
    SetCodecState<PictWriterState>(c, nullptr);
    return 0;
}

int16_t RefuseWrite(ImageCodecContext* c, int16_t status)
{
    DropWriterState(c);
    return status;
}

// The header fields, appended big-endian.
class PictHeaderBytes {
public:
    void Word(uint32_t v)
    {
        uint8_t b[2];
        PutBe16(b, v);
        bytes_.insert(bytes_.end(), b, b + 2);
    }
    void Long(uint32_t v)
    {
        uint8_t b[4];
        PutBe32(b, v);
        bytes_.insert(bytes_.end(), b, b + 4);
    }
    void Rect(int32_t bottom, int32_t right)
    {
        Word(0);
        Word(0);
        Word(static_cast<uint32_t>(bottom));
        Word(static_cast<uint32_t>(right));
    }
    void Fixed(uint16_t whole) { Long(static_cast<uint32_t>(whole) << 16); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

uint32_t EvenUp(uint32_t n) { return (n + 1) & ~1u; }

// A resolution of 0 would leave the picture frame undefined; it counts as
// the screen's 72 dpi.
uint16_t ResolutionOf(int16_t dpi) { return dpi > 0 ? static_cast<uint16_t>(dpi) : kDefaultResolution; }

// A frame side in points: the pixels at 72 to the inch, but never 0 for a
// picture that has pixels (other readers take an empty frame for an empty
// picture) and never past the largest coordinate (it would wrap round to a
// negative one, and no reader takes a frame whose far side is before its
// near one).
int32_t FramePoints(int32_t pixels, uint16_t dpi)
{
    const int64_t points = static_cast<int64_t>(pixels) * 72 / dpi;
    return static_cast<int32_t>(std::clamp<int64_t>(points, 1, 0x7FFF));
}

// Fills the page bookkeeping: one page of the image's size and depth (24
// for every depth above), or a 24-bit image reduced to 8-bit indices with
// the options' low half as its conversion word, or a thumbnail page.
void SetWriterPage(ImageCodecContext* c, bool variant)
{
    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    c->pageLayouts[0] = kPageLayoutOneByte;
    c->pageTransferOptions[0] = 0;
    if (c->image.depth >= 24) {
        page.depth = 24;
        c->pageLayouts[0] = kPageLayoutRgb;
        if (c->options & kCodecOptionReduceColors) {
            page.depth = 8;
            page.type = kImageTypeIndexed;
            c->pageLayouts[0] = kPageLayoutOneByte;
            c->pageTransferOptions[0] = static_cast<int32_t>(c->options & 0xFFFF);
        }
    } else if (variant && page.depth == 8 && page.type == kImageTypeIndexed) {
        // The variant's 8-bit table is a grey ramp below 24 bits: indices
        // go out as the greys of their colours, not as colours they would
        // no longer name.
        page.type = kImageTypeGrey;
    }
    if (!variant && (c->options & kPictOptionThumbnail)) {
        page.width = page.height = kPictThumbnailSide;
        if (page.depth != 24) {
            page.depth = 8;
            if (page.type == kImageTypeBitmap)
                page.type = kImageTypeGrey;
        }
    }
    page.rowBytes = static_cast<int32_t>((static_cast<int64_t>(page.depth) * page.width + 7) / 8);
}

// The 256 colours of the 8-bit form in value order: entry v is the colour of
// index 255 - v (pixels are stored inverted).
void EightBitTable(const ImageCodecContext* c, const ImagePlaneDescriptor& page, bool variant,
                   uint8_t table[256][3])
{
    const uint8_t* reduction = GetReductionPalette();
    for (int v = 0; v < 256; ++v) {
        const int index = 255 - v;
        uint8_t* e = table[v];
        if (c->image.depth >= 24 && reduction != nullptr) {
            std::memcpy(e, reduction + index * 4, 3);
        } else if (!variant && page.type == kImageTypeIndexed && c->record != nullptr) {
            std::memcpy(e, c->record->palette.entries[index], 3);
        } else {
            e[0] = e[1] = e[2] = static_cast<uint8_t>(index);
        }
    }
}

// Writes everything up to the rows and starts the buffered writer.
int16_t OpenPictWriter(ImageCodecContext* c, bool variant)
{
    auto* state = new (std::nothrow) PictWriterState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetCodecState(c, state);
    PictWriterState& s = *state;

    SetWriterPage(c, variant);
    const ImagePlaneDescriptor& page = c->pages[0];
    s.width = page.width;
    s.height = page.height;
    if (s.width <= 0 || s.height <= 0)
        return RefuseWrite(c, kStatusNotSupported);
    const uint32_t width = static_cast<uint32_t>(s.width);
    s.pageRow = static_cast<uint32_t>(page.rowBytes);

    uint16_t packType = 0, pixelType = 0, pixelSize = 8, cmpCount = 1, cmpSize = 8;
    if (page.depth == 1) {
        s.form = WriteForm::Bits1;
        s.fileRow = EvenUp((width + 7) / 8);
        pixelSize = cmpSize = 1;
    } else if (page.depth == 24) {
        pixelType = 16;
        cmpCount = 3;
        if (!variant && page.type == kImageTypeRgbFive) {
            s.form = WriteForm::Bits16;
            s.fileRow = 2 * width;
            pixelSize = 16;
            cmpSize = 5;
        } else {
            s.form = WriteForm::Bits32;
            s.fileRow = 4 * width;
            packType = 4;
            pixelSize = 32;
        }
    } else if (!variant && page.type == kImageTypeGrey16) {
        s.form = WriteForm::Bits4;
        s.fileRow = EvenUp((width + 1) / 2);
        pixelSize = cmpSize = 4;
    } else {
        s.form = WriteForm::Bits8;
        s.fileRow = EvenUp(width);
    }
    if (s.fileRow > kMaxRowBytes)
        return RefuseWrite(c, kStatusWriteFailed);
    s.packed = s.form == WriteForm::Bits32 ? 3 * width : s.fileRow;
    const bool direct = s.form == WriteForm::Bits16 || s.form == WriteForm::Bits32;

    const uint16_t xResolution = ResolutionOf(page.xResolution);
    const uint16_t yResolution = ResolutionOf(page.yResolution);
    PictHeaderBytes h;
    const bool embedded = (c->options & kPictOptionEmbedded) != 0;
    if (!embedded)
        h.Zeros(kHeaderBytes);
    const size_t sizeField = h.bytes().size();
    h.Word(0); // picSize, filled in at the end
    h.Rect(FramePoints(s.height, yResolution), FramePoints(s.width, xResolution));
    h.Word(kOpVersion);
    h.Word(kVersion2);
    h.Word(kOpHeader);
    h.Word(kHeaderVersionExtended);
    h.Word(0);
    h.Fixed(xResolution);
    h.Fixed(yResolution);
    h.Rect(s.height, s.width);
    h.Long(0);
    h.Word(kOpClip);
    h.Word(kClipRegionBytes);
    h.Rect(s.height, s.width);
    h.Word(direct ? kOpDirectBitsRect : kOpPackBitsRect);
    if (direct)
        h.Long(kDirectBaseAddress);
    // The PixMap.
    h.Word(s.fileRow | 0x8000);
    h.Rect(s.height, s.width);
    h.Word(0); // pmVersion
    h.Word(packType);
    h.Long(0); // packSize
    h.Fixed(xResolution);
    h.Fixed(yResolution);
    h.Word(pixelType);
    h.Word(pixelSize);
    h.Word(cmpCount);
    h.Word(cmpSize);
    h.Zeros(12); // planeBytes, pmTable, pmReserved
    if (!direct) {
        h.Long(0); // ctSeed
        h.Word(0); // ctFlags
        const int entries = s.form == WriteForm::Bits1 ? 2 : s.form == WriteForm::Bits4 ? 16 : 256;
        h.Word(static_cast<uint32_t>(entries - 1));
        uint8_t table[256][3];
        if (s.form == WriteForm::Bits8)
            EightBitTable(c, page, variant, table);
        for (int v = 0; v < entries; ++v) {
            uint8_t grey = 0;
            if (s.form == WriteForm::Bits1)
                grey = v == 0 ? 255 : 0;
            else if (s.form == WriteForm::Bits4)
                grey = static_cast<uint8_t>((15 - v) * 17);
            h.Word(static_cast<uint32_t>(v));
            for (int k = 0; k < 3; ++k)
                h.Word((s.form == WriteForm::Bits8 ? table[v][k] : grey) * 257u);
        }
    }
    h.Rect(s.height, s.width); // srcRect
    h.Rect(s.height, s.width); // dstRect
    h.Word(0);                 // source copy

    const int64_t at = SeekFile64(c->file, 0, FILE_CURRENT);
    if (at < 0)
        return RefuseWrite(c, kStatusWriteFailed);
    s.start = at + static_cast<int64_t>(sizeField);
    try {
        s.row.assign(s.fileRow, 0);
    } catch (const std::bad_alloc&) {
        return RefuseWrite(c, kStatusOutOfMemory);
    }
    if (BeginCodecBuffer() != 0)
        return RefuseWrite(c, kStatusOutOfMemory);
    s.writerStarted = true;
    StartCodecWrite(c->file);
    if (WriteCodecBytes(h.bytes().data(), static_cast<uint32_t>(h.bytes().size())) < 0)
        return RefuseWrite(c, kStatusWriteFailed);
    return 0;
}

// Builds the file row of one page row in s.row.
void BuildFileRow(PictWriterState& s, const uint8_t* from)
{
    uint8_t* to = s.row.data();
    const int32_t width = s.width;
    switch (s.form) {
    case WriteForm::Bits1:
    case WriteForm::Bits8:
        // Inverted, so that the table's value 0 is white.
        to[s.fileRow - 1] = 0;
        for (uint32_t x = 0; x < s.pageRow; ++x)
            to[x] = static_cast<uint8_t>(~from[x]);
        break;
    case WriteForm::Bits4:
        // Sixteen levels (the pixels are multiples of 17), inverted, two
        // to a byte, high nibble first.
        to[s.fileRow - 1] = 0;
        for (int32_t x = 0; x < width; x += 2) {
            const unsigned high = 15u - (from[x] >> 4);
            const unsigned low = x + 1 < width ? 15u - (from[x + 1] >> 4) : 0;
            to[x / 2] = static_cast<uint8_t>(high << 4 | low);
        }
        break;
    case WriteForm::Bits16:
        for (int32_t x = 0; x < width; ++x, from += 3) {
            const unsigned v = (from[0] >> 3) << 10 | (from[1] >> 3) << 5 | (from[2] >> 3);
            PutBe16(to + 2 * x, v);
        }
        break;
    case WriteForm::Bits32: {
        uint8_t* red = to;
        uint8_t* green = to + width;
        uint8_t* blue = to + 2 * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x, from += 3) {
            red[x] = from[0];
            green[x] = from[1];
            blue[x] = from[2];
        }
        break;
    }
    }
}

void PutCount(uint8_t* at, int32_t count, bool wide)
{
    if (wide)
        PutBe16(at, static_cast<uint32_t>(count));
    else
        at[0] = static_cast<uint8_t>(count);
}

// Packs s.row through the buffered writer: 16-bit pixels as whole pixels,
// as QuickDraw packs them, other forms byte by byte. The bytes written, or
// 0 when a write failed.
int32_t PackRow(const PictWriterState& s)
{
    if (s.form == WriteForm::Bits16)
        return PackBitsWords(s.row.data(), static_cast<int32_t>(s.packed / 2));
    return PackBitsRows(s.row.data(), static_cast<int32_t>(s.packed), 1);
}

// Packs s.row behind its byte count. While the row's packed form cannot
// outgrow what the buffer has free, the count is filled in inside the
// buffer; a longer row goes out with a placeholder count that is then
// written over in the file.
bool WritePackedRow(PictWriterState& s, HFILE file)
{
    BufferedCodecFile& f = g_codecFile;
    const bool wide = s.fileRow > kShortCountRow;
    const uint32_t countBytes = wide ? 2 : 1;
    // PackBits adds one header byte to every 128 literal bytes and at most
    // two more where a row ends.
    const uint32_t largest = countBytes + s.packed + (s.packed + 127) / 128 + 2;
    if (largest <= static_cast<uint32_t>(kCodecBufferBytes)) {
        if (static_cast<uint32_t>(f.count) < largest && !FlushCodecBuffer())
            return false;
        BYTE* count = f.position;
        for (uint32_t i = 0; i < countBytes; ++i)
            PutCodecByte(0);
        const int32_t packed = PackRow(s);
        if (packed <= 0 || f.error)
            return false;
        PutCount(count, packed, wide);
        return true;
    }
    if (!FlushCodecBuffer())
        return false;
    const int64_t countAt = SeekFile64(file, 0, FILE_CURRENT);
    if (countAt < 0)
        return false;
    for (uint32_t i = 0; i < countBytes; ++i)
        PutCodecByte(0);
    const int32_t packed = PackRow(s);
    if (packed <= 0 || f.error || !FlushCodecBuffer())
        return false;
    uint8_t count[2];
    PutCount(count, packed, wide);
    return SeekFile64(file, countAt, FILE_BEGIN) == countAt && WriteExact(file, count, countBytes) &&
           SeekFile64(file, 0, FILE_END) >= 0;
}

} // namespace

int16_t PictWriterOpen(ImageCodecContext* c) { return OpenPictWriter(c, false); }

int16_t PictVariantWriterOpen(ImageCodecContext* c) { return OpenPictWriter(c, true); }

int16_t PictWriterWriteRows(ImageCodecContext* c)
{
    PictWriterState* state = WriterStateOf(c);
    if (state == nullptr || c->rows == nullptr || c->bandRows < 0)
        return kStatusWriteFailed;
    PictWriterState& s = *state;
    for (int32_t k = 0; k < c->bandRows; ++k) {
        BuildFileRow(s, c->rows + static_cast<size_t>(k) * s.pageRow);
        if (!WritePackedRow(s, c->file))
            return kStatusWriteFailed;
    }
    return c->bandRows;
}

int16_t PictWriterEndPage(ImageCodecContext* c)
{
    PictWriterState* state = WriterStateOf(c);
    if (state == nullptr || !state->writerStarted || state->ended)
        return kStatusWriteFailed;
    PictWriterState& s = *state;
    s.ended = true;
    // The end opcode on an even offset from the picture's start, the
    // length from the size word to the end in the size word (its low 16
    // bits: larger pictures are told by their end opcode).
    if (!FlushCodecBuffer())
        return kStatusWriteFailed;
    int64_t end = SeekFile64(c->file, 0, FILE_CURRENT);
    if (end < s.start)
        return kStatusWriteFailed;
    if ((end - s.start) % 2 != 0)
        PutCodecByte(0);
    PutCodecByte(0x00);
    PutCodecByte(static_cast<BYTE>(kOpEnd));
    if (g_codecFile.error || !FlushCodecBuffer())
        return kStatusWriteFailed;
    end = SeekFile64(c->file, 0, FILE_CURRENT);
    uint8_t size[2];
    PutBe16(size, static_cast<uint32_t>(end - s.start));
    if (SeekFile64(c->file, s.start, FILE_BEGIN) != s.start || !WriteExact(c->file, size, 2) ||
        SeekFile64(c->file, end, FILE_BEGIN) != end)
        return kStatusWriteFailed;
    EndCodecBuffer();
    s.writerStarted = false;
    std::vector<uint8_t>().swap(s.row);
    return 0;
}

int16_t PictWriterClose(ImageCodecContext* c) { return DropWriterState(c); }

// ---- The sets ----------------------------------------------------------------

namespace {
int16_t PictPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kPictReaderCallbacks{PictReaderOpen, PictPageNeedsNothing, PictReaderReadRows,
                                            PictPageNeedsNothing, PictReaderClose};
const CodecCallbackSet kPictWriterCallbacks{PictWriterOpen, PictPageNeedsNothing, PictWriterWriteRows,
                                            PictWriterEndPage, PictWriterClose};
const CodecCallbackSet kPictVariantWriterCallbacks{PictVariantWriterOpen, PictPageNeedsNothing, PictWriterWriteRows,
                                                   PictWriterEndPage, PictWriterClose};
