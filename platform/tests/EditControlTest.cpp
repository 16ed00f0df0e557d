// The clipboard and the edit control: formats, owners and delayed rendering;
// cut, copy and paste between edits by keys and messages; multi-line edits
// with Enter, word wrap, soft line breaks, line queries, caret movement and
// aligned lines.
#include "ControlTestSupport.h"

#include "platform/win/gdi/Gdi.h"
#include "platform/win/Memory.h"
#include "platform/win/Presenter.h"
#include "platform/win/ScrollBars.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace vl::platform::testing;

namespace {

HGLOBAL TextBlock(const char* text)
{
    size_t n = std::strlen(text) + 1;
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(mem), text, n);
    GlobalUnlock(mem);
    return mem;
}

// CF_TEXT as a string; "<none>" when the clipboard has no text.
std::string ClipboardText()
{
    if (!OpenClipboard(nullptr))
        return "<busy>";
    HANDLE mem = GetClipboardData(CF_TEXT);
    std::string out = "<none>";
    if (mem != nullptr) {
        out = static_cast<const char*>(GlobalLock(mem));
        GlobalUnlock(mem);
    }
    CloseClipboard();
    return out;
}

void PutText(HWND owner, const char* text)
{
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, TextBlock(text));
    CloseClipboard();
}

class ClipboardTest : public ControlDialogTest {};
class EditControlTest : public ControlDialogTest {
protected:
    HWND OpenEdits() { return Open(300); }
    LRESULT Send(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return SendDlgItemMessage(dialog_, id, msg, wParam, lParam);
    }
    std::string Line(int id, int line)
    {
        char buffer[512];
        WORD size = sizeof buffer - 1;
        std::memcpy(buffer, &size, sizeof size);
        auto n = static_cast<int>(Send(id, EM_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer)));
        return std::string(buffer, static_cast<size_t>(std::max(0, n)));
    }
    // Width of a text in the control's font.
    int Width(int id, const std::string& text)
    {
        HWND edit = GetDlgItem(dialog_, id);
        HDC dc = GetDC(edit);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(edit, WM_GETFONT, 0, 0)));
        SIZE size{0, 0};
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        return size.cx;
    }
    int LineHeight(int id)
    {
        HWND edit = GetDlgItem(dialog_, id);
        HDC dc = GetDC(edit);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(edit, WM_GETFONT, 0, 0)));
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        return tm.tmHeight;
    }
    std::pair<DWORD, DWORD> Selection(int id)
    {
        DWORD a = 0, b = 0;
        Send(id, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
};

TEST_F(ClipboardTest, FormatsBelongToTheOwnerAndTheOldOwnerHearsWhenEmptied)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    HWND b = MakeTopLevel("B", 0, 0, 100, 100);
    HGLOBAL early = TextBlock("early");
    EXPECT_EQ(SetClipboardData(CF_TEXT, early), nullptr);  // not open
    GlobalFree(early);
    ASSERT_TRUE(OpenClipboard(a));
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_EQ(GetOpenClipboardWindow(), a);
    HGLOBAL unowned = TextBlock("x");
    EXPECT_EQ(SetClipboardData(CF_TEXT, unowned), nullptr);  // not emptied by this opener
    GlobalFree(unowned);
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL text = TextBlock("hello");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, 40);
    EXPECT_EQ(SetClipboardData(CF_DIB, dib), dib);
    EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), CF_DIB);
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), 0u);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);  // closed
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_PALETTE));
    EXPECT_EQ(CountClipboardFormats(), 2);
    EXPECT_EQ(GetClipboardOwner(), a);
    EXPECT_EQ(ClipboardText(), "hello");

    Log().Clear();
    ASSERT_TRUE(OpenClipboard(b));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(Log().Count(WM_DESTROYCLIPBOARD, a), 1);
    EXPECT_EQ(Log().Count(WM_DESTROYCLIPBOARD, b), 0);
    EXPECT_EQ(GetClipboardOwner(), b);
    EXPECT_EQ(CountClipboardFormats(), 0);
    // The emptied blocks were freed.
    EXPECT_EQ(GlobalFlags(text), static_cast<UINT>(GMEM_INVALID_HANDLE));

    UINT descriptor = RegisterClipboardFormat("Object Descriptor");
    EXPECT_GE(descriptor, kFirstRegisteredClipboardFormat);
    EXPECT_EQ(RegisterClipboardFormat("OBJECT DESCRIPTOR"), descriptor);
    EXPECT_NE(RegisterClipboardFormat("Embed Source"), descriptor);
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    // The name comes back as it was first registered, cut to the buffer.
    char name[32];
    EXPECT_EQ(GetClipboardFormatName(descriptor, name, sizeof name), 17);
    EXPECT_STREQ(name, "Object Descriptor");
    EXPECT_EQ(GetClipboardFormatName(descriptor, name, 7), 6);
    EXPECT_STREQ(name, "Object");
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT, name, sizeof name), 0);
}

