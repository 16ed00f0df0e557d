// The paper texture dialog headless on the program's template: what it
// shows on opening, the swatch's pixels, a paper that cannot be read, OK
// and Cancel with the grain they leave, and the strength radios.
#include "operations/filters/PaperTextureDialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/ImagingAppServices.h"
#include "operations/filters/PaperTexture.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An 8-bit grey bitmap of w x h, rows given top first.
std::string GreyBmp(int w, int h, const std::function<uint8_t(int, int)>& pixel)
{
    // Bitmap rows are padded to a multiple of four bytes: a width of 6 is stored as 8.
    const int stride = (w + 3) & ~3;
    std::string b = "BM";
    // Bitmap fields are little-endian, so the low byte goes first whatever the byte order of the
    // machine.
    auto put32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
    };
    auto put16 = [&b](uint16_t v) {
        b.push_back(static_cast<char>(v));
        b.push_back(static_cast<char>(v >> 8));
    };
    // 1078 is where the pixels start: 14 bytes of file header, 40 of info header and 256 x 4 of
    // palette. The 6 x 4 ramp makes a file of 1078 + 8 x 4 = 1110 bytes.
    put32(1078 + stride * h);
    put32(0);
    put32(1078);
    put32(40);
    put32(w);
    // A positive height means that rows are stored bottom first, which the pixel loop below has to
    // match.
    put32(h);
    put16(1);
    put16(8);
    // The six zeros end the info header: no compression, and a colour count of 0, which for 8 bits
    // means all 256 palette entries.
    for (int i = 0; i < 6; ++i)
        put32(0);
    // Entry i is the grey i, so a pixel's index is also its brightness.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<char>(k < 3 ? i : 0));
    // The callback counts rows from the top while the file wants the bottom one first, hence the
    // downward loop; padding bytes are written as 0.
    for (int r = h - 1; r >= 0; --r)
        for (int x = 0; x < stride; ++x)
            b.push_back(static_cast<char>(x < w ? pixel(x, r) : 0));
    return b;
}

// Answers the papers folder from a public field, so a test can point it at another folder while it
// runs.
class PaperServices : public ImagingAppServices {
public:
    std::string GetPapersFolder() override { return folder; }
    std::string folder;
};

class PaperTextureDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        ASSERT_TRUE(papers_.Made());
        services_.folder = papers_.Folder();
        // The settings are shared by the whole program: they are kept here, replaced by the
        // defaults so that each test starts alike, and put back in TearDown.
        saved_ = CurrentPaperSettings();
        CurrentPaperSettings() = PaperSettings();
        // Paper 18 (the first choice) white, paper 3 a ramp, the file names
        // spelled in other cases than the strings.
        papers_.Write(Upper(FileName(18)) + ".BMP", GreyBmp(8, 8, [](int, int) { return 255; }));
        // Each ramp pixel has its own value, so a value tells its place: 122 is 40 x 3 + 2, row 3
        // and column 2. The largest is 125, so nothing wraps in a byte.
        papers_.Write(Upper(FileName(3)) + ".bmp", GreyBmp(6, 4, [](int x, int y) { return 40 * y + x; }));
        // Each modal window takes the next queued turn, so turns must be pushed in the order the
        // windows open.
        ui_.SetResponder([this](HWND modal) {
            char caption[64] = "";
            GetWindowText(modal, caption, sizeof caption);
            captions_.push_back(caption);
            turns_.AnswerNext(modal);
            return true;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        // A turn left in the queue means that a window the test expected did not open.
        EXPECT_TRUE(turns_.Empty());
        FreePaperTexture();
        CurrentPaperSettings() = saved_;
        host_.reset();
    }
    static std::string FileName(int index) { return LoadResourceText(kPaperFirstFile + index, 9); }
    static std::string Upper(std::string s)
    {
        for (char& c : s)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    }
    // Sends the dialog the command a click would cause without touching the button, so any change
    // of check marks comes from the dialog's own handling.
    static void Press(HWND dialog, int id)
    {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static void ChoosePaper(HWND dialog, int index)
    {
        // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE of a user's choice has to
        // be sent separately.
        HWND combo = GetDlgItem(dialog, kPaperListItem);
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kPaperListItem, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    static int16_t ListChoice(HWND dialog)
    {
        return static_cast<int16_t>(SendMessage(GetDlgItem(dialog, kPaperListItem), CB_GETCURSEL, 0, 0));
    }
    // Copies the current grain into rows, so the result stays valid after another paper is loaded.
    // With no pixels loaded it is empty.
    static std::vector<Bytes> Grain()
    {
        PaperTextureDescriptor d;
        GetPaperTexture(&d);
        std::vector<Bytes> rows;
        for (int y = 0; d.pixels != nullptr && y < d.height; ++y)
            rows.emplace_back(d.pixels + y * d.width, d.pixels + (y + 1) * d.width);
        return rows;
    }
    // Paper 3's ramp at a strength, rows bottom first.
    static std::vector<Bytes> Ramp(int strength)
    {
        std::vector<Bytes> rows;
        // Row 3, the bottom one, comes first. At strength 15 its last pixel is (120 + 5) x 15 /
        // 100 = 18.
        for (int y = 3; y >= 0; --y) {
            Bytes row;
            for (int x = 0; x < 6; ++x)
                row.push_back(static_cast<uint8_t>((40 * y + x) * strength / 100));
            rows.push_back(row);
        }
        return rows;
    }

    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    PaperServices services_;
    vl::test::TempFolder papers_{"vlpapers."};
    PaperSettings saved_;
    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    std::vector<std::string> captions_;
};

TEST_F(PaperTextureDialogTest, OpensOnTheSettingsAndTheSwatchShowsTheGrainAtTheDisplayStrength)
{
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(ListChoice(dialog), 18);
        char name[64] = "";
        GetDlgItemText(dialog, kPaperListItem, name, sizeof name);
        EXPECT_EQ(std::string(name), LoadResourceText(kPaperFirstName + 18));
        EXPECT_EQ(IsDlgButtonChecked(dialog, kPaperStrength25Item), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kPaperNormalItem), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kPaperInvertItem), BST_UNCHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kPaperStrengthEdit)));
        char text[16] = "";
        GetDlgItemText(dialog, kPaperStrengthEdit, text, sizeof text);
        EXPECT_STREQ(text, "25");

        // White at strength 25: 255 x (25 + 75 / 3) / 100 = 127.
        EXPECT_EQ(PaperSwatchPixels(25, 3, 2), Bytes(6, 127));
        // Forces the pending paint now, so that GetPixel below reads a drawn swatch.
        UpdateWindow(dialog);
        ShortRect item;
        ASSERT_NE(GetDialogItemRect(FindDialogByWindow(dialog), kPaperSwatchItem, &item), 0);
        HDC dc = GetDC(dialog);
        const COLORREF inside = GetPixel(dc, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        // The screen pixel may be off by 2, whereas PaperSwatchPixels is compared exactly.
        EXPECT_NEAR(GetRValue(inside), 127, 2);
        EXPECT_EQ(GetRValue(inside), GetBValue(inside));
        // The swatch has a frame: at mid height the pixel 2 in from the left is black and the one
        // 4 in is light grey, so the grain is sampled at the centre.
        EXPECT_EQ(GetPixel(dc, item.left + 4, (item.top + item.bottom) / 2), RGB(192, 192, 192));
        EXPECT_EQ(GetPixel(dc, item.left + 2, (item.top + item.bottom) / 2), RGB(0, 0, 0));

        // The 50 % radio: the edit shows 50, the swatch 255 x 66 / 100.
        Press(dialog, kPaperStrength50Item);
        GetDlgItemText(dialog, kPaperStrengthEdit, text, sizeof text);
        EXPECT_STREQ(text, "50");
        // The added third is cut to a whole number: 50 + 50 / 3 is 66, and 255 x 66 / 100 is 168.
        EXPECT_EQ(PaperSwatchPixels(50, 1, 1), Bytes(1, 168));
        const COLORREF half = GetPixel(dc, (item.left + item.right) / 2, (item.top + item.bottom) / 2);
        EXPECT_NEAR(GetRValue(half), 168, 2);
        ReleaseDC(dialog, dc);
        Press(dialog, kPaperStrengthOtherItem);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kPaperStrengthEdit)));
        Press(dialog, IDCANCEL);
    });
    // Cancel returns 2. The grain kept is 255 x 25 / 100 = 63, not the swatch's 127: the swatch is
    // lightened for display only.
    EXPECT_EQ(RunPaperTextureDialog(), 2);
    // Cancel: the grain of the settings as they were, white at 25 %.
    EXPECT_EQ(Grain(), std::vector<Bytes>(8, Bytes(8, 63)));
    // The 50 % radio pressed before Cancel must not have reached the settings.
    EXPECT_EQ(CurrentPaperSettings().strength, 25);
}

