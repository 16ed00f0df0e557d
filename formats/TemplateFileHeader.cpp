#include "formats/TemplateFileHeader.h"

#include <cstring>

#include "platform/win/Files.h"
#include "platform/win/Memory.h"

namespace {

constexpr char kTemplateTag[] = ".ITMPLATE";
constexpr int kTemplateVersionOffset = 10;

bool ReadExactly(HFILE file, void* buffer, UINT bytes)
{
    return _lread(file, buffer, bytes) == bytes;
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
    const size_t stride = (static_cast<size_t>(bits) * static_cast<size_t>(w) + 7) / 8;
    if (stride > 32767)
        return nullptr;
    const size_t bytes = stride * static_cast<size_t>(h);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, bytes);
    if (block == nullptr)
        return nullptr;
    void* pixels = GlobalLock(block);
    const bool read = pixels != nullptr && ReadExactly(file, pixels, static_cast<UINT>(bytes));
    if (pixels != nullptr)
        GlobalUnlock(block);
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
