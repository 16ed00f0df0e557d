/*
 * Opens Photo CD image packs and overview packs, checks their layout against the file's size, and
 * turns a stored luma and two-chroma picture into 24-bit R, G, B rows. Open or Attach runs Check,
 * which records what the file holds; SelectImage (overviews only) and then SelectResolution choose
 * a picture, and ReadRows serves bands of it. The first ReadRows after a choice reads the planes,
 * converts them through the matrix and the pack's tone table and rotates the result; later bands
 * copy from that kept picture. The matrix tables are built once and shared.
 */
#include "formats/codec/PhotoCdPack.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/win/Files.h"
#include "services/Status.h"

namespace {

// Entries follow the index order from kPhotoCdIndexBase16. The third number is where the picture
// begins in an image pack: Base/16 takes 36864 bytes from 8192 and ends at 45056, short of Base/4
// at 47104.
constexpr PhotoCdSize kSizes[] = {
    {192, 128, 8192},    // Base/16
    {384, 256, 47104},   // Base/4
    {768, 512, 196608},  // Base
};
constexpr int64_t kImagePackMark = 2048;
// The rotation is kept in the attribute byte of the image pack information
// (most writers, ImageMagick's among them, set only this one) and again in
// the first sector; the information's byte wins when it turns the picture.
constexpr int64_t kAttributeByte = 0xE02;
constexpr int64_t kRotationByte = 0x48;
constexpr int64_t kOverviewCountOffset = 10;
constexpr int64_t kOverviewRotations = 12;
constexpr int64_t kOverviewImages = 10240;

// The tone table's samples; straight lines between them.
struct ToneSample {
    int in;
    int out;
};
// Inputs must rise, and the last must equal kLinearMax, because the table is indexed with values
// clamped to 0..350.
constexpr ToneSample kToneSamples[] = {{0, 0},     {29, 29},   {30, 29},   {100, 101}, {150, 153},
                                       {200, 199}, {225, 218}, {250, 233}, {275, 243}, {300, 249},
                                       {325, 253}, {344, 255}, {350, 255}};

struct ToneTable {
    uint8_t entries[kPhotoCdToneEntries];
    ToneTable()
    {
        for (size_t s = 0; s + 1 < std::size(kToneSamples); ++s) {
            const ToneSample a = kToneSamples[s];
            const ToneSample b = kToneSamples[s + 1];
            for (int x = a.in; x <= b.in; ++x) {
                const int span = b.in - a.in;
                // Rounds to the nearest by doubling both sides: for x = 175 between (150, 153) and
                // (200, 199), (46 * 25 * 2 + 50) / 100 is 23, giving 176.
                entries[x] = static_cast<uint8_t>(a.out + ((b.out - a.out) * (x - a.in) * 2 + span) / (2 * span));
            }
        }
    }
};

// The matrix in units of 1e-7, so that every product is exact.
constexpr int64_t kScale = 10000000;
// Products need 64 bits: 13584000 * 255 is about 3.46e9, past a signed 32-bit integer.
constexpr int64_t kLuma = 13584000;      // 1.3584
constexpr int64_t kRedC2 = 18215000;     // 1.8215
constexpr int64_t kGreenC1 = -4302726;   // -0.194 x 2.2179
constexpr int64_t kGreenC2 = -9271435;   // -0.509 x 1.8215
constexpr int64_t kBlueC1 = 22179000;    // 2.2179
// At c1 = 156 and c2 = 137 the chroma terms vanish and the three channels are equal; luma 182 then
// gives 1.3584 * 182 = 247.2, so 247 in each.
constexpr int kC1Offset = 156;
constexpr int kC2Offset = 137;
constexpr int kLinearMax = 350;

inline int ToLinear(int64_t sum)
{
    // Rounded to the nearest, halves up; floor division for the negatives.
    int64_t v = sum + kScale / 2;
    v = v >= 0 ? v / kScale : -((-v + kScale - 1) / kScale);
    return static_cast<int>(std::clamp<int64_t>(v, 0, kLinearMax));
}

// Per-sample terms of the matrix, looked up per pixel.
struct MatrixTables {
    int64_t luma[256];
    int64_t redC2[256];
    int64_t greenC1[256];
    int64_t greenC2[256];
    int64_t blueC1[256];
    MatrixTables()
    {
        for (int v = 0; v < 256; ++v) {
            // The rounding half is added here, once per sum, because luma is the term all three
            // channels share. Sums from these tables go to Linear or LinearMasked, not to
            // ToLinear, which adds its own half.
            luma[v] = kLuma * v + kScale / 2;
            redC2[v] = kRedC2 * (v - kC2Offset);
            greenC1[v] = kGreenC1 * (v - kC1Offset);
            greenC2[v] = kGreenC2 * (v - kC2Offset);
            blueC1[v] = kBlueC1 * (v - kC1Offset);
        }
    }
};

const MatrixTables& Matrix()
{
    static const MatrixTables tables;
    return tables;
}

inline int Linear(int64_t roundedSum)
{
    const int64_t v = roundedSum >= 0 ? roundedSum / kScale : -((-roundedSum + kScale - 1) / kScale);
    return v < 0 ? 0 : (v > kLinearMax ? kLinearMax : static_cast<int>(v));
}

// Linear() without comparisons, for the per-pixel loop: negative sums give
// 0 and the quotient stops at kLinearMax, through sign masks.
inline int LinearMasked(int64_t roundedSum)
{
    // The arithmetic shift gives all ones for a negative sum, so the mask makes it 0. A quotient
    // of 346 makes over -4, which is kept and gives 346; a quotient of 400 makes over 50, which is
    // masked out and leaves 350.
    const int64_t positive = roundedSum & ~(roundedSum >> 63);
    const int64_t over = positive / kScale - kLinearMax;
    return static_cast<int>(kLinearMax + (over & (over >> 63)));
}

// A file ending exactly at start does not count: it lacks that size but is not cut short.
bool EndsInside(int64_t fileSize, int64_t start, int64_t bytes) { return fileSize > start && fileSize < start + bytes; }

} // namespace

