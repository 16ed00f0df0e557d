/*
 * Recognises a template file by its tag and version, and fetches the thumbnail or the first
 * panel's page size from it. The work depends on the file position: the header check reads 338
 * bytes and leaves the position just past them, where the thumbnail's fields begin, so its callers
 * here rewind first. The thumbnail reader leaves the handle open for its caller, while the
 * page-size reader opens and closes its own.
 */
#include "formats/TemplateFileHeader.h"

#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/Memory.h"

namespace {

// Compared with sizeof, so the terminating zero counts: ten bytes must match, and the version word
// follows them directly.
constexpr char kTemplateTag[] = ".ITMPLATE";
constexpr int kTemplateVersionOffset = 10;

bool ReadExactly(HFILE file, void* buffer, UINT bytes)
{
    return _lread(file, buffer, bytes) == bytes;
}

// The bytes from the current position to the end of the file; the position
// is kept. -1 when the file cannot tell.
int64_t BytesLeft(HFILE file)
{
    const int64_t here = SeekFile64(file, 0, FILE_CURRENT);
    if (here < 0)
        return -1;
    const int64_t end = SeekFile64(file, 0, FILE_END);
    if (SeekFile64(file, here, FILE_BEGIN) != here || end < here)
        return -1;
    return end - here;
}

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

} // namespace

int IsTemplateFile(HFILE file)
{
    uint8_t header[kTemplateHeaderSize];
    if (!ReadExactly(file, header, sizeof header))
        return 0;
    if (std::memcmp(header, kTemplateTag, sizeof kTemplateTag) != 0)
        return 0;
    // The top bit is masked off, so a version word of 0x8002 passes just as 0x0002 does.
    return (Word(header + kTemplateVersionOffset) & 0x7FFF) == kTemplateFileVersion ? 1 : 0;
}

HGLOBAL ReadTemplateThumbnail(HFILE file, int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth)
{
    if (_llseek(file, 0, 0) != 0 || !IsTemplateFile(file))
        return nullptr;
    uint8_t fields[6];
    if (!ReadExactly(file, fields, sizeof fields))
        return nullptr;
    const int16_t w = Word(fields), h = Word(fields + 2), bits = Word(fields + 4);
    if (w <= 0 || h <= 0 || (bits != 8 && bits != 24))
        return nullptr;
    // Bits round up to whole bytes: 3 pixels of 24 bits give 9. The limit of 32767 keeps the
    // result within the 16-bit rowBytes, so a 24-bit row holds at most 10922 pixels.
    const size_t stride = (static_cast<size_t>(bits) * static_cast<size_t>(w) + 7) / 8;
    if (stride > 32767)
        return nullptr;
    const size_t bytes = stride * static_cast<size_t>(h);
    // The header's sizes must be backed by the file before they size a
    // block: a short or made-up file is refused without taking memory.
    const int64_t left = BytesLeft(file);
    if (left < 0 || static_cast<uint64_t>(left) < bytes)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
    if (block == nullptr)
        return nullptr;
    void* pixels = GlobalLock(block);
    const bool read = pixels != nullptr && ReadExactly(file, pixels, static_cast<UINT>(bytes));
    if (pixels != nullptr)
        GlobalUnlock(block);
    // The outputs are set only after a complete read; on failure the block is freed here and the
    // caller's values stay untouched.
    if (!read) {
        GlobalFree(block);
        return nullptr;
    }
    *width = w;
    *rowBytes = static_cast<int16_t>(stride);
    *height = h;
    *depth = bits;
    return block;
}

void ReadTemplatePageSize(const char* path, int16_t* width, int16_t* height)
{
    *width = 0;
    *height = 0;
    if (path == nullptr)
        return;
    const HFILE file = _lopen(path, 0);
    if (file == HFILE_ERROR)
        return;
    uint8_t header[kTemplateHeaderSize];
    uint8_t size[4];
    const LONG end = _llseek(file, 0, FILE_END);
    if (_llseek(file, 0, FILE_BEGIN) == 0 && IsTemplateFile(file) == 1 && _llseek(file, 0, FILE_BEGIN) == 0 &&
        _lread(file, header, sizeof header) == sizeof header) {
        // The first panel's page records start at the offset stored at 146.
        const auto at = static_cast<int32_t>(static_cast<uint32_t>(header[146]) | (header[147] << 8) |
                                             (header[148] << 16) | (static_cast<uint32_t>(header[149]) << 24));
        // Four bytes are read 16 past the offset, so 20 must remain: in a file of 1000 bytes the
        // offset may be 338 to 980. The lower bound also turns away negative offsets.
        if (at >= kTemplateHeaderSize && end >= 0 && at <= end - 20 &&
            _llseek(file, at + 16, FILE_BEGIN) == at + 16 && _lread(file, size, 4) == 4) {
            *width = Word(size);
            *height = Word(size + 2);
        }
    }
    _lclose(file);
}
