// Typed images over the tiled memory: creation limits, clipped and converted
// rectangles, extra channels, blending through the mask, tile locks and
// attached planes.
#include <cstdio>
#include <memory>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/TmmReservations.h"
#include "imaging/image/TypedImage.h"
#include "imaging/tests/TmmTestSupport.h"
#include "services/ColorTripleArray.h"

namespace {

using Bytes = std::vector<BYTE>;

// The handler is a plain function without a user pointer, so the codes it receives have to land in
// a global. SetUp empties the list and TearDown expects it to be empty, which makes every test of
// the fixture also a test that no error code was reported.
std::vector<int16_t> g_reported;
void RecordReportedCode(int16_t code, int16_t) { g_reported.push_back(code); }

class TypedImageTest : public TmmTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be up first because files_ belongs to it. The list is emptied
        // before the handler goes in, so a code left from an earlier test cannot fail this one,
        // and the free space is set before the engine memory starts.
        TmmTest::SetUp();
        g_reported.clear();
        SetReportErrorCodeHandler(RecordReportedCode);
        files_->freeKB = 1u << 20;
        StartEngineMemory(256, 2000);
        if (HasFatalFailure())
            return;
    }
    void TearDown() override
    {
        // The tiled memory is stopped while the handler is still installed, so a code reported
        // during shutdown is recorded too. The list is checked last, once nothing more can be
        // added to it.
        StopTiledMemoryWithRegions();
        SetReportErrorCodeHandler(nullptr);
        TmmTest::TearDown();
        EXPECT_TRUE(g_reported.empty());
    }
};

// Pixels of a w x h picture of the kind, each byte from its position.
Bytes Pattern(int w, int h, int bytesPerPixel)
{
    // The width is widened first so that the whole product is worked out in size_t rather than in
    // int.
    Bytes pixels(static_cast<size_t>(w) * h * bytesPerPixel);
    // The i / 97 term breaks the period of 256 that i * 7 alone would have. Byte 0 is 0 and byte
    // 256 is (1792 + 2) & 0xFF = 2, so data shifted by a multiple of 256 bytes does not compare
    // equal by accident.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<BYTE>((i * 7 + i / 97) & 0xFF);
    return pixels;
}

// The greys run evenly from 0 to 255, so count must be at least 2 or the division by count - 1
// fails. Sixteen entries step by 17 (0, 17, 34 up to 255); eight entries give 0, 36, 72, 109, 145,
// 182, 218 and 255. Later tests rely on the last entry being pure white.
ColorTripleArray GreyPalette(int count)
{
    Bytes colors;
    for (int i = 0; i < count; ++i) {
        const BYTE v = static_cast<BYTE>(i * 255 / (count - 1));
        colors.insert(colors.end(), {v, v, v});
    }
    return ColorTripleArray(static_cast<int16_t>(count), colors.data());
}

