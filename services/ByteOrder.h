// Numbers in file bytes, little-endian (BMP, GIF, PCX, TIFF) and big-endian
// (PSD, PICT, JPEG markers), and whole reads and writes of a codec's file.
#pragma once

#include <cstdint>

#include "platform/win/Files.h"

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void PutLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void PutBe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void PutBe32(uint8_t* p, uint32_t v)
{
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}

// Whether all `count` bytes were read (written); nothing to move is success.
inline bool ReadExact(HFILE file, void* buffer, uint32_t count)
{
    return count == 0 || _lread(file, buffer, count) == count;
}

inline bool WriteExact(HFILE file, const void* buffer, uint32_t count)
{
    return count == 0 || _lwrite(file, static_cast<LPCSTR>(buffer), count) == count;
}
