// Copy-on-write clones, version chains, group rings, purging and the
// comparison of versions.
#include "imaging/tests/TmmTestSupport.h"

namespace {

// An RGB image whose every byte depends on its place.
int16_t MakePatternImage(int16_t rows, int16_t columns, uint8_t mask = 0x07)
{
    const int16_t slot = TmmCreateImage(rows, columns, 0, 0, 8, mask);
    EXPECT_GT(slot, 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(rows) * columns * 3);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 991);
    EXPECT_EQ(TmmPutPixelRect8(bytes.data(), 0, 0, rows, columns, 0x07), kTmmOk);
    return slot;
}

std::vector<uint8_t> ReadAll(int16_t slot)
{
    EXPECT_EQ(TmmSelectImage(slot), slot);
    const TmmImageRecord* record = TmmGetImageRecord(slot);
    std::vector<uint8_t> bytes(static_cast<size_t>(record->rows) * record->columns * 3);
    EXPECT_EQ(TmmGetPixelRect8(bytes.data(), 0, 0, record->rows, record->columns, 0x07), kTmmOk);
    return bytes;
}

int UsedPageRecords()
{
    int used = 0;
    for (size_t p = 1; p < g_tmm.pages.size(); ++p)
        used += g_tmm.pages[p].shareCount != 0 ? 1 : 0;
    return used;
}

TEST_F(TmmTest, PutIntoCloneLeavesSourceAndChangedAreaIsTheTile)
{
    Start(64);
    const int16_t source = MakePatternImage(300, 300); // 3 x 3 tiles of 128 x 128
    const std::vector<uint8_t> before = ReadAll(source);
    const int pagesBefore = UsedPageRecords();

    const int16_t clone = TmmCloneImage(source);
    ASSERT_GT(clone, 0);
    EXPECT_EQ(TmmGetCurrentImage(), clone);
    EXPECT_EQ(TmmGetClone(source), clone);
    EXPECT_EQ(TmmGetCloneSource(clone), source);
    EXPECT_EQ(TmmGetGroupNext(clone), clone);
    EXPECT_EQ(UsedPageRecords(), pagesBefore); // nothing copied yet
    EXPECT_EQ(PageRecord(Entry(source, 0)).shareCount, 2);
    EXPECT_EQ(ReadAll(clone), before);

    int16_t row = -1, column = -1, rows = -1, columns = -1;
    ASSERT_EQ(TmmSelectImage(clone), clone);
    EXPECT_EQ(TmmFindChangedArea(source, &row, &column, &rows, &columns), kTmmOk);

    // Rows 140 .. 149 of the middle tile change in the clone.
    const uint8_t stripe[10 * 20 * 3] = {1};
    ASSERT_EQ(TmmPutPixelRect8(stripe, 140, 150, 10, 20, 0x07), kTmmOk);
    EXPECT_EQ(ReadAll(source), before);
    EXPECT_NE(ReadAll(clone), before);
    EXPECT_EQ(PageRecord(Entry(source, 4)).shareCount, 1);
    EXPECT_EQ(PageRecord(Entry(clone, 4)).shareCount, 1);
    EXPECT_NE(Entry(source, 4), Entry(clone, 4));
    EXPECT_EQ(UsedPageRecords(), pagesBefore + 1);

    ASSERT_EQ(TmmSelectImage(clone), clone);
    EXPECT_EQ(TmmFindChangedArea(source, &row, &column, &rows, &columns), -1);
    EXPECT_EQ(row, 128);
    EXPECT_EQ(column, 128);
    EXPECT_EQ(rows, 128);
    EXPECT_EQ(columns, 128);

    // One by one, narrowed to the rows that really differ.
    ResetTileDifferences();
    EXPECT_EQ(NextTileDifference(source, &row, &column, &rows, &columns), -1);
    EXPECT_EQ(row, 140);
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(column, 128);
    EXPECT_EQ(columns, 128);
    EXPECT_EQ(NextTileDifference(source, &row, &column, &rows, &columns), kTmmOk);

    // Versions of another size differ everywhere.
    const int16_t other = TmmCreateImage(50, 60, 0, 0, 8, 0x07);
    ASSERT_GT(other, 0);
    EXPECT_EQ(TmmFindChangedArea(source, &row, &column, &rows, &columns), -1);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(rows, 50);
    EXPECT_EQ(columns, 60);
    ExpectConsistent();
}