TEST_F(TypedImageTest, CreateLimits)
{
    ColorTripleArray palette = GreyPalette(16);
    struct Case {
        PixelType kind;
        int16_t w, h;
        bool withPalette;
        int expected;
    };
    // The table walks both sides of each limit: 12287 is accepted and 12288 refused in either
    // direction, and zero or negative sides are refused. The kinds PixelBilevel and 6 are refused
    // at a size that is fine for others, and PixelIndexed passes only when a palette comes with
    // it.
    const Case cases[] = {
        {PixelRgb, 12288, 1, false, kTypedImageInvalid},   {PixelGrey, 0, 5, false, kTypedImageInvalid},
        {PixelGrey, 5, 12288, false, kTypedImageInvalid},  {PixelGrey, 5, -1, false, kTypedImageInvalid},
        {PixelRgb, 12287, 1, false, kTypedImageOk},        {PixelGrey, 1, 12287, false, kTypedImageOk},
        {PixelBilevel, 8, 8, false, kTypedImageInvalid},   {6, 8, 8, false, kTypedImageInvalid},
        {PixelIndexed, 8, 8, false, kTypedImageInvalid},   {PixelIndexed, 8, 8, true, kTypedImageOk},
        {PixelBgr, 3, 2, false, kTypedImageOk},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the pixels of an accepted case from answering for a
        // refused one.
        TmmTypedImage image;
        const int status = image.Create(c.kind, c.w, c.h, 0x17, 72, 72, c.withPalette ? &palette : nullptr);
        EXPECT_EQ(status, c.expected) << c.kind << " " << c.w << " x " << c.h;
        if (status != kTypedImageOk) {
            // No pixels: every access is refused.
            EXPECT_EQ(image.TmmImage(), 0);
            BYTE byte = 0;
            EXPECT_EQ(image.GetRect(&byte, ShortRect(0, 0, 1, 1), 1, 1, 1), kTypedImageNotAvailable);
            BYTE* tile = nullptr;
            // The rectangle lies exactly on the 128 pixel grid, so the refusal can only come from
            // the missing pixels and not from the shape of the request.
            EXPECT_EQ(image.LockTileRect(&tile, ShortRect(0, 0, 128, 128), false), kTypedImageNotAvailable);
            continue;
        }
        EXPECT_NE(image.TmmImage(), 0);
        const ImagePlaneDescriptor& plane = image.GetPlane();
        const bool rgb = c.kind == PixelRgb || c.kind == PixelBgr;
        EXPECT_EQ(plane.depth, rgb ? 24 : 8);
        EXPECT_EQ(plane.type, rgb ? 3 : (c.kind == PixelGrey ? 1 : 2));
        // Rows carry no padding. The 12287 pixel wide RGB case expects 36861 bytes, more than a
        // signed 16-bit value can hold, so it also checks that the row length is kept in a wider
        // type.
        EXPECT_EQ(plane.rowBytes, rgb ? 3 * c.w : c.w);
        // At 72 pixels per inch one pixel is 1440 / 72 = 20 twips.
        EXPECT_EQ(plane.widthTwips, c.w * 20);
        if (c.kind == PixelIndexed) {
            ASSERT_NE(image.Palette(), nullptr);
            EXPECT_EQ(image.Palette()->GetCount(), 16);
            EXPECT_NE(image.Palette(), &palette); // its own copy
        }
    }
}

TEST_F(TypedImageTest, PixelsRoundTripAndTheImageIsFreedWithTheObject)
{
    // At 300 x 140 the picture crosses the 128 pixel tile border in both directions, so the round
    // trip has to split and rejoin rows across tiles.
    const int w = 300, h = 140;
    const Bytes pixels = Pattern(w, h, 3);
    int16_t handle = 0;
    {
        TmmTypedImage image;
        ASSERT_EQ(image.CreateFromPixels(PixelRgb, w, h, w * 3, pixels.data(), 72, 72, nullptr), kTypedImageOk);
        handle = image.TmmImage();
        BYTE* buffer = nullptr;
        int32_t rowBytes = 0, size = 0;
        // Here the image supplies the buffer. One band of the full height is asked for, so the row
        // is 300 * 3 = 900 bytes and the buffer 900 * 140 = 126000 bytes, and a single read fills
        // it.
        ASSERT_EQ(image.PrepareConversion(&buffer, PixelRgb, nullptr, 0, 0x07, 1, w, h, &rowBytes, &size),
                  kTypedImageOk);
        EXPECT_EQ(rowBytes, w * 3);
        EXPECT_EQ(size, w * h * 3);
        EXPECT_FALSE(image.HasConverters());
        ASSERT_EQ(image.GetConvertedRect(buffer, size, ShortRect(0, 0, w, h), rowBytes), kTypedImageOk);
        EXPECT_EQ(Bytes(buffer, buffer + size), pixels);
        EXPECT_EQ(image.EndConversion(), kTypedImageOk);
        // The image must outlive EndConversion. Checking that here shows that the missing record
        // after the block is the work of the destructor and not of the end of the conversion.
        EXPECT_NE(TmmGetImageRecord(handle), nullptr);
    }
    EXPECT_EQ(TmmGetImageRecord(handle), nullptr);
}