const PhotoCdSize* PhotoCdSizeOf(int index)
{
    if (index < kPhotoCdIndexBase16 || index > kPhotoCdIndexBase)
        return nullptr;
    return &kSizes[index - kPhotoCdIndexBase16];
}

// One luma byte a pixel plus two chroma planes of half width and half height: 192 x 128 gives
// 24576 + 2 * 6144 = 36864.
int64_t PhotoCdPictureBytes(int width, int height) { return static_cast<int64_t>(width) * height * 3 / 2; }

const uint8_t* PhotoCdToneTable()
{
    static const ToneTable table;
    return table.entries;
}

// Converts one pixel to linear values 0..350, which still need the tone table. The constants and
// rounding are those of the lookup tables, so both ways give the same values.
void PhotoCdYccToLinear(int y, int c1, int c2, int rgb[3])
{
    rgb[0] = ToLinear(kLuma * y + kRedC2 * (c2 - kC2Offset));
    rgb[1] = ToLinear(kLuma * y + kGreenC1 * (c1 - kC1Offset) + kGreenC2 * (c2 - kC2Offset));
    rgb[2] = ToLinear(kLuma * y + kBlueC1 * (c1 - kC1Offset));
}

namespace {

// Red depends on luma and C2 alone and blue on luma and C1: their linear
// values for every pair, made once (256 KB), spare two divisions and their
// clamps per pixel.
struct PairTables {
    uint16_t red[256][256];  // [luma][c2]
    uint16_t blue[256][256]; // [luma][c1]
    PairTables()
    {
        const MatrixTables& m = Matrix();
        for (int y = 0; y < 256; ++y)
            for (int c = 0; c < 256; ++c) {
                red[y][c] = static_cast<uint16_t>(Linear(m.luma[y] + m.redC2[c]));
                blue[y][c] = static_cast<uint16_t>(Linear(m.luma[y] + m.blueC1[c]));
            }
    }
};

const PairTables& Pairs()
{
    static const PairTables tables;
    return tables;
}

} // namespace

// rgb takes width * height * 3 bytes without row padding, and tone needs an entry for each value
// 0..350.
void PhotoCdPlanesToRgb(const PhotoCdPlanes& p, const uint8_t* tone, uint8_t* rgb)
{
    const MatrixTables& m = Matrix();
    const PairTables& pairs = Pairs();
    const int width = p.width;
    const int half = width / 2;
    for (int y = 0; y < p.height; ++y) {
        const uint8_t* luma = p.luma.data() + static_cast<size_t>(y) * width;
        // One chroma sample covers a 2 x 2 block and is repeated, not interpolated: rows 4 and 5
        // both use chroma row 2.
        const uint8_t* c1 = p.c1.data() + static_cast<size_t>(y / 2) * half;
        const uint8_t* c2 = p.c2.data() + static_cast<size_t>(y / 2) * half;
        uint8_t* out = rgb + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const int y8 = luma[x];
            const int u = c1[x / 2];
            const int v = c2[x / 2];
            out[0] = tone[pairs.red[y8][v]];
            // Green depends on luma and both chroma samples, so a full table would need 256 * 256
            // * 256 entries; it is summed per pixel instead.
            out[1] = tone[LinearMasked(m.luma[y8] + m.greenC1[u] + m.greenC2[v])];
            out[2] = tone[pairs.blue[y8][u]];
            out += 3;
        }
    }
}

