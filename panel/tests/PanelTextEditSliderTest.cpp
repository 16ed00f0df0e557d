// The panel's text plates, edit box and bitmap sliders, on a frame with the
// program's resource library.
#include "panel/RemoteControlText.h"
#include "panel/RemoteEdit.h"
#include "panel/RemoteSlider.h"
#include "panel/RemotePanelPage.h"
#include "panel/PanelShellCalls.h"
#include "panel/VellunaRemoteControl.h"

#include "platform/framework/BitmapButton.h"
#include "platform/framework/Frame.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Menu.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Given to the slider window as its control id, and expected back as the second half of each pair
// a ValuePage records.
constexpr UINT kSliderId = 1660;
// The frame paints its background in this colour, so a pixel read from a plate that shows it was
// left transparent by the plate.
constexpr COLORREF kArtColour = RGB(200, 40, 160);

// Main frame for the tests. It turns accelerator commands into a list that can be compared as a
// whole, so a test sees both that a shortcut fired and that no other did.
class ControlsFrame : public CFrameWnd {
public:
    // MFC's CFrameWnd deletes itself at this point. The empty override leaves the object to the
    // unique_ptr in the fixture, which would otherwise free it a second time.
    void PostNcDestroy() override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // Accelerators send a null lParam and 1 in the high word; menu choices have 0 there and
        // control notifications carry a window handle. Those two go on to the base class, while a
        // recorded shortcut stops here and its real command does not run.
        if (lParam == 0 && HIWORD(wParam) == 1) { // from an accelerator
            commands.push_back(LOWORD(wParam));
            return TRUE;
        }
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    // The area behind the plates: a colour no plate uses.
    BOOL OnEraseBkgnd(CDC* dc) override
    {
        RECT client{};
        GetClientRect(&client);
        HBRUSH brush = CreateSolidBrush(kArtColour);
        FillRect(dc->GetSafeHdc(), &client, brush);
        DeleteObject(brush);
        return TRUE;
    }
    std::vector<UINT> commands;
};

// A page with one value for its slider, and the values it was told.
class ValuePage : public RemotePanelPage {
public:
    // The page has no parent. The slider tests only need it to supply a value and to hear the
    // slider's reports, so it is never created as a window here.
    ValuePage() : RemotePanelPage(nullptr) {}
    int16_t GetControlValue(int32_t) override { return value; }
    // Keeps the reports in order of arrival, value first and control id second, so a test can
    // check how many came as well as what they said.
    void OnControlValue(int32_t v, int32_t controlId) override { reported.push_back({v, controlId}); }
    int16_t value = -1;
    std::vector<std::pair<int, int>> reported;
};

// Stands for the application's active state. The lambda that SetUp installs reads it at each call,
// so a test can switch it while a slider is in use; SetUp puts it back to 1 for the next test.
int g_appActive = 1;

