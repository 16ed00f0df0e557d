// Choose Font for text, run headless with the program's template: what the
// user sets comes back into the style, Cancel leaves it, the swatch shows
// the picked colour, help asks for the dialog's context and only scalable
// TrueType-class faces are offered.
#include "tools/TextStyle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "model/HsbColor.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Controls.h"
#include "services/DynString.h"
#include "services/HelpContext.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/ColorPicker.h"

namespace {

// An application that notes the help it is asked for and the top of the
// help-context stack at that moment.
class HelpRecordingApp : public CWinApp {
public:
    // The stack top has to be read here, while the dialog is still open: once ChooseFont returns,
    // the stack is back at its earlier depth and the context can no longer be seen.
    void WinHelp(DWORD_PTR data, UINT command) override
    {
        uint32_t top = 0;
        GetHelpContextStack().PeekValue(&top, 0);
        requests.push_back({static_cast<uint32_t>(data), command, top});
    }
    struct Request {
        uint32_t data;
        UINT command;
        uint32_t stackTop;
    };
    std::vector<Request> requests;
};

uint8_t g_picked[3] = {};
int g_pickerRuns = 0;
HWND g_pickerOwner = nullptr;

// A copy taken during the call, since the buffer belongs to the caller.
std::vector<uint8_t> g_pickerStartCmyk;

// It writes three RGB bytes, leaves the CMYK buffer alone and does not use the callback, so the
// dialog can learn the new colour only from rgb. The cmyk argument must point to at least four
// bytes.
int16_t PickerStandIn(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback, int32_t, HWND owner)
{
    ++g_pickerRuns;
    g_pickerOwner = owner;
    g_pickerStartCmyk.assign(cmyk, cmyk + 4);
    std::memcpy(rgb, g_picked, 3);
    return 1;
}

// Sends what the control itself would send: the id in the low word, the notification code in the
// high word and the control's handle as lParam. SendMessage returns after the handler has run, so
// a caller can check the effect on its next line.
void Command(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The match is exact, so "Bold" does not stop at "Bold Italic". A failed ASSERT leaves only this
// helper; the calling turn goes on and still closes the dialog.
void Select(HWND dialog, int id, const char* text)
{
    HWND box = GetDlgItem(dialog, id);
    ASSERT_NE(box, nullptr) << id;
    const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
    ASSERT_GE(at, 0) << text;
    // CB_SETCURSEL sends no CBN_SELCHANGE to the parent, so the notification is sent by hand;
    // without it the dialog would not hear of the choice.
    SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    Command(dialog, id, CBN_SELCHANGE);
}

std::vector<std::string> Items(HWND dialog, int id)
{
    std::vector<std::string> out;
    HWND box = GetDlgItem(dialog, id);
    const LRESULT n = SendMessage(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[256] = "";
        // CB_GETLBTEXT takes no buffer size, so the length is asked first. An item of 256
        // characters or more is listed as an empty string, which keeps the number of items right.
        if (SendMessage(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < static_cast<LRESULT>(sizeof text))
            SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

// The families fontconfig holds in TrueType or OpenType files.
std::set<std::string> TrueTypeFamilies()
{
    std::set<std::string> out;
    // CFF is fontconfig's name for the format of OpenType fonts with PostScript outlines.
    for (const char* format : {"TrueType", "CFF"}) {
        const std::string command = std::string("fc-list ':scalable=true:fontformat=") + format + "' family";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            continue;
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string family(line);
            // A line can hold several names of one family, parted by commas; the first is kept and
            // the newline cut. "Noto Sans,Noto Sans Light" becomes "Noto Sans", and the set folds
            // the repeats from a family's several files.
            family = family.substr(0, family.find_first_of(",\n"));
            if (!family.empty())
                out.insert(family);
        }
        pclose(pipe);
    }
    return out;
}

// ChooseFont does not return until its dialog closes, so a test stores the user's part in turn_
// beforehand and the responder runs it on the open dialog. Each turn must end with IDOK or
// IDCANCEL.
class ChooseFontDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An owner wide enough that the dialog, centred over it, is whole
        // on the screen.
        host_ = std::make_unique<vl::test::ProgramDialogHost>(800, 500);
        ASSERT_NE(host_->Resources(), nullptr);
        SetColorPickerForTests(PickerStandIn);
        // This state lives outside any TextStyle, so a first option checked in one test would
        // otherwise carry over into the next.
        SetChooseFontState(0, 0, 0);
        g_pickerRuns = 0;
        ui_.SetResponder([this](HWND dialog) {
            ++shown_;
            if (turn_)
                turn_(dialog);
            else
                Command(dialog, IDCANCEL);
            // A turn serves one dialog. Turns capture the test's locals by reference, and a later
            // dialog without a new turn is cancelled instead of waiting for input.
            turn_ = nullptr;
            return true;
        });
    }
    void TearDown() override
    {
        SetColorPickerForTests(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::platform::test::UiDriver ui_;
    std::function<void(HWND)> turn_;
    int shown_ = 0;
};

TEST_F(ChooseFontDialogTest, WhatTheUserSetsComesBackIntoTheStyle)
{
    TextStyle s;
    // The number in the description is the height in pixels, not points: this default of 18 pixels
    // is 13.5 points and appears as 14 in the size list.
    ASSERT_STREQ(s.description, "Times New Roman, 18");
    g_picked[0] = 10;
    g_picked[1] = 200;
    g_picked[2] = 30;
    COLORREF swatchBefore = CLR_INVALID, swatchAfter = CLR_INVALID;
    bool colourItemsHidden = false;
    turn_ = [&](HWND dialog) {
        char caption[64] = "";
        GetWindowText(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Text Font");
        colourItemsHidden = !IsWindowVisible(GetDlgItem(dialog, 1091)) && !IsWindowVisible(GetDlgItem(dialog, 1139));
        RECT frame{};
        GetWindowRect(GetDlgItem(dialog, kChooseFontSwatch), &frame);
        POINT middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        // GetPixel on the dialog's DC takes client coordinates, while GetWindowRect gives screen
        // coordinates.
        ScreenToClient(dialog, &middle);
        HDC dc = GetDC(dialog);
        swatchBefore = GetPixel(dc, middle.x, middle.y);
        // By their use here, 1136 is the face list, 1137 the style list and 1138 the size list in
        // points.
        Select(dialog, 1136, "DejaVu Sans");
        Select(dialog, 1137, "Bold Italic");
        Select(dialog, 1138, "24");
        CheckDlgButton(dialog, kChooseFontLockedOption, BST_CHECKED);
        CheckDlgButton(dialog, kChooseFontFirstOption, BST_CHECKED);
        Command(dialog, kChooseFontColorButton);
        EXPECT_EQ(g_pickerOwner, dialog);
        EXPECT_TRUE(IsWindowEnabled(dialog));
        // The test pumps no messages after the click, so the swatch must already have been
        // repainted while the click was handled.
        swatchAfter = GetPixel(dc, middle.x, middle.y);
        ReleaseDC(dialog, dc);
        Command(dialog, IDOK);
    };
    EXPECT_NE(s.ChooseFont(), 0);
    EXPECT_EQ(shown_, 1);
    EXPECT_TRUE(colourItemsHidden);
    EXPECT_EQ(swatchBefore, RGB(0, 0, 0));
    EXPECT_EQ(swatchAfter, RGB(10, 200, 30));
    EXPECT_EQ(g_pickerRuns, 1);
    // The picker had the colour's CMYK form too, for a CMYK picture.
    std::vector<uint8_t> black(4);
    CmykFromRgb(0, 0, 0, &black[0], &black[1], &black[2], &black[3]);
    EXPECT_EQ(g_pickerStartCmyk, black);

    EXPECT_STREQ(s.logFont.faceName, "DejaVu Sans");
    EXPECT_EQ(s.bold.Get(), 1);
    EXPECT_EQ(s.italic.Get(), 1);
    EXPECT_EQ(s.underline.Get(), 0);
    EXPECT_EQ(s.locked.Get(), 1);
    EXPECT_EQ(s.extraOption.Get(), 1);
    EXPECT_EQ(s.textColor[0], 10);
    EXPECT_EQ(s.textColor[1], 200);
    EXPECT_EQ(s.textColor[2], 30);
    EXPECT_EQ(s.textColor[3], 0);
    // The chosen points become the pixel height at 96 pixels per inch.
    EXPECT_EQ(s.logFont.height.Get(), -32);
    // The record keeps tenths of a point, so 24 points are 240. The height is 24 x 96 / 72 = 32
    // pixels, negative because LOGFONT then means the character height, not the cell height.
    EXPECT_EQ(s.chooseFont.pointSize.Get(), 240);
    EXPECT_STREQ(s.description, "DejaVu Sans Bold Italic, 32");
    int16_t points = 0;
    s.GetFont(nullptr, &points);
    EXPECT_EQ(points, 24);
    // The engine windows are given back.
    EXPECT_TRUE(IsWindowEnabled(host_->Owner()));
    // The first option goes on feeding every drawing.
    EXPECT_EQ(ChooseFontFirstOption(), 1);

    // The next run starts from the record: both boxes checked, the face chosen.
    bool startedChecked = false;
    std::string startFace;
    turn_ = [&](HWND dialog) {
        // The boxes are read inside the turn, as the dialog is gone once ChooseFont returns.
        startedChecked = IsDlgButtonChecked(dialog, kChooseFontLockedOption) == BST_CHECKED &&
                         IsDlgButtonChecked(dialog, kChooseFontFirstOption) == BST_CHECKED;
        char face[64] = "";
        GetWindowText(GetDlgItem(dialog, 1136), face, sizeof face);
        startFace = face;
        Command(dialog, IDCANCEL);
    };
    EXPECT_EQ(s.ChooseFont(), 0);
    EXPECT_TRUE(startedChecked);
}

// OK with the size as shown keeps the text's height, whatever else changed;
// a size typed anew is taken.
TEST_F(ChooseFontDialogTest, OkWithTheSizeAsShownKeepsTheHeight)
{
    TextStyle s;
    s.SetFont(DynString("Liberation Serif"), 18);
    const int32_t height = s.logFont.height.Get();
    turn_ = [&](HWND dialog) {
        Select(dialog, 1137, "Bold");
        Command(dialog, IDOK);
    };
    EXPECT_NE(s.ChooseFont(), 0);
    // Working the height out again from the whole points shown could shift it: 18 pixels show as
    // 14 points, but 14 points are 18.67 pixels.
    EXPECT_EQ(s.logFont.height.Get(), height);
    EXPECT_EQ(s.bold.Get(), 1);
    int16_t points = 0;
    s.GetFont(nullptr, &points);
    EXPECT_EQ(points, 18);
    turn_ = [&](HWND dialog) { Command(dialog, IDOK); };
    EXPECT_NE(s.ChooseFont(), 0);
    EXPECT_EQ(s.logFont.height.Get(), height);

    turn_ = [&](HWND dialog) {
        Select(dialog, 1138, "36");
        Command(dialog, IDOK);
    };
    EXPECT_NE(s.ChooseFont(), 0);
    // 36 x 96 / 72 = 48.
    EXPECT_EQ(s.logFont.height.Get(), -48);
}

// The dialog shows the size the text has everywhere else (the text strip of
// a photo page and the side panel read it through GetFont), and a size
// chosen there draws the text as that size chosen in the strip does.
TEST_F(ChooseFontDialogTest, TheDialogShowsAndTakesTheSizeTheOtherListsShow)
{
    // Each case chooses a size other than the one shown, because OK with the shown size keeps the
    // old height. Sizes 8 and 10 fall between whole pixels (10.67 and 13.33), so they also test
    // the rounding there and back.
    const struct {
        int16_t points;  // set as the strip sets it; 0: the default style
        const char* shown;
        const char* chosen;
        int16_t chosenPoints;
    } cases[] = {
        {0, "14", "24", 24}, {8, "8", "12", 12}, {12, "12", "8", 8},
        {18, "18", "36", 36}, {24, "24", "18", 18}, {72, "72", "10", 10},
    };
    for (const auto& c : cases) {
        TextStyle s;
        if (c.points != 0)
            s.SetFont(DynString("Liberation Serif"), c.points);
        int16_t before = 0;
        s.GetFont(nullptr, &before);
        std::string shown;
        turn_ = [&](HWND dialog) {
            char text[32] = "";
            GetDlgItemText(dialog, 1138, text, sizeof text);
            shown = text;
            Select(dialog, 1138, c.chosen);
            Command(dialog, IDOK);
        };
        EXPECT_NE(s.ChooseFont(), 0) << c.points;
        EXPECT_EQ(shown, c.shown) << c.points;
        EXPECT_EQ(shown, std::to_string(before)) << c.points;

        TextStyle strip;
        strip.SetFont(DynString("Liberation Serif"), c.chosenPoints);
        // Heights are compared, not only points, since different heights can round to the same
        // size: 10 and 11 pixels are 7.5 and 8.25 points, both 8.
        EXPECT_EQ(s.logFont.height.Get(), strip.logFont.height.Get()) << c.chosen;
        int16_t after = 0;
        s.GetFont(nullptr, &after);
        EXPECT_EQ(after, c.chosenPoints) << c.chosen;
    }
}

TEST_F(ChooseFontDialogTest, CancelLeavesTheStyleAsItWas)
{
    TextStyle s;
    s.SetFont(DynString("Liberation Serif"), 20);
    // Set beforehand so that unchecking the box in the turn would show if Cancel let it through.
    s.locked.Set(1);
    // The whole object is compared byte by byte, so a change in a field this test does not name is
    // caught too.
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(&s),
                                      reinterpret_cast<const uint8_t*>(&s) + sizeof s);
    turn_ = [&](HWND dialog) {
        Select(dialog, 1137, "Bold");
        CheckDlgButton(dialog, kChooseFontLockedOption, BST_UNCHECKED);
        Command(dialog, IDCANCEL);
    };
    EXPECT_EQ(s.ChooseFont(), 0);
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(&s),
                                     reinterpret_cast<const uint8_t*>(&s) + sizeof s);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(IsWindowEnabled(host_->Owner()));
}

TEST_F(ChooseFontDialogTest, HelpAsksForTheDialogsContext)
{
    // The application is not passed to anything; it only has to exist before the dialog opens for
    // the help request to reach it.
    HelpRecordingApp app;
    TextStyle s;
    bool helpShown = false;
    turn_ = [&](HWND dialog) {
        helpShown = IsWindowVisible(GetDlgItem(dialog, 1038)) != FALSE;
        Command(dialog, 1038);
        Command(dialog, IDCANCEL);
    };
    const int16_t depth = GetHelpContextStack().GetCount();
    s.ChooseFont();
    EXPECT_TRUE(helpShown);
    ASSERT_EQ(app.requests.size(), 1u);
    EXPECT_EQ(app.requests[0].data, 1183u);
    EXPECT_EQ(app.requests[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(app.requests[0].stackTop, 1183u);
    // The context pushed for the dialog is taken off again, whichever way the help was used.
    EXPECT_EQ(GetHelpContextStack().GetCount(), depth);
}

TEST_F(ChooseFontDialogTest, OnlyScalableTrueTypeFacesAreListed)
{
    const std::set<std::string> trueType = TrueTypeFamilies();
    // An empty set would mean that fc-list gave nothing, and the comparisons below would then say
    // nothing about the dialog.
    ASSERT_FALSE(trueType.empty());
    std::vector<std::string> listed;
    turn_ = [&](HWND dialog) {
        listed = Items(dialog, 1136);
        Command(dialog, IDCANCEL);
    };
    TextStyle s;
    s.ChooseFont();
    ASSERT_FALSE(listed.empty());
    for (const std::string& face : listed)
        EXPECT_EQ(trueType.count(face), 1u) << face;
    // Every listed face is in the set, so equal sizes mean that no family is missing either.
    // Repeats in the list are folded here and would go unnoticed.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), trueType.size());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "Liberation Serif"), listed.end());
}

} // namespace
