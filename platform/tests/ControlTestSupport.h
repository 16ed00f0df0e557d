// A dialog fixture for the control tests: the test resource module, an owner
// window, a dialog procedure that records WM_COMMAND notifications (and
// answers owner-draw messages through a hook), the message loop of a program
// with a modeless dialog, and an empty clipboard at the start.
#pragma once

#include "WindowTestSupport.h"

#include "platform/win/Clipboard.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vl::platform::testing {

struct ControlNotes {
    std::vector<std::pair<int, int>> commands;  // (id, code) of each WM_COMMAND
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> extra;

    // "id:code" of the commands, space separated.
    std::string Text() const
    {
        std::string out;
        for (const auto& c : commands)
            out += (out.empty() ? "" : " ") + std::to_string(c.first) + ":" + std::to_string(c.second);
        return out;
    }
    // Only the commands of one control.
    std::string Of(int id) const
    {
        std::string out;
        for (const auto& c : commands)
            if (c.first == id)
                out += (out.empty() ? "" : " ") + std::to_string(c.second);
        return out;
    }
};

inline ControlNotes& Notes()
{
    static ControlNotes notes;
    return notes;
}

inline INT_PTR NotingProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND)
        Notes().commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    if (Notes().extra)
        return Notes().extra(dialog, msg, wParam, lParam);
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class ControlDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Notes() = ControlNotes{};
        vl::platform::ResetClipboard();
        vl::platform::RegisterControlClasses();
        module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
        ASSERT_NE(module_, nullptr);
        owner_ = MakeTopLevel("Owner", 0, 0, 700, 560);
    }
    void TearDown() override
    {
        vl::platform::test::ResetWindowSystem();
        vl::platform::ResetClipboard();
        if (module_ != nullptr)
            FreeLibrary(module_);
        Notes() = ControlNotes{};
    }

    HWND Open(int id)
    {
        dialog_ = CreateDialogParam(module_, MAKEINTRESOURCE(id), owner_, NotingProc, 0);
        Pump();
        return dialog_;
    }

    // The message loop of a program with a modeless dialog.
    void Pump()
    {
        MSG msg;
        for (int guard = 0; guard < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++guard)
            if (dialog_ == nullptr || !IsDialogMessage(dialog_, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }

    void Keys(UINT vk, std::initializer_list<UINT> modifiers = {})
    {
        ui.Press(vk, modifiers);
        Pump();
    }
    void Type(const std::string& text)
    {
        ui.Type(text);
        Pump();
    }
    void Click(HWND hwnd, int x, int y)
    {
        ui.Click(hwnd, x, y);
        Pump();
    }
    void Focus(int id)
    {
        SendMessage(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog_, id)), TRUE);
        Pump();
    }
    std::string Text(int id) const
    {
        char buffer[4096];
        GetDlgItemText(dialog_, id, buffer, sizeof buffer);
        return buffer;
    }

    HMODULE module_ = nullptr;
    HWND owner_ = nullptr;
    HWND dialog_ = nullptr;
    vl::platform::test::UiDriver ui;
};

} // namespace vl::platform::testing
