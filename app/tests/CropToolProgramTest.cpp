// Free rotate and straightening by a line from the Image menu: a drag
// turns the picture on the screen and Ctrl+Z brings it back. And the crop
// and zoom cells of the tools page in the real program on a private
// X display: a frame dragged with the crop tool and a click inside it crop
// the picture, and Ctrl+S writes exactly what ImageMagick's crop of the
// original gives; the zoom tool's click doubles the view (each picture
// pixel then covers two screen pixels).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

constexpr int kCropPicW = 320;
constexpr int kCropPicH = 240;
constexpr int kEnhanceToolsTab = 1636;
// The picture's top-left pixel: a colour nothing else on the screen has.
constexpr long kCropMarker = 0x13F1A7;

long CropPicturePixel(int x, int y)
{
    if (x == 0 && y == 0)
        return kCropMarker;
    const long r = (x * 3) & 0xFF, g = (y * 5 + 7) & 0xFF, b = (x + 2 * y) & 0xFF;
    return r << 16 | g << 8 | b;
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 24-bit bottom-up BMP of the test picture.
bool WriteCropPicture(const fs::path& path)
{
    const int rowBytes = (kCropPicW * 3 + 3) & ~3;
    std::string bmp = "BM";
    PutLe(bmp, static_cast<uint32_t>(54 + rowBytes * kCropPicH), 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    PutLe(bmp, 40, 4);
    PutLe(bmp, kCropPicW, 4);
    PutLe(bmp, kCropPicH, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    for (int i = 0; i < 6; ++i)
        PutLe(bmp, 0, 4);
    for (int y = kCropPicH - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kCropPicW; ++x) {
            const long c = CropPicturePixel(x, y);
            row.push_back(static_cast<char>(c & 0xFF));
            row.push_back(static_cast<char>((c >> 8) & 0xFF));
            row.push_back(static_cast<char>((c >> 16) & 0xFF));
        }
        row.resize(static_cast<size_t>(rowBytes), '\0');
        bmp += row;
    }
    std::ofstream file(path, std::ios::binary);
    file.write(bmp.data(), static_cast<std::streamsize>(bmp.size()));
    return static_cast<bool>(file);
}

// The BMP's width from its header; -1 when unreadable.
int BmpWidth(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[26] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'B' || header[1] != 'M')
        return -1;
    return header[18] | header[19] << 8 | header[20] << 16 | header[21] << 24;
}

std::string CommandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, n);
    pclose(pipe);
    return output;
}

// Where the picture's pixel (x, y) shows on the screen at 1:1: the first
// place whose 3 x 3 neighbourhood matches; {-1, -1} when nowhere.
ScreenPoint FindPicturePixel(const ScreenImage& screen, int px, int py)
{
    for (int y = 0; y + 2 < screen.height; ++y)
        for (int x = 0; x + 2 < screen.width; ++x) {
            bool same = true;
            for (int v = 0; v < 3 && same; ++v)
                for (int u = 0; u < 3 && same; ++u)
                    same = screen.At(x + u, y + v) == CropPicturePixel(px + u, py + v);
            if (same)
                return ScreenPoint{x, y};
        }
    return {};
}

class CropToolProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    // Where the picture's marker shows once the program has drawn it;
    // {-1, -1} when it never does.
    static ScreenPoint WaitForPicture(ProgramDriver& program)
    {
        return program.WaitForColour(kCropMarker);
    }

    vl::test::TempFolder temp_{"vlcrop."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(CropToolProgram, TheCropCellCropsToTheDraggedFrameAndTheZoomCellDoublesTheView)
{
    const fs::path picture = folder_ / "pic.bmp";
    const fs::path original = folder_ / "original.bmp";
    ASSERT_TRUE(WriteCropPicture(picture));
    fs::copy_file(picture, original);

    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";
    ScreenPoint origin = WaitForPicture(program);
    ASSERT_GE(origin.x, 0) << "the picture is nowhere on the screen";
    {
        const ScreenImage screen = program.Screenshot();
        ASSERT_EQ(screen.At(origin.x + 5, origin.y + 3), CropPicturePixel(5, 3)) << "shown at 1:1";
    }

    ASSERT_TRUE(program.ClickPanelControl(kEnhanceToolsTab));
    const ScreenPoint crop = program.FindPanelCell("crop");
    ASSERT_GE(crop.x, 0) << "no crop cell on the screen";
    ASSERT_TRUE(program.Click(crop));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const ScreenPoint from{origin.x + 30, origin.y + 20};
    const ScreenPoint to{origin.x + 230, origin.y + 170};
    ASSERT_TRUE(program.Drag(from, to));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        // The frame's outline shows inverted on the picture's pixels.
        const ScreenImage screen = program.Screenshot();
        EXPECT_EQ(screen.At(origin.x + 100, origin.y + 20), 0xFFFFFF ^ CropPicturePixel(100, 20));
        EXPECT_EQ(screen.At(origin.x + 100, origin.y + 100), CropPicturePixel(100, 100));
    }
    ASSERT_TRUE(program.Click(ScreenPoint{origin.x + 100, origin.y + 100}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.Save());
    int width = -1;
    for (int attempt = 0; attempt < 100 && width != 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        width = BmpWidth(picture);
    }
    ASSERT_EQ(width, 200) << program.Errors();

    const std::string ours = CommandOutput("convert '" + picture.string() + "' ppm:-");
    const std::string peer =
        CommandOutput("convert '" + original.string() + "' -crop 200x150+30+20 +repage ppm:-");
    ASSERT_FALSE(peer.empty());
    EXPECT_TRUE(ours == peer) << "the saved file differs from ImageMagick's crop";

    // The cropped picture, wherever its window now shows it.
    const ScreenPoint cropped = FindPicturePixel(program.Screenshot(), 30, 20);
    ASSERT_GE(cropped.x, 0) << "the cropped picture is nowhere on the screen";
    origin = cropped;

    // The zoom cell, then a click on the picture: 2:1, so each picture
    // pixel covers two screen pixels across.
    const ScreenPoint zoom = program.FindPanelCell("zoom");
    ASSERT_GE(zoom.x, 0) << "no zoom cell on the screen";
    ASSERT_TRUE(program.Click(zoom));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.Click(ScreenPoint{origin.x + 20, origin.y + 20}));
    bool doubled = false;
    for (int attempt = 0; attempt < 50 && !doubled; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const ScreenImage screen = program.Screenshot();
        // Along a row of the view the colour changes every second pixel.
        int pairs = 0, changes = 0;
        for (int x = origin.x + 40; x < origin.x + 120; ++x) {
            if (screen.At(x, origin.y + 60) != screen.At(x + 1, origin.y + 60))
                ++changes;
            else
                ++pairs;
        }
        doubled = pairs >= 35 && changes >= 35;
    }
    if (!doubled && std::getenv("VL_CROP_SHOT") != nullptr)
        program.Display().Run({"import", "-window", "root", std::getenv("VL_CROP_SHOT")});
    EXPECT_TRUE(doubled) << "the view did not go to 2:1 (zoom cell at " << zoom.x << "," << zoom.y
                         << ", picture at " << origin.x << "," << origin.y << ")";
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace

namespace {

// The picture shown unturned at `origin`: a few of its pixels where they
// were.
bool ShownUnturned(const ScreenImage& screen, ScreenPoint origin)
{
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{5, 3}, std::pair{100, 60}, std::pair{200, 150}})
        if (screen.At(origin.x + x, origin.y + y) != CropPicturePixel(x, y))
            return false;
    return true;
}

