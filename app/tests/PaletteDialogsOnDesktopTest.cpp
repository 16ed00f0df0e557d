// Image > Palette in the program on a private X display: a GIF written by
// ImageMagick, made indexed with its own palette, gets more contrast
// through Hue and Tint; Edit > Undo brings the old palette back; the
// picture saved under a new name holds the adjusted palette (read with
// Pillow) and the same indices; Swatches and Colour Field come up and
// change nothing when cancelled.
#include "app/tests/ProgramDriver.h"

#include "operations/adjustments/PaletteAdjustment.h"
#include "platform/testsupport/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;

// A GIF as Pillow reads it: its palette (red, green, blue per entry) and
// its indices.
struct PalDeskGif {
    std::vector<int> palette;
    std::vector<int> indices;
    bool Read() const { return !palette.empty() && !indices.empty(); }
};

PalDeskGif PalDeskReadGif(ProgramDriver& program, const fs::path& file)
{
    static const char* script = "import sys\n"
                                "from PIL import Image\n"
                                "im = Image.open(sys.argv[1])\n"
                                "print(im.mode)\n"
                                "print(' '.join(str(v) for v in im.getpalette()))\n"
                                "print(' '.join(str(v) for v in im.getdata()))\n";
    const vl::test::ToolResult run = program.Display().Run({"/usr/bin/python3", "-c", script, file.string()}, {}, 60000);
    PalDeskGif gif;
    if (run.status != 0)
        return gif;
    std::istringstream lines(run.output);
    std::string mode, palette, indices;
    std::getline(lines, mode);
    std::getline(lines, palette);
    std::getline(lines, indices);
    if (mode != "P")
        return gif;
    std::istringstream p(palette), i(indices);
    for (int v = 0; p >> v;)
        gif.palette.push_back(v);
    for (int v = 0; i >> v;)
        gif.indices.push_back(v);
    return gif;
}

// Pixels that differ between two screenshots.
int PalDeskChanged(const ScreenImage& a, const ScreenImage& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        changed += a.pixels[i] != b.pixels[i];
    return changed;
}

class PaletteDialogsOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    // File > Save As under a new name in the picture's folder; the GIF
    // options take their defaults.
    static bool SaveAs(ProgramDriver& program, const fs::path& file)
    {
        if (!program.Keys({"alt+f", "a"}))
            return false;
        usleep(1200000);
        if (program.Display().Run({"xdotool", "type", "--delay", "50", file.filename().string()}).status != 0)
            return false;
        program.Keys({"Return"});
        usleep(1200000);
        program.Keys({"Return"});
        for (int i = 0; i < 100 && !fs::exists(file); ++i)
            usleep(200000);
        usleep(500000);
        return fs::exists(file);
    }
    vl::test::TempFolder temp_{"vlpaldlg."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(PaletteDialogsOnDesktop, HueAndTintAdjustsTheSavedPaletteUndoRestoresItAndTheEditorsCancelCleanly)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "pal.gif";
    if (program.Display()
            .Run({"convert", "-size", "64x32", "gradient:rgb(200,40,40)-rgb(40,40,200)", "-colors", "8", "-type",
                  "Palette", picture.string()})
            .status != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing";
    if (!PalDeskReadGif(program, picture).Read())
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs it)";
    ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
    usleep(2000000);

    // Pictures open in RGB; Image > Mode > Indexed, Own Palette.
    ASSERT_TRUE(program.Keys({"alt+i", "Right", "i"}));
    usleep(1500000);
    const fs::path before = folder_ / "before.gif";
    ASSERT_TRUE(SaveAs(program, before)) << program.Errors();
    const PalDeskGif original = PalDeskReadGif(program, before);
    ASSERT_TRUE(original.Read());

    std::vector<int> used(original.indices);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    ASSERT_FALSE(used.empty());
    std::vector<uint8_t> entries(original.palette.size() / 3 * 4, 0);
    for (size_t i = 0; i < original.palette.size() / 3; ++i)
        for (int c = 0; c < 3; ++c)
            entries[i * 4 + c] = static_cast<uint8_t>(original.palette[i * 3 + c]);
    PaletteAdjustment contrast;
    contrast.contrast = 50;
    AdjustPaletteEntries(entries.data(), entries.data(), static_cast<int>(entries.size() / 4), contrast);
    auto samePalette = [&](const PalDeskGif& gif, bool adjusted) {
        int differing = 0;
        for (int index : used)
            for (int c = 0; c < 3; ++c) {
                const int expected = adjusted ? entries[index * 4 + c] : original.palette[index * 3 + c];
                EXPECT_EQ(gif.palette[index * 3 + c], expected) << "entry " << index << " channel " << c;
                differing += gif.palette[index * 3 + c] != original.palette[index * 3 + c];
            }
        return differing;
    };
    // Image > Palette > Hue and Tint: the contrast slider (the third stop
    // of the tab order) five pages up to 50, then OK.
    auto adjust = [&] {
        const ScreenImage plain = program.Screenshot();
        ASSERT_TRUE(program.Keys({"alt+i", "p", "h"}));
        usleep(1500000);
        EXPECT_GT(PalDeskChanged(plain, program.Screenshot()), 5000) << "the dialog did not come up";
        ASSERT_TRUE(program.Keys({"Tab", "Tab", "Tab", "Next", "Next", "Next", "Next", "Next"}));
        usleep(500000);
        ASSERT_TRUE(program.Keys({"Return"}));
        usleep(1500000);
    };
    // The picture on the screen: its first pixel's colour, first found
    // scanning rows; a click there makes its window the active one.
    const int first = original.indices[0];
    auto colourOf = [](int r, int g, int b) { return static_cast<long>(r) << 16 | g << 8 | b; };
    const vl::test::ScreenPoint origin = program.FindColour(
        colourOf(original.palette[first * 3], original.palette[first * 3 + 1], original.palette[first * 3 + 2]));
    ASSERT_GE(origin.x, 0) << "the picture is not shown";
    ASSERT_TRUE(program.Click(origin));
    usleep(500000);
    const ScreenImage unadjusted = program.Screenshot();
    // The picture's pixels that differ from the screen before.
    auto pictureChanged = [&](const ScreenImage& now) {
        int changed = 0;
        for (int y = origin.y; y < origin.y + 32; ++y)
            for (int x = origin.x; x < origin.x + 64; ++x)
                changed += now.At(x, y) != unadjusted.At(x, y);
        return changed;
    };

    adjust();
    // The picture shows its new colours at once; Edit > Undo (Ctrl+Z) the
    // old ones (a save ends the undo steps, so it comes first).
    EXPECT_GT(pictureChanged(program.Screenshot()), 500);
    ASSERT_TRUE(program.Click(origin));
    usleep(500000);
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    usleep(1500000);
    EXPECT_LT(pictureChanged(program.Screenshot()), 3);
    const fs::path undone = folder_ / "undone.gif";
    ASSERT_TRUE(SaveAs(program, undone)) << program.Errors();
    const PalDeskGif restored = PalDeskReadGif(program, undone);
    ASSERT_TRUE(restored.Read());
    EXPECT_EQ(restored.indices, original.indices);
    samePalette(restored, false);

    // Again, and saved: the adjusted palette over the same indices.
    adjust();
    const fs::path after = folder_ / "after.gif";
    ASSERT_TRUE(SaveAs(program, after)) << program.Errors();
    const PalDeskGif adjusted = PalDeskReadGif(program, after);
    ASSERT_TRUE(adjusted.Read());
    EXPECT_EQ(adjusted.indices, original.indices);
    EXPECT_GT(samePalette(adjusted, true), 0) << "the contrast changed nothing";

    // Swatches and Colour Field come up; Cancel changes nothing.
    for (const char* key : {"s", "f"}) {
        const ScreenImage plain = program.Screenshot();
        ASSERT_TRUE(program.Keys({"alt+i", "p", key}));
        usleep(1500000);
        EXPECT_GT(PalDeskChanged(plain, program.Screenshot()), 5000) << key;
        ASSERT_TRUE(program.Keys({"Escape"}));
        usleep(800000);
    }
    const fs::path last = folder_ / "last.gif";
    ASSERT_TRUE(SaveAs(program, last)) << program.Errors();
    const PalDeskGif untouched = PalDeskReadGif(program, last);
    ASSERT_TRUE(untouched.Read());
    EXPECT_EQ(untouched.indices, original.indices);
    samePalette(untouched, true);

    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
