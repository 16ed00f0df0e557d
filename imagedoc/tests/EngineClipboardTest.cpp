// The engine clipboard: cut and copy by the planes shown, the system
// clipboard's CF_DIB, CF_BITMAP and CF_PALETTE, paste positions, a CF_DIB of
// another program taken in, releasing when someone else empties the
// clipboard, and the journal's clipboard items.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "formats/codec/CodecFrame.h"
#include "imagedoc/ClipboardContent.h"
#include "imagedoc/EngineClipboard.h"
#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/SelectionCommands.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Clock.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/Clock.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiBitmap.h"
#include "platform/win/gdi/GdiPalette.h"
#include "services/ByteOrder.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ProductToolRegistry.h"
#include "tools/ToolRegistry.h"

namespace imagedoc_test {
namespace {

using ClipboardBytes = std::vector<uint8_t>;

class EngineClipboardTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
        vl::platform::ResetClipboard();
        main_ = vl::test::MakeOwnerWindow("Main", 0, 0, 300, 200, ClipboardMainWindowProc);
        vl::platform::SetMainWindow(main_);
        foreign_ = vl::test::MakeOwnerWindow("Another program", 0, 0, 100, 100);
    }
    void TearDown() override
    {
        ReleaseEngineClipboard();
        vl::platform::ResetClipboard();
        vl::platform::SetMainWindow(nullptr);
        DestroyWindow(foreign_);
        DestroyWindow(main_);
        if (window_ != nullptr)
            FreeImageWindowRecord(window_);
        ImageDocTest::TearDown();
    }

    // An image whose pixels tell where they lie: red 10 x column, green
    // 20 x row, blue 7 (grey and indexed images: 10 x column + row).
    static ImageDescriptorRecord* PatternImage(int depth, int type, int width, int height)
    {
        ImageDescriptorRecord* image = MakeImage(depth, type, width, height, 0);
        ImagePlaneDescriptor& plane = image->planes[0];
        const int bytes = depth / 8;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * bytes);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * bytes];
                if (bytes == 3) {
                    p[0] = static_cast<uint8_t>(10 * x);
                    p[1] = static_cast<uint8_t>(20 * y);
                    p[2] = 7;
                } else {
                    p[0] = static_cast<uint8_t>(10 * x + y);
                }
            }
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, bytes == 3 ? 0x07 : 0x01), kTmmOk);
        plane.selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        return image;
    }

    // Shows the image in a window record at 1:1 with `visible` the part of
    // the window's zoomed image in view.
    void ShowInWindow(ImageDescriptorRecord* image, const LongRect& visible)
    {
        window_ = AllocateImageWindowRecord();
        ASSERT_NE(window_, nullptr);
        window_->image = image;
        window_->zoomNumerator = window_->zoomDenominator = 1;
        window_->visible = visible;
    }

    // The CF_DIB the system clipboard holds now (empty when none).
    static ClipboardBytes SystemDib()
    {
        ClipboardBytes bytes;
        if (!OpenClipboard(nullptr))
            return bytes;
        if (HANDLE dib = GetClipboardData(CF_DIB)) {
            const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
            bytes.assign(p, p + GlobalSize(dib));
            GlobalUnlock(dib);
        }
        CloseClipboard();
        return bytes;
    }

    static int SystemPaletteEntries()
    {
        if (!OpenClipboard(nullptr))
            return -1;
        int count = 0;
        if (HANDLE palette = GetClipboardData(CF_PALETTE))
            count = static_cast<int>(GetPaletteEntries(static_cast<HPALETTE>(palette), 0, 0, nullptr));
        CloseClipboard();
        return count;
    }

    // Another program puts a packed bitmap on the clipboard.
    void ForeignDib(const ClipboardBytes& bytes)
    {
        ASSERT_TRUE(OpenClipboard(foreign_));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        SetClipboardData(CF_DIB, block);
        CloseClipboard();
    }

    // The pixels Pillow (the system's Python) reads from the DIB given a
    // file header, as "r g b" text per pixel, top row first.
    std::string PillowPixels(const ClipboardBytes& dib)
    {
        const uint32_t header = Le32(dib.data());
        const uint16_t bits = Le16(dib.data() + 14);
        uint32_t colours = Le32(dib.data() + 32);
        if (colours == 0 && bits <= 8)
            colours = 1u << bits;
        ClipboardBytes file(14, 0);
        file[0] = 'B';
        file[1] = 'M';
        PutLe32(file.data() + 2, static_cast<uint32_t>(14 + dib.size()));
        PutLe32(file.data() + 10, 14 + header + colours * 4);
        file.insert(file.end(), dib.begin(), dib.end());
        const std::string bmp = temp_.Path("clip.bmp");
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
        const std::string command = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                    "im = Image.open(sys.argv[1]).convert('RGB'); "
                                    "print(' '.join('%d,%d,%d' % p for p in im.getdata()))\" " +
                                    bmp + " 2>/dev/null";
        std::string out;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, n);
            pclose(pipe);
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
            out.pop_back();
        return out;
    }

    static bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0; }

    HWND main_ = nullptr;
    HWND foreign_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
};

