// Rectangle, attached-data and 1-bit calls at their edges.
#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/tests/TmmTestSupport.h"

namespace {

// Counts the entries that refer to a page. Entries that only stand for a fill byte are not
// positive, so they drop out. Entries for attached pages are counted too if the image has any.
int PagesOf(int16_t handle)
{
    const TmmImageRecord* record = TmmGetImageRecord(handle);
    int pages = 0;
    for (int i = 0; i < record->EntryCount(); ++i)
        pages += record->Entries()[i] > 0;
    return pages;
}

TEST_F(TmmTest, UnwrittenTilesReadAsTheirFillAndReportUniformity)
{
    Start(4);
    // 400 x 600 pixels are 3 x 3 tiles. None has a page yet, so the read below must produce its
    // bytes from the entries alone.
    const int16_t image = TmmCreateImage(400, 600, 0x5A, 0, 8, 0x01);
    std::vector<uint8_t> bytes(400 * 600);
    ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 400, 600), kTmmOk);
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0x5A));
    EXPECT_TRUE(TmmLastReadWasUniform());
    EXPECT_EQ(TmmLastUniformFillByte(), 0x5A);
    EXPECT_EQ(PagesOf(image), 0);

    // One sample makes exactly one page, filled with the fill byte elsewhere.
    const uint8_t one = 7;
    // Row 200 and column 300 lie in the middle tile, which covers rows 192 to 383 and columns 256
    // to 511.
    ASSERT_EQ(TmmPutPlaneRect(&one, 200, 300, 1, 1), kTmmOk);
    EXPECT_EQ(PagesOf(image), 1);
    ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 400, 600), kTmmOk);
    EXPECT_FALSE(TmmLastReadWasUniform());
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], i == 200 * 600 + 300 ? 7 : 0x5A) << i;
    // A rectangle over other tiles only is still uniform.
    ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 100, 600), kTmmOk);
    EXPECT_TRUE(TmmLastReadWasUniform());
    // This covers exactly the first tile. The next read crosses it and its unwritten neighbours:
    // two fill bytes, 0x11 and 0x5A, so the read is not uniform although no page is involved.
    ASSERT_EQ(TmmFillPlaneRect(0x11, 0, 0, 192, 256), kTmmOk);
    ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 100, 600), kTmmOk);
    EXPECT_FALSE(TmmLastReadWasUniform());

    // Filling the whole one-channel image frees every page.
    ASSERT_EQ(TmmFillPlaneRect(0, 0, 0, 400, 600), kTmmOk);
    // The middle tile had a page since the single write. Covered whole by the fill, it goes back
    // to a plain fill entry and its page is released.
    EXPECT_EQ(PagesOf(image), 0);
    ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 400, 600), kTmmOk);
    EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0));
    EXPECT_EQ(TmmGetStatusBlock()->residentPages, 0);
    ExpectConsistent();
}

TEST_F(TmmTest, AFillByteProbeAnswersAsAReadOfTheRectangle)
{
    // Unwritten tiles, a written one, a tile filled whole with another byte,
    // and rectangles over each and across them: the probe answers the byte
    // exactly where a read reports one fill byte, and -1 elsewhere.
    Start(4);
    TmmCreateImage(400, 600, 0x5A, 0, 8, 0x01);
    const uint8_t one = 7;
    ASSERT_EQ(TmmPutPlaneRect(&one, 200, 300, 1, 1), kTmmOk);
    ASSERT_EQ(TmmFillPlaneRect(0x11, 0, 0, 192, 256), kTmmOk);
    struct Rect {
        int row, column, rows, columns;
    };
    // {0, 0, 192, 256} is the tile filled with 0x11; one more row reaches the 0x5A tile below it
    // and must turn the answer into -1. {384, 0, 16, 600} is the image's last, partial tile row,
    // and {150, 200, 100, 100} touches four tiles of which one is written.
    const Rect rects[] = {{0, 0, 400, 600}, {0, 0, 100, 100}, {0, 0, 192, 256}, {0, 0, 193, 256},
                          {0, 256, 100, 344}, {200, 300, 1, 1}, {384, 0, 16, 600}, {150, 200, 100, 100}};
    std::vector<uint8_t> bytes(400 * 600);
    for (const Rect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.row << "," << r.column << " " << r.rows << "x" << r.columns);
        ASSERT_EQ(TmmGetPlaneRect(bytes.data(), r.row, r.column, r.rows, r.columns), kTmmOk);
        // The read's result is saved before the probe runs, because a probe that finds an answer
        // also reports through these two calls.
        const bool uniform = TmmLastReadWasUniform();
        const int byte = TmmLastUniformFillByte();
        const int probe = TmmPlaneRectFillByte(r.row, r.column, r.rows, r.columns);
        EXPECT_EQ(probe, uniform ? byte : -1);
        if (probe >= 0) {
            // After a successful probe the last-read calls agree with it, so a caller may probe
            // instead of reading and then ask them as usual.
            EXPECT_TRUE(TmmLastReadWasUniform());
            EXPECT_EQ(TmmLastUniformFillByte(), probe);
        }
    }
    EXPECT_EQ(TmmPlaneRectFillByte(0, 0, 100, 100), 0x11);
    EXPECT_EQ(TmmPlaneRectFillByte(384, 0, 16, 600), 0x5A);
    EXPECT_EQ(TmmPlaneRectFillByte(0, 0, 400, 600), -1);
    // Outside the image, or nothing: no answer.
    EXPECT_EQ(TmmPlaneRectFillByte(300, 0, 101, 600), -1);
    EXPECT_EQ(TmmPlaneRectFillByte(-1, 0, 10, 10), -1);
    // An empty rectangle has no byte to name, so the probe answers -1, whereas reads and fills
    // accept empty rectangles with kTmmOk.
    EXPECT_EQ(TmmPlaneRectFillByte(0, 0, 0, 10), -1);
    ExpectConsistent();
}

