// Files dropped from outside: the window under the drop that accepts files
// gets one WM_DROPFILES, whose block the drag calls read; windows that do
// not accept files, and windows behind a modal one, take nothing; blocks
// that are not file lists are read as empty.
#include "WindowTestSupport.h"

#include "platform/win/DropFiles.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

struct Drop {
    HWND hwnd = nullptr;
    std::vector<std::string> files;
    POINT pt{};
    BOOL inClient = FALSE;
};

class DropFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        // Each drop is read and freed by the window it reaches, as a window
        // procedure would.
        SetHandler([this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
            if (msg != WM_DROPFILES)
                return false;
            auto drop = reinterpret_cast<HDROP>(wParam);
            Drop d;
            d.hwnd = hwnd;
            const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[512];
                DragQueryFile(drop, i, name, sizeof name);
                d.files.push_back(name);
            }
            d.inClient = DragQueryPoint(drop, &d.pt);
            DragFinish(drop);
            drops.push_back(d);
            *result = 0;
            return true;
        });
    }
    void TearDown() override
    {
        SetHandler(nullptr);
        EXPECT_TRUE(ui.Failures().empty());
    }
    static POINT ScreenOf(HWND hwnd, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }
    UiDriver ui;
    std::vector<Drop> drops;
};

TEST_F(DropFilesTest, TheAcceptingWindowUnderTheDropGetsTheFilesAndThePoint)
{
    HWND main = MakeTopLevel("Main", 100, 100, 500, 400);
    HWND child = CreateWindowEx(0, LoggingClass(), "", WS_CHILD | WS_VISIBLE, 50, 60, 200, 100, main, nullptr,
                                nullptr, nullptr);
    DragAcceptFiles(main, TRUE);
    ui.PumpUntilIdle();

    const std::vector<std::string> files{"/home/a/photo one.jpg", "/tmp/b.tif"};
    // Over a child that does not take files: its top-level window does, with
    // the point in its own client coordinates.
    ASSERT_TRUE(vl::platform::DropFilesAt(ScreenOf(child, 10, 20), files));
    // Nothing arrives before the queue is pumped: the message is posted.
    EXPECT_TRUE(drops.empty());
    ui.PumpUntilIdle();
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].hwnd, main);
    EXPECT_EQ(drops[0].files, files);
    EXPECT_EQ(drops[0].pt.x, 60);
    EXPECT_EQ(drops[0].pt.y, 80);
    EXPECT_TRUE(drops[0].inClient);

    // On the caption: still the window's, but outside its client area.
    RECT r{};
    GetWindowRect(main, &r);
    ASSERT_TRUE(vl::platform::DropFilesAt(POINT{r.left + 100, r.top + 8}, {"/c.png"}));
    ui.PumpUntilIdle();
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].files, std::vector<std::string>{"/c.png"});
    EXPECT_FALSE(drops[1].inClient);
    EXPECT_LT(drops[1].pt.y, 0);

    // A child that takes files itself gets them first.
    DragAcceptFiles(child, TRUE);
    ASSERT_TRUE(vl::platform::DropFilesAt(ScreenOf(child, 5, 5), {"/d.bmp"}));
    ui.PumpUntilIdle();
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[2].hwnd, child);
    EXPECT_EQ(drops[2].pt.x, 5);
}

TEST_F(DropFilesTest, DropsNobodyAcceptsAreRefused)
{
    HWND plain = MakeTopLevel("Plain", 100, 100, 300, 200);
    HWND taker = MakeTopLevel("Taker", 500, 100, 300, 200);
    DragAcceptFiles(taker, TRUE);
    ui.PumpUntilIdle();

    EXPECT_FALSE(vl::platform::DropFilesAt(ScreenOf(plain, 20, 20), {"/a.jpg"}));
    EXPECT_FALSE(vl::platform::DropFilesAt(POINT{50, 700}, {"/a.jpg"}));  // the bare desktop
    EXPECT_FALSE(vl::platform::DropFilesAt(ScreenOf(taker, 20, 20), {}));
    // Accepting is switched off again.
    DragAcceptFiles(taker, FALSE);
    EXPECT_FALSE(vl::platform::DropFilesAt(ScreenOf(taker, 20, 20), {"/a.jpg"}));
    // A window behind a modal one (disabled) takes nothing either.
    DragAcceptFiles(taker, TRUE);
    EnableWindow(taker, FALSE);
    EXPECT_FALSE(vl::platform::DropFilesAt(ScreenOf(taker, 20, 20), {"/a.jpg"}));
    ui.PumpUntilIdle();
    EXPECT_TRUE(drops.empty());
    EXPECT_EQ(Log().Count(WM_DROPFILES), 0);
}