TEST_F(EngineClipboardTest, CopyingRgbViewedAsItsRedChannelGivesAGreyImageThatPillowReads)
{
    ImageDescriptorRecord* image = PatternImage(24, 3, 8, 6);
    image->planes[0].selection = ShortRect(2, 1, 6, 4);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    const EngineClipboardImage& clip = GetEngineClipboard();
    ASSERT_TRUE(HasEngineClipboard());
    EXPECT_EQ(clip.plane.depth, 8);
    EXPECT_EQ(clip.plane.type, kImageTypeGrey);
    EXPECT_EQ(clip.plane.planeMask, 129);
    EXPECT_EQ(clip.plane.width, 4);
    EXPECT_EQ(clip.plane.height, 3);
    EXPECT_EQ(clip.plane.origin.x, 2);
    EXPECT_EQ(clip.plane.origin.y, 1);
    EXPECT_EQ(clip.owning, 1);
    std::vector<uint8_t> reds;
    for (int y = 1; y < 4; ++y)
        for (int x = 2; x < 6; ++x)
            reds.push_back(static_cast<uint8_t>(10 * x));
    EXPECT_EQ(Pixels(clip.plane, 0x01), reds);
    // Copying changes nothing, and leaves the image unmarked.
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(image->currentPlane, 1);

    const ClipboardBytes dib = SystemDib();
    ASSERT_GE(dib.size(), 40u + 1024u + 3 * 4);
    EXPECT_EQ(Le32(dib.data()), 40u);
    EXPECT_EQ(Le32(dib.data() + 4), 4u);
    EXPECT_EQ(Le32(dib.data() + 8), 3u);
    EXPECT_EQ(Le16(dib.data() + 14), 8);
    EXPECT_EQ(SystemPaletteEntries(), 256);
    if (!HavePillow())
        GTEST_SKIP() << "no Pillow for the system Python";
    std::string expected;
    for (uint8_t r : reds)
        expected += (expected.empty() ? "" : " ") + std::to_string(r) + "," + std::to_string(r) + "," +
                    std::to_string(r);
    EXPECT_EQ(PillowPixels(dib), expected);
}

// The changed mark is what makes closing a picture ask whether to save it
// and what lets Revert read it again: a copy only reads the pixels and
// leaves the mark as it found it; a cut and every paste change the picture.
TEST_F(EngineClipboardTest, OnlyACutOrAPasteMarksThePictureChanged)
{
    struct Row {
        int16_t command;
        int32_t before;
        int32_t after;
    };
    const Row rows[] = {
        {kCommandClipboardCopy, 0, 0},
        {kCommandClipboardCopy, 1, 1},
        {kCommandClipboardCut, 0, 1},
        {kCommandClipboardPaste, 0, 1},
        {kCommandPasteIntoSelection, 0, 1},
        {kCommandPasteOutsideSelection, 0, 1},
    };
    ImageDescriptorRecord* source = PatternImage(8, 1, 6, 6);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        source->planes[0].selection = ShortRect(1, 1, 4, 4);
        ASSERT_EQ(RunEngineClipboardCommand(source, 0x81, kCommandClipboardCopy), 0);
        ImageDescriptorRecord* image = PatternImage(8, 1, 6, 6);
        image->planes[0].selection = ShortRect(2, 2, 5, 5);
        image->changed = row.before;
        const std::vector<uint8_t> pixels = Pixels(image->planes[0], 0x01);
        ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, row.command), 0);
        EXPECT_EQ(image->changed, row.after);
        if (row.command == kCommandClipboardCopy) {
            EXPECT_EQ(Pixels(image->planes[0], 0x01), pixels);
            EXPECT_EQ(image->currentPlane, 1);
        }
    }
}