// Odd rotations swap the sides: 768 x 512 becomes 512 x 768. Both size pointers must be valid.
std::vector<uint8_t> RotatePhotoCdRgb(const uint8_t* rgb, int w, int h, int rotation, int* outWidth, int* outHeight)
{
    rotation &= 3;
    const int ow = (rotation & 1) != 0 ? h : w;
    const int oh = (rotation & 1) != 0 ? w : h;
    *outWidth = ow;
    *outHeight = oh;
    if (rotation == 0)
        return std::vector<uint8_t>(rgb, rgb + static_cast<size_t>(w) * h * 3);
    std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 3);
    // Each output row walks the source from one pixel by one step (in
    // pixels): output (x, y) is source pixel first + x * step.
    for (int y = 0; y < oh; ++y) {
        ptrdiff_t first = 0, step = 0;
        switch (rotation) {
        case 1: // a quarter turn counter-clockwise: (w - 1 - y, x)
            // With w = 768, output row 0 starts at source pixel 767, the top right corner, and
            // walks down that column.
            first = w - 1 - y;
            step = w;
            break;
        case 2: // (w - 1 - x, h - 1 - y)
            first = static_cast<ptrdiff_t>(h - 1 - y) * w + (w - 1);
            step = -1;
            break;
        default: // a quarter turn clockwise: (y, h - 1 - x)
            first = static_cast<ptrdiff_t>(h - 1) * w + y;
            step = -static_cast<ptrdiff_t>(w);
            break;
        }
        uint8_t* row = out.data() + static_cast<size_t>(y) * ow * 3;
        const uint8_t* from = rgb + first * 3;
        for (int x = 0; x < ow; ++x, from += step * 3) {
            row[x * 3] = from[0];
            row[x * 3 + 1] = from[1];
            row[x * 3 + 2] = from[2];
        }
    }
    return out;
}

// ---- Packs -------------------------------------------------------------------

PhotoCdPack::~PhotoCdPack() { Close(); }

// Closes the handle only when Open obtained it; one given to Attach stays the caller's.
void PhotoCdPack::Close()
{
    if (owned_ && file_ != HFILE_ERROR)
        _lclose(file_);
    file_ = HFILE_ERROR;
    owned_ = false;
    mask_ = 0;
    imageCount_ = 0;
    image_ = 0;
    index_ = -1;
    rgb_.clear();
    decoded_ = false;
}

int16_t PhotoCdPack::Open(const char* path, bool overview)
{
    Close();
    if (path == nullptr)
        return kStatusNotSupported;
    const HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
    if (file == HFILE_ERROR)
        return kStatusNotSupported;
    const int16_t status = Attach(file, overview);
    if (status != 0) {
        // Attach does not take ownership, so a rejected handle is closed here. Setting owned_ only
        // after success leaves the closing to Close.
        _lclose(file);
        return status;
    }
    owned_ = true;
    return 0;
}

int16_t PhotoCdPack::Attach(HFILE file, bool overview)
{
    Close();
    file_ = file;
    overview_ = overview;
    // Each attach starts from the standard table, so a caller's own table must be set after Open
    // or Attach.
    std::memcpy(tone_, PhotoCdToneTable(), sizeof tone_);
    const int16_t status = Check();
    if (status != 0) {
        file_ = HFILE_ERROR;
        mask_ = 0;
    }
    return status;
}

// Reads exactly the bytes asked for or fails. Comparing with size_ - offset avoids a sum that
// could overflow.
bool PhotoCdPack::ReadAt(int64_t offset, void* buffer, size_t bytes)
{
    if (offset < 0 || offset > size_ || static_cast<int64_t>(bytes) > size_ - offset)
        return false;
    if (SeekFile64(file_, offset, FILE_BEGIN) != offset)
        return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (bytes > 0) {
        // _hread counts in a long, so large reads go in pieces of at most 1 GiB.
        const long chunk = static_cast<long>(std::min<size_t>(bytes, 1u << 30));
        const long got = _hread(file_, out, chunk);
        if (got != chunk)
            return false;
        out += chunk;
        bytes -= static_cast<size_t>(chunk);
    }
    return true;
}