// Builds the library, application and frame for each test and takes them down in reverse
// dependency order. The helpers make child controls on the frame, pump its messages and read back
// the pixels it shows.
class PanelControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        AfxSetResourceHandle(library_);
        SetBitmapResourceInstance(library_);
        app_ = std::make_unique<CWinApp>("Panel");
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        g_appActive = 1;
        // Only the first call, the one that answers whether the application is active, gets a
        // function. The other two slots stay null, and TearDown clears the whole set.
        SetPanelShellCalls({[] { return g_appActive; }, nullptr, nullptr});
        frame_ = std::make_unique<ControlsFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
        app_->m_pMainWnd = frame_.get();
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        // TearDown also runs after an ASSERT in SetUp has failed, so the application, the frame,
        // its window and the library may each be absent. Hence the null checks.
        if (frame_ != nullptr && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        // Cleared before the frame object is freed, so the application does not keep a pointer to
        // a deleted window.
        if (app_ != nullptr)
            app_->m_pMainWnd = nullptr;
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        SetPanelShellCalls({});
        ResetPanelControls();
        app_.reset();
        AfxSetResourceHandle(nullptr);
        SetBitmapResourceInstance(nullptr);
        // The library goes last, after the windows are gone and both resource handles have been
        // set to null, so nothing is left pointing into an unloaded module.
        if (library_ != nullptr)
            FreeLibrary(library_);
    }

    HWND MakeItem(const char* className, const char* caption, int id, DWORD style, int x, int y, int width,
                  int height)
    {
        // For a child window the menu argument carries the control id. SubclassDlgItem later finds
        // the window by that id, so two live items must not share one.
        return CreateWindow(className, caption, WS_CHILD | WS_VISIBLE | style, x, y, width, height, frame_->m_hWnd,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
    // The queue as the program's loop runs it: the frame's shortcuts first.
    void PumpWithShortcuts()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message that matches a shortcut is used up here and not dispatched, so the focused
            // control does not see that key. For other keys TranslateMessage posts the character
            // message, which this same loop then picks up.
            if (!app_->PreTranslateMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }
    // Takes client coordinates, since GetDC returns a context whose origin is the client area's
    // top-left corner.
    static COLORREF ShownAt(HWND hwnd, int x, int y)
    {
        HDC dc = GetDC(hwnd);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(hwnd, dc);
        return colour;
    }
    static int CountPixels(HWND hwnd, COLORREF colour)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        int count = 0;
        // Counts exact matches only. Pixels blended between text and background are left out, so
        // callers ask for a handful of white ones and not for an exact number.
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                count += ShownAt(hwnd, x, y) == colour ? 1 : 0;
        return count;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    // A raw handle that TearDown frees. It stays null when loading fails.
    HINSTANCE library_ = nullptr;
    std::unique_ptr<CWinApp> app_;
    std::unique_ptr<ControlsFrame> frame_;
};

// ---- Text plates ------------------------------------------------------------------

TEST_F(PanelControlsTest, PlatesTakeTheWidthOfTheirTextAndShowTheArtBehindWhenTransparent)
{
    struct Case {
        bool transparent;
        COLORREF around; // what shows around the text
    };
    for (const Case c : {Case{true, kArtColour}, Case{false, kPlateBackgroundColor}}) {
        // Created 150 pixels wide on purpose: a client width under 60 further down can then only
        // come from the plate shrinking to its text.
        ASSERT_NE(MakeItem("BUTTON", "Size", 300, BS_OWNERDRAW, 20, 30, 150, 20), nullptr);
        CRemoteControlText plate;
        ASSERT_TRUE(plate.SubclassDlgItem(300, frame_.get()));
        plate.InitializeText();
        plate.SetTransparent(c.transparent);
        EXPECT_EQ(plate.Text(), CString("Size"));
        RECT client{};
        plate.GetClientRect(&client);
        EXPECT_GT(client.right, 10);
        EXPECT_LT(client.right, 60) << "as wide as \"Size\" in the panel font";
        EXPECT_EQ(client.bottom, 20);
        plate.Invalidate();
        ui_.PumpUntilIdle();
        // The two opposite corners lie outside the letters, so they show the surroundings: the
        // frame's colour through a transparent plate, the plate's own colour on an opaque one.
        EXPECT_EQ(ShownAt(plate.m_hWnd, 0, 0), c.around) << c.transparent;
        EXPECT_EQ(ShownAt(plate.m_hWnd, client.right - 1, client.bottom - 1), c.around);
        EXPECT_GT(CountPixels(plate.m_hWnd, RGB(255, 255, 255)), 5) << "the text in white";
        // Frees id 300 for the next pass of the loop, which makes a new button with the same id.
        plate.DestroyWindow();
    }
}

TEST_F(PanelControlsTest, AnOpenDropDownKeepsAnOpaquePlatesTextAndCoveredPartUnpainted)
{
    ASSERT_NE(MakeItem("BUTTON", "Brush size", 301, BS_OWNERDRAW, 20, 30, 150, 20), nullptr);
    CRemoteControlText plate;
    ASSERT_TRUE(plate.SubclassDlgItem(301, frame_.get()));
    plate.InitializeText();
    RECT client{};
    plate.GetClientRect(&client);
    // The column where the covered part begins. With a client 60 wide this is 30, so column 29
    // must be painted and column 30 must not.
    const int half = client.right / 2;
    RECT placed{};
    plate.GetWindowRect(&placed);
    // The list covers the right half of the plate and more below it.
    PanelControls().dropDownOverlapRect = RECT{placed.left + half, placed.top - 5, placed.right + 40, placed.bottom + 60};
    HDC dc = GetDC(plate.m_hWnd);
    // Blackens the plate before the repaint, so a pixel that is still black afterwards is one the
    // plate did not touch.
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(plate.m_hWnd, dc);
    plate.Invalidate();
    ui_.PumpUntilIdle();
    EXPECT_EQ(ShownAt(plate.m_hWnd, 0, 0), kPlateBackgroundColor);
    EXPECT_EQ(ShownAt(plate.m_hWnd, half - 1, client.bottom - 1), kPlateBackgroundColor);
    EXPECT_EQ(ShownAt(plate.m_hWnd, half, 0), RGB(0, 0, 0));
    EXPECT_EQ(ShownAt(plate.m_hWnd, client.right - 1, client.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(CountPixels(plate.m_hWnd, RGB(255, 255, 255)), 0) << "no text while the list is open";
    // Closed again: the whole plate and its text.
    PanelControls().dropDownOverlapRect = RECT{};
    plate.Invalidate();
    ui_.PumpUntilIdle();
    EXPECT_EQ(ShownAt(plate.m_hWnd, client.right - 1, client.bottom - 1), kPlateBackgroundColor);
    EXPECT_GT(CountPixels(plate.m_hWnd, RGB(255, 255, 255)), 5);
    plate.DestroyWindow();
}

// ---- The edit box ---------------------------------------------------------------

// A main frame whose active picture window brings a table of its own, which
// comes before the frame's (as the document frames' tables do).
class DocumentKeysFrame : public ControlsFrame {
public:
    // Ranks documentTable above m_hAccelTable, so replacing m_hAccelTable alone does not silence
    // the picture window's keys. While documentTable is null the frame behaves like a plain one.
    HACCEL GetDefaultAccelerator() override { return documentTable != nullptr ? documentTable : m_hAccelTable; }
    HACCEL documentTable = nullptr;
};

TEST_F(PanelControlsTest, TheEditBoxKeepsOnlyItsOwnShortcutsWhileFocused)
{
    ASSERT_TRUE(frame_->LoadAccelTable(MAKEINTRESOURCE(2))); // Ctrl+N, Ctrl+O, F1
    HACCEL frameTable = frame_->m_hAccelTable;
    CRemoteEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(20, 20, 160, 40), frame_.get(), 302));
    // Nothing is saved until the box gets the focus; creating it leaves the frame's table alone.
    EXPECT_EQ(edit.SavedAccelerators(), nullptr);

    edit.SetFocus();
    EXPECT_TRUE(edit.HoldsFrameAccelerators());
    EXPECT_EQ(edit.SavedAccelerators(), frameTable);
    EXPECT_NE(frame_->m_hAccelTable, frameTable);
    EXPECT_NE(frame_->m_hAccelTable, nullptr);
    // Ctrl+O is in the frame's table but must do nothing while the box has the focus. F1 must
    // still arrive, which is why the list compared below holds ID_HELP alone.
    ui_.Press('O', {VK_CONTROL});
    PumpWithShortcuts();
    ui_.Press(VK_F1);
    PumpWithShortcuts();
    ui_.Type("ab");
    PumpWithShortcuts();
    EXPECT_EQ(frame_->commands, (std::vector<UINT>{ID_HELP})) << "only the edit box's keys";
    EXPECT_EQ(edit.GetWindowText(), CString("ab"));

    frame_->commands.clear();
    frame_->SetFocus();
    EXPECT_FALSE(edit.HoldsFrameAccelerators());
    EXPECT_EQ(frame_->m_hAccelTable, frameTable);
    ui_.Press('O', {VK_CONTROL});
    PumpWithShortcuts();
    EXPECT_EQ(frame_->commands, (std::vector<UINT>{ID_FILE_OPEN}));

    // Gone while focused: the frame's own table comes back all the same.
    edit.SetFocus();
    EXPECT_NE(frame_->m_hAccelTable, frameTable);
    // Destroyed with the focus still inside, so the restore is tested on the way out of a dying
    // window and not only on an ordinary focus change.
    edit.DestroyWindow();
    EXPECT_EQ(frame_->m_hAccelTable, frameTable);
}

TEST_F(PanelControlsTest, ThePictureWindowsShortcutsDoNotFireFromTheEditBox)
{
    // Ctrl+X, Ctrl+V and Ctrl+Z of the picture window; typed into the box
    // they edit its text, not the picture.
    frame_->DestroyWindow();
    auto* frame = new DocumentKeysFrame;
    // The fixture takes ownership, so TearDown destroys this frame like the usual one. The raw
    // pointer is kept to reach documentTable, which ControlsFrame does not have.
    frame_.reset(frame);
    ASSERT_TRUE(frame->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 500, 400)));
    // The reset above deleted the frame the application pointed to, so its main window has to be
    // set anew before messages are pumped.
    app_->m_pMainWnd = frame;
    ASSERT_TRUE(frame->LoadAccelTable(MAKEINTRESOURCE(2)));
    ACCEL keys[] = {{FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                    {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO}};
    frame->documentTable = CreateAcceleratorTable(keys, 3);
    ASSERT_NE(frame->documentTable, nullptr);
    CRemoteEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(20, 20, 160, 40), frame, 302));
    edit.SetFocus();
    ui_.Type("12");
    PumpWithShortcuts();
    // Letter keys have the same virtual-key codes as their capital ASCII characters, so the chars
    // can be passed on directly. Were one of these shortcuts to fire, the frame would record its
    // command next to ID_HELP.
    for (char key : {'V', 'X', 'Z'}) {
        ui_.Press(key, {VK_CONTROL});
        PumpWithShortcuts();
    }
    ui_.Press(VK_F1);
    PumpWithShortcuts();
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_HELP})) << "only the edit box's keys";

    // Out of the box the picture window's keys work again.
    frame->commands.clear();
    frame->SetFocus();
    ui_.Press('X', {VK_CONTROL});
    PumpWithShortcuts();
    EXPECT_EQ(frame->commands, (std::vector<UINT>{ID_EDIT_CUT}));
    edit.DestroyWindow();
    // The test made this table itself and frees it only after the last key has been pumped.
    DestroyAcceleratorTable(frame->documentTable);
}

