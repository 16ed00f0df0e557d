// Drawing areas of an image window through the renderer, into a real window
// on 8- and 32-bit screens: areas finished in later calls after waiting
// input stopped them are the same bytes as one draw, the pending areas start
// at the last row or tile piece drawn, and every kind of image shows its
// pixels; the tools' calls around a draw, failures that end a draw quietly,
// the interruptible setting and the outline animation's users.
#include "imagedoc/ImageDisplayRenderer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/display/ZoomedDisplay.h"
#include "imaging/tests/EngineScreen.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Display.h"
#include "platform/win/Memory.h"
#include "platform/win/TestDriver.h"
#include "platform/win/gdi/Gdi.h"

namespace {

constexpr int kRenderClientWidth = 240;
constexpr int kRenderClientHeight = 280;
constexpr int kRenderImageWidth = 400;
constexpr int kRenderImageHeight = 360;

// The pattern every test image carries, different in each channel so that
// a pixel from the wrong place shows.
uint8_t RenderPattern(int x, int y, int channel)
{
    switch (channel) {
    case 0: return static_cast<uint8_t>(x * 7 + y * 3);
    case 1: return static_cast<uint8_t>(x ^ (y * 5));
    case 2: return static_cast<uint8_t>((x + y) * 11);
    default: return static_cast<uint8_t>(x * 3 + y * 13);
    }
}

// Waiting input as a test scripts it: in the n-th call of the renderer the
// check answers "input waits" on its fireAt[n]-th question (0: never).
struct RenderInput {
    std::vector<int> fireAt;
    size_t call = 0;
    int questions = 0;
    bool always = false;
};
RenderInput g_renderInput;

int RenderInputWaits()
{
    ++g_renderInput.questions;
    if (g_renderInput.always)
        return 1;
    return g_renderInput.call < g_renderInput.fireAt.size() &&
                   g_renderInput.questions == g_renderInput.fireAt[g_renderInput.call]
               ? 1
               : 0;
}

// The test window draws nothing of its own, so what the renderer put in it
// stays there while messages are pumped.
LRESULT RenderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND)
        return 1;
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class ImageDisplayRendererTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        g_renderInput = RenderInput{};
        SetDrawingInterruptCheck(RenderInputWaits);
        ResetMarchingAntsUsers();
        SetToolPaintingFlag(0);
    }
    void TearDown() override
    {
        CloseScreen();
        SetDrawingInterruptCheck(nullptr);
        SetActiveImageWindow(nullptr);
        ResetMarchingAntsUsers();
        ImageDocTest::TearDown();
    }

    // A screen of the depth with a 240 x 280 window at its top left and a
    // window record for it.
    void UseScreen(int bits)
    {
        CloseScreen();
        ASSERT_TRUE(screen_.Open(bits, 320, 300));
        window_ = vl::test::MakeOwnerWindow("View", 0, 0, kRenderClientWidth, kRenderClientHeight, RenderWindowProc,
                                            WS_POPUP | WS_VISIBLE);
        ASSERT_NE(window_, nullptr);
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        record_->window = window_;
        record_->clientRect = ShortRect(0, 0, kRenderClientWidth, kRenderClientHeight);
        record_->color = 0xFFFFFF;
    }
    void CloseScreen()
    {
        if (record_ != nullptr)
            FreeImageWindowRecord(record_);
        record_ = nullptr;
        if (window_ != nullptr) {
            DestroyWindow(window_);
            window_ = nullptr;
            screen_.Close();
            InitScreenPalettes();
        }
    }

    // A registered image carrying the pattern (1-bit images: white where
    // the first channel's pattern has its top bit set).
    static ImageDescriptorRecord* PatternImage(int depth, int type, int width = kRenderImageWidth,
                                               int height = kRenderImageHeight)
    {
        ImageDescriptorRecord* image = MakeImage(depth, type, width, height, 0);
        if (image == nullptr)
            return nullptr;
        const int channels = depth >= 32 ? 4 : depth >= 24 ? 3 : 1;
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < channels; ++c) {
                    uint8_t v = RenderPattern(x, y, c);
                    if (depth == 1)
                        v = v >= 128 ? 255 : 0;
                    pixels[(static_cast<size_t>(y) * width + x) * channels + c] = v;
                }
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        const uint8_t mask = depth >= 32 ? 0x0F : depth >= 24 ? 0x07 : 0x01;
        EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, mask), kTmmOk);
        return image;
    }

    // The window shows the image at n:d scrolled to (x, y).
    void Show(ImageDescriptorRecord* image, int n, int d, LONG x = 0, LONG y = 0, uint16_t view = 0)
    {
        record_->image = image;
        record_->viewMask = view != 0              ? view
                            : image->depth >= 32   ? 0x8F
                            : image->depth >= 24   ? kViewAllColorChannels
                                                   : 0x81;
        record_->zoomNumerator = static_cast<int16_t>(n);
        record_->zoomDenominator = static_cast<int16_t>(d);
        record_->zoomedWidth = image->planes[0].width * n / d;
        record_->zoomedHeight = image->planes[0].height * n / d;
        record_->visible = LongRect(x, y, std::min<LONG>(x + kRenderClientWidth, record_->zoomedWidth),
                                    std::min<LONG>(y + kRenderClientHeight, record_->zoomedHeight));
    }

    static ShortRect Client() { return ShortRect(0, 0, kRenderClientWidth, kRenderClientHeight); }

    // One call of the renderer; the interruptible setting must be back at 1
    // after every call.
    int Draw(ShortRect* rect)
    {
        g_renderInput.questions = 0;
        const int result = ImageDisplayRenderer(record_, rect);
        ++g_renderInput.call;
        EXPECT_EQ(SetRedrawInterruptible(1), 1);
        return result;
    }

    // Draws the rectangle to the end, resuming after every interruption;
    // the first pending rectangle goes to `firstPending`.
    int DrawToTheEnd(ShortRect rect, ShortRect* firstPending = nullptr)
    {
        int calls = 0;
        while (calls < 50) {
            ++calls;
            if (Draw(&rect) == 0)
                break;
            if (calls == 1 && firstPending != nullptr)
                *firstPending = rect;
        }
        EXPECT_EQ(rect.right - rect.left, 0);
        return calls;
    }

    void Clear()
    {
        HDC dc = GetDC(window_);
        RECT all{0, 0, kRenderClientWidth, kRenderClientHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window_, dc);
    }

    // The bytes of the window's client area as the screen holds them.
    std::vector<uint8_t> ClientBytes()
    {
        HDC dc = GetDC(window_);
        const vl::platform::Surface* surface = vl::platform::SurfaceOfDC(dc);
        POINT origin{};
        GetDCOrgEx(dc, &origin);
        std::vector<uint8_t> bytes;
        if (surface != nullptr) {
            const int pixel = surface->bitsPerPixel / 8;
            for (int y = 0; y < kRenderClientHeight; ++y) {
                const uint8_t* row = surface->Row(origin.y + y) + static_cast<size_t>(origin.x) * pixel;
                bytes.insert(bytes.end(), row, row + static_cast<size_t>(kRenderClientWidth) * pixel);
            }
        }
        ReleaseDC(window_, dc);
        return bytes;
    }

    COLORREF PixelAt(int x, int y)
    {
        HDC dc = GetDC(window_);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        return colour;
    }

    // Nothing of a draw is left behind: no region buffer, no zoom rows, no
    // window DC held.
    void ExpectEverythingReleased()
    {
        EXPECT_EQ(OpenTmmRegionBufferCount(), 0);
        EXPECT_EQ(GetZoomState().rowBuffer, nullptr);
        EXPECT_EQ(vl::platform::HeldWindowDCs(), 0);
        EXPECT_EQ(record_->dc, nullptr);
    }

    vl::platform::test::UiDriver ui_;
    vl::test::EngineScreen screen_;
    HWND window_ = nullptr;
    ImageWindowRecord* record_ = nullptr;
};

