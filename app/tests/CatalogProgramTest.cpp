// The catalog window in the real program on a private X display: a
// collection of twenty JPEG pictures made by ImageMagick opens in a catalog
// window, its thumbnails appear once the program is idle, and a double click
// on one opens the picture in an image window.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/tests/ProgramDriver.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The colour of picture i.
long PictureColour(int i) { return (static_cast<long>(250 - 10 * i) << 16) | ((20 + 10 * i) << 8) | 60; }

// Compares red, green and blue apart, so a large error in one channel cannot hide in the sum. A
// difference equal to the tolerance still passes: with 6, a red of 244 matches 250 but 243 does
// not. The exact colours of neighbouring pictures differ by 10 in red and in green, so one does
// not pass for the other.
bool Near(long a, long b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

// What FindNear saw on one screen; `first` is a matched position only when `count` is above 0.
struct Found {
    long count = 0;
    vl::test::ScreenPoint first;
};

// The screen pixels within a JPEG's reach of the colour.
Found FindNear(const vl::test::ScreenImage& screen, long colour)
{
    Found found;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            if (Near(screen.At(x, y), colour, 6)) {
                // The count is tested before it goes up, so only the first match sets the point.
                // The scan runs row by row from the top, which makes it the leftmost match of the
                // topmost matching row.
                if (found.count++ == 0)
                    found.first = vl::test::ScreenPoint{x, y};
            }
    return found;
}

// A collection file of the pictures, thumbnails included, written by the
// byte-level fixture of the catalog tests (Pillow makes the thumbnails).
bool WriteCollection(const fs::path& pictures, const fs::path& collection)
{
    // Without the variable the fixture is looked for from the current folder, so the test then has
    // to run in the source root.
    const char* source = std::getenv("VL_SOURCE_DIR");
    const fs::path script = pictures.parent_path() / "collection.py";
    // The stream is a temporary, so the script is written out and closed before the command below
    // runs it. Its arguments are the picture folder, the collection to write and the folder of
    // catalog_fixture. Each slot names the offsets of the following and the previous one, 0 at
    // either end. A 160x120 picture shrinks to a thumbnail of 96x72, with w * 3 = 288 bytes to a
    // row.
    std::ofstream(script) << "import io, os, sys\n"
                             "sys.path.insert(0, sys.argv[3])\n"
                             "import catalog_fixture as cf\n"
                             "from PIL import Image\n"
                             "names = sorted(n for n in os.listdir(sys.argv[1]) if n.endswith('.jpg'))\n"
                             "offsets = [cf.slot_offset(i) for i in range(len(names))]\n"
                             "slots = []\n"
                             "for i, name in enumerate(names):\n"
                             "    picture = Image.open(os.path.join(sys.argv[1], name)).convert('RGB')\n"
                             "    picture.thumbnail((96, 96))\n"
                             "    out = io.BytesIO()\n"
                             "    picture.save(out, 'JPEG', quality=90)\n"
                             "    w, h = picture.size\n"
                             "    following = offsets[i + 1] if i + 1 < len(names) else 0\n"
                             "    previous = offsets[i - 1] if i > 0 else 0\n"
                             "    slots.append((cf.record(following, previous, os.path.join(sys.argv[1], name),\n"
                             "                            'Shot %d' % (i + 1), kind=1, record_type=12,\n"
                             "                            thumbnail=(w, w * 3, h, 24, len(out.getvalue())),\n"
                             "                            image=(0x5F0000, 24, 1, 160, 120, 72, 72)), out.getvalue()))\n"
                             "head = cf.header(len(names), len(names), 0, offsets[-1], offsets[0])\n"
                             "open(sys.argv[2], 'wb').write(cf.assemble(head, slots))\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + pictures.string() + "' '" +
                                collection.string() + "' '" + std::string(source != nullptr ? source : ".") +
                                "/catalog/tests'";
    // False stands for any failure of the script, not one cause in particular; both callers skip
    // their test on it.
    return std::system(command.c_str()) == 0 && fs::exists(collection);
}

TEST(CatalogProgram, OnADesktopACollectionShowsItsThumbnailsAndADoubleClickOpensThePicture)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlcatalogprogram.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path pictures = root / "pictures";
    fs::create_directories(pictures);
    vl::test::ProgramDriver program(1024, 768);
    for (int i = 0; i < 20; ++i) {
        char name[32], colour[40];
        // Two digits keep the names in number order when the script sorts them, so entry i of the
        // collection has PictureColour(i).
        std::snprintf(name, sizeof name, "shot%02d.jpg", i + 1);
        // Picture 0 is 0xFA143C and becomes rgb(250,20,60); picture 19 is rgb(60,210,60). The
        // formula stays within a byte for i from 0 to 23.
        const long c = PictureColour(i);
        std::snprintf(colour, sizeof colour, "xc:rgb(%ld,%ld,%ld)", c >> 16, (c >> 8) & 0xFF, c & 0xFF);
        ASSERT_EQ(program.Display().Run({"convert", "-size", "160x120", colour, "-quality", "95",
                                         (pictures / name).string()})
                      .status,
                  0);
    }
    const fs::path collection = root / "shots.col";
    if (!WriteCollection(pictures, collection))
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";

    ASSERT_TRUE(program.Start(root / "home", {collection.string()})) << program.Errors();
    // The first picture's thumbnail shows once the program idles.
    Found thumbnail;
    // Polls up to 200 times with 0.1 s between, at least 20 s in all. The 1200 pixels asked for
    // are a small part of the 96 x 72 = 6912 that the stored thumbnail has.
    for (int i = 0; i < 200 && thumbnail.count < 40 * 30; ++i, usleep(100000))
        thumbnail = FindNear(program.Screenshot(), PictureColour(0));
    ASSERT_GE(thumbnail.count, 40 * 30) << program.Errors();
    // The last entry's colour is on the screen too, or below the fold:
    // the second picture's is.
    EXPECT_GT(FindNear(program.Screenshot(), PictureColour(1)).count, 40 * 30);

    // A double click on the thumbnail opens the picture itself: its window
    // (which may cover the thumbnail) adds more of the colour than the
    // thumbnail held.
    const vl::test::ScreenPoint at{thumbnail.first.x + 10, thumbnail.first.y + 10};
    ASSERT_TRUE(program.MoveMouse(at));
    // xdotool clicks wherever the pointer stands, hence the move before it; two clicks 80 ms apart
    // make the double click.
    ASSERT_EQ(program.Display()
                  .Run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"})
                  .status,
              0);
    Found opened;
    // Twice a full thumbnail is 13824 pixels and the picture at its own size has 19200, so the
    // picture alone reaches the mark even when its window hides the thumbnail.
    for (int i = 0; i < 100 && opened.count < 2 * thumbnail.count; ++i, usleep(100000))
        opened = FindNear(program.Screenshot(), PictureColour(0));
    EXPECT_GE(opened.count, 2 * thumbnail.count) << program.Errors();
    EXPECT_EQ(program.Quit(), 0);
}

