// The fixture of the common-control tests: an owner window that notes the
// scroll requests and notifications its controls send (and may answer them
// through a hook), and children made on it the way the dialog kit makes them.
#pragma once

#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vl::platform::testing {

struct Note {
    UINT msg;
    WORD code;  // low word of wParam, or the WM_NOTIFY code
    int pos;    // high word of wParam; for UDN_DELTAPOS the position
    int delta;  // UDN_DELTAPOS only
    LPARAM lParam;
    UINT_PTR id;
};

inline std::vector<Note> g_notes;
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> g_answer;

inline LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_answer) {
        bool handled = false;
        LRESULT r = g_answer(hwnd, msg, wParam, lParam, &handled);
        if (handled)
            return r;
    }
    switch (msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
        g_notes.push_back({msg, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)), 0, lParam, 0});
        return 0;
    case WM_NOTIFY: {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        Note n{msg, static_cast<WORD>(hdr->code), 0, 0, lParam, hdr->idFrom};
        if (hdr->code == UDN_DELTAPOS) {
            n.pos = reinterpret_cast<const NMUPDOWN*>(lParam)->iPos;
            n.delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        }
        g_notes.push_back(n);
        return 0;
    }
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Scroll requests as "code" or "code:pos" (thumb codes), space separated.
inline std::string Scrolls()
{
    std::string out;
    for (const Note& n : g_notes) {
        if (n.msg != WM_HSCROLL && n.msg != WM_VSCROLL)
            continue;
        if (!out.empty())
            out += ' ';
        out += std::to_string(n.code);
        if (n.code == TB_THUMBTRACK || n.code == TB_THUMBPOSITION)
            out += ":" + std::to_string(n.pos);
    }
    return out;
}

// A dialog procedure that notes the WM_HSCROLL requests of its dialog's
// controls, for the controls made from dialog templates.
inline std::vector<std::pair<WORD, int>> g_dialogScrolls;

inline INT_PTR SliderDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_HSCROLL)
        g_dialogScrolls.emplace_back(LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class CommonControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_notes.clear();
        g_answer = nullptr;
        InitCommonControls();
        vl::platform::RegisterControlClasses();  // the buddies are edits
        owner_ = vl::test::MakeOwnerWindow("Owner", 0, 0, 500, 400, OwnerProc);
        ASSERT_NE(owner_, nullptr);
        ui.PumpUntilIdle();
    }
    void TearDown() override
    {
        g_answer = nullptr;
        EXPECT_TRUE(ui.Failures().empty());
    }

    HWND Child(const char* cls, DWORD style, int x, int y, int w, int h, int id, const char* text = "")
    {
        HWND c = CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, owner_,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
        EXPECT_NE(c, nullptr) << cls;
        return c;
    }

    vl::platform::test::UiDriver ui;
    HWND owner_ = nullptr;
};

} // namespace vl::platform::testing
