// The part of a window that still needs painting, kept as a list of
// non-overlapping rectangles.
#pragma once

#include "platform/win/WinTypes.h"

#include <vector>

namespace vl::platform::user {

class UpdateArea {
public:
    bool Empty() const { return rects_.empty(); }
    void Clear() { rects_.clear(); }
    void Add(const RECT& r);
    void Subtract(const RECT& r);
    void ClipTo(const RECT& r);
    void Offset(int dx, int dy);
    RECT Bounds() const;
    const std::vector<RECT>& Rects() const { return rects_; }

private:
    std::vector<RECT> rects_;
};

} // namespace vl::platform::user