// ---- Interrupted draws finish as one draw ---------------------------------------

struct InterruptionCase {
    const char* name;
    bool tiles;        // RGB through the tile walk, else grey through bands
    int n, d;
    bool averaging;
    LONG scrollX, scrollY;
    std::vector<int> fireAt;
    ShortRect firstPending;
};

const std::vector<InterruptionCase>& InterruptionCases()
{
    static const std::vector<InterruptionCase> cases = {
        // Tile walk: 128 x 128 tiles, one chunk per piece at 1:1 and in
        // reductions; the third piece starts tile row 1.
        {"tiles 1:1", true, 1, 1, false, 0, 0, {3, 3}, ShortRect(0, 128, 240, 280)},
        // 1:3: four pieces a tile row; the fifth starts at image row 128,
        // display row ceil(128 / 3) = 43.
        {"tiles 1:3", true, 1, 3, true, 0, 0, {5, 5}, ShortRect(0, 43, 133, 120)},
        // 3:1 from (30, 330): image rows 110-127 make two chunks of 15 rows,
        // the fourth chunk is in the piece of tile row 1 (zoomed row 384).
        {"tiles 3:1", true, 3, 1, false, 30, 330, {4, 2}, ShortRect(0, 54, 240, 280)},
        // Bands of 16 rows: the second band stops, the first one's last row
        // is where the rest starts.
        {"bands 1:1", false, 1, 1, false, 0, 0, {2, 2}, ShortRect(0, 15, 240, 280)},
        // Reductions ask after every row: row 20 stops, rows 16-19 are lost.
        {"bands 1:3", false, 1, 3, true, 0, 0, {20, 20}, ShortRect(0, 15, 133, 120)},
        {"bands 3:1", false, 3, 1, false, 30, 330, {3, 1}, ShortRect(0, 31, 240, 280)},
    };
    return cases;
}