TEST_F(TmmTest, ChangedAreaOfASeparatePlaneComparesThatPlanesTiles)
{
    Start(64);
    const int16_t source = MakePatternImage(300, 300, 0x87);
    const int16_t clone = TmmCloneImage(source);
    ASSERT_GT(clone, 0);
    // Only the selection mask of the clone changes, near its far corner.
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(clone + 7)), clone + 7);
    ASSERT_EQ(TmmFillPlaneRect(0, 290, 280, 1, 1), kTmmOk);
    int16_t row = -1, column = -1, rows = -1, columns = -1;
    // The channels are the same tiles in both.
    ASSERT_EQ(TmmSelectImage(clone), clone);
    EXPECT_EQ(TmmFindChangedArea(source, &row, &column, &rows, &columns), kTmmOk);
    // The mask plane's tile holding the pixel, clipped to the plane.
    ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(clone + 7)), clone + 7);
    EXPECT_EQ(TmmFindChangedArea(static_cast<int16_t>(source + 7), &row, &column, &rows, &columns), -1);
    const TmmImageRecord* mask = TmmGetImageRecord(static_cast<int16_t>(clone + 7));
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(row, 290 / mask->tileHeight * mask->tileHeight);
    EXPECT_EQ(column, 280 / mask->tileWidth * mask->tileWidth);
    EXPECT_EQ(row + rows, 300);
    EXPECT_EQ(column + columns, 300);
    ExpectConsistent();
}

TEST_F(TmmTest, CloningAgainReplacesTheNewerChain)
{
    Start(64);
    const int16_t source = MakePatternImage(200, 200, 0x87);
    const int16_t first = TmmCloneImage(source);
    ASSERT_GT(first, 0);
    const int16_t firstOfFirst = TmmCloneImage(first);
    ASSERT_GT(firstOfFirst, 0);
    const int16_t second = TmmCloneImage(source);
    ASSERT_GT(second, 0);
    // Both newer versions are gone; their slots are free again.
    EXPECT_EQ(TmmGetClone(source), second);
    EXPECT_EQ(TmmGetCloneSource(second), source);
    EXPECT_EQ(TmmSelectImage(firstOfFirst == second ? first : firstOfFirst), kTmmInvalidHandle);
    EXPECT_EQ(TmmGetStatusBlock()->usedHandleSlots, 16);
    // The mask plane is shared as well.
    EXPECT_EQ(TmmGetImageRecord(static_cast<int16_t>(second + 7))->groupNext, second + 7);
    ExpectConsistent();
}

TEST_F(TmmTest, DeletingAChainFreesEachPageOnce)
{
    // Small budget: part of the chain's pages live in the spill files.
    Start(4, 64, 64);
    const int16_t a = MakePatternImage(300, 300, 0x87);
    const int16_t b = TmmCloneImage(a);
    ASSERT_GT(b, 0);
    const uint8_t dot[3] = {9, 9, 9};
    ASSERT_EQ(TmmPutPixelRect8(dot, 0, 0, 1, 1, 0x07), kTmmOk);
    const int16_t c = TmmCloneImage(b);
    ASSERT_GT(c, 0);
    ASSERT_EQ(TmmPutPixelRect8(dot, 299, 299, 1, 1, 0x07), kTmmOk);
    EXPECT_EQ(PageRecord(Entry(a, 4)).shareCount, 3);

    // The middle goes first: the chain closes over it.
    EXPECT_EQ(TmmDeleteImage(b), a);
    EXPECT_EQ(TmmGetClone(a), c);
    EXPECT_EQ(TmmGetCloneSource(c), a);
    EXPECT_EQ(PageRecord(Entry(a, 4)).shareCount, 2);
    ExpectConsistent();
    EXPECT_EQ(TmmDeleteImage(c), a);
    EXPECT_EQ(TmmDeleteImage(a), 0);
    EXPECT_EQ(UsedPageRecords(), 0);
    const TmmStatusBlock* status = TmmGetStatusBlock();
    EXPECT_EQ(status->freePageRecords, status->pageRecordCount);
    EXPECT_EQ(status->residentPages, 0);
    ExpectConsistent();
}

