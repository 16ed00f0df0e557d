// The brush tools in the real program on a private X display: the program
// opens a 400 x 300 picture, the tools tab of the panel is chosen, a brush
// cell is picked and the mouse drags across the picture's middle row; the
// picture is saved with Ctrl+S and read back. Each tool leaves its own
// trace on the path and nothing beyond its reach; the eyedropper's Ctrl-click
// puts the picked colour into the colour cell. The Edit menu's wand
// tolerance item opens its dialog.
#include "app/tests/ProgramDriver.h"

#include "panel/VellunaRemoteControl.h"
#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

constexpr int kPicW = 400;
constexpr int kPicH = 300;

struct BrushRgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const BrushRgb&) const = default;
};

struct BrushPicture {
    std::vector<BrushRgb> px = std::vector<BrushRgb>(static_cast<size_t>(kPicW) * kPicH);
    BrushRgb& At(int x, int y) { return px[static_cast<size_t>(y) * kPicW + x]; }
    const BrushRgb& At(int x, int y) const { return px[static_cast<size_t>(y) * kPicW + x]; }
    void Fill(BrushRgb c) { std::fill(px.begin(), px.end(), c); }
    // Two corner marks by which the picture is found on the screen.
    void Mark()
    {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                At(x, y) = {11, 22, 33};
                At(kPicW - 1 - x, kPicH - 1 - y) = {33, 22, 11};
            }
    }
};

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool WriteBrushBmp(const fs::path& path, const BrushPicture& picture)
{
    const uint32_t row = (kPicW * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLe(out, 54 + row * kPicH, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, kPicW, 4);
    PutLe(out, kPicH, 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, row * kPicH, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    for (int y = kPicH - 1; y >= 0; --y) {
        for (int x = 0; x < kPicW; ++x) {
            const BrushRgb& c = picture.At(x, y);
            out.push_back(static_cast<uint8_t>(c.b));
            out.push_back(static_cast<uint8_t>(c.g));
            out.push_back(static_cast<uint8_t>(c.r));
        }
        for (uint32_t k = kPicW * 3; k < row; ++k)
            out.push_back(0);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file.good();
}

// Reads back an uncompressed 24-bit picture of the test's size; false for
// anything else.
bool ReadBrushBmp(const fs::path& path, BrushPicture* picture)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> in((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M')
        return false;
    auto le = [&in](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
        return v;
    };
    const uint32_t offset = le(10, 4);
    const auto width = static_cast<int32_t>(le(18, 4));
    const auto height = static_cast<int32_t>(le(22, 4));
    if (width != kPicW || std::abs(height) != kPicH || le(28, 2) != 24 || le(30, 4) != 0)
        return false;
    const uint32_t row = (kPicW * 3 + 3) & ~3u;
    if (offset + static_cast<size_t>(row) * kPicH > in.size())
        return false;
    for (int y = 0; y < kPicH; ++y) {
        const int stored = height > 0 ? kPicH - 1 - y : y;
        const uint8_t* p = in.data() + offset + static_cast<size_t>(stored) * row;
        for (int x = 0; x < kPicW; ++x)
            picture->At(x, y) = {p[3 * x + 2], p[3 * x + 1], p[3 * x]};
    }
    return true;
}

// Whether the picture is on the screen with its top-left corner at `at`.
bool PictureAt(const ScreenImage& screen, const LibraryPicture& picture, ScreenPoint at)
{
    if (picture.width == 0)
        return false;
    for (int v = 0; v < picture.height; ++v)
        for (int u = 0; u < picture.width; ++u)
            if (screen.At(at.x + u, at.y + v) != picture.At(u, v))
                return false;
    return true;
}

// The place of a brush cell in the panel's tool grid (five to a row; the
// colour cell takes two places in each of rows 2 and 3).
int CellPosition(const std::string& cell)
{
    static const struct {
        const char* name;
        int position;
    } places[] = {{"paint", 5}, {"spray", 6}, {"smudge", 8}, {"clone", 9},
                  {"eyedrop", 17}, {"redeye", 18}, {"dust", 19}};
    for (const auto& place : places)
        if (cell == place.name)
            return place.position;
    return -1;
}

int Saturation(const BrushRgb& c)
{
    const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return hi == 0 ? 0 : (hi - lo) * 255 / hi;
}

class BrushToolsOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }

    // Starts the program on the picture, picks the cell and finds the
    // picture on the screen; then `act` works on it (origin = the
    // picture's top-left pixel on the screen).
    void Run(const std::string& cell, const BrushPicture& picture, bool save,
             const std::function<void(ProgramDriver&, ScreenPoint origin, ScreenPoint grid)>& act,
             const char* preset = nullptr)
    {
        const fs::path pic = folder_ / (cell + ".bmp");
        ASSERT_TRUE(WriteBrushBmp(pic, picture));
        ProgramDriver program(1280, 1024);
        ASSERT_TRUE(program.Start(folder_ / ("home-" + cell), {pic.string()})) << program.Errors();
        ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";
        ASSERT_TRUE(program.ClickPanelControl(kEnhanceTab));
        ASSERT_TRUE(program.MoveMouse(ScreenPoint{5, 1000}));
        // The tool grid, found by its first cell (zoom, not chosen); the
        // cell asked for lies at its place in the grid's five columns.
        const LibraryPicture first = vl::test::LoadLibraryPicture("zoomU");
        ASSERT_GT(first.width, 0);
        ScreenPoint grid;
        for (int i = 0; i < 50 && grid.x < 0; ++i) {
            grid = FindPictureOnScreen(program.Screenshot(), first);
            if (grid.x < 0)
                usleep(200000);
        }
        if (grid.x < 0)
            Keep(program, cell + "-no-grid.png");
        ASSERT_GE(grid.x, 0) << "the tool grid is not on the screen";
        const int position = CellPosition(cell);
        ASSERT_GE(position, 0) << cell;
        const ScreenPoint at{grid.x + (position % 5) * first.width + first.width / 2,
                             grid.y + (position / 5) * (first.height + 1) + first.height / 2};
        // The cell shows itself chosen once the panel has made the tool
        // current; only then does the mouse go to the picture. A click that
        // came while the program was still busy starting is given again.
        const LibraryPicture chosen = vl::test::LoadLibraryPicture((cell + "F").c_str());
        ASSERT_GT(chosen.width, 0) << cell;
        const ScreenPoint corner{at.x - first.width / 2, at.y - first.height / 2};
        bool shown = false;
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            ASSERT_TRUE(program.Click(at));
            ASSERT_TRUE(program.MoveMouse(ScreenPoint{5, 1000}));
            for (int i = 0; i < 25 && !shown; ++i) {
                shown = PictureAt(program.Screenshot(), chosen, corner);
                if (!shown)
                    usleep(200000);
            }
        }
        if (!shown)
            Keep(program, cell + "-not-chosen.png");
        ASSERT_TRUE(shown) << cell << " is not shown chosen";
        // A brush of the preset grid under the tools, when one is asked for.
        if (preset != nullptr) {
            const LibraryPicture brush = vl::test::LoadLibraryPicture(preset);
            ASSERT_GT(brush.width, 0) << preset;
            ScreenPoint place;
            for (int i = 0; i < 50 && place.x < 0; ++i) {
                place = FindPictureOnScreen(program.Screenshot(), brush);
                if (place.x < 0)
                    usleep(200000);
            }
            ASSERT_GE(place.x, 0) << preset << " is not on the screen";
            ASSERT_TRUE(program.Click(ScreenPoint{place.x + brush.width / 2, place.y + brush.height / 2}));
            ASSERT_TRUE(program.MoveMouse(ScreenPoint{5, 1000}));
            std::string name = preset;
            name.back() = 'F';
            const LibraryPicture picked = vl::test::LoadLibraryPicture(name.c_str());
            bool marked = false;
            for (int i = 0; i < 100 && !marked; ++i) {
                marked = picked.width == 0 || PictureAt(program.Screenshot(), picked, place);
                if (!marked)
                    usleep(200000);
            }
            ASSERT_TRUE(marked) << preset << " is not shown chosen";
        }
        // The picture at 1:1: both corner marks where they belong.
        const ScreenPoint origin = program.WaitForColour(0x0B1621);
        ASSERT_GE(origin.x, 0) << "the picture is not on the screen";
        ASSERT_EQ(program.Screenshot().At(origin.x + kPicW - 1, origin.y + kPicH - 1), 0x21160B)
            << "the picture is not shown at 1:1";
        const time_t before = Modified(pic);
        act(program, origin, grid);
        Keep(program, cell + "-after.png");
        if (save) {
            usleep(300000);
            ASSERT_TRUE(program.Save());
            for (int i = 0; i < 100 && Modified(pic) == before; ++i)
                usleep(200000);
        }
        EXPECT_EQ(program.Quit(), 0);
        ASSERT_TRUE(ReadBrushBmp(pic, &saved_)) << "the saved picture cannot be read";
    }
    // With VL_SCREENSHOT_DIR set, the screen goes into a file there.
    static void Keep(ProgramDriver& program, const std::string& name)
    {
        if (const char* shots = std::getenv("VL_SCREENSHOT_DIR"))
            program.Display().Run({"import", "-window", "root", (fs::path(shots) / name).string()});
    }
    static time_t Modified(const fs::path& path)
    {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return 0;
        return st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000;
    }
    static void DragAcross(ProgramDriver& program, ScreenPoint origin)
    {
        ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 50, origin.y + 150}, ScreenPoint{origin.x + 350, origin.y + 150},
                                 30));
    }
    // Pixels further than `reach` from the path (50..350, 150) are as before.
    void ExpectUntouchedBeyond(const BrushPicture& before, int reach) const
    {
        int changed = 0;
        for (int y = 0; y < kPicH; ++y)
            for (int x = 0; x < kPicW; ++x) {
                const int dx = x < 50 ? 50 - x : (x > 350 ? x - 350 : 0);
                const int dy = y - 150;
                if (dx * dx + dy * dy <= reach * reach)
                    continue;
                changed += saved_.At(x, y) == before.At(x, y) ? 0 : 1;
            }
        EXPECT_EQ(changed, 0);
    }

    vl::test::TempFolder temp_{"vlbrush."};
    const fs::path folder_ = temp_.Root();
    BrushPicture saved_;
};

