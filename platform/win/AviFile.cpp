/*
 * Opening a movie wraps a descriptor or a memory copy in a RiffSource, walks the top-level chunks
 * once and keeps the stream headers plus the places of the movie list and the index. Frame and
 * sound data stay in the source until asked for. A frame reader lists its stream's chunks on the
 * first request, then decodes one chunk per call into a DIB buffer it reuses. Streams hold a
 * counted reference to their file, but a frame reader only borrows its stream, so it must not be
 * used after that stream is released.
 */
#include "platform/win/AviFile.h"

#include "platform/win/WaveFile.h"
#include "platform/win/gdi/GdiBitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// AviFourCc puts the first character in the lowest byte, the same order Le32 reads, so ids from a
// file compare directly with these constants.
constexpr DWORD kRiff = AviFourCc('R', 'I', 'F', 'F');
constexpr DWORD kList = AviFourCc('L', 'I', 'S', 'T');
constexpr DWORD kFormAvi = AviFourCc('A', 'V', 'I', ' ');
constexpr DWORD kFormWave = AviFourCc('W', 'A', 'V', 'E');
constexpr DWORD kHdrl = AviFourCc('h', 'd', 'r', 'l');
constexpr DWORD kStrl = AviFourCc('s', 't', 'r', 'l');
constexpr DWORD kStrh = AviFourCc('s', 't', 'r', 'h');
constexpr DWORD kStrf = AviFourCc('s', 't', 'r', 'f');
constexpr DWORD kMovi = AviFourCc('m', 'o', 'v', 'i');
constexpr DWORD kRec = AviFourCc('r', 'e', 'c', ' ');
constexpr DWORD kIdx1 = AviFourCc('i', 'd', 'x', '1');
constexpr DWORD kMjpg = AviFourCc('M', 'J', 'P', 'G');
constexpr DWORD kMjpgLower = AviFourCc('m', 'j', 'p', 'g');
constexpr DWORD kBiRgb = 0;

// The header list is read whole; real ones are a few kilobytes.
constexpr DWORD kMaximumHeaderList = 1u << 20;
constexpr int kMaximumSide = 32767;
// Lists nest only this deep; deeper ones are not read.
constexpr int kMaximumDepth = 4;
// A decoded Motion-JPEG frame may take at most this many bytes (a JPEG
// header is small however large the picture it claims).
constexpr size_t kMaximumDecodedBytes = 256u * 1024u * 1024u;