TEST_F(PanelControlsTest, AFrameWithoutShortcutsGetsNoneBackAfterTheEditBox)
{
    CRemoteEdit edit;
    ASSERT_TRUE(edit.Create(WS_VISIBLE | WS_BORDER, CRect(20, 20, 160, 40), frame_.get(), 303));
    ASSERT_EQ(frame_->m_hAccelTable, nullptr);
    edit.SetFocus();
    // The box brings its own table even when there is none to replace, so null is a valid state to
    // save and must be put back as null.
    EXPECT_NE(frame_->m_hAccelTable, nullptr);
    frame_->SetFocus();
    EXPECT_EQ(frame_->m_hAccelTable, nullptr);
    edit.DestroyWindow();
}

// ---- Sliders ----------------------------------------------------------------------

class PanelSliderTest : public PanelControlsTest {
protected:
    void MakeSlider(CRemoteSlider& slider)
    {
        // Made 100 by 20, unlike any track, so the 128 by 18 checked after set-up shows that the
        // slider took its size from the art.
        ASSERT_NE(MakeItem(TRACKBAR_CLASS, "", kSliderId, 0, 10, 100, 100, 20), nullptr);
        ASSERT_TRUE(slider.SubclassDlgItem(kSliderId, frame_.get()));
    }
    // Presses on the slider, moves with the button held to each x in turn
    // (client coordinates), then releases.
    void DragThrough(CRemoteSlider& slider, std::initializer_list<int> xs, int from)
    {
        // The button is still down when this returns. Both callers send the MouseUp themselves,
        // which lets them check or choose where the release falls.
        ui_.MouseDown(slider.m_hWnd, from, 8);
        ui_.PumpUntilIdle();
        for (int x : xs) {
            ui_.MoveMouse(slider.m_hWnd, x, 8);
            ui_.PumpUntilIdle();
        }
    }
};

