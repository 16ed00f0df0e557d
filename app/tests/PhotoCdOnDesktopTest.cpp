// The program on a private X display opens a Photo CD image pack through
// File Open: the picture comes up at Base (768 x 512, the preferred
// resolution when pictures open at the preferred one) in an image window at one screen pixel a picture pixel, and
// the screen shows the colours the reader decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "formats/codec/PhotoCdPack.h"
#include "formats/tests/PhotoCdTestSupport.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

// A pack whose Base picture has a ramp, a bright block at its top-left and
// a dark block at its bottom-right corner, 16 x 16 pixels each.
vl::test::PcdPack MarkedPack()
{
    vl::test::PcdPack pack = vl::test::MakePcdPack(3);
    vl::test::PcdPicture& base = pack.pictures[2];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            base.luma[static_cast<size_t>(y) * 768 + x] = 235;
            base.luma[static_cast<size_t>(511 - y) * 768 + 767 - x] = 8;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            base.c1[static_cast<size_t>(y) * 384 + x] = 220; // bright blue
            base.c2[static_cast<size_t>(y) * 384 + x] = 110;
            base.c1[static_cast<size_t>(255 - y) * 384 + 383 - x] = 100;
            base.c2[static_cast<size_t>(255 - y) * 384 + 383 - x] = 200; // dark red
        }
    vl::test::PutPcdPicture(pack.bytes, vl::test::kPcdBaseOffset, base);
    return pack;
}

long At(const std::vector<uint8_t>& rgb, int x, int y)
{
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * 768 + x) * 3];
    return (long{p[0]} << 16) | (long{p[1]} << 8) | p[2];
}

TEST(PhotoCdOnDesktop, FileOpenShowsAnImagePackAtBaseAsTheReaderDecodesIt)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing, or the program is not built";
    vl::test::TempFolder temp("vlpcddesk.");
    const fs::path folder = temp.Root();
    const std::string pack = (folder / "IMG0001.PCD").string();
    vl::test::WritePcdFile(pack, MarkedPack().bytes);

    // What the reader makes of it.
    PhotoCdPack reader;
    ASSERT_EQ(reader.Open(pack.c_str(), false), 0);
    ASSERT_TRUE(reader.SelectResolution(kPhotoCdIndexBase));
    std::vector<uint8_t> rgb(768 * 512 * 3);
    ASSERT_TRUE(reader.ReadRows(0, 512, rgb.data(), 768 * 3));
    const long topLeft = At(rgb, 0, 0);
    const long bottomRight = At(rgb, 767, 511);
    ASSERT_NE(topLeft, bottomRight);

    ProgramDriver program(1280, 1024);
    fs::create_directories(folder / "home");
    // Pictures open at the preferred resolution (Options, Open Resolution),
    // which for Photo CD packs is Base until the user picks another.
    std::ofstream(folder / "home" / "registry.ini") << "[HKEY_CURRENT_USER\\Software\\Lumivane\\Velluna\\Preferences]\n"
                                                      "Image Resolution=dword:1\n";
    ASSERT_TRUE(program.Start(folder / "home")) << program.Errors();
    // The name goes into the dialog's name field, which has the focus when
    // the dialog is up; the dialog's grey face shows then. A
    // program still starting up may miss the first Ctrl+O.
    bool dialog = false;
    for (int attempt = 0; attempt < 4 && !dialog; ++attempt) {
        usleep(2000000);
        const std::string found = program.Display().Run({"xdotool", "search", "--onlyvisible", "--name", "^Velluna"}).output;
        const std::string window = found.substr(0, found.find('\n'));
        program.Display().Run({"xdotool", "windowfocus", "--sync", window});
        program.Display().Run({"xdotool", "key", "ctrl+o"});
        // The dialog's face covers a large part of the screen.
        for (int i = 0; i < 20 && !dialog; ++i) {
            usleep(250000);
            dialog = program.Display().CountScreenPixels(0xC0C0C0) > 100000;
        }
    }
    ASSERT_TRUE(dialog) << "no Open dialog";
    usleep(500000);
    ASSERT_EQ(program.Display().Run({"xdotool", "type", "--delay", "40", pack}).status, 0);
    usleep(500000);
    ASSERT_EQ(program.Display().Run({"xdotool", "key", "Return"}).status, 0);

    // The picture's top-left corner is the first pixel of its bright block.
    ScreenPoint origin;
    for (int i = 0; i < 15 && origin.x < 0; ++i) {
        usleep(1000000);
        origin = program.FindColour(topLeft);
    }
    ASSERT_GE(origin.x, 0) << "the picture is not on the screen\n" << program.Errors();
    const vl::test::ScreenImage screen = program.Screenshot();
    // 768 x 512 at one to one: the dark block ends exactly at the far corner.
    EXPECT_EQ(screen.At(origin.x + 767, origin.y + 511), bottomRight);
    EXPECT_EQ(screen.At(origin.x + 752, origin.y + 496), bottomRight);
    EXPECT_NE(screen.At(origin.x + 768, origin.y + 511), bottomRight);
    EXPECT_NE(screen.At(origin.x + 767, origin.y + 512), bottomRight);
    // Probes across the ramp show the decoded colours.
    int differing = 0;
    for (int y = 20; y < 500; y += 37)
        for (int x = 20; x < 750; x += 53)
            if (screen.At(origin.x + x, origin.y + y) != At(rgb, x, y))
                ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
