// Transitions between slides. A transition decides in which order the
// pixels of the next slide replace the screen: given the slide rectangle it
// hands out, call after call, the rectangles (bands) of the new slide that
// are to be copied next. The slide draws each band as soon as it comes
// (SlideItem::DrawBands), so the order of the bands is the whole effect;
// there is no blending, and every pixel is copied once at full strength.
//
//   SlideTransition* t = CreateSlideTransition(id);
//   ShortRect band(0, 0, width, height);
//   t->Begin(&band);
//   do Draw(band); while (t->Next(&band));
//
// Ids and effects:
//   1 wipe down, 2 wipe up, 3 wipe left, 4 wipe right (bands of 8);
//   5, 6, 13 dissolves of 4 x 4, 2 x 2 and 16 x 16 cells;
//   7, 8 horizontal and vertical blinds (2-pixel strips every 32, 16 passes);
//   9 box in, 10 box out (rings 8 wide and 6 high);
//   11, 12 checkerboards of 32 x 32 cells, across and down;
//   any other id wipes down.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

class SlideTransition {
public:
    virtual ~SlideTransition() = default;
    // Keeps the slide rectangle and replaces `rect` with the first band. The
    // answer means nothing.
    virtual int Begin(ShortRect* rect) = 0;
    // Replaces `band` with the next band and answers 1, or answers 0 when
    // every band has been handed out (the band is then not drawn).
    virtual int Next(ShortRect* band) = 0;

protected:
    ShortRect saved_;
};

constexpr int32_t kTransitionWipeDown = 1;
constexpr int32_t kTransitionWipeUp = 2;
constexpr int32_t kTransitionWipeLeft = 3;
constexpr int32_t kTransitionWipeRight = 4;
constexpr int32_t kTransitionDissolve4 = 5;
constexpr int32_t kTransitionDissolve2 = 6;
constexpr int32_t kTransitionBlindsAcross = 7;
constexpr int32_t kTransitionBlindsDown = 8;
constexpr int32_t kTransitionBoxIn = 9;
constexpr int32_t kTransitionBoxOut = 10;
constexpr int32_t kTransitionCheckerAcross = 11;
constexpr int32_t kTransitionCheckerDown = 12;
constexpr int32_t kTransitionDissolve16 = 13;

// A new transition for the id (unknown ids wipe down); null when memory runs
// out, and the slide is then drawn in plain bands.
SlideTransition* CreateSlideTransition(int32_t id);

// Wipes: bands of 8 rows or columns, the last one held to the slide's edge.
class WipeDown : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;
};

class WipeUp : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;
};

class WipeLeft : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;
};

class WipeRight : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;
};

// Sixteen sweeps of 2-pixel strips spaced 32 apart, each sweep 2 pixels
// further on: rows (vertical = 0) or columns (vertical = 1).
class BlindsTransition : public SlideTransition {
public:
    explicit BlindsTransition(int vertical) : vertical_(vertical) {}
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;

private:
    int vertical_;
    int16_t pass_ = 0;
    int16_t passes_ = 16;
    int16_t step_ = 32;
    int16_t strip_ = 2;
};

// Rings 8 pixels wide at the sides and 6 high at the top and bottom, drawn
// top, right, bottom, left, closing in on the centre.
class BoxIn : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;

private:
    // The band of the current phase of the box's ring; moves to the next
    // phase, and to the next ring after the fourth.
    void RingBand(ShortRect* band);

    int16_t phase_ = 1;
    ShortRect box_;
    ShortRect inner_;
};

// The same rings from a box of 8 x 6 at the centre outward.
class BoxOut : public SlideTransition {
public:
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;

private:
    int16_t phase_ = 1;
    ShortRect box_;
    ShortRect previous_;
};

// Whole 32 x 32 cells: the cells where row + column is even, then the odd
// ones, row by row (down = 0) or column by column (down = 1).
class CheckerboardTransition : public SlideTransition {
public:
    explicit CheckerboardTransition(int down) : down_(down) {}
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;

private:
    int down_;
    int16_t cell_ = 32;
    int16_t pass_ = 1;
    int16_t row_ = 0;
    int16_t column_ = 0;
    int16_t rows_ = 0;
    int16_t columns_ = 0;
};

// Whole cells of the size in the order of a maximal-length shift register
// over the cell numbers (row in the high bits, column in the low bits); the
// top-left cell, which the register never produces, comes first.
class DissolveTransition : public SlideTransition {
public:
    explicit DissolveTransition(int16_t cell) : cell_(cell) {}
    int Begin(ShortRect* rect) override;
    int Next(ShortRect* band) override;

private:
    int16_t cell_;
    int32_t done_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int32_t columnBits_ = 0;
    uint32_t columnMask_ = 0;
    uint32_t feedback_ = 0;
    uint32_t register_ = 1;
};

// The feedback masks of maximal-length Galois registers by total bit count.
extern const uint32_t DissolveMasks[33];