TEST_F(EngineClipboardTest, AColourCopyIsAPacked24BitBitmapWithA226ColourPalette)
{
    ImageDescriptorRecord* image = PatternImage(24, 3, 5, 4);
    image->planes[0].selection = ShortRect(1, 1, 4, 3);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardCopy), 0);
    EXPECT_EQ(GetEngineClipboard().plane.depth, 24);
    EXPECT_EQ(GetEngineClipboard().plane.planeMask, 135);
    const ClipboardBytes dib = SystemDib();
    ASSERT_GE(dib.size(), 40u);
    EXPECT_EQ(Le16(dib.data() + 14), 24);
    EXPECT_EQ(Le32(dib.data() + 32), 0u);
    // Rows of 3 pixels padded to 12 bytes, bottom row first.
    ASSERT_EQ(dib.size(), 40u + 2 * 12);
    EXPECT_EQ(dib[40 + 12 + 0], 7);      // top row, first pixel, blue
    EXPECT_EQ(dib[40 + 12 + 1], 20);     // green 20 x 1
    EXPECT_EQ(dib[40 + 12 + 2], 10);     // red 10 x 1
    EXPECT_EQ(SystemPaletteEntries(), 226);
    // CF_BITMAP is made when asked for: the size of the copy.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE bitmap = GetClipboardData(CF_BITMAP);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObject(bitmap, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    CloseClipboard();
    if (!HavePillow())
        GTEST_SKIP() << "no Pillow for the system Python";
    EXPECT_EQ(PillowPixels(dib), "10,20,7 20,20,7 30,20,7 10,40,7 20,40,7 30,40,7");
}

TEST_F(EngineClipboardTest, AnIndexedCopyKeepsItsPaletteOnBothClipboards)
{
    ImageDescriptorRecord* image = PatternImage(8, 2, 6, 3);
    for (int i = 0; i < 256; ++i) {
        image->palette.entries[i][0] = static_cast<uint8_t>(i);
        image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
        image->palette.entries[i][2] = 9;
    }
    image->palette.count = 256;
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    const EngineClipboardImage& clip = GetEngineClipboard();
    EXPECT_EQ(clip.paletteSaved, 1);
    EXPECT_EQ(clip.plane.type, kImageTypeIndexed);
    EXPECT_EQ(clip.palette.entries[40][1], 215);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE palette = GetClipboardData(CF_PALETTE);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(static_cast<HPALETTE>(palette), 0, 256, entries), 256u);
    EXPECT_EQ(entries[40].peRed, 40);
    EXPECT_EQ(entries[40].peGreen, 215);
    EXPECT_EQ(entries[40].peBlue, 9);
    CloseClipboard();
    const ClipboardBytes dib = SystemDib();
    ASSERT_GE(dib.size(), 40u + 1024u);
    // Table entries are blue, green, red, 0.
    EXPECT_EQ(dib[40 + 40 * 4 + 0], 9);
    EXPECT_EQ(dib[40 + 40 * 4 + 1], 215);
    EXPECT_EQ(dib[40 + 40 * 4 + 2], 40);
}

// A cut, a copy or a paste ends the progress it shows: left running, the next
// progress update (the selection outline's, on the next repaint) would put
// up a progress window that nothing takes down.
TEST_F(EngineClipboardTest, CutCopyAndPasteLeaveNoProgressRunning)
{
    for (int16_t command : {kCommandClipboardCopy, kCommandClipboardCut, kCommandClipboardPaste}) {
        ImageDescriptorRecord* image = PatternImage(24, 3, 16, 12);
        image->planes[0].selection = ShortRect(3, 2, 9, 7);
        ResetProgress();
        // A clock past zero: a progress start of zero reads as none.
        vl::platform::UseManualClock(5000);
        EXPECT_EQ(RunEngineClipboardCommand(image, 0x87, command), 0) << command;
        EXPECT_FALSE(IsProgressRunning()) << command;
    }
    // So does a form of the picture that another program asks for later.
    for (UINT format : {CF_DIB, CF_BITMAP}) {
        HANDLE rendered = RenderClipboardFormat(format);
        EXPECT_NE(rendered, nullptr) << format;
        EXPECT_FALSE(IsProgressRunning()) << format;
        if (format == CF_DIB)
            GlobalFree(rendered);
        else
            DeleteObject(rendered);
    }
    vl::platform::UseRealClock();
    ResetProgress();
}

TEST_F(EngineClipboardTest, CutThenPasteWhereItShowsPutsThePlaneBack)
{
    ImageDescriptorRecord* image = PatternImage(24, 3, 16, 12);
    ShowInWindow(image, LongRect(0, 0, 16, 12));
    image->planes[0].selection = ShortRect(3, 2, 9, 7);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardCut), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_TRUE(CanUndo(image));
    SelectTool(29);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0);
    ASSERT_EQ(image->currentPlane, 2);
    const ImagePlaneDescriptor& floating = image->planes[1];
    EXPECT_EQ(floating.origin.x, 3);
    EXPECT_EQ(floating.origin.y, 2);
    EXPECT_EQ(floating.width, 6);
    EXPECT_EQ(floating.height, 5);
    EXPECT_EQ(floating.depth, 24);
    EXPECT_EQ(image->layerFlags, kFloatPastedByPaste + 0x87);
    // The copied pixels came back with it, and a selection tool is current.
    const std::vector<uint8_t> pasted = Pixels(floating, 0x07);
    EXPECT_EQ(pasted[0], 30);
    EXPECT_EQ(pasted[1], 40);
    EXPECT_EQ(GetEffectiveToolId(), 2);

    // Pasted again while the window shows another part: centred there. The
    // window shows image pixels 8..16 x 6..12 at 2:1.
    window_->zoomNumerator = 2;
    window_->zoomDenominator = 1;
    window_->visible = LongRect(16, 12, 32, 24);
    ShortRect at;
    ComputePastePosition(&at, image, GetEngineClipboard().plane);
    EXPECT_EQ(at.left, 3);
    window_->visible = LongRect(20, 16, 32, 24);
    ComputePastePosition(&at, image, GetEngineClipboard().plane);
    // Visible 10..16 x 8..12: 10 + 3 - 3 and 8 + 2 - 2.
    EXPECT_EQ(at.left, 10);
    EXPECT_EQ(at.top, 8);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0);
    EXPECT_EQ(image->planes[1].origin.x, 10);
    EXPECT_EQ(image->planes[1].origin.y, 8);
}