TEST_F(ClipboardTest, PromisedFormatsAreRenderedByTheOwnerWhenRead)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    int renders = 0, renderAll = 0;
    SetHandler([&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
        if (hwnd == a && msg == WM_RENDERFORMAT) {
            ++renders;
            SetClipboardData(static_cast<UINT>(wParam), TextBlock("rendered"));
            *result = 0;
            return true;
        }
        if (hwnd == a && msg == WM_RENDERALLFORMATS) {
            ++renderAll;
            SetClipboardData(CF_TEXT, TextBlock("at exit"));
            *result = 0;
            return true;
        }
        return false;
    });
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(ClipboardText(), "rendered");
    EXPECT_EQ(ClipboardText(), "rendered");
    EXPECT_EQ(renders, 1);

    // A promise needs an owner.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    // An owner going away renders what it still promises; the rest is dropped.
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_TEXT, nullptr);
    SetClipboardData(CF_DIB, nullptr);
    CloseClipboard();
    DestroyWindow(a);
    EXPECT_EQ(renderAll, 1);
    EXPECT_EQ(ClipboardText(), "at exit");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    SetHandler(nullptr);
}

TEST_F(EditControlTest, CutCopyAndPasteByKeysAndMessages)
{
    OpenEdits();
    Focus(301);
    Type("hello world");
    Send(301, EM_SETSEL, 0, 5);
    Keys('C', {VK_CONTROL});
    EXPECT_EQ(ClipboardText(), "hello");
    EXPECT_EQ(Text(301), "hello world");

    Focus(303);
    Notes().commands.clear();
    Keys('V', {VK_CONTROL});
    EXPECT_EQ(Text(303), "hello");
    EXPECT_EQ(Notes().Of(303), "1024 768");

    Focus(301);
    Send(301, EM_SETSEL, 5, -1);
    Keys('X', {VK_CONTROL});
    EXPECT_EQ(Text(301), "hello");
    EXPECT_EQ(ClipboardText(), " world");
    Send(304, WM_PASTE);
    EXPECT_EQ(Text(304), " world");
    // Shift+Insert pastes, Shift+Delete cuts, Ctrl+Insert copies.
    Send(301, EM_SETSEL, 0, 1);
    Keys(VK_INSERT, {VK_SHIFT});
    EXPECT_EQ(Text(301), " worldello");
    Send(301, EM_SETSEL, 0, 6);
    Keys(VK_DELETE, {VK_SHIFT});
    EXPECT_EQ(Text(301), "ello");
    EXPECT_EQ(ClipboardText(), " world");
    Send(301, EM_SETSEL, 1, 3);
    Keys(VK_INSERT, {VK_CONTROL});
    EXPECT_EQ(ClipboardText(), "ll");

    // A password is never copied or cut.
    Focus(302);
    Type("secret");
    Send(302, EM_SETSEL, 0, -1);
    Keys('C', {VK_CONTROL});
    Send(302, WM_CUT);
    Send(302, WM_COPY);
    EXPECT_EQ(ClipboardText(), "ll");
    EXPECT_EQ(Text(302), "secret");

    // A single line takes the text up to its first line break; a multi-line
    // edit takes it all, bare line feeds made CR LF.
    PutText(owner_, "one\r\ntwo\nthree");
    Send(301, EM_SETSEL, 0, -1);
    Send(301, WM_PASTE);
    EXPECT_EQ(Text(301), "one");
    Send(303, EM_SETSEL, 0, -1);
    Send(303, WM_PASTE);
    EXPECT_EQ(Text(303), "one\r\ntwo\r\nthree");
    EXPECT_EQ(Send(303, EM_GETLINECOUNT), 3);

    // The limit cuts a paste and says so.
    Send(301, EM_LIMITTEXT, 5);
    Send(301, EM_SETSEL, 3, 3);
    PutText(owner_, "abc");
    Notes().commands.clear();
    Send(301, WM_PASTE);
    EXPECT_EQ(Text(301), "oneab");
    EXPECT_EQ(Notes().Of(301), "1024 768 1281");
    // Nothing to paste: nothing changes, nothing is said.
    ASSERT_TRUE(OpenClipboard(owner_));
    EmptyClipboard();
    CloseClipboard();
    Notes().commands.clear();
    Send(304, EM_SETSEL, 0, -1);
    Send(304, WM_PASTE);
    EXPECT_EQ(Text(304), " world");
    EXPECT_EQ(Notes().Of(304), "");
}

