// The display path and text: DIB rows to the screen, screen blits, stretches
// and glyphs, each beside a memcpy of the destination's bytes.
#include "platform/win/gdi/Gdi.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

using vl::platform::Surface;

constexpr int W = 1024, H = 768;

// Both buffers are filled before the loop, so the page faults of new memory stay out of the
// timing.
void Memcpy(benchmark::State& state, size_t bytes)
{
    std::vector<BYTE> a(bytes, 1), b(bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        // Nobody reads the copy, so without these two calls the compiler could drop it.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void BM_MemcpyScreen(benchmark::State& s) { Memcpy(s, size_t{W} * H * 4); }
// 512 x 384 x 4 = 786,432 bytes, as many as BM_StretchBltHalve writes in one pass.
void BM_MemcpyQuarterScreen(benchmark::State& s) { Memcpy(s, size_t{W / 2} * (H / 2) * 4); }

// Sets the screen format anew for each benchmark; the caller gives the DC back with
// ReleaseSurfaceDC.
HDC ScreenDc()
{
    vl::platform::SetScreenFormat(W, H, 32);
    return vl::platform::CreateSurfaceDC(&vl::platform::ScreenSurface(), POINT{0, 0}, nullptr);
}

void SetDIBits(benchmark::State& state, int bits)
{
    HDC dc = ScreenDc();
    BITMAPINFO bi{};
    // The positive height makes the DIB bottom-up: the first row in the buffer is the lowest on
    // the screen.
    bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), W, H, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> px(static_cast<size_t>(Surface::StrideFor(W, bits)) * H);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<BYTE>(i * 7);
    for (auto _ : state) {
        SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, px.data(), &bi, DIB_RGB_COLORS);
        benchmark::ClobberMemory();
    }
    // Counts the 4 bytes per pixel written to the screen, for 24-bit sources too, so that the rate
    // compares with BM_MemcpyScreen.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 4);
    vl::platform::ReleaseSurfaceDC(dc);
}

void BM_SetDIBitsToDevice24(benchmark::State& s) { SetDIBits(s, 24); }
void BM_SetDIBitsToDevice32(benchmark::State& s) { SetDIBits(s, 32); }

void BM_BitBltScreenSrcCopy(benchmark::State& state)
{
    HDC screen = ScreenDc();
    HDC mem = CreateCompatibleDC(screen);
    // Made from the screen's DC, because a new memory DC holds a monochrome bitmap and would give
    // another one.
    HBITMAP bm = CreateCompatibleBitmap(screen, W, H);
    HGDIOBJ old = SelectObject(mem, bm);
    for (auto _ : state) {
        BitBlt(mem, 0, 0, W, H, screen, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 4);
    // The old bitmap goes back first: a bitmap must not be deleted while a DC has it selected.
    SelectObject(mem, old);
    DeleteObject(bm);
    DeleteDC(mem);
    vl::platform::ReleaseSurfaceDC(screen);
}

void Stretch(benchmark::State& state, int sw, int sh, int dw, int dh)
{
    HDC screen = ScreenDc();
    HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
    HBITMAP sb = CreateCompatibleBitmap(screen, sw, sh), db = CreateCompatibleBitmap(screen, dw, dh);
    HGDIOBJ o1 = SelectObject(src, sb), o2 = SelectObject(dst, db);
    // This mode drops or repeats pixels without averaging them.
    SetStretchBltMode(dst, COLORONCOLOR);
    for (auto _ : state) {
        StretchBlt(dst, 0, 0, dw, dh, src, 0, 0, sw, sh, SRCCOPY);
        benchmark::ClobberMemory();
    }
    // Only destination pixels count, so halving is measured against the quarter-screen memcpy and
    // doubling against the full one.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * dw * dh * 4);
    SelectObject(src, o1);
    SelectObject(dst, o2);
    DeleteObject(sb);
    DeleteObject(db);
    DeleteDC(src);
    DeleteDC(dst);
    vl::platform::ReleaseSurfaceDC(screen);
}

void BM_StretchBltHalve(benchmark::State& s) { Stretch(s, W, H, W / 2, H / 2); }
void BM_StretchBltDouble(benchmark::State& s) { Stretch(s, W / 2, H / 2, W, H); }

void BM_Glyphs(benchmark::State& state)
{
    HDC dc = ScreenDc();
    // A negative height asks for characters of 11 pixels, not for a cell of that height.
    HFONT f = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    const char* text = "The quick brown fox jumps over the lazy dog 0123456789";
    int n = static_cast<int>(std::strlen(text));
    int y = 0;
    for (auto _ : state) {
        TextOut(dc, 10, y, text, n);
        // Moves down 13 pixels a line and wraps at 748: after 741 comes 754 % 748 = 6. The top of
        // a line never passes 747, which leaves it at least 20 rows.
        y = (y + 13) % (H - 20);
    }
    // One item is one character, spaces included.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
    SelectObject(dc, old);
    DeleteObject(f);
    vl::platform::ReleaseSurfaceDC(dc);
}

} // namespace

BENCHMARK(BM_MemcpyScreen);
BENCHMARK(BM_SetDIBitsToDevice24);
BENCHMARK(BM_SetDIBitsToDevice32);
BENCHMARK(BM_BitBltScreenSrcCopy);
BENCHMARK(BM_MemcpyQuarterScreen);
BENCHMARK(BM_StretchBltHalve);
BENCHMARK(BM_StretchBltDouble);
BENCHMARK(BM_Glyphs);
