// Icon objects: their pixels are copied out of the bitmaps they are made
// from, so the bitmaps may be deleted afterwards, as callers do.
#include "platform/win/Icon.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/User.h"

#include <algorithm>
#include <deque>

namespace {

struct IconObject {
    vl::platform::IconImage image;
    bool alive = true;
};

std::deque<IconObject>& Icons()  // stable addresses: the handles point here
{
    static std::deque<IconObject> icons;
    return icons;
}

IconObject* Find(HICON icon)
{
    for (IconObject& o : Icons())
        if (o.alive && reinterpret_cast<HICON>(&o) == icon)
            return &o;
    return nullptr;
}

// A bitmap's pixels as 32-bit B, G, R, X rows, top-down.
bool ReadPixels(HBITMAP bitmap, int* width, int* height, std::vector<BYTE>* out)
{
    BITMAP bm{};
    if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidth > 1024 || bm.bmHeight > 2048)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    out->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight) * 4, 0);
    HDC dc = GetDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out->data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return lines == bm.bmHeight;
}

} // namespace

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (info == nullptr)
        return nullptr;
    int mw = 0, mh = 0;
    std::vector<BYTE> mask;
    if (!ReadPixels(info->hbmMask, &mw, &mh, &mask))
        return nullptr;
    int w = mw, h = mh;
    std::vector<BYTE> colour;
    if (info->hbmColor != nullptr) {
        if (!ReadPixels(info->hbmColor, &w, &h, &colour) || w != mw || h > mh)
            return nullptr;
    } else {
        // A black-and-white icon: the mask's upper half masks, its lower half
        // is the image.
        h = mh / 2;
        if (h == 0)
            return nullptr;
        colour.assign(mask.begin() + static_cast<std::ptrdiff_t>(mask.size() / 2), mask.end());
    }
    // A colour image that carries its own transparency keeps it; otherwise
    // the mask decides.
    bool ownAlpha = false;
    for (size_t i = 3; i < colour.size() && !ownAlpha; i += 4)
        ownAlpha = colour[i] != 0;
    vl::platform::IconImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const BYTE* c = &colour[i * 4];
        const uint32_t alpha = ownAlpha ? c[3] : (mask[i * 4] | mask[i * 4 + 1] | mask[i * 4 + 2]) != 0 ? 0 : 255;
        image.pixels[i] = (alpha << 24) | (static_cast<uint32_t>(c[2]) << 16) | (static_cast<uint32_t>(c[1]) << 8) | c[0];
    }
    Icons().push_back(IconObject{std::move(image), true});
    return reinterpret_cast<HICON>(&Icons().back());
}

BOOL DestroyIcon(HICON icon)
{
    IconObject* o = Find(icon);
    if (o == nullptr)
        return FALSE;
    o->alive = false;
    o->image = {};
    return TRUE;
}

namespace vl::platform {

bool GetIconImage(HICON icon, IconImage* image)
{
    const IconObject* o = Find(icon);
    if (o == nullptr || image == nullptr)
        return false;
    *image = o->image;
    return true;
}

} // namespace vl::platform
