// The pattern tile on the real tiled memory: where a fill puts the tile and
// that it writes nothing else, the blocks a large tile is copied in, the
// targets it refuses, stamps along a line, loading and choosing the tile
// file through the Open dialog, a tile made from an image with a floating
// selection, and shape fills painting the real tile.
#include "operations/filters/PatternTileFill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "formats/OpenImageDialog.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/raster/ShapeFill.h"
#include "imaging/raster/ShapeRasterizer.h"
#include "imaging/raster/TmmShapeTarget.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"

namespace {

using vl::test::CodecBytes;

// Tile pixel (x, y): red x, green y, blue a mix of both, so every pixel of
// a tile up to 256 wide tells where in the tile it came from.
uint8_t PatternTileBlue(int x, int y) { return static_cast<uint8_t>(100 + (x * 3 + y) % 150); }

CodecBytes PatternTilePixels(int w, int h)
{
    CodecBytes pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pixels.push_back(static_cast<uint8_t>(x));
            pixels.push_back(static_cast<uint8_t>(y));
            pixels.push_back(PatternTileBlue(x, y));
        }
    return pixels;
}

struct PatternPixel {
    uint8_t r, g, b;
    bool operator==(const PatternPixel&) const = default;
};

PatternPixel PatternPixelAt(const CodecBytes& rgb, int width, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

PatternPixel PatternTileAt(int x, int y)
{
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), PatternTileBlue(x, y)};
}

class PatternTileFillTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
        programFolder_ = Path("program") + "/";
        std::filesystem::create_directories(programFolder_ + kPatternTileFolderName);
        InitEngineServices(resources_, "Velluna", programFolder_.c_str());
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 400, 300);
        SetEngineOwnerWindow(owner_);
        SetRememberedOpenType(-2);
        PatternTileFolder = DynString();
        DeleteCurrentPatternTile();
        // Message boxes are recorded and answered.
        ui_.SetResponder([this](HWND dialog) { return AnswerBox(dialog); });
    }
    void TearDown() override
    {
        DeleteCurrentPatternTile();
        PatternTileFolder = DynString();
        SetCurrentPatternTileProvider(nullptr);
        SetRememberedOpenType(-2);
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
        InitEngineServices(nullptr, "Velluna", "");
        FreeLibrary(resources_);
        CodecEngineTest::TearDown();
    }

    bool AnswerBox(HWND dialog)
    {
        char text[512] = "";
        GetDlgItemText(dialog, 0xFFFF, text, sizeof text);
        boxes_.push_back(text);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }
    // Answers the Open dialog with the path (empty: Cancel), and boxes.
    void AnswerOpenWith(const std::string& path)
    {
        ui_.SetResponder([this, path](HWND dialog) {
            if (GetDlgItem(dialog, cmb1) == nullptr)
                return AnswerBox(dialog);
            char folder[512] = "";
            SendMessage(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
            openFolders_.push_back(folder);
            if (path.empty()) {
                SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
                return true;
            }
            SetDlgItemText(dialog, edt1, path.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0);
            return true;
        });
    }

    // A tile of w x h made current from an image of the pattern.
    PatternTileImage* MakeCurrentTile(int w, int h)
    {
        vl::test::TestImage source(vl::test::MakeImageWithPixels(24, 3, w, h, PatternTilePixels(w, h)));
        EXPECT_EQ(SetCurrentPatternFromImage(source.get()), 1);
        return CurrentPatternTileImage();
    }
    std::string WriteTileBmp(const std::string& path, int w, int h)
    {
        vl::test::BmpFields f;
        f.width = w;
        f.height = h;
        // BMP rows are blue, green, red.
        const CodecBytes rgb = PatternTilePixels(w, h);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            f.rows.push_back(rgb[i + 2]);
            f.rows.push_back(rgb[i + 1]);
            f.rows.push_back(rgb[i]);
        }
        return vl::test::WriteBytes(path, vl::test::MakeBmp(f));
    }

    // A JPEG cut off after the start of its pixels: its header reads, and
    // its reader reports the damage itself.
    std::string WriteCutJpeg(const std::string& path)
    {
        vl::test::TestImage image(vl::test::MakeImageWithPixels(24, 3, 64, 64, vl::test::PatternBytes(64 * 64 * 3, 5)));
        int16_t status = 0;
        CodecBytes bytes = vl::test::SaveImageFile(image.get(), path, 0, &status, kFileTypeJpeg);
        EXPECT_GE(status, 0);
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
                bytes.resize(i + 20);
                break;
            }
        return vl::test::WriteBytes(path, bytes);
    }
    vl::platform::test::UiDriver ui_;
    HMODULE resources_ = nullptr;
    HWND owner_ = nullptr;
    std::string programFolder_;
    std::vector<std::string> boxes_;
    std::vector<std::string> openFolders_;
};

} // namespace