// A paste hands the mouse to the rectangle selection so that the pasted
// piece can be dragged: the registry's tool follows, or a brush chosen in
// the panel would take the drag and paint over the piece. A selection tool
// keeps its place, and a replay leaves the user's tool alone.
TEST_F(EngineClipboardTest, APasteMakesTheRectangleSelectionTheCurrentToolUnlessASelectionToolIs)
{
    ProductToolRegistry registry;
    registry.PopulateToolRegistry();
    struct Case {
        const char* what;
        int32_t before; // 0: no tool current
        int32_t after;
        int16_t engineTool;
    } const cases[] = {
        {"paint brush", 0x1101, 0x2001, 2}, {"clone", 0x1C01, 0x2001, 2},    {"text", 0x3301, 0x2001, 2},
        {"zoom", 0x3100, 0x2001, 2},        {"none", 0, 0x2001, 2},          {"lasso", 0x2004, 0x2004, 15},
        {"magic wand", 0x2005, 0x2005, 13}, {"ellipse", 0x2002, 0x2002, 14},
    };
    ImageDescriptorRecord* image = PatternImage(24, 3, 16, 12);
    ShowInWindow(image, LongRect(0, 0, 16, 12));
    image->planes[0].selection = ShortRect(3, 2, 9, 7);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardCopy), 0);
    for (const Case& c : cases) {
        registry.ClearCurrentTool();
        SelectTool(-1);
        if (c.before != 0)
            registry.SetCurrentTool(registry.FindTool(c.before));
        ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0) << c.what;
        ASSERT_NE(registry.GetCurrentTool(), nullptr) << c.what;
        EXPECT_EQ(registry.GetCurrentTool()->GetToolId(), c.after) << c.what;
        EXPECT_EQ(GetEffectiveToolId(), c.engineTool) << c.what;
    }
    // Replayed, a paste changes the engine's tool but not the user's.
    registry.SetCurrentTool(registry.FindTool(0x1101));
    ASSERT_EQ(ReplayClipboardRecord(image, 0x87, 2), 0);
    EXPECT_EQ(registry.GetCurrentTool()->GetToolId(), 0x1101);
    registry.ClearCurrentTool();
    SelectTool(-1);
}

int g_antsTicks = 0;

LRESULT CountAntsTicks(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == kMarchingAntsTimer)
        ++g_antsTicks;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The outline timer counts the active outlines: a paste's floating layer
// takes one when its outline becomes active, the refresh after the paste
// leaves it, and ending the layer gives it back.
TEST_F(EngineClipboardTest, APastedLayersAntsKeepMovingAfterThePasteAndItsRefresh)
{
    vl::platform::test::UiDriver ui;
    HWND owner = vl::test::MakeOwnerWindow("Owner", 0, 0, 200, 100, CountAntsTicks);
    SetEngineOwnerWindow(owner);
    ui.PumpUntilIdle();
    const auto ticksAfter = [&ui](int periods) {
        const int before = g_antsTicks;
        ui.AdvanceClock(static_cast<uint64_t>(periods) * kMarchingAntsPeriodMs);
        ui.PumpUntilIdle();
        return g_antsTicks - before;
    };
    ImageDescriptorRecord* image = PatternImage(24, 3, 16, 12);
    ShowInWindow(image, LongRect(0, 0, 16, 12));
    SetActiveImageWindow(window_);
    ASSERT_NE(AllocateSelectionOutline(image), nullptr);
    ResetMarchingAntsUsers();
    image->planes[0].selection = ShortRect(3, 2, 9, 7);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardCopy), 0);

    // Pasted twice: the second paste ends the first layer before making its own.
    for (int paste = 1; paste <= 2; ++paste) {
        ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0) << paste;
        ASSERT_EQ(image->currentPlane, 2) << paste;
        EXPECT_TRUE(HasSelectionOutline(image)) << paste;
        EXPECT_EQ(GetMarchingAntsUsers(), 1) << paste;
        EXPECT_EQ(ticksAfter(3), 3) << paste;
    }

    // Discarding the pasted layer ends its outline and stops the timer.
    ASSERT_EQ(RunSelectionCommand(image, 0x87, kCommandCancelSelection), 0);
    EXPECT_FALSE(HasSelectionOutline(image));
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    EXPECT_EQ(ticksAfter(3), 0);

    SetActiveImageWindow(nullptr);
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(owner);
    EXPECT_TRUE(ui.Failures().empty());
}