TEST_F(TmmTest, APrefetchHintChangesNothing)
{
    // Over written and unwritten tiles, across and past the image's edges,
    // of another image than the current one, and of handles that are none:
    // the pages, their locks and the current image stay as they were.
    Start(4);
    const int16_t other = TmmCreateImage(300, 400, 0x10, 0, 8, 0x07);
    // Created second, so this is the current image; the hints name their image by handle and must
    // not select it.
    const int16_t image = TmmCreateImage(400, 600, 0x5A, 0, 8, 0x01);
    std::vector<uint8_t> bytes(100 * 100, 3);
    ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 150, 200, 100, 100), kTmmOk);
    // Rows 150 to 249 and columns 200 to 299 meet at a tile corner, so four pages exist here.
    const int pages = PagesOf(image);
    std::vector<uint8_t> before(400 * 600), after(400 * 600);
    ASSERT_EQ(TmmGetPlaneRect(before.data(), 0, 0, 400, 600), kTmmOk);
    for (int16_t handle : {image, other, int16_t{0}, int16_t{-5}, int16_t{32000}}) {
        TmmPrefetchPixelRect(handle, 150, 200, 100, 100);
        // This rectangle sticks out on all four sides, the next one only at the bottom right
        // corner, and the last is empty one way and negative the other.
        TmmPrefetchPixelRect(handle, -50, -70, 500, 900);
        TmmPrefetchPixelRect(handle, 390, 590, 64, 64);
        TmmPrefetchPixelRect(handle, 10, 10, 0, -4);
    }
    EXPECT_EQ(TmmGetCurrentImage(), image);
    EXPECT_EQ(PagesOf(image), pages);
    // This image was never written. A hint may not give its tiles pages, which reading ahead could
    // do by mistake.
    EXPECT_EQ(PagesOf(other), 0);
    ASSERT_EQ(TmmGetPlaneRect(after.data(), 0, 0, 400, 600), kTmmOk);
    EXPECT_EQ(after, before);
    ExpectConsistent();
}

TEST_F(TmmTest, PartialFillsKeepTheRestOfTheirTiles)
{
    Start(4);
    TmmCreateImage(50, 200, 0, 0, 8, 0x01);
    std::vector<uint8_t> bytes(50 * 200);
    // Rows are 200 bytes wide, a multiple of 100, so the left half of a row holds the column
    // number itself. That makes c the expected value there.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i % 100);
    ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 0, 0, 50, 200), kTmmOk);
    // Image and fill both lie inside a single tile. The fill covers half of it, so the tile must
    // keep its page and its left half.
    ASSERT_EQ(TmmFillPlaneRect(255, 0, 100, 50, 100), kTmmOk);
    std::vector<uint8_t> back(bytes.size());
    ASSERT_EQ(TmmGetPlaneRect(back.data(), 0, 0, 50, 200), kTmmOk);
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 200; ++c)
            ASSERT_EQ(back[r * 200 + c], c < 100 ? c : 255);
    // A fill of a channel of an interleaved image keeps the other channels.
    TmmCreateImage(10, 10, 0, 0, 8, 0x07);
    // The colour's lowest byte goes to the first channel: 0x030201 gives 1, 2 and 3.
    ASSERT_EQ(TmmFillPixelRect(0x030201, 0, 0, 10, 10, 0x07), kTmmOk);
    ASSERT_EQ(TmmSelectImage(TmmGetCurrentImage() + 1), 17);
    // The fill covers the whole image but only channel 1. Its bytes are interleaved with the
    // others in the same page, so the tile cannot be turned into a fill entry as a grey one could.
    ASSERT_EQ(TmmFillPlaneRect(9, 0, 0, 10, 10), kTmmOk);
    ASSERT_EQ(TmmSelectImage(16), 16);
    uint8_t pixel[3];
    ASSERT_EQ(TmmGetPixelRect(pixel, 9, 9, 1, 1, 0x07), kTmmOk);
    EXPECT_EQ(pixel[0], 1);
    EXPECT_EQ(pixel[1], 9);
    EXPECT_EQ(pixel[2], 3);
    ExpectConsistent();
}

// Reads, pixel writes and fills must agree on one bounds rule: no negative position or size, and
// no end beyond the image. An empty rectangle that starts right after the last row, {100, 0, 0,
// 5}, is still accepted.
TEST_F(TmmTest, RectanglesMustLieInsideTheImage)
{
    Start(4);
    TmmCreateImage(100, 80, 0, 0, 8, 0x03);
    // Room for the largest accepted call: 100 x 80 pixels with two channel bytes.
    uint8_t buffer[2 * 100 * 80];
    const struct {
        int row, column, rows, columns;
        int16_t answer;
    } cases[] = {
        {99, 79, 1, 1, kTmmOk}, {0, 0, 100, 80, kTmmOk}, {0, 0, 101, 80, kTmmOutOfBounds},
        {99, 79, 2, 1, kTmmOutOfBounds}, {0, 79, 1, 2, kTmmOutOfBounds}, {-1, 0, 1, 1, kTmmOutOfBounds},
        {0, -1, 1, 1, kTmmOutOfBounds}, {100, 0, 0, 5, kTmmOk}, {5, 5, -1, 3, kTmmOutOfBounds},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TmmGetPlaneRect(buffer, c.row, c.column, c.rows, c.columns), c.answer) << c.row << "," << c.column;
        EXPECT_EQ(TmmPutPixelRect(buffer, c.row, c.column, c.rows, c.columns, 0x03), c.answer);
        EXPECT_EQ(TmmFillPlaneRect(1, c.row, c.column, c.rows, c.columns), c.answer);
    }
    // Plane masks that are neither pixel layout, and planes the image lacks.
    EXPECT_EQ(TmmGetPixelRect(buffer, 0, 0, 1, 1, 0x01), kTmmInvalidHandle);
    EXPECT_EQ(TmmGetPixelRect(buffer, 0, 0, 1, 1, 0x87), kTmmInvalidHandle);
    // 0x83 is refused for a fill because the image has no mask plane, and the 1-bit test below
    // shows that fills refuse it even when there is one.
    EXPECT_EQ(TmmFillPixelRect(0, 0, 0, 1, 1, 0x83), kTmmInvalidHandle);
    // Set directly, because TmmSelectImage would refuse the handle. The plane calls have to check
    // the record for themselves.
    g_tmm.current = 10; // plane 2 of a 2-channel image: its record lacks the byte
    EXPECT_EQ(TmmGetPlaneRect(buffer, 0, 0, 1, 1), kTmmInvalidHandle);
    // 0 stands for no current image and must be refused the same way.
    g_tmm.current = 0;
    EXPECT_EQ(TmmGetPlaneRect(buffer, 0, 0, 1, 1), kTmmInvalidHandle);
    ExpectConsistent();
}