TEST_F(ImageDisplayRendererTest, InterruptedDrawsFinishWithTheBytesOfOneDraw)
{
    for (int bits : {32, 8}) {
        UseScreen(bits);
        ImageDescriptorRecord* rgb = PatternImage(24, kImageTypeRgb);
        ImageDescriptorRecord* grey = PatternImage(8, kImageTypeGrey);
        for (const InterruptionCase& c : InterruptionCases()) {
            const std::string what = std::string(c.name) + " on the " + std::to_string(bits) + "-bit screen";
            Show(c.tiles ? rgb : grey, c.n, c.d, c.scrollX, c.scrollY);
            if (c.averaging)
                record_->viewMask |= kViewAveraging;

            g_renderInput = RenderInput{};
            Clear();
            ShortRect whole = Client();
            EXPECT_EQ(DrawToTheEnd(whole), 1) << what;
            const std::vector<uint8_t> once = ClientBytes();

            g_renderInput = RenderInput{};
            g_renderInput.fireAt = c.fireAt;
            Clear();
            ShortRect pending;
            EXPECT_EQ(DrawToTheEnd(whole, &pending), 3) << what;
            EXPECT_EQ(pending.left, c.firstPending.left) << what;
            EXPECT_EQ(pending.top, c.firstPending.top) << what;
            EXPECT_EQ(pending.right, c.firstPending.right) << what;
            EXPECT_EQ(pending.bottom, c.firstPending.bottom) << what;
            EXPECT_TRUE(ClientBytes() == once) << what;
            ExpectEverythingReleased();
        }
    }
}

// What the 32-bit screen shows at client (x, y) for the cases above.
COLORREF ExpectedRender(const InterruptionCase& c, int x, int y)
{
    const int zx = x + c.scrollX, zy = y + c.scrollY;
    if (c.tiles) {
        const int sx = zx * c.d / c.n, sy = zy * c.d / c.n;
        return RGB(RenderPattern(sx, sy, 0), RenderPattern(sx, sy, 1), RenderPattern(sx, sy, 2));
    }
    int level = 0;
    if (c.averaging && c.d > 1) {
        int sum = 0;
        for (int j = 0; j < c.d; ++j)
            for (int i = 0; i < c.d; ++i)
                sum += RenderPattern(zx * c.d + i, zy * c.d + j, 0) >> 1;
        level = sum / (c.d * c.d);
    } else {
        level = RenderPattern(zx * c.d / c.n, zy * c.d / c.n, 0) >> 1;
    }
    return RGB(level * 2, level * 2, level * 2);
}