TEST_F(PanelSliderTest, ScaleIsNeverZeroAndAMissingTrackIsRefused)
{
    struct Case {
        int16_t minimum, maximum;
        UINT track;
        bool accepted;
        int32_t scale;
    };
    // The tracks are 128 pixels wide.
    const Case cases[] = {
        {5, 100, kSliderTrackPlain, true, 74},       {0, 100, kSliderTrackDarkToLight, true, 78},
        {64, 0, kSliderTrackGreyToColour, true, 50}, {0, 1, kSliderTrackCoolToWarm, true, 1},
        {10, 10, kSliderTrackPlain, true, 1},        {-32768, 32767, kSliderTrackPlain, true, 51199},
        {0, 100, 4242, false, 1},                    {0, 100, 0, false, 1},
    };
    ValuePage page;
    for (const Case& c : cases) {
        CRemoteSlider slider;
        MakeSlider(slider);
        EXPECT_EQ(slider.SetUpSlider(c.minimum, c.maximum, c.track, &page) != FALSE, c.accepted)
            << c.minimum << ".." << c.maximum << " on " << c.track;
        EXPECT_EQ(slider.Scale(), c.scale) << c.minimum << ".." << c.maximum << " on " << c.track;
        EXPECT_GE(slider.Scale(), 1);
        // The window was created visible, so set-up has hidden it. This holds for refused tracks
        // too.
        EXPECT_FALSE(slider.IsWindowVisible()) << "its page shows it";
        if (c.accepted) {
            RECT client{};
            slider.GetClientRect(&client);
            EXPECT_EQ(client.right, 128);
            EXPECT_EQ(client.bottom, 18);
            // Painted at every position without dividing by zero.
            slider.ShowWindow(SW_SHOW);
            // The ends are where the thumb could stick out of the track. For 10..10 both are the
            // same position, the case of an empty range.
            for (int v : {static_cast<int>(slider.Minimum()), static_cast<int>(slider.Maximum())}) {
                slider.SetPos(v);
                ui_.PumpUntilIdle();
                EXPECT_GE(slider.ThumbRect().left, 0);
                EXPECT_LE(slider.ThumbRect().right, 128);
            }
        }
        slider.DestroyWindow();
    }
}