TEST_F(TmmTest, PurgedImagesAnswerInvalidAndTheirSlotsAreReused)
{
    Start(64);
    const int16_t kept = MakePatternImage(10, 10);
    const int16_t victim = TmmCreateImage(10, 10, 1, 0, 8, 0x81);
    const int16_t partner = TmmCreateImage(10, 10, 2, 0, 8, 0x01);
    ASSERT_EQ(TmmJoinGroup(victim, partner), kTmmOk);
    EXPECT_EQ(TmmGetGroupNext(victim), partner);
    EXPECT_EQ(TmmGetGroupNext(partner), victim);
    // A member of a group cannot join another one.
    EXPECT_EQ(TmmJoinGroup(kept, partner), kTmmInvalidHandle);

    ASSERT_EQ(TmmMarkPurgeable(victim), kTmmOk);
    EXPECT_EQ(TmmMarkPurgeable(partner), kTmmInvalidHandle);
    EXPECT_EQ(TmmMarkPurgeable(victim), kTmmInvalidHandle);
    EXPECT_EQ(TmmGetStatusBlock()->purgeableImages, 2);

    // Purging releases the whole ring; its slots answer -6 until reclaimed.
    ASSERT_EQ(TmmSelectImage(kept), kept);
    EXPECT_EQ(PurgeOldestGroup(), 1);
    EXPECT_EQ(PurgeOldestGroup(), 0);
    EXPECT_EQ(TmmGetStatusBlock()->purgedImages, 2);
    EXPECT_EQ(TmmGetStatusBlock()->purgeableImages, 0);
    for (int16_t gone : {victim, partner, static_cast<int16_t>(victim + 7)}) {
        EXPECT_EQ(TmmSelectImage(gone), kTmmInvalidHandle);
        EXPECT_EQ(TmmUnmarkPurgeable(gone), kTmmInvalidHandle);
        EXPECT_EQ(TmmCloneImage(gone), kTmmInvalidHandle);
        EXPECT_EQ(TmmDeleteImage(gone), kTmmInvalidHandle);
    }
    ExpectConsistent();
    // The next creation reclaims both slots and takes the first.
    EXPECT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), victim);
    EXPECT_EQ(TmmGetStatusBlock()->purgedImages, 0);

    // When slots run out, creation purges the oldest purgeable group.
    const int16_t marked = TmmCreateImage(1, 1, 0, 0, 8, 0x01);
    EXPECT_EQ(marked, partner);
    ASSERT_EQ(TmmMarkPurgeable(marked), kTmmOk);
    ASSERT_EQ(TmmSelectImage(kept), kept);
    while (TmmGetStatusBlock()->unusedHandleSlots > 0)
        ASSERT_GT(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 0);
    EXPECT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), marked);
    EXPECT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), kTmmNoFreeSlot);
    ExpectConsistent();
}

TEST_F(TmmTest, EverySlotOnOneListIsFoundAtAnyDepth)
{
    Start(4);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 8 * (i + 1));
    for (int16_t slot = 8; slot <= 2048; slot += 8)
        ASSERT_EQ(TmmMarkPurgeable(slot), kTmmOk);
    EXPECT_EQ(TmmGetStatusBlock()->purgeableImages, 256);
    // The last slot stands deepest on the purgeable list.
    EXPECT_EQ(TmmMarkPurgeable(2048), kTmmInvalidHandle);
    ASSERT_EQ(TmmUnmarkPurgeable(2048), kTmmOk);
    EXPECT_EQ(TmmGetStatusBlock()->purgeableImages, 255);
    ASSERT_EQ(TmmMarkPurgeable(2048), kTmmOk);

    // Purged one after the other, the first slot ends deepest on the purged
    // list, and still answers as purged. The current image (the last one
    // made) is never purged.
    while (PurgeOldestGroup()) {
    }
    EXPECT_EQ(TmmGetStatusBlock()->purgedImages, 255);
    for (int16_t slot : {8, 1024, 2040})
        EXPECT_EQ(TmmSelectImage(slot), kTmmInvalidHandle) << slot;
    EXPECT_EQ(TmmSelectImage(2048), 2048);
    // The next creation reclaims every slot.
    EXPECT_EQ(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 8);
    EXPECT_EQ(TmmGetStatusBlock()->purgedImages, 0);
}

