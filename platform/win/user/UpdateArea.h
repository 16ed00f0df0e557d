// The part of a window that still needs painting: a region of the drawing
// layer, in the window's client coordinates.
#pragma once

#include "platform/win/WinTypes.h"

#include <vector>

namespace vl::platform::user {

class UpdateArea {
public:
    UpdateArea() = default;
    UpdateArea(const UpdateArea& other);
    UpdateArea& operator=(const UpdateArea& other);
    ~UpdateArea();

    bool Empty() const;
    void Clear();
    void Add(const RECT& r);
    void AddRegion(HRGN rgn);
    void Subtract(const RECT& r);
    void SubtractRegion(HRGN rgn);
    void ClipTo(const RECT& r);
    void Offset(int dx, int dy);
    RECT Bounds() const;
    std::vector<RECT> Rects() const;
    // The region itself (null when empty); it stays owned by the area.
    HRGN Region() const { return rgn_; }

private:
    HRGN rgn_ = nullptr;
};

} // namespace vl::platform::user