TEST_F(PanelSliderTest, DraggingClampsAtBothEndsAndKeepsTheThumbUnderThePointer)
{
    ValuePage page;
    page.value = 50;
    CRemoteSlider slider;
    MakeSlider(slider);
    ASSERT_TRUE(slider.SetUpSlider(5, 100, kSliderTrackPlain, &page));
    EXPECT_EQ(slider.GetPos(), 50);
    slider.ShowWindow(SW_SHOW);
    ui_.PumpUntilIdle();
    struct Step {
        int x;
        int position;
    };
    // Scale 74: position = 5 + 74 * x / 100, kept within 5..100.
    const Step steps[] = {{-30, 5}, {0, 5}, {64, 52}, {100, 79}, {200, 100}, {127, 98}};
    ui_.MouseDown(slider.m_hWnd, 64, 8);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(slider.Dragging());
    for (const Step& step : steps) {
        ui_.MoveMouse(slider.m_hWnd, step.x, 8);
        ui_.PumpUntilIdle();
        EXPECT_EQ(slider.GetPos(), step.position) << step.x;
        const RECT& thumb = slider.ThumbRect();
        // Off the track the thumb stops at the nearest end, so the pointer is first brought back
        // to the track's columns 0 to 127.
        const int inside = std::clamp(step.x, 0, 127);
        EXPECT_LE(thumb.left, inside) << step.x;
        EXPECT_GE(thumb.right, inside) << step.x;
    }
    // The trackbar's own paging does not run while dragging.
    ui_.AdvanceClock(2000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(slider.GetPos(), 98);
    ui_.MouseUp(slider.m_hWnd, 127, 8);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(slider.Dragging());
    // The page hears of it when the slider loses the focus.
    EXPECT_TRUE(page.reported.empty());
    frame_->SetFocus();
    ASSERT_EQ(page.reported.size(), 1u);
    EXPECT_EQ(page.reported[0], (std::pair<int, int>{98, static_cast<int>(kSliderId)}));
    // The thumb's art over the track's art.
    const RECT thumb = slider.ThumbRect();
    HBITMAP thumbArt = AfxLoadResourceBitmap(MAKEINTRESOURCE(kSliderThumbBitmap));
    HBITMAP trackArt = AfxLoadResourceBitmap(MAKEINTRESOURCE(kSliderTrackPlain));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, thumbArt);
    EXPECT_EQ(ShownAt(slider.m_hWnd, thumb.left + 4, thumb.top + 6), GetPixel(memory, 4, 6));
    SelectObject(memory, trackArt);
    // The thumb stands near the right end at position 98, so column 20 shows bare track.
    EXPECT_EQ(ShownAt(slider.m_hWnd, 20, 5), GetPixel(memory, 20, 5));
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back before the clean-up.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(thumbArt);
    DeleteObject(trackArt);
    slider.DestroyWindow();
}