TEST_F(TypedImageTest, ClippedGetAndPutTouchOnlyTheInside)
{
    const int w = 40, h = 30;
    const Bytes pixels = Pattern(w, h, 1);
    TmmTypedImage image;
    ASSERT_EQ(image.CreateFromPixels(PixelGrey, w, h, w, pixels.data(), 72, 72, nullptr), kTypedImageOk);
    // With null for the buffer, row length and size, the test brings its own buffers to each call.
    // The announced 64 x 64 covers the largest rectangle used below.
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelGrey, nullptr, 0, 0x01, 1, 64, 64, nullptr, nullptr),
              kTypedImageOk);

    // 20 x 20 from (-10, -5): the inside is columns 0 .. 9, rows 0 .. 14.
    const ShortRect rect(-10, -5, 10, 15);
    // The 0xCD filling marks bytes that the read must leave alone: whatever lies outside the image
    // has to keep it.
    Bytes buffer(20 * 20, 0xCD);
    ASSERT_EQ(image.GetConvertedRect(buffer.data(), int32_t(buffer.size()), rect, 20), kTypedImageOk);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int ix = x - 10, iy = y - 5;
            const bool inside = ix >= 0 && iy >= 0 && ix < 10 && iy < 15;
            // Buffer position (x, y) stands for image position (x - 10, y - 5), so the image's
            // first pixel is expected at column 10, row 5 of the buffer, and the rows above and
            // columns to the left stay untouched.
            EXPECT_EQ(buffer[y * 20 + x], inside ? pixels[iy * w + ix] : 0xCD) << x << "," << y;
        }
    }

    // A put across the bottom-right corner changes only the inside part.
    Bytes ones(16 * 16, 1);
    // Of the 16 x 16 rectangle only columns 32 to 39 and rows 20 to 29 lie in the 40 x 30 image,
    // so 80 of the 256 bytes are stored. The source must still be stepped by its full row of 16.
    ASSERT_EQ(image.PutConvertedRect(ones.data(), int32_t(ones.size()), ShortRect(32, 20, 48, 36), 16, false),
              kTypedImageOk);
    Bytes all(w * h);
    ASSERT_EQ(image.GetConvertedRect(all.data(), int32_t(all.size()), ShortRect(0, 0, w, h), w), kTypedImageOk);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(all[y * w + x], x >= 32 && y >= 20 ? 1 : pixels[y * w + x]) << x << "," << y;

    // Wholly outside: nothing read, nothing written; an empty or too small
    // request is refused.
    EXPECT_EQ(image.GetConvertedRect(buffer.data(), int32_t(buffer.size()), ShortRect(50, 0, 60, 10), 10),
              kTypedImageOk);
    EXPECT_EQ(image.GetConvertedRect(buffer.data(), int32_t(buffer.size()), ShortRect(5, 5, 5, 9), 10),
              kTypedImageNotAvailable);
    // Two rows of 10 bytes need 20, and the buffer is said to hold 10.
    EXPECT_EQ(image.GetConvertedRect(buffer.data(), 10, ShortRect(0, 0, 10, 2), 10), kTypedImageNotAvailable);
}

