// The text edit box over an image view on a frame with the program's
// resource library: the font at the window's zoom, growing while typing,
// Escape, empty boxes, switching the alignment, the frame's shortcuts, the
// soft line breaks of long text, and the box breaking lines where the text
// drawing does.
#include "tools/TextEditBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/TextObjectLayer.h"
#include "model/UndoStore.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Menu.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"
#include "tools/TextLayer.h"

namespace {

// A main frame that notes which keys got past the edit box, so a test can tell whether a shortcut
// went to the frame or stayed with the text. Accelerator commands land in `commands` and the
// document windows' keys in `windowKeys`.
class RecordingFrame : public CFrameWnd {
public:
    // The framework's own version deletes the frame object once its window is gone. The fixture
    // holds the frame in a unique_ptr, so that would delete it twice.
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Accelerator commands are noted and end here, so nothing is carried out. Menu commands
        // (high word 0) and control notifications (lParam not 0) go on to the base class.
        if (lParam == 0 && HIWORD(wParam) == 1) { // from an accelerator
            commands.push_back(LOWORD(wParam));
            return TRUE;
        }
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    // The document windows' keys that reach the frame.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // A negative GetKeyState means the key is down. The key is noted but not consumed: the
        // message still goes to the base class, which does its usual translation.
        if (msg->message == WM_KEYDOWN && (msg->wParam == VK_F4 || msg->wParam == VK_F6) &&
            GetKeyState(VK_CONTROL) < 0)
            windowKeys.push_back(static_cast<UINT>(msg->wParam));
        return CFrameWnd::PreTranslateMessage(msg);
    }
    std::vector<UINT> commands;
    std::vector<UINT> windowKeys;
};

std::vector<int16_t> g_boxReported;
// Installed as the engine's error handler for the length of a test; SetUp empties the list after
// installing it and TearDown takes the handler out again.
void RecordBoxReport(int16_t code, int16_t) { g_boxReported.push_back(code); }