TEST_F(PanelSliderTest, AReversedSliderShowsZeroAtTheRightEndAndReportsFromTheMaximum)
{
    ValuePage page;
    page.value = 0;
    CRemoteSlider slider;
    MakeSlider(slider);
    ASSERT_TRUE(slider.SetUpSlider(64, 0, kSliderTrackGreyToColour, &page));
    EXPECT_TRUE(slider.Reversed());
    EXPECT_EQ(slider.Minimum(), 0);
    EXPECT_EQ(slider.Maximum(), 64);
    // A reversed slider mirrors the value: position = maximum - value, so the page's 0 becomes 64.
    // Reports are mirrored back the same way, which is why position 0 is reported as 64 below.
    EXPECT_EQ(slider.GetPos(), 64);
    slider.ShowWindow(SW_SHOW);
    ui_.PumpUntilIdle();
    EXPECT_EQ(slider.ThumbRect().right, 128) << "the page's 0 at the right end";
    DragThrough(slider, {40, 0, -10}, 120);
    EXPECT_EQ(slider.GetPos(), 0);
    EXPECT_EQ(slider.ThumbRect().left, 0);
    ui_.MouseUp(slider.m_hWnd, -10, 8);
    frame_->SetFocus();
    ASSERT_EQ(page.reported.size(), 1u);
    EXPECT_EQ(page.reported[0].first, 64);
    // A new value from the page moves the thumb.
    page.value = 16;
    slider.RefreshFromOwner();
    // The page's 16 is mirrored to 64 - 16 = 48.
    EXPECT_EQ(slider.GetPos(), 48);
    slider.DestroyWindow();
}

TEST_F(PanelSliderTest, WhileTheApplicationIsInactiveADragChangesNothing)
{
    ValuePage page;
    page.value = 30;
    CRemoteSlider slider;
    MakeSlider(slider);
    ASSERT_TRUE(slider.SetUpSlider(0, 100, kSliderTrackDarkToLight, &page));
    slider.ShowWindow(SW_SHOW);
    ui_.PumpUntilIdle();
    // The pointer moves over the slider with the left button held.
    auto moveHeld = [&](int x) { slider.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, 8)); };
    g_appActive = 0;
    // With the scale of 78 these moves would give 0, 49 and 99. None equals 30, so any move that
    // took effect would show.
    for (int x : {0, 64, 127})
        moveHeld(x);
    EXPECT_EQ(slider.GetPos(), 30);
    // Active again, the same move takes the thumb along.
    g_appActive = 1;
    moveHeld(64);
    EXPECT_EQ(slider.GetPos(), 78 * 64 / 100);
    // Without the button held nothing moves.
    slider.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(0, 8));
    EXPECT_EQ(slider.GetPos(), 78 * 64 / 100);
    slider.DestroyWindow();
}

} // namespace

namespace {

// A press that begins beside the slider (just past a thumb at the end of its
// track) and slides onto it moves the thumb; the slider never had the focus,
// so no focus loss would tell the page, and the tool would go on with the
// value the thumb no longer shows.
TEST_F(PanelSliderTest, AThumbTakenAlongByAPressBegunOffTheSliderReachesThePage)
{
    ValuePage page;
    page.value = 0;
    CRemoteSlider slider;
    MakeSlider(slider);
    ASSERT_TRUE(slider.SetUpSlider(64, 0, kSliderTrackGreyToColour, &page));
    slider.ShowWindow(SW_SHOW);
    // The focus is placed on the frame beforehand, so the slider has none to lose and the report
    // has to come by another way.
    frame_->SetFocus();
    ui_.PumpUntilIdle();
    ASSERT_EQ(slider.GetPos(), 64);
    // Pressed on the frame to the right of the slider, then moved left over it.
    ui_.MouseDown(frame_->m_hWnd, 240, 18);
    ui_.PumpUntilIdle();
    for (int x : {100, 64}) {
        ui_.MoveMouse(slider.m_hWnd, x, 8);
        ui_.PumpUntilIdle();
    }
    ui_.MouseUp(frame_->m_hWnd, 240, 18);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(slider.Dragging());
    EXPECT_NE(GetFocus(), slider.m_hWnd);
    // Scale 50: position 50 * 64 / 100 = 32, reported as 64 - 32.
    EXPECT_EQ(slider.GetPos(), 32);
    ASSERT_FALSE(page.reported.empty());
    // Position and reported value are both 32 here because it is the middle of 0..64. The later
    // drag to position 50, reported as 14, is the one that shows the mirroring.
    EXPECT_EQ(page.reported.back(), (std::pair<int, int>{32, static_cast<int>(kSliderId)}));
    // A drag of the slider's own still reports once, when the focus leaves.
    page.reported.clear();
    DragThrough(slider, {100}, 64);
    ui_.MouseUp(slider.m_hWnd, 100, 8);
    ui_.PumpUntilIdle();
    // After a press on the slider itself the release alone reports nothing; the single report
    // comes with the focus change on the next line.
    EXPECT_TRUE(page.reported.empty());
    frame_->SetFocus();
    ASSERT_EQ(page.reported.size(), 1u);
    EXPECT_EQ(page.reported[0].first, 64 - 50);
    slider.DestroyWindow();
}

} // namespace