TEST_F(PatternTileFillTest, TheFillLinesUpWithTheImageOriginAndWritesOnlyTheRectangle)
{
    PatternTileImage* tile = MakeCurrentTile(32, 32);
    ASSERT_NE(tile, nullptr);
    for (int keepOrigin : {0, 1}) {
        vl::test::TestImage target(::MakeFilledImage(24, 3, 200, 180, 0));
        ShortRect rect(50, 50, 150, 150);
        ASSERT_EQ(tile->FillRect(target.get(), &rect, keepOrigin), 1);
        // The rectangle moves to the tile grid only without keep-origin.
        const ShortRect snapped = keepOrigin ? ShortRect(50, 50, 150, 150) : ShortRect(32, 32, 150, 150);
        EXPECT_TRUE(rect.Equals(snapped)) << keepOrigin;
        const CodecBytes pixels = vl::test::PlanePixels(target->planes[0]);
        const int start = keepOrigin ? 50 : 32;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 200; ++x) {
                const bool inside = x >= 50 && x < 150 && y >= 50 && y < 150;
                const PatternPixel want = inside ? PatternTileAt((x - start) % 32, (y - start) % 32) : PatternPixel{0, 0, 0};
                ASSERT_EQ(PatternPixelAt(pixels, 200, x, y), want) << keepOrigin << " at " << x << "," << y;
            }
        const PatternPixel corner = PatternPixelAt(pixels, 200, 50, 50);
        EXPECT_EQ(corner, keepOrigin ? PatternTileAt(0, 0) : PatternTileAt(18, 18));
        // A tile that fits one block is read once.
        EXPECT_EQ(tile->Trace().reads, 1);
    }
}

TEST_F(PatternTileFillTest, ALargeTileIsCopiedInBlocksOfAtMost96AndStopsAtTheImageEdge)
{
    PatternTileImage* tile = MakeCurrentTile(200, 100);
    ASSERT_NE(tile, nullptr);
    std::vector<ShortRect> blocks;
    tile->Trace().onRead = [&blocks](const ShortRect& r) { blocks.push_back(r); };

    vl::test::TestImage target(::MakeFilledImage(24, 3, 240, 120, 0));
    ShortRect rect(0, 0, 200, 100);
    ASSERT_EQ(tile->FillRect(target.get(), &rect, 0), 1);
    const std::vector<ShortRect> expected = {{0, 0, 96, 96},    {96, 0, 192, 96},    {192, 0, 200, 96},
                                             {0, 96, 96, 100},  {96, 96, 192, 100},  {192, 96, 200, 100}};
    ASSERT_EQ(blocks.size(), expected.size());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_TRUE(blocks[i].Equals(expected[i])) << i;
    // One block of the target's pixels at most, whatever the tile's size.
    EXPECT_EQ(tile->Trace().largestBuffer, 96 * 96 * 3);
    const CodecBytes pixels = vl::test::PlanePixels(target->planes[0]);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 240; ++x)
            ASSERT_EQ(PatternPixelAt(pixels, 240, x, y), x < 200 && y < 100 ? PatternTileAt(x, y) : PatternPixel{})
                << x << "," << y;

    // On an image 150 wide the third block of a row would start beyond the
    // right edge, and on one 90 high the second row beyond the bottom.
    blocks.clear();
    vl::test::TestImage narrow(::MakeFilledImage(24, 3, 150, 90, 0));
    ShortRect all(0, 0, 150, 90);
    ASSERT_EQ(tile->FillRect(narrow.get(), &all, 0), 1);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[1].Equals(ShortRect(96, 0, 192, 96)));
}