TEST_F(TypedImageTest, ConvertsBetweenTheOwnAndTheCallersLayout)
{
    const int w = 4, h = 2;
    const Bytes rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 10, 20, 30, 200, 100, 50, 1, 2, 3};
    TmmTypedImage image;
    ASSERT_EQ(image.CreateFromPixels(PixelRgb, w, h, w * 3, rgb.data(), 72, 72, nullptr), kTypedImageOk);

    ASSERT_EQ(image.PrepareConversion(nullptr, PixelGrey, nullptr, 0, 0x01, 1, w, h, nullptr, nullptr),
              kTypedImageOk);
    EXPECT_TRUE(image.HasConverters());
    Bytes grey(w * h);
    ASSERT_EQ(image.GetConvertedRect(grey.data(), w * h, ShortRect(0, 0, w, h), w), kTypedImageOk);
    // The expected values match the weights 77, 150 and 29 over 256, rounded down. Pure red gives
    // 255 * 77 / 256 = 76, and (10, 20, 30) gives (770 + 3000 + 870) / 256 = 18. The weights add
    // up to 256, which is why white stays 255.
    EXPECT_EQ(grey, (Bytes{76, 149, 28, 255, 0, 18, 124, 1}));
    // Grey written back becomes three equal bytes.
    const Bytes levels = {9, 99};
    // The rectangle covers columns 1 and 2 of the second row, which are pixels 5 and 6 of the
    // image. The later BGR and 1-bit checks depend on these two having become 9 and 99.
    ASSERT_EQ(image.PutConvertedRect(levels.data(), 2, ShortRect(1, 1, 3, 2), 2, false), kTypedImageOk);
    image.EndConversion();

    ASSERT_EQ(image.PrepareConversion(nullptr, PixelBgr, nullptr, 0, 0x07, 1, w, h, nullptr, nullptr),
              kTypedImageOk);
    Bytes bgr(w * h * 3);
    ASSERT_EQ(image.GetConvertedRect(bgr.data(), int32_t(bgr.size()), ShortRect(0, 0, w, h), w * 3), kTypedImageOk);
    EXPECT_EQ(Bytes(bgr.begin(), bgr.begin() + 3), (Bytes{0, 0, 255}));
    // Pixel 5 starts at byte 5 * 3 = 15, so bytes 15 to 20 are the two grey pixels written above.
    EXPECT_EQ(Bytes(bgr.begin() + 15, bgr.begin() + 21), (Bytes{9, 9, 9, 99, 99, 99}));
    image.EndConversion();

    // 1-bit caller rows: 8 pixels of one row, threshold at 128.
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelBilevel, nullptr, 0, 0x01, 1, w, h, nullptr, nullptr),
              kTypedImageOk);
    // The bytes start as 0xEE so that the unused low four bits show whether the read clears them.
    BYTE bits[2] = {0xEE, 0xEE};
    ASSERT_EQ(image.GetConvertedRect(bits, 2, ShortRect(0, 0, w, h), 1), kTypedImageOk);
    // Row 0 has the greys 76, 149, 28 and 255, which the threshold turns into 0, 1, 0, 1. Row 1
    // now has 0, 9, 99 and 1, all below 128, so its byte is zero.
    EXPECT_EQ(bits[0], 0x50); // 0101 then 0 bits
    EXPECT_EQ(bits[1], 0x00);
}

TEST_F(TypedImageTest, MaskChannelComesFirstAndBlendingFollowsIt)
{
    const int w = 4, h = 1;
    const Bytes rgb(w * h * 3, 0);
    TmmTypedImage image;
    ASSERT_EQ(image.CreateFromPixels(PixelRgb, w, h, w * 3, rgb.data(), 72, 72, nullptr), kTypedImageOk);
    // Mask and colour in one write: the mask byte first in each pixel.
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelRgb, nullptr, 0, 0x17, 1, w, h, nullptr, nullptr),
              kTypedImageOk);
    // The four mask bytes are 0, 255, 128 and 0, each followed by a black pixel. They stay in the
    // image and steer the blended write further down.
    const Bytes masked = {0, 0, 0, 0, 255, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(image.PutConvertedRect(masked.data(), 16, ShortRect(0, 0, w, h), 16, false), kTypedImageOk);
    Bytes back(16, 0xCD);
    ASSERT_EQ(image.GetConvertedRect(back.data(), 16, ShortRect(0, 0, w, h), 16), kTypedImageOk);
    EXPECT_EQ(back, masked);
    image.EndConversion();

    // A blended write of 200: (existing x (256 - m) + 200 x m) >> 8.
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelRgb, nullptr, 0, 0x07, 1, w, h, nullptr, nullptr),
              kTypedImageOk);
    // This conversion has no mask byte per pixel, so the weights can only come from the mask
    // stored by the first write.
    const Bytes paint(w * 3, 200);
    ASSERT_EQ(image.PutConvertedRect(paint.data(), w * 3, ShortRect(0, 0, w, h), w * 3, true), kTypedImageOk);
    EXPECT_EQ(paint, Bytes(w * 3, 200)); // the caller's pixels are not changed
    Bytes result(w * 3);
    ASSERT_EQ(image.GetConvertedRect(result.data(), w * 3, ShortRect(0, 0, w, h), w * 3), kTypedImageOk);
    // Under mask 255 the result is (0 * 1 + 200 * 255) >> 8 = 199, under 128 it is 25600 >> 8 =
    // 100, and under 0 the black stays. The mask byte itself is the weight here, so a full mask
    // stops one short of the painted 200.
    EXPECT_EQ(result, (Bytes{0, 0, 0, 199, 199, 199, 100, 100, 100, 0, 0, 0}));
}