TEST_F(PaperTextureDialogTest, OkKeepsTheChoicesAndLoadsTheGrainWithThem)
{
    turns_.Push([&](HWND dialog) {
        ChoosePaper(dialog, 3);
        // While the dialog is up the grain is at full strength.
        EXPECT_EQ(Grain(), Ramp(100));
        // The strength goes into the grain with OK; until then the loaded grain stays at 100 %.
        Press(dialog, kPaperStrength15Item);
        Press(dialog, IDOK);
    });
    EXPECT_EQ(RunPaperTextureDialog(), 1);
    EXPECT_EQ(CurrentPaperSettings().paper, 3);
    EXPECT_EQ(CurrentPaperSettings().strength, 15);
    EXPECT_EQ(CurrentPaperSettings().lastLoaded, 3);
    EXPECT_EQ(Grain(), Ramp(15));

    // Turned and inverted: the first file row (the bottom) is the last column.
    turns_.Push([&](HWND dialog) {
        // The second run opens on what the first one kept, so the strength of 15 still holds below
        // without being pressed again.
        EXPECT_EQ(ListChoice(dialog), 3);
        Press(dialog, kPaperTransposedItem);
        Press(dialog, kPaperInvertItem);
        Press(dialog, IDOK);
    });
    EXPECT_EQ(RunPaperTextureDialog(), 1);
    const std::vector<Bytes> turned = Grain();
    // Turning swaps the sides: the 6 x 4 ramp becomes 6 rows of 4.
    ASSERT_EQ(turned.size(), 6u);
    ASSERT_EQ(turned[0].size(), 4u);
    // Inversion comes before the strength: 255 - 122 = 133, and 133 x 15 / 100 is 19.
    EXPECT_EQ(turned[2][3], (255 - 122) * 15 / 100); // the bottom row's third pixel
    EXPECT_EQ(turned[2][0], (255 - 2) * 15 / 100);   // the top row's third pixel

    // Cancel after changing the paper reloads the paper chosen before.
    turns_.Push([&](HWND dialog) {
        ChoosePaper(dialog, 18);
        // The invert choice stays in force when the paper changes, so white gives 0.
        EXPECT_EQ(Grain(), std::vector<Bytes>(8, Bytes(8, 0))); // white inverted
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPaperTextureDialog(), 2);
    EXPECT_EQ(Grain(), turned);
    EXPECT_EQ(CurrentPaperSettings().paper, 3);
}

// With "Other" chosen the arrows beside the strength field step it, and
// OK keeps the stepped strength.
TEST_F(PaperTextureDialogTest, TheStrengthArrowsStepTheField)
{
    std::string shown;
    turns_.Push([&](HWND dialog) {
        // Pressing 25 % first fixes the field's starting value; "Other" then enables it, and two
        // steps up give 27.
        Press(dialog, kPaperStrength25Item);
        Press(dialog, kPaperStrengthOtherItem);
        HWND spin = GetDlgItem(dialog, kPaperStrengthSpin);
        ASSERT_NE(spin, nullptr);
        for (int i = 0; i < 2; ++i)
            vl::test::ClickSpinArrow(spin, true);
        char text[16] = "";
        GetDlgItemText(dialog, kPaperStrengthEdit, text, sizeof text);
        shown = text;
        Press(dialog, IDOK);
    });
    EXPECT_EQ(RunPaperTextureDialog(), 1);
    EXPECT_EQ(shown, "27");
    EXPECT_EQ(CurrentPaperSettings().strength, 27);
}

// Escape and the title bar's close box are a Cancel: the grain shown at
// full strength while choosing goes back to the paper and strength kept.
TEST_F(PaperTextureDialogTest, EscapeAndTheCloseBoxLeaveTheGrainAsItWas)
{
    // Three ways to close: the key itself, the system command of the close box, and a bare
    // WM_CLOSE.
    const std::vector<std::function<void(HWND)>> closes = {
        [this](HWND) { ui_.Press(VK_ESCAPE); },
        [](HWND dialog) { SendMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
        [](HWND dialog) { SendMessage(dialog, WM_CLOSE, 0, 0); },
    };
    CurrentPaperSettings().paper = 3;
    CurrentPaperSettings().lastLoaded = 3;
    // The grain is loaded by hand at the kept strength, so the state to return to exists before
    // the dialog first opens.
    ASSERT_EQ(InitPaperTexture(), 1);
    ASSERT_EQ(LoadPaper(3, 25, false, false), 1);
    for (size_t i = 0; i < closes.size(); ++i) {
        turns_.Push([&](HWND dialog) {
            ChoosePaper(dialog, 18);
            // White at full strength differs from the ramp in size and values, so a grain that was
            // not restored cannot pass for Ramp(25).
            EXPECT_EQ(Grain(), std::vector<Bytes>(8, Bytes(8, 255)));
            closes[i](dialog);
        });
        // The result need only differ from 1, the value for OK.
        EXPECT_NE(RunPaperTextureDialog(), 1) << i;
        EXPECT_EQ(Grain(), Ramp(25)) << i;
        EXPECT_EQ(CurrentPaperSettings().paper, 3) << i;
        EXPECT_EQ(CurrentPaperSettings().strength, 25) << i;
    }
}

TEST_F(PaperTextureDialogTest, AMissingPaperShowsItsPathAndTheListGoesBack)
{
    std::string message;
    turns_.Push([&](HWND dialog) {
        ChoosePaper(dialog, 3);
        // The box's turn is queued before paper 7 is chosen, because the message box opens and
        // must be answered inside that ChoosePaper call.
        turns_.Push([&](HWND box) {
            char text[512] = "";
            GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
            message = text;
            SendMessage(box, WM_COMMAND, IDOK, 0);
        });
        ChoosePaper(dialog, 7); // no file
        // After the failed load both the list and the full-strength grain are those of paper 3, so
        // OK keeps a paper that can be read.
        EXPECT_EQ(ListChoice(dialog), 3);
        EXPECT_EQ(Grain(), Ramp(100));
        Press(dialog, IDOK);
    });
    EXPECT_EQ(RunPaperTextureDialog(), 1);
    // With no file to match, the path carries the name as the string resource spells it.
    const std::string path = papers_.Folder() + FileName(7) + ".bmp";
    EXPECT_EQ(message, "The file " + path + " cannot be opened.");
    EXPECT_EQ(CurrentPaperSettings().paper, 3);
    EXPECT_EQ(Grain(), Ramp(25));
}

TEST_F(PaperTextureDialogTest, TheNamesAreTwentyOneShortFileNamesAndListEntries)
{
    for (int i = 0; i < kPaperCount; ++i) {
        const std::string file = FileName(i);
        EXPECT_FALSE(file.empty()) << i;
        // Eight characters is the limit of the old short file names, extension not counted.
        EXPECT_LE(file.size(), 8u) << i;
        EXPECT_FALSE(LoadResourceText(kPaperFirstName + i).empty()) << i;
    }
    // Paper 3 lies on disk in capitals and its path takes that spelling; paper 7 has no file and
    // keeps the spelling of the string.
    EXPECT_EQ(PaperFilePath(3), papers_.Folder() + Upper(FileName(3)) + ".bmp");
    EXPECT_EQ(PaperFilePath(7), papers_.Folder() + FileName(7) + ".bmp");
}

// The papers the program ships read as 128 x 128 grains.
TEST_F(PaperTextureDialogTest, EveryShippedPaperIsAReadableGrain)
{
    // The shipped papers lie in the source tree, so without this variable the test is skipped, not
    // failed.
    const char* source = std::getenv("VL_SOURCE_DIR");
    if (source == nullptr)
        GTEST_SKIP() << "VL_SOURCE_DIR is not set";
    // Replaces the temporary folder set in SetUp, so PaperFilePath now looks among the shipped
    // papers.
    services_.folder = std::string(source) + "/resources/papers/";
    ASSERT_EQ(InitPaperTexture(), 1);
    for (int i = 0; i < kPaperCount; ++i) {
        EXPECT_EQ(LoadPaperTexture(PaperFilePath(i).c_str(), 100, false, false), 1) << PaperFilePath(i);
        PaperTextureDescriptor d;
        GetPaperTexture(&d);
        EXPECT_EQ(d.width, 128) << i;
        EXPECT_EQ(d.height, 128) << i;
    }
}

} // namespace
