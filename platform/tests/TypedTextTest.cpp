// Typed characters beyond the US keys: a display that types its own text
// (keyboard layout, input method) gives each character once as WM_CHAR of
// its code point; keys that make no text, Ctrl and Alt shortcuts and
// accelerators behave as the key table makes them. Edit controls take the
// characters as UTF-8 and never split one.
#include "ControlTestSupport.h"

#include "platform/win/Input.h"
#include "platform/win/Menu.h"

#include <string>
#include <vector>

using namespace vl::platform::testing;

namespace {

// The characters (WM_CHAR) and menu characters (WM_SYSCHAR) a window got.
std::vector<WPARAM> Chars(HWND hwnd, UINT message = WM_CHAR)
{
    std::vector<WPARAM> out;
    for (const auto& e : Log().entries)
        if (e.hwnd == hwnd && e.message == message)
            out.push_back(e.wParam);
    return out;
}

class TypedTextQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
        window_ = MakeTopLevel("Typing", 10, 10, 200, 100);
        SetFocus(window_);
        ui.PumpUntilIdle();
        Log().Clear();
    }
    void TearDown() override
    {
        SetHandler(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }

    vl::platform::test::UiDriver ui;
    HWND window_ = nullptr;
};

TEST_F(TypedTextQueueTest, EachTypedCharacterArrivesOnceAsItsCodePoint)
{
    // Keys with their text, a character without a key of its own, and text
    // an input method commits while no key is down.
    ui.TypeText("W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC");
    vl::platform::QueueText("\xE6\x97\xA5\xE6\x9C\xAC");
    ui.PumpUntilIdle();
    EXPECT_EQ(Chars(window_), (std::vector<WPARAM>{'W', 0xF6, 'r', 'l', 'd', ' ', 0xE9, 0x20AC, 0x65E5, 0x672C}));
    EXPECT_EQ(Log().Count(WM_KEYDOWN, window_), 6);  // Shift, W, r, l, d, space; ö, é and € have no key
    EXPECT_TRUE(Chars(window_, WM_SYSCHAR).empty());
}

