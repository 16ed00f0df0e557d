/*
 * Holds an area as a single GDI region that rectangles and other regions are added to, cut from or
 * clipped against. The object owns its region handle, and a null handle stands for an empty area.
 * The region is made on the first addition and dropped again when cutting or clipping leaves
 * nothing, so each operation has to cope with null.
 */
#include "platform/win/user/UpdateArea.h"

#include "platform/win/gdi/Gdi.h"

namespace vl::platform::user {

UpdateArea::UpdateArea(const UpdateArea& other)
{
    if (other.rgn_ != nullptr) {
        // CombineRgn writes into an existing region, so an empty one is made first; sharing the
        // handle would delete it twice.
        rgn_ = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(rgn_, other.rgn_, nullptr, RGN_COPY);
    }
}

UpdateArea& UpdateArea::operator=(const UpdateArea& other)
{
    // Without this test, Clear would delete the very region about to be copied.
    if (this == &other)
        return *this;
    Clear();
    if (other.rgn_ != nullptr) {
        rgn_ = CreateRectRgn(0, 0, 0, 0);
        CombineRgn(rgn_, other.rgn_, nullptr, RGN_COPY);
    }
    return *this;
}

UpdateArea::~UpdateArea() { Clear(); }

bool UpdateArea::Empty() const
{
    RECT box;
    return rgn_ == nullptr || GetRgnBox(rgn_, &box) == NULLREGION;
}

void UpdateArea::Clear()
{
    if (rgn_ != nullptr)
        DeleteObject(rgn_);
    rgn_ = nullptr;
}

void UpdateArea::Add(const RECT& r)
{
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    HRGN piece = CreateRectRgnIndirect(&r);
    AddRegion(piece);
    DeleteObject(piece);
}

// Merges a copy of the shape; the caller keeps `rgn` and still has to delete it, as Add does.
void UpdateArea::AddRegion(HRGN rgn)
{
    if (rgn == nullptr)
        return;
    if (rgn_ == nullptr)
        rgn_ = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(rgn_, rgn_, rgn, RGN_OR);
}

void UpdateArea::Subtract(const RECT& r)
{
    if (rgn_ == nullptr)
        return;
    HRGN piece = CreateRectRgnIndirect(&r);
    SubtractRegion(piece);
    DeleteObject(piece);
}

void UpdateArea::SubtractRegion(HRGN rgn)
{
    if (rgn_ == nullptr || rgn == nullptr)
        return;
    if (CombineRgn(rgn_, rgn_, rgn, RGN_DIFF) == NULLREGION)
        Clear();
}

void UpdateArea::ClipTo(const RECT& r)
{
    if (rgn_ == nullptr)
        return;
    HRGN piece = CreateRectRgnIndirect(&r);
    if (CombineRgn(rgn_, rgn_, piece, RGN_AND) == NULLREGION)
        Clear();
    DeleteObject(piece);
}

void UpdateArea::Offset(int dx, int dy)
{
    if (rgn_ != nullptr)
        OffsetRgn(rgn_, dx, dy);
}

RECT UpdateArea::Bounds() const
{
    RECT box{0, 0, 0, 0};
    // The box is set to zeros for an empty region, so callers get the same result as for a null
    // handle.
    if (rgn_ != nullptr && GetRgnBox(rgn_, &box) == NULLREGION)
        box = RECT{0, 0, 0, 0};
    return box;
}

std::vector<RECT> UpdateArea::Rects() const
{
    std::vector<RECT> out;
    if (rgn_ == nullptr)
        return out;
    // The first call, without a buffer, only asks for the size needed; the second fills the buffer
    // with a header followed by the rectangles.
    DWORD size = GetRegionData(rgn_, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return out;
    std::vector<char> buffer(size);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(rgn_, size, data) == 0)
        return out;
    const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
    out.assign(rects, rects + data->rdh.nCount);
    return out;
}

} // namespace vl::platform::user
