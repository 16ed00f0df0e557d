/*
 * Works out containment, emptiness, equality, union, intersection, shifting and resizing for
 * rectangles in 16-bit and 32-bit coordinates. ShortRect does its own arithmetic through Add16,
 * while LongRect derives from RECT and hands much of its work to the RECT functions at the end, so
 * a change there reaches both. A rectangle with right <= left or bottom <= top counts as empty,
 * and edges are put back in order only by the two Normalize methods. The functions that take RECT
 * pointers read them without a null check, so callers must pass real rectangles.
 */
#include "services/Geometry.h"

#include <algorithm>

namespace {

// The sum is formed in int and then cut to 16 bits, so 32767 + 1 gives -32768. The second operand
// is an int so that callers can pass -dx even for dx = -32768, whose negation does not fit in 16
// bits.
constexpr int16_t Add16(int16_t a, int b)
{
    return static_cast<int16_t>(a + b);
}

// 32-bit coordinates follow the same wrapping rule as the 16-bit ones.
constexpr LONG Add32(LONG a, int64_t b)
{
    // Adding in 64 bits avoids signed overflow, and the cast to uint32_t keeps the low 32 bits:
    // 2147483647 + 1 becomes -2147483648.
    return static_cast<LONG>(static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}

} // namespace

ShortPoint ShortPoint::FromPoint(const POINT& point)
{
    // Values outside the 16-bit range wrap rather than clamp: an x of 70000 becomes 4464.
    return ShortPoint(static_cast<int16_t>(point.x), static_cast<int16_t>(point.y));
}

// ---------------------------------------------------------------- ShortRect

ShortRect ShortRect::FromRect(const RECT& rect)
{
    return ShortRect(static_cast<int16_t>(rect.left), static_cast<int16_t>(rect.top), static_cast<int16_t>(rect.right),
                     static_cast<int16_t>(rect.bottom));
}

void ShortRect::Assign(const ShortRect& other)
{
    *this = other;
}

void ShortRect::Offset(int16_t dx, int16_t dy)
{
    left = Add16(left, dx);
    right = Add16(right, dx);
    top = Add16(top, dy);
    bottom = Add16(bottom, dy);
}

void ShortRect::Inflate(int16_t dx, int16_t dy)
{
    left = Add16(left, -dx);
    top = Add16(top, -dy);
    right = Add16(right, dx);
    bottom = Add16(bottom, dy);
}

void ShortRect::Deflate(int16_t dx, int16_t dy)
{
    left = Add16(left, dx);
    top = Add16(top, dy);
    right = Add16(right, -dx);
    bottom = Add16(bottom, -dy);
}

int ShortRect::Contains(int16_t x, int16_t y) const
{
    return left <= x && x < right && top <= y && y < bottom ? 1 : 0;
}

int ShortRect::ContainsPoint(ShortPoint point) const
{
    return Contains(point.x, point.y);
}

int ShortRect::IsEmpty() const
{
    return top < bottom && left < right ? 0 : 1;
}

int ShortRect::Equals(const ShortRect& other) const
{
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom ? 1 : 0;
}

int ShortRect::UnionWith(const ShortRect* other)
{
    if (other == nullptr || other->IsEmpty())
        return 1;
    // Without this case the minimum and maximum would take in the empty rectangle's coordinates:
    // {0,0,0,0} joined with {10,10,20,20} gives {10,10,20,20} here, not {0,0,20,20}.
    if (IsEmpty()) {
        *this = *other;
        return 1;
    }
    left = std::min(left, other->left);
    top = std::min(top, other->top);
    right = std::max(right, other->right);
    bottom = std::max(bottom, other->bottom);
    return 1;
}

int ShortRect::SetUnion(const ShortRect& a, const ShortRect& b)
{
    const ShortRect second = b; // b may be this rectangle
    *this = a;
    return UnionWith(&second);
}

int ShortRect::IntersectWith(const ShortRect& other)
{
    // Disjoint rectangles leave inverted edges, not zeros: x ranges 0..10 and 20..30 give left 20
    // and right 10, which IsEmpty counts as empty, so the answer is 0.
    left = std::max(left, other.left);
    top = std::max(top, other.top);
    right = std::min(right, other.right);
    bottom = std::min(bottom, other.bottom);
    return IsEmpty() ? 0 : 1;
}

int ShortRect::SetIntersection(const ShortRect& a, const ShortRect& b)
{
    // Copied first because b may be this rectangle, and the assignment from a would overwrite it.
    const ShortRect second = b;
    *this = a;
    return IntersectWith(second);
}

void ShortRect::Normalize()
{
    // Equal edges are left alone, so a rectangle of zero width is still empty afterwards.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

// ----------------------------------------------------------------- LongRect

void LongRect::Assign(const RECT& other)
{
    left = other.left;
    top = other.top;
    right = other.right;
    bottom = other.bottom;
}

void LongRect::Offset(LONG dx, LONG dy)
{
    left = Add32(left, dx);
    right = Add32(right, dx);
    top = Add32(top, dy);
    bottom = Add32(bottom, dy);
}

void LongRect::Inflate(int16_t dx, int16_t dy)
{
    InflateRectBy(this, dx, dy);
}

void LongRect::Deflate(int16_t dx, int16_t dy)
{
    DeflateRectBy(this, dx, dy);
}

int LongRect::Contains(LONG x, LONG y) const
{
    return left <= x && x < right && top <= y && y < bottom ? 1 : 0;
}

int LongRect::ContainsPoint(ShortPoint point) const
{
    return Contains(point.x, point.y);
}

int LongRect::IsEmpty() const
{
    return RectIsEmpty(this);
}

int LongRect::Equals(const RECT& other) const
{
    return RectsEqual(this, &other);
}

int LongRect::UnionWith(const RECT& other)
{
    return UnionRects(this, this, &other);
}

int LongRect::SetUnion(const RECT& a, const RECT& b)
{
    return UnionRects(this, &a, &b);
}

int LongRect::IntersectWith(const RECT& other)
{
    return IntersectRects(this, this, &other);
}

int LongRect::SetIntersection(const RECT& a, const RECT& b)
{
    return IntersectRects(this, &a, &b);
}

void LongRect::Normalize()
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
}

// ------------------------------------------------------- RECT free functions

int RectContainsPoint(const RECT* rect, int16_t x, int16_t y)
{
    return rect->left <= x && x < rect->right && rect->top <= y && y < rect->bottom ? 1 : 0;
}

int RectIsEmpty(const RECT* rect)
{
    return rect->top < rect->bottom && rect->left < rect->right ? 0 : 1;
}

int UnionRects(RECT* destination, const RECT* a, const RECT* b)
{
    // The destination may also be an operand, as LongRect::UnionWith makes it, since both operands
    // are read in full before it is written.
    const RECT result{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                      std::max(a->bottom, b->bottom)};
    *destination = result;
    return 1;
}

int IntersectRects(RECT* destination, const RECT* a, const RECT* b)
{
    const RECT result{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                      std::min(a->bottom, b->bottom)};
    *destination = result;
    return RectIsEmpty(destination) ? 0 : 1;
}

int RectsEqual(const RECT* a, const RECT* b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom ? 1 : 0;
}

int OffsetRectBy(RECT* rect, int16_t dx, int16_t dy)
{
    rect->left = Add32(rect->left, dx);
    rect->right = Add32(rect->right, dx);
    rect->top = Add32(rect->top, dy);
    rect->bottom = Add32(rect->bottom, dy);
    return 1;
}

void DeflateRectBy(RECT* rect, int16_t dx, int16_t dy)
{
    rect->left = Add32(rect->left, dx);
    rect->top = Add32(rect->top, dy);
    rect->right = Add32(rect->right, -dx);
    rect->bottom = Add32(rect->bottom, -dy);
}

void InflateRectBy(RECT* rect, int16_t dx, int16_t dy)
{
    rect->left = Add32(rect->left, -dx);
    rect->top = Add32(rect->top, -dy);
    rect->right = Add32(rect->right, dx);
    rect->bottom = Add32(rect->bottom, dy);
}
