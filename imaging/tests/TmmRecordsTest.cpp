// Image records, handles, creation and deletion, and the status block.
#include "imaging/tests/TmmTestSupport.h"

namespace {

// Creation is tested from two sides: parameters it must refuse, then four layouts whose tile shape
// follows from the number of channels. A tile holding all its channels takes 49152 bytes: 192 x
// 256 for one channel, 192 x 128 for two, 128 x 128 for three and 96 x 128 for four.
TEST_F(TmmTest, CreationRefusesBadParametersAndLaysOutTiles)
{
    Start(8);
    struct Refused {
        int16_t rows, columns;
        int depth;
        uint8_t mask;
    };
    const Refused refused[] = {
        {10, 10, 8, 0x80}, {10, 10, 8, 0x30}, {10, 10, 16, 0x01}, {10, 10, 8, 0x00}, {0, 10, 8, 0x01}, {10, -1, 1, 0x01},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(TmmCreateImage(r.rows, r.columns, 0, 0, r.depth, r.mask), kTmmBadParameters)
            << int(r.mask) << " depth " << r.depth;

    struct Layout {
        uint8_t mask;
        int16_t rows, columns;
        uint32_t extra;
        int16_t tileHeight, tileWidth, tilesPerRow;
        int entries;
    };
    const Layout layouts[] = {
        {0x01, 1000, 1000, 0, 192, 256, 4, 6 * 4},
        {0x83, 1000, 1000, 49152, 192, 128, 8, 6 * 8 + 1},
        {0x87, 1, 1, 0, 128, 128, 1, 1},
        {0x8F, 97, 129, 49153, 96, 128, 2, 2 * 2 + 2},
    };
    for (const Layout& l : layouts) {
        const int16_t slot = TmmCreateImage(l.rows, l.columns, 0x3C, l.extra, 8, l.mask);
        ASSERT_GT(slot, 0);
        EXPECT_EQ(TmmGetCurrentImage(), slot);
        const TmmImageRecord* base = TmmGetImageRecord(slot);
        EXPECT_EQ(base->tileHeight, l.tileHeight);
        EXPECT_EQ(base->tileWidth, l.tileWidth);
        EXPECT_EQ(base->tilesPerRow, l.tilesPerRow);
        // Partial tiles count as whole ones and the extra bytes round up to pages of 49152. For
        // 0x8F, 97 x 129 pixels need 2 x 2 tiles and 49153 bytes need two pages, so six entries.
        EXPECT_EQ(base->EntryCount(), l.entries);
        EXPECT_EQ(base->recordSize, 26 + 2 * l.entries);
        EXPECT_EQ(base->planeBits, l.mask & 0x0F);
        // A record that is alone in its group links to its own slot, not to 0. The mask plane
        // below does the same, so it is no member of the channels' ring.
        EXPECT_EQ(base->groupNext, slot);
        for (int i = 0; i < base->EntryCount(); ++i)
            EXPECT_EQ(base->Entries()[i], TmmFillEntry(0x3C));
        if (l.mask & 0x80) {
            // The mask plane has a record of its own at slot + 7, tiled like a grey image. It has
            // no entries for the extra bytes; those belong to the base record.
            const TmmImageRecord* maskPlane = TmmGetImageRecord(static_cast<int16_t>(slot + 7));
            ASSERT_NE(maskPlane, nullptr);
            EXPECT_EQ(maskPlane->planeBits, 0x80);
            EXPECT_EQ(maskPlane->tileWidth, 256);
            EXPECT_EQ(maskPlane->EntryCount(), ((l.rows + 191) / 192) * ((l.columns + 255) / 256));
            EXPECT_EQ(maskPlane->groupNext, slot + 7);
        }
    }
    // One 3-channel pixel reads as its fill byte.
    ASSERT_EQ(TmmSelectImage(16 + 8), 24);
    uint8_t pixel[3] = {};
    ASSERT_EQ(TmmGetPixelRect8(pixel, 0, 0, 1, 1, 0x07), kTmmOk);
    EXPECT_EQ(pixel[0], 0x3C);
    EXPECT_EQ(pixel[2], 0x3C);
    ExpectConsistent();
}

TEST_F(TmmTest, HandlesSelectOnlyPlanesTheImageHas)
{
    Start(8);
    // 135 is 0x87, three channels and the mask plane, so handles 8 to 10 and 15 exist while the
    // ones between them must be refused.
    const int16_t slot = TmmCreateImage(50, 50, 0, 0, 8, 135);
    ASSERT_EQ(slot, 8);
    const struct {
        int16_t handle;
        int16_t answer;
    } cases[] = {
        {8, 8}, {9, 9}, {10, 10}, {11, kTmmInvalidHandle}, {12, kTmmInvalidHandle}, {13, kTmmInvalidHandle},
        {15, 15}, {16, kTmmInvalidHandle}, {0, kTmmInvalidHandle}, {-1, kTmmInvalidHandle},
        {2056, kTmmInvalidHandle}, {32767, kTmmInvalidHandle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TmmSelectImage(c.handle), c.answer) << c.handle;
    // 15 was the last handle accepted; the refusals after it must leave the current image alone.
    EXPECT_EQ(TmmGetCurrentImage(), 15);
    EXPECT_EQ(TmmGetImageRecord(-5), nullptr);
    EXPECT_EQ(TmmGetImageRecord(3000), nullptr);
    // Broken version links are found by validation.
    TmmGetImageRecord(8)->cloneSource = 16;
    // No image lives at slot 16, so the link leads nowhere. Both calls must refuse and leave the
    // record in place, which lets the link be reset below.
    EXPECT_EQ(TmmSelectImage(8), kTmmInconsistent);
    EXPECT_EQ(TmmDeleteImage(8), kTmmInconsistent);
    TmmGetImageRecord(8)->cloneSource = 0;
}

TEST_F(TmmTest, DeletionCompactsRecordsAndKeepsOtherImagesIntact)
{
    Start(4);
    std::vector<int16_t> slots;
    for (int i = 0; i < 4; ++i) {
        // Fill, pixels and attached bytes all depend on i, so data that ends up with the wrong
        // image shows. The odd images have three channels and a mask plane, which gives image 1
        // two records to remove.
        slots.push_back(TmmCreateImage(300, 300, static_cast<uint8_t>(i), 49152, 8, i % 2 ? 0x87 : 0x91));
        ASSERT_GT(slots.back(), 0);
        std::vector<uint8_t> bytes(300 * 300, static_cast<uint8_t>(100 + i));
        ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 0, 0, 300, 300), kTmmOk);
        ASSERT_EQ(TmmWriteAttachedData(bytes.data(), 1000, 500), kTmmOk);
    }
    const uint32_t freeBefore = TmmGetStatusBlock()->freeBlockBytes;
    // The base record has 3 x 3 tiles and one attached page, 26 + 2 x 10 = 46 bytes; the mask
    // plane has 2 x 2 tiles, 34 bytes. Deletion must give back all 80.
    const uint32_t size1 = TmmGetImageRecord(slots[1])->recordSize + TmmGetImageRecord(slots[1] + 7)->recordSize;
    // Deleting by a plane handle deletes the whole image; no older version: 0.
    EXPECT_EQ(TmmDeleteImage(static_cast<int16_t>(slots[1] + 7)), 0);
    // The image created last was current, not the deleted one, yet after a deletion without an
    // older version none is.
    EXPECT_EQ(TmmGetCurrentImage(), 0);
    EXPECT_EQ(TmmGetStatusBlock()->freeBlockBytes, freeBefore + size1);
    EXPECT_EQ(TmmSelectImage(slots[1]), kTmmInvalidHandle);
    EXPECT_EQ(TmmDeleteImage(slots[1]), kTmmInvalidHandle);
    for (int i : {0, 2, 3}) {
        ASSERT_EQ(TmmSelectImage(slots[static_cast<size_t>(i)]), slots[static_cast<size_t>(i)]);
        std::vector<uint8_t> bytes(300 * 300);
        ASSERT_EQ(TmmGetPlaneRect(bytes.data(), 0, 0, 300, 300), kTmmOk);
        EXPECT_EQ(bytes, std::vector<uint8_t>(300 * 300, static_cast<uint8_t>(100 + i)));
        std::vector<uint8_t> attached(600);
        // The write began at byte 1000, so the first 100 bytes read here, 900 to 999, still hold
        // the fill i and the rest hold 100 + i.
        ASSERT_EQ(TmmReadAttachedData(attached.data(), 900, 600), kTmmOk);
        EXPECT_EQ(attached[99], i);
        EXPECT_EQ(attached[100], 100 + i);
    }
    // The freed slot is the first one found by the next creation.
    EXPECT_EQ(TmmCreateImage(10, 10, 0, 0, 8, 0x01), slots[1]);
    ExpectConsistent();
    // An image takes eight handles whether or not it uses them all: three survivors and the new
    // one make 32.
    EXPECT_EQ(TmmGetStatusBlock()->usedHandleSlots, 4 * 8);
    EXPECT_EQ(TmmGetStatusBlock()->unusedHandleSlots, 2048 - 4 * 8);
}

TEST_F(TmmTest, SlotsAndRecordSpaceRunOut)
{
    Start(4);
    // Slots go up in steps of eight, so the 256th image gets 2048 and uses up the table.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 8 * (i + 1));
    EXPECT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), kTmmNoFreeSlot);
    // A creation that fails also leaves no image current, though the 256th was current until then.
    // Callers must select again.
    EXPECT_EQ(TmmGetCurrentImage(), 0);
    TmmClose();
    Start(4);
    // Records that fill the block: each 32000 x 32000 grey record has 167 x
    // 125 tiles and takes 26 + 2 x 20875 bytes; the one that no longer fits
    // is refused and a small one still fits.
    const int fits = static_cast<int>((kTmmRecordBlockSize - 8228) / (26 + 2 * 20875));
    for (int i = 0; i < fits; ++i)
        ASSERT_GT(TmmCreateImage(32000, 32000, 0, 0, 8, 0x01), 0) << i;
    EXPECT_EQ(TmmCreateImage(32000, 32000, 0, 0, 8, 0x01), kTmmNoRecordSpace);
    EXPECT_EQ(TmmGetCurrentImage(), 0);
    // 3000 x 3000 pixels are 16 x 12 tiles, a record of only 410 bytes.
    EXPECT_GT(TmmCreateImage(3000, 3000, 0, 0, 8, 0x01), 0);
    ExpectConsistent();
}