// With mask 0x87 a pixel takes four bytes in the caller's buffer, but the tiles keep the mask in a
// plane of its own. A pixel call therefore works on two records, and the test checks that both
// halves arrive and that the caller sees no change of image.
TEST_F(TmmTest, PixelsWithTheMaskLayoutPutTheMaskByteFirst)
{
    Start(3);
    const int16_t image = TmmCreateImage(300, 300, 0, 0, 8, 0x87);
    std::vector<uint8_t> pixels(300 * 300 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, 300, 300, 0x87), kTmmOk);
    // The call also has to reach the mask plane, yet the current handle afterwards is the one
    // selected before.
    EXPECT_EQ(TmmGetCurrentImage(), image);
    std::vector<uint8_t> back(pixels.size());
    ASSERT_EQ(TmmGetPixelRect(back.data(), 0, 0, 300, 300, 0x87), kTmmOk);
    EXPECT_EQ(back, pixels);
    // The mask plane holds byte 0 of each pixel, the channels bytes 1 to 3.
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    uint8_t mask = 0;
    ASSERT_EQ(TmmGetPlaneRect(&mask, 7, 11, 1, 1), kTmmOk);
    // Pixel (7, 11) is number 2111 in the buffer, so its mask byte is at 8444 and its third
    // channel, checked below, at 8447.
    EXPECT_EQ(mask, pixels[(7 * 300 + 11) * 4]);
    ASSERT_EQ(TmmSelectImage(image), image);
    std::vector<uint8_t> rgb(3);
    ASSERT_EQ(TmmGetPixelRect(rgb.data(), 7, 11, 1, 1, 0x07), kTmmOk);
    EXPECT_EQ(rgb[2], pixels[(7 * 300 + 11) * 4 + 3]);
    // An image without a mask plane answers the failed selection.
    TmmCreateImage(10, 10, 0, 0, 8, 0x07);
    EXPECT_EQ(TmmGetPixelRect(back.data(), 0, 0, 2, 2, 0x87), kTmmInvalidHandle);
    ExpectConsistent();
}

TEST_F(TmmTest, AttachedDataLivesInWholePagesAfterTheTiles)
{
    Start(3);
    TmmCreateImage(10, 10, 0xAB, 3 * 49152, 8, 0x01);
    std::vector<uint8_t> bytes(49152);
    // The value changes once in sixteen bytes. Page offsets and small shifts are told apart by the
    // checks on fill and written bytes below.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i >> 4);
    // 0x8000 is 32768, so these 1000 bytes stay inside the first attached page.
    ASSERT_EQ(TmmWriteAttachedData(bytes.data(), 0x8000, 1000), kTmmOk);
    std::vector<uint8_t> back(1000);
    ASSERT_EQ(TmmReadAttachedData(back.data(), 0x8000, 1000), kTmmOk);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin()));
    // 49152 bytes at 49152 fill exactly the second attached page.
    ASSERT_EQ(TmmWriteAttachedData(bytes.data(), 49152, 49152), kTmmOk);
    const TmmImageRecord* record = TmmGetImageRecord(TmmGetCurrentImage());
    // Attached pages follow the tiles in the same entry array. A 10 x 10 image has one tile, so
    // they are entries 1, 2 and 3, of which the last was never written and still holds the fill.
    const int first = record->TileCount();
    EXPECT_GT(record->Entries()[first], 0);
    EXPECT_GT(record->Entries()[first + 1], 0);
    EXPECT_EQ(record->Entries()[first + 2], TmmFillEntry(0xAB));
    // Across a page boundary, and the range limits.
    std::vector<uint8_t> across(200);
    ASSERT_EQ(TmmReadAttachedData(across.data(), 49152 - 100, 200), kTmmOk);
    // The read starts at 49052, so index 99 is the last byte of the first page, which the earlier
    // write left at the fill, and index 100 is the first byte of the second page.
    EXPECT_EQ(across[99], 0xAB);
    EXPECT_EQ(across[100], bytes[0]);
    EXPECT_EQ(TmmReadAttachedData(across.data(), 3 * 49152 - 1, 1), kTmmOk);
    EXPECT_EQ(TmmReadAttachedData(across.data(), 3 * 49152 - 1, 2), kTmmOutOfBounds);
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which would look like a valid end. The range
    // check must not be fooled by the sum.
    EXPECT_EQ(TmmWriteAttachedData(across.data(), 0xFFFFFFF0u, 0x20), kTmmOutOfBounds);
    // Filling a whole attached page with 0 leaves it unwritten.
    EXPECT_EQ(GetAttachedPageShareCount(), 1);
    ASSERT_EQ(TmmFillAttachedData(0, 0, 49152), kTmmOk);
    // The second attached page still has its data, as the read below shows, yet the count is 0: it
    // speaks of the first attached page only.
    EXPECT_EQ(GetAttachedPageShareCount(), 0);
    // Bytes 49162 to 49166 become 3. The read starts one byte before and ends one after, so both
    // neighbours are shown to be kept.
    ASSERT_EQ(TmmFillAttachedData(3, 49152 + 10, 5), kTmmOk);
    ASSERT_EQ(TmmReadAttachedData(across.data(), 49152 + 9, 7), kTmmOk);
    EXPECT_EQ(across[0], bytes[9]);
    EXPECT_EQ(across[1], 3);
    EXPECT_EQ(across[5], 3);
    EXPECT_EQ(across[6], bytes[15]);
    TmmCreateImage(10, 10, 0, 0, 8, 0x01);
    // An image without attached data answers an error, not 0, which tells it from one whose page
    // is merely unwritten.
    EXPECT_EQ(GetAttachedPageShareCount(), kTmmOutOfBounds);
    ExpectConsistent();
}