TEST_F(TypedImageTest, LockTileRectOnTheGrid)
{
    TmmTypedImage image;
    ASSERT_EQ(image.Create(PixelRgb, 300, 300, 0x07, 72, 72, nullptr), kTypedImageOk);
    BYTE* tile = nullptr;
    // The first rectangle is only 100 pixels wide and the second starts at row 64. Both are
    // refused because a lock hands out one whole tile of the 128 pixel grid.
    EXPECT_EQ(image.LockTileRect(&tile, ShortRect(0, 0, 100, 128), true), kTypedImageInvalid);
    EXPECT_EQ(image.LockTileRect(&tile, ShortRect(0, 64, 128, 192), true), kTypedImageInvalid);
    ASSERT_EQ(image.LockTileRect(&tile, ShortRect(128, 128, 256, 256), true), kTypedImageOk);
    ASSERT_NE(tile, nullptr);
    // The first bytes of the tile belong to the pixel at its top left corner, so the values must
    // come back from image position (128, 128).
    tile[0] = 1;
    tile[1] = 2;
    tile[2] = 3;
    EXPECT_EQ(image.UnlockTileRect(), kTypedImageOk);
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelRgb, nullptr, 0, 0x07, 1, 1, 1, nullptr, nullptr),
              kTypedImageOk);
    BYTE pixel[3] = {};
    ASSERT_EQ(image.GetConvertedRect(pixel, 3, ShortRect(128, 128, 129, 129), 3), kTypedImageOk);
    EXPECT_EQ(Bytes(pixel, pixel + 3), (Bytes{1, 2, 3}));
    ASSERT_EQ(image.LockTileRect(&tile, ShortRect(0, 0, 128, 128), false), kTypedImageOk);
    image.UnlockTileRect();
}

TEST_F(TypedImageTest, IndexedImagesWithEqualPalettesNeedNoConverter)
{
    ColorTripleArray palette = GreyPalette(16);
    // This palette has the same colours in a separate object, so the check below passes only when
    // palettes are compared by content and not by address.
    ColorTripleArray same = GreyPalette(16);
    ColorTripleArray other = GreyPalette(8);
    TmmTypedImage image;
    ASSERT_EQ(image.Create(PixelIndexed, 8, 8, 0x01, 72, 72, &palette), kTypedImageOk);
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelIndexed, &same, 0, 0x01, 1, 8, 8, nullptr, nullptr),
              kTypedImageOk);
    EXPECT_FALSE(image.HasConverters());
    ASSERT_EQ(image.PrepareConversion(nullptr, PixelIndexed, &other, 0, 0x01, 1, 8, 8, nullptr, nullptr),
              kTypedImageOk);
    EXPECT_TRUE(image.HasConverters());
    // Index 15 (white) of the own palette is index 7 of the other.
    const BYTE white = 15;
    TmmTypedImage* typed = &image;
    // PutRect takes the index as the image stores it, while GetConvertedRect passes it through the
    // converter. Using one for the write and the other for the read shows the conversion in one
    // direction only.
    ASSERT_EQ(typed->PutRect(&white, ShortRect(0, 0, 1, 1), 1, 1, 0x01), kTypedImageOk);
    BYTE index = 0;
    ASSERT_EQ(image.GetConvertedRect(&index, 1, ShortRect(0, 0, 1, 1), 1), kTypedImageOk);
    EXPECT_EQ(index, 7);
    // Caller kind 9 needs a palette; only one band.
    EXPECT_EQ(image.PrepareConversion(nullptr, PixelIndexed, nullptr, 0, 0x01, 1, 8, 8, nullptr, nullptr),
              kTypedImageNotAvailable);
    EXPECT_EQ(image.PrepareConversion(nullptr, PixelGrey, nullptr, 0, 0x01, 2, 8, 8, nullptr, nullptr),
              kTypedImageNotAvailable);
}