// The hook is a plain function that gets nothing but the slot, so it reports through a global. The
// test sets it to 0 before a deletion to tell a call from none.
int16_t g_hookSlot = 0;
void RecordRelease(int16_t slot) { g_hookSlot = slot; }

TEST_F(TmmTest, StatusBlockCountsPagesAndReportsBrokenListsOnlyWhenSwitchedOn)
{
    Start(3);
    ASSERT_GT(TmmCreateImage(500, 500, 0, 0, 8, 0x01), 0);
    std::vector<uint8_t> bytes(500 * 500, 7);
    ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 0, 0, 500, 500), kTmmOk);
    TmmStatusBlock* status = TmmGetStatusBlock();
    // 500 x 500 pixels make 3 x 2 tiles, all written. Three of the six pages are in memory and the
    // other three occupy spill slots.
    EXPECT_EQ(status->residentPages, 3);
    EXPECT_EQ(status->pageRecordCount, 6);
    EXPECT_EQ(status->spillSlotsUsed[0], 3);
    EXPECT_EQ(status->freePageRecords, 0);
    const uint16_t calls = status->statusCalls;
    TmmGetStatusBlock();
    // The counter is read through the pointer taken earlier: a call updates the one block in
    // place.
    EXPECT_EQ(status->statusCalls, calls + 1);
    ASSERT_EQ(TmmFillPlaneRect(0, 0, 0, 500, 500), kTmmOk);
    TmmGetStatusBlock();
    EXPECT_EQ(status->residentPages, 0);
    EXPECT_EQ(status->freePageRecords, 6);
    ExpectConsistent();

    // Static, because a lambda without captures can still name it.
    static std::vector<std::string> shown;
    TmmSetInternalErrorReporter([](const char* text) { shown.emplace_back(text); });
    TmmImageRecord* record = TmmGetImageRecord(8);
    record->listLink = 8; // on no list, yet linked
    TmmGetStatusBlock();
    // With the switch off an error is counted but not shown; the switch governs only the reporter.
    EXPECT_GT(TmmInternalErrorCount(), 0u);
    EXPECT_TRUE(shown.empty());
    status->internalErrorSwitch = 1;
    TmmGetStatusBlock();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Tmm internal error");
    record->listLink = 0;
    TmmSetInternalErrorReporter(nullptr);
}

