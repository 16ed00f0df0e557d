// A frame window holding panel buttons made as the pages make them (a button
// window with a caption and an id, then AutoLoad), the panel's art and a few
// test pictures and tips as the resource library, the manual clock, and
// recorders for the clicks the frame receives and the sounds played.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"
#include "platform/win/Surface.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

namespace vl::test {

class ButtonFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == BN_CLICKED) {
            ++clicks[LOWORD(wParam)];
            return TRUE;
        }
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    std::map<int, int> clicks;
};

struct PanelShellRecord {
    int active = 1;
    std::vector<UINT> sounds;
};

inline PanelShellRecord& ShellRecord()
{
    static PanelShellRecord record;
    return record;
}

class PanelButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_panel_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        AfxSetResourceHandle(module_);
        SetBitmapResourceInstance(module_); // the same library, as in the program
        app_ = std::make_unique<CWinApp>("Panel");
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        ShellRecord() = PanelShellRecord{};
        SetPanelShellCalls({[] { return ShellRecord().active; },
                            [](UINT sound, bool) { ShellRecord().sounds.push_back(sound); }});
        frame_ = std::make_unique<ButtonFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Panel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 400, 300)));
        ui.PumpUntilIdle();
    }
    void TearDown() override
    {
        if (frame_ != nullptr && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        SetPanelShellCalls({});
        ResetPanelControls();
        app_.reset();
        AfxSetResourceHandle(nullptr);
        SetBitmapResourceInstance(nullptr);
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    // A button window of the frame as a page makes it before AutoLoad.
    void MakeItem(const char* caption, int id, int x, int y, int width = 60, int height = 24)
    {
        HWND item = CreateWindow("BUTTON", caption, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, x, y, width, height,
                                 frame_->m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        ASSERT_NE(item, nullptr);
    }

    // What the screen shows at a client point of a window.
    static COLORREF ScreenPixel(HWND hwnd, int x, int y)
    {
        HDC dc = GetDC(hwnd);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(hwnd, dc);
        return colour;
    }

    // Every pixel of the named art, as the screen would show it, equals the
    // window's client area from its top-left corner; the first difference
    // otherwise.
    static std::string ArtDifference(HWND hwnd, const char* name)
    {
        HBITMAP art = AfxLoadResourceBitmap(name);
        if (art == nullptr)
            return std::string("no art ") + name;
        BITMAP info{};
        GetObject(art, sizeof info, &info);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, art);
        std::string difference;
        for (int y = 0; y < info.bmHeight && difference.empty(); ++y)
            for (int x = 0; x < info.bmWidth && difference.empty(); ++x) {
                const COLORREF want = GetNearestColor(screen, GetPixel(memory, x, y));
                const COLORREF shown = ScreenPixel(hwnd, x, y);
                if (want != shown) {
                    char text[128];
                    std::snprintf(text, sizeof text, "%s at (%d, %d): %06lx shown, %06lx drawn", name, x, y,
                                  static_cast<unsigned long>(shown), static_cast<unsigned long>(want));
                    difference = text;
                }
            }
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DeleteObject(art);
        return difference;
    }

    void Show(CWnd& button)
    {
        ui.PumpUntilIdle();
        button.UpdateWindow();
    }

    vl::test::SettingsHome home_;
    HMODULE module_ = nullptr;
    std::unique_ptr<CWinApp> app_;
    std::unique_ptr<ButtonFrame> frame_;
    vl::platform::test::UiDriver ui;
};

} // namespace vl::test
