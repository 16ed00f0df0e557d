// The options dialogs of a save, run headless: which TIFF compression is
// chosen first and which is offered, the JPEG quality remembered between
// saves and asked for after JPEG inside TIFF, the EPS and GIF bits, the
// choices kept in the preferences, and Save, which shows nothing.
#include "formats/save/SaveOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "formats/codec/FormatOptionBits.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/tests/ProgramDialogHost.h"

namespace {


// Runs each options dialog without a user. A test pushes one turn for each dialog it expects and
// then calls ShowSaveOptions; the responder set in SetUp hands each dialog that comes up to the
// next turn, which reads the controls, presses buttons and closes it. Results are checked after
// the call returns, in three places: the header's formatOptions, the remembered JPEG quality and
// the save-option word. The last two outlive a test, so SetUp gives them known values.
class SaveOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<vl::test::ProgramDialogHost>();
        ASSERT_NE(host_->Resources(), nullptr);
        SetRememberedJpegQuality(kJpegQualityInitial);
        SetSaveOptionWord(0);
        ui_.SetResponder([this](HWND dialog) {
            // ADD_FAILURE only records the failure, so the unexpected dialog is still handed on
            // and reported as handled. Its caption is not kept.
            if (turns_.Empty()) {
                ADD_FAILURE() << "an options dialog nobody expected";
                turns_.AnswerNext(dialog);
                return true;
            }
            char caption[128] = "";
            GetWindowText(dialog, caption, sizeof caption);
            // Kept before the turn runs, so the captions stand in the order in which the dialogs
            // came up.
            captions_.push_back(caption);
            turns_.AnswerNext(dialog);
            return true;
        });
    }
    void TearDown() override
    {
        // A turn left over means that a dialog the test expected never appeared.
        EXPECT_TRUE(turns_.Empty());
        EXPECT_TRUE(ui_.Failures().empty());
        host_.reset();
        SetRememberedJpegQuality(kJpegQualityInitial);
    }
    // The assertion returns from Press alone: a missing button fails the test, but the turn that
    // called goes on with its next line.
    void Press(HWND dialog, int id)
    {
        HWND button = GetDlgItem(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        ui_.Click(button, 3, 3);
    }
    // A box in the indeterminate state counts as not checked.
    static bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static std::string Text(HWND dialog, int id)
    {
        char text[64] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // Moves the quality slider as a drag would.
    static void SlideQuality(HWND dialog, int quality)
    {
        // TBM_SETPOS moves the thumb without telling the dialog, so the scroll message is sent by
        // hand, with the code in the low word and the position in the high word. For 75 that is 75
        // << 16 | TB_THUMBTRACK. SendMessage returns only once the dialog has handled it, so the
        // number beside the slider can be read straight after.
        HWND slider = GetDlgItem(dialog, kJpegQualitySlider);
        SendMessage(slider, TBM_SETPOS, TRUE, quality);
        SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, quality), reinterpret_cast<LPARAM>(slider));
    }
    // The depth goes into the image and its first plane alike, so that the two never disagree.
    ImageDescriptorRecord Header(int16_t fileType, int16_t depth, uint32_t options) const
    {
        ImageDescriptorRecord header;
        header.fileType = fileType;
        header.depth = depth;
        header.planes[0].depth = depth;
        header.formatOptions = static_cast<int32_t>(options);
        return header;
    }

    vl::platform::test::UiDriver ui_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    vl::test::DialogTurns turns_;
    // Grows over the whole test and is not cleared between saves.
    std::vector<std::string> captions_;
};

