// Drawing DIB rows described by arbitrary headers: sizes, depths, colour
// counts, bitfields, bands and source rectangles from the input. The row
// buffer is always as large as the header says, as callers guarantee.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDibFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Input: a BITMAPINFOHEADER, 16 bytes of call parameters, then the
    // colour table (or masks) the header implies, then the rows.
    constexpr size_t kHeader = sizeof(BITMAPINFOHEADER);
    constexpr size_t kParams = 16;
    if (size < kHeader + kParams)
        return 0;
    // Room for the longest header the layer accepts, masks and a full table.
    std::vector<uint8_t> info(1024 + 12 + 256 * 4, 0);
    std::memcpy(info.data(), data, kHeader);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    if (bi->bmiHeader.biSize > 1024)
        bi->bmiHeader.biSize = kHeader;
    const uint8_t* params = data + kHeader;
    size_t at = 0;
    auto next = [&](int mod) {
        int v = static_cast<int8_t>(params[at++]);
        return mod ? v % mod : v;
    };
    const uint8_t* p = data + kHeader + kParams;
    size_t left = size - kHeader - kParams;
    // The table sits after the header as the header's size says.
    size_t tableAt = bi->bmiHeader.biSize;
    size_t tableBytes = std::min(left, info.size() - tableAt);
    vl::platform::DibLayout probe;
    if (vl::platform::ReadDibLayout(bi, probe)) {
        size_t want = (bi->bmiHeader.biCompression == BI_BITFIELDS && bi->bmiHeader.biSize == kHeader ? 12 : 0) +
                      static_cast<size_t>(probe.colorCount) * (probe.bits <= 8 ? 4 : 0);
        tableBytes = std::min(tableBytes, want);
    }
    std::memcpy(info.data() + tableAt, p, tableBytes);
    p += tableBytes;
    left -= tableBytes;
    int depthPick = next(5) & 7;
    int x = next(80), y = next(80), w = next(0) & 0x7F, h = next(0) & 0x7F, xs = next(80), ys = next(80);
    UINT start = static_cast<UINT>(next(0) & 0x3F), lines = static_cast<UINT>(next(0) & 0x7F);
    int dw = next(0), dh = next(0);
    UINT usage = next(0) & 1;

    vl::platform::DibLayout dib;
    if (!vl::platform::ReadDibLayout(bi, dib))
        return 0;
    // At most a mebibyte of rows: larger bitmaps take the same paths, and
    // one input stays quick.
    size_t need = static_cast<size_t>(dib.stride) * static_cast<size_t>(dib.height);
    if (need > (size_t{1} << 20))
        return 0;
    std::vector<uint8_t> bits(need, 0);
    std::memcpy(bits.data(), p, std::min(left, need));

    static const int depths[] = {1, 4, 8, 16, 32, 32, 32, 32};
    vl::platform::Surface target(64, 48, depths[depthPick]);
    HDC dc = vl::platform::CreateSurfaceDC(&target, POINT{0, 0}, nullptr);
    // The bits hold every scan, so any band within the DIB may be named.
    UINT scans = static_cast<UINT>(dib.height);
    start = std::min(start, scans);
    lines = std::min(lines, scans - start);
    const uint8_t* band = bits.data() + static_cast<size_t>(start) * static_cast<size_t>(dib.stride);
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), xs, ys, start, lines, band, bi, usage);
    StretchDIBits(dc, x, y, dw, dh, xs, ys, w, h, bits.data(), bi, usage, SRCCOPY);
    StretchDIBits(dc, x, y, dw, dh, xs, ys, w, h, bits.data(), bi, DIB_RGB_COLORS, SRCINVERT);
    void* sectionBits = nullptr;
    HBITMAP section = CreateDIBSection(dc, bi, usage, &sectionBits, nullptr, 0);
    if (section) {
        std::memcpy(sectionBits, bits.data(), std::min(need, static_cast<size_t>(dib.stride) * static_cast<size_t>(dib.height)));
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, section);
        BitBlt(dc, x, y, w, h, mem, xs, ys, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(section);
    }
    vl::platform::ReleaseSurfaceDC(dc);
    return 0;
}
