// The points of the stroke being painted: the press, every move and every
// airbrush tick, in plane pixels, for the stroke's journal item. The list
// is the paint engine's own (the selection tools keep theirs) and holds at
// most as many points as one journal item can carry; the engine ends the
// stroke when it is full, so that what is painted is what replays.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

// 32 bytes of head plus 4 per point must fit a 16-bit item size.
constexpr int kPaintStrokePointLimit = 16375;

struct PaintPointList {
    int32_t count = 0;
    ShortPoint* points = nullptr; // kPaintStrokePointLimit entries
};

// The list, made on first use; null when it cannot be made.
PaintPointList* LockPaintPointList();
// The stroke is done with it (the list is kept for the next stroke).
void UnlockPaintPointList();
void ClearPaintPointList();
// Adds (x, y) packed as x in the low and y in the high 16 bits: 0, or -1
// with the list unchanged when it is full or cannot be made.
int AppendPaintPoint(int32_t packedPoint);
// Frees the list (shut-down, tests).
void FreePaintPointList();

inline int32_t PackPaintPoint(int x, int y)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                static_cast<uint16_t>(x));
}
inline ShortPoint UnpackPaintPoint(int32_t packed)
{
    return ShortPoint(static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>((packed >> 16) & 0xFFFF));
}