TEST_F(SaveOptionsTest, TiffStartsOnTheFilesCompressionAndOffersWhatTheDepthAllows)
{
    struct Case {
        const char* what;
        int16_t imageType; // the image's own file type
        int16_t depth;
        uint32_t options;
        int preselected;
        int disabled;
        // 0 presses nothing and accepts the dialog as it opened.
        int pressed;
        // Not the old word with bits added: the CCITT case goes in as 0x28 and comes out as 0xA,
        // gaining 0x2 and losing 0x20.
        uint32_t word;
        // The choice is kept in a different place for each kind of image. LZW is 3 in both, but at
        // 8 or 24 bits it is stored from bit 3 up, giving 0x118, and at 1 bit in the lowest bits,
        // giving 0x103.
        uint32_t remembered; // the save-option word after, from 0
    };
    const Case cases[] = {
        {"a TIFF read with LZW and predictor", kFileTypeTiff, 24, kTiffOptionLzw | kTiffOptionLzwPredictor,
         kTiffLzwPredictorButton, kTiffCcittButton, 0, 0x2 | 0x40 | 0x200, (4u << 3) | 0x100},
        {"a new TIFF", kFileTypeBmp, 24, 0x40 | 0x200, kTiffNoneButton, kTiffCcittButton, kTiffLzwButton,
         0x2 | 0x40 | 0x100, (3u << 3) | 0x100},
        {"a bitmap", kFileTypeTiff, 1, kTiffOptionPackBits, kTiffPackBitsButton, kTiffLzwPredictorButton,
         kTiffCcittButton, 0x2 | 0x8, 2u | 0x100},
        {"a TIFF read with CCITT", kFileTypeTiff, 1, 0x8 | 0x20, kTiffCcittButton, kTiffLzwPredictorButton, 0,
         0x2 | 0x8, 2u | 0x100},
        // A compression the new depth cannot take is never the greyed-out
        // choice: the dialog starts on LZW, as the writer would write it.
        {"a CCITT bitmap saved as greys", kFileTypeTiff, 8, 0x2 | 0x8, kTiffLzwButton, kTiffCcittButton, 0,
         0x2 | 0x40 | 0x100, (3u << 3) | 0x100},
        {"an LZW with predictor picture saved as black and white", kFileTypeTiff, 1, 0x2 | 0x40 | 0x200,
         kTiffLzwButton, kTiffLzwPredictorButton, 0, 0x2 | 0x40 | 0x100, 3u | 0x100},
    };
    for (const Case& c : cases) {
        // Set again for each case so that none sees the choice of the one before. In the first
        // case 0xC0 becomes 0x120: 4 << 3 is 0x20, and 0x100 is added.
        SetSaveOptionWord(0xC0); // TIFF bits 0x40 and 0x80 go, 0x100 comes
        ImageDescriptorRecord header = Header(c.imageType, c.depth, c.options);
        // These start on values that fail the checks below, so a turn that never ran cannot pass
        // unnoticed.
        int checked = 0, enabledCount = 0;
        bool disabledOff = false;
        turns_.Push([&](HWND dialog) {
            // Relies on the button ids being consecutive from None to JPEG. The state is read
            // before any press, since a press would move the check mark.
            for (int id = kTiffNoneButton; id <= kTiffJpegButton; ++id) {
                if (Checked(dialog, id))
                    checked = id;
                enabledCount += Enabled(dialog, id) ? 1 : 0;
            }
            disabledOff = !Enabled(dialog, c.disabled);
            if (c.pressed != 0)
                Press(dialog, c.pressed);
            Press(dialog, IDOK);
        });
        // 5005 is the command that asks; 5004, used further down, does not. The call returns 1
        // when the dialogs are accepted and 0 when one is cancelled.
        ASSERT_EQ(ShowSaveOptions(&header, kFileTypeTiff, 5005), 1) << c.what;
        EXPECT_EQ(checked, c.preselected) << c.what;
        // Catches a second greyed button, which the check of the expected one would miss.
        EXPECT_EQ(enabledCount, 5) << c.what;
        EXPECT_TRUE(disabledOff) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(header.formatOptions), c.word) << c.what;
        EXPECT_EQ(GetSaveOptionWord(), c.remembered) << c.what;
    }
    EXPECT_EQ(captions_.front(), "TIFF Options");
}