// A display with a clipboard of its own: its text is a string the test
// reads and sets as another program would.
class DesktopClipboardPresenter final : public vl::platform::Presenter {
public:
    explicit DesktopClipboardPresenter(std::string* text) : text_(text) {}
    void WaitEvents(int) override {}
    bool DesktopClipboardText(std::string* text) override
    {
        *text = *text_;
        return true;
    }
    void SetDesktopClipboardText(const std::string& text) override { *text_ = text; }

private:
    std::string* text_;
};

class DesktopClipboardTest : public EditControlTest {
protected:
    void SetUp() override
    {
        EditControlTest::SetUp();
        vl::platform::SetPresenter(std::make_unique<DesktopClipboardPresenter>(&desktop));
    }
    // Another program copies text.
    void CopyElsewhere(const std::string& text)
    {
        desktop = text;
        vl::platform::DesktopClipboardChanged();
    }
    std::string desktop;
};

TEST_F(DesktopClipboardTest, TextCopiedInAnEditIsTheDesktopsAndDesktopTextPastesIntoAnEdit)
{
    OpenEdits();
    Focus(303);
    Type("first");
    Keys(VK_RETURN);
    Type("second");
    Send(303, EM_SETSEL, 0, -1);
    Keys('C', {VK_CONTROL});
    // The desktop's lines end with line feeds.
    EXPECT_EQ(desktop, "first\nsecond");
    EXPECT_EQ(ClipboardText(), "first\r\nsecond");

    // Another program copies: the edit pastes its text, and the clipboard
    // no longer belongs to any window of the program.
    CopyElsewhere("caf\xC3\xA9\nau lait");
    Send(304, WM_PASTE);
    EXPECT_EQ(Text(304), "caf\xC3\xA9\r\nau lait");
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    Focus(301);
    Keys('V', {VK_CONTROL});
    EXPECT_EQ(Text(301), "caf\xC3\xA9");

    // Copying in the program again hands the new text over.
    Send(301, EM_SETSEL, 0, 3);
    Send(301, WM_COPY);
    EXPECT_EQ(desktop, "caf");
    // The desktop saying it changed while it still holds our text changes nothing.
    vl::platform::DesktopClipboardChanged();
    EXPECT_EQ(ClipboardText(), "caf");
    EXPECT_EQ(GetClipboardOwner(), GetDlgItem(dialog_, 301));
}

TEST_F(DesktopClipboardTest, ImagesStayInsideAndReplaceTheDesktopsText)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    CopyElsewhere("from elsewhere");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(ClipboardText(), "from elsewhere");

    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_DIB, GlobalAlloc(GMEM_MOVEABLE, 40));
    CloseClipboard();
    EXPECT_EQ(desktop, "");
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));

    // The same text copied elsewhere again is new to the program now, and
    // the window that owned the image hears that it no longer does.
    Log().Clear();
    CopyElsewhere("from elsewhere");
    EXPECT_EQ(ClipboardText(), "from elsewhere");
    EXPECT_EQ(Log().Count(WM_DESTROYCLIPBOARD, a), 1);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    // Text vanishing from the desktop (something else was copied there)
    // leaves the program's content alone.
    CopyElsewhere("");
    EXPECT_EQ(ClipboardText(), "from elsewhere");
}

TEST_F(DesktopClipboardTest, EmptyingWithdrawsOnlyTheProgramsOwnText)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    PutText(a, "ours");
    EXPECT_EQ(desktop, "ours");
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(desktop, "");

    CopyElsewhere("theirs");
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(desktop, "theirs");
}

TEST_F(DesktopClipboardTest, EitherTextFormatReadsAsTheOther)
{
    HWND a = MakeTopLevel("A", 0, 0, 100, 100);
    const std::u16string wide = u"\u65E5\u672C \U0001F4F7";
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * 2);
    std::memcpy(GlobalLock(block), wide.c_str(), (wide.size() + 1) * 2);
    GlobalUnlock(block);
    ASSERT_TRUE(OpenClipboard(a));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
    EXPECT_EQ(desktop, utf8);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(CountClipboardFormats(), 1);
    EXPECT_EQ(ClipboardText(), utf8);

    PutText(a, "plain \xC3\xA9");
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(unicode, nullptr);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(unicode))), u"plain \u00E9");
    GlobalUnlock(unicode);
    // Read twice, it is the same block.
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), unicode);
    CloseClipboard();
}