TEST_F(EngineClipboardTest, PastesIntoAndOutsideTheSelectionCentreOnItAndSayWhereTheyCameFrom)
{
    ImageDescriptorRecord* image = PatternImage(8, 1, 20, 20);
    image->planes[0].selection = ShortRect(0, 0, 4, 2);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    image->planes[0].selection = ShortRect(10, 10, 20, 16);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandPasteIntoSelection), 0);
    EXPECT_EQ(image->planes[1].origin.x, 15 - 2);
    EXPECT_EQ(image->planes[1].origin.y, 13 - 1);
    EXPECT_EQ(image->layerFlags, kFloatPastedInto + 0x81);
    EXPECT_EQ(Pixels(image->planes[1], 0x01), (std::vector<uint8_t>{0, 10, 20, 30, 1, 11, 21, 31}));
}

// Black and white pasted into a palette picture takes the palette's black
// and white, wherever they lie in it; grey and colour pieces take their
// nearest entries alike.
TEST_F(EngineClipboardTest, APastedPieceTakesThePalettePicturesNearestColours)
{
    struct Case {
        const char* name;
        int depth, type;
        std::vector<uint8_t> pixels; // white then black, by channel
    };
    const Case cases[] = {
        {"black and white", 1, kImageTypeBitmap, {255, 255, 0, 0}},
        {"grey", 8, kImageTypeGrey, {255, 255, 0, 0}},
        {"colour", 24, kImageTypeRgb, {255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0}},
        {"CMYK", 32, kImageTypeFourChannel, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* source = MakeImage(c.depth, c.type, 4, 1, 0);
        ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
        const uint8_t channels = c.depth == 32 ? 0x0F : (c.depth == 24 ? 0x07 : 0x01);
        ASSERT_EQ(TmmPutPixelRect(c.pixels.data(), 0, 0, 1, 4, channels), kTmmOk);
        source->planes[0].selection = ShortRect(0, 0, 4, 1);
        const uint16_t view = static_cast<uint16_t>(0x80 | channels);
        ASSERT_EQ(RunEngineClipboardCommand(source, view, kCommandClipboardCopy), 0) << c.name;

        ImageDescriptorRecord* target = MakeImage(8, kImageTypeIndexed, 6, 3, 0);
        const uint8_t colours[5][3] = {{0, 132, 0}, {255, 255, 0}, {255, 0, 0}, {0, 0, 0}, {255, 255, 255}};
        for (int i = 0; i < 5; ++i)
            std::memcpy(target->palette.entries[i], colours[i], 3);
        target->palette.count = 5;
        ASSERT_EQ(RunEngineClipboardCommand(target, 0x81, kCommandClipboardPaste), 0) << c.name;
        ASSERT_EQ(target->currentPlane, 2) << c.name;
        EXPECT_EQ(Pixels(target->planes[1], 0x01), (std::vector<uint8_t>{4, 4, 3, 3})) << c.name;
    }
}

// A palette piece pasted into a black-and-white picture goes by its colours,
// not by its indexes: index 0 white stays white, index 200 black stays black.
TEST_F(EngineClipboardTest, APalettePiecePastedIntoBlackAndWhiteKeepsItsLightAndDark)
{
    ImageDescriptorRecord* source = MakeImage(8, kImageTypeIndexed, 4, 1, 0);
    const uint8_t indexes[4] = {0, 0, 200, 200};
    ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(indexes, 0, 0, 1, 4, 0x01), kTmmOk);
    std::memset(source->palette.entries, 0, sizeof source->palette.entries);
    std::memset(source->palette.entries[0], 255, 3);
    source->palette.count = 256;
    source->planes[0].selection = ShortRect(0, 0, 4, 1);
    ASSERT_EQ(RunEngineClipboardCommand(source, 0x81, kCommandClipboardCopy), 0);

    ImageDescriptorRecord* target = MakeImage(1, kImageTypeBitmap, 8, 2, 0);
    ASSERT_EQ(RunEngineClipboardCommand(target, 0x81, kCommandClipboardPaste), 0);
    ASSERT_EQ(target->currentPlane, 2);
    const std::vector<uint8_t> pasted = Pixels(target->planes[1], 0x01);
    ASSERT_EQ(pasted.size(), 4u);
    EXPECT_GE(pasted[0], 128);
    EXPECT_GE(pasted[1], 128);
    EXPECT_LT(pasted[2], 128);
    EXPECT_LT(pasted[3], 128);
}