bool WaitUntilShown(ProgramDriver& program, ScreenPoint origin, bool unturned)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (ShownUnturned(program.Screenshot(), origin) == unturned)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

// Image > Rotate > Straighten by a Line, a slanted line dragged across the
// picture, then Ctrl+Z: the line turns the picture and Undo brings it back.
void StraightenAndUndo(ProgramDriver& program, ScreenPoint origin)
{
    ASSERT_TRUE(program.Keys({"alt+i", "r", "t"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 40, origin.y + 40}, ScreenPoint{origin.x + 200, origin.y + 60}));
    EXPECT_TRUE(WaitUntilShown(program, origin, false)) << "the line did not straighten the picture";
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    EXPECT_TRUE(WaitUntilShown(program, origin, true)) << "undo did not bring the picture back";
}

TEST_F(CropToolProgram, FreeRotateAndStraightenFromTheImageMenuTurnThePictureUndoably)
{
    const fs::path picture = folder_ / "pic.bmp";
    ASSERT_TRUE(WriteCropPicture(picture));
    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    const ScreenPoint origin = WaitForPicture(program);
    ASSERT_GE(origin.x, 0) << "the picture is nowhere on the screen";
    ASSERT_TRUE(ShownUnturned(program.Screenshot(), origin));

    // Image > Rotate > Free Rotate, then the top-left handle pulled down.
    ASSERT_TRUE(program.Keys({"alt+i", "r", "f"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.MoveMouse(ScreenPoint{origin.x + 100, origin.y + 100}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(program.Drag(ScreenPoint{origin.x + 1, origin.y + 1}, ScreenPoint{origin.x + 12, origin.y + 90}));
    EXPECT_TRUE(WaitUntilShown(program, origin, false)) << "the picture did not turn";
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    EXPECT_TRUE(WaitUntilShown(program, origin, true)) << "undo did not bring the picture back";

    // Image > Rotate > Straighten by a Line: a slanted line turns it.
    ASSERT_NO_FATAL_FAILURE(StraightenAndUndo(program, origin));
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace

namespace {

// The tools page makes the paint brush current; Image > Rotate >
// Straighten by a Line then takes the next drag: the line turns the
// picture, and nothing is painted along it (the brush took the drag and
// painted a stroke while the line did nothing).
TEST_F(CropToolProgram, StraightenFromTheMenuTakesTheDragFromThePanelsBrush)
{
    const fs::path picture = folder_ / "pic.bmp";
    ASSERT_TRUE(WriteCropPicture(picture));
    ProgramDriver program(1280, 1024);
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";
    const ScreenPoint origin = WaitForPicture(program);
    ASSERT_GE(origin.x, 0) << "the picture is nowhere on the screen";
    ASSERT_TRUE(program.ClickPanelControl(kEnhanceToolsTab));
    ASSERT_GE(program.FindPanelCell("paint").x, 0) << "the tools page is not up";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ASSERT_NO_FATAL_FAILURE(StraightenAndUndo(program, origin));
    // Nothing painted along the line: one undo gave the picture back whole.
    const ScreenImage screen = program.Screenshot();
    for (int x = 40; x <= 200; x += 8) {
        const int y = 40 + (x - 40) / 8;
        EXPECT_EQ(screen.At(origin.x + x, origin.y + y), CropPicturePixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(program.QuitAnswering("alt+n"), 0);
}

} // namespace
