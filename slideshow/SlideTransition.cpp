#include "slideshow/SlideTransition.h"

#include <algorithm>
#include <new>

namespace {

constexpr int16_t kWipeStep = 8;
constexpr int16_t kRingWidth = 8;
constexpr int16_t kRingHeight = 6;

int16_t S16(int value) { return static_cast<int16_t>(value); }

// The number of binary digits of the value (0 for 0).
int32_t BitCount(uint32_t value)
{
    int32_t bits = 0;
    while (value != 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

} // namespace

const uint32_t DissolveMasks[33] = {
    0,         0,         0x3,       0x6,        0xC,        0x14,       0x30,       0x60,      0xB8,
    0x110,     0x240,     0x500,     0xCA0,      0x1B00,     0x3500,     0x6000,     0xB400,    0x12000,
    0x20400,   0x72000,   0x90000,   0x140000,   0x300000,   0x400000,   0xD80000,   0x1200000, 0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000,
};

SlideTransition* CreateSlideTransition(int32_t id)
{
    switch (id) {
    case kTransitionWipeUp: return new (std::nothrow) WipeUp;
    case kTransitionWipeLeft: return new (std::nothrow) WipeLeft;
    case kTransitionWipeRight: return new (std::nothrow) WipeRight;
    case kTransitionDissolve4: return new (std::nothrow) DissolveTransition(4);
    case kTransitionDissolve2: return new (std::nothrow) DissolveTransition(2);
    case kTransitionBlindsAcross: return new (std::nothrow) BlindsTransition(0);
    case kTransitionBlindsDown: return new (std::nothrow) BlindsTransition(1);
    case kTransitionBoxIn: return new (std::nothrow) BoxIn;
    case kTransitionBoxOut: return new (std::nothrow) BoxOut;
    case kTransitionCheckerAcross: return new (std::nothrow) CheckerboardTransition(0);
    case kTransitionCheckerDown: return new (std::nothrow) CheckerboardTransition(1);
    case kTransitionDissolve16: return new (std::nothrow) DissolveTransition(16);
    default: return new (std::nothrow) WipeDown;
    }
}

// ---- Wipes -----------------------------------------------------------------------

int WipeDown::Begin(ShortRect* rect)
{
    saved_ = *rect;
    rect->top = 0;
    rect->bottom = std::min<int16_t>(kWipeStep, saved_.bottom);
    return 1;
}

int WipeDown::Next(ShortRect* band)
{
    if (band->bottom >= saved_.bottom)
        return 0;
    band->top = S16(band->top + kWipeStep);
    band->bottom = std::min<int16_t>(S16(band->bottom + kWipeStep), saved_.bottom);
    return 1;
}

int WipeUp::Begin(ShortRect* rect)
{
    saved_ = *rect;
    rect->top = std::max<int16_t>(0, S16(rect->bottom - kWipeStep));
    return 1;
}

int WipeUp::Next(ShortRect* band)
{
    if (band->top <= 0)
        return 0;
    band->top = std::max<int16_t>(0, S16(band->top - kWipeStep));
    band->bottom = S16(band->bottom - kWipeStep);
    return 1;
}

int WipeRight::Begin(ShortRect* rect)
{
    saved_ = *rect;
    rect->left = 0;
    rect->right = std::min<int16_t>(kWipeStep, saved_.right);
    return 1;
}

int WipeRight::Next(ShortRect* band)
{
    if (band->right >= saved_.right)
        return 0;
    band->left = S16(band->left + kWipeStep);
    band->right = std::min<int16_t>(S16(band->right + kWipeStep), saved_.right);
    return 1;
}

int WipeLeft::Begin(ShortRect* rect)
{
    saved_ = *rect;
    rect->left = std::max<int16_t>(0, S16(rect->right - kWipeStep));
    return 1;
}

int WipeLeft::Next(ShortRect* band)
{
    if (band->left <= 0)
        return 0;
    band->left = std::max<int16_t>(0, S16(band->left - kWipeStep));
    band->right = S16(band->right - kWipeStep);
    return 1;
}

// ---- Blinds ------------------------------------------------------------------------

int BlindsTransition::Begin(ShortRect* rect)
{
    saved_ = *rect;
    pass_ = 0;
    if (vertical_) {
        rect->left = saved_.left;
        rect->right = std::min<int16_t>(strip_, saved_.right);
    } else {
        rect->top = saved_.top;
        rect->bottom = std::min<int16_t>(strip_, saved_.bottom);
    }
    return 1;
}

int BlindsTransition::Next(ShortRect* band)
{
    int16_t& low = vertical_ ? band->left : band->top;
    int16_t& high = vertical_ ? band->right : band->bottom;
    const int16_t origin = vertical_ ? saved_.left : saved_.top;
    const int16_t end = vertical_ ? saved_.right : saved_.bottom;
    low = S16(low + step_);
    high = S16(high + step_);
    if (low >= end) {
        ++pass_;
        if (pass_ >= passes_)
            return 0;
        low = S16(origin + strip_ * pass_);
        high = S16(low + strip_);
        // A slide narrower than this pass's strip has nothing left to draw.
        if (low >= end)
            return 0;
    }
    high = std::min(high, end);
    return 1;
}

// ---- Boxes ----------------------------------------------------------------------------

int BoxIn::Begin(ShortRect* rect)
{
    saved_ = *rect;
    box_ = saved_;
    phase_ = 1;
    // The first band is the top of the outer ring.
    if (!Next(rect))
        *rect = ShortRect();
    return 1;
}

// The ring of the box is the box less its inner box, 8 in at the sides and 6
// at the top and bottom; a box too small for that gives an inner box of no
// width (or height) at its middle, so the ring takes all of it and no pixel
// is handed out twice.
void BoxIn::RingBand(ShortRect* band)
{
    switch (phase_) {
    case 1: {
        inner_ = ShortRect(S16(box_.left + kRingWidth), S16(box_.top + kRingHeight), S16(box_.right - kRingWidth),
                           S16(box_.bottom - kRingHeight));
        if (inner_.left > inner_.right)
            inner_.left = inner_.right = S16(box_.left + (box_.right - box_.left) / 2);
        if (inner_.top > inner_.bottom)
            inner_.top = inner_.bottom = S16(box_.top + (box_.bottom - box_.top) / 2);
        *band = ShortRect(box_.left, box_.top, box_.right, inner_.top);
        phase_ = 2;
        break;
    }
    case 2:
        *band = ShortRect(inner_.right, inner_.top, box_.right, inner_.bottom);
        phase_ = 3;
        break;
    case 3:
        *band = ShortRect(box_.left, inner_.bottom, box_.right, box_.bottom);
        phase_ = 4;
        break;
    default:
        *band = ShortRect(box_.left, inner_.top, inner_.left, inner_.bottom);
        phase_ = 1;
        box_ = inner_;
        break;
    }
}

int BoxIn::Next(ShortRect* band)
{
    if (phase_ == 1 && !(box_.left < box_.right && box_.top < box_.bottom))
        return 0;
    RingBand(band);
    return 1;
}

int BoxOut::Begin(ShortRect* rect)
{
    saved_ = *rect;
    const int16_t cx = S16((saved_.right - saved_.left) / 2);
    const int16_t cy = S16((saved_.bottom - saved_.top) / 2);
    box_ = ShortRect(S16(cx - kRingWidth / 2), S16(cy - kRingHeight / 2), S16(cx + kRingWidth / 2),
                     S16(cy + kRingHeight / 2));
    box_.left = std::max(box_.left, saved_.left);
    box_.top = std::max(box_.top, saved_.top);
    box_.right = std::min(box_.right, saved_.right);
    box_.bottom = std::min(box_.bottom, saved_.bottom);
    previous_ = box_;
    phase_ = 1;
    *rect = box_;
    return 1;
}

// Each ring is the grown box less the box before it. Away from the slide's
// edges that is a ring 8 wide and 6 high; where the growth is held to the
// edge, the ring is narrower there, so nothing is handed out twice.
int BoxOut::Next(ShortRect* band)
{
    if (phase_ == 1 && box_.Equals(saved_))
        return 0;
    switch (phase_) {
    case 1:
        previous_ = box_;
        box_ = ShortRect(std::max(S16(box_.left - kRingWidth), saved_.left),
                         std::max(S16(box_.top - kRingHeight), saved_.top),
                         std::min(S16(box_.right + kRingWidth), saved_.right),
                         std::min(S16(box_.bottom + kRingHeight), saved_.bottom));
        *band = ShortRect(previous_.left, box_.top, previous_.right, previous_.top);
        phase_ = 2;
        break;
    case 2:
        *band = ShortRect(previous_.right, box_.top, box_.right, previous_.bottom);
        phase_ = 3;
        break;
    case 3:
        *band = ShortRect(previous_.left, previous_.bottom, box_.right, box_.bottom);
        phase_ = 4;
        break;
    default:
        *band = ShortRect(box_.left, box_.top, previous_.left, box_.bottom);
        phase_ = 1;
        break;
    }
    return 1;
}

// ---- Checkerboard ----------------------------------------------------------------------

int CheckerboardTransition::Begin(ShortRect* rect)
{
    saved_ = *rect;
    rows_ = S16((saved_.bottom - saved_.top) / cell_);
    columns_ = S16((saved_.right - saved_.left) / cell_);
    row_ = column_ = 0;
    pass_ = 1;
    *rect = ShortRect(saved_.left, saved_.top, S16(saved_.left + cell_), S16(saved_.top + cell_));
    return 1;
}

int CheckerboardTransition::Next(ShortRect* band)
{
    int16_t& inner = down_ ? row_ : column_;
    int16_t& outer = down_ ? column_ : row_;
    const int16_t innerLimit = down_ ? rows_ : columns_;
    const int16_t outerLimit = down_ ? columns_ : rows_;
    inner = S16(inner + 2);
    // A wrap can start the next line past its end (a grid one cell wide), so
    // wrap until the index lies inside the grid or the passes are done.
    while (inner >= innerLimit) {
        ++outer;
        inner = 0;
        if (outer >= outerLimit) {
            ++pass_;
            if (pass_ > 2)
                return 0;
            outer = 0;
        }
        if ((pass_ == 1 && (outer & 1) != 0) || (pass_ == 2 && (outer & 1) == 0))
            inner = S16(inner + 1);
    }
    band->left = S16(column_ * cell_ + saved_.left);
    band->top = S16(row_ * cell_ + saved_.top);
    band->right = S16(band->left + cell_);
    band->bottom = S16(band->top + cell_);
    return 1;
}

// ---- Dissolve ----------------------------------------------------------------------------

int DissolveTransition::Begin(ShortRect* rect)
{
    saved_ = *rect;
    done_ = 0;
    register_ = 1;
    rows_ = (saved_.bottom - saved_.top) / cell_;
    columns_ = (saved_.right - saved_.left) / cell_;
    columnBits_ = BitCount(static_cast<uint32_t>(std::max(columns_, 0)));
    columnMask_ = (1u << columnBits_) - 1;
    const int32_t total = BitCount(static_cast<uint32_t>(std::max(rows_, 0))) + columnBits_;
    feedback_ = total >= 0 && total <= 32 ? DissolveMasks[total] : 0;
    *rect = ShortRect(0, 0, cell_, cell_);
    return 1;
}

int DissolveTransition::Next(ShortRect* band)
{
    if (done_)
        return 0;
    for (;;) {
        const uint32_t v = register_;
        const uint32_t row = v >> columnBits_;
        const uint32_t column = v & columnMask_;
        const bool usable = row < static_cast<uint32_t>(rows_) && column < static_cast<uint32_t>(columns_);
        register_ = (v & 1) != 0 ? (v >> 1) ^ feedback_ : v >> 1;
        // Back at the start the cycle is complete. A register that falls to 0
        // (a grid too small for any feedback) has no cycle at all.
        if (register_ == 1 || register_ == 0)
            done_ = 1;
        if (usable) {
            band->left = S16(column * cell_);
            band->top = S16(row * cell_);
            band->right = S16(band->left + cell_);
            band->bottom = S16(band->top + cell_);
            return 1;
        }
        // A whole cycle without a usable cell: nothing more to hand out.
        if (done_)
            return 0;
    }
}