// ---- 1-bit images --------------------------------------------------------

TEST_F(TmmTest, BilevelReadsExpandBitsMostSignificantFirst)
{
    Start(4);
    // For depth 1 the column count is in bytes: 2 columns are 16 pixels. The rectangle calls below
    // count pixels, with one byte in memory for one bit in the tile.
    TmmCreateImage(4, 2, 0, 0, 1, 0x01);
    const uint8_t row[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}; // F0 0F
    ASSERT_EQ(TmmPutPlaneRect(row, 1, 0, 1, 16), kTmmOk);
    uint8_t* tile = TmmLockTile(1, 0, false);
    ASSERT_NE(tile, nullptr);
    // A tile row is 256 bytes as in a grey image, hence the offset for row 1.
    EXPECT_EQ(tile[256 * 1 + 0], 0xF0);
    EXPECT_EQ(tile[256 * 1 + 1], 0x0F);
    TmmUnlockTile();
    uint8_t out[10];
    // Columns 3 to 12 start and end inside a byte: pixel 3 is the last set bit of 0xF0 and pixel
    // 12 the first set bit of 0x0F, with eight clear bits between.
    ASSERT_EQ(TmmGetPlaneRect(out, 1, 3, 1, 10), kTmmOk);
    const uint8_t expected[10] = {255, 0, 0, 0, 0, 0, 0, 0, 0, 255};
    EXPECT_TRUE(std::equal(out, out + 10, expected));
    EXPECT_EQ(TmmGetPlaneRect(out, 0, 7, 1, 10), kTmmOutOfBounds);
    // Pixels 6 to 15 end exactly at the sixteenth, while the call before it went one further.
    EXPECT_EQ(TmmGetPlaneRect(out, 0, 6, 1, 10), kTmmOk);

    // These tiles are never written, so the fill byte itself must be expanded as a bit pattern:
    // 0xAA is 10101010 and gives 255 for even columns and 0 for odd ones. 2400 pixels are 300
    // bytes, so the read also crosses a tile edge at pixel 2048.
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}, uint8_t{0xAA}}) {
        TmmCreateImage(3, 300, fill, 0, 1, 0x01);
        std::vector<uint8_t> pixels(3 * 2400);
        ASSERT_EQ(TmmGetPlaneRect(pixels.data(), 0, 0, 3, 2400), kTmmOk);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i], fill == 0xAA ? (i % 2 ? 0 : 255) : (fill ? 255 : 0)) << int(fill) << " " << i;
    }
}

TEST_F(TmmTest, BilevelWritesPackAndKeepOtherBits)
{
    Start(4);
    TmmCreateImage(2, 4, 0x0F, 0, 1, 0x01);
    // Written bytes become bits by size, not by being nonzero: 200 sets its bit and 100 clears it.
    const uint8_t values[3] = {200, 100, 255};
    // Pixels 6 and 7 are the low bits of byte 0 and pixel 8 is the top bit of byte 1, so the write
    // has to merge into two bytes that both start as 0x0F.
    ASSERT_EQ(TmmPutPlaneRect(values, 0, 6, 1, 3), kTmmOk);
    uint8_t* tile = TmmLockTile(0, 0, false);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile[0], 0x0E); // bit 1 set, bit 0 cleared, the rest kept
    EXPECT_EQ(tile[1], 0x8F); // bit 7 set
    EXPECT_EQ(tile[2], 0x0F);
    TmmUnlockTile();
    // Steps other than 1 gather every step-th byte.
    const uint8_t spaced[6] = {255, 1, 0, 1, 255, 1};
    // With a step of 2 the bytes used are 255, 0 and 255, for pixels 1 to 3 of row 1. The 1s
    // between them must be skipped.
    ASSERT_EQ(BilevelPutRect(spaced, 1, 1, 1, 3, 2), kTmmOk);
    uint8_t read[8];
    ASSERT_EQ(BilevelGetRect(read, 1, 0, 1, 4, 2), kTmmOk);
    // Pixel 0 lies before the write and is 0 from the fill 0x0F. The results land two bytes apart
    // as well, so only even indexes are looked at.
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[2], 255);
    EXPECT_EQ(read[4], 0);
    EXPECT_EQ(read[6], 255);
}

TEST_F(TmmTest, BilevelFillsFreeWholeTilesAndKeepTheRest)
{
    Start(4);
    const int16_t image = TmmCreateImage(400, 300, 0, 0, 1, 0x01); // 2400 pixels wide: 3 rows of 2 tiles
    std::vector<uint8_t> pixels(400 * 2400, 255);
    ASSERT_EQ(TmmPutPlaneRect(pixels.data(), 0, 0, 400, 2400), kTmmOk);
    EXPECT_EQ(PagesOf(image), 6);
    // The 256 columns are pixels here too, so 32 bytes of row 10 are cleared. Row 11 is read
    // afterwards to show that the fill does not run into the next row.
    ASSERT_EQ(TmmFillPlaneRectForDepth(0, 10, 0, 1, 256), kTmmOk);
    std::vector<uint8_t> row(2400);
    ASSERT_EQ(TmmGetPlaneRect(row.data(), 10, 0, 1, 2400), kTmmOk);
    for (int c = 0; c < 2400; ++c)
        ASSERT_EQ(row[c], c < 256 ? 0 : 255) << c;
    ASSERT_EQ(TmmGetPlaneRect(row.data(), 11, 0, 1, 2400), kTmmOk);
    EXPECT_EQ(row, std::vector<uint8_t>(2400, 255));
    // The value 3 counts as 0 for a 1-bit image. Since the fill covers all six tiles, they become
    // fill entries and no page is left.
    ASSERT_EQ(TmmFillPlaneRect(3, 0, 0, 400, 2400), kTmmOk);
    EXPECT_EQ(PagesOf(image), 0);
    ASSERT_EQ(TmmGetPlaneRect(pixels.data(), 0, 0, 400, 2400), kTmmOk);
    EXPECT_EQ(pixels, std::vector<uint8_t>(pixels.size(), 0));
    ExpectConsistent();
}