// A selection dragged to a new place is still the selection: pasting into it
// (or outside it) puts the dragged pixels down there first and pastes
// through their mask, not over the whole picture that lifting them selected.
TEST_F(EngineClipboardTest, PastingIntoADraggedSelectionPastesIntoItWhereItWasPutDown)
{
    for (const int16_t command : {kCommandPasteIntoSelection, kCommandPasteOutsideSelection}) {
        ImageDescriptorRecord* image = PatternImage(8, 1, 20, 20);
        SelectTool(2);
        image->planes[0].selection = ShortRect(0, 0, 20, 20);
        ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
        // Select 4 x 3 pixels at (2, 2) and drag them to (10, 10).
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(0, 0, 0, 20, 20), 0);
        ASSERT_GE(TmmFillPlaneRectForDepth(255, 2, 2, 3, 4), 0);
        image->planes[0].selection = ShortRect(2, 2, 6, 5);
        ASSERT_EQ(RunFloatImageCommand(image, 0x81, kCommandClipboardCut, ShortPoint(10, 10)), 0);
        ASSERT_EQ(image->currentPlane, 2);
        // Where the pixels were cut from, the background colour went in.
        const std::vector<uint8_t> dropped = [&] {
            std::vector<uint8_t> bytes = Pixels(image->planes[0], 0x01);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    bytes[static_cast<size_t>(10 + y) * 20 + 10 + x] = static_cast<uint8_t>(10 * (2 + x) + 2 + y);
            return bytes;
        }();

        ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, command), 0) << command;
        ASSERT_EQ(image->currentPlane, 2) << command;
        EXPECT_EQ(image->layerFlags & 0xFF00, command == kCommandPasteIntoSelection ? kFloatPastedInto
                                                                                     : kFloatPastedOutside);
        // The dragged pixels lie where they were dropped, and the mask is
        // theirs there (inverted for a paste outside).
        EXPECT_EQ(Pixels(image->planes[0], 0x01), dropped) << command;
        std::vector<uint8_t> mask(20 * 20);
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_GE(TmmGetPlaneRect(mask.data(), 0, 0, 20, 20), 0);
        const uint8_t in = command == kCommandPasteIntoSelection ? 255 : 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool dragged = x >= 10 && x < 14 && y >= 10 && y < 13;
                ASSERT_EQ(mask[static_cast<size_t>(y) * 20 + x], dragged ? in : 255 - in)
                    << command << " at " << x << "," << y;
            }
    }
}

// Clearing a layer pasted outside the selection gives the selection back as
// it was before the paste, not the inverse the paste worked through.
TEST_F(EngineClipboardTest, ClearingALayerPastedOutsideTheSelectionGivesTheSelectionBack)
{
    ImageDescriptorRecord* image = PatternImage(8, 1, 20, 20);
    image->planes[0].selection = ShortRect(0, 0, 4, 2);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    const auto baseMask = [image] {
        std::vector<uint8_t> bytes(20 * 20);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        EXPECT_GE(TmmGetPlaneRect(bytes.data(), 0, 0, 20, 20), 0);
        return bytes;
    };
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_GE(TmmFillPlaneRectForDepth(0, 0, 0, 20, 20), 0);
    ASSERT_GE(TmmFillPlaneRectForDepth(255, 10, 10, 6, 10), 0);
    image->planes[0].selection = ShortRect(10, 10, 20, 16);
    const std::vector<uint8_t> selected = baseMask();
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandPasteOutsideSelection), 0);
    ASSERT_EQ(image->currentPlane, 2);
    ASSERT_NE(baseMask(), selected);
    // Clear (and a cut) with a layer ends it through the selection's cancel.
    ASSERT_EQ(RunSelectionCommand(image, 0x81, kCommandCancelSelection), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(baseMask(), selected);
}

