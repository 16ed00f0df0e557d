// Colour reduction in the program on a private X display, beside netpbm:
// ImageMagick's rose made indexed by Image > Mode > Indexed, Own Palette and
// saved as a GIF reads in Pillow as a palette picture of its own colours
// (not the web cube), as close to the photo as netpbm's median cut with
// Floyd-Steinberg (the command diffuses when its palette is full); flat
// greys made black and white by Image > Mode > Black and White by Diffusion
// and saved as a BMP have the black share of pamditherbw -fs per grey.
#include "app/tests/ProgramDriver.h"

#include "platform/testsupport/PpmPeer.h"
#include "platform/testsupport/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;

class ReductionOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    bool Shell(ProgramDriver& program, const std::string& command)
    {
        return program.Display().Run({"sh", "-c", command}, {}, 120000).status == 0;
    }
    // File > Save As under a new name in the picture's folder, of the type
    // whose first letter is `type` in the type list (none: the picture's
    // own); an options dialog, if the type has one, takes its defaults.
    static bool SaveAs(ProgramDriver& program, const fs::path& file, const char* type = nullptr)
    {
        if (!program.Keys({"alt+f", "a"}))
            return false;
        usleep(1200000);
        if (!program.Type(file.filename().string()))
            return false;
        if (type != nullptr) {
            program.Keys({"alt+t", type});
            usleep(500000);
        }
        program.Keys({"Return"});
        for (int i = 0; i < 25 && !fs::exists(file); ++i)
            usleep(200000);
        if (!fs::exists(file))
            program.Keys({"Return"});
        for (int i = 0; i < 100 && !fs::exists(file); ++i)
            usleep(200000);
        usleep(800000);
        return fs::exists(file);
    }
    // Image > Mode, then the item's letter.
    static bool Mode(ProgramDriver& program, const char* letter)
    {
        const bool pressed = program.Keys({"alt+i", "Right", letter});
        usleep(3000000);
        return pressed;
    }

    vl::test::TempFolder temp_{"vlreddesk."};
    const fs::path folder_ = temp_.Root();
};