// A region is filled one row at a time: a row reads only the blocks of a
// large tile that it crosses, not the whole tile, and gets the same pixels.
TEST_F(PatternTileFillTest, ARowOfARegionReadsOnlyTheBlocksItCrosses)
{
    PatternTileImage* tile = MakeCurrentTile(300, 300);
    ASSERT_NE(tile, nullptr);
    std::vector<ShortRect> blocks;
    tile->Trace().onRead = [&blocks](const ShortRect& r) { blocks.push_back(r); };
    for (const bool shape : {false, true}) {
        SCOPED_TRACE(shape ? "region target" : "image target");
        blocks.clear();
        vl::test::TestImage target(::MakeFilledImage(24, 3, 300, 200, 0));
        if (shape) {
            TmmShapeTarget region(target->planes[0].tmmImage, target->type);
            ASSERT_NE(tile->FillRect(region, ShortRect(0, 150, 300, 151), 0), 0);
        } else {
            ShortRect rect(0, 150, 300, 151);
            ASSERT_EQ(tile->FillRect(target.get(), &rect, 0), 1);
        }
        // Row 150 lies in the second row of blocks, four blocks across.
        const std::vector<ShortRect> expected = {
            {0, 96, 96, 192}, {96, 96, 192, 192}, {192, 96, 288, 192}, {288, 96, 300, 192}};
        ASSERT_EQ(blocks.size(), expected.size());
        for (size_t i = 0; i < blocks.size(); ++i)
            EXPECT_TRUE(blocks[i].Equals(expected[i])) << i;
        const CodecBytes pixels = vl::test::PlanePixels(target->planes[0]);
        for (int y = 148; y < 153; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(PatternPixelAt(pixels, 300, x, y), y == 150 ? PatternTileAt(x, y) : PatternPixel{})
                    << x << "," << y;
    }

    // Row by row, a whole region comes out as one fill of its rectangle.
    vl::test::TestImage whole(::MakeFilledImage(24, 3, 300, 200, 0));
    vl::test::TestImage rows(::MakeFilledImage(24, 3, 300, 200, 0));
    ShortRect all(10, 20, 290, 190);
    ASSERT_EQ(tile->FillRect(whole.get(), &all, 0), 1);
    TmmShapeTarget region(rows->planes[0].tmmImage, rows->type);
    for (int16_t y = 20; y < 190; ++y)
        ASSERT_NE(tile->FillRect(region, ShortRect(10, y, 290, static_cast<int16_t>(y + 1)), 0), 0);
    EXPECT_EQ(vl::test::PlanePixels(rows->planes[0]), vl::test::PlanePixels(whole->planes[0]));
}

TEST_F(PatternTileFillTest, GreyTargetsTakeTheConvertedTileAndBilevelOrMissingTilesFillNothing)
{
    // A grey tile (equal channels) lands in a grey image as its level.
    CodecBytes grey;
    for (int i = 0; i < 4 * 4; ++i)
        for (int k = 0; k < 3; ++k)
            grey.push_back(static_cast<uint8_t>(i * 10));
    vl::test::TestImage source(vl::test::MakeImageWithPixels(24, 3, 4, 4, grey));
    ASSERT_EQ(SetCurrentPatternFromImage(source.get()), 1);
    PatternTileImage* tile = CurrentPatternTileImage();
    vl::test::TestImage target(::MakeFilledImage(8, 1, 10, 10, 7));
    ShortRect rect(2, 2, 9, 9);
    ASSERT_EQ(tile->FillRect(target.get(), &rect, 0), 1);
    const CodecBytes levels = vl::test::PlanePixels(target->planes[0]);
    EXPECT_EQ(levels[2 * 10 + 2], 10 * (2 * 4 + 2));
    EXPECT_EQ(levels[8 * 10 + 8], 10 * 0);
    EXPECT_EQ(levels[1 * 10 + 5], 7);
    EXPECT_EQ(levels[9 * 10 + 9], 7);

    vl::test::TestImage bilevel(::MakeFilledImage(1, 0, 16, 16, 0));
    ShortRect some(0, 0, 8, 8);
    EXPECT_EQ(tile->FillRect(bilevel.get(), &some, 0), 0);
    EXPECT_EQ(tile->StampAlongLine(bilevel.get(), ShortPoint(0, 0), ShortPoint(4, 0), 1), 0);
    PatternTileImage empty;
    EXPECT_EQ(empty.FillRect(target.get(), &some, 0), 0);
    EXPECT_EQ(empty.StampAlongLine(target.get(), ShortPoint(0, 0), ShortPoint(4, 0), 1), 0);
}

// The bucket's pattern fill paints through a shape target: grey pictures
// take the tile's grey levels and indexed ones its nearest palette entries
// there too (before, only colour pictures took the tile, and a pattern fill
// on any other picture did nothing, silently).
TEST_F(PatternTileFillTest, GreyAndIndexedShapeTargetsTakeTheConvertedTile)
{
    CodecBytes pixels;
    for (int i = 0; i < 4 * 4; ++i) {
        const bool light = (i % 4) < 2;
        for (uint8_t v : {light ? uint8_t{250} : uint8_t{20}, light ? uint8_t{200} : uint8_t{20},
                          light ? uint8_t{50} : uint8_t{20}})
            pixels.push_back(v);
    }
    vl::test::TestImage source(vl::test::MakeImageWithPixels(24, 3, 4, 4, pixels));
    ASSERT_EQ(SetCurrentPatternFromImage(source.get()), 1);
    PatternTileImage* tile = CurrentPatternTileImage();

    vl::test::TestImage grey(::MakeFilledImage(8, kImageTypeGrey, 10, 10, 7));
    {
        TmmShapeTarget target(grey->planes[0].tmmImage, grey->type);
        ASSERT_NE(tile->FillRect(target, ShortRect(2, 2, 9, 9), 0), 0);
    }
    const CodecBytes levels = vl::test::PlanePixels(grey->planes[0]);
    EXPECT_EQ(levels[2 * 10 + 4], (77 * 250 + 150 * 200 + 29 * 50) >> 8); // tile column 0
    EXPECT_EQ(levels[2 * 10 + 2], 20);                                    // tile column 2
    EXPECT_EQ(levels[1 * 10 + 5], 7);
    EXPECT_EQ(levels[9 * 10 + 9], 7);

    vl::test::TestImage indexed(::MakeFilledImage(8, kImageTypeIndexed, 10, 10, 3));
    const uint8_t entries[4][3] = {{0, 0, 0}, {255, 200, 60}, {25, 25, 25}, {90, 90, 200}};
    indexed->palette.count = 4;
    std::memcpy(indexed->palette.entries, entries, sizeof entries);
    {
        // Without its palette an indexed target takes nothing.
        TmmShapeTarget unknown(indexed->planes[0].tmmImage, indexed->type);
        EXPECT_EQ(tile->FillRect(unknown, ShortRect(2, 2, 9, 9), 0), 0);
        TmmShapeTarget target(indexed->planes[0].tmmImage, indexed->type);
        target.SetPalette(&indexed->palette);
        ASSERT_NE(tile->FillRect(target, ShortRect(2, 2, 9, 9), 0), 0);
    }
    const CodecBytes index = vl::test::PlanePixels(indexed->planes[0]);
    EXPECT_EQ(index[2 * 10 + 4], 1);
    EXPECT_EQ(index[2 * 10 + 2], 2);
    EXPECT_EQ(index[1 * 10 + 5], 3);
    EXPECT_EQ(index[9 * 10 + 9], 3);
}

// A CMYK picture takes the tile in its inks (before, the bucket's pattern
// fill did nothing on it, and said nothing).
TEST_F(PatternTileFillTest, AFourChannelShapeTargetTakesTheTileInItsInks)
{
    MakeCurrentTile(4, 4);
    PatternTileImage* tile = CurrentPatternTileImage();
    vl::test::TestImage cmyk(::MakeFilledImage(32, kImageTypeFourChannel, 10, 10, 7));
    {
        TmmShapeTarget target(cmyk->planes[0].tmmImage, cmyk->type);
        ASSERT_NE(tile->FillRect(target, ShortRect(2, 2, 9, 9), 0), 0);
    }
    const CodecBytes inks = vl::test::PlanePixels(cmyk->planes[0]);
    auto ink = [&](int x, int y, int c) { return inks[(static_cast<size_t>(y) * 10 + x) * 4 + c]; };
    uint8_t want[4];
    const PatternPixel p = PatternTileAt(3 % 4, 5 % 4);
    const uint8_t rgb[3] = {p.r, p.g, p.b};
    ConvertRgbPixelsToCmyk(rgb, 3, want, 4, 1);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(ink(3, 5, c), want[c]) << c;
        EXPECT_EQ(ink(1, 5, c), 7) << c;
        EXPECT_EQ(ink(9, 9, c), 7) << c;
    }
}

