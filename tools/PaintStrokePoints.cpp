/*
 * Keeps one point buffer for successive strokes: locking allocates it on first use, appending
 * unpacks points behind the count, and clearing rewinds the count without freeing.
 */
#include "tools/PaintStrokePoints.h"

#include <memory>
#include <new>

namespace {

std::unique_ptr<ShortPoint[]> g_points;
PaintPointList g_list;

} // namespace

PaintPointList* LockPaintPointList()
{
    if (g_points == nullptr) {
        g_points.reset(new (std::nothrow) ShortPoint[kPaintStrokePointLimit]);
        if (g_points == nullptr)
            return nullptr;
        g_list.points = g_points.get();
        g_list.count = 0;
    }
    return &g_list;
}

void UnlockPaintPointList() {}

void ClearPaintPointList() { g_list.count = 0; }

int AppendPaintPoint(int32_t packedPoint)
{
    // Appending never allocates, so it returns -1 until LockPaintPointList has made the buffer.
    if (g_points == nullptr || g_list.count >= kPaintStrokePointLimit)
        return -1;
    g_list.points[g_list.count++] = UnpackPaintPoint(packedPoint);
    return 0;
}

void FreePaintPointList()
{
    g_points.reset();
    g_list = PaintPointList{};
}
