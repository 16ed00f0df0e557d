// Every dialog template of the resource library, made into a real dialog
// and drawn headless: each control that shows must show whole. A control is
// brought to the top of the z-order and drawn again; its rectangle must look
// exactly as it did in the dialog as built, so that no sibling hid or drew
// over any part of it (group boxes draw only their frame and caption).
#include "ProgramDialogHost.h"

#include "platform/win/Controls.h"
#include "platform/win/Display.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

INT_PTR TemplateOnlyProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

// Controls that sit under another one by design.
struct Underneath {
    const char* templateKey;
    int control;
    const char* why;
};
constexpr Underneath kUnderneathByDesign[] = {
    {"#394", IDCANCEL, "the full-screen view moves Cancel off the screen, where it only answers Escape"},
};

bool UnderneathByDesign(const std::string& key, int control)
{
    for (const Underneath& u : kUnderneathByDesign)
        if (key == u.templateKey && control == u.control)
            return true;
    return false;
}

BOOL CollectTemplate(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    if (IS_INTRESOURCE(name))
        names->push_back("#" + std::to_string(reinterpret_cast<uintptr_t>(name)));
    else
        names->push_back(name);
    return TRUE;
}

// The screen's pixels in a rectangle (screen coordinates), row by row.
std::vector<uint32_t> ScreenPixels(const RECT& r)
{
    const vl::platform::Surface& s = vl::platform::ScreenSurface();
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const BYTE* p = s.Row(y) + static_cast<size_t>(x) * 4;
            out.push_back(static_cast<uint32_t>(p[0]) | (p[1] << 8) | (p[2] << 16));
        }
    return out;
}

void RedrawAll(HWND dialog)
{
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool IsGroupBox(HWND control)
{
    char cls[32] = {};
    GetClassName(control, cls, sizeof cls);
    return std::string(cls) == "Button" && (GetWindowLong(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// The names of every dialog template of the library: "#id" or the name.
std::vector<std::string> DialogTemplateNames(HMODULE resources)
{
    std::vector<std::string> names;
    EnumResourceNames(resources, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&names));
    return names;
}

// A dialog made from the template of that name, with no code of its own.
HWND MakeTemplateDialog(vl::test::ProgramDialogHost& host, const std::string& key)
{
    const bool byId = key[0] == '#';
    LPCSTR name = byId ? MAKEINTRESOURCE(std::stoul(key.substr(1))) : key.c_str();
    return CreateDialogParam(host.Resources(), name, host.Owner(), TemplateOnlyProc, 0);
}

TEST(DialogTemplatesDraw, EveryControlOfEveryTemplateShowsWhole)
{
    vl::test::ProgramDialogHost host(1024, 768);
    ASSERT_NE(host.Resources(), nullptr);
    const std::vector<std::string> names = DialogTemplateNames(host.Resources());
    ASSERT_GE(names.size(), 40u);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    int made = 0;
    for (const std::string& key : names) {
        HWND dialog = MakeTemplateDialog(host, key);
        if (dialog == nullptr) {
            ADD_FAILURE() << "template " << key << " does not make a dialog";
            continue;
        }
        ++made;
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        RECT client{};
        GetClientRect(dialog, &client);
        MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
        std::vector<HWND> controls;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
            controls.push_back(c);
        for (HWND c : controls) {
            if (!IsWindowVisible(c) || IsGroupBox(c) || UnderneathByDesign(key, GetDlgCtrlID(c)))
                continue;
            RECT r{};
            GetWindowRect(c, &r);
            r.left = std::max({r.left, client.left, LONG{0}});
            r.top = std::max({r.top, client.top, LONG{0}});
            r.right = std::min({r.right, client.right, static_cast<LONG>(screen.width)});
            r.bottom = std::min({r.bottom, client.bottom, static_cast<LONG>(screen.height)});
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            RedrawAll(dialog);
            const std::vector<uint32_t> built = ScreenPixels(r);
            HWND above = GetWindow(c, GW_HWNDPREV);
            SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
            RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
            const std::vector<uint32_t> alone = ScreenPixels(r);
            SetWindowPos(c, above != nullptr ? above : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
            size_t differ = 0;
            for (size_t i = 0; i < built.size(); ++i)
                differ += built[i] != alone[i];
            char cls[32] = {};
            GetClassName(c, cls, sizeof cls);
            EXPECT_EQ(differ, 0u) << "template " << key << ": control " << GetDlgCtrlID(c) << " (" << cls
                                  << ") is covered in " << differ << " of " << built.size() << " pixels";
        }
        DestroyWindow(dialog);
    }
    EXPECT_EQ(made, static_cast<int>(names.size()));
}

} // namespace

// The letter a control's text marks with '&' ("&&" is a plain '&'), upper
// case; 0 for none.
char DialogTemplatesMnemonicOf(HWND control)
{
    char buffer[256] = {};
    GetWindowText(control, buffer, sizeof buffer);
    const std::string text(buffer);
    size_t at = text.find('&');
    while (at != std::string::npos && at + 1 < text.size() && text[at + 1] == '&')
        at = text.find('&', at + 2);
    if (at == std::string::npos || at + 1 >= text.size())
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
}

// Alt and a marked letter reach one control: two controls of a dialog that
// mark the same letter leave the second out of reach of its letter.
TEST(DialogTemplatesDraw, NoTwoControlsOfATemplateMarkTheSameLetter)
{
    vl::test::ProgramDialogHost host(1024, 768);
    ASSERT_NE(host.Resources(), nullptr);
    const std::vector<std::string> names = DialogTemplateNames(host.Resources());
    ASSERT_GE(names.size(), 40u);
    for (const std::string& key : names) {
        HWND dialog = MakeTemplateDialog(host, key);
        if (dialog == nullptr)
            continue;
        std::map<char, int> firstWithLetter;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            char cls[32] = {};
            GetClassName(c, cls, sizeof cls);
            const auto style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
            if (!(style & WS_VISIBLE) || (std::string(cls) == "Static" && (style & SS_NOPREFIX)))
                continue;
            const char letter = DialogTemplatesMnemonicOf(c);
            if (letter == 0)
                continue;
            auto [at, fresh] = firstWithLetter.emplace(letter, GetDlgCtrlID(c));
            EXPECT_TRUE(fresh) << "template " << key << ": controls " << at->second << " and " << GetDlgCtrlID(c)
                               << " both mark " << letter;
        }
        DestroyWindow(dialog);
    }
}

// The extra items that the Open and Save As dialogs take in from a child
// template share Alt and a letter with the dialogs' own controls (Look in,
// File name, Files of type / Save as type, Open / Save, Open as read-only,
// Help): their letters must be others.
TEST(DialogTemplatesDraw, TheExtraItemsOfTheFileDialogsMarkLettersOfTheirOwn)
{
    vl::test::ProgramDialogHost host(1024, 768);
    ASSERT_NE(host.Resources(), nullptr);
    const std::string fileDialogLetters = "INTOSRH";
    for (const std::string key : {"CatalogOpen", "WIN95COMMONOPENDIALOG", "#488", "#339"}) {
        HWND dialog = MakeTemplateDialog(host, key);
        ASSERT_NE(dialog, nullptr) << key;
        for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            const char letter = DialogTemplatesMnemonicOf(c);
            EXPECT_TRUE(letter == 0 || fileDialogLetters.find(letter) == std::string::npos)
                << "template " << key << ": control " << GetDlgCtrlID(c) << " marks " << letter;
        }
        DestroyWindow(dialog);
    }
}