TEST_F(BrushToolsOnDesktop, ThePaintBrushDarkensTheMiddleRowTowardTheForeground)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("paint", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) { DragAcross(program, origin); }));
    // Black or red, the foreground has no green: the green falls.
    for (int x = 80; x <= 320; x += 40)
        EXPECT_LT(saved_.At(x, 150).g, 150) << x;
    ExpectUntouchedBeyond(picture, 14);
}

// Strokes flicked faster than the program paints: the press, two far moves
// and the release go to the display in one go, five times over. Each
// stroke is a V whose bottom the straight line from press to release
// misses; both legs are painted to their ends, every time.
TEST_F(BrushToolsOnDesktop, FastStrokesRunThroughEveryPointThePointerReported)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    picture.Mark();
    const int rows[] = {30, 80, 130, 180, 230};
    ASSERT_NO_FATAL_FAILURE(Run("paint", picture, true, [&rows](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        for (int y : rows) {
            auto at = [&origin](int x, int v) { return std::vector<std::string>{std::to_string(origin.x + x), std::to_string(origin.y + v)}; };
            std::vector<std::string> argv{"xdotool", "mousemove", "--sync"};
            for (const std::string& s : at(30, y))
                argv.push_back(s);
            for (const char* step : {"mousedown", "1", "mousemove"})
                argv.push_back(step);
            for (const std::string& s : at(200, y + 40))
                argv.push_back(s);
            argv.push_back("mousemove");
            for (const std::string& s : at(370, y))
                argv.push_back(s);
            argv.push_back("mouseup");
            argv.push_back("1");
            ASSERT_EQ(program.Display().Run(argv).status, 0);
        }
    }));
    for (int y : rows) {
        for (int k = 0; k <= 10; ++k) {
            const int x1 = 30 + 170 * k / 10, y1 = y + 40 * k / 10;
            EXPECT_LT(saved_.At(x1, y1).g, 150) << "first leg " << x1 << "," << y1;
            const int x2 = 200 + 170 * k / 10, y2 = y + 40 - 40 * k / 10;
            EXPECT_LT(saved_.At(x2, y2).g, 150) << "second leg " << x2 << "," << y2;
        }
        // The straight line from the press to the release is no part of it.
        EXPECT_EQ(saved_.At(200, y), (BrushRgb{200, 200, 200})) << y;
    }
}

