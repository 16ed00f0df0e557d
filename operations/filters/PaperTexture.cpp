#include "operations/filters/PaperTexture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/EngineRelease.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"

namespace {

std::unique_ptr<uint8_t[]> g_texture;
int16_t g_width = kPaperTextureSide;
int16_t g_height = kPaperTextureSide;
uint32_t g_changes = 0;

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool ReadExactly(HFILE file, void* buffer, UINT bytes) { return _lread(file, buffer, bytes) == bytes; }

void MakeFlat()
{
    g_width = kPaperTextureSide;
    g_height = kPaperTextureSide;
    std::memset(g_texture.get(), 0, kPaperTextureBytes);
    ++g_changes;
}

// Reads the grain into the texture; false on any fault in the file.
bool ReadGrain(HFILE file, int strength, bool invert, bool transpose)
{
    // The file header and the information header, field by field.
    uint8_t fileHeader[14];
    uint8_t info[40];
    if (!ReadExactly(file, fileHeader, sizeof fileHeader) || !ReadExactly(file, info, sizeof info))
        return false;
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M')
        return false;
    const uint32_t pixelOffset = Le32(fileHeader + 10);
    const uint32_t infoSize = Le32(info);
    const int32_t width = static_cast<int32_t>(Le32(info + 4));
    const int32_t height = static_cast<int32_t>(Le32(info + 8));
    const uint16_t bits = Le16(info + 14);
    const uint32_t compression = Le32(info + 16);
    uint32_t colours = Le32(info + 32);
    // Larger information headers (the later bitmap versions) carry fields
    // the grain does not need; the colour table follows them.
    if (infoSize < 40 || infoSize > 124)
        return false;
    if (infoSize > 40 && _llseek(file, static_cast<LONG>(14 + infoSize), FILE_BEGIN) != static_cast<LONG>(14 + infoSize))
        return false;
    if (colours == 0 && (bits == 8 || bits == 4 || bits == 1))
        colours = 1u << bits;
    if (colours > 256)
        return false;
    uint8_t table[256 * 4] = {};
    if (!ReadExactly(file, table, colours * 4))
        return false;
    if (bits != 8 || compression != 0 || width <= 0 || height == 0 || height == INT32_MIN)
        return false;
    const int32_t rows = height < 0 ? -height : height;
    if (static_cast<int64_t>(width) * rows > kPaperTextureBytes)
        return false;
    // The pixels start where the file header says; an offset inside the
    // headers or the colour table is a broken file.
    const uint32_t tableEnd = 14 + infoSize + colours * 4;
    if (pixelOffset < tableEnd || pixelOffset > 0x7FFFFFFF)
        return false;
    if (pixelOffset != tableEnd && _llseek(file, static_cast<LONG>(pixelOffset), FILE_BEGIN) != static_cast<LONG>(pixelOffset))
        return false;

    // Rows are stored padded to 4 bytes; a bottom-up file stores its bottom
    // row first. The grain is kept bottom row first either way.
    const int32_t padding = ((width + 3) & ~3) - width;
    std::vector<uint8_t> grain(static_cast<size_t>(width) * rows);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t at = height > 0 ? r : rows - 1 - r;
        if (!ReadExactly(file, &grain[static_cast<size_t>(at) * width], static_cast<UINT>(width)))
            return false;
        uint8_t pad[4];
        if (r != rows - 1 && padding != 0 && !ReadExactly(file, pad, static_cast<UINT>(padding)))
            return false;
    }

    // Grey of each index (the red byte of its entry), inversion and strength.
    uint8_t map[256];
    for (int i = 0; i < 256; ++i) {
        const int grey = table[4 * i + 2];
        const int v = invert ? 255 - grey : grey;
        map[i] = static_cast<uint8_t>(v * strength / 100);
    }
    uint8_t* out = g_texture.get();
    if (!transpose) {
        for (size_t i = 0; i < grain.size(); ++i)
            out[i] = map[grain[i]];
        g_width = static_cast<int16_t>(width);
        g_height = static_cast<int16_t>(rows);
    } else {
        // File row n (bottom first) becomes column rows - 1 - n.
        for (int32_t n = 0; n < rows; ++n)
            for (int32_t i = 0; i < width; ++i)
                out[static_cast<size_t>(i) * rows + (rows - 1 - n)] = map[grain[static_cast<size_t>(n) * width + i]];
        g_width = static_cast<int16_t>(rows);
        g_height = static_cast<int16_t>(width);
    }
    ++g_changes;
    return true;
}

} // namespace

int16_t InitPaperTexture()
{
    if (g_texture != nullptr)
        return 1;
    g_texture.reset(new (std::nothrow) uint8_t[kPaperTextureBytes]);
    if (g_texture == nullptr)
        return 0;
    ReleaseAtEngineShutdown(FreePaperTexture);
    const std::string path = vl::platform::ProgramFolder() + "paper.bmp";
    LoadPaperTexture(path.c_str(), 25, false, false);
    return 1;
}

int16_t LoadPaperTexture(const char* path, int strength, bool invert, bool transpose)
{
    if (g_texture == nullptr)
        return 0;
    MakeFlat();
    if (path == nullptr)
        return 1;
    strength = strength < 0 ? 0 : (strength > 100 ? 100 : strength);
    const HFILE file = _lopen(path, OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR)
        return 0;
    const bool read = ReadGrain(file, strength, invert, transpose);
    _lclose(file);
    if (!read)
        MakeFlat();
    return read ? 1 : 0;
}

void GetPaperTexture(PaperTextureDescriptor* out)
{
    if (out == nullptr)
        return;
    if (g_texture == nullptr) {
        *out = PaperTextureDescriptor{};
        return;
    }
    out->width = g_width;
    out->height = g_height;
    out->pixels = g_texture.get();
}

void FreePaperTexture()
{
    if (g_texture == nullptr)
        return;
    g_texture.reset();
    g_width = g_height = kPaperTextureSide;
    ++g_changes;
}

uint32_t PaperTextureChangeCount() { return g_changes; }