TEST_F(EditControlTest, EnterMakesANewLineOnlyWithWantReturn)
{
    OpenEdits();
    Focus(303);
    Notes().commands.clear();
    Type("ab\rcd");
    EXPECT_EQ(Text(303), "ab\r\ncd");
    EXPECT_EQ(Send(303, EM_GETLINECOUNT), 2);
    EXPECT_EQ(Notes().Text().find("1:0"), std::string::npos);
    // Backspace at a line start joins the lines again.
    Keys(VK_HOME);
    Keys(VK_BACK);
    EXPECT_EQ(Text(303), "abcd");
    Focus(304);
    Notes().commands.clear();
    Type("x\r");
    EXPECT_EQ(Text(304), "x");
    EXPECT_EQ(Notes().Text(), "304:1024 304:768 1:0");
    // A program setting a multi-line text is not told back; a single line is.
    Notes().commands.clear();
    SetDlgItemText(dialog_, 303, "set");
    SetDlgItemText(dialog_, 301, "set");
    EXPECT_EQ(Notes().Text(), "301:1024 301:768");
}

TEST_F(EditControlTest, LineQueries)
{
    OpenEdits();
    SetDlgItemText(dialog_, 303, "first\r\nsecond line\r\n\r\nlast");
    EXPECT_EQ(Send(303, EM_GETLINECOUNT), 4);
    struct Case {
        int line;
        int index;
        const char* text;
    };
    const Case cases[] = {{0, 0, "first"}, {1, 7, "second line"}, {2, 20, ""}, {3, 22, "last"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto length = static_cast<LRESULT>(std::strlen(c.text));
        EXPECT_EQ(Send(303, EM_LINEINDEX, static_cast<WPARAM>(c.line)), c.index);
        EXPECT_EQ(Send(303, EM_LINELENGTH, static_cast<WPARAM>(c.index)), length);
        EXPECT_EQ(Send(303, EM_LINEFROMCHAR, static_cast<WPARAM>(c.index)), c.line);
        EXPECT_EQ(Send(303, EM_LINEFROMCHAR, static_cast<WPARAM>(c.index + length)), c.line);
        EXPECT_EQ(Line(303, c.line), c.text);
    }
    EXPECT_EQ(Send(303, EM_LINEINDEX, 4), -1);
    EXPECT_EQ(Send(303, EM_LINEFROMCHAR, 999), 3);
    // -1: the caret's line; EM_LINELENGTH -1 counts what the selection leaves of its lines.
    Send(303, EM_SETSEL, 9, 9);
    EXPECT_EQ(Send(303, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 1);
    EXPECT_EQ(Send(303, EM_LINEINDEX, static_cast<WPARAM>(-1)), 7);
    Send(303, EM_SETSEL, 9, 24);
    EXPECT_EQ(Send(303, EM_LINELENGTH, static_cast<WPARAM>(-1)), 2 + 2);
    // A short buffer takes what fits, without a terminator.
    char small[8] = {};
    WORD size = 3;
    std::memcpy(small, &size, sizeof size);
    EXPECT_EQ(Send(303, EM_GETLINE, 1, reinterpret_cast<LPARAM>(small)), 3);
    EXPECT_EQ(std::string(small, 3), "sec");
    // A single-line edit is one line.
    SetDlgItemText(dialog_, 301, "one line");
    EXPECT_EQ(Send(301, EM_GETLINECOUNT), 1);
    EXPECT_EQ(Send(301, EM_LINELENGTH, 3), 8);
    EXPECT_EQ(Line(301, 0), "one line");
}

TEST_F(EditControlTest, AMultiLineEditsScrollBarCountsLines)
{
    OpenEdits();
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE, 0, 0, 120, 60,
                             dialog_, reinterpret_cast<HMENU>(static_cast<intptr_t>(399)), nullptr, nullptr);
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "line " + std::to_string(i) + (i < 11 ? "\r\n" : "");
    SetWindowText(edit, text.c_str());
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &info));
    EXPECT_EQ(info.nMax, 11);
    int rows = static_cast<int>(info.nPage);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 12);
    EXPECT_EQ(info.nPos, 0);

    SendMessage(edit, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    SendMessage(edit, WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 0);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 12 - rows);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 12 - rows);
    SendMessage(edit, WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0), 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), std::max(0, 12 - 2 * rows));
    // The thumb follows the caret and EM_LINESCROLL.
    SendMessage(edit, EM_SETSEL, 0, 0);
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 0);
    SendMessage(edit, EM_LINESCROLL, 0, 2);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 2);
}