TEST_F(BrushToolsOnDesktop, AStrokeOverAWhollySelectedPictureFollowsThePointerToItsEnd)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("paint", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        ASSERT_TRUE(program.Keys({"ctrl+a"}));
        usleep(500000);
        DragAcross(program, origin);
    }));
    // The whole path is painted, not only the dab where the press began.
    for (int x = 60; x <= 340; x += 40)
        EXPECT_LT(saved_.At(x, 150).g, 150) << x;
    ExpectUntouchedBeyond(picture, 14);
}

TEST_F(BrushToolsOnDesktop, CtrlZTakesThePaintedStrokeBackOffTheScreenAndTheFile)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    picture.Mark();
    long painted = -1, undone = -1;
    ASSERT_NO_FATAL_FAILURE(Run("paint", picture, true, [&](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        DragAcross(program, origin);
        const ScreenPoint middle{origin.x + 200, origin.y + 150};
        for (int i = 0; i < 50; ++i) {
            painted = program.Screenshot().At(middle.x, middle.y);
            if (painted != 0xC8C8C8)
                break;
            usleep(200000);
        }
        ASSERT_TRUE(program.Keys({"ctrl+z"}));
        for (int i = 0; i < 50; ++i) {
            undone = program.Screenshot().At(middle.x, middle.y);
            if (undone == 0xC8C8C8)
                break;
            usleep(200000);
        }
    }));
    EXPECT_NE(painted, 0xC8C8C8) << "the stroke did not show";
    EXPECT_EQ(undone, 0xC8C8C8) << "undo did not take the stroke back";
    // Saved after the undo: the picture as it was.
    EXPECT_EQ(saved_.px, picture.px);
}

