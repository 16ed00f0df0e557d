// Points and rectangles of the engine. Image and window coordinates are
// signed 16-bit values (`ShortPoint`, `ShortRect`); `LongRect` has the layout
// of a Windows RECT so it can be handed straight to drawing calls. Right and
// bottom edges are exclusive everywhere. Arithmetic on 16-bit coordinates is
// plain 16-bit arithmetic and wraps.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

struct ShortPoint {
    int16_t x = 0;
    int16_t y = 0;

    constexpr ShortPoint() = default;
    constexpr ShortPoint(int16_t px, int16_t py) : x(px), y(py) {}

    // Each coordinate narrowed to 16 bits.
    static ShortPoint FromPoint(const POINT& point);
};

// A point in eighths of a pixel, as the transforms give centres (8 x centre
// - 4). 32 bits: a picture wider than 4095 pixels has centres beyond 16-bit
// eighths.
struct EighthsPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr EighthsPoint() = default;
    constexpr EighthsPoint(int32_t px, int32_t py) : x(px), y(py) {}
    constexpr EighthsPoint(ShortPoint p) : x(p.x), y(p.y) {}
    bool operator==(const EighthsPoint&) const = default;
};

struct ShortRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    constexpr ShortRect() = default;
    constexpr ShortRect(int16_t l, int16_t t, int16_t r, int16_t b) : left(l), top(t), right(r), bottom(b) {}

    // Each coordinate narrowed to 16 bits.
    static ShortRect FromRect(const RECT& rect);

    void Assign(const ShortRect& other);
    void Offset(int16_t dx, int16_t dy);
    void Inflate(int16_t dx, int16_t dy);
    void Deflate(int16_t dx, int16_t dy);
    int Contains(int16_t x, int16_t y) const;
    int ContainsPoint(ShortPoint point) const;
    int IsEmpty() const;
    int Equals(const ShortRect& other) const;

    // A null or empty other changes nothing; an empty self takes the other.
    int UnionWith(const ShortRect* other);
    int UnionWith(const ShortRect& other) { return UnionWith(&other); }
    int SetUnion(const ShortRect& a, const ShortRect& b);

    // Returns 1 when the intersection is not empty.
    int IntersectWith(const ShortRect& other);
    int SetIntersection(const ShortRect& a, const ShortRect& b);
    void Normalize();
};

struct LongRect : RECT {
    constexpr LongRect() : RECT{0, 0, 0, 0} {}
    constexpr LongRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
    constexpr explicit LongRect(const RECT& rect) : RECT(rect) {}

    void Assign(const RECT& other);
    void Offset(LONG dx, LONG dy);
    void Inflate(int16_t dx, int16_t dy);
    void Deflate(int16_t dx, int16_t dy);
    int Contains(LONG x, LONG y) const;
    int ContainsPoint(ShortPoint point) const;
    int IsEmpty() const;
    int Equals(const RECT& other) const;

    // Unlike the `ShortRect` forms these take the plain minimum and maximum of
    // the coordinates, whether or not either rectangle is empty.
    int UnionWith(const RECT& other);
    int SetUnion(const RECT& a, const RECT& b);

    int IntersectWith(const RECT& other);
    int SetIntersection(const RECT& a, const RECT& b);
    void Normalize();
};

// The same operations for code that keeps Windows RECTs.
int RectContainsPoint(const RECT* rect, int16_t x, int16_t y);
int RectIsEmpty(const RECT* rect);
int UnionRects(RECT* destination, const RECT* a, const RECT* b);
int IntersectRects(RECT* destination, const RECT* a, const RECT* b);
int RectsEqual(const RECT* a, const RECT* b);
int OffsetRectBy(RECT* rect, int16_t dx, int16_t dy);
void DeflateRectBy(RECT* rect, int16_t dx, int16_t dy);
void InflateRectBy(RECT* rect, int16_t dx, int16_t dy);