TEST_F(ReductionOnDesktop, OwnPaletteGifIsAnAdaptivePaletteAsCloseAsNetpbms)
{
    ProgramDriver program(1280, 1024);
    const fs::path bmp = folder_ / "rose.bmp", ppm = folder_ / "rose.ppm";
    if (!Shell(program, "convert rose: -resize 300% -alpha off -type TrueColor '" + bmp.string() + "' && convert '" +
                            bmp.string() + "' '" + ppm.string() + "'"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    if (program.Display().Run({"/usr/bin/python3", "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs it)";
    const fs::path map = folder_ / "map.ppm", floyd = folder_ / "floyd.ppm";
    ASSERT_TRUE(Shell(program, "pnmcolormap 256 '" + ppm.string() + "' > '" + map.string() + "' 2>/dev/null && " +
                                   "pnmremap -floyd -mapfile='" + map.string() + "' '" + ppm.string() + "' > '" +
                                   floyd.string() + "' 2>/dev/null"))
        << "netpbm is missing";

    ASSERT_TRUE(program.Start(folder_ / "home", {bmp.string()})) << program.Errors();
    usleep(2000000);
    ASSERT_TRUE(Mode(program, "i"));
    const fs::path gif = folder_ / "own.gif";
    ASSERT_TRUE(SaveAs(program, gif, "g")) << program.Errors();

    // Pillow: the mode, the palette's entries that the pixels use and how
    // many of them lie off the web cube; the pixels as a PPM.
    const fs::path back = folder_ / "own.ppm";
    const vl::test::ToolResult read =
        program.Display().Run({"/usr/bin/python3", "-c",
                               "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                               "p = im.getpalette()\nused = sorted(set(im.getdata()))\n"
                               "off = sum(1 for i in used if any(p[3 * i + c] % 51 for c in range(3)))\n"
                               "print(im.mode, len(used), off)\nim.convert('RGB').save(sys.argv[2])\n",
                               gif.string(), back.string()},
                              {}, 60000);
    ASSERT_EQ(read.status, 0) << read.output;
    std::istringstream facts(read.output);
    std::string mode;
    int used = 0, offCube = 0;
    facts >> mode >> used >> offCube;
    EXPECT_EQ(mode, "P");
    EXPECT_GT(used, 200) << "an adaptive palette of the rose's many colours";
    EXPECT_GT(offCube, used / 2) << "the palette is the web cube, not the picture's own";

    int w = 0, h = 0, w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint8_t> photo = vl::test::ReadPpmPixels(ppm.string(), &w, &h);
    const std::vector<uint8_t> ours = vl::test::ReadPpmPixels(back.string(), &w1, &h1);
    const std::vector<uint8_t> theirs = vl::test::ReadPpmPixels(floyd.string(), &w2, &h2);
    ASSERT_FALSE(photo.empty());
    ASSERT_EQ(ours.size(), photo.size());
    ASSERT_EQ(theirs.size(), photo.size());
    const double psnr = vl::test::PsnrOf(photo, ours), peer = vl::test::PsnrOf(photo, theirs);
    EXPECT_GE(psnr, peer - 1.0) << "ours " << psnr << " dB, pnmremap -floyd " << peer << " dB";
    std::printf("Indexed, Own Palette as GIF: %.2f dB (pnmcolormap 256 + pnmremap -floyd %.2f dB)\n", psnr, peer);
    EXPECT_EQ(program.Quit(), 0);
}

TEST_F(ReductionOnDesktop, DiffusionBmpHasNetpbmsBlackSharePerGrey)
{
    ProgramDriver program(1280, 1024);
    // Flat greys side by side, each a square, as an RGB picture (its
    // luminance is the grey) and as a PGM for pamditherbw.
    const int greys[] = {16, 51, 100, 128, 160, 204, 240};
    const int side = 192, count = 7, width = side * count;
    const fs::path bmp = folder_ / "greys.bmp", pgm = folder_ / "greys.pgm";
    {
        std::ofstream f(pgm, std::ios::binary);
        f << "P5\n" << width << " " << side << "\n255\n";
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < width; ++x)
                f.put(static_cast<char>(greys[x / side]));
    }
    if (!Shell(program, "convert '" + pgm.string() + "' -type TrueColor -alpha off '" + bmp.string() + "'"))
        GTEST_SKIP() << "ImageMagick's convert is missing";
    if (program.Display().Run({"/usr/bin/python3", "-c", "import PIL"}).status != 0)
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs it)";
    // pamditherbw diffuses light intensity, taking its input as BT.709
    // coded; coding the greys first makes its intensities the greys. It
    // starts its error rows from random numbers: a fixed seed makes its
    // shares the same from run to run.
    const fs::path pbm = folder_ / "theirs.pbm";
    ASSERT_TRUE(Shell(program, "pamdepth 65535 '" + pgm.string() +
                                   "' | pnmgamma -lineartobt709 | pamditherbw -fs -randomseed=1 | pamtopnm > '" + pbm.string() +
                                   "' 2>/dev/null"))
        << "netpbm is missing";

    ASSERT_TRUE(program.Start(folder_ / "home", {bmp.string()})) << program.Errors();
    usleep(2000000);
    ASSERT_TRUE(Mode(program, "d"));
    const fs::path saved = folder_ / "bw.bmp";
    ASSERT_TRUE(SaveAs(program, saved)) << program.Errors();

    // The white share of each square's inside (16 pixels from its edges),
    // as Pillow reads the files.
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "im = Image.open(sys.argv[1])\nprint(im.mode)\nim = im.convert('L')\n"
                               "side = int(sys.argv[2])\n"
                               "for k in range(im.size[0] // side):\n"
                               "    box = im.crop((k * side + 16, 16, k * side + side - 16, side - 16))\n"
                               "    px = list(box.getdata())\n"
                               "    print(sum(1 for v in px if v >= 128) / len(px))\n";
    auto shares = [&](const fs::path& file, std::string* mode) {
        const vl::test::ToolResult run = program.Display().Run(
            {"/usr/bin/python3", "-c", script, file.string(), std::to_string(side)}, {}, 60000);
        std::istringstream lines(run.output);
        std::vector<double> values;
        lines >> *mode;
        for (double v = 0; lines >> v;)
            values.push_back(v);
        return values;
    };
    std::string ourMode, theirMode;
    const std::vector<double> ours = shares(saved, &ourMode), theirs = shares(pbm, &theirMode);
    EXPECT_TRUE(ourMode == "1" || ourMode == "P") << ourMode;
    ASSERT_EQ(ours.size(), static_cast<size_t>(count));
    ASSERT_EQ(theirs.size(), static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        // The values being diffused are held to 0 .. 65280, which loses
        // some of the large errors of the rare pixels of pale and deep
        // greys: there the shares part by up to 2/255.
        const double bound = greys[k] >= 40 && greys[k] <= 180 ? 1.0 / 255 : 2.5 / 255;
        EXPECT_NEAR(ours[k], theirs[k], bound) << "grey " << greys[k];
    }
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