TEST_F(TmmTest, BilevelChannelsAreStackedInsideTheTile)
{
    Start(4);
    // 1-bit channels are not interleaved: one tile holds 192 rows of 128 bytes for channel 0, then
    // the same again for channel 1.
    const int16_t image = TmmCreateImage(192, 128, 0, 0, 1, 0x83);
    std::vector<uint8_t> ones(192 * 1024, 255);
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 1)), image + 1);
    // 1024 pixels are 128 bytes, so this writes all of channel 1 and nothing else.
    ASSERT_EQ(TmmPutPlaneRect(ones.data(), 0, 0, 192, 1024), kTmmOk);
    uint8_t* tile = TmmLockTile(0, 0, false);
    ASSERT_NE(tile, nullptr);
    // Offset 24575 is the last byte of channel 0 and 24576 the first of channel 1.
    EXPECT_EQ(tile[128 * 191 + 127], 0x00);        // channel 0 untouched
    EXPECT_EQ(tile[128 * 192], 0xFF);              // channel 1 starts halfway
    EXPECT_EQ(tile[kTmmPageSize - 1], 0xFF);
    TmmUnlockTile();
    // Pixel calls: plain is the current channel, the mask layout puts the
    // mask byte first.
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 7)), image + 7);
    ASSERT_EQ(TmmFillPlaneRect(200, 5, 0, 1, 16), kTmmOk);
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image + 1)), image + 1);
    uint8_t pairs[8];
    // In a 1-bit image the mask layout gives two bytes a pixel, the mask and the current channel,
    // not the mask and both channels. Four pixels fill the eight bytes.
    ASSERT_EQ(TmmGetPixelRect(pairs, 5, 0, 1, 4, 0x83), kTmmOk);
    EXPECT_EQ(pairs[0], 255); // mask
    EXPECT_EQ(pairs[1], 255); // channel 1
    EXPECT_EQ(TmmGetCurrentImage(), image + 1);
    // 0x81 would name one channel with the mask, but the image has channels 0x03, and the layout
    // has to match them even though only one channel is transferred.
    EXPECT_EQ(TmmGetPixelRect(pairs, 5, 0, 1, 4, 0x81), kTmmInvalidHandle);
    EXPECT_EQ(TmmFillPixelRect(0, 0, 0, 1, 1, 0x83), kTmmInvalidHandle);
    // Pairs of mask and channel with opposite values, so swapped bytes would show.
    const uint8_t put[4] = {0, 255, 255, 0};
    ASSERT_EQ(TmmPutPixelRect(put, 6, 8, 1, 2, 0x83), kTmmOk);
    ASSERT_EQ(TmmGetPixelRect(pairs, 6, 8, 1, 2, 0x83), kTmmOk);
    EXPECT_TRUE(std::equal(put, put + 4, pairs));
    ExpectConsistent();
}

// The bit helpers are tested on their own, without an image, at all eight starting bits and with
// lengths that end inside a byte, at its end or several bytes on. Bits outside the range must
// survive.
TEST(TmmBits, ExpandPackAndSetWorkAtEveryBitOffset)
{
    for (int first = 0; first < 8; ++first) {
        for (int count : {1, 5, 8, 9, 17, 40}) {
            std::vector<uint8_t> bytes(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i)
                bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + first) % 3 == 0 ? 255 : 0);
            uint8_t packed[8];
            // The background has both set and clear bits, so a helper that clears or sets its
            // surroundings is caught either way.
            std::memset(packed, 0x5A, sizeof packed);
            PackBits(packed, bytes.data(), first, count);
            for (int b = 0; b < 64; ++b) {
                const bool bit = packed[b / 8] & (0x80 >> (b % 8));
                if (b < first || b >= first + count) {
                    ASSERT_EQ(bit, (0x5A & (0x80 >> (b % 8))) != 0) << first << " " << count << " " << b;
                }
            }
            std::vector<uint8_t> expanded(static_cast<size_t>(count) * 2, 7);
            // Two rows are asked for with a source stride of 0, so both come from the same bits
            // and the second must equal the first. Its place in the output is given by the stride
            // of count bytes.
            ExpandBits(expanded.data(), packed, first, count, 2, static_cast<size_t>(count), 0);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(expanded[static_cast<size_t>(i)], bytes[static_cast<size_t>(i)]);
                ASSERT_EQ(expanded[static_cast<size_t>(count + i)], bytes[static_cast<size_t>(i)]);
            }
            SetBits(packed, 255, first, count);
            ExpandBits(expanded.data(), packed, first, count, 1, 0, 0);
            EXPECT_EQ(std::count(expanded.begin(), expanded.begin() + count, 255), count);
            SetBits(packed, 0, first, count);
            // The longest range ends at bit 46, so the last byte is never part of one and must
            // still hold the background after all the calls.
            EXPECT_EQ(packed[7], 0x5A);
        }
    }
}

} // namespace

namespace {

// Leaves the page pool's free pages full of `junk`, as an image that was
// closed leaves them.
void LeavePagesFullOf(uint8_t junk, int pages)
{
    // A grey tile is 192 x 256, so the image is made of exactly as many tiles as pages are asked
    // for, and the write fills them to the last byte.
    const int16_t image = TmmCreateImage(static_cast<int16_t>(pages * 192), 256, 0, 0, 8, 0x01);
    std::vector<uint8_t> bytes(static_cast<size_t>(pages) * 192 * 256, junk);
    ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 0, 0, pages * 192, 256), kTmmOk);
    TmmDeleteImage(image);
}

} // namespace