TEST_F(ImageDisplayRendererTest, EveryZoomShowsTheImagesPixels)
{
    UseScreen(32);
    ASSERT_TRUE(DisplayGammaIsIdentity());
    ImageDescriptorRecord* rgb = PatternImage(24, kImageTypeRgb);
    ImageDescriptorRecord* grey = PatternImage(8, kImageTypeGrey);
    for (const InterruptionCase& c : InterruptionCases()) {
        Show(c.tiles ? rgb : grey, c.n, c.d, c.scrollX, c.scrollY);
        if (c.averaging)
            record_->viewMask |= kViewAveraging;
        Clear();
        DrawToTheEnd(Client());
        const int width = std::min<int>(kRenderClientWidth, record_->visible.right - record_->visible.left);
        const int height = std::min<int>(kRenderClientHeight, record_->visible.bottom - record_->visible.top);
        int wrong = 0;
        for (int y = 0; y < height; y += 3)
            for (int x = 0; x < width; x += 3)
                if (PixelAt(x, y) != ExpectedRender(c, x, y) && ++wrong < 4)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << PixelAt(x, y)
                                  << " instead of " << ExpectedRender(c, x, y);
        EXPECT_EQ(wrong, 0) << c.name;
        // Beyond the zoomed image nothing is drawn.
        if (width < kRenderClientWidth) {
            EXPECT_EQ(PixelAt(width, 0), RGB(0, 0, 0)) << c.name;
        }
    }
}

TEST_F(ImageDisplayRendererTest, OtherKindsOfImagesAndViewsShowTheirPixels)
{
    UseScreen(32);
    struct Case {
        const char* name;
        int depth;
        int type;
        uint16_t view;
        COLORREF (*expected)(int x, int y);
    };
    static const ImagePalette* palette = nullptr;
    const Case cases[] = {
        {"four channels", 32, kImageTypeFourChannel, 0x8F,
         [](int x, int y) {
             uint8_t cmyk[4], rgb[3];
             for (int c = 0; c < 4; ++c)
                 cmyk[c] = RenderPattern(x, y, c);
             ConvertCmykPixelsToRgb(cmyk, 4, rgb, 3, 1);
             return RGB(rgb[0], rgb[1], rgb[2]);
         }},
        {"green of RGB", 24, kImageTypeRgb, 0x02,
         [](int x, int y) {
             const int v = (RenderPattern(x, y, 1) >> 1) * 2;
             return RGB(v, v, v);
         }},
        {"third channel of four, inverted", 32, kImageTypeFourChannel, 0x04,
         [](int x, int y) {
             const int v = ((255 - RenderPattern(x, y, 2)) >> 1) * 2;
             return RGB(v, v, v);
         }},
        {"bitmap", 1, kImageTypeBitmap, 0x81,
         [](int x, int y) { return RenderPattern(x, y, 0) >= 128 ? RGB(254, 254, 254) : RGB(0, 0, 0); }},
        {"indexed", 8, kImageTypeIndexed, 0x81,
         [](int x, int y) {
             const uint8_t* e = palette->entries[RenderPattern(x, y, 0)];
             return RGB(e[0], e[1], e[2]);
         }},
        {"the mask overlay on the mask view shows the image", 24, kImageTypeRgb, 0x80 | kViewMaskOverlay,
         [](int x, int y) { return RGB(RenderPattern(x, y, 0), RenderPattern(x, y, 1), RenderPattern(x, y, 2)); }},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = PatternImage(c.depth, c.type, 100, 90);
        for (int i = 0; i < 256; ++i) {
            image->palette.entries[i][0] = static_cast<uint8_t>(255 - i);
            image->palette.entries[i][1] = static_cast<uint8_t>(i * 3);
            image->palette.entries[i][2] = static_cast<uint8_t>(i / 2 + 40);
        }
        image->palette.count = 256;
        image->palette.tag = 999; // not the screen's
        palette = &image->palette;
        Show(image, 1, 1, 0, 0, c.view);
        Clear();
        DrawToTheEnd(Client());
        int wrong = 0;
        for (int y = 0; y < 90; y += 2)
            for (int x = 0; x < 100; x += 2)
                if (PixelAt(x, y) != c.expected(x, y) && ++wrong < 4)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << std::hex << PixelAt(x, y)
                                  << " instead of " << c.expected(x, y);
        EXPECT_EQ(wrong, 0) << c.name;
        ExpectEverythingReleased();
    }
}