// Bits are only added to mask_, so this relies on Attach having called Close first.
int16_t PhotoCdPack::Check()
{
    size_ = SeekFile64(file_, 0, FILE_END);
    if (size_ <= 0)
        return kStatusNotSupported;
    const int64_t thumbBytes = PhotoCdPictureBytes(kSizes[0].width, kSizes[0].height);
    if (overview_) {
        uint8_t head[12];
        if (!ReadAt(0, head, sizeof head) || std::memcmp(head, "PCD_OPA", 7) != 0)
            return kStatusNotSupported;
        // The count is big-endian: bytes 1 and 44 mean 300 images, which need 10240 + 300 * 36864
        // = 11069440 bytes.
        const int count = (head[kOverviewCountOffset] << 8) | head[kOverviewCountOffset + 1];
        // Every image the count promises must be in the file.
        if (count == 0 || kOverviewImages + count * thumbBytes > size_)
            return kStatusNotSupported;
        imageCount_ = count;
        mask_ = 1u << kPhotoCdIndexBase16;
        return 0;
    }
    uint8_t mark[7];
    uint8_t rotation = 0;
    uint8_t attributes = 0;
    if (!ReadAt(kImagePackMark, mark, sizeof mark) || std::memcmp(mark, "PCD_IPI", 7) != 0 ||
        !ReadAt(kRotationByte, &rotation, 1) || !ReadAt(kAttributeByte, &attributes, 1))
        return kStatusNotSupported;
    // Only the low two bits turn the picture: attributes 0 with a sector byte of 3 gives 3, while
    // attributes 1 gives 1 whatever the sector byte holds.
    rotation_ = (attributes & 3) != 0 ? attributes & 3 : rotation & 3;
    outputRotation_ = rotation_;
    // A file of 194560 bytes holds Base/16 and Base/4 whole and gets two bits; one of 100000 bytes
    // ends inside Base/4 and is refused altogether.
    for (int index = kPhotoCdIndexBase16; index <= kPhotoCdIndexBase; ++index) {
        const PhotoCdSize& s = kSizes[index - kPhotoCdIndexBase16];
        const int64_t bytes = PhotoCdPictureBytes(s.width, s.height);
        // A file that stops inside a size is cut short, not a smaller pack.
        if (EndsInside(size_, s.offset, bytes))
            return kStatusNotSupported;
        if (size_ >= s.offset + bytes)
            mask_ |= 1u << index;
    }
    return mask_ != 0 ? 0 : kStatusNotSupported;
}

// Numbers start at 1. The selected resolution is kept, but the decoded picture is dropped because
// it belongs to the previous choice.
bool PhotoCdPack::SelectImage(int number)
{
    if (!overview_ || number < 1 || number > imageCount_)
        return false;
    image_ = number;
    uint8_t rotation = 0;
    // Image 1 has its rotation at byte 12. From image 10229 on the position would fall in the
    // picture data, so those images get rotation 0.
    const int64_t at = kOverviewRotations + number - 1;
    if (at < kOverviewImages && !ReadAt(at, &rotation, 1))
        return false;
    rotation_ = rotation & 3;
    outputRotation_ = rotation_;
    rgb_.clear();
    decoded_ = false;
    return true;
}

bool PhotoCdPack::SelectResolution(int index)
{
    // The limit of 31 keeps the shift defined. An overview needs SelectImage first, since image_ 0
    // has no picture.
    if (index < 0 || index > 31 || (mask_ & (1u << index)) == 0 || (overview_ && image_ == 0))
        return false;
    index_ = index;
    rgb_.clear();
    decoded_ = false;
    return true;
}

// Null keeps the present table. The decoded picture is dropped because its colours have already
// passed through a tone table.
void PhotoCdPack::SetToneTable(const uint8_t* table)
{
    if (table != nullptr)
        std::memcpy(tone_, table, sizeof tone_);
    rgb_.clear();
    decoded_ = false;
}

int PhotoCdPack::OutputWidth() const
{
    const PhotoCdSize* s = PhotoCdSizeOf(index_);
    if (s == nullptr)
        return 0;
    return (outputRotation_ & 1) != 0 ? s->height : s->width;
}

