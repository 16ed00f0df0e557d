// The fixture of the common-dialog tests: the test resource module (for
// dialog templates), an owner window and a temporary folder of pictures and
// a sub-folder made by each test, and the clicks a user makes in the
// dialogs' lists.
#pragma once

#include "WindowTestSupport.h"

#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vl::platform::testing {

// What the hooks of the Open and Save tests saw; cleared before each test.
struct HookLog {
    std::vector<UINT> codes;             // CDN_ codes in order
    std::vector<std::string> selections; // CDM_GETFILEPATH at each CDN_SELCHANGE
    std::string folderAtInit;
    HWND hookDialog = nullptr;
    LPARAM initParam = 0;
    bool hideNameLabel = false;
    bool refuseFileOk = false;
    int fileOkCount = 0;
    int extraPresses = 0; // presses of the child template's button 642
};
inline HookLog g_hook;

inline std::vector<std::string> ListItems(HWND list)
{
    std::vector<std::string> out;
    LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = {};
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

inline std::string Text(HWND hwnd)
{
    char text[1024] = {};
    GetWindowText(hwnd, text, sizeof text);
    return text;
}

inline std::string Caption(HWND hwnd) { return Text(hwnd); }

class CommonDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_hook = HookLog{};
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        owner_ = MakeTopLevel("Owner", 0, 0, 800, 600);
        ASSERT_TRUE(temp_.Made());
        folder_ = temp_.Root();
        for (const char* name : {"b.jpg", "a.jpg", "notes.txt", "C.JPG"})
            Touch(name);
        std::filesystem::create_directory(folder_ + "/sub");
        Touch("sub/inner.jpg");
    }
    void TearDown() override
    {
        vl::platform::test::ResetWindowSystem();
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    void Touch(const std::string& name) { temp_.Write(name, "x"); }

    OPENFILENAME MakeOfn(char* buffer, DWORD size)
    {
        OPENFILENAME ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner_;
        ofn.hInstance = module_;
        ofn.lpstrFilter = "JPEG files\0*.jpg\0Text files\0*.txt\0All files\0*.*\0";
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        ofn.lpstrInitialDir = folder_.c_str();
        return ofn;
    }

    // Clicks an item of a list box by its text.
    void ClickItem(HWND list, const std::string& text, bool ctrl = false)
    {
        LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        if (ctrl)
            ui.KeyDown(VK_CONTROL);
        ui.Click(list, r.left + 3, r.top + 2);
        if (ctrl)
            ui.KeyUp(VK_CONTROL);
    }

    void DoubleClickItem(HWND list, const std::string& text)
    {
        LRESULT at = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        ASSERT_GE(at, 0) << text;
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&r));
        ui.DoubleClick(list, r.left + 3, r.top + 2);
    }

    HMODULE module_ = nullptr;
    HWND owner_ = nullptr;
    vl::test::TempFolder temp_{"commdlg"};
    std::string folder_;
    vl::platform::test::UiDriver ui;
};

} // namespace vl::platform::testing
