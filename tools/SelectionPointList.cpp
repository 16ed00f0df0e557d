/*
 * Keeps one heap-allocated list of points and, beside it, the rectangle that bounds them.
 * Appending goes through the lock, which makes the list on demand, so a caller needs no set-up
 * step. Clearing and freeing reset the bounds along with the points, because an append can only
 * widen them.
 */
#include "tools/SelectionPointList.h"

#include <algorithm>
#include <new>

#include "model/EngineRelease.h"
#include "tools/SelectionOutlineDisplay.h"
#include "tools/SelectionWorkMask.h"

namespace {

SelectionPointList* g_pointList = nullptr;
ShortRect g_pointBounds(32767, 32767, 0, 0);

// One past a coordinate, held to 16 bits (a point at 32767 bounds to 32767).
int16_t After(int16_t v) { return static_cast<int16_t>(std::min<int>(v + 1, 32767)); }

} // namespace

SelectionPointList* LockSelectionPointList()
{
    if (g_pointList == nullptr) {
        g_pointList = new (std::nothrow) SelectionPointList;
        if (g_pointList != nullptr) {
            g_pointList->count = 0;
            ReleaseAtEngineShutdown(FreeSelectionDisplayBuffers);
        }
    }
    return g_pointList;
}

// The list stays where it is: locking is the promise to use it only
// between the lock and the unlock.
void UnlockSelectionPointList() {}

void FreeSelectionPointList()
{
    delete g_pointList;
    g_pointList = nullptr;
    g_pointBounds = ShortRect(32767, 32767, 0, 0);
}

void ClearSelectionPointList()
{
    if (g_pointList != nullptr)
        g_pointList->count = 0;
    g_pointBounds = ShortRect(32767, 32767, 0, 0);
}

int16_t AppendSelectionPoint(ShortPoint point)
{
    SelectionPointList* list = LockSelectionPointList();
    // The count is checked before it serves as an index, so a refused point changes neither the
    // list nor the bounds.
    if (list == nullptr || list->count < 0 || list->count >= kSelectionPointLimit)
        return -1;
    list->points[list->count++] = point;
    // The first point (10, 20) turns the empty bounds (32767, 32767, 0, 0) into (10, 20, 11, 21).
    g_pointBounds.left = std::min(g_pointBounds.left, point.x);
    g_pointBounds.top = std::min(g_pointBounds.top, point.y);
    g_pointBounds.right = std::max(g_pointBounds.right, After(point.x));
    g_pointBounds.bottom = std::max(g_pointBounds.bottom, After(point.y));
    return 0;
}

ShortRect GetSelectionPointBounds() { return g_pointBounds; }

void FreeSelectionDisplayBuffers()
{
    FreeSelectionPointList();
    EndSelectionWork();
    FreeOutlineTileBitmap();
}
