#include "platform/win/user/UpdateArea.h"

#include <algorithm>

namespace vl::platform::user {
namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Overlaps(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Appends the parts of `a` outside `b` (up to four bands).
void AppendDifference(const RECT& a, const RECT& b, std::vector<RECT>& out)
{
    if (!Overlaps(a, b)) {
        out.push_back(a);
        return;
    }
    if (a.top < b.top)
        out.push_back({a.left, a.top, a.right, b.top});
    if (b.bottom < a.bottom)
        out.push_back({a.left, b.bottom, a.right, a.bottom});
    LONG top = std::max(a.top, b.top);
    LONG bottom = std::min(a.bottom, b.bottom);
    if (a.left < b.left)
        out.push_back({a.left, top, b.left, bottom});
    if (b.right < a.right)
        out.push_back({b.right, top, a.right, bottom});
}

} // namespace

void UpdateArea::Add(const RECT& r)
{
    if (IsEmpty(r))
        return;
    // Keep the list disjoint: add only the parts not yet covered.
    std::vector<RECT> pieces{r};
    for (const RECT& have : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces)
            AppendDifference(p, have, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
    // Long lists of small pieces are folded into their bounds; an update
    // area only needs to cover at least what was asked for.
    if (rects_.size() > 64) {
        RECT b = Bounds();
        rects_.assign(1, b);
    }
}

void UpdateArea::Subtract(const RECT& r)
{
    if (IsEmpty(r) || rects_.empty())
        return;
    std::vector<RECT> next;
    for (const RECT& have : rects_)
        AppendDifference(have, r, next);
    rects_.swap(next);
}

void UpdateArea::ClipTo(const RECT& r)
{
    std::vector<RECT> next;
    for (const RECT& have : rects_) {
        RECT c{std::max(have.left, r.left), std::max(have.top, r.top), std::min(have.right, r.right),
               std::min(have.bottom, r.bottom)};
        if (!IsEmpty(c))
            next.push_back(c);
    }
    rects_.swap(next);
}

void UpdateArea::Offset(int dx, int dy)
{
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

RECT UpdateArea::Bounds() const
{
    if (rects_.empty())
        return RECT{0, 0, 0, 0};
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

} // namespace vl::platform::user