TEST_F(ImageDisplayRendererTest, TilesComposedByTheToolsShowTheSamePixels)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    ImageDescriptorRecord* rgb = PatternImage(24, kImageTypeRgb);
    for (int n : {1, 3}) {
        Show(rgb, n, 1);
        tools.log().composeTiles = false;
        Clear();
        DrawToTheEnd(Client());
        const std::vector<uint8_t> plain = ClientBytes();
        tools.log().composeTiles = true;
        tools.log().fillsHandedIn = 0;
        Clear();
        DrawToTheEnd(Client());
        EXPECT_GT(tools.log().fillsHandedIn, 0) << n;
        EXPECT_TRUE(ClientBytes() == plain) << n;
    }
}

// ---- Palette mode 2 ---------------------------------------------------------

TEST_F(ImageDisplayRendererTest, AnIndexedImageWhosePaletteIsOnScreenShowsItsOwnIndexes)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(8);
    record_->image = nullptr;
    SelectScreenPaletteForImage(record_);
    SetPaletteAnimationAllowed(1);
    RealizeEnginePalette(record_);
    std::vector<uint8_t> colours(226 * 4);
    for (int i = 0; i < 226; ++i) {
        colours[static_cast<size_t>(4 * i)] = static_cast<uint8_t>(i);
        colours[static_cast<size_t>(4 * i + 1)] = static_cast<uint8_t>(255 - i);
        colours[static_cast<size_t>(4 * i + 2)] = static_cast<uint8_t>(i * 7);
    }
    BeginPalettePreview();
    AnimatePreviewPalette(colours.data(), kPaletteKindPreview);
    ASSERT_EQ(GetScreenPaletteKind(), kPaletteKindPreview);

    ImageDescriptorRecord* image = MakeImage(8, kImageTypeIndexed, 64, 48, 0);
    std::vector<uint8_t> indexes(64 * 48);
    for (size_t i = 0; i < indexes.size(); ++i)
        indexes[i] = static_cast<uint8_t>((i * 37) % 226);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(indexes.data(), 0, 0, 48, 64, 0x01), kTmmOk);
    for (int i = 0; i < 226; ++i)
        for (int c = 0; c < 3; ++c)
            image->palette.entries[i][c] = colours[static_cast<size_t>(4 * i + c)];
    image->palette.count = 226;
    image->palette.tag = static_cast<uint16_t>(GetScreenPaletteTag());
    const uint8_t* gamma = DisplayGammaTable();

    struct Case {
        int n;
        int16_t currentPlane; // 2: a floating layer is current, so bands are read
        int32_t regionPath;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{3, 1, 0}, Case{1, 2, 1}, Case{3, 2, 1}}) {
        image->currentPlane = c.currentPlane;
        Show(image, c.n, 1);
        Clear();
        DrawToTheEnd(Client());
        EXPECT_EQ(tools.log().lastPlan.useRegionBuffer, c.regionPath);
        EXPECT_EQ(tools.log().lastPlan.displayBits, 8);
        int wrong = 0;
        for (int y = 0; y < 48 * c.n; y += 5)
            for (int x = 0; x < 64 * c.n; x += 5) {
                const uint8_t* e = image->palette.entries[indexes[static_cast<size_t>(y / c.n) * 64 + x / c.n]];
                if (PixelAt(x, y) != RGB(gamma[e[0]], gamma[e[1]], gamma[e[2]]))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.n << ":1, plane " << c.currentPlane;
    }
    // Another palette than the screen's is shown in colours, not indexes.
    image->currentPlane = 1;
    image->palette.tag = static_cast<uint16_t>(GetScreenPaletteTag() + 1);
    Show(image, 1, 1);
    DrawToTheEnd(Client());
    EXPECT_EQ(tools.log().lastPlan.displayBits, 32);
    EXPECT_EQ(tools.log().lastPlan.useRegionBuffer, 1);
    EndPalettePreview();
    SetPaletteAnimationAllowed(0);
}