// Builds a small running program around the edit box: resource library, engine memory,
// application, frame, and a view showing a white 200 x 150 picture at 2:1. Tests give window
// coordinates to Open, drive the box with the keyboard driver or with messages, and read the
// stored texts back through Objects.
class TextEditBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        // Must come before LoadAccelTable below, which looks its table up in the module set here.
        AfxSetResourceHandle(library_);
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(RecordBoxReport);
        g_boxReported.clear();
        app_ = std::make_unique<CWinApp>("TextBox");
        vl::platform::RegisterControlClasses();
        frame_ = std::make_unique<RecordingFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480)));
        app_->m_pMainWnd = frame_.get();
        ASSERT_TRUE(frame_->LoadAccelTable(MAKEINTRESOURCE(3))); // the image windows' keys, Ctrl+A among them
        // Kept for comparison: the box swaps the frame's table while it is open, and tests check
        // that this very handle is back afterwards.
        frameTable_ = frame_->m_hAccelTable;
        view_ = std::make_unique<CWnd>();
        ASSERT_TRUE(view_->CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 400), frame_.get(), 100));
        image_ = MakeFilledImage(24, kImageTypeRgb, 200, 150, 255);
        image_->currentPlane = 1;
        image_->planes[0].selection = ShortRect(0, 0, 200, 150);
        window_ = AllocateImageWindowRecord();
        window_->image = image_;
        window_->window = view_->m_hWnd;
        // At 2:1 a window coordinate is twice the image coordinate, so a box opened at (20, 20,
        // 220, 60) covers (10, 10, 110, 30) of the picture.
        window_->zoomNumerator = 2;
        window_->zoomDenominator = 1;
        // The default style is shared by the whole process and the tests change its font height,
        // alignment and box. It is reset here so that no test inherits the style of the one
        // before.
        textlayer::DefaultTextStyle() = TextStyle();
        // A negative height asks GDI for the character height without internal leading. The tests
        // at 2:1 therefore see a font of -40.
        textlayer::DefaultTextStyle().logFont.height.Set(-20);
        // One test sets this flag to 1; it is put back here for the next.
        textlayer::SetEditCommitFlag(0);
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        // Ends an edit that a failed or unfinished test left open, while the window record and
        // picture it refers to still exist. After a test that closed its own box there is nothing
        // left to commit.
        textlayer::CommitTextEdit(window_);
        textlayer::DestroyEditBoxes();
        FreeImageWindowRecord(window_);
        FreeImage(image_);
        // The windows are destroyed first, child before frame, and their C++ objects are released
        // further down. The application's main window pointer is cleared in between, so it does
        // not outlive the frame.
        view_->DestroyWindow();
        frame_->DestroyWindow();
        app_->m_pMainWnd = nullptr;
        view_.reset();
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        app_.reset();
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
        AfxSetResourceHandle(nullptr);
        // The library goes last, after the resource handle no longer points to it and the windows
        // that used its resources are gone.
        FreeLibrary(library_);
    }

    // Runs the queue as the program's message loop does, but returns when it is empty.
    // PreTranslateMessage gets each message first; one it consumes is not translated, so a
    // shortcut leaves no WM_CHAR behind to be typed into the box.
    void Pump()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!app_->PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    // Opens a box for new text: no object is passed and its old rectangle is empty. A failed
    // ASSERT here returns from this helper, not from the calling test.
    void Open(const ShortRect& windowRect)
    {
        textlayer::BeginTextEdit(window_, windowRect, ShortRect(), nullptr);
        ASSERT_EQ(textlayer::IsTextEditOpen(window_), 1);
        ASSERT_NE(textlayer::ActiveEditControl(), nullptr);
    }
    static std::string Text(HWND control)
    {
        char text[1024] = {};
        GetWindowText(control, text, sizeof text);
        return text;
    }
    static RECT WindowRect(HWND control)
    {
        RECT r{};
        GetWindowRect(control, &r);
        return r;
    }
    // The lines the box shows, by their text.
    static std::vector<std::string> BoxLines(HWND control)
    {
        std::vector<std::string> lines;
        const int count = static_cast<int>(SendMessage(control, EM_GETLINECOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            // EM_GETLINE takes the buffer size from the first word of the buffer and writes no
            // terminating null, so the text is cut to the length the message returns.
            char line[256] = {};
            *reinterpret_cast<WORD*>(line) = sizeof line - 1;
            const LRESULT n = SendMessage(control, EM_GETLINE, i, reinterpret_cast<LPARAM>(line));
            std::string text(line, static_cast<size_t>(n));
            // At a soft break the edit control keeps the spaces at the end of the line. They are
            // invisible and would only disturb the comparison with drawn text.
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            lines.push_back(text);
        }
        return lines;
    }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string shown;
        for (const std::string& l : lines)
            shown += "[" + l + "]";
        return shown;
    }
    // Pixels that differ between the paragraph drawn as the text drawing
    // draws a box `width` pixels wide in the box's font, and the given lines
    // drawn one by one: 0 when the drawing breaks the paragraph into them.
    static int DrawnDifferently(const std::string& paragraph, int width, const std::vector<std::string>& boxLines)
    {
        HDC screen = GetDC(nullptr);
        TEXTMETRIC tm{};
        // The font is selected just to read its line height, and the old one is put back before
        // the shared screen DC is released.
        const HGDIOBJ old = SelectObject(screen, textlayer::EditBoxFont());
        GetTextMetrics(screen, &tm);
        SelectObject(screen, old);
        // Room for every line and two more, which stay empty when the
        // breaks agree.
        const int w = width, h = (static_cast<int>(boxLines.size()) + 2) * std::max<int>(tm.tmHeight, 1);
        HDC whole = CreateCompatibleDC(screen);
        HDC lines = CreateCompatibleDC(screen);
        HBITMAP a = CreateCompatibleBitmap(screen, w, h);
        HBITMAP b = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        SelectObject(whole, a);
        SelectObject(lines, b);
        // Both bitmaps start white with the same font and background mode, so a differing pixel
        // can come only from where the text was placed.
        for (HDC dc : {whole, lines}) {
            PatBlt(dc, 0, 0, w, h, WHITENESS);
            SelectObject(dc, textlayer::EditBoxFont());
            SetBkMode(dc, TRANSPARENT);
        }
        const RECT all{0, 0, w, h};
        // This call chooses its own line breaks for the width; the loop below has no DT_WORDBREAK
        // and draws the lines it is given.
        DrawTextClipped(whole, paragraph.c_str(), static_cast<int>(paragraph.size()), &all,
                        DT_WORDBREAK | DT_NOPREFIX);
        for (size_t i = 0; i < boxLines.size(); ++i) {
            // DrawText advances by tmHeight when external leading is not asked for, so line i
            // starts at i * tmHeight in both pictures. With a height of 40, the third line starts
            // at 80. One word on another line shifts ink and makes the count non-zero.
            const RECT row{0, static_cast<LONG>(i) * tm.tmHeight, w, h};
            DrawTextClipped(lines, boxLines[i].c_str(), static_cast<int>(boxLines[i].size()), &row, DT_NOPREFIX);
        }
        int differing = 0;
        for (int y = 0; y < h; y += 1)
            for (int x = 0; x < w; ++x)
                differing += GetPixel(whole, x, y) != GetPixel(lines, x, y) ? 1 : 0;
        // The DCs go before the bitmaps, because a bitmap cannot be deleted while it is selected
        // into a DC.
        DeleteDC(whole);
        DeleteDC(lines);
        DeleteObject(a);
        DeleteObject(b);
        return differing;
    }
    // The texts of the picture's objects in stored order. A picture without a text layer gives an
    // empty list, the same as a layer with no entries.
    std::vector<std::string> Objects()
    {
        std::vector<std::string> texts;
        textlayer::LockedLayer layer(image_, false);
        if (layer)
            for (int i = 0; i < layer->Count(); ++i)
                texts.emplace_back(layer->entries[i].GetText());
        return texts;
    }

    vl::test::SettingsHome home_;
    // Declared before memory_, whose spill files lie in this folder, so the folder is destroyed
    // after it.
    vl::test::TempFolder folder_;
    HMODULE library_ = nullptr;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::unique_ptr<CWinApp> app_;
    std::unique_ptr<RecordingFrame> frame_;
    std::unique_ptr<CWnd> view_;
    HACCEL frameTable_ = nullptr;
    // The picture and the window record are plain pointers; TearDown frees them, the record first
    // because it points to the picture.
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
    vl::platform::test::UiDriver ui_;
};