// A fill says what it does while it runs, whether it paints an image record
// or a region through a shape target (the bucket's pattern fill): on a
// large picture it takes seconds, and before, the shape target's fill
// showed no progress at all.
TEST_F(PatternTileFillTest, EveryFillShowsItsProgressWhileItRuns)
{
    ui_.AdvanceClock(1000); // an operation's start is its tick count, never 0
    PatternTileImage* tile = MakeCurrentTile(200, 100);
    ASSERT_NE(tile, nullptr);
    const std::string text = LoadResourceText(kPatternProgressText, 128);
    ASSERT_FALSE(text.empty());
    struct Seen {
        bool running;
        std::string text;
    };
    std::vector<Seen> seen;
    tile->Trace().onRead = [&seen](const ShortRect&) {
        seen.push_back({IsProgressRunning(), GetProgressStatusText() != nullptr ? GetProgressStatusText() : ""});
    };
    for (const bool shape : {false, true}) {
        seen.clear();
        vl::test::TestImage target(::MakeFilledImage(24, 3, 240, 120, 0));
        if (shape) {
            TmmShapeTarget region(target->planes[0].tmmImage, target->type);
            ASSERT_NE(tile->FillRect(region, ShortRect(0, 0, 240, 120), 0), 0);
        } else {
            ShortRect rect(0, 0, 240, 120);
            ASSERT_EQ(tile->FillRect(target.get(), &rect, 0), 1);
        }
        ASSERT_FALSE(seen.empty()) << shape;
        for (const Seen& s : seen) {
            EXPECT_TRUE(s.running) << shape;
            EXPECT_EQ(s.text, text) << shape;
        }
        EXPECT_FALSE(IsProgressRunning()) << shape;
    }
}

