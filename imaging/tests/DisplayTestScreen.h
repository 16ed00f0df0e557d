// An emulated screen of a chosen depth with the engine's screen state set up
// for it, an image window record drawing on it, and helpers to draw rows
// through the display path, read pixels back and save the screen as PNG.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/SurfacePng.h"

namespace displaytest {

struct Screen {
    HDC dc = nullptr;
    ImageWindowRecord window;
    int bits;

    explicit Screen(int depth, int width = 320, int height = 240) : bits(depth)
    {
        EXPECT_TRUE(vl::platform::SetScreenFormat(width, height, depth));
        InitScreenPalettes();
        InitDisplayBlit();
        dc = vl::platform::CreateSurfaceDC(&vl::platform::ScreenSurface(), POINT{0, 0}, nullptr);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        window.dc = dc;
        window.viewMask = kViewAllColorChannels;
        window.zoomNumerator = window.zoomDenominator = 1;
        window.clientRect = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        window.color = 0xFFFFFF;
    }
    ~Screen()
    {
        SelectPalette(dc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        vl::platform::ReleaseSurfaceDC(dc);
        FreeScreenPalettes();
        EndDisplayBlit();
        vl::platform::SetScreenFormat(1024, 768, 32);
        InitScreenPalettes();
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // One display session drawing the rows; its status.
    int Draw(DisplayRows rows, int x, int y)
    {
        window.dc = dc;
        ImageDisplaySession display(&window, &rows, 0);
        display.Draw(&rows, x, y);
        return display.Status();
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }

    // Saves the screen under the test output folder and answers the path.
    std::string SavePng(const std::string& name) const
    {
        std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "velluna-display";
        std::filesystem::create_directories(folder);
        std::string path = (folder / name).string();
        EXPECT_TRUE(vl::platform::WriteSurfacePng(vl::platform::ScreenSurface(), path.c_str()));
        return path;
    }
};

} // namespace displaytest