// Skipping the first fill of a page saves time but may expose what a former image left in it. Free
// pages are therefore soiled with 0xEE before a case, and both the image's pixels and the tile
// bytes beyond its edges are compared with the fill 0x5A.
TEST_F(TmmTest, TilesWrittenWholeKeepTheFillWhereNothingWasWritten)
{
    // Pages a write covers whole are not filled first; every byte the
    // writes leave out still reads as the fill, at the image's edges too.
    struct Case {
        const char* what;
        int channels;
        int rows, columns;                      // the image (not whole tiles)
        int top, left, height, width;          // the one write
    };
    // The second case covers rows 192 to 383, the whole middle tile row, but its right-hand tile
    // reaches past column 299. In the fourth, the lower edge tile is written as far as the image
    // goes, the upper one only from row 64.
    const Case cases[] = {
        {"grey, all of it", 1, 200, 300, 0, 0, 200, 300},
        {"grey, a band of whole tile rows", 1, 500, 300, 192, 0, 192, 300},
        {"rgb, all of it", 3, 130, 300, 0, 0, 130, 300},
        {"rgb, the edge tiles only", 3, 130, 300, 64, 256, 66, 44},
        {"rgba, a part of a tile", 4, 100, 100, 10, 10, 20, 30},
    };
    Start(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LeavePagesFullOf(0xEE, 30);
        // One bit for each channel: 3 channels give 0x07 and 4 give 0x0F.
        const uint8_t mask = static_cast<uint8_t>((1 << c.channels) - 1);
        const int16_t image =
            TmmCreateImage(static_cast<int16_t>(c.rows), static_cast<int16_t>(c.columns), 0x5A, 0, 8, mask);
        ASSERT_GT(image, 0);
        std::vector<uint8_t> written(static_cast<size_t>(c.height) * c.width * c.channels);
        // A period of 251 does not line up with tile widths or page sizes, so a piece copied to a
        // neighbouring tile would not match by chance.
        for (size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<uint8_t>(i % 251);
        ASSERT_EQ(TmmPutPixelRect(written.data(), c.top, c.left, c.height, c.width, mask), kTmmOk);
        std::vector<uint8_t> back(static_cast<size_t>(c.rows) * c.columns * c.channels);
        ASSERT_EQ(TmmGetPixelRect(back.data(), 0, 0, c.rows, c.columns, mask), kTmmOk);
        for (int r = 0; r < c.rows; ++r) {
            for (int x = 0; x < c.columns * c.channels; ++x) {
                const int column = x / c.channels;
                // x counts bytes along a row and column counts pixels. The index below finds the
                // same channel of the same pixel in the written rectangle, whose rows are only
                // width pixels long.
                const bool inside =
                    r >= c.top && r < c.top + c.height && column >= c.left && column < c.left + c.width;
                const uint8_t expected =
                    inside ? written[(static_cast<size_t>(r - c.top) * c.width + (column - c.left)) * c.channels +
                                     x % c.channels]
                           : 0x5A;
                ASSERT_EQ(back[static_cast<size_t>(r) * c.columns * c.channels + x], expected)
                    << "row " << r << " byte " << x;
            }
        }
        // The tiles' bytes beyond the image are the fill too, for those who
        // take a tile whole.
        const TmmImageRecord* record = TmmGetImageRecord(image);
        // The tile with the image's last pixel is the one that reaches past both edges.
        const uint8_t* tile = TmmLockTile(c.rows - 1, c.columns - 1, false);
        ASSERT_NE(tile, nullptr);
        // Dividing and multiplying back gives the tile's first row: for 200 rows, 199 / 192 * 192
        // = 192. Rows 200 to 383 of that tile are beyond the image.
        const int tileTop = (c.rows - 1) / record->tileHeight * record->tileHeight;
        const int tileLeft = (c.columns - 1) / record->tileWidth * record->tileWidth;
        for (int r = 0; r < record->tileHeight; ++r)
            for (int x = 0; x < record->tileWidth; ++x)
                if (tileTop + r >= c.rows || tileLeft + x >= c.columns) {
                    // Looks at the first channel of the pixels beyond the edges. A byte left from
                    // the junk would be 0xEE.
                    ASSERT_EQ(tile[(r * record->tileWidth + x) * c.channels], 0x5A) << r << ", " << x;
                }
        TmmUnlockTile();
        TmmDeleteImage(image);
    }
    ExpectConsistent();
}

// The image is exactly one tile, so the second write covers its page whole. Such a write needs
// none of the old bytes, but while the page is shared it must still go to another page, or the
// older version would change with it.
TEST_F(TmmTest, AWholeWriteOverASharedPageLeavesTheOlderVersionAlone)
{
    Start(10);
    const int16_t image = TmmCreateImage(192, 256, 0, 0, 8, 0x01);
    std::vector<uint8_t> older(192 * 256, 0x11);
    ASSERT_EQ(TmmPutPlaneRect(older.data(), 0, 0, 192, 256), kTmmOk);
    // The clone becomes the current image, which is why the next write goes to it without a
    // selection.
    const int16_t clone = TmmCloneImage(image);
    ASSERT_GT(clone, 0);
    std::vector<uint8_t> newer(192 * 256, 0x22);
    ASSERT_EQ(TmmPutPlaneRect(newer.data(), 0, 0, 192, 256), kTmmOk);
    std::vector<uint8_t> back(192 * 256);
    ASSERT_EQ(TmmGetPlaneRect(back.data(), 0, 0, 192, 256), kTmmOk);
    EXPECT_EQ(back, newer);
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmGetPlaneRect(back.data(), 0, 0, 192, 256), kTmmOk);
    EXPECT_EQ(back, older);
    ExpectConsistent();
}