TEST_F(EngineClipboardTest, TheProgramsOwnDibIsNotTakenInAnotherProgramsIs)
{
    ImageDescriptorRecord* image = PatternImage(8, 1, 6, 6);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    EXPECT_FALSE(ClipboardOffersForeignDib());
    // A second copy empties the system clipboard first; the notice that
    // causes leaves the image being made alone.
    image->planes[0].selection = ShortRect(1, 1, 3, 3);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    ASSERT_TRUE(HasEngineClipboard());
    EXPECT_EQ(Pixels(GetEngineClipboard().plane, 0x01), (std::vector<uint8_t>{11, 21, 12, 22}));
    EXPECT_FALSE(SystemDib().empty());

    // Another program's bitmap: 8 bits with a 2-colour table, a 40-byte
    // header, 3 x 2 pixels. Putting it there frees the engine's image.
    ClipboardBytes dib(40, 0);
    PutLe32(dib.data(), 40);
    PutLe32(dib.data() + 4, 3);
    PutLe32(dib.data() + 8, 2);
    PutLe16(dib.data() + 12, 1);
    PutLe16(dib.data() + 14, 8);
    PutLe32(dib.data() + 32, 2);
    const uint8_t table[8] = {0, 0, 0, 0, 200, 100, 50, 0};
    dib.insert(dib.end(), table, table + 8);
    const uint8_t rows[8] = {1, 0, 1, 0, 0, 1, 0, 0}; // bottom row first
    dib.insert(dib.end(), rows, rows + 8);
    ForeignDib(dib);
    EXPECT_FALSE(HasEngineClipboard());
    EXPECT_TRUE(ClipboardOffersForeignDib());
    ASSERT_EQ(PasteImageFromClipboard(), 0);
    ASSERT_TRUE(HasEngineClipboard());
    const EngineClipboardImage& clip = GetEngineClipboard();
    EXPECT_EQ(clip.plane.width, 3);
    EXPECT_EQ(clip.plane.height, 2);
    EXPECT_EQ(clip.paletteSaved, 1);
    EXPECT_EQ(clip.palette.entries[1][0], 50);
    EXPECT_EQ(Pixels(clip.plane, 0x01), (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));

    // The same in a 124-byte header, and refusals that leave the engine
    // clipboard as it was: a compression, rows beyond the block.
    ClipboardBytes v5(124, 0);
    std::copy(dib.begin(), dib.begin() + 40, v5.begin());
    PutLe32(v5.data(), 124);
    v5.insert(v5.end(), dib.begin() + 40, dib.end());
    ForeignDib(v5);
    ASSERT_EQ(PasteImageFromClipboard(), 0);
    EXPECT_EQ(Pixels(GetEngineClipboard().plane, 0x01), (std::vector<uint8_t>{0, 1, 0, 1, 0, 1}));
    const int16_t kept = GetEngineClipboard().plane.tmmImage;
    ClipboardBytes compressed = dib;
    PutLe32(compressed.data() + 16, 1);
    ClipboardBytes cut(dib.begin(), dib.end() - 3);
    ClipboardBytes wide = dib;
    PutLe32(wide.data() + 4, 0x10000);
    ClipboardBytes shortHeader(dib.begin(), dib.begin() + 30);
    for (const ClipboardBytes& bad : {compressed, cut, wide, shortHeader}) {
        // Another program's clipboard: emptying it tells that program, not
        // this one, so the engine's image stays until a paste takes another.
        ForeignDib(bad);
        EXPECT_LT(PasteImageFromClipboard(), 0);
        EXPECT_EQ(GetEngineClipboard().plane.tmmImage, kept);
    }
}

TEST_F(EngineClipboardTest, ClipboardItemsAreJournaledAndReplayACutAsACopy)
{
    ImageDescriptorRecord* image = PatternImage(24, 3, 10, 8);
    JournalDocument* journal = JournalDocument::ConstructFromImage(image, false);
    ASSERT_NE(journal, nullptr);
    image->planes[0].selection = ShortRect(2, 2, 6, 6);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardCopy), 0);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0);
    JournalOperationRecord* list = journal->GetOperationList();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItem(0).category, kJournalClipboard);
    EXPECT_EQ(list->GetItem(0).operation, 1);
    EXPECT_EQ(list->GetItem(0).size, 0);
    EXPECT_EQ(list->GetItem(1).operation, 2);

    // Replayed on a fresh copy of the picture: the same floating plane.
    ReleaseEngineClipboard();
    ImageDescriptorRecord* again = PatternImage(24, 3, 10, 8);
    again->planes[0].selection = ShortRect(2, 2, 6, 6);
    list->AttachImage(again);
    list->StopRecording();
    list->RewindOperations();
    EXPECT_EQ(list->ReplayOperations(), 0);
    ASSERT_EQ(again->currentPlane, 2);
    EXPECT_EQ(again->planes[1].origin.x, 2);
    EXPECT_EQ(Pixels(again->planes[1], 0x07), Pixels(image->planes[1], 0x07));
    // An operation the clipboard does not know fails the replay with a
    // message, rather than passing with nothing done.
    reported_.clear();
    EXPECT_EQ(ReplayClipboardRecord(again, 0x87, 9), kStatusNotSupported);
    EXPECT_EQ(reported_, std::vector<int16_t>{kStatusNotSupported});
    list->AttachImage(image);
    delete journal;
    for (int i = 1; i >= 0; --i)
        if (again->planes[i].tmmImage > 0)
            FreeImagePixels(&again->planes[i], i, again->serial);
    FreeImageDescriptor(again);
}