int PhotoCdPack::OutputHeight() const
{
    const PhotoCdSize* s = PhotoCdSizeOf(index_);
    if (s == nullptr)
        return 0;
    return (outputRotation_ & 1) != 0 ? s->width : s->height;
}

// In an overview, image 1 begins at 10240 and image 2 at 47104. For an image pack the index must
// be valid, which ReadPlanes tests before calling.
int64_t PhotoCdPack::PictureOffset() const
{
    if (overview_)
        return kOverviewImages + (image_ - 1) * PhotoCdPictureBytes(kSizes[0].width, kSizes[0].height);
    return PhotoCdSizeOf(index_)->offset;
}

bool PhotoCdPack::ReadPlanes(PhotoCdPlanes* out)
{
    const PhotoCdSize* s = PhotoCdSizeOf(index_);
    if (s == nullptr || file_ == HFILE_ERROR || out == nullptr)
        return false;
    const int w = s->width;
    const int h = s->height;
    const int half = w / 2;
    std::vector<uint8_t> raw(static_cast<size_t>(PhotoCdPictureBytes(w, h)));
    if (!ReadAt(PictureOffset(), raw.data(), raw.size()))
        return false;
    out->width = w;
    out->height = h;
    out->luma.resize(static_cast<size_t>(w) * h);
    out->c1.resize(static_cast<size_t>(half) * (h / 2));
    out->c2.resize(static_cast<size_t>(half) * (h / 2));
    const uint8_t* in = raw.data();
    // Rows are stored in pairs: two luma rows, then a half-width row of C1 and one of C2. At
    // Base/16 a pair takes 384 + 96 + 96 = 576 bytes, and 64 pairs make 36864.
    for (int pair = 0; pair < h / 2; ++pair) {
        std::memcpy(out->luma.data() + static_cast<size_t>(pair) * 2 * w, in, static_cast<size_t>(w) * 2);
        in += static_cast<size_t>(w) * 2;
        std::memcpy(out->c1.data() + static_cast<size_t>(pair) * half, in, half);
        in += half;
        std::memcpy(out->c2.data() + static_cast<size_t>(pair) * half, in, half);
        in += half;
    }
    return true;
}

// Rows run from top up to but not including bottom, counted after rotation. rowBytes may exceed
// width * 3; the padding is left untouched.
bool PhotoCdPack::ReadRows(int top, int bottom, uint8_t* out, size_t rowBytes)
{
    const int width = OutputWidth();
    const int height = OutputHeight();
    if (width <= 0 || top < 0 || bottom > height || top > bottom || out == nullptr || rowBytes < size_t(width) * 3)
        return false;
    // The whole picture is decoded at once, since a row after a quarter turn draws on all the
    // stored rows. decoded_ is set last, so the next call tries again after a failure.
    if (!decoded_) {
        PhotoCdPlanes planes;
        if (!ReadPlanes(&planes))
            return false;
        std::vector<uint8_t> stored;
        try {
            stored.resize(static_cast<size_t>(planes.width) * planes.height * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        PhotoCdPlanesToRgb(planes, tone_, stored.data());
        if (outputRotation_ == 0) {
            rgb_ = std::move(stored);
        } else {
            int ow = 0;
            int oh = 0;
            rgb_ = RotatePhotoCdRgb(stored.data(), planes.width, planes.height, outputRotation_, &ow, &oh);
        }
        decoded_ = true;
    }
    for (int y = top; y < bottom; ++y)
        std::memcpy(out + static_cast<size_t>(y - top) * rowBytes, rgb_.data() + static_cast<size_t>(y) * width * 3,
                    static_cast<size_t>(width) * 3);
    return true;
}

// identity receives raw bytes with no terminator. Both outputs are written only on success, and
// record may be null.
bool ReadPhotoCdInfoFile(const char* path, char identity[kPhotoCdDiscIdBytes], std::vector<uint8_t>* record)
{
    if (path == nullptr)
        return false;
    const HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
    if (file == HFILE_ERROR)
        return false;
    // The record is the first sector of the file, or less of a shorter file.
    uint8_t bytes[2048] = {};
    const long got = _hread(file, bytes, sizeof bytes);
    _lclose(file);
    if (got < kPhotoCdDiscIdOffset + kPhotoCdDiscIdBytes)
        return false;
    std::memcpy(identity, bytes + kPhotoCdDiscIdOffset, kPhotoCdDiscIdBytes);
    if (record != nullptr)
        record->assign(bytes, bytes + got);
    return true;
}