TEST_F(TypedImageTest, AttachedPlanesStayWithTheirOwner)
{
    ImagePlaneDescriptor plane;
    plane.width = 20;
    plane.height = 10;
    plane.depth = 8;
    plane.type = 1;
    const int16_t handle = AllocateImagePixels(&plane, 0, 0);
    ASSERT_GT(handle, 0);
    {
        TmmTypedImage image;
        ASSERT_EQ(image.AttachPlane(plane, nullptr), kTypedImageOk);
        // The kind is worked out from the plane's own type and depth, as no kind is passed in.
        EXPECT_EQ(image.PixelKind(), PixelGrey);
        EXPECT_EQ(image.ChannelFlags(), 0x11u);
        ASSERT_EQ(image.PrepareConversion(nullptr, PixelGrey, nullptr, 0, 0x01, 1, 20, 10, nullptr, nullptr),
                  kTypedImageOk);
        const Bytes row(20, 42);
        ASSERT_EQ(image.PutConvertedRect(row.data(), 20, ShortRect(0, 3, 20, 4), 20, false), kTypedImageOk);
    }
    ASSERT_NE(TmmGetImageRecord(handle), nullptr);
    // Plane reads act on the selected image, so the handle has to be selected before row 3 is
    // fetched directly from the tiled memory, past the typed image that wrote it.
    ASSERT_GE(TmmSelectImage(handle), 0);
    Bytes read(20);
    ASSERT_EQ(TmmGetPlaneRect8(read.data(), 3, 0, 1, 20, 1), kTmmOk);
    EXPECT_EQ(read, Bytes(20, 42));
    // The plane was attached and not created, so its pixels survived the typed image and the test
    // frees them itself.
    FreeImagePixels(&plane, 0, 0);

    // An indexed plane needs its palette.
    ImagePlaneDescriptor indexed = plane;
    indexed.type = 2;
    TmmTypedImage image;
    EXPECT_EQ(image.AttachPlane(indexed, nullptr), kTypedImageInvalid);
}

TEST_F(TypedImageTest, CreatedImagesCarryTheirOwnRecord)
{
    ColorTripleArray palette = GreyPalette(16);
    struct Case {
        PixelType kind;
        int16_t type, depth;
        int32_t rowBytes;
    };
    const Case cases[] = {{PixelRgb, 3, 24, 300}, {PixelBgr, 3, 24, 300}, {PixelGrey, 1, 8, 100},
                          {PixelIndexed, 2, 8, 100}};
    for (const Case& c : cases) {
        TmmTypedImage image;
        // The palette is passed for every kind, though only the indexed image may record it. The
        // two resolutions differ so that a swap would show: both sides come to 480 twips, but
        // swapped they would be 960 and 240.
        ASSERT_EQ(image.Create(c.kind, 100, 50, 0x07, 300, 150, &palette), kTypedImageOk);
        const ImageDescriptorRecord& record = image.GetDescriptor();
        EXPECT_EQ(record.type, c.type);
        EXPECT_EQ(record.depth, c.depth);
        EXPECT_EQ(record.width, 100);
        EXPECT_EQ(record.height, 50);
        EXPECT_EQ(record.xResolution, 300);
        EXPECT_EQ(record.yResolution, 150);
        EXPECT_EQ(record.widthTwips, 100 * 1440 / 300);
        EXPECT_EQ(record.heightTwips, 50 * 1440 / 150);
        EXPECT_EQ(record.untitledNumber, 1);
        EXPECT_EQ(record.currentPlane, 1);
        EXPECT_EQ(record.useCount, 0);
        EXPECT_EQ(record.fileType, 0);
        EXPECT_EQ(record.path[0], '\0');
        EXPECT_NE(record.serial, 0);
        EXPECT_EQ(record.serial, image.Serial());
        // Plane 1 of the record is the plane the typed image works on.
        EXPECT_EQ(record.planes[0].tmmImage, image.TmmImage());
        EXPECT_EQ(record.planes[0].rowBytes, c.rowBytes);
        EXPECT_TRUE(record.planes[0].selection.Equals(ShortRect(0, 0, 100, 50)));
        EXPECT_EQ(record.planes[1].tmmImage, 0);
        if (c.kind == PixelIndexed) {
            EXPECT_EQ(record.palette.count, 16);
            // Entry 15 of the sixteen greys is 255 and entry 1 is 17. Looking at different colour
            // components of the two checks more than the first byte of an entry.
            EXPECT_EQ(record.palette.entries[15][0], 255);
            EXPECT_EQ(record.palette.entries[1][2], 17);
        } else {
            EXPECT_EQ(record.palette.count, 0);
        }
    }
    // Each image has its own serial.
    TmmTypedImage a, b;
    // Both images are alive at the same time, so neither could have taken over a serial given back
    // by the other.
    ASSERT_EQ(a.Create(PixelGrey, 4, 4, 1, 72, 72, nullptr), kTypedImageOk);
    ASSERT_EQ(b.Create(PixelGrey, 4, 4, 1, 72, 72, nullptr), kTypedImageOk);
    EXPECT_NE(a.Serial(), b.Serial());
}