TEST_F(TmmTest, ImageOnThePurgeableListIsNeverClonedFromReleasedPages)
{
    Start(64);
    const int16_t source = MakePatternImage(130, 130);
    const std::vector<uint8_t> pixels = ReadAll(source);
    ASSERT_EQ(TmmMarkPurgeable(source), kTmmOk);
    while (TmmGetStatusBlock()->unusedHandleSlots > 0)
        ASSERT_GT(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 0);

    // No free slot: the clone cannot be made, and the source was not purged
    // to make room for its own copy.
    EXPECT_EQ(TmmCloneImage(source), kTmmNoFreeSlot);
    EXPECT_EQ(ReadAll(source), pixels);
    EXPECT_EQ(TmmGetStatusBlock()->purgeableImages, 0);

    // With another group purgeable, that one makes room.
    const int16_t other = static_cast<int16_t>(source + 8);
    ASSERT_EQ(TmmMarkPurgeable(source), kTmmOk);
    ASSERT_EQ(TmmMarkPurgeable(other), kTmmOk);
    ASSERT_EQ(TmmUnmarkPurgeable(source), kTmmOk);
    ASSERT_EQ(TmmMarkPurgeable(source), kTmmOk); // now behind the other group
    const int16_t clone = TmmCloneImage(source);
    ASSERT_GT(clone, 0);
    EXPECT_EQ(clone, other);
    EXPECT_EQ(ReadAll(clone), pixels);
    EXPECT_EQ(ReadAll(source), pixels);
    ExpectConsistent();
}

TEST_F(TmmTest, PageSharedByEveryImageKeepsAnExactCount)
{
    Start(64);
    const int16_t first = TmmCreateImage(1, 1, 0, 0, 8, 0x01);
    const uint8_t value = 77;
    ASSERT_EQ(TmmPutPlaneRect8(&value, 0, 0, 1, 1, 1), kTmmOk);
    const int16_t page = Entry(first, 0);
    int16_t newest = first;
    for (int i = 1; i < 256; ++i) {
        newest = TmmCloneImage(newest);
        ASSERT_GT(newest, 0) << i;
    }
    // 255 versions share the page; the 256th has a copy of its own.
    EXPECT_EQ(PageRecord(page).shareCount, 255);
    EXPECT_NE(Entry(newest, 0), page);
    uint8_t read = 0;
    ASSERT_EQ(TmmSelectImage(newest), newest);
    ASSERT_EQ(TmmGetPlaneRect8(&read, 0, 0, 1, 1, 1), kTmmOk);
    EXPECT_EQ(read, 77);
    for (int16_t slot = newest; slot > 0;)
        slot = TmmDeleteImage(slot);
    EXPECT_EQ(UsedPageRecords(), 0);
    ExpectConsistent();
}

TEST_F(TmmTest, BrokenLinksAnswerInconsistent)
{
    Start(16);
    const int16_t a = TmmCreateImage(10, 10, 0, 0, 8, 0x01);
    const int16_t b = TmmCreateImage(10, 10, 0, 0, 8, 0x01);
    EXPECT_EQ(TmmSetClone(a, b), b); // one side only
    EXPECT_EQ(TmmCloneImage(a), kTmmInconsistent);
    EXPECT_EQ(TmmMarkPurgeable(a), kTmmInconsistent);
    EXPECT_EQ(TmmSetCloneSource(b, a), a);
    EXPECT_EQ(TmmGetClone(a), b);
    EXPECT_EQ(TmmDeleteImage(b), a);
    EXPECT_EQ(TmmGetClone(a), 0);
    TmmGetImageRecord(a)->groupNext = 0;
    EXPECT_EQ(TmmMarkPurgeable(a), kTmmInconsistent);
    EXPECT_EQ(TmmUnmarkPurgeable(a), kTmmInconsistent);
}

} // namespace

