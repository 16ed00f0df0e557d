// The slide show of a catalog selection in the real program on a private X
// display: three JPEG pictures in a collection, the catalog frame's
// slide-show button, timed advance in the options dialog, and the show on a
// display the program fills for as long as it runs.
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

long ShotColour(int i)
{
    return i == 0 ? 0xD03020 : i == 1 ? 0x20B040 : 0x3050E0;
}

bool NearColour(long a, long b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// Where the picture lies on the screen, exactly; {-1, -1} when nowhere.
vl::test::ScreenPoint FindPicture(const vl::test::ScreenImage& screen, const vl::test::LibraryPicture& picture)
{
    if (picture.width == 0)
        return {};
    for (int y = 0; y + picture.height <= screen.height; ++y)
        for (int x = 0; x + picture.width <= screen.width; ++x) {
            bool same = true;
            for (int py = 0; py < picture.height && same; py += 3)
                for (int px = 0; px < picture.width && same; px += 3)
                    same = screen.At(x + px, y + py) == picture.At(px, py);
            if (same)
                return vl::test::ScreenPoint{x, y};
        }
    return {};
}

// A collection of the pictures written by the catalog tests' byte-level
// fixture (Pillow makes the thumbnails).
bool WriteShots(const fs::path& pictures, const fs::path& collection)
{
    const char* source = std::getenv("VL_SOURCE_DIR");
    const fs::path script = pictures.parent_path() / "collection.py";
    std::ofstream(script) << "import io, os, sys\n"
                             "sys.path.insert(0, sys.argv[3])\n"
                             "import catalog_fixture as cf\n"
                             "from PIL import Image\n"
                             "names = sorted(n for n in os.listdir(sys.argv[1]) if n.endswith('.jpg'))\n"
                             "offsets = [cf.slot_offset(i) for i in range(len(names))]\n"
                             "slots = []\n"
                             "for i, name in enumerate(names):\n"
                             "    picture = Image.open(os.path.join(sys.argv[1], name)).convert('RGB')\n"
                             "    w0, h0 = picture.size\n"
                             "    picture.thumbnail((96, 96))\n"
                             "    out = io.BytesIO()\n"
                             "    picture.save(out, 'JPEG', quality=90)\n"
                             "    w, h = picture.size\n"
                             "    following = offsets[i + 1] if i + 1 < len(names) else 0\n"
                             "    previous = offsets[i - 1] if i > 0 else 0\n"
                             "    slots.append((cf.record(following, previous, os.path.join(sys.argv[1], name),\n"
                             "                            'Shot %d' % (i + 1), kind=1, record_type=12,\n"
                             "                            thumbnail=(w, w * 3, h, 24, len(out.getvalue())),\n"
                             "                            image=(0x5F0000, 24, 1, w0, h0, 72, 72)), out.getvalue()))\n"
                             "head = cf.header(len(names), len(names), 0, offsets[-1], offsets[0])\n"
                             "open(sys.argv[2], 'wb').write(cf.assemble(head, slots))\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + pictures.string() + "' '" +
                                collection.string() + "' '" + std::string(source != nullptr ? source : ".") +
                                "/catalog/tests'";
    return std::system(command.c_str()) == 0 && fs::exists(collection);
}

// A JPEG of one colour at the size ("400x300"), made by ImageMagick.
bool MakeShot(vl::test::ProgramDriver& program, const fs::path& path, long colour, const std::string& size)
{
    char fill[40];
    std::snprintf(fill, sizeof fill, "xc:rgb(%ld,%ld,%ld)", colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF);
    return program.Display().Run({"convert", "-size", size, fill, "-quality", "95", path.string()}).status == 0;
}

// Red, green and blue shots of 400 x 300 in `root`/pictures, catalogued in
// `root`/shots.col; false when the catalog cannot be written.
bool MakeShotsCollection(vl::test::ProgramDriver& program, const fs::path& root)
{
    const fs::path pictures = root / "pictures";
    fs::create_directories(pictures);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(MakeShot(program, pictures / ("shot" + std::to_string(i + 1) + ".jpg"), ShotColour(i), "400x300"));
    return WriteShots(pictures, root / "shots.col");
}

// The program's window size on the display, from xdotool.
bool WindowSize(vl::test::ProgramDriver& program, int* width, int* height)
{
    const auto result = program.Display().Run({"xdotool", "getwindowgeometry", "--shell", program.WindowId()});
    if (result.status != 0)
        return false;
    const auto value = [&](const char* key) {
        const size_t at = result.output.find(key);
        return at == std::string::npos ? -1 : std::atoi(result.output.c_str() + at + std::strlen(key));
    };
    *width = value("WIDTH=");
    *height = value("HEIGHT=");
    return *width > 0 && *height > 0;
}

TEST(SlideShowProgram, TheSelectionPlaysCentredOnABlackFullScreenAndAKeyEndsIt)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlslideprogram.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    vl::test::ProgramDriver program(1280, 1024);
    const fs::path collection = root / "shots.col";
    if (!MakeShotsCollection(program, root))
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";

    ASSERT_TRUE(program.Start(root / "home", {collection.string()})) << program.Errors();
    int windowWidth = 0, windowHeight = 0;
    ASSERT_TRUE(WindowSize(program, &windowWidth, &windowHeight));
    EXPECT_LT(windowWidth, 1280) << "the program starts in a window";

    // The slide-show button of the catalog frame, found by its art.
    const vl::test::LibraryPicture button = vl::test::LoadLibraryPicture("catshwU");
    ASSERT_GT(button.width, 0);
    vl::test::ScreenPoint at;
    for (int i = 0; i < 100 && at.x < 0; ++i, usleep(100000))
        at = FindPicture(program.Screenshot(), button);
    ASSERT_GE(at.x, 0) << program.Errors();
    ASSERT_TRUE(program.Click(vl::test::ScreenPoint{at.x + button.width / 2, at.y + button.height / 2}));

    // The options: timed advance (Alt+T), 5 seconds in its field, OK.
    usleep(1500000);
    program.Display().Run({"import", "-window", "root", (root / "dialog.png").string()});
    ASSERT_TRUE(program.Keys({"alt+t", "Tab", "BackSpace", "BackSpace", "BackSpace", "5", "Return"}));

    // The show: the display is black but for the first picture, 640 x 480
    // in the middle of the whole display (1280 x 1024).
    vl::test::ScreenImage shown;
    for (int i = 0; i < 100; ++i, usleep(100000)) {
        shown = program.Screenshot();
        // The whole slide is there once its transition has drawn its last band.
        if (NearColour(shown.At(640, 512), ShotColour(0), 8) && NearColour(shown.At(322, 274), ShotColour(0), 8) &&
            NearColour(shown.At(957, 749), ShotColour(0), 8))
            break;
    }
    program.Display().Run({"import", "-window", "root", (root / "show.png").string()});
    EXPECT_TRUE(NearColour(shown.At(640, 512), ShotColour(0), 8)) << std::hex << shown.At(640, 512);
    EXPECT_TRUE(NearColour(shown.At(322, 274), ShotColour(0), 8)) << std::hex << shown.At(322, 274);
    EXPECT_TRUE(NearColour(shown.At(957, 749), ShotColour(0), 8)) << std::hex << shown.At(957, 749);
    for (const vl::test::ScreenPoint p :
         {vl::test::ScreenPoint{5, 5}, vl::test::ScreenPoint{317, 512}, vl::test::ScreenPoint{962, 512},
          vl::test::ScreenPoint{640, 268}, vl::test::ScreenPoint{640, 756}, vl::test::ScreenPoint{1275, 1019}})
        EXPECT_EQ(shown.At(p.x, p.y), 0) << p.x << "," << p.y;
    int fullWidth = 0, fullHeight = 0;
    ASSERT_TRUE(WindowSize(program, &fullWidth, &fullHeight));
    EXPECT_EQ(fullWidth, 1280);
    EXPECT_EQ(fullHeight, 1024);

    // After five seconds the second picture.
    bool second = false;
    for (int i = 0; i < 120 && !second; ++i, usleep(100000))
        second = NearColour(program.Screenshot().At(640, 512), ShotColour(1), 8);
    EXPECT_TRUE(second);

    // A key ends the show and the window comes back to its size.
    ASSERT_TRUE(program.Keys({"Escape"}));
    int backWidth = 0, backHeight = 0;
    for (int i = 0; i < 50; ++i, usleep(100000))
        if (WindowSize(program, &backWidth, &backHeight) && backWidth == windowWidth && backHeight == windowHeight)
            break;
    EXPECT_EQ(backWidth, windowWidth);
    EXPECT_EQ(backHeight, windowHeight);
    program.Display().Run({"import", "-window", "root", (root / "after.png").string()});
    if (const char* keep = std::getenv("VL_KEEP_SCREENS"))
        for (const char* name : {"dialog.png", "show.png", "after.png"})
            fs::copy_file(root / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}

// The screen pixels within a JPEG's reach of the colour, in the rows from
// `top` down (all rows by default); the first of them goes to `first`.
long CountNear(const vl::test::ScreenImage& screen, long colour, vl::test::ScreenPoint* first, int top = 0)
{
    long count = 0;
    for (int y = std::max(top, 0); y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (NearColour(screen.At(x, y), colour, 8) && count++ == 0 && first != nullptr)
                *first = vl::test::ScreenPoint{x, y};
    return count;
}

TEST(SlideShowProgram, AnEntryDraggedToAnotherCatalogWindowIsCopiedThere)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlslidedrag.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    vl::test::ProgramDriver program(1024, 768);
    // Two collections: red, green and blue shots in the first, one yellow
    // shot in the second.
    const fs::path first = root / "first", second = root / "second";
    fs::create_directories(first);
    fs::create_directories(second);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(MakeShot(program, first / ("shot" + std::to_string(i) + ".jpg"), ShotColour(i), "160x120"));
    ASSERT_TRUE(MakeShot(program, second / "yellow.jpg", 0xE0D020, "160x120"));
    if (!WriteShots(first, root / "first.col") || !WriteShots(second, root / "second.col"))
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";
    ASSERT_TRUE(program.Start(root / "home", {(root / "first.col").string(), (root / "second.col").string()}))
        << program.Errors();
    // Window > Tile puts the two catalog windows one above the other.
    usleep(2000000);
    ASSERT_TRUE(program.Keys({"alt+w", "t"}));
    vl::test::ScreenPoint red;
    long reds = 0;
    for (int i = 0; i < 100 && reds < 40 * 30; ++i, usleep(100000))
        reds = CountNear(program.Screenshot(), ShotColour(0), &red);
    ASSERT_GE(reds, 40 * 30) << program.Errors();
    vl::test::ScreenPoint yellow;
    long yellows = 0;
    for (int i = 0; i < 50 && yellows < 40 * 30; ++i, usleep(100000))
        yellows = CountNear(program.Screenshot(), 0xE0D020, &yellow);
    ASSERT_GE(yellows, 40 * 30);
    // Drop the red shot beside the yellow one in the other window.
    const vl::test::ScreenPoint from{red.x + 10, red.y + 10};
    const vl::test::ScreenPoint to{yellow.x + 300, yellow.y + 10};
    ASSERT_NE(from.y / 100, to.y / 100) << "the windows lie one above the other";
    ASSERT_TRUE(program.Drag(from, to, 12));
    long after = 0;
    for (int i = 0; i < 30 && after < 2 * reds - 100; ++i, usleep(100000))
        after = CountNear(program.Screenshot(), ShotColour(0), nullptr);
    program.Display().Run({"import", "-window", "root", (root / "drag.png").string()});
    if (const char* keep = std::getenv("VL_KEEP_SCREENS"))
        fs::copy_file(root / "drag.png", fs::path(keep) / "drag.png", fs::copy_options::overwrite_existing);
    EXPECT_GE(after, 2 * reds - 100) << "the red shot shows in both windows";
    EXPECT_EQ(program.Quit(), 0) << program.Errors();
}

TEST(SlideShowProgram, TwoPicturesDraggedFromACatalogBecomeSlidesOfAShow)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlslidehand.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    vl::test::ProgramDriver program(1280, 1024);
    if (!MakeShotsCollection(program, root))
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";
    ASSERT_TRUE(program.Start(root / "home", {(root / "shots.col").string()})) << program.Errors();
    vl::test::ScreenPoint red, blue;
    for (int i = 0; i < 100 && (red.x < 0 || blue.x < 0); ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        CountNear(screen, ShotColour(0), &red);
        CountNear(screen, ShotColour(2), &blue);
    }
    ASSERT_GE(red.x, 0) << program.Errors();
    ASSERT_GE(blue.x, 0);
    // Slides > New Slide Show, then Window > Tile: the show lies under the
    // catalog.
    ASSERT_TRUE(program.Keys({"alt+s", "n"}));
    usleep(1500000);
    ASSERT_TRUE(program.Keys({"alt+w", "t"}));
    usleep(1500000);
    // The catalog's first row stays where it was; the show's grey face is
    // the lowest grey square under it.
    vl::test::ScreenImage tiled = program.Screenshot();
    vl::test::ScreenPoint show;
    for (int y = tiled.height - 1; y > red.y + 240 && show.x < 0; --y)
        for (int x = 0; x < tiled.width / 2 && show.x < 0; ++x)
            if (tiled.At(x, y) == 0xC0C0C0 && tiled.At(x + 40, y) == 0xC0C0C0 && tiled.At(x, y - 40) == 0xC0C0C0 &&
                tiled.At(x + 40, y - 40) == 0xC0C0C0 && tiled.At(x + 20, y - 20) == 0xC0C0C0)
                show = vl::test::ScreenPoint{x + 20, y - 20};
    ASSERT_GE(show.x, 0) << "the show's window under the catalog";
    const long redsBefore = CountNear(tiled, ShotColour(0), nullptr, show.y - 40);
    EXPECT_EQ(redsBefore, 0);

    // The red and the blue shot selected (a shift click adds), dragged
    // together onto the show.
    ASSERT_TRUE(program.Click(vl::test::ScreenPoint{red.x + 10, red.y + 10}));
    usleep(300000);
    ASSERT_EQ(program.Display()
                  .Run({"xdotool", "keydown", "shift", "mousemove", std::to_string(blue.x + 10),
                        std::to_string(blue.y + 10), "click", "1", "keyup", "shift"})
                  .status,
              0);
    usleep(300000);
    ASSERT_TRUE(program.Drag(vl::test::ScreenPoint{red.x + 10, red.y + 10}, show, 12));
    long reds = 0;
    for (int i = 0; i < 50 && reds < 40 * 30; ++i, usleep(100000))
        reds = CountNear(program.Screenshot(), ShotColour(0), nullptr, show.y - 40);
    program.Display().Run({"import", "-window", "root", (root / "handed.png").string()});
    if (const char* keep = std::getenv("VL_KEEP_SCREENS"))
        fs::copy_file(root / "handed.png", fs::path(keep) / "handed.png", fs::copy_options::overwrite_existing);
    EXPECT_GE(reds, 40 * 30) << "the red shot is the show's first slide";
    // The show has changes: leaving asks to save it, and No lets it go.
    EXPECT_EQ(program.QuitAnswering("alt+n"), 0) << program.Errors();
}

} // namespace
