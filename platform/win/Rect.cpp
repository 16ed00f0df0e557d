/*
 * Does rectangle arithmetic on plain RECT values, keeping no state between calls. Functions that
 * write a result answer FALSE for a null pointer and leave the destination untouched.
 * Intersection, union and subtraction share one emptiness test, and subtraction builds on
 * intersection. These three finish reading their inputs before they store the result, so dst may
 * be the same rectangle as a or b.
 */
#include "platform/win/Rect.h"

#include <algorithm>

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(RECT* rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(RECT* dst, const RECT* src)
{
    if (!dst || !src)
        return FALSE;
    *dst = *src;
    return TRUE;
}

BOOL OffsetRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL InflateRect(RECT* rect, int dx, int dy)
{
    if (!rect)
        return FALSE;
    // Negative amounts shrink, and the edges may cross: 0..10 with dx = -6 becomes 6..4, which
    // counts as empty.
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL IntersectRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    // Rectangles that only touch do not meet: 0..10 and 10..20 give 10..10.
    if (IsRectEmpty(&r) || IsRectEmpty(a) || IsRectEmpty(b)) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    *dst = r;
    return TRUE;
}

BOOL UnionRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *dst = RECT{0, 0, 0, 0};
        return FALSE;
    }
    // An empty rectangle's coordinates must not count, or one at 0,0 would stretch the union to
    // the origin.
    if (ea) {
        *dst = *b;
        return TRUE;
    }
    if (eb) {
        *dst = *a;
        return TRUE;
    }
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL SubtractRect(RECT* dst, const RECT* a, const RECT* b)
{
    if (!dst || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT cut;
    if (IntersectRect(&cut, a, b)) {
        // Only a cut that spans a whole side shrinks the rectangle; anything
        // else would leave a shape that is not a rectangle.
        bool fullWidth = cut.left <= a->left && cut.right >= a->right;
        bool fullHeight = cut.top <= a->top && cut.bottom >= a->bottom;
        if (fullWidth && fullHeight) {
            *dst = RECT{0, 0, 0, 0};
            return FALSE;
        }
        // From 0..10 downwards, a full-width cut of 0..4 leaves 4..10; a cut of 3..6 reaches
        // neither edge, so the whole rectangle stays.
        if (fullWidth) {
            if (cut.top <= r.top)
                r.top = cut.bottom;
            else if (cut.bottom >= r.bottom)
                r.bottom = cut.top;
        } else if (fullHeight) {
            if (cut.left <= r.left)
                r.left = cut.right;
            else if (cut.right >= r.right)
                r.right = cut.left;
        }
    }
    *dst = r;
    // An empty a meets nothing, so its coordinates reach dst unchanged, not zeroed, with FALSE.
    return IsRectEmpty(&r) ? FALSE : TRUE;
}

BOOL PtInRect(const RECT* rect, POINT pt)
{
    return rect && pt.x >= rect->left && pt.x < rect->right && pt.y >= rect->top && pt.y < rect->bottom;
}

BOOL EqualRect(const RECT* a, const RECT* b)
{
    if (!a || !b)
        return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