namespace {

// A purgeable image that is being written, read through a region buffer or
// whose tile is locked keeps its group under memory pressure: an older
// purgeable group goes instead, and when none is left the write fails with
// the memory status. No page is left behind.
TEST_F(TmmTest, ImageInUseIsNeverPurgedUnderItsOwnWrite)
{
    Start(2, 4, 4, false); // two pages and no spill file to take memory from
    std::vector<uint8_t> row(3 * 256, 9);
    // An older purgeable image with a page, then the purgeable image written.
    const int16_t older = TmmCreateImage(10, 256, 0, 0, 8, 0x01);
    ASSERT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 1, 1), kTmmOk);
    ASSERT_EQ(TmmMarkPurgeable(older), kTmmOk);
    const int16_t image = TmmCreateImage(10, 3 * 256, 0, 0, 8, 0x01);
    ASSERT_EQ(TmmMarkPurgeable(image), kTmmOk);
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 2 * 256, 1), kTmmOk);
    EXPECT_EQ(TmmSelectImage(older), kTmmInvalidHandle);
    // A third page: only the image's own group is purgeable now.
    ASSERT_EQ(TmmSelectImage(image), image);
    EXPECT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 3 * 256, 1), kTmmNoPageMemory);
    ASSERT_EQ(TmmSelectImage(image), image);
    std::vector<uint8_t> back(2 * 256, 0);
    ASSERT_EQ(TmmGetPlaneRect8(back.data(), 0, 0, 1, 2 * 256, 1), kTmmOk);
    EXPECT_EQ(back, std::vector<uint8_t>(2 * 256, 9));
    ExpectConsistent();
    ASSERT_EQ(TmmDeleteImage(image), 0);

    // A region buffer open on a purgeable image holds it while another image
    // is written; once it is closed the image may go.
    const int16_t held = TmmCreateImage(10, 256, 0, 0, 8, 0x01);
    ASSERT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 1, 1), kTmmOk);
    ASSERT_EQ(TmmMarkPurgeable(held), kTmmOk);
    TmmRegionBuffer* buffer = OpenTmmRegionBuffer(held, 256, kRegionStoredLayout);
    ASSERT_NE(buffer, nullptr);
    const int16_t writer = TmmCreateImage(10, 2 * 256, 0, 0, 8, 0x01);
    EXPECT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 2 * 256, 1), kTmmNoPageMemory);
    EXPECT_EQ(TmmSelectImage(held), held);
    // So does a tile locked in it.
    ASSERT_NE(TmmLockTile(0, 0, true), nullptr);
    ASSERT_EQ(CloseTmmRegionBuffer(buffer), kTmmOk);
    ASSERT_EQ(TmmSelectImage(writer), writer);
    EXPECT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 2 * 256, 1), kTmmNoPageMemory);
    TmmUnlockTile();
    EXPECT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 2 * 256, 1), kTmmOk);
    EXPECT_EQ(TmmSelectImage(held), kTmmInvalidHandle);
    ReleaseRegionWorkArea();

    // Every page comes back: nothing is resident once the images are gone,
    // and a new image takes the whole budget again.
    ASSERT_EQ(TmmDeleteImage(writer), 0);
    EXPECT_EQ(TmmGetStatusBlock()->residentPages, 0);
    TmmCreateImage(10, 2 * 256, 0, 0, 8, 0x01);
    EXPECT_EQ(TmmPutPlaneRect8(row.data(), 0, 0, 1, 2 * 256, 1), kTmmOk);
    ExpectConsistent();
}

std::vector<int16_t> g_released;
void RecordReleasedSlot(int16_t slot) { g_released.push_back(slot); }

TEST_F(TmmTest, PurgingTellsTheUndoLayerAboutAttachedData)
{
    Start(16);
    g_released.clear();
    TmmSetReleaseHook(RecordReleasedSlot);
    const int16_t version = TmmCreateImage(10, 10, 0, kTmmPageSize, 8, 0x01);
    const uint8_t record[16] = {1, 2, 3};
    ASSERT_EQ(TmmWriteAttachedData(record, 0, sizeof record), kTmmOk);
    const int16_t plain = TmmCreateImage(10, 10, 0, 0, 8, 0x01);
    ASSERT_EQ(TmmJoinGroup(version, plain), kTmmOk);
    ASSERT_EQ(TmmMarkPurgeable(version), kTmmOk);
    // The group of the current image is not purged.
    ASSERT_EQ(TmmSelectImage(version), version);
    EXPECT_EQ(PurgeOldestGroup(), 0);
    EXPECT_TRUE(g_released.empty());
    // The current image's first attached page decides: one of its own.
    const int16_t other = TmmCreateImage(10, 10, 0, kTmmPageSize, 8, 0x01);
    ASSERT_EQ(TmmWriteAttachedData(record, 0, sizeof record), kTmmOk);
    ASSERT_EQ(TmmGetCurrentImage(), other);
    EXPECT_EQ(PurgeOldestGroup(), 1);
    TmmSetReleaseHook(nullptr);
    EXPECT_EQ(g_released, std::vector<int16_t>{version});
    EXPECT_EQ(TmmSelectImage(plain), kTmmInvalidHandle);
    EXPECT_EQ(TmmInternalErrorCount(), 0u);
}

} // namespace