// ---- Empty, outside and beyond ---------------------------------------------------

TEST_F(ImageDisplayRendererTest, EmptyOrOutsideAreasAnswerZeroAndStayAsTheyWere)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    Show(PatternImage(24, kImageTypeRgb), 1, 3); // zoomed 133 x 120
    Clear();
    const std::vector<uint8_t> blank = ClientBytes();
    for (ShortRect rect : {ShortRect(5, 5, 5, 50), ShortRect(5, 9, 60, 9)}) {
        const ShortRect before = rect;
        EXPECT_EQ(Draw(&rect), 0);
        EXPECT_TRUE(rect.Equals(before));
    }
    EXPECT_TRUE(tools.log().framePhases.empty());
    // Wholly in the grey beside the zoomed image: only the tools' frame is
    // told that a redraw begins.
    ShortRect outside(150, 10, 200, 50);
    EXPECT_EQ(Draw(&outside), 0);
    EXPECT_TRUE(outside.Equals(ShortRect(150, 10, 200, 50)));
    EXPECT_EQ(tools.log().framePhases, std::vector<int>{0});
    EXPECT_EQ(tools.log().prepares, 0);
    EXPECT_EQ(tools.log().textDraws, 0);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    EXPECT_TRUE(ClientBytes() == blank);
}

TEST_F(ImageDisplayRendererTest, AnAreaBeyondTheZoomedImageDrawsOnlyTheTextLayer)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    Show(PatternImage(24, kImageTypeRgb), 1, 3);
    // The visible part reaches past the zoomed image, as after a zoom that
    // kept the origin.
    record_->visible = LongRect(0, 0, kRenderClientWidth, kRenderClientHeight);
    Clear();
    const std::vector<uint8_t> blank = ClientBytes();
    ShortRect beyond(150, 10, 200, 50);
    EXPECT_EQ(Draw(&beyond), 0);
    EXPECT_TRUE(beyond.Equals(ShortRect()));
    EXPECT_EQ(tools.log().textDraws, 1);
    EXPECT_EQ(tools.log().prepares, 0);
    EXPECT_EQ(tools.log().framePhases, (std::vector<int>{0, 1}));
    EXPECT_EQ(GetMarchingAntsUsers(), 0);
    EXPECT_TRUE(ClientBytes() == blank);
}

// ---- Around a draw -------------------------------------------------------------

TEST_F(ImageDisplayRendererTest, ACompleteDrawTellsTheToolsAndDrawsTextAndOutline)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    ImageDescriptorRecord* image = PatternImage(24, kImageTypeRgb);
    ASSERT_TRUE(AllocateSelectionOutline(image));
    image->outlineShown = 1;
    image->planes[0].selection = ShortRect(10, 10, 20, 20);
    Show(image, 1, 1, 5, 7);
    SetActiveImageWindow(record_);

    ShortRect all = Client();
    EXPECT_EQ(Draw(&all), 0);
    EXPECT_EQ(tools.log().framePhases, (std::vector<int>{0, 1}));
    EXPECT_EQ(tools.log().feedbacks, 2);
    EXPECT_EQ(tools.log().prepares, 1);
    EXPECT_EQ(tools.log().releases, 1);
    ASSERT_EQ(tools.log().textDraws, 1);
    EXPECT_TRUE(tools.log().textAreas[0].Equals(ShortRect(5, 7, 245, 287)));
    EXPECT_EQ(tools.log().outlines, 1);
    EXPECT_EQ(GetMarchingAntsUsers(), 0);

    // An area away from the selection leaves the outline alone; so does a
    // window that is not the active one.
    ShortRect away(100, 100, 150, 150);
    EXPECT_EQ(Draw(&away), 0);
    EXPECT_EQ(tools.log().outlines, 1);
    SetActiveImageWindow(nullptr);
    all = Client();
    EXPECT_EQ(Draw(&all), 0);
    EXPECT_EQ(tools.log().outlines, 1);

    // An interrupted tile walk draws the outline; an interrupted band loop
    // does not. Neither draws the text layer.
    SetActiveImageWindow(record_);
    const int texts = tools.log().textDraws;
    g_renderInput = RenderInput{};
    g_renderInput.always = true;
    all = Client();
    EXPECT_EQ(Draw(&all), 1);
    EXPECT_EQ(tools.log().outlines, 2);
    record_->viewMask = 0x01; // red alone: read in bands
    all = Client();
    EXPECT_EQ(Draw(&all), 1);
    EXPECT_EQ(tools.log().outlines, 2);
    EXPECT_EQ(tools.log().textDraws, texts);
    FreeSelectionOutline(image);
}