TEST_F(BrushToolsOnDesktop, TheAirbrushHeldASecondCoversMoreThanAClick)
{
    BrushPicture picture;
    picture.Fill({230, 230, 230});
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("spray", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        ASSERT_TRUE(program.Click(ScreenPoint{origin.x + 100, origin.y + 150}));
        ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 300, origin.y + 150}));
        ASSERT_TRUE(program.Display().Run({"xdotool", "mousedown", "1"}).status == 0);
        usleep(1000000);
        ASSERT_TRUE(program.Display().Run({"xdotool", "mouseup", "1"}).status == 0);
    }));
    auto ink = [&](int cx) {
        long sum = 0;
        for (int y = 130; y <= 170; ++y)
            for (int x = cx - 20; x <= cx + 20; ++x)
                sum += 230 - saved_.At(x, y).g;
        return sum;
    };
    EXPECT_GT(ink(100), 0);
    EXPECT_GT(ink(300), ink(100));
}

TEST_F(BrushToolsOnDesktop, SmudgeCarriesTheColoursAlongThePath)
{
    BrushPicture picture;
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x)
            picture.At(x, y) = x < 200 ? BrushRgb{220, 30, 30} : BrushRgb{30, 30, 220};
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("smudge", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) { DragAcross(program, origin); }));
    // Where the two colours met, the stroke mixed them: pixels with much
    // of both, which the picture did not have.
    int mixed = 0;
    for (int x = 185; x <= 215; ++x)
        mixed += saved_.At(x, 150).r > 60 && saved_.At(x, 150).b > 60 ? 1 : 0;
    EXPECT_GT(mixed, 0);
    ExpectUntouchedBeyond(picture, 14);
}

TEST_F(BrushToolsOnDesktop, CloneCopiesTheSourceAtTheOffsetOfTheCtrlClick)
{
    BrushPicture picture;
    for (int y = 0; y < kPicH; ++y)
        for (int x = 0; x < kPicW; ++x)
            picture.At(x, y) = y < 100 ? BrushRgb{(x / 10) % 2 == 0 ? 240 : 20, 120, x * 255 / kPicW}
                                       : BrushRgb{128, 128, 128};
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("clone", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 50, origin.y + 50}));
        ASSERT_TRUE(program.Display().Run({"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"}).status == 0);
        usleep(300000);
        DragAcross(program, origin);
    }));
    int close = 0, total = 0;
    for (int x = 80; x <= 320; x += 3) {
        const BrushRgb& got = saved_.At(x, 150);
        const BrushRgb& source = picture.At(x, 50);
        ++total;
        close += std::abs(got.r - source.r) <= 24 && std::abs(got.b - source.b) <= 24 ? 1 : 0;
    }
    EXPECT_GT(close, total * 3 / 4) << close << " of " << total;
    ExpectUntouchedBeyond(picture, 14);
}

TEST_F(BrushToolsOnDesktop, RedEyeLowersTheSaturationOfARedDisc)
{
    BrushPicture picture;
    picture.Fill({120, 110, 100});
    for (int y = 140; y <= 160; ++y)
        for (int x = 190; x <= 210; ++x)
            if ((x - 200) * (x - 200) + (y - 150) * (y - 150) <= 64)
                picture.At(x, y) = {230, 20, 25};
    picture.Mark();
    ASSERT_NO_FATAL_FAILURE(Run("redeye", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) { DragAcross(program, origin); }));
    EXPECT_LT(Saturation(saved_.At(200, 150)), Saturation(picture.At(200, 150)));
    ExpectUntouchedBeyond(picture, 14);
}