TEST_F(TypedImageTest, AttachedRecordsAreCopiedWholeAndKeepTheirPixels)
{
    ImageDescriptorRecord* record = AllocateImageDescriptor();
    ASSERT_NE(record, nullptr);
    ImagePlaneDescriptor& plane = record->planes[0];
    plane.width = 16;
    plane.height = 8;
    plane.depth = 8;
    plane.type = 2;
    plane.xResolution = plane.yResolution = 96;
    ASSERT_GT(AllocateImagePixels(&plane, 0, record->serial), 0);
    record->type = 2;
    record->depth = 8;
    record->width = 16;
    record->height = 8;
    record->palette.count = 2;
    record->palette.entries[1][0] = 200;
    record->fileType = 7;
    std::snprintf(record->path, sizeof record->path, "%s", "/pictures/two.bmp");
    record->formatValueC = 1234;

    // The handle is kept apart so that the checks after the block do not depend on what the typed
    // image did to the plane.
    const int16_t handle = plane.tmmImage;
    {
        TmmTypedImage image;
        ASSERT_EQ(image.AttachDescriptor(*record), kTypedImageOk);
        EXPECT_EQ(image.PixelKind(), PixelIndexed);
        ASSERT_NE(image.Palette(), nullptr);
        EXPECT_EQ(image.Palette()->GetCount(), 2);
        EXPECT_EQ(image.Palette()->GetColors()[1].red, 200);
        const ImageDescriptorRecord& own = image.GetDescriptor();
        EXPECT_EQ(own.serial, record->serial);
        EXPECT_STREQ(own.path, "/pictures/two.bmp");
        EXPECT_EQ(own.fileType, 7);
        EXPECT_EQ(own.formatValueC, 1234);
        EXPECT_EQ(own.planes[0].tmmImage, handle);
        EXPECT_EQ(own.untitledNumber, 0); // the record's, not a typed image's

        // Writes reach the record's pixels.
        ASSERT_EQ(image.PrepareConversion(nullptr, PixelIndexed, const_cast<ColorTripleArray*>(image.Palette()), 0,
                                          0x01, 1, 16, 8, nullptr, nullptr),
                  kTypedImageOk);
        const Bytes ones(16, 1);
        ASSERT_EQ(image.PutConvertedRect(ones.data(), 16, ShortRect(0, 2, 16, 3), 16, false), kTypedImageOk);
    }
    // The pixels stay with the record after the typed image is gone.
    ASSERT_NE(TmmGetImageRecord(handle), nullptr);
    ASSERT_GE(TmmSelectImage(handle), 0);
    Bytes row(16);
    ASSERT_EQ(TmmGetPlaneRect8(row.data(), 2, 0, 1, 16, 1), kTmmOk);
    EXPECT_EQ(row, Bytes(16, 1));
    // The plane lies inside the record, so the pixels have to be freed before the record that
    // describes them.
    FreeImagePixels(&plane, 0, record->serial);
    FreeImageDescriptor(record);

    // A plane alone gives a typed image's record under a new serial.
    ImagePlaneDescriptor grey;
    grey.width = 10;
    grey.height = 10;
    grey.depth = 8;
    grey.type = 1;
    grey.xResolution = grey.yResolution = 72;
    ASSERT_GT(AllocateImagePixels(&grey, 0, 0), 0);
    TmmTypedImage image;
    ASSERT_EQ(image.AttachPlane(grey, nullptr), kTypedImageOk);
    EXPECT_EQ(image.GetDescriptor().type, 1);
    EXPECT_EQ(image.GetDescriptor().width, 10);
    EXPECT_EQ(image.GetDescriptor().untitledNumber, 1);
    EXPECT_EQ(image.GetDescriptor().planes[0].tmmImage, grey.tmmImage);
    EXPECT_NE(image.Serial(), 0);
    // The typed image would otherwise live until the end of the test. Releasing it first means it
    // no longer refers to the pixels when their owner frees them.
    image.Release();
    FreeImagePixels(&grey, 0, 0);
}

