// The side panel's share and acquire pages in the real program on a private
// X display: the acquire page shows its items and the disk list with its
// pictures, whose "open pictures" brings up File Open; the share page
// prints the picture at 4 x 6 inches to the file printer, and Ghostscript
// finds the picture on the page in that size.
#include "app/tests/ProgramDriver.h"

#include "panel/AcquirePage.h"
#include "panel/SharePage.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/testsupport/TempFolder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vl::test::ProgramDriver;
using vl::test::ScreenPoint;

constexpr long kShareDialogFace = 0xC0C0C0;

// How many pixels of a picture of the resource library differ from the
// screen at a place; -1 when the picture is missing.
long PictureMismatch(const vl::test::ScreenImage& screen, const char* name, ScreenPoint at)
{
    const vl::test::LibraryPicture picture = vl::test::LoadLibraryPicture(name);
    if (picture.width <= 0)
        return -1;
    long wrong = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            wrong += screen.At(at.x + x, at.y + y) != picture.At(x, y) ? 1 : 0;
    return wrong;
}

fs::path FirstPdf(const fs::path& folder)
{
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().extension() == ".pdf")
            return item.path();
    return {};
}

TEST(ShareAcquireOnDesktop, OpenPicturesBringsUpFileOpenAndPrintAtFourBySixFillsThatArea)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp{"vlshareacquire."};
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    ProgramDriver program(1280, 1024);
    // A 3:2 picture fills a 6 x 4 inch area exactly.
    const ScreenPoint shown = program.StartWithPicture(folder / "home", folder / "pic.bmp", "300x200", 0x1EA05A);
    ASSERT_GE(shown.x, 0) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    const ScreenPoint panel = program.PanelOrigin();

    // The acquire page: the item list and the disk list's pictures, each
    // in the middle of its item's 28 x 24 tile.
    long worst = -1;
    for (int i = 0; i < 30 && worst != 0; ++i, usleep(100000)) {
        const vl::test::ScreenImage screen = program.Screenshot();
        worst = 0;
        for (int item = 0; item < 3; ++item) {
            const ScreenPoint icon{panel.x + kPanelSubPageRect.left + kAcquireDiskListRect.left + 2,
                                   panel.y + kPanelSubPageRect.top + kAcquireDiskListRect.top + item * 24 + 2};
            const long wrong = PictureMismatch(screen, kAcquireDiskIcons[item], icon);
            worst = wrong < 0 ? 1000 : std::max(worst, wrong);
        }
    }
    EXPECT_EQ(worst, 0) << "the disk list's pictures are not on the screen";

    // Its first item opens File Open.
    const long plain = program.Display().CountScreenPixels(kShareDialogFace);
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelSubPageRect.left + kAcquireDiskListRect.left + 40,
                                          panel.y + kPanelSubPageRect.top + kAcquireDiskListRect.top + 10}));
    bool dialog = false;
    for (int i = 0; i < 100 && !dialog; ++i, usleep(100000))
        dialog = program.Display().CountScreenPixels(kShareDialogFace) > plain + 20000;
    EXPECT_TRUE(dialog) << "no File Open" << program.Errors();
    ASSERT_TRUE(program.Keys({"Escape"}));
    usleep(500000);

    // The share page: 4 x 6 (the third size from the top), then Print.
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    ASSERT_TRUE(program.ClickPanelControl(kShareTab));
    usleep(500000);
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelSubPageRect.left + 22 + 30,
                                          panel.y + kPanelSubPageRect.top + 64 + 8}));
    usleep(300000);
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelSubPageRect.left + 20 + 20,
                                          panel.y + kPanelSubPageRect.top + 187 + 8}));
    // The Print dialog (the file printer), the resolution warning and the
    // file's name: each takes its default.
    fs::path pdf;
    for (int i = 0; i < 100 && pdf.empty(); ++i, usleep(100000)) {
        if (i % 15 == 14)
            program.Keys({"Return"});
        pdf = FirstPdf(folder);
    }
    ASSERT_FALSE(pdf.empty()) << program.Errors();
    usleep(1000000);
    const fs::path page = folder / "page.png";
    ASSERT_EQ(program.Display()
                  .Run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m", "-r100",
                        "-sOutputFile=" + page.string(), pdf.string()})
                  .status,
              0);
    // The green area's size in pixels at 100 dpi.
    const std::string size = program.Display()
                                 .Run({"convert", page.string(), "-fuzz", "20%", "-fill", "black", "-opaque",
                                       "rgb(30,160,90)", "-fill", "white", "+opaque", "black", "-negate", "-trim",
                                       "-format", "%w %h", "info:-"})
                                 .output;
    int width = 0, height = 0;
    std::istringstream(size) >> width >> height;
    const int longer = std::max(width, height), shorter = std::min(width, height);
    EXPECT_NEAR(longer, 600, 6) << size;
    EXPECT_NEAR(shorter, 400, 4) << size;
    EXPECT_EQ(program.Quit(), 0);
}