// A one-pixel tile over a picture is a position per pixel: the progress
// hears of each percentage once, not of every position.
TEST_F(PatternTileFillTest, ATinyTileReportsEachPercentageOnce)
{
    PatternTileImage* tile = MakeCurrentTile(1, 1);
    ASSERT_NE(tile, nullptr);
    static std::vector<int16_t> values;
    values.clear();
    SetProgressCallback([](int16_t value) { values.push_back(value); });
    vl::test::TestImage target(::MakeFilledImage(24, 3, 200, 100, 0));
    ShortRect rect(0, 0, 200, 100);
    const int filled = tile->FillRect(target.get(), &rect, 0);
    SetProgressCallback(nullptr);
    ASSERT_EQ(filled, 1);
    // Begin, 0 to 100 percent, end.
    ASSERT_EQ(values.size(), 103u);
    for (size_t i = 1; i + 1 < values.size(); ++i)
        EXPECT_EQ(values[i], static_cast<int16_t>(i - 1)) << i;
}

TEST_F(PatternTileFillTest, StampsLandOnEveryStepthPointAndAStepBelowOneIsOne)
{
    MakeCurrentTile(2, 2);
    PatternTileImage* tile = CurrentPatternTileImage();
    struct Case {
        int16_t step;
        std::vector<int> columns;
    };
    for (const Case& c : {Case{5, {0, 5, 10}}, Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                          Case{-3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, Case{4, {0, 4, 8}}}) {
        vl::test::TestImage target(::MakeFilledImage(24, 3, 16, 4, 0));
        EXPECT_EQ(tile->StampAlongLine(target.get(), ShortPoint(0, 1), ShortPoint(10, 1), c.step), 1);
        const CodecBytes pixels = vl::test::PlanePixels(target->planes[0]);
        // Each stamp puts the 2 x 2 tile with its corner on the point; later
        // stamps overlap earlier ones by a column at step 1.
        std::vector<bool> stamped(16, false);
        for (int column : c.columns)
            stamped[column] = stamped[column + 1] = true;
        for (int x = 0; x < 16; ++x) {
            const PatternPixel top = PatternPixelAt(pixels, 16, x, 1);
            EXPECT_EQ(top.b != 0, stamped[x]) << "step " << c.step << " column " << x;
            EXPECT_EQ(PatternPixelAt(pixels, 16, x, 0), PatternPixel{}) << x;
            EXPECT_EQ(PatternPixelAt(pixels, 16, x, 3), PatternPixel{}) << x;
        }
        // The last stamp overhangs the image's right edge: clipped, not refused.
        EXPECT_EQ(PatternPixelAt(pixels, 16, c.columns.back(), 1), PatternTileAt(0, 0));
    }
    // One stamp on its own, hanging over the bottom-right corner.
    vl::test::TestImage target(::MakeFilledImage(24, 3, 16, 4, 0));
    EXPECT_EQ(tile->StampAt(target.get(), ShortPoint(15, 3)), 1);
    const CodecBytes pixels = vl::test::PlanePixels(target->planes[0]);
    EXPECT_EQ(PatternPixelAt(pixels, 16, 15, 3), PatternTileAt(0, 0));
    EXPECT_EQ(PatternPixelAt(pixels, 16, 14, 3), PatternPixel{});
}

TEST_F(PatternTileFillTest, LoadingReadsTheFileAndAFailedReadSaysSoUnlessTheReaderDid)
{
    PatternTileImage tile;
    ASSERT_EQ(tile.LoadFromFile(WriteTileBmp(Path("tile.bmp"), 20, 12).c_str()), 1);
    EXPECT_TRUE(tile.IsLoaded());
    EXPECT_EQ(tile.TileWidth(), 20);
    EXPECT_EQ(tile.TileHeight(), 12);
    vl::test::TestImage target(::MakeFilledImage(24, 3, 40, 24, 0));
    ShortRect rect(0, 0, 40, 24);
    ASSERT_EQ(tile.FillRect(target.get(), &rect, 0), 1);
    EXPECT_EQ(PatternPixelAt(vl::test::PlanePixels(target->planes[0]), 40, 25, 13), PatternTileAt(5, 1));
    EXPECT_TRUE(boxes_.empty());

    // Not an image at all: refused before reading, quietly.
    PatternTileImage text;
    vl::test::WriteBytes(Path("notes.txt"), CodecBytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(text.LoadFromFile(Path("notes.txt").c_str()), 0);
    EXPECT_FALSE(text.IsLoaded());
    EXPECT_TRUE(boxes_.empty());

    // A read that fails without a word from the reader: string 10002; one
    // the reader has reported (-12345): nothing more.
    const std::string unreadable = LoadResourceText(kPatternUnreadableString);
    ASSERT_FALSE(unreadable.empty());
    ReportPatternLoadFailure(-1);
    ReportPatternLoadFailure(kStatusAlreadyReported);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], unreadable);

    // A reader that reported the damage itself (-12345): nothing more.
    boxes_.clear();
    vl::test::CodecReports().clear();
    PatternTileImage broken;
    EXPECT_EQ(broken.LoadFromFile(WriteCutJpeg(Path("cut.jpg")).c_str()), 0);
    EXPECT_FALSE(broken.IsLoaded());
    EXPECT_FALSE(vl::test::CodecReports().empty());
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PatternTileFillTest, ChoosingStartsInTheTilesFolderCancelKeepsAndAFailedLoadLeavesNone)
{
    const std::string tiles = programFolder_ + kPatternTileFolderName;
    const std::string good = WriteTileBmp(tiles + "bricks.bmp", 8, 8);
    MakeCurrentTile(4, 4);
    PatternTileImage* before = CurrentPatternTileImage();

    AnswerOpenWith("");
    ChoosePatternTileCommand();
    EXPECT_EQ(CurrentPatternTileImage(), before);
    ASSERT_EQ(openFolders_.size(), 1u);
    EXPECT_EQ(std::filesystem::path(openFolders_[0]), std::filesystem::path(tiles).parent_path());

    AnswerOpenWith(good);
    ChoosePatternTileCommand();
    ASSERT_NE(CurrentPatternTileImage(), nullptr);
    EXPECT_EQ(CurrentPatternTileImage()->TileWidth(), 8);
    EXPECT_STREQ(PatternTileFolder.Text(), tiles.c_str());

    // A file elsewhere: the next choice starts there.
    std::filesystem::create_directories(Path("more"));
    AnswerOpenWith(WriteCutJpeg(Path("more/cut.jpg")));
    ChoosePatternTileCommand();
    EXPECT_EQ(CurrentPatternTileImage(), nullptr);
    EXPECT_EQ(GetCurrentPatternTile(), nullptr);
    // The folder follows successful choices only.
    EXPECT_STREQ(PatternTileFolder.Text(), tiles.c_str());
    EXPECT_EQ(std::filesystem::path(openFolders_.back()), std::filesystem::path(tiles).parent_path());
}