TEST_F(TypedImageTest, TakingAnotherSerialDoesNotReleaseItsReservation)
{
    // Another image's record with its reserved space.
    ImagePlaneDescriptor other;
    other.width = 64;
    other.height = 64;
    other.depth = 24;
    other.type = 3;
    ImageDescriptorRecord otherRecord;
    // The space is reserved under a serial of its own, without a typed image, so this reservation
    // must still be there when the typed image below has gone.
    otherRecord.serial = ReserveSpaceForNewOwner(&other);
    ASSERT_NE(otherRecord.serial, 0);
    const int reservationsBefore = CountTmmReservations();

    {
        TmmTypedImage image;
        ASSERT_EQ(image.Create(PixelRgb, 32, 32, 0x07, 72, 72, nullptr), kTypedImageOk);
        EXPECT_EQ(CountTmmReservations(), reservationsBefore + 1);
        // The record now shows the other image's serial. The destructor must still give back the
        // reservation made by Create, or the count below would be wrong and the other reservation
        // would be lost.
        image.SetSerial(otherRecord);
        EXPECT_EQ(image.GetDescriptor().serial, otherRecord.serial);
    }
    // The typed image gave back its own reservation and left the other's.
    EXPECT_EQ(CountTmmReservations(), reservationsBefore);
    EXPECT_NE(FindTmmReservation(otherRecord.serial, kReserveFirstPlane), nullptr);
    // No object owns this reservation, so the test clears it itself.
    ClearTmmReservation(otherRecord.serial);
}

// This runs without the fixture, so no tiled memory has been started. It exercises what the base
// class does by itself: keeping the size and palette, copying, and answering tile locks.
TEST(TypedImageAccessorBase, NoTilesAndPalettesAreNeverShared)
{
    class Plain : public TypedImageAccessor {
    public:
        int Check() override { return 0; }
        int GetRect(BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return 0; }
        int PutRect(const BYTE*, const ShortRect&, int32_t, int, uint32_t) override { return 0; }
    };
    ColorTripleArray palette = GreyPalette(4);
    Plain a;
    a.Create(PixelIndexed, 5, 5, 1, 72, 72, &palette);
    ASSERT_NE(a.Palette(), nullptr);
    Plain b(a);
    EXPECT_EQ(b.Palette(), nullptr);
    EXPECT_EQ(b.Width(), 5);
    Plain c;
    c.Create(PixelIndexed, 2, 2, 1, 72, 72, &palette);
    // The target already has a palette of its own here, so the assignment must drop that one as
    // well as leave the source's behind.
    c = a;
    EXPECT_EQ(c.Palette(), nullptr);
    BYTE* tile = nullptr;
    EXPECT_EQ(a.LockTileRect(&tile, ShortRect(0, 0, 128, 128), false), kTypedImageNotAvailable);
    EXPECT_EQ(a.UnlockTileRect(), kTypedImageNotAvailable);
}

} // namespace