// Two entries of a collection chosen (a click, then a click with Shift) and
// File > Send: the stand-in xdg-email first on PATH gets both pictures as
// attachments, in the collection's order.
TEST(CatalogProgram, OnADesktopFileSendAttachesTheChosenEntries)
{
    if (!vl::test::ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp("vlcatalogmail.");
    ASSERT_TRUE(temp.Made());
    const fs::path root = temp.Path("");
    const fs::path pictures = root / "pictures";
    fs::create_directories(pictures);
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    const fs::path log = root / "xdg-email.log";
    std::ofstream(bin / "xdg-email") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string()
                                     << "'; done\n";
    // A file made by a stream has no execute permission, and without it the search through PATH
    // would pass the script by.
    fs::permissions(bin / "xdg-email", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // Set before the program starts, so that it inherits the changed PATH. The earlier folders
    // stay behind the new one because convert and the other tools are still found there.
    vl::test::ScopedEnv pathFirst("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());

    vl::test::ProgramDriver program(1024, 768);
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
        char name[32], colour[40];
        std::snprintf(name, sizeof name, "shot%02d.jpg", i + 1);
        const long c = PictureColour(i);
        std::snprintf(colour, sizeof colour, "xc:rgb(%ld,%ld,%ld)", c >> 16, (c >> 8) & 0xFF, c & 0xFF);
        // Kept in the order of the entries, for the comparison with the log at the end.
        files.push_back((pictures / name).string());
        ASSERT_EQ(program.Display().Run({"convert", "-size", "160x120", colour, "-quality", "95", files.back()}).status,
                  0);
    }
    const fs::path collection = root / "two.col";
    if (!WriteCollection(pictures, collection))
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";
    ASSERT_TRUE(program.Start(root / "home", {collection.string()})) << program.Errors();
    Found first, second;
    for (int i = 0; i < 200 && (first.count < 40 * 30 || second.count < 40 * 30); ++i, usleep(100000)) {
        // Both colours are looked up in the same screenshot, so the two positions belong to one
        // layout of the window.
        const vl::test::ScreenImage screen = program.Screenshot();
        first = FindNear(screen, PictureColour(0));
        second = FindNear(screen, PictureColour(1));
    }
    ASSERT_GE(first.count, 40 * 30) << program.Errors();
    ASSERT_GE(second.count, 40 * 30) << program.Errors();

    ASSERT_TRUE(program.Click(vl::test::ScreenPoint{first.first.x + 10, first.first.y + 10}));
    // Gives the program time to take the first click before the next input arrives.
    usleep(300000);
    ASSERT_TRUE(program.MoveMouse(vl::test::ScreenPoint{second.first.x + 10, second.first.y + 10}));
    // Shift is released in the same call, so it is no longer down when the menu keys follow.
    ASSERT_EQ(program.Display().Run({"xdotool", "keydown", "shift", "click", "1", "keyup", "shift"}).status, 0);
    usleep(300000);
    ASSERT_TRUE(program.Keys({"alt+f", "d"}));
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i, usleep(100000)) {
        std::ifstream in(log);
        lines.clear();
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() >= 4)
            break;
    }
    // The whole list is compared, so a swapped order or an extra argument fails too.
    EXPECT_EQ(lines, (std::vector<std::string>{"--attach", files[0], "--attach", files[1]})) << program.Errors();
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