TEST_F(EditControlTest, AnEditMadeTallerShowsTheLinesItHadScrolledAway)
{
    OpenEdits();
    HWND edit = CreateWindow("EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                             120, 40, dialog_, reinterpret_cast<HMENU>(static_cast<intptr_t>(398)), nullptr, nullptr);
    SetWindowText(edit, "one\r\ntwo\r\nthree\r\nfour");
    SendMessage(edit, EM_SETSEL, 19, 19);
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    ASSERT_GT(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the caret's line scrolled into view";
    RECT fmt{};
    SendMessage(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fmt));
    const int h = static_cast<int>(fmt.bottom - fmt.top) / std::max<LRESULT>(1, 4 - SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    ASSERT_GT(h, 0);
    // Taller by enough for all four lines: none stays hidden above an empty
    // space at the bottom.
    SetWindowPos(edit, nullptr, 0, 0, 120, 40 + 4 * h, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // The same when the formatting rectangle is set to the taller client.
    SetWindowPos(edit, nullptr, 0, 0, 120, 40, SWP_NOZORDER | SWP_NOMOVE);
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    ASSERT_GT(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    RECT taller{0, 0, 118, 38 + 4 * h};
    SendMessage(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&taller));
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Made taller by one line only, the caret's line stays shown at the foot.
    SetWindowPos(edit, nullptr, 0, 0, 120, 40, SWP_NOZORDER | SWP_NOMOVE);
    SendMessage(edit, EM_SETRECT, 0, 0);
    SendMessage(edit, EM_SCROLLCARET, 0, 0);
    const LRESULT top = SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    ASSERT_GE(top, 1);
    SetWindowPos(edit, nullptr, 0, 0, 120, 40 + h, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), top - 1);
    DestroyWindow(edit);
}

TEST_F(EditControlTest, WordWrapBreaksAfterTheLastSpaceThatFitsAndShowsSoftBreaks)
{
    OpenEdits();
    const std::string text = "the quick brown fox jumps over the lazy dog and keeps running far away from here";
    SetDlgItemText(dialog_, 303, text.c_str());
    RECT fmt{};
    Send(303, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fmt));
    int width = fmt.right - fmt.left;
    ASSERT_GT(width, 50);
    int count = static_cast<int>(Send(303, EM_GETLINECOUNT));
    ASSERT_GT(count, 2);
    std::vector<std::string> lines;
    std::string joined;
    for (int i = 0; i < count; ++i) {
        lines.push_back(Line(303, i));
        joined += lines.back();
    }
    EXPECT_EQ(joined, text);
    for (int i = 0; i + 1 < count; ++i) {
        SCOPED_TRACE(lines[static_cast<size_t>(i)]);
        const std::string& l = lines[static_cast<size_t>(i)];
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l.back(), ' ');
        EXPECT_LE(Width(303, l.substr(0, l.find_last_not_of(' ') + 1)), width);
        // Greedy: the next word would not have fitted.
        const std::string& next = lines[static_cast<size_t>(i + 1)];
        EXPECT_GT(Width(303, l + next.substr(0, next.find(' '))), width);
    }
    // Soft breaks shown as CR CR LF on request.
    Send(303, EM_FMTLINES, TRUE);
    std::string formatted;
    for (size_t i = 0; i < lines.size(); ++i)
        formatted += lines[i] + (i + 1 < lines.size() ? "\r\r\n" : "");
    EXPECT_EQ(Text(303), formatted);
    EXPECT_EQ(GetWindowTextLength(GetDlgItem(dialog_, 303)), static_cast<int>(formatted.size()));
    // Text read with its soft breaks and set again comes back the same.
    SetDlgItemText(dialog_, 303, formatted.c_str());
    EXPECT_EQ(Send(303, EM_GETLINECOUNT), count);
    Send(303, EM_FMTLINES, FALSE);
    EXPECT_EQ(Text(303), text);

    // A word wider than the line is broken between characters.
    std::string word;
    for (int i = 0; i < 4; ++i)
        word += "abcdefghijklmnopqrstuvwxyz";
    SetDlgItemText(dialog_, 303, word.c_str());
    count = static_cast<int>(Send(303, EM_GETLINECOUNT));
    ASSERT_GT(count, 1);
    joined.clear();
    for (int i = 0; i < count; ++i) {
        std::string l = Line(303, i);
        EXPECT_LE(Width(303, l), width);
        joined += l;
    }
    EXPECT_EQ(joined, word);

    // A narrower formatting rectangle makes more lines.
    SetDlgItemText(dialog_, 303, text.c_str());
    int before = static_cast<int>(Send(303, EM_GETLINECOUNT));
    RECT narrow{fmt.left, fmt.top, fmt.left + width / 2, fmt.bottom};
    Send(303, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&narrow));
    RECT got{};
    Send(303, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.right, narrow.right);
    EXPECT_GT(Send(303, EM_GETLINECOUNT), before);
}