DWORD Le32(const BYTE* p)
{
    // Building the value from single bytes works at any alignment and host byte order. The casts
    // come before the shifts so that a top byte of 0x80 or more does not shift into the sign bit
    // of an int.
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Where the bytes of a file come from: a descriptor or a copy in memory.
class RiffSource {
public:
    virtual ~RiffSource() = default;
    virtual uint64_t Size() const = 0;
    // All `count` bytes at `offset`, or false.
    virtual bool Read(uint64_t offset, void* out, size_t count) const = 0;
};

// Owns the descriptor from construction on and closes it when destroyed.
class FileSource final : public RiffSource {
public:
    explicit FileSource(int fd) : fd_(fd)
    {
        // A pipe, a directory or a failed fstat leaves the size at 0, so the first header read
        // fails and the open reports a bad format.
        struct stat st{};
        size_ = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    ~FileSource() override { close(fd_); }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t count) const override
    {
        // Subtracting instead of adding keeps a huge count from wrapping past the check. With a
        // size of 100, offset 96 and count 8, 8 > 4 refuses the read.
        if (offset > size_ || count > size_ - offset)
            return false;
        auto* target = static_cast<BYTE*>(out);
        while (count > 0) {
            // pread leaves the descriptor's position alone, so reads do not depend on each other's
            // order. It may return fewer bytes than asked, hence the loop; an early end of file or
            // an error fails the whole read.
            const ssize_t got = pread(fd_, target, count, static_cast<off_t>(offset));
            if (got <= 0)
                return false;
            target += got;
            offset += static_cast<uint64_t>(got);
            count -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

class MemorySource final : public RiffSource {
public:
    // The bytes are copied, so the caller's buffer may go away once this returns.
    MemorySource(const BYTE* data, size_t size) : bytes_(data, data + size) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t count) const override
    {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            return false;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (count > 0)
            std::memcpy(out, bytes_.data() + offset, count);
        return true;
    }

private:
    std::vector<BYTE> bytes_;
};

// One chunk: its id, where its data starts and how many bytes it holds.
struct Chunk {
    // Offsets in `data` count from the start of the source that was walked and point past the
    // 8-byte chunk header.
    DWORD id = 0;
    uint64_t data = 0;
    DWORD size = 0;
};

// Walks the chunks between `begin` and `end`: each must lie whole inside
// that range (padding to even sizes included where it fits).
class ChunkWalk {
public:
    // Only a reference to the source is kept, so the source must outlive the walk. Both bounds are
    // offsets from the start of the source.
    ChunkWalk(const RiffSource& source, uint64_t begin, uint64_t end) : source_(source), at_(begin), end_(end) {}

    // The next chunk; false at the end or at a chunk that runs past it
    // (then `broken` is set).
    bool Next(Chunk* chunk)
    {
        // Fewer than 8 bytes left over count as a normal end, not as damage.
        if (broken_ || at_ + 8 > end_)
            return false;
        BYTE head[8];
        if (!source_.Read(at_, head, 8)) {
            broken_ = true;
            return false;
        }
        chunk->id = Le32(head);
        chunk->size = Le32(head + 4);
        chunk->data = at_ + 8;
        // The check above ensures that data is at most end_, so the subtraction cannot go below
        // zero. With end_ 100 and a header at 80, the data starts at 88 and a size of 13 exceeds
        // the 12 bytes left.
        if (chunk->size > end_ - chunk->data) {
            broken_ = true;
            return false;
        }
        // Each step moves on by at least the 8 header bytes, so a walk ends.
        at_ = chunk->data + chunk->size + (chunk->size & 1u);
        // A chunk of 5 bytes with data at 20 puts the next header at 26. If the last odd chunk has
        // no padding byte, at_ ends one past end_, which the next call treats as a plain end.
        return true;
    }
    bool broken() const { return broken_; }

private:
    const RiffSource& source_;
    uint64_t at_;
    uint64_t end_;
    bool broken_ = false;
};

// The video stream as the header list describes it.
struct VideoFormat {
    LONG width = 0;
    LONG height = 0; // negative: rows stored top-down
    WORD bitCount = 0;
    DWORD compression = 0;
    std::vector<RGBQUAD> colors;
};

// A sound stream's format (only PCM is played).
struct SoundFormat {
    WORD tag = 0;
    WORD channels = 0;
    DWORD rate = 0;
    WORD blockAlign = 0;
    WORD bits = 0;
};

struct StreamInfo {
    DWORD type = 0;
    int index = 0; // its number among all streams: the "NN" of its chunks
    // Time base: `rate` / `scale` units a second; `length` units long.
    DWORD scale = 0;
    DWORD rate = 0;
    DWORD length = 0;
    // Set only when ParseVideoFormat accepted the whole format; without it the values in `format`
    // may be half filled and no frame reader is opened.
    bool formatOk = false;
    VideoFormat format;
    // Says only that the format fields were read. Whether they describe playable sound is checked
    // in AviReadSound.
    bool soundOk = false;
    SoundFormat sound;
};

// Fills the format field by field while checking it, so after a false result the contents are
// partial. `data` must hold `size` bytes.
bool ParseVideoFormat(const BYTE* data, DWORD size, VideoFormat* format)
{
    if (size < 40)
        return false;
    // The header may be longer than 40 bytes. The extra part is skipped, and the colour table is
    // taken from where the stated header size ends.
    const DWORD headerSize = Le32(data);
    if (headerSize < 40 || headerSize > size)
        return false;
    format->width = static_cast<LONG>(Le32(data + 4));
    format->height = static_cast<LONG>(Le32(data + 8));
    format->bitCount = Le16(data + 14);
    format->compression = Le32(data + 16);
    const DWORD colorsUsed = Le32(data + 32);
    const LONG absHeight = format->height < 0 ? -format->height : format->height;
    if (format->width < 1 || format->width > kMaximumSide || absHeight < 1 || absHeight > kMaximumSide)
        return false;
    // Fixing the depth to these values also keeps the shifts by bitCount below in range.
    switch (format->bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return false;
    }
    if (format->bitCount <= 8) {
        // Zero stands for a full table, so a 4-bit format gets 16 entries. A stated count may be
        // smaller but not larger than the depth can address: 17 entries at 4 bits are refused.
        const DWORD count = colorsUsed != 0 ? colorsUsed : (1u << format->bitCount);
        if (count > 256 || count > (1u << format->bitCount))
            return false;
        // The table must fit in what follows the header: 16 colours take 64 bytes, so a 40-byte
        // header needs a format chunk of at least 104.
        if (static_cast<uint64_t>(count) * 4 > size - headerSize)
            return false;
        format->colors.resize(count);
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* c = data + headerSize + i * 4;
            // The file stores blue, green, red and a reserved byte, which is the member order of
            // RGBQUAD. The reserved byte is set to 0 whatever the file holds.
            format->colors[i] = RGBQUAD{c[0], c[1], c[2], 0};
        }
    }
    return true;
}

} // namespace

struct AviFileObject {
    std::unique_ptr<RiffSource> source;
    bool wave = false;
    std::vector<StreamInfo> streams;
    // The 'movi' list: the offset of its form type and the end of its data.
    bool hasMovi = false;
    uint64_t moviForm = 0;
    uint64_t moviEnd = 0;
    bool hasIndex = false;
    Chunk index;
    // Starts at 1 for whoever opened the file, and each stream handed out adds one. The count is a
    // plain int, so calls on the same file from several threads need outside locking.
    int references = 1;
};

// Carries its own copy of the stream's description and one counted reference to the file.
struct AviStreamObject {
    PAVIFILE file = nullptr;
    StreamInfo info;
};

struct AviGetFrameObject {
    // Borrowed and not counted; closing the reader leaves the stream to its owner.
    PAVISTREAM stream = nullptr;
    std::vector<BYTE> dib;
    // Every frame chunk of the stream in order, found on first use; an
    // empty chunk repeats the frame before it.
    bool listed = false;
    std::vector<Chunk> frames;
};

namespace {

bool ReadHeaderList(AviFileObject* file, const Chunk& list)
{
    // Checked before the buffer is allocated, so the size a file claims cannot ask for more than
    // this limit.
    if (list.size > kMaximumHeaderList)
        return false;
    std::vector<BYTE> bytes(list.size);
    if (!file->source->Read(list.data, bytes.data(), bytes.size()))
        return false;
    // Offsets given by walks over `inner` also index `bytes`, since both hold the same data from
    // the same start. That is why the parsing below can add chunk.data to bytes.data().
    MemorySource inner(bytes.data(), bytes.size());
    // The first 4 bytes are the list's own type, so the chunks begin after them.
    ChunkWalk walk(inner, 4, bytes.size());
    Chunk chunk;
    int number = 0;
    while (walk.Next(&chunk)) {
        if (chunk.id != kList || chunk.size < 4 || Le32(bytes.data() + chunk.data) != kStrl)
            continue;
        StreamInfo stream;
        // Every stream list takes a number, even one later dropped for lack of a header, because
        // data chunks are named by position. If list 0 has no header and list 1 is video, the
        // video keeps index 1 and its frames are "01dc" or "01db".
        stream.index = number++;
        ChunkWalk parts(inner, chunk.data + 4, chunk.data + chunk.size);
        Chunk part;
        bool haveHeader = false;
        // A damaged chunk in here ends the reading of this stream only. The result of the whole
        // function depends on the outer walk.
        while (parts.Next(&part)) {
            if (part.id == kStrh && part.size >= 4) {
                const BYTE* header = bytes.data() + part.data;
                stream.type = Le32(header);
                // Shorter headers still give the stream its type; the time base then stays at
                // zero.
                if (part.size >= 36) {
                    stream.scale = Le32(header + 20);
                    stream.rate = Le32(header + 24);
                    stream.length = Le32(header + 32);
                }
                haveHeader = true;
            } else if (part.id == kStrf && haveHeader && stream.type == streamtypeVIDEO) {
                // The layout of a format chunk depends on the stream type, so it is read only once
                // the stream header has been seen.
                stream.formatOk = ParseVideoFormat(bytes.data() + part.data, part.size, &stream.format);
            } else if (part.id == kStrf && haveHeader && stream.type == streamtypeAUDIO && part.size >= 16) {
                const BYTE* format = bytes.data() + part.data;
                // Bytes 8 to 11 are skipped, as no field here holds them.
                stream.sound = SoundFormat{Le16(format), Le16(format + 2), Le32(format + 4), Le16(format + 12),
                                           Le16(format + 14)};
                stream.soundOk = true;
            }
        }
        if (haveHeader)
            file->streams.push_back(std::move(stream));
    }
    return !walk.broken();
}

HRESULT ParseFile(AviFileObject* file)
{
    const RiffSource& source = *file->source;
    BYTE head[12];
    if (!source.Read(0, head, sizeof head) || Le32(head) != kRiff)
        return AVIERR_BADFORMAT;
    const DWORD riffSize = Le32(head + 4);
    const DWORD form = Le32(head + 8);
    // The stated size leaves out the 8-byte header but includes the 4-byte form type. A 1000-byte
    // file may therefore state at most 992; a larger value means the file is cut short.
    if (riffSize < 4 || static_cast<uint64_t>(riffSize) + 8 > source.Size())
        return AVIERR_FILEREAD;
    if (form == kFormWave) {
        // No streams are added, so the open succeeds and a later AVIFileGetStream answers
        // AVIERR_NODATA.
        file->wave = true;
        return AVIERR_OK;
    }
    if (form != kFormAvi)
        return AVIERR_BADFORMAT;
    // Chunks start after the id, the size and the form type. Bytes beyond the stated RIFF size are
    // not looked at.
    ChunkWalk walk(source, 12, static_cast<uint64_t>(riffSize) + 8);
    Chunk chunk;
    bool haveHeaders = false;
    while (walk.Next(&chunk)) {
        BYTE type[4] = {};
        if (chunk.id == kList) {
            if (chunk.size < 4 || !source.Read(chunk.data, type, 4))
                return AVIERR_FILEREAD;
            // Of several header lists, movie lists or indexes, the first of each kind counts and
            // later ones are ignored.
            if (Le32(type) == kHdrl && !haveHeaders) {
                if (!ReadHeaderList(file, chunk))
                    return AVIERR_FILEREAD;
                haveHeaders = true;
            } else if (Le32(type) == kMovi && !file->hasMovi) {
                file->hasMovi = true;
                file->moviForm = chunk.data;
                file->moviEnd = chunk.data + chunk.size;
            }
        } else if (chunk.id == kIdx1 && !file->hasIndex) {
            file->hasIndex = true;
            file->index = chunk;
        }
    }
    // One chunk running past the end fails the open, even when the headers were read before it. A
    // missing movie list does not; such a file simply yields no frames.
    if (walk.broken() || !haveHeaders)
        return AVIERR_FILEREAD;
    return AVIERR_OK;
}

// Takes over the source. On failure the file object and its source are destroyed here, which also
// closes the descriptor, and *out is left as the caller set it.
HRESULT FinishOpen(PAVIFILE* out, std::unique_ptr<RiffSource> source)
{
    auto file = std::unique_ptr<AviFileObject>(new (std::nothrow) AviFileObject());
    if (!file)
        return AVIERR_NOMEMORY;
    file->source = std::move(source);
    const HRESULT result = ParseFile(file.get());
    if (result != AVIERR_OK)
        return result;
    *out = file.release();
    return AVIERR_OK;
}

// A data chunk of stream `index`: "NNdb" (uncompressed) or "NNdc" for
// video, "NNwb" for sound.
bool IsStreamChunk(DWORD id, int index, bool sound)
{
    // Stream 7 gives '0' and '7', so its sound chunks are "07wb".
    const char tens = static_cast<char>('0' + (index / 10) % 10);
    const char ones = static_cast<char>('0' + index % 10);
    if (sound)
        return id == AviFourCc(tens, ones, 'w', 'b');
    return id == AviFourCc(tens, ones, 'd', 'b') || id == AviFourCc(tens, ones, 'd', 'c');
}

// A movie lists at most this many chunks of one stream (a day at 48 fps).
constexpr size_t kMaximumChunks = 1u << 22;

// Appends matches in file order and goes into 'rec ' lists where they occur, so grouped chunks
// keep their place among the others.
void ListChunksIn(const RiffSource& source, uint64_t begin, uint64_t end, int index, bool sound, int depth,
                  std::vector<Chunk>* out)
{
    ChunkWalk walk(source, begin, end);
    Chunk chunk;
    while (out->size() < kMaximumChunks && walk.Next(&chunk)) {
        // The movie list itself is depth 0, so 'rec ' lists are entered four levels down. Lists of
        // another type are passed over whole.
        if (chunk.id == kList && depth < kMaximumDepth && chunk.size >= 4) {
            BYTE type[4];
            if (source.Read(chunk.data, type, 4) && Le32(type) == kRec)
                ListChunksIn(source, chunk.data + 4, chunk.data + chunk.size, index, sound, depth + 1, out);
        } else if (IsStreamChunk(chunk.id, index, sound)) {
            out->push_back(chunk);
        }
    }
}

// The chunks through the index, whose offsets count from the 'movi' form
// type (or, in some writers' files, from the start of the file). Entries
// that point at no matching chunk inside the movie list are skipped.
void ListChunksByIndex(const AviFileObject& file, int index, bool sound, std::vector<Chunk>* out)
{
    if (!file.hasIndex || !file.hasMovi)
        return;
    // Entries are 16 bytes each and a partial one at the end is dropped: 40 bytes give 2 entries.
    const DWORD entries = file.index.size / 16;
    for (DWORD i = 0; i < entries && out->size() < kMaximumChunks; ++i) {
        BYTE entry[16];
        if (!file.source->Read(file.index.data + uint64_t{i} * 16, entry, sizeof entry))
            return;
        const DWORD id = Le32(entry);
        const DWORD offset = Le32(entry + 8);
        if (!IsStreamChunk(id, index, sound))
            continue;
        // Both meanings of the offset are tried, and the chunk id found there decides. With the
        // form type at 2000, a relative offset of 4 leads to 2004; an absolute 2004 is first tried
        // at 4004 and, if no matching chunk is there, then at 2004.
        for (const uint64_t base : {file.moviForm, uint64_t{0}}) {
            const uint64_t at = base + offset;
            BYTE head[8];
            if (at < file.moviForm + 4 || at + 8 > file.moviEnd || !file.source->Read(at, head, 8) || Le32(head) != id)
                continue;
            // The size comes from the chunk's own header, not from the index entry.
            const DWORD size = Le32(head + 4);
            if (size > file.moviEnd - (at + 8))
                continue;
            out->push_back(Chunk{id, at + 8, size});
            // Stops at the first base that fits, so one entry adds at most one chunk.
            break;
        }
    }
}

// The stream's chunks in order: from the movie list, else from the index.
std::vector<Chunk> ListStreamChunks(const AviFileObject& file, int index, bool sound)
{
    std::vector<Chunk> chunks;
    if (!file.hasMovi)
        return chunks;
    ListChunksIn(*file.source, file.moviForm + 4, file.moviEnd, index, sound, 0, &chunks);
    // The index is a fallback for a walk that found nothing. If the walk stopped at a damaged
    // chunk after finding some, only those are returned.
    if (chunks.empty())
        ListChunksByIndex(file, index, sound, &chunks);
    return chunks;
}

// Rows are padded to whole 4-byte units. Three pixels at 24 bits are 72 bits; (72 + 31) / 32 is 3
// units, so 12 bytes for 9 bytes of pixels.
size_t RowBytes(LONG width, int bits) { return ((static_cast<size_t>(width) * static_cast<size_t>(bits) + 31) / 32) * 4; }

// The packed DIB's header and colour table; the rows follow.
BYTE* StartDib(std::vector<BYTE>* dib, LONG width, LONG height, WORD bits, const std::vector<RGBQUAD>& colors)
{
    // Expects a positive height, since the result is bottom-up. The returned row pointer is good
    // until the buffer is resized or cleared.
    const size_t rowBytes = RowBytes(width, bits);
    const size_t tableBytes = colors.size() * 4;
    // A frame of the size before reuses its bytes (every row is written
    // again); another size starts from zeros.
    const size_t total = 40 + tableBytes + rowBytes * static_cast<size_t>(height);
    if (dib->size() != total)
        dib->assign(total, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biCompression = kBiRgb;
    // Fits in 32 bits at the largest size: 32767 pixels at 24 bits make rows of 98304 bytes, and
    // 32767 rows make 3221127168.
    header.biSizeImage = static_cast<DWORD>(rowBytes * static_cast<size_t>(height));
    header.biClrUsed = static_cast<DWORD>(colors.size());
    std::memcpy(dib->data(), &header, sizeof header);
    if (tableBytes > 0)
        std::memcpy(dib->data() + 40, colors.data(), tableBytes);
    return dib->data() + 40 + tableBytes;
}

bool DecodeUncompressed(const RiffSource& source, const VideoFormat& format, const Chunk& frame, std::vector<BYTE>* dib)
{
    const LONG width = format.width;
    const bool topDown = format.height < 0;
    const LONG height = topDown ? -format.height : format.height;
    const int inBits = format.bitCount;
    const size_t inRow = RowBytes(width, inBits);
    const size_t inBytes = inRow * static_cast<size_t>(height);
    // Checked before allocating, so the buffer is never larger than the frame chunk. Surplus bytes
    // after the last row are ignored.
    if (inBytes > frame.size)
        return false;
    std::vector<BYTE> in(inBytes);
    if (!source.Read(frame.data, in.data(), inBytes))
        return false;
    // Rows deeper than 24 bits come back as 24-bit rows.
    const WORD outBits = inBits == 32 ? 24 : static_cast<WORD>(inBits);
    BYTE* out = StartDib(dib, width, height, outBits, format.colors);
    const size_t outRow = RowBytes(width, outBits);
    // For a top-down frame of 3 rows, output row 0 takes input row 2, row 1 stays and row 2 takes
    // input row 0.
    for (LONG y = 0; y < height; ++y) {
        // Output row y counts from the bottom.
        const BYTE* from = in.data() + inRow * static_cast<size_t>(topDown ? height - 1 - y : y);
        BYTE* to = out + outRow * static_cast<size_t>(y);
        if (inBits == 32) {
            // Copies blue, green and red and leaves out the fourth byte of each pixel.
            for (LONG x = 0; x < width; ++x) {
                to[x * 3] = from[x * 4];
                to[x * 3 + 1] = from[x * 4 + 1];
                to[x * 3 + 2] = from[x * 4 + 2];
            }
        } else {
            // Depth is unchanged here, so input and output rows have the same length and the
            // padding is copied along.
            std::memcpy(to, from, inRow);
        }
    }
    return true;
}

// `manager` must stay the first member: JpegFail gets a pointer to it and casts that back to the
// whole struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library requires that this handler does not return, and its default one ends the process.
// The jump runs no destructors, so no object that needs one may be created between the setjmp and
// the failing call and still be alive.
void JpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Warnings about damaged data are dropped, so a frame the decoder can patch up still counts as
// decoded.
void JpegQuiet(j_common_ptr, int) {}

// A Motion-JPEG frame as 24-bit rows. Frames written without Huffman
// tables get the standard tables, which the decoder supplies itself.
bool DecodeMotionJpeg(const RiffSource& source, const Chunk& frame, std::vector<BYTE>* dib)
{
    std::vector<BYTE> bytes(frame.size);
    if (!source.Read(frame.data, bytes.data(), bytes.size()))
        return false;
    // Zeroed so that the destroy call after a very early error finds nothing to free.
    jpeg_decompress_struct info{};
    JpegError error{};
    // The error handler has to be in place before jpeg_create_decompress, which can itself report
    // an error.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    error.manager.emit_message = JpegQuiet;
    // Everything the jump back out of the decoder passes over is made
    // before it; volatile: read again after the jump.
    std::vector<BYTE>* volatile target = dib;
    // Returns 0 when first passed; any later library error arrives here with 1. Rows already
    // written are then discarded.
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        target->clear();
        return false;
    }
    jpeg_create_decompress(&info);
    // The decoder reads straight from `bytes`, which must stay unchanged until decoding is over.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Blue, green, red straight from the decoder, each row into its place
    // in the bottom-up rows.
    info.out_color_space = JCS_EXT_BGR;
    // The picture size is taken from the JPEG itself, so it may differ from the size in the
    // stream's format.
    const JDIMENSION width = info.image_width;
    const JDIMENSION height = info.image_height;
    // Checked before the output is allocated. A 10000 x 9000 picture has rows of 30000 bytes,
    // 270000000 in all, which is over the limit of 268435456.
    if (width < 1 || height < 1 || width > kMaximumSide || height > kMaximumSide ||
        RowBytes(static_cast<LONG>(width), 24) * height > kMaximumDecodedBytes) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Output settings must be made after the header is read, which resets them to defaults, and
    // before this call, which acts on them.
    jpeg_start_decompress(&info);
    // The row buffer is laid out for exactly this size at 3 bytes a pixel; any other output would
    // not fit it.
    if (info.output_width != width || info.output_height != height || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const LONG w = static_cast<LONG>(width);
    const LONG h = static_cast<LONG>(height);
    BYTE* out = StartDib(dib, w, h, 24, {});
    const size_t outRow = RowBytes(w, 24);
    while (info.output_scanline < height) {
        const LONG y = static_cast<LONG>(info.output_scanline);
        // The decoder delivers the top row first, so in a picture 480 high scanline 0 goes to row
        // 479.
        JSAMPROW rows[1] = {out + outRow * static_cast<size_t>(h - 1 - y)};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            break;
    }
    // If the loop stopped early, this call raises an error for the missing rows, and the frame
    // fails through the setjmp above.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct AviExport {
    const char* name;
    void* address;
};

// One spelling gives both the lookup name and the address, so the two cannot drift apart. The
// leading :: picks the global function.
#define VL_AVI_EXPORT(name) AviExport{#name, reinterpret_cast<void*>(&::name)}
const AviExport kExports[] = {
    VL_AVI_EXPORT(AVIFileRelease),         VL_AVI_EXPORT(AVIFileOpenA),          VL_AVI_EXPORT(AVIFileInit),
    VL_AVI_EXPORT(AVIFileExit),            VL_AVI_EXPORT(AVIFileGetStream),      VL_AVI_EXPORT(AVIStreamGetFrameOpen),
    VL_AVI_EXPORT(AVIStreamGetFrame),      VL_AVI_EXPORT(AVIStreamGetFrameClose), VL_AVI_EXPORT(AVIStreamRelease),
};
#undef VL_AVI_EXPORT

// Holds one name at a time; hiding another replaces it. The setting is shared by the whole
// process.
std::string& HiddenExport()
{
    static std::string hidden;
    return hidden;
}

} // namespace

// There is no library state to set up or tear down, so the other calls do not depend on these two.
void AVIFileInit() {}
void AVIFileExit() {}

HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void*)
{
    if (file == nullptr)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // Only the low two bits are tested, so 1 or 2 is refused while higher bits such as 0x20 pass
    // and have no effect.
    if (path == nullptr || (mode & 0x3) != 0)
        return AVIERR_BADPARAM;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return AVIERR_FILEOPEN;
    auto source = std::unique_ptr<RiffSource>(new (std::nothrow) FileSource(fd));
    if (!source) {
        // Without a FileSource nothing owns the descriptor yet, so it is closed by hand. From here
        // on the source does that.
        close(fd);
        return AVIERR_NOMEMORY;
    }
    return FinishOpen(file, std::move(source));
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (file == nullptr)
        return 0;
    // The result includes references held by streams, so it can be above 0 after the opener's own
    // release.
    const int left = --file->references;
    if (left == 0)
        delete file;
    return static_cast<ULONG>(left);
}

// Counts only streams of the wanted type, and type 0 matches every stream. With sound, video,
// video, asking for video number 1 gives the third stream.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG number)
{
    if (stream == nullptr)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (file == nullptr || number < 0)
        return AVIERR_BADPARAM;
    LONG seen = 0;
    for (const StreamInfo& info : file->streams) {
        if (type != 0 && info.type != type)
            continue;
        if (seen++ != number)
            continue;
        auto* made = new (std::nothrow) AviStreamObject();
        if (made == nullptr)
            return AVIERR_NOMEMORY;
        made->file = file;
        made->info = info;
        // Lets the caller release the file before the stream.
        ++file->references;
        *stream = made;
        return AVIERR_OK;
    }
    return AVIERR_NODATA;
}

// Streams themselves are not counted: one call deletes the stream and gives back its file
// reference, which may delete the file too.
ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (stream == nullptr)
        return 0;
    AVIFileRelease(stream->file);
    delete stream;
    return 0;
}