// A copy takes no undo version, so a failed one has nothing to roll back:
// the picture keeps its undo steps as they were, with no step to redo.
TEST_F(EngineClipboardTest, AFailedCopyIsReportedOnceAndLeavesTheUndoStepsAlone)
{
    ImageDescriptorRecord* image = PatternImage(8, 1, 6, 6);
    JournalDocument* journal = JournalDocument::ConstructFromImage(image, false);
    ASSERT_NE(journal, nullptr);
    reported_.clear();
    // The mask alone (view 0x80) is one plane, the clipboard's grey with
    // its mask two: the copy cannot be made.
    EXPECT_EQ(RunEngineClipboardCommand(image, 0x80, kCommandClipboardCopy), kStatusOutOfMemory);
    EXPECT_EQ(reported_, (std::vector<int16_t>{kStatusOutOfMemory}));
    EXPECT_FALSE(HasEngineClipboard());
    EXPECT_FALSE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(journal->GetOperationList()->GetCount(), 0);
    delete journal;
}

// A paste cancelled from the keyboard leaves the picture as it was, its
// floating plane from an earlier paste included, and no redo step: Redo
// would otherwise merge that plane into the picture and select it all,
// half of a paste the user cancelled.
TEST_F(EngineClipboardTest, ACancelledPasteLeavesThePictureAndNoRedoStep)
{
    ImageDescriptorRecord* source = PatternImage(24, 3, 600, 400);
    source->planes[0].selection = ShortRect(0, 0, 40, 30);
    ASSERT_EQ(RunEngineClipboardCommand(source, 0x87, kCommandClipboardCopy), 0);
    ImageDescriptorRecord* image = PatternImage(24, 3, 600, 400);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin = ShortPoint(300, 200);
    const std::vector<uint8_t> base = Pixels(image->planes[0], 0x07);
    source->planes[0].selection = ShortRect(0, 0, 600, 400);
    ASSERT_EQ(RunEngineClipboardCommand(source, 0x87, kCommandClipboardCopy), 0);

    vl::platform::UseManualClock(100000);
    reported_.clear();
    // The key goes to the window that has the focus, where the running
    // command looks for it.
    if (HWND focus = GetFocus())
        PostMessage(focus, WM_KEYDOWN, VK_ESCAPE, 0);
    else
        PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    vl::platform::AdvanceClock(kProgressEscapePollMs);
    const int16_t status = RunEngineClipboardCommand(image, 0x87, kCommandClipboardPaste);
    vl::platform::UseRealClock();
    UpdateProgress(kProgressEnd, 0);
    ASSERT_EQ(status, kStatusAlreadyReported);
    EXPECT_TRUE(reported_.empty());
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_EQ(image->planes[1].origin.x, 300);
    EXPECT_EQ(Pixels(image->planes[0], 0x07), base);
    // Undo takes back the first paste, Redo brings it back, and nothing
    // further.
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->currentPlane, 1);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_FALSE(CanRedo(image));
    EXPECT_EQ(Pixels(image->planes[0], 0x07), base);
}

TEST_F(EngineClipboardTest, AnImageContentReleasesTheEngineClipboardWhenReplaced)
{
    ImageDescriptorRecord* image = PatternImage(8, 1, 4, 4);
    ASSERT_EQ(RunEngineClipboardCommand(image, 0x81, kCommandClipboardCopy), 0);
    ImageClipboardContent content;
    EXPECT_EQ(content.GetKind(), kClipboardImage);
    content.Release();
    EXPECT_FALSE(HasEngineClipboard());
    EXPECT_TRUE(SystemDib().empty());
}

// A cut, copy or paste that has run for four seconds by its first band
// brings the progress window up; once the command is over the window is
// gone and the wait cursor with it.
TEST_F(EngineClipboardTest, ALongClipboardCommandTakesItsProgressWindowAway)
{
    vl::test::ProgramDialogHost host;
    ASSERT_NE(host.Resources(), nullptr);
    vl::platform::UseManualClock(1000);
    ResetProgress();
    ImageDescriptorRecord* image = PatternImage(24, 3, 64, 48);
    ShowInWindow(image, LongRect(0, 0, 64, 48));
    window_->viewMask = 0x87;
    for (int16_t code : {kCommandClipboardCopy, kCommandClipboardCut, kCommandClipboardPaste}) {
        SCOPED_TRACE(code);
        UpdateProgress(kProgressBegin, 0);
        vl::platform::AdvanceClock(4000);
        EXPECT_EQ(RunImageCommand(window_, code), 0);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_EQ(GetCursorShape(), kCursorArrow);
    }
    ResetProgress();
    vl::platform::UseRealClock();
}

} // namespace
} // namespace imagedoc_test