TEST_F(TextEditBoxTest, AtTwoToOneTheControlTakesTheFontTwiceAsHighAndTheFrameItsEditKeys)
{
    // The reference height equals the picture's 150 rows, which leaves the zoom as the sole scale:
    // -20 at 2:1 gives -40.
    textlayer::DefaultTextStyle().referenceHeight.Set(150);
    Open(ShortRect(20, 20, 220, 60));
    LOGFONT font{};
    ASSERT_NE(textlayer::EditBoxFont(), nullptr);
    GetObject(textlayer::EditBoxFont(), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -40);
    HWND control = textlayer::ActiveEditControl();
    EXPECT_EQ(SendMessage(control, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(textlayer::EditBoxFont()));
    EXPECT_TRUE(IsWindowVisible(control));
    EXPECT_EQ(GetFocus(), control);
    EXPECT_EQ(GetDlgCtrlID(control), kTextEditControlId);
    EXPECT_EQ(GetParent(control), view_->m_hWnd);
    // The box lies on the window rectangle grown by 2; the style's box is
    // that rectangle in image pixels.
    RECT placed = WindowRect(control);
    // The window rectangle starts at 20 and is 200 wide, so the control starts at 18 and is 204
    // wide. The style's box is the rectangle without that border, halved: 220 becomes 110 and 60
    // becomes 30.
    POINT corner{placed.left, placed.top};
    ScreenToClient(view_->m_hWnd, &corner);
    EXPECT_EQ(corner.x, 18);
    EXPECT_EQ(corner.y, 18);
    EXPECT_EQ(placed.right - placed.left, 204);
    const ShortRect box = textlayer::DefaultTextStyle().box.Get();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 110);
    EXPECT_EQ(box.bottom, 30);
    // While the box has the focus the frame uses another table, not none at all: some of its
    // shortcuts must still work while text is typed.
    EXPECT_NE(frame_->m_hAccelTable, frameTable_);
    EXPECT_NE(frame_->m_hAccelTable, nullptr);
}

TEST_F(TextEditBoxTest, TypedTextBecomesANewSelectedObject)
{
    Open(ShortRect(20, 20, 220, 100));
    ui_.Type("Hello");
    Pump();
    textlayer::CommitTextEdit(window_);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
    EXPECT_EQ(textlayer::ActiveEditControl(), nullptr);
    EXPECT_EQ(Objects(), (std::vector<std::string>{"Hello"}));
    EXPECT_EQ(textlayer::HasSelectedTextObject(image_), 1);
    EXPECT_EQ(frame_->m_hAccelTable, frameTable_);
    textlayer::LockedLayer layer(image_, false);
    // 150 is the height of the picture, stored with the text; the box's left edge is 20 window
    // pixels, or 10 in the picture.
    EXPECT_EQ(layer->entries[0].referenceHeight.Get(), 150);
    EXPECT_EQ(layer->entries[0].box.Get().left, 10);
}

