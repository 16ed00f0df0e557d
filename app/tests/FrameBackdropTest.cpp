// The painting the product's frames share: where the backdrop tiles go, the
// dark fill, and the MDI client's edge around a document frame's placement.
#include "app/VellunaFrame.h"

#include "app/tests/FrameTestSupport.h"
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>

namespace {

using vl::test::FrameTest;

std::vector<LONG> Lefts(const std::vector<RECT>& tiles, LONG top)
{
    std::vector<LONG> out;
    for (const RECT& r : tiles)
        if (r.top == top)
            out.push_back(r.left);
    return out;
}

TEST(BackdropTiles, AlignToTheRightEdgeAndStayInsideTheClip)
{
    const SIZE client{1000, 700};
    const SIZE tile{300, 300};
    // Unclipped: three rows, each from the right edge leftwards.
    const std::vector<RECT> all = BackdropTileRects(client, tile, RECT{0, 0, 1000, 700});
    EXPECT_EQ(Lefts(all, 0), (std::vector<LONG>{700, 400, 100, -200}));
    EXPECT_EQ(Lefts(all, 600), (std::vector<LONG>{700, 400, 100, -200}));
    EXPECT_EQ(all.size(), 12u);
    for (const RECT& r : all) {
        EXPECT_EQ(r.bottom - r.top, 300);
        EXPECT_LE(r.right - r.left, 300);
    }

    // A clip keeps the rows and columns that meet it (edges count), and the
    // copy ends at its right side.
    const std::vector<RECT> clipped = BackdropTileRects(client, tile, RECT{450, 320, 650, 380});
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_EQ(clipped[0].left, 400);
    EXPECT_EQ(clipped[0].top, 300);
    EXPECT_EQ(clipped[0].right, 650);
    const std::vector<RECT> edges = BackdropTileRects(client, tile, RECT{700, 300, 700, 300});
    EXPECT_EQ(Lefts(edges, 0), (std::vector<LONG>{700, 400}));
    EXPECT_EQ(Lefts(edges, 300), (std::vector<LONG>{700, 400}));

    // Nothing to tile with, or nothing to cover.
    EXPECT_TRUE(BackdropTileRects(client, SIZE{0, 300}, RECT{0, 0, 1000, 700}).empty());
    EXPECT_TRUE(BackdropTileRects(SIZE{0, 0}, tile, RECT{0, 0, 0, 0}).empty());
}

TEST(DarkBackground, FillsWithTheBackdropColour)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 30);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, 40, 30};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FillDarkBackground(dc, RECT{5, 5, 20, 15});
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(34, 42, 55));
    EXPECT_EQ(GetPixel(dc, 19, 14), RGB(34, 42, 55));
    EXPECT_EQ(GetPixel(dc, 20, 14), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 4, 5), RGB(255, 255, 255));
    // The DC keeps its own palette.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PAL), GetStockObject(DEFAULT_PALETTE));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

class ClientEdgeTest : public FrameTest {};

TEST_F(ClientEdgeTest, TheMdiClientHasTheEdgeOnlyWhileTheChildIsPlaced)
{
    auto* frame = Open(new CVellunaFrame());
    auto* child = new CMDIChildWnd();
    ASSERT_TRUE(child->Create(nullptr, "Picture", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, CFrameWnd::rectDefault,
                              frame));
    HWND client = frame->m_hWndMDIClient;
    {
        MdiClientEdgeScope scope(child);
        EXPECT_NE(GetWindowLong(client, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    }
    EXPECT_EQ(GetWindowLong(client, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);

    // An edge the main frame's client had anyway is taken off afterwards.
    SetWindowLong(client, GWL_EXSTYLE, GetWindowLong(client, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    {
        MdiClientEdgeScope scope(child);
    }
    EXPECT_EQ(GetWindowLong(client, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    // The client's frame follows: its client area fills its window again.
    RECT window{};
    RECT inner{};
    GetWindowRect(client, &window);
    GetClientRect(client, &inner);
    EXPECT_EQ(inner.right, window.right - window.left);
}

} // namespace