TEST_F(TmmTest, DeletingANewerVersionMakesTheOlderCurrentAndCallsTheReleaseHook)
{
    Start(4);
    TmmSetReleaseHook(RecordRelease);
    const int16_t older = TmmCreateImage(10, 10, 0, 49152, 8, 0x01);
    ASSERT_EQ(TmmWriteAttachedData("undo", 0, 4), kTmmOk);
    const int16_t newer = TmmCreateImage(10, 10, 0, 49152, 8, 0x01);
    ASSERT_EQ(TmmWriteAttachedData("redo", 0, 4), kTmmOk);
    EXPECT_EQ(GetAttachedPageShareCount(), 1);
    // The version chain is made by hand and needs both links: the newer record names its source,
    // the older one its clone.
    TmmGetImageRecord(newer)->cloneSource = older;
    TmmGetImageRecord(older)->clone = newer;
    g_hookSlot = 0;
    // The answer is the slot that becomes current, so 0 here would mean that no older version was
    // found.
    EXPECT_EQ(TmmDeleteImage(newer), older);
    EXPECT_EQ(TmmGetCurrentImage(), older);
    EXPECT_EQ(g_hookSlot, newer);
    EXPECT_EQ(TmmGetImageRecord(older)->clone, 0);
    char text[4] = {};
    ASSERT_EQ(TmmReadAttachedData(text, 0, 4), kTmmOk);
    EXPECT_EQ(std::string(text, 4), "undo");
    // Without an older version no image is current afterwards and the hook
    // has nothing to judge by.
    g_hookSlot = 0;
    EXPECT_EQ(TmmDeleteImage(older), 0);
    EXPECT_EQ(g_hookSlot, 0);
    TmmSetReleaseHook(nullptr);
    ExpectConsistent();
}

} // namespace