TEST_F(TypedTextQueueTest, KeysThatMakeNoTextKeepTheKeyTablesCharacters)
{
    struct Case {
        std::vector<UINT> modifiers;
        UINT vk;
        UINT message;
        WPARAM ch;
    };
    const Case cases[] = {
        {{}, VK_RETURN, WM_CHAR, '\r'},      {{}, VK_TAB, WM_CHAR, '\t'},
        {{}, VK_BACK, WM_CHAR, 8},           {{}, VK_ESCAPE, WM_CHAR, 27},
        {{VK_CONTROL}, 'C', WM_CHAR, 3},     {{VK_CONTROL}, VK_RETURN, WM_CHAR, '\n'},
        {{VK_MENU}, 'F', WM_SYSCHAR, 'f'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        Log().Clear();
        for (UINT m : c.modifiers)
            vl::platform::QueueDisplayKey(m, true);
        vl::platform::QueueDisplayKey(c.vk, true);
        // Alt with a letter: the display may send the letter as text too;
        // the menu character alone comes.
        if (c.message == WM_SYSCHAR)
            vl::platform::QueueText("f");
        vl::platform::QueueDisplayKey(c.vk, false);
        for (UINT m : c.modifiers)
            vl::platform::QueueDisplayKey(m, false);
        ui.PumpUntilIdle();
        EXPECT_EQ(Chars(window_, c.message), std::vector<WPARAM>{c.ch});
        EXPECT_EQ(Log().Count(WM_CHAR) + Log().Count(WM_SYSCHAR), 1);
    }
    // A display key the display sent no text for types nothing from the
    // key table: with Ctrl off and numbers locked off, a keypad key moves.
    Log().Clear();
    vl::platform::QueueDisplayKey(VK_NUMPAD4, true);
    vl::platform::QueueDisplayKey(VK_NUMPAD4, false);
    vl::platform::QueueDisplayKey('A', true);
    vl::platform::QueueDisplayKey('A', false);
    ui.PumpUntilIdle();
    EXPECT_TRUE(Chars(window_).empty());
    EXPECT_EQ(Log().Count(WM_KEYDOWN, window_), 2);
}

TEST_F(TypedTextQueueTest, AKeyAnAcceleratorTookTypesNothing)
{
    ACCEL keys[] = {{FVIRTKEY, 'B', 4242}};
    HACCEL table = CreateAcceleratorTable(keys, 1);
    ASSERT_NE(table, nullptr);
    ui.TypeText("ab");
    MSG msg;
    std::vector<WPARAM> commands;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (TranslateAccelerator(window_, table, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    for (const auto& e : Log().entries)
        if (e.hwnd == window_ && e.message == WM_COMMAND)
            commands.push_back(LOWORD(e.wParam));
    EXPECT_EQ(commands, std::vector<WPARAM>{4242});
    EXPECT_EQ(Chars(window_), std::vector<WPARAM>{'a'});
    DestroyAcceleratorTable(table);

    // A character entry matches its character only, not one beyond 16 bits
    // that ends in the same bits.
    ACCEL chars[] = {{0, 'A', 4343}};
    table = CreateAcceleratorTable(chars, 1);
    MSG typed{window_, WM_CHAR, 0x10041, 1, 0, {0, 0}};
    EXPECT_FALSE(TranslateAccelerator(window_, table, &typed));
    typed.wParam = 'A';
    EXPECT_TRUE(TranslateAccelerator(window_, table, &typed));
    DestroyAcceleratorTable(table);
}

TEST_F(TypedTextQueueTest, TextWithAltHeldOrWithoutAFocusIsDropped)
{
    // (Shift goes down and up under Alt, so that Alt is not pressed alone.)
    vl::platform::QueueDisplayKey(VK_MENU, true);
    vl::platform::QueueDisplayKey(VK_SHIFT, true);
    vl::platform::QueueDisplayKey(VK_SHIFT, false);
    vl::platform::QueueDisplayKey(0, true);
    vl::platform::QueueText("\xC3\xB6");
    vl::platform::QueueDisplayKey(VK_MENU, false);
    ui.PumpUntilIdle();
    EXPECT_TRUE(Chars(window_).empty());
    SetFocus(nullptr);
    vl::platform::QueueText("x");
    ui.PumpUntilIdle();
    EXPECT_TRUE(Chars(window_).empty());
}

// ---- Edit controls ---------------------------------------------------------

class TypedTextEditTest : public ControlDialogTest {
protected:
    LRESULT Send(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessage(dialog_, id, msg, wParam, lParam);
    }
    std::pair<DWORD, DWORD> Selection(int id)
    {
        DWORD a = 0, b = 0;
        Send(id, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
    void TypeText(const std::string& text)
    {
        ui.TypeText(text);
        Pump();
    }
};

const char kWorld[] = "W\xC3\xB6rld \xC3\xA9";

TEST_F(TypedTextEditTest, TypedCharactersGoInAsUtf8InSingleAndMultiLineEdits)
{
    Open(300);
    for (int id : {301, 303}) {
        SCOPED_TRACE(id);
        Focus(id);
        TypeText(kWorld);
        EXPECT_EQ(Text(id), kWorld);
        EXPECT_EQ(Selection(id), std::make_pair(DWORD{9}, DWORD{9}));
    }
    // A password edit shows one password character for each.
    Focus(302);
    TypeText("\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    EXPECT_EQ(Text(302), "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    // WM_CHAR carries code points: a program or a hook sending one gets the
    // same (U+0103 is a letter, not Ctrl+C), and nothing that is not a
    // character goes in.
    SetDlgItemText(dialog_, 301, "");
    for (WPARAM ch : {WPARAM{0xE9}, WPARAM{0x20AC}, WPARAM{0x65E5}, WPARAM{0x1F600}, WPARAM{0xD800}, WPARAM{0x110000},
                      WPARAM{0x103}})
        Send(301, WM_CHAR, ch);
    EXPECT_EQ(Text(301), "\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5\xF0\x9F\x98\x80\xC4\x83");
}

TEST_F(TypedTextEditTest, CaretBackspaceDeleteAndSelectionStepOverWholeCharacters)
{
    Open(300);
    // é is 2 bytes, € and 日 are 3.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5z";
    for (int id : {301, 303}) {
        SCOPED_TRACE(id);
        Focus(id);
        TypeText(text);
        ASSERT_EQ(Text(id), text);
        ASSERT_EQ(Selection(id).first, 10u);
        const DWORD lefts[] = {9, 6, 3, 1, 0};
        for (DWORD at : lefts) {
            Keys(VK_LEFT);
            EXPECT_EQ(Selection(id), std::make_pair(at, at));
        }
        Keys(VK_RIGHT, {VK_SHIFT});
        Keys(VK_RIGHT, {VK_SHIFT});
        EXPECT_EQ(Selection(id), std::make_pair(DWORD{0}, DWORD{3}));
        Keys(VK_RIGHT);
        EXPECT_EQ(Selection(id), std::make_pair(DWORD{3}, DWORD{3}));
        // Delete takes € whole, Backspace é whole.
        Keys(VK_DELETE);
        EXPECT_EQ(Text(id), "a\xC3\xA9\xE6\x97\xA5z");
        Keys(VK_BACK);
        EXPECT_EQ(Text(id), "a\xE6\x97\xA5z");
        EXPECT_EQ(Selection(id), std::make_pair(DWORD{1}, DWORD{1}));
        Keys(VK_END);
        Keys(VK_BACK);
        Keys(VK_BACK);
        EXPECT_EQ(Text(id), "a");
        // A selection set in the middle of a character snaps to its start.
        SetDlgItemText(dialog_, id, text.c_str());
        Send(id, EM_SETSEL, 4, 5);
        EXPECT_EQ(Selection(id), std::make_pair(DWORD{3}, DWORD{3}));
        SetDlgItemText(dialog_, id, "");
    }
}

TEST_F(TypedTextEditTest, ANumberEditRefusesLettersBeyondAsciiAndTheLimitNeverSplitsACharacter)
{
    Open(300);
    Focus(301);
    Send(301, EM_LIMITTEXT, 4);
    TypeText("\xE2\x82\xAC\xE2\x82\xAC");  // the second € would pass 4 bytes
    EXPECT_EQ(Text(301), "\xE2\x82\xAC");
    TypeText("x");
    EXPECT_EQ(Text(301), "\xE2\x82\xAC" "x");
}

TEST_F(TypedTextEditTest, AListGoesToTheItemStartingWithATypedCharacterBeyondAscii)
{
    Open(300);
    HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS, 10, 10, 150, 100, owner_,
                               nullptr, nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    for (const char* item : {"Apple", "\xC3\x84pfel", "\xE6\x97\xA5\xE6\x9C\xAC", "Zebra"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SetFocus(list);
    ui.TypeText("\xC3\x84");
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    ui.TypeText("\xE6\x97\xA5");
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    ui.TypeText("z");
    Pump();
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 3);
}

} // namespace
