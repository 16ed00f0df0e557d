// The one list of selection points shared by the selection tools, the
// journal's selection items and the operations that draw into the
// selection: a point count, then up to 8192 points, with the rectangle that
// bounds them. The list is made on first use and kept until shut-down;
// callers lock it while they read or fill it.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

constexpr int kSelectionPointLimit = 8192;

struct SelectionPointList {
    int16_t count;
    ShortPoint points[kSelectionPointLimit];
};

// The list, made on first use; null when it cannot be made.
SelectionPointList* LockSelectionPointList();
void UnlockSelectionPointList();
// Frees the list (at shut-down); the next lock makes a new one.
void FreeSelectionPointList();
// At engine shut-down: frees the point list and ends a selection work that
// is still set up. Listed for the shut-down when the list is first made.
void FreeSelectionDisplayBuffers();

// Empties the list: no points, bounds (32767, 32767, 0, 0) so that the
// first point sets them.
void ClearSelectionPointList();
// Adds a point at the end and widens the bounds to hold it: 0, or -1 with
// the list unchanged when it already holds 8192 points (callers stop adding)
// or cannot be made.
int16_t AppendSelectionPoint(ShortPoint point);
// The least x and y and the greatest x + 1 and y + 1 of the points added
// since the last clear.
ShortRect GetSelectionPointBounds();