TEST_F(ImageDisplayRendererTest, TheOutlineAnimationKeepsItsUsers)
{
    UseScreen(32);
    ImageDescriptorRecord* grey = PatternImage(8, kImageTypeGrey);
    Show(grey, 1, 3);
    StartMarchingAntsTimer(); // one selection being animated
    DrawToTheEnd(Client());
    EXPECT_EQ(GetMarchingAntsUsers(), 1);
    // Interrupted twice, then finished.
    g_renderInput.fireAt = {4, 4};
    g_renderInput.call = 0;
    EXPECT_EQ(DrawToTheEnd(Client()), 3);
    EXPECT_EQ(GetMarchingAntsUsers(), 1);

    // While a tool paints the animation is left alone, and the tile walk
    // does not even ask for input; bands still stop for it.
    SetToolPaintingFlag(1);
    g_renderInput = RenderInput{};
    g_renderInput.always = true;
    Show(PatternImage(24, kImageTypeRgb), 3, 1);
    ShortRect all = Client();
    EXPECT_EQ(Draw(&all), 0);
    EXPECT_EQ(g_renderInput.questions, 0);
    EXPECT_EQ(GetMarchingAntsUsers(), 1);
    Show(grey, 3, 1);
    all = Client();
    EXPECT_EQ(Draw(&all), 1);
    EXPECT_EQ(GetMarchingAntsUsers(), 1);
    SetToolPaintingFlag(0);
    StopMarchingAntsTimer();
}

TEST_F(ImageDisplayRendererTest, WithInterruptionOffTheWholeAreaIsDrawnInOneCall)
{
    UseScreen(32);
    ImageDescriptorRecord* rgb = PatternImage(24, kImageTypeRgb);
    ImageDescriptorRecord* grey = PatternImage(8, kImageTypeGrey);
    for (ImageDescriptorRecord* image : {rgb, grey}) {
        Show(image, 1, 3);
        Clear();
        DrawToTheEnd(Client());
        const std::vector<uint8_t> once = ClientBytes();
        g_renderInput = RenderInput{};
        g_renderInput.always = true;
        Clear();
        EXPECT_EQ(SetRedrawInterruptible(0), 1);
        ShortRect all = Client();
        EXPECT_EQ(Draw(&all), 0); // checks that the setting is back at 1
        EXPECT_TRUE(all.Equals(ShortRect()));
        EXPECT_TRUE(ClientBytes() == once);
        g_renderInput = RenderInput{};
    }
}

TEST_F(ImageDisplayRendererTest, WaitingMouseInputStopsTheDrawAndPumpingLetsItFinish)
{
    SetDrawingInterruptCheck(CheckDrawingInterrupt);
    UseScreen(32);
    Show(PatternImage(8, kImageTypeGrey), 1, 3);
    Clear();
    DrawToTheEnd(Client());
    const std::vector<uint8_t> once = ClientBytes();

    Clear();
    ui_.MouseDown(window_, 5, 5);
    ShortRect all = Client();
    EXPECT_EQ(Draw(&all), 1);
    // Stopped after the first row, before any band was shown.
    EXPECT_TRUE(all.Equals(ShortRect(0, 0, 133, 120)));
    ui_.MouseUp(window_, 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Draw(&all), 0);
    EXPECT_TRUE(ClientBytes() == once);
}