TEST(DropFilesBlock, QueriesCountSizeAndCutNames)
{
    HDROP drop = vl::platform::CreateDropFiles({"/photos/\xC3\xA9t\xC3\xA9.jpg", "/b"}, POINT{7, 9}, false);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 17u);  // UTF-8 bytes, without the terminator
    char name[32];
    EXPECT_EQ(DragQueryFile(drop, 0, name, sizeof name), 17u);
    EXPECT_STREQ(name, "/photos/\xC3\xA9t\xC3\xA9.jpg");
    EXPECT_EQ(DragQueryFile(drop, 0, name, 5), 4u);
    EXPECT_STREQ(name, "/pho");
    EXPECT_EQ(DragQueryFile(drop, 1, name, sizeof name), 2u);
    EXPECT_EQ(DragQueryFile(drop, 2, name, sizeof name), 0u);
    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(drop, &pt));
    EXPECT_EQ(pt.x, 7);
    EXPECT_EQ(pt.y, 9);
    DragFinish(drop);
    EXPECT_EQ(GlobalFlags(reinterpret_cast<HGLOBAL>(drop)), static_cast<UINT>(GMEM_INVALID_HANDLE));
}

// A block written by hand: a header, then the list bytes as given.
HDROP MakeBlock(DWORD offset, BOOL wide, const std::string& list, size_t size = 0)
{
    if (size == 0)
        size = sizeof(DROPFILES) + list.size();
    HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    auto* p = static_cast<BYTE*>(GlobalLock(mem));
    if (size >= sizeof(DROPFILES)) {
        DROPFILES h{offset, POINT{1, 2}, FALSE, wide};
        std::memcpy(p, &h, sizeof h);
        std::memcpy(p + sizeof h, list.data(), std::min(list.size(), size - sizeof h));
    }
    GlobalUnlock(mem);
    return reinterpret_cast<HDROP>(mem);
}

TEST(DropFilesBlock, BlocksFromElsewhereAreReadWithinTheirBounds)
{
    const DWORD header = sizeof(DROPFILES);
    struct Case {
        const char* name;
        HDROP drop;
        UINT count;          // files found; 0 also for a block that is not a list
        std::string first;   // the first name, when there is one
    };
    const std::string wideList("/\0w\0\xE9\0\0\0\0\0", 10);
    const Case cases[] = {
        {"narrow list", MakeBlock(header, FALSE, std::string("/x\0/y\0\0", 7)), 2, "/x"},
        {"empty list", MakeBlock(header, FALSE, std::string("\0", 1)), 0, ""},
        {"wide list", MakeBlock(header, TRUE, wideList), 1, "/w\xC3\xA9"},
        {"list without its closing zero", MakeBlock(header, FALSE, std::string("/x\0/y", 5)), 0, ""},
        {"name without its zero", MakeBlock(header, FALSE, "/abc"), 0, ""},
        {"wide list cut in a unit", MakeBlock(header, TRUE, std::string("/\0w", 3)), 0, ""},
        {"offset inside the header", MakeBlock(4, FALSE, std::string("/x\0\0", 4)), 0, ""},
        {"offset past the block", MakeBlock(4096, FALSE, std::string("/x\0\0", 4)), 0, ""},
        {"shorter than its header", MakeBlock(header, FALSE, "", 8), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DragQueryFile(c.drop, 0xFFFFFFFF, nullptr, 0), c.count);
        char name[64] = "untouched";
        const UINT n = DragQueryFile(c.drop, 0, name, sizeof name);
        if (c.count > 0) {
            EXPECT_EQ(n, c.first.size());
            EXPECT_EQ(std::string(name), c.first);
        } else {
            EXPECT_EQ(n, 0u);
            EXPECT_STREQ(name, "untouched");
        }
        DragFinish(c.drop);
    }
    // Not a block at all.
    POINT pt{};
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
    EXPECT_FALSE(DragQueryPoint(nullptr, &pt));
}

} // namespace