// The Open dialog lists sounds and movies too. Choosing one as the tile
// loses the tile the user had, so the command says that the file is no
// picture it can use (before, it said nothing, and the bucket's pattern
// choice then painted the plain colour).
TEST_F(PatternTileFillTest, ChoosingASoundAsTheTileSaysItCannotBeUsed)
{
    MakeCurrentTile(4, 4);
    const std::string sound = vl::test::WriteBytes(Path("hum.wav"), vl::test::SilentWave(40));
    const std::string unreadable = LoadResourceText(kPatternUnreadableString);
    ASSERT_FALSE(unreadable.empty());

    AnswerOpenWith(sound);
    ChoosePatternTileCommand();
    EXPECT_EQ(openFolders_.size(), 1u);
    EXPECT_EQ(CurrentPatternTileImage(), nullptr);
    EXPECT_EQ(boxes_, std::vector<std::string>{unreadable});
}

TEST_F(PatternTileFillTest, ATileFromAnImageIsAPrivateCopyWithTheFloatingSelectionMerged)
{
    vl::test::TestImage source(vl::test::MakeImageWithPixels(24, 3, 6, 4, PatternTilePixels(6, 4)));
    ImagePlaneDescriptor& floating = source->planes[1];
    floating.depth = 24;
    floating.type = 3;
    floating.width = 2;
    floating.height = 2;
    ASSERT_GT(AllocateImagePixels(&floating, 1, source->serial), 0);
    ASSERT_GE(TmmSelectImage(floating.tmmImage), 0);
    ASSERT_EQ(TmmFillPixelRectForDepth(0x00FAFAFA, 0, 0, 2, 2, 0x07), kTmmOk);
    floating.origin = ShortPoint(3, 1);
    source->currentPlane = 2;

    EXPECT_EQ(SetCurrentPatternFromImage(nullptr), 0);
    ASSERT_EQ(SetCurrentPatternFromImage(source.get()), 1);
    PatternTileImage* tile = CurrentPatternTileImage();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(GetCurrentPatternTile(), nullptr); // the shapes' provider is not installed yet
    InstallPatternTiles();
    EXPECT_EQ(GetCurrentPatternTile(), tile);
    const CodecBytes copy = vl::test::PlanePixels(tile->TileImage()->planes[0]);
    EXPECT_EQ(PatternPixelAt(copy, 6, 3, 1), (PatternPixel{250, 250, 250}));
    EXPECT_EQ(PatternPixelAt(copy, 6, 4, 2), (PatternPixel{250, 250, 250}));
    EXPECT_EQ(PatternPixelAt(copy, 6, 2, 1), PatternTileAt(2, 1));
    EXPECT_NE(tile->TileImage()->planes[0].tmmImage, source->planes[0].tmmImage);
    // The source keeps its floating selection.
    EXPECT_EQ(PatternPixelAt(vl::test::PlanePixels(source->planes[0]), 6, 3, 1), PatternTileAt(3, 1));
    FreeImagePixels(&source->planes[1], 1, source->serial);
    source->currentPlane = 1;
}

