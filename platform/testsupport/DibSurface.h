// A top-down 32-bit surface of its own selected into a memory DC, for code
// that draws into a DC (text, handles) in tests, fuzz targets and
// benchmarks. Header-only: the fuzz targets and benchmarks link no test
// support library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiDc.h"

namespace vl::test {

class DibSurface {
public:
    DibSurface(int width, int height) : width_(width), height_(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~DibSurface()
    {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    DibSurface(const DibSurface&) = delete;
    DibSurface& operator=(const DibSurface&) = delete;

    HDC Dc() const { return dc_; }
    // Every pixel set to 0x00RRGGBB (a new surface starts black).
    void Fill(uint32_t colour)
    {
        if (bits_ != nullptr)
            std::fill(bits_, bits_ + static_cast<size_t>(width_) * height_, colour);
    }
    // How many pixels of the rectangle (right and bottom excluded) hold the colour.
    int Count(int left, int top, int right, int bottom, uint32_t colour) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += At(x, y) == colour ? 1 : 0;
        return n;
    }
    // 0x00RRGGBB, or 0 for a surface that could not be made.
    uint32_t At(int x, int y) const
    {
        return bits_ != nullptr ? bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFFu : 0;
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    uint32_t* bits_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

} // namespace vl::test