// Characters of other keyboard layouts and input methods reach the box as
// the display types them, are edited whole and are stored as the object
// keeps its text.
TEST_F(TextEditBoxTest, CharactersBeyondTheUsKeysAreTypedEditedWholeAndStored)
{
    Open(ShortRect(20, 20, 300, 100));
    HWND control = textlayer::ActiveEditControl();
    ui_.TypeText("W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    Pump();
    EXPECT_EQ(Text(control), "W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    auto caret = [&] {
        DWORD start = 0, end = 0;
        SendMessage(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return std::make_pair(start, end);
    };
    // Positions count UTF-8 bytes: W 1, ö 2, r, l and d 3, the space 1, é 2, € 3 and 日 3 make 15.
    EXPECT_EQ(caret(), std::make_pair(DWORD{15}, DWORD{15}));
    // Backspace takes 日 and then € whole; Left steps over é whole.
    ui_.Press(VK_BACK);
    Pump();
    EXPECT_EQ(Text(control), "W\xC3\xB6rld \xC3\xA9\xE2\x82\xAC");
    ui_.Press(VK_BACK);
    Pump();
    EXPECT_EQ(Text(control), "W\xC3\xB6rld \xC3\xA9");
    ui_.Press(VK_LEFT);
    Pump();
    // After the two deletions the text is 9 bytes long, and stepping over the two bytes of é
    // leaves 7. A caret at 8 would stand inside the character.
    EXPECT_EQ(caret(), std::make_pair(DWORD{7}, DWORD{7}));
    // The caret is between the space and é, so Backspace removes the space and € takes its place.
    ui_.Press(VK_BACK);
    ui_.TypeText("\xE2\x82\xAC");
    Pump();
    EXPECT_EQ(Text(control), "W\xC3\xB6rld\xE2\x82\xAC\xC3\xA9");
    textlayer::CommitTextEdit(window_);
    // The object keeps one byte a character in the Windows-1252 code page: ö is F6, € is 80 and é
    // is E9.
    EXPECT_EQ(Objects(), (std::vector<std::string>{"W\xF6rld\x80\xE9"}));
}

TEST_F(TextEditBoxTest, TypingPastTheLastLineGrowsTheBoxAndTheControlByOneLine)
{
    // One line of the 40-pixel font fits, two do not.
    Open(ShortRect(20, 20, 300, 80));
    HWND control = textlayer::ActiveEditControl();
    const RECT before = WindowRect(control);
    const ShortRect boxBefore = textlayer::DefaultTextStyle().box.Get();
    // The height of a line in image pixels, as the style's metrics are; on the window at 2:1 a
    // line takes 2 * h.
    const int h = textlayer::DefaultTextStyle().metrics.height.Get() +
                  textlayer::DefaultTextStyle().metrics.externalLeading.Get();
    ASSERT_GT(h, 0);
    ui_.Type("ab");
    Pump();
    EXPECT_EQ(WindowRect(control).bottom, before.bottom) << "one line still fits";
    ui_.Press(VK_RETURN);
    ui_.Type("cd");
    Pump();
    const RECT after = WindowRect(control);
    EXPECT_GT(after.bottom, before.bottom);
    EXPECT_EQ((after.bottom - before.bottom) % (2 * h), 0) << "whole lines at window scale";
    // The control grows in window pixels and the style's box in image pixels, by the same number
    // of lines. If h were 24, a control 48 pixels taller would mean one line and a box 24 pixels
    // taller.
    const int grownLines = (after.bottom - before.bottom) / (2 * h);
    EXPECT_GE(grownLines, 1);
    EXPECT_EQ(textlayer::DefaultTextStyle().box.Get().bottom, boxBefore.bottom + grownLines * h);
    EXPECT_EQ(after.top, before.top);
    textlayer::CommitTextEdit(window_);
    EXPECT_EQ(Objects(), (std::vector<std::string>{"ab\r\ncd"}));
}

TEST_F(TextEditBoxTest, TheFirstLineStaysInSightWhileTheBoxGrows)
{
    Open(ShortRect(20, 20, 300, 80));
    HWND control = textlayer::ActiveEditControl();
    ui_.Type("ab");
    // Three Returns after the first line make four lines, more than the 60 pixels the box opens
    // with can hold.
    for (const char* line : {"cd", "ef", "gh"}) {
        ui_.Press(VK_RETURN);
        ui_.Type(line);
    }
    Pump();
    const int lines = static_cast<int>(SendMessage(control, EM_GETLINECOUNT, 0, 0));
    ASSERT_EQ(lines, 4);
    RECT format{};
    SendMessage(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const int h = textlayer::DefaultTextStyle().metrics.height.Get() +
                  textlayer::DefaultTextStyle().metrics.externalLeading.Get();
    ASSERT_GE(format.bottom - format.top, lines * 2 * h) << "the box grew to hold every line";
    // An edit control scrolls to keep the caret in view. If the box grew without bringing the text
    // back down, the first line would stay scrolled out even though there is now room for it.
    EXPECT_EQ(SendMessage(control, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(TextEditBoxTest, EscapeStoresNothingAndGivesTheFrameItsKeysBack)
{
    Open(ShortRect(20, 20, 220, 100));
    ui_.Type("gone");
    Pump();
    ui_.Press(VK_ESCAPE);
    Pump();
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
    EXPECT_EQ(textlayer::ActiveEditControl(), nullptr);
    EXPECT_EQ(frame_->m_hAccelTable, frameTable_);
    EXPECT_TRUE(Objects().empty());
    // A cancelled edit must not mark the picture as changed.
    EXPECT_EQ(image_->changed, 0);
    // The frame's keys work again.
    ui_.Press('A', {VK_CONTROL});
    Pump();
    EXPECT_EQ(frame_->commands, (std::vector<UINT>{kCommandEditSelectAll}));
}

TEST_F(TextEditBoxTest, AnEmptyNewBoxStoresNothing)
{
    Open(ShortRect(20, 20, 220, 100));
    // Committing without any text must make no object and leave the picture unchanged, yet still
    // give the frame its table back.
    textlayer::CommitTextEdit(window_);
    EXPECT_EQ(textlayer::HasTextObjects(image_), 0);
    EXPECT_EQ(image_->changed, 0);
    EXPECT_EQ(frame_->m_hAccelTable, frameTable_);
}

TEST_F(TextEditBoxTest, SwitchingTheAlignmentKeepsTextSelectionAndPlace)
{
    Open(ShortRect(20, 20, 300, 100));
    ui_.Type("hello world");
    Pump();
    HWND left = textlayer::ActiveEditControl();
    // Characters 2 to 7, "llo w": neither an empty selection nor the whole text, so a new
    // control's default selection cannot pass for it.
    SendMessage(left, EM_SETSEL, 2, 7);
    const RECT place = WindowRect(left);
    // Alignment 3 is right. The box goes on in a different control, so text, selection, place and
    // focus all have to be carried over to it.
    textlayer::SetTextAlignment(window_, 3, 1);
    HWND right = textlayer::ActiveEditControl();
    ASSERT_NE(right, left);
    EXPECT_EQ(GetWindowLong(right, GWL_STYLE) & ES_RIGHT, ES_RIGHT);
    EXPECT_EQ(Text(right), "hello world");
    DWORD start = 0, end = 0;
    SendMessage(right, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(end, 7u);
    const RECT moved = WindowRect(right);
    EXPECT_EQ(moved.left, place.left);
    EXPECT_EQ(moved.top, place.top);
    EXPECT_EQ(moved.right, place.right);
    EXPECT_EQ(moved.bottom, place.bottom);
    EXPECT_TRUE(IsWindowVisible(right));
    EXPECT_FALSE(IsWindowVisible(left));
    EXPECT_EQ(GetFocus(), right);
    textlayer::CommitTextEdit(window_);
    textlayer::LockedLayer layer(image_, false);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->entries[0].alignment.Get(), 3);
    EXPECT_STREQ(layer->entries[0].GetText(), "hello world");
}

TEST_F(TextEditBoxTest, AClickOnTheBoxPutsTheCaretThere)
{
    Open(ShortRect(20, 20, 300, 100));
    HWND control = textlayer::ActiveEditControl();
    SetWindowText(control, "abcdef");
    // The caret starts at 0, so position 6 below can come only from the click.
    SendMessage(control, EM_SETSEL, 0, 0);
    // A point of the image window right of the text's end.
    textlayer::PlaceEditCaret(window_, POINT{290, 40});
    Pump();
    DWORD start = 0, end = 0;
    SendMessage(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 6u);
    EXPECT_EQ(end, 6u);
}

TEST_F(TextEditBoxTest, TheFramesCtrlAGoesToTheControlWhileTheBoxHasTheFocus)
{
    Open(ShortRect(20, 20, 300, 100));
    ui_.Type("abc");
    Pump();
    HWND control = textlayer::ActiveEditControl();
    SendMessage(control, EM_SETSEL, 1, 1);
    ui_.Press('A', {VK_CONTROL});
    Pump();
    EXPECT_TRUE(frame_->commands.empty());
    // 9 is past the end of the three characters, so a message that left these untouched would not
    // pass as a selection.
    DWORD start = 9, end = 9;
    SendMessage(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    // The shortcut must select and not type: the text is unchanged.
    EXPECT_EQ(Text(control), "abc");
}

// Ctrl+F4 and Ctrl+F6 are the document windows' own keys, not shortcuts of
// the frame's table: they reach the frame while the box has the focus, so
// a picture can be closed or left while its text is typed.
TEST_F(TextEditBoxTest, TheDocumentWindowKeysReachTheFrameWhileTheBoxHasTheFocus)
{
    Open(ShortRect(20, 20, 300, 100));
    ui_.Type("ab");
    Pump();
    ui_.Press(VK_F4, {VK_CONTROL});
    ui_.Press(VK_F6, {VK_CONTROL});
    Pump();
    // Noted in PreTranslateMessage, in the order pressed, which shows that the box did not consume
    // them.
    EXPECT_EQ(frame_->windowKeys, (std::vector<UINT>{VK_F4, VK_F6}));
    EXPECT_EQ(Text(textlayer::ActiveEditControl()), "ab");
}

TEST_F(TextEditBoxTest, TextThatItsSoftBreaksWouldCutIsStoredWithoutThem)
{
    // A narrow box: nearly every word gets a line, and each soft break
    // adds three characters.
    Open(ShortRect(20, 20, 120, 100));
    std::string text;
    // Adds whole words of five characters up to exactly 500, which the object can hold by itself.
    // With about a hundred soft breaks of three characters each it would come to some 800 and be
    // cut.
    while (text.size() + 5 <= 500)
        text += "word ";
    SetWindowText(textlayer::ActiveEditControl(), text.c_str());
    textlayer::CommitTextEdit(window_);
    const std::vector<std::string> stored = Objects();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], text);

    // A short text keeps its soft breaks.
    textlayer::DeselectTextObject(window_);
    Open(ShortRect(20, 20, 120, 100));
    SetWindowText(textlayer::ActiveEditControl(), "word word word");
    textlayer::CommitTextEdit(window_);
    ASSERT_EQ(Objects().size(), 2u);
    // The edit control marks a soft break with CR CR LF, while a typed line end is CR LF, so this
    // finds soft breaks only.
    EXPECT_NE(Objects()[1].find("\r\r\n"), std::string::npos) << Objects()[1];
}

TEST_F(TextEditBoxTest, EditingTheSelectedObjectReplacesItsText)
{
    TextStyle object;
    object.SetText("old");
    object.SetRect(ShortRect(10, 10, 100, 40));
    textlayer::StoreEditedText(window_, &object);
    ShortRect windowRect;
    // At 2:1 the object's box (10, 10, 100, 40) becomes (20, 20, 200, 80) on the window.
    object.ToWindowRect(window_, &windowRect);
    textlayer::SetEditCommitFlag(1);
    textlayer::BeginTextEdit(window_, windowRect, object.box.Get(), &object);
    HWND control = textlayer::ActiveEditControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Text(control), "old");
    SetWindowText(control, "new");
    textlayer::CommitTextEdit(window_);
    // A single entry shows that the old object was replaced and no second one added beside it.
    EXPECT_EQ(Objects(), (std::vector<std::string>{"new"}));
    EXPECT_TRUE(CanUndo(image_));
}

TEST_F(TextEditBoxTest, TheBoxBreaksAParagraphWhereTheTextDrawingDoes)
{
    const std::string paragraph = "The quick brown fox jumps over the lazy dog and keeps on running far away";
    // Window pixels; the width compared is that of the text's box, not of the control, which
    // stands 2 pixels further out on each side.
    for (int width : {90, 130, 200, 320}) {
        Open(ShortRect(20, 20, static_cast<int16_t>(20 + width), 300));
        HWND control = textlayer::ActiveEditControl();
        SetWindowText(control, paragraph.c_str());
        const std::vector<std::string> boxLines = BoxLines(control);
        // Drawn by the text drawing in the text's box on the window: the
        // same pixels mean the same breaks.
        EXPECT_EQ(DrawnDifferently(paragraph, width, boxLines), 0) << "width " << width << ": " << Joined(boxLines);
        // Guards against a hollow match: a paragraph that did not wrap would have no breaks to
        // compare.
        EXPECT_GE(boxLines.size(), width < 200 ? 3u : 2u);
        // 27 is Escape, sent straight to the control: the edit ends with nothing stored, and the
        // next width opens a fresh box.
        SendMessage(control, WM_CHAR, 27, 0);
    }
}

// The box stands 2 pixels outside the text's box, and an object opened for
// editing gets its edit margin on the right as well: the lines still break
// where the object's drawing breaks them, so nothing moves when the edit
// ends.
TEST_F(TextEditBoxTest, TheBoxBreaksLinesWhereTheObjectIsDrawnNewOrOpenedAgain)
{
    const std::string paragraph = "Line one is long enough to wrap around here and then some more words follow it";
    struct Case {
        const char* name;
        int zoom;
        bool existing;
    };
    for (const Case& c : {Case{"new at 1:1", 1, false}, Case{"new at 2:1", 2, false},
                          Case{"opened at 1:1", 1, true}, Case{"opened at 2:1", 2, true}}) {
        window_->zoomNumerator = c.zoom;
        // Widths from 40 to 148 in steps of 3 move the breaks through many places in the
        // paragraph, so a difference of a pixel or two in the usable width shows up as a word on
        // another line.
        for (int width = 40; width <= 150; width += 3) {
            TextStyle object;
            object.SetText(paragraph.c_str());
            object.SetRect(ShortRect(10, 10, static_cast<int16_t>(10 + width), 140));
            object.referenceHeight.Set(150);
            object.logFont.height.Set(-10);
            ShortRect windowRect;
            object.ToWindowRect(window_, &windowRect);
            if (c.existing) {
                // As a click inside the selected object opens it.
                const int margin = object.EditMargin(window_);
                // The margin widens the box for editing, but the text must still wrap at the width
                // without it.
                windowRect.right = static_cast<int16_t>(windowRect.right + margin);
                windowRect.bottom = static_cast<int16_t>(windowRect.bottom + margin);
                textlayer::BeginTextEdit(window_, windowRect, object.box.Get(), &object);
            } else {
                // A new box takes its font from the default style, so that needs the same height
                // as the object it is compared with.
                textlayer::DefaultTextStyle().logFont.height.Set(-10);
                textlayer::BeginTextEdit(window_, windowRect, object.box.Get(), nullptr);
                SetWindowText(textlayer::ActiveEditControl(), paragraph.c_str());
            }
            HWND control = textlayer::ActiveEditControl();
            ASSERT_NE(control, nullptr);
            ShortRect drawn;
            // Worked out afresh from the object, without the margin added above: this is where its
            // text is drawn.
            object.ToWindowRect(window_, &drawn);
            const std::vector<std::string> boxLines = BoxLines(control);
            EXPECT_EQ(DrawnDifferently(paragraph, drawn.right - drawn.left, boxLines), 0)
                << c.name << ", width " << width << ": " << Joined(boxLines);
            // The text area is the drawing's: the box narrowed by half an
            // average character on both sides, from the box's top.
            RECT format{};
            SendMessage(control, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
            // EM_GETRECT answers in the control's client coordinates. The rectangle is mapped as
            // two points into the view's, where `drawn` is.
            MapWindowPoints(control, view_->m_hWnd, reinterpret_cast<POINT*>(&format), 2);
            HDC dc = GetDC(control);
            const HGDIOBJ old = SelectObject(dc, textlayer::EditBoxFont());
            TEXTMETRIC tm{};
            GetTextMetrics(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(control, dc);
            // Half the average width is an integer division: a width of 9 moves each side in by 4.
            EXPECT_EQ(format.left, drawn.left + tm.tmAveCharWidth / 2) << c.name << ", width " << width;
            EXPECT_EQ(format.right, drawn.right - tm.tmAveCharWidth / 2) << c.name << ", width " << width;
            EXPECT_EQ(format.top, drawn.top) << c.name << ", width " << width;
            SendMessage(control, WM_CHAR, 27, 0);
        }
    }
}

// Centred and right-aligned text: each line of the box stands where the
// object's drawing puts it, the spaces a soft break leaves at a line's end
// not counted, so nothing moves sideways when the edit ends.
TEST_F(TextEditBoxTest, CentredAndRightAlignedLinesStandWhereTheObjectIsDrawn)
{
    const std::string paragraph = "Line one is long enough to wrap around here and more words follow it";
    for (const int alignment : {2, 3}) {
        SCOPED_TRACE(alignment);
        // 2 centres and 3 aligns right; the box takes the alignment from the default style when it
        // opens.
        textlayer::DefaultTextStyle().alignment.Set(alignment);
        Open(ShortRect(20, 20, 300, 200));
        HWND control = textlayer::ActiveEditControl();
        SetWindowText(control, paragraph.c_str());
        SetFocus(view_->m_hWnd); // no caret in the picture
        ASSERT_GE(SendMessage(control, EM_GETLINECOUNT, 0, 0), 3);
        // Paints the control at once, so that GetPixel below reads the finished text and not what
        // was there before SetWindowText.
        InvalidateRect(control, nullptr, TRUE);
        UpdateWindow(control);
        // The object's drawing of its box, 280 x 180 on the window.
        const int w = 280, h = 180;
        HDC screen = GetDC(nullptr);
        HDC drawing = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        SelectObject(drawing, bitmap);
        PatBlt(drawing, 0, 0, w, h, WHITENESS);
        SelectObject(drawing, textlayer::EditBoxFont());
        SetBkMode(drawing, TRANSPARENT);
        const RECT all{0, 0, w, h};
        DrawTextClipped(drawing, paragraph.c_str(), static_cast<int>(paragraph.size()), &all,
                        DT_WORDBREAK | DT_NOPREFIX | (alignment == 2 ? DT_CENTER : DT_RIGHT));
        // The box's top-left corner in the control's client area.
        POINT corner{20, 20};
        // The control stands 2 pixels outside the text's box, so the box's corner is inside its
        // client area; both pictures are compared from that point.
        MapWindowPoints(view_->m_hWnd, control, &corner, 1);
        HDC shown = GetDC(control);
        int differing = 0, ink = 0;
        for (int y = 0; y < h - 10; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF drawn = GetPixel(drawing, x, y);
                // Counts the pixels the text colours. Without this check two blank pictures would
                // agree and the test would pass on nothing.
                ink += drawn != RGB(255, 255, 255) ? 1 : 0;
                differing += GetPixel(shown, corner.x + x, corner.y + y) != drawn ? 1 : 0;
            }
        ReleaseDC(control, shown);
        DeleteDC(drawing);
        DeleteObject(bitmap);
        EXPECT_GT(ink, 200);
        EXPECT_EQ(differing, 0) << Joined(BoxLines(control));
        SendMessage(control, WM_CHAR, 27, 0);
    }
}

// A commit asked for by another window stores the text into the picture it
// was typed on.
TEST_F(TextEditBoxTest, TheTextGoesToThePictureItWasTypedOnWhicheverWindowCommits)
{
    Open(ShortRect(20, 20, 220, 60));
    EXPECT_EQ(textlayer::TextEditWindow(), window_);
    SetWindowText(textlayer::ActiveEditControl(), "Here");
    ImageDescriptorRecord* other = MakeFilledImage(24, kImageTypeRgb, 200, 150, 255);
    ImageWindowRecord* elsewhere = AllocateImageWindowRecord();
    elsewhere->image = other;
    // Both records name the same window, so it is the record, and with it the picture, that the
    // commit has to tell apart.
    elsewhere->window = view_->m_hWnd;
    elsewhere->zoomNumerator = elsewhere->zoomDenominator = 1;
    textlayer::CommitTextEdit(elsewhere);
    EXPECT_EQ(textlayer::TextEditWindow(), nullptr);
    EXPECT_EQ(Objects(), std::vector<std::string>({"Here"}));
    EXPECT_EQ(textlayer::HasTextObjects(other), 0);
    EXPECT_EQ(other->changed, 0);
    FreeImageWindowRecord(elsewhere);
    FreeImage(other);
}

// The box takes as many characters as the object keeps, so nothing typed
// is dropped when it is stored.
TEST_F(TextEditBoxTest, TheBoxTakesNoMoreThanTheObjectKeeps)
{
    Open(ShortRect(20, 20, 300, 200));
    HWND control = textlayer::ActiveEditControl();
    // 530 characters are 19 more than the 511 expected to fit. Without spaces the lines break
    // inside the run.
    for (int i = 0; i < 530; ++i)
        SendMessage(control, WM_CHAR, static_cast<WPARAM>('a' + i % 26), 0);
    // Read before the commit, which closes the box.
    const std::string typed = Text(control);
    textlayer::CommitTextEdit(window_);
    const std::vector<std::string> objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    std::string stored;
    // Line breaks may be stored along with the text, so they are left out on both sides and only
    // the typed characters are compared.
    for (char c : objects[0])
        if (c != '\r' && c != '\n')
            stored += c;
    std::string shown;
    for (char c : typed)
        if (c != '\r' && c != '\n')
            shown += c;
    EXPECT_EQ(stored, shown);
    EXPECT_EQ(stored.size(), 511u);
}

} // namespace