// The share page's send item hands the picture to the companion program: a
// stand-in named in LUMIVANE.INI writes its arguments, one a line, to a log.
TEST(ShareAcquireOnDesktop, TheSendItemHandsThePictureToTheCompanion)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp{"vlsharesend."};
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    const fs::path home = folder / "home";
    fs::create_directories(home);
    const fs::path companion = folder / "the companion";
    const fs::path log = folder / "companion.log";
    std::ofstream(companion) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string()
                             << "'; done\n";
    fs::permissions(companion, fs::perms::owner_all);
    std::ofstream(home / "LUMIVANE.INI") << "[Brisolet]\nPath=" << companion.string() << "\n";

    ProgramDriver program(1280, 1024);
    const ScreenPoint shown = program.StartWithPicture(home, folder / "pic.bmp", "120x80", 0x1EA05A);
    ASSERT_GE(shown.x, 0) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    const ScreenPoint panel = program.PanelOrigin();
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    ASSERT_TRUE(program.ClickPanelControl(kShareTab));
    usleep(500000);
    // The second item of the page's list.
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelItemListRect.left + 30, panel.y + kPanelItemListRect.top + 18}));
    std::vector<std::string> lines;
    for (int i = 0; i < 200 && lines.size() < 2; ++i, usleep(100000)) {
        lines.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 2u) << program.Errors();
    EXPECT_EQ(lines[0], companion.string());
    EXPECT_EQ(fs::path(lines[1]).extension(), ".jpg");
    EXPECT_EQ(fs::path(lines[1]).filename().string().rfind("VLH", 0), 0u);
    EXPECT_EQ(program.Quit(), 0);
}

// The share page's photo pages: the template library's blank layouts (made
// when File > New Photo Page first opens it) are the group listed, and a
// click on a template opens it as a photo page.
TEST(ShareAcquireOnDesktop, ATemplateOfThePhotoPagesItemOpensAsAPhotoPage)
{
    if (!ProgramDriver::Usable())
        GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
    vl::test::TempFolder temp{"vlsharepages."};
    ASSERT_TRUE(temp.Made());
    const fs::path folder = temp.Root();
    ProgramDriver program(1280, 1024);
    const ScreenPoint shown = program.StartWithPicture(folder / "home", folder / "pic.bmp", "120x80", 0x1EA05A);
    ASSERT_GE(shown.x, 0) << program.Errors();
    ASSERT_TRUE(program.FindPanel());
    const ScreenPoint panel = program.PanelOrigin();
    // The splash picture goes first.
    sleep(7);
    ASSERT_TRUE(program.Click(ScreenPoint{shown.x + 20, shown.y + 20}));
    ASSERT_TRUE(program.Keys({"alt+f"}));
    usleep(700000);
    ASSERT_TRUE(program.Keys({"h"}));
    const fs::path blank = folder / "home" / "data" / "TEMPLATE" / "Blank";
    for (int i = 0; i < 100 && !fs::exists(blank); ++i)
        usleep(100000);
    ASSERT_TRUE(fs::exists(blank)) << program.Errors();
    usleep(1000000);
    ASSERT_TRUE(program.Keys({"Escape"}));
    usleep(1000000);

    const long before = program.Display().CountScreenPixels(kShareDialogFace);
    ASSERT_TRUE(program.ClickPanelControl(kShareTab));
    usleep(500000);
    // The third item of the page's list, then the first template.
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelItemListRect.left + 30, panel.y + kPanelItemListRect.top + 31}));
    usleep(1000000);
    ASSERT_TRUE(program.Click(ScreenPoint{panel.x + kPanelSubPageRect.left + kPhotoPageTemplateListRect.left + 14,
                                          panel.y + kPanelSubPageRect.top + kPhotoPageTemplateListRect.top + 12}));
    // The photo page's window: its grey desk around the page.
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i, usleep(100000))
        opened = program.Display().CountScreenPixels(kShareDialogFace) > before + 50000;
    EXPECT_TRUE(opened) << program.Errors();
    EXPECT_EQ(program.Quit(), 0);
}

} // namespace