TEST(TmmBits, TileRowCopiesMatchMemcpyAtEveryLengthAndOffset)
{
    // Lengths around the inline copy's sixteen- and sixty-four-byte steps and
    // its limits, at every offset of the source and destination within a
    // vector; the bytes around the destination stay as they were.
    std::vector<uint8_t> source(2200), got(2300), want(2300);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 131 + i / 7);
    for (size_t count : {0, 1, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255, 256, 257,
                         383, 384, 385, 1000, 2047, 2048, 2049, 2100}) {
        // The steps give source offsets 0, 3, 6, 9, 12 and 15 and destination offsets 0, 5, 10 and
        // 15, 24 pairs for a length.
        for (size_t from = 0; from < 16; from += 3) {
            for (size_t to = 0; to < 16; to += 5) {
                std::fill(got.begin(), got.end(), uint8_t{0xA5});
                std::fill(want.begin(), want.end(), uint8_t{0xA5});
                // The copy starts at least 64 bytes into the buffer and ends at 2179 at the
                // latest, so there are untouched bytes on both sides of it. Comparing the whole
                // buffers checks those as well.
                CopyTileRowBytes(got.data() + 64 + to, source.data() + from, count);
                // A length of 0 must leave the buffer as it was; the expected buffer is simply not
                // touched then.
                if (count > 0)
                    std::memcpy(want.data() + 64 + to, source.data() + from, count);
                ASSERT_EQ(got, want) << count << " bytes from " << from << " to " << to;
            }
        }
    }
}

TEST_F(TmmTest, RectanglesOfOneToFiveBytesAPixelReadAndWriteAcrossTileEdges)
{
    // Odd rectangles across tile corners and the image's last rows and
    // columns, for images of one to four channels and of channels with the
    // mask byte (five bytes a pixel): what is written reads back, and the
    // pixels around the rectangle keep their fill.
    Start(60);
    for (uint8_t planes : {uint8_t(0x01), uint8_t(0x81), uint8_t(0x07), uint8_t(0x87), uint8_t(0x0F), uint8_t(0x8F)}) {
        const uint8_t channels = planes & 0x0F;
        // n counts the channel bytes and per adds the mask byte if there is one. For 0x87 they are
        // 3 and 4, for 0x8F 4 and 5.
        const int n = std::popcount(unsigned(channels));
        const int per = std::popcount(unsigned(planes));
        const int16_t image = TmmCreateImage(301, 333, 9, 0, 8, planes);
        ASSERT_GT(image, 0);
        const TmmImageRecord* record = TmmGetImageRecord(image);
        const int th = record->tileHeight, tw = record->tileWidth;
        struct Box { int row, column, rows, columns; };
        // The boxes are placed by the tile size of the layout at hand. With 128 x 128 tiles the
        // first covers rows 125 to 131 and columns 123 to 133, parts of four tiles. The others are
        // the two corner pixels, two full rows across a tile edge, a three-pixel strip down to the
        // last row, and all but the first row and column.
        const Box boxes[] = {{th - 3, tw - 5, 7, 11}, {0, 0, 1, 1}, {300, 332, 1, 1}, {th - 1, 0, 2, 333},
                             {5, tw - 1, 296, 3},      {1, 1, 300, 332}};
        for (const Box& box : boxes) {
            std::vector<uint8_t> in(static_cast<size_t>(box.rows) * box.columns * per);
            for (size_t i = 0; i < in.size(); ++i)
                in[i] = static_cast<uint8_t>(i * 29 + box.row + 1);
            ASSERT_EQ(TmmSelectImage(image), image);
            // Undoes the box before this one. The colour has a 9 for each of up to four channels;
            // the mask plane is not in the mask given here and keeps its bytes, which the
            // whole-image check below does not read.
            ASSERT_EQ(TmmFillPixelRect(0x09090909, 0, 0, 301, 333, channels), kTmmOk);
            ASSERT_EQ(TmmPutPixelRect(in.data(), box.row, box.column, box.rows, box.columns, planes), kTmmOk);
            std::vector<uint8_t> out(in.size(), 0);
            ASSERT_EQ(TmmSelectImage(image), image);
            ASSERT_EQ(TmmGetPixelRect(out.data(), box.row, box.column, box.rows, box.columns, planes), kTmmOk);
            ASSERT_EQ(out, in) << int(planes) << " at " << box.row << "," << box.column;
            // The whole image: inside the box the written channels, outside the fill.
            std::vector<uint8_t> all(static_cast<size_t>(301) * 333 * n);
            ASSERT_EQ(TmmSelectImage(image), image);
            ASSERT_EQ(TmmGetPixelRect(all.data(), 0, 0, 301, 333, channels), kTmmOk);
            for (int y = 0; y < 301; ++y)
                for (int x = 0; x < 333; ++x) {
                    const bool inside = y >= box.row && y < box.row + box.rows && x >= box.column &&
                                        x < box.column + box.columns;
                    for (int c = 0; c < n; ++c) {
                        // A pixel in the input starts with the mask byte if there is one. per - n
                        // is 1 then and 0 otherwise, which skips it and leads to channel c.
                        const uint8_t want =
                            inside ? in[(static_cast<size_t>(y - box.row) * box.columns + (x - box.column)) * per +
                                        (per - n) + c]
                                   : uint8_t{9};
                        ASSERT_EQ(all[(static_cast<size_t>(y) * 333 + x) * n + c], want)
                            << int(planes) << " pixel " << x << "," << y;
                    }
                }
        }
        TmmDeleteImage(image);
    }
}