TEST_F(BrushToolsOnDesktop, DustLeavesFewerSpecksOnASpeckledPatch)
{
    BrushPicture picture;
    picture.Fill({128, 128, 128});
    for (int y = 144; y <= 156; y += 4)
        for (int x = 60; x <= 340; x += 7)
            picture.At(x, y) = {255, 255, 255};
    picture.Mark();
    // The tool's own brush, of strength 10: the paper grain every stroke
    // of the program carries must let it through.
    ASSERT_NO_FATAL_FAILURE(Run("dust", picture, true, [](ProgramDriver& program, ScreenPoint origin, ScreenPoint) {
        DragAcross(program, origin);
    }));
    auto specks = [](const BrushPicture& p) {
        int n = 0;
        for (int y = 144; y <= 156; ++y)
            for (int x = 60; x <= 340; ++x)
                n += p.At(x, y).r > 200 ? 1 : 0;
        return n;
    };
    EXPECT_LT(specks(saved_), specks(picture));
    ExpectUntouchedBeyond(picture, 14);
}

TEST_F(BrushToolsOnDesktop, TheEyedroppersCtrlClickSetsTheBackgroundShownInTheColourCell)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    for (int y = 120; y <= 180; ++y)
        for (int x = 170; x <= 230; ++x)
            picture.At(x, y) = {37, 180, 90};
    picture.Mark();
    long inCell = -1;
    ASSERT_NO_FATAL_FAILURE(Run("eyedrop", picture, false, [&inCell](ProgramDriver& program, ScreenPoint origin, ScreenPoint grid) {
        ASSERT_GE(grid.x, 0);
        ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 200, origin.y + 150}));
        ASSERT_TRUE(program.Display().Run({"xdotool", "keydown", "ctrl", "click", "1", "keyup", "ctrl"}).status == 0);
        ASSERT_TRUE(program.MoveMouse(ScreenPoint{5, 1000}));
        // The colour cell spans the first two columns of the grid's third
        // and fourth rows; count its pixels of the picked colour.
        const LibraryPicture first = vl::test::LoadLibraryPicture("zoomU");
        for (int i = 0; i < 50 && inCell <= 0; ++i) {
            const ScreenImage screen = program.Screenshot();
            inCell = 0;
            for (int y = grid.y + 2 * first.height; y < grid.y + 4 * first.height + 3; ++y)
                for (int x = grid.x; x < grid.x + 2 * first.width; ++x)
                    inCell += screen.At(x, y) == 0x25B45A ? 1 : 0;
            if (inCell <= 0)
                usleep(200000);
        }
    }));
    EXPECT_GT(inCell, 0);
    // A pick changes no pixel.
    EXPECT_EQ(saved_.px, picture.px);
}

TEST_F(BrushToolsOnDesktop, TheEditMenusWandToleranceOpensItsDialog)
{
    BrushPicture picture;
    picture.Fill({200, 200, 200});
    picture.Mark();
    const fs::path pic = folder_ / "wand.bmp";
    ASSERT_TRUE(WriteBrushBmp(pic, picture));
    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home-wand", {pic.string()})) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    // Wait for the picture (the splash goes first).
    const ScreenPoint origin = program.WaitForColour(0x0B1621);
    ASSERT_GE(origin.x, 0);
    const ScreenImage before = program.Screenshot();
    // Alt+E opens Edit; W is the item's key. The dialog's window is drawn
    // into the program's screen: a box of new pixels over the picture
    // area whose face is the dialog grey.
    ASSERT_TRUE(program.Keys({"alt+e", "w"}));
    long grey = 0;
    for (int i = 0; i < 50 && grey < 20000; ++i) {
        usleep(200000);
        const ScreenImage now = program.Screenshot();
        grey = 0;
        for (size_t k = 0; k < now.pixels.size() && k < before.pixels.size(); ++k)
            grey += now.pixels[k] == 0xC0C0C0 && before.pixels[k] != 0xC0C0C0 ? 1 : 0;
    }
    if (const char* shots = std::getenv("VL_SCREENSHOT_DIR"))
        program.Display().Run({"import", "-window", "root", (fs::path(shots) / "wand-tolerance.png").string()});
    EXPECT_GE(grey, 20000) << "no dialog came up";
    ASSERT_TRUE(program.Keys({"Escape"}));
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