PGETFRAME AVIStreamGetFrameOpen(PAVISTREAM stream, const BITMAPINFOHEADER*)
{
    // Sound streams and streams whose format was refused get no reader. No frame data is read yet.
    if (stream == nullptr || stream->info.type != streamtypeVIDEO || !stream->info.formatOk)
        return nullptr;
    const DWORD compression = stream->info.format.compression;
    if (compression != kBiRgb && compression != kMjpg && compression != kMjpgLower)
        return nullptr;
    auto* frames = new (std::nothrow) AviGetFrameObject();
    if (frames != nullptr)
        frames->stream = stream;
    return frames;
}

LPVOID AVIStreamGetFrame(PGETFRAME frames, LONG position)
{
    if (frames == nullptr || position < 0)
        return nullptr;
    const AviFileObject& file = *frames->stream->file;
    const StreamInfo& info = frames->stream->info;
    if (!frames->listed) {
        // Running out of memory leaves an empty list that is still marked as listed, so later
        // calls return null instead of trying again.
        try {
            frames->frames = ListStreamChunks(file, info.index, false);
        } catch (const std::bad_alloc&) {
            frames->frames.clear();
        }
        frames->listed = true;
    }
    const auto count = static_cast<LONG>(frames->frames.size());
    if (position >= count)
        return nullptr;
    // An empty chunk shows the frame before it (the first frame: the first
    // one with data).
    LONG at = position;
    // With chunk sizes 0, 0, 500, 0, position 3 steps back to 2. Position 1 steps back to 0, finds
    // no data and then moves forward to 2.
    while (at > 0 && frames->frames[static_cast<size_t>(at)].size == 0)
        --at;
    while (at < count && frames->frames[static_cast<size_t>(at)].size == 0)
        ++at;
    if (at >= count)
        return nullptr;
    const Chunk& frame = frames->frames[static_cast<size_t>(at)];
    bool decoded = false;
    try {
        // AVIStreamGetFrameOpen let through only uncompressed and Motion-JPEG streams, so whatever
        // is not the first is the second.
        decoded = info.format.compression == kBiRgb ? DecodeUncompressed(*file.source, info.format, frame, &frames->dib)
                                                    : DecodeMotionJpeg(*file.source, frame, &frames->dib);
    } catch (const std::bad_alloc&) {
        decoded = false;
    }
    // Clearing the buffer also ends the life of the DIB returned by the call before.
    if (!decoded) {
        frames->dib.clear();
        return nullptr;
    }
    return frames->dib.data();
}