namespace {

// What the paint callback saw, one entry for a band, so that the test can check the order of the
// calls and not only the pixels they left.
struct InPlaceBandLog {
    std::vector<int> rectRows, counts, widths;
};

// Adds 1 to every byte of each piece and notes the bands as they come.
void AddOneInPlace(const TmmBandPieces& band, void* user)
{
    // The paint call hands its last argument through as user, so it must point to such a log.
    auto& log = *static_cast<InPlaceBandLog*>(user);
    log.rectRows.push_back(band.rectRow);
    log.counts.push_back(band.count);
    int width = 0;
    // A band is cut into pieces where it crosses a tile edge. Their widths must add up to the
    // width of the rectangle.
    for (int i = 0; i < band.count; ++i) {
        width += band.columns[i];
        // The pointers lead into the tiles themselves, so going down a row means adding rowBytes,
        // which is not the width of the piece. The 3 makes this callback fit for three-channel
        // images only.
        for (int r = 0; r < band.rows; ++r)
            for (int k = 0; k < band.columns[i] * 3; ++k)
                ++band.pixels[i][r * band.rowBytes + k];
    }
    log.widths.push_back(width);
}

// Gets a run of bytes, not pixels, and so needs no channel count. Doubling b makes the result
// change if the two sources are swapped, and sums beyond 255 wrap as they do in the expected
// values.
void SumInPlace(uint8_t* pixels, const uint8_t* a, const uint8_t* b, size_t bytes, void*)
{
    for (size_t k = 0; k < bytes; ++k)
        pixels[k] = static_cast<uint8_t>(a[k] + 2 * b[k]);
}

} // namespace

TEST_F(TmmTest, PaintingInPlaceGoesBandByBandAndLeavesOlderVersionsAlone)
{
    // A rectangle across a tile corner of an RGB image: its bands come top
    // to bottom, each with its two pieces left to right; what is painted is
    // where the rectangle lies, and a version made before keeps its bytes.
    Start(20);
    const int16_t image = TmmCreateImage(301, 333, 9, 0, 8, 0x07);
    ASSERT_GT(image, 0);
    const TmmImageRecord* record = TmmGetImageRecord(image);
    // Three channels make tiles of 128 x 128, so the rectangle below starts at row 125 and column
    // 123 and is split into 3 + 4 rows and 5 + 6 columns.
    const int th = record->tileHeight, tw = record->tileWidth;
    std::vector<uint8_t> start(static_cast<size_t>(301) * 333 * 3);
    // A row is 999 bytes, so i / 999 is the row number, added to set neighbouring rows further
    // apart.
    for (size_t i = 0; i < start.size(); ++i)
        start[i] = static_cast<uint8_t>(i * 7 + i / 999);
    ASSERT_EQ(TmmPutPixelRect(start.data(), 0, 0, 301, 333, 0x07), kTmmOk);
    const int16_t older = TmmCloneImage(image);
    ASSERT_GT(older, 0);
    // The clone is current now and serves as the version to be kept. The original is selected
    // again because painting works on the current image.
    ASSERT_EQ(TmmSelectImage(image), image);
    const int top = th - 3, left = tw - 5, rows = 7, columns = 11;
    InPlaceBandLog log;
    ASSERT_EQ(TmmPaintPixelRectInPlace(top, left, rows, columns, AddOneInPlace, &log), kTmmOk);
    // The second band starts at row 3 of the rectangle, which is image row 128 and the first row
    // of the next tile.
    EXPECT_EQ(log.rectRows, (std::vector<int>{0, 3}));
    EXPECT_EQ(log.counts, (std::vector<int>{2, 2}));
    EXPECT_EQ(log.widths, (std::vector<int>{columns, columns}));
    std::vector<uint8_t> expected = start, all(start.size());
    // The same change made in a plain buffer. Bytes wrap from 255 to 0 here as in the callback.
    for (int y = top; y < top + rows; ++y)
        for (int k = left * 3; k < (left + columns) * 3; ++k)
            ++expected[static_cast<size_t>(y) * 333 * 3 + k];
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmGetPixelRect(all.data(), 0, 0, 301, 333, 0x07), kTmmOk);
    EXPECT_EQ(all, expected);
    ASSERT_EQ(TmmSelectImage(older), older);
    ASSERT_EQ(TmmGetPixelRect(all.data(), 0, 0, 301, 333, 0x07), kTmmOk);
    // Both versions shared their pages after the cloning. The paint call has to separate the
    // touched ones before it hands out pointers, or these bytes would differ as well.
    EXPECT_EQ(all, start);

    // Combined from two versions into a third image never written, a row
    // piece of each at a time: the third image's bytes there, its fill
    // elsewhere; an image never written gives its fill byte.
    const int16_t third = TmmCreateImage(301, 333, 4, 0, 8, 0x07);
    // Never written, so its tiles have no pages to point into; the combining call must supply runs
    // of the fill byte 6 as its second source.
    const int16_t blank = TmmCreateImage(301, 333, 6, 0, 8, 0x07);
    ASSERT_GT(third, 0);
    ASSERT_GT(blank, 0);
    for (int16_t b : {older, blank}) {
        ASSERT_EQ(TmmSelectImage(third), third);
        // The sources are given by handle and the result goes to the current image. The second
        // round overwrites the whole rectangle, so nothing of the first shows in it.
        ASSERT_EQ(TmmCombinePixelRectInPlace(image, b, top, left, rows, columns, SumInPlace, nullptr), kTmmOk);
        // Outside the rectangle the third image must still read as its own fill, 4.
        std::vector<uint8_t> sum(all.size(), 4);
        for (int y = top; y < top + rows; ++y)
            for (int k = left * 3; k < (left + columns) * 3; ++k) {
                const size_t at = static_cast<size_t>(y) * 333 * 3 + k;
                // The first source is the painted version, so its bytes come from expected and not
                // from start.
                sum[at] = static_cast<uint8_t>(expected[at] + 2 * (b == older ? start[at] : 6));
            }
        ASSERT_EQ(TmmSelectImage(third), third);
        ASSERT_EQ(TmmGetPixelRect(all.data(), 0, 0, 301, 333, 0x07), kTmmOk);
        EXPECT_EQ(all, sum);
    }
    // Images of other sizes are not combined.
    const int16_t smaller = TmmCreateImage(300, 333, 0, 0, 8, 0x07);
    // Creating the smaller image made it current, so the target has to be selected again.
    ASSERT_EQ(TmmSelectImage(third), third);
    // The rectangle ends at row 131 and would fit into both images. One row of difference in
    // height is enough for a refusal.
    EXPECT_EQ(TmmCombinePixelRectInPlace(image, smaller, top, left, rows, columns, SumInPlace, nullptr),
              kTmmLayoutNotSupported);
    ExpectConsistent();
}