TEST_F(EditControlTest, CaretMovesByLinesKeysAndTheMouse)
{
    OpenEdits();
    SetDlgItemText(dialog_, 303, "abcdef\r\nxy\r\nuvwxyz");
    Focus(303);
    Send(303, EM_SETSEL, 4, 4);
    Keys(VK_DOWN);
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{10}, DWORD{10}));  // end of the short line
    Keys(VK_DOWN);
    EXPECT_EQ(Send(303, EM_LINEFROMCHAR, static_cast<WPARAM>(-1)), 2);
    DWORD column = Selection(303).first - 12;
    EXPECT_GE(column, 3u);  // the column of the first line comes back
    EXPECT_LE(column, 5u);
    Keys(VK_HOME);
    EXPECT_EQ(Selection(303).first, 12u);
    Keys(VK_END);
    EXPECT_EQ(Selection(303).first, 18u);
    Keys(VK_UP, {VK_SHIFT});
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{10}, DWORD{18}));
    Keys(VK_HOME, {VK_CONTROL});
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{0}, DWORD{0}));
    Keys(VK_RIGHT, {VK_CONTROL, VK_SHIFT});
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{0}, DWORD{8}));  // to the next word's start
    // Right at a line end steps over CR LF as one character.
    Send(303, EM_SETSEL, 6, 6);
    Keys(VK_RIGHT);
    EXPECT_EQ(Selection(303).first, 8u);
    Keys(VK_LEFT);
    EXPECT_EQ(Selection(303).first, 6u);
    // A click lands on the line under the pointer; beyond the text, at its end.
    RECT fmt{};
    Send(303, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&fmt));
    int h = LineHeight(303);
    Click(GetDlgItem(dialog_, 303), fmt.right - 2, fmt.top + h + h / 2);
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{10}, DWORD{10}));
    Click(GetDlgItem(dialog_, 303), fmt.left + 1, fmt.top + 2 * h + h / 2);
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{12}, DWORD{12}));
    // A drag selects from the press to the release.
    ui.Drag(GetDlgItem(dialog_, 303), POINT{fmt.left + 1, fmt.top + h / 2}, POINT{fmt.right - 2, fmt.top + h + h / 2});
    Pump();
    EXPECT_EQ(Selection(303), std::make_pair(DWORD{0}, DWORD{10}));
}

TEST_F(EditControlTest, LinesAreDrawnLeftCentredOrRight)
{
    struct Case {
        DWORD align;
        int third;  // where the middle of the ink lies: 0 left, 1 centre, 2 right
    };
    const Case cases[] = {{ES_LEFT, 0}, {ES_CENTER, 1}, {ES_RIGHT, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        HWND edit = CreateWindow("EDIT", "WW", WS_CHILD | WS_VISIBLE | ES_MULTILINE | c.align, 10, 10, 150, 40,
                                 owner_, nullptr, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        UpdateWindow(edit);
        HDC dc = GetDC(edit);
        int first = -1, last = -1;
        for (int x = 0; x < 150; ++x)
            for (int y = 0; y < 20; ++y)
                if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        ReleaseDC(edit, dc);
        DestroyWindow(edit);
        ASSERT_GE(first, 0);
        int middle = (first + last) / 2;
        int third = middle * 3 / 150;  // 0 left, 1 centre, 2 right
        EXPECT_EQ(third, c.third) << first << ".." << last;
        if (c.align == ES_LEFT) {
            EXPECT_LE(first, 4);
        } else if (c.align == ES_RIGHT) {
            EXPECT_GE(last, 143);
        } else {
            EXPECT_NEAR(first + last, 150, 4);
        }
    }
}

} // namespace