TEST_F(PatternTileFillTest, ShapeFillsPaintTheRealTile)
{
    MakeCurrentTile(8, 8);
    InstallPatternTiles();
    std::vector<ShortPoint> outline;
    for (ShortPoint p : {ShortPoint(4, 4), ShortPoint(20, 4), ShortPoint(20, 14), ShortPoint(4, 14), ShortPoint(4, 4)})
        outline.push_back(ShortPoint(static_cast<int16_t>(p.x * 8), static_cast<int16_t>(p.y * 8)));
    ShapeFillParameters fill;
    fill.kind = 3;
    fill.bounds = ShortRect(0, 0, 200, 200);
    PlainShapeTarget colour(24, 18, kShapeColourImageType, 0);
    FillShapeOutline(colour, outline, fill);
    int painted = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 24; ++x) {
            if (colour.At(x, y, 2) == 0)
                continue;
            ++painted;
            // Lined up with the image origin, whichever run painted it.
            const PatternPixel want = PatternTileAt(x % 8, y % 8);
            ASSERT_EQ((PatternPixel{colour.At(x, y, 0), colour.At(x, y, 1), colour.At(x, y, 2)}), want)
                << x << "," << y;
        }
    EXPECT_GT(painted, 100);
    EXPECT_EQ(colour.At(2, 2, 2), 0);
    EXPECT_EQ(colour.At(22, 16, 2), 0);
}