HRESULT AVIStreamGetFrameClose(PGETFRAME frames)
{
    delete frames;
    return AVIERR_OK;
}

namespace vl::platform {

HRESULT AviFileOpenMemory(PAVIFILE* file, const BYTE* data, size_t size)
{
    if (file == nullptr)
        return AVIERR_BADPARAM;
    *file = nullptr;
    auto source = std::unique_ptr<RiffSource>(new (std::nothrow) MemorySource(data, size));
    if (!source)
        return AVIERR_NOMEMORY;
    return FinishOpen(file, std::move(source));
}

// The address comes back untyped; the caller must cast it to the signature of the function it
// asked for. Names must match exactly, including case.
void* AviFileExport(const char* name)
{
    if (name == nullptr || HiddenExport() == name)
        return nullptr;
    for (const AviExport& entry : kExports)
        if (std::strcmp(entry.name, name) == 0)
            return entry.address;
    return nullptr;
}

void HideAviFileExport(const char* name) { HiddenExport() = name != nullptr ? name : ""; }

// Any of the three outputs may be null when not wanted. The values are passed on as stored, so a
// zero scale has to be handled before dividing; rate 30000 with scale 1001 is about 29.97 units a
// second.
bool AviStreamTiming(PAVISTREAM stream, DWORD* scale, DWORD* rate, DWORD* length)
{
    if (stream == nullptr)
        return false;
    if (scale != nullptr)
        *scale = stream->info.scale;
    if (rate != nullptr)
        *rate = stream->info.rate;
    if (length != nullptr)
        *length = stream->info.length;
    return true;
}

LONG AviFrameCount(PGETFRAME frames)
{
    if (frames == nullptr)
        return 0;
    // The list is built by asking for frame 0, which also decodes it into the reader's buffer. A
    // first frame that cannot be decoded does not matter to the count, since the list is filled by
    // then.
    if (!frames->listed && AVIStreamGetFrame(frames, 0) == nullptr && frames->frames.empty())
        return 0;
    return static_cast<LONG>(frames->frames.size());
}

bool AviReadSound(PAVIFILE file, WaveSound* sound)
{
    if (file == nullptr || sound == nullptr)
        return false;
    *sound = WaveSound{};
    // The first sound stream with a readable format decides. If it is not playable the answer is
    // false, and later streams are not tried.
    for (const StreamInfo& info : file->streams) {
        if (info.type != streamtypeAUDIO || !info.soundOk)
            continue;
        const SoundFormat& format = info.sound;
        // Uncompressed sound only, in the shapes the wave output takes.
        if (format.tag != 1 || (format.bits != 8 && format.bits != 16) || format.channels == 0 ||
            format.channels > kWaveMaximumChannels || format.rate == 0 || format.rate > kWaveMaximumRate)
            return false;
        std::vector<Chunk> chunks;
        try {
            chunks = ListStreamChunks(*file, info.index, true);
            // Summed in 64 bits, as many 32-bit chunk sizes could overflow a 32-bit total. The
            // limit is checked before any memory is taken.
            uint64_t total = 0;
            for (const Chunk& chunk : chunks)
                total += chunk.size;
            if (total > kWaveMaximumBytes)
                return false;
            sound->samples.resize(static_cast<size_t>(total));
        } catch (const std::bad_alloc&) {
            return false;
        }
        size_t at = 0;
        for (const Chunk& chunk : chunks) {
            // The sample buffer was sized to the sum of these same chunks, so each lands right
            // behind the last. A failed read resets the result so that no half-filled sound is
            // left.
            if (!file->source->Read(chunk.data, sound->samples.data() + at, chunk.size)) {
                *sound = WaveSound{};
                return false;
            }
            at += chunk.size;
        }
        sound->sampleRate = format.rate;
        sound->channels = format.channels;
        sound->bitsPerSample = format.bits;
        // The format fields are set first, as FrameBytes takes no arguments. The resize then drops
        // an incomplete last frame: at 4 bytes a frame, 1003 bytes become 1000.
        const uint32_t frameBytes = sound->FrameBytes();
        sound->samples.resize(sound->samples.size() / frameBytes * frameBytes);
        return true;
    }
    return false;
}

} // namespace vl::platform
