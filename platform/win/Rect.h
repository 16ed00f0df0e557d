// Rectangle helpers of the Win32-shaped layer. Rectangles are half-open:
// `right` and `bottom` lie just outside. A rectangle whose right is not past
// its left (or bottom not past top) is empty.
#pragma once

#include "platform/win/WinTypes.h"

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL CopyRect(RECT* dst, const RECT* src);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b); // FALSE and an empty dst when they do not meet
BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b);     // empty inputs are ignored
BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b);  // a less b when b cuts a whole side off
BOOL PtInRect(const RECT* rect, POINT pt);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
