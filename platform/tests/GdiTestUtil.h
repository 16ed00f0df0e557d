// Small helpers for the drawing tests: memory DCs on 32-bit bitmaps and
// pictures of pixels.
#pragma once

#include "platform/win/gdi/Gdi.h"

#include <string>

namespace gditest {

// A memory DC with a w x h 32-bit top-down DIB section selected, cleared to white.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    BYTE* bits = nullptr;
    int w, h;
    Canvas(int width, int height, int bitCount = 32, const RGBQUAD* table = nullptr, int tableSize = 0) : w(width), h(height)
    {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD c[256];
        } bi{};
        bi.h.biSize = sizeof(BITMAPINFOHEADER);
        bi.h.biWidth = width;
        bi.h.biHeight = -height;
        bi.h.biPlanes = 1;
        bi.h.biBitCount = static_cast<WORD>(bitCount);
        for (int i = 0; i < tableSize; ++i)
            bi.c[i] = table[i];
        bi.h.biClrUsed = static_cast<DWORD>(tableSize);
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        old = SelectObject(dc, bm);
        if (bitCount > 8) {
            RECT r{0, 0, w, h};
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        }
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // One character per pixel: '#' for the given colour, '.' for white, '?' otherwise.
    std::string Picture(COLORREF ink = RGB(0, 0, 0)) const
    {
        std::string s;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                COLORREF c = At(x, y);
                s += c == ink ? '#' : c == RGB(255, 255, 255) ? '.' : '?';
            }
            s += '\n';
        }
        return s;
    }
};

// Deletes a GDI object at the end of a scope.
template <class T> struct Owned {
    T h;
    explicit Owned(T v) : h(v) {}
    ~Owned() { DeleteObject(h); }
    operator T() const { return h; }
};

} // namespace gditest