TEST_F(SaveOptionsTest, JpegQualityStartsAt90AndKeepsTheLastValueChosen)
{
    // The header carries quality 60, yet the dialog opens on 90: the remembered value counts, not
    // the one in the image.
    ImageDescriptorRecord header = Header(kFileTypeJpeg, 24, 0x00800003u | JpegQualityBits(60));
    std::string shownFirst, shownMoving, shownSecond;
    int positionSecond = 0;
    turns_.Push([&](HWND dialog) {
        shownFirst = Text(dialog, kJpegQualityNumber);
        SlideQuality(dialog, 75);
        shownMoving = Text(dialog, kJpegQualityNumber);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(ShowSaveOptions(&header, kFileTypeJpeg, 5005), 1);
    EXPECT_EQ(shownFirst, "90");
    EXPECT_EQ(shownMoving, "75");
    // Only the quality bits change, and bit 23 is cleared.
    EXPECT_EQ(static_cast<uint32_t>(header.formatOptions), 0x3u | JpegQualityBits(75));
    EXPECT_EQ(GetRememberedJpegQuality(), 75);

    turns_.Push([&](HWND dialog) {
        shownSecond = Text(dialog, kJpegQualityNumber);
        positionSecond = static_cast<int>(SendMessage(GetDlgItem(dialog, kJpegQualitySlider), TBM_GETPOS, 0, 0));
        SlideQuality(dialog, 55);
        // The slider stands at 55 when the dialog is cancelled; neither the header nor the
        // remembered quality may take that value.
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(ShowSaveOptions(&header, kFileTypeJpeg, 5005), 0);
    EXPECT_EQ(shownSecond, "75");
    EXPECT_EQ(positionSecond, 75);
    EXPECT_EQ(static_cast<uint32_t>(header.formatOptions), 0x3u | JpegQualityBits(75));
    EXPECT_EQ(GetRememberedJpegQuality(), 75);
}

// The quality slider is the dialog's first control to take the focus; it
// must still be on the screen once the dialog is up, not wiped by the
// dialog's own background.
TEST_F(SaveOptionsTest, JpegQualitySliderIsDrawnWhenTheDialogOpens)
{
    ImageDescriptorRecord header = Header(kFileTypeJpeg, 24, 0x3u);
    // Stays -1 if the pixels are never counted, which fails the final check.
    int inked = -1;
    turns_.Push([&](HWND dialog) {
        // Lets pending painting finish, as the pixels are read back from the window.
        ui_.PumpUntilIdle();
        HWND slider = GetDlgItem(dialog, kJpegQualitySlider);
        ASSERT_NE(slider, nullptr);
        RECT area{};
        GetWindowRect(slider, &area);
        // GetWindowRect answers in screen coordinates while the pixels are read in the dialog's
        // own. The 2 stands for the rectangle's two corners.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
        HDC dc = GetDC(dialog);
        // The pixel at 2, 2 is taken as plain background, so no control may cover it. A slider
        // that was wiped would count 0 differing pixels.
        const COLORREF face = GetPixel(dc, 2, 2);
        inked = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                inked += GetPixel(dc, x, y) != face ? 1 : 0;
        ReleaseDC(dialog, dc);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(ShowSaveOptions(&header, kFileTypeJpeg, 5005), 1);
    // The groove and the thumb: well over a few hundred pixels.
    EXPECT_GT(inked, 300);
}

TEST_F(SaveOptionsTest, JpegInsideTiffAsksForTheQualityAndItsCancelCancelsTheSave)
{
    ImageDescriptorRecord header = Header(kFileTypeBmp, 24, 0x1234);
    turns_.Push([&](HWND dialog) {
        Press(dialog, kTiffJpegButton);
        Press(dialog, IDOK);
    });
    turns_.Push([&](HWND dialog) { Press(dialog, IDCANCEL); });
    EXPECT_EQ(ShowSaveOptions(&header, kFileTypeTiff, 5005), 0);
    EXPECT_EQ(captions_, (std::vector<std::string>{"TIFF Options", "JPEG Options"}));
    // Accepting the first dialog writes nothing yet: the word changes only once the quality has
    // been accepted too.
    EXPECT_EQ(header.formatOptions, 0x1234);

    turns_.Push([&](HWND dialog) {
        Press(dialog, kTiffJpegButton);
        Press(dialog, IDOK);
    });
    turns_.Push([&](HWND dialog) {
        SlideQuality(dialog, 80);
        Press(dialog, IDOK);
    });
    EXPECT_EQ(ShowSaveOptions(&header, kFileTypeTiff, 5005), 1);
    EXPECT_EQ(static_cast<uint32_t>(header.formatOptions), kTiffOptionThumbnail | kTiffOptionJpeg | JpegQualityBits(80));
}

TEST_F(SaveOptionsTest, SaveShowsNoDialogAndKeepsTheOptions)
{
    // No turn is pushed, so a dialog for any of these types would fail in the responder. The word
    // stays whole even where the type differs from the image's BMP.
    for (int16_t type : {kFileTypeTiff, kFileTypeJpeg, kFileTypeGif, kFileTypeEps, kFileTypeBmp}) {
        ImageDescriptorRecord header = Header(kFileTypeBmp, 24, 0x00420205);
        EXPECT_EQ(ShowSaveOptions(&header, type, 5004), 1) << type;
        EXPECT_EQ(header.formatOptions, 0x00420205) << type;
    }
    // A type without options keeps the word of its own type and starts
    // another type from 0.
    ImageDescriptorRecord header = Header(kFileTypeBmp, 24, 0x1C00);
    EXPECT_EQ(ShowSaveOptions(&header, kFileTypeBmp, 5005), 1);
    EXPECT_EQ(header.formatOptions, 0x1C00);
    // The header still says BMP, so PCX is another type and 0x1C00 is dropped. With 5004 above, a
    // change of type left the word alone.
    EXPECT_EQ(ShowSaveOptions(&header, kFileTypePcx, 5005), 1);
    EXPECT_EQ(header.formatOptions, 0);
}

TEST_F(SaveOptionsTest, EpsAndGifBuildTheirOwnBits)
{
    // EPS starts from the remembered choices and builds its word from 0.
    SetSaveOptionWord(0x400 | 0x800 | 0x1000 | 0x7);
    ImageDescriptorRecord eps = Header(kFileTypeEps, 24, 0xFFFF0000u);
    bool binaryFirst = false, previewFirst = false;
    turns_.Push([&](HWND dialog) {
        binaryFirst = Checked(dialog, kEpsBinaryButton);
        previewFirst = Checked(dialog, kEpsPreviewBox);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(ShowSaveOptions(&eps, kFileTypeEps, 5005), 1);
    EXPECT_TRUE(binaryFirst);
    EXPECT_TRUE(previewFirst);
    EXPECT_EQ(eps.formatOptions, static_cast<int32_t>(kEpsOptionBinary | kEpsOptionPreview));
    // From 0x1C07 to 0xA07: 0x400 and 0x1000 go, 0x200 comes, 0x800 stays, and the low 0x7, which
    // is not EPS's, is untouched.
    EXPECT_EQ(GetSaveOptionWord(), 0x200u | 0x800u | 0x7u);
    turns_.Push([&](HWND dialog) {
        Press(dialog, kEpsAsciiButton);
        // The dialog opens on the choices just accepted, so this click switches the preview off.
        Press(dialog, kEpsPreviewBox);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(ShowSaveOptions(&eps, kFileTypeEps, 5005), 1);
    EXPECT_EQ(eps.formatOptions, 0);
    EXPECT_EQ(GetSaveOptionWord(), 0x7u);

    // GIF changes only its own bits and always clears the transparent index.
    ImageDescriptorRecord gif = Header(kFileTypeGif, 8, 0x00030000u | kGifOptionInterlaced | 0x17);
    // Both start as the opposite of what is expected, so the checks fail if the turn never runs.
    bool interlacedFirst = false, transparentFirst = true;
    turns_.Push([&](HWND dialog) {
        interlacedFirst = Checked(dialog, kGifInterlacedBox);
        transparentFirst = Checked(dialog, kGifTransparentBox);
        Press(dialog, kGifInterlacedBox);
        Press(dialog, kGifTransparentBox);
        Press(dialog, IDOK);
    });
    ASSERT_EQ(ShowSaveOptions(&gif, kFileTypeGif, 5005), 1);
    EXPECT_TRUE(interlacedFirst);
    EXPECT_FALSE(transparentFirst);
    // The clicks swap the two boxes, so interlacing goes and transparency comes, bringing the
    // background bit with it. 0x00030000 is kept and 0x17 is cleared.
    EXPECT_EQ(static_cast<uint32_t>(gif.formatOptions),
              0x00030000u | kGifOptionTransparent | kGifOptionTransparentBackground);
}

} // namespace