// ---- Sizes past 16 bits --------------------------------------------------------

TEST_F(ImageDisplayRendererTest, WideBandsAreCountedIn32Bits)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    // A window record 17000 pixels wide over a picture zoomed to 18000: a
    // band of 32-bit rows takes 68000 bytes a row, past 16 bits. The
    // window itself shows the first 240 columns.
    ImageDescriptorRecord* image = PatternImage(24, kImageTypeRgb, 9000, 40);
    image->currentPlane = 2; // read in bands, 32 bits a pixel
    record_->clientRect = ShortRect(0, 0, 17000, kRenderClientHeight);
    Show(image, 2, 1);
    record_->visible = LongRect(0, 0, 17000, 80);
    EXPECT_EQ(record_->zoomedWidth, 18000);
    Clear();
    ShortRect all(0, 0, 17000, 80);
    EXPECT_EQ(Draw(&all), 0);
    EXPECT_EQ(tools.log().lastPlan.displayBits, 32);
    EXPECT_EQ(tools.log().lastPlan.useRegionBuffer, 1);
    for (int x : {0, 1, 100, 239})
        for (int y : {0, 41, 79})
            EXPECT_EQ(PixelAt(x, y), RGB(RenderPattern(x / 2, y / 2, 0), RenderPattern(x / 2, y / 2, 1),
                                         RenderPattern(x / 2, y / 2, 2)))
                << x << "," << y;
    ExpectEverythingReleased();
}

// ---- Failures -------------------------------------------------------------------

TEST_F(ImageDisplayRendererTest, FailuresEndTheDrawQuietlyAndReleaseEverything)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    UseScreen(32);
    ImageDescriptorRecord* rgb = PatternImage(24, kImageTypeRgb);
    ImageDescriptorRecord* grey = PatternImage(8, kImageTypeGrey);
    using Log = imagedoc_test::DisplayToolLog;
    struct Case {
        const char* name;
        ImageDescriptorRecord* image;
        uint16_t view;
        int releases; // 0 when the preparation failed
        std::function<void(Log&)> arrange;
    };
    const Case cases[] = {
        {"preparation refused", grey, 0, 0, [](Log& log) { log.prepareAnswer = -7001; }},
        {"no region buffer", grey, 0, 0, [](Log&) { vl::platform::FailAllocationsAfter(0); }},
        // The region buffer is the one allocation before the band buffer.
        {"no band buffer", grey, 0, 1, [](Log&) { vl::platform::FailAllocationsAfter(1); }},
        {"a plane the image lacks", rgb, 0x10, 1, [](Log&) {}},
        {"the third band read fails", grey, 0, 1, [](Log& log) { log.fillFailsAt = 3; }},
        {"a tile cannot be composed", rgb, 0, 1,
         [](Log& log) {
             log.composeTiles = true;
             log.fillFailsAt = 2;
         }},
    };
    for (const Case& c : cases) {
        tools.log() = imagedoc_test::DisplayToolLog{};
        Show(c.image, 1, 1, 0, 0, c.view);
        c.arrange(tools.log());
        ShortRect all = Client();
        const int result = Draw(&all);
        vl::platform::FailAllocationsAfter(-1);
        EXPECT_EQ(result, 0) << c.name;
        EXPECT_TRUE(all.Equals(ShortRect())) << c.name;
        EXPECT_EQ(tools.log().framePhases, (std::vector<int>{0, 1})) << c.name;
        EXPECT_EQ(tools.log().releases, c.releases) << c.name;
        EXPECT_EQ(GetMarchingAntsUsers(), 0) << c.name;
        ExpectEverythingReleased();
    }
    // The display path is free for the next draw.
    tools.log() = imagedoc_test::DisplayToolLog{};
    Show(rgb, 1, 1);
    Clear();
    DrawToTheEnd(Client());
    EXPECT_EQ(PixelAt(3, 4), RGB(RenderPattern(3, 4, 0), RenderPattern(3, 4, 1), RenderPattern(3, 4, 2)));
}

} // namespace
