// Pages, spill files, eviction and the memory budget.
#include <chrono>
#include <cstring>
#include <thread>

#include "imaging/tests/TmmTestSupport.h"

namespace {

// A one-channel image of `tiles` tiles side by side: 192 rows by 256 x tiles.
int16_t MakeStrip(int tiles, uint8_t fill = 0)
{
    return TmmCreateImage(192, static_cast<int16_t>(256 * tiles), fill, 0, 8, 0x01);
}

std::vector<uint8_t> TilePattern(int seed)
{
    std::vector<uint8_t> bytes(kTmmPageSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
    return bytes;
}

int16_t PutTile(int tile, const std::vector<uint8_t>& bytes)
{
    return TmmPutPlaneRect(bytes.data(), 0, 256 * tile, 192, 256);
}

int16_t GetTile(int tile, std::vector<uint8_t>* bytes)
{
    bytes->assign(kTmmPageSize, 0);
    return TmmGetPlaneRect(bytes->data(), 0, 256 * tile, 192, 256);
}

TEST_F(TmmTest, FourPagesInTurnSpillTheFirstOnceToItsSlotAndBringItBack)
{
    Start(3);
    const int16_t image = MakeStrip(4);
    ASSERT_GT(image, 0);
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    EXPECT_EQ(g_tmm.residentCount, 3);
    // The first tile's page gave its memory to the fourth: on disk at its slot.
    const int16_t first = Entry(image, 0);
    ASSERT_GT(first, 0);
    EXPECT_FALSE(PageRecord(first).flags & kTmmPageResident);
    EXPECT_EQ(PageRecord(first).spillFile, 0);
    EXPECT_EQ(PageRecord(first).spillSlot, 1);
    EXPECT_EQ(files_->SlotBytes(0, 1), TilePattern(0));
    EXPECT_EQ(files_->pageWrites, 1);
    EXPECT_EQ((files_->writesAt[{0, 0}]), 1);

    std::vector<uint8_t> bytes;
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(0));
    // Bringing it back wrote the least recently used page (tile 1) to slot 2.
    EXPECT_EQ(files_->SlotBytes(0, 2), TilePattern(1));
    EXPECT_EQ((files_->writesAt[{0, kTmmPageSize}]), 1);
    ExpectConsistent();
}

TEST_F(TmmTest, PagesOnlyReadSinceTheirLoadAreNotWrittenAgain)
{
    Start(3);
    ASSERT_GT(MakeStrip(6), 0);
    for (int t = 0; t < 6; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    std::vector<uint8_t> bytes;
    // The first pass writes out the three pages still dirty from the puts.
    for (int t = 0; t < 6; ++t)
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
    const int writesAfterFirstPass = files_->pageWrites;
    EXPECT_EQ(writesAfterFirstPass, 6);
    for (int pass = 0; pass < 3; ++pass) {
        for (int t = 0; t < 6; ++t) {
            ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
            ASSERT_EQ(bytes, TilePattern(t));
        }
    }
    EXPECT_EQ(files_->pageWrites, writesAfterFirstPass);
    for (const auto& [where, count] : files_->writesAt)
        EXPECT_EQ(count, 1) << "slot at " << where.second << " of file " << where.first;
    ExpectConsistent();
}

TEST_F(TmmTest, SpillFileServesCapacityPlusOneSlotsThenTheNextFileThenGrowth)
{
    Start(1, 10, 0);
    ASSERT_GT(MakeStrip(16), 0);
    for (int t = 0; t < 14; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    // 13 pages went out: 11 to file 0 (capacity 10), then file 1 (capacity 0)
    // takes one, and the 13th grows file 0.
    auto slotOf = [&](int tile) { return std::make_pair(PageRecord(Entry(TmmGetCurrentImage(), tile)).spillFile,
                                                        PageRecord(Entry(TmmGetCurrentImage(), tile)).spillSlot); };
    EXPECT_EQ(slotOf(10), std::make_pair(uint8_t{0}, uint16_t{11}));
    EXPECT_EQ(slotOf(11), std::make_pair(uint8_t{1}, uint16_t{1}));
    EXPECT_EQ(slotOf(12), std::make_pair(uint8_t{0}, uint16_t{12}));
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 11);
    EXPECT_EQ(files_->SlotBytes(1, 1), TilePattern(11));
    EXPECT_EQ(files_->SlotBytes(0, 12), TilePattern(12));
    // With no room on any drive the write fails and the page stays resident.
    files_->freeKB = 40;
    EXPECT_EQ(PutTile(14, TilePattern(14)), kTmmSpillWriteFailed);
    EXPECT_TRUE(PageRecord(Entry(TmmGetCurrentImage(), 13)).flags & kTmmPageResident);
    files_->freeKB = 1u << 30;
    std::vector<uint8_t> bytes;
    for (int t = 0; t < 14; ++t) {
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
        EXPECT_EQ(bytes, TilePattern(t)) << t;
    }
    ExpectConsistent();
}

TEST_F(TmmTest, DiskFullIsReportedAndLosesNoPageThatWasSafe)
{
    Start(3);
    ASSERT_GT(MakeStrip(10), 0);
    std::map<int, std::vector<uint8_t>> written;
    for (int t = 0; t < 5; ++t) {
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
        written[t] = TilePattern(t);
    }
    // The disk fills up: every further page write stops part-way.
    files_->writeQuota = 0;
    int failures = 0;
    for (int t = 5; t < 10; ++t) {
        int16_t status = PutTile(t, TilePattern(t + 100));
        if (status == kTmmOk) {
            written[t] = TilePattern(t + 100);
        } else {
            EXPECT_EQ(status, kTmmSpillWriteFailed);
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(files_->failedWrites, 0);
    // Overwriting a tile that lives in memory still works; tiles that need
    // another page evicted fail with the status instead of losing it.
    std::vector<uint8_t> bytes;
    for (int t = 0; t < 10; ++t) {
        int16_t status = GetTile(t, &bytes);
        if (status != kTmmOk) {
            EXPECT_EQ(status, kTmmSpillWriteFailed);
        } else if (written.count(t)) {
            EXPECT_EQ(bytes, written[t]) << t;
        }
    }
    ExpectConsistent();
    // Room again: every tile that was ever reported written is intact, and
    // the others still read as their fill.
    files_->writeQuota = -1;
    for (int t = 0; t < 10; ++t) {
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
        if (written.count(t)) {
            EXPECT_EQ(bytes, written[t]) << t;
        } else {
            EXPECT_EQ(bytes, std::vector<uint8_t>(kTmmPageSize, 0)) << t;
        }
    }
    ExpectConsistent();
}

TEST_F(TmmTest, FailedSpillReadLeavesPageUnloadedAndKeepsFailing)
{
    Start(3);
    ASSERT_GT(MakeStrip(4), 0);
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    const int16_t first = Entry(TmmGetCurrentImage(), 0);
    const uint16_t residentBefore = g_tmm.residentCount;
    files_->failReads = true;
    std::vector<uint8_t> bytes;
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(GetTile(0, &bytes), kTmmSpillShortRead);
        EXPECT_FALSE(PageRecord(first).flags & kTmmPageResident);
        EXPECT_EQ(PageRecord(first).memory, nullptr);
        // A small read inside the tile fails the same way: no stale bytes.
        uint8_t one = 0;
        EXPECT_EQ(TmmGetPlaneRect(&one, 5, 5, 1, 1), kTmmSpillShortRead);
    }
    // Writing into the unread tile fails too, rather than writing over garbage.
    EXPECT_EQ(PutTile(0, TilePattern(50)), kTmmSpillShortRead);
    EXPECT_LE(g_tmm.residentCount, residentBefore);
    ExpectConsistent();
    files_->failReads = false;
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(0));
    for (int t = 1; t < 4; ++t) {
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
        EXPECT_EQ(bytes, TilePattern(t));
    }
    ExpectConsistent();
}

TEST_F(TmmTest, TileLockedForWritingKeepsItsContentsAfterEviction)
{
    Start(2);
    ASSERT_GT(MakeStrip(4, 9), 0);
    // Reading an unwritten tile hands out the scratch page with the fill.
    uint8_t* scratch = TmmLockTile(0, 300, false);
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch[0], 9);
    EXPECT_EQ(scratch[kTmmPageSize - 1], 9);
    TmmUnlockTile();
    EXPECT_EQ(Entry(TmmGetCurrentImage(), 1), TmmFillEntry(9));

    uint8_t* tile = TmmLockTile(10, 20, true);
    ASSERT_NE(tile, nullptr);
    // While it is locked, other tiles come and go around it.
    ASSERT_EQ(PutTile(1, TilePattern(1)), kTmmOk);
    ASSERT_EQ(PutTile(2, TilePattern(2)), kTmmOk);
    std::memcpy(tile, TilePattern(0).data(), kTmmPageSize);
    TmmUnlockTile();
    ASSERT_EQ(PutTile(3, TilePattern(3)), kTmmOk);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(GetTile(1, &bytes), kTmmOk);
    EXPECT_FALSE(PageRecord(Entry(TmmGetCurrentImage(), 0)).flags & kTmmPageResident);
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(0));
    // Outside the image: null.
    EXPECT_EQ(TmmLockTile(192, 0, false), nullptr);
    EXPECT_EQ(TmmLockTile(0, 1024, true), nullptr);
    ExpectConsistent();
}

TEST_F(TmmTest, BudgetLoweringAndRaisingAreExactInversesWithinTheMaximum)
{
    Start(6);
    ASSERT_GT(MakeStrip(6), 0);
    for (int t = 0; t < 6; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    EXPECT_EQ(TmmGetWorkingLimit(), 6);
    // Lowering by more than the limit gives a limit of 0, not a huge one.
    ASSERT_EQ(LowerMemoryBudget(10 * kTmmPageSize), kTmmOk);
    EXPECT_EQ(TmmGetWorkingLimit(), 0);
    EXPECT_EQ(g_tmm.residentCount, 0);
    ASSERT_EQ(LowerMemoryBudget(3 * kTmmPageSize), kTmmOk);
    RaiseMemoryBudget(3 * kTmmPageSize);
    EXPECT_EQ(TmmGetWorkingLimit(), 0);
    RaiseMemoryBudget(10 * kTmmPageSize);
    EXPECT_EQ(TmmGetWorkingLimit(), 6);
    // Raising without lowering never goes above the configured maximum, and
    // the matching lowering brings back the same limit.
    RaiseMemoryBudget(80000u * kTmmPageSize / 2);
    EXPECT_EQ(TmmGetWorkingLimit(), 6);
    ASSERT_EQ(LowerMemoryBudget(80000u * kTmmPageSize / 2), kTmmOk);
    EXPECT_EQ(TmmGetWorkingLimit(), 6);
    ASSERT_EQ(LowerMemoryBudget(2 * kTmmPageSize), kTmmOk);
    EXPECT_EQ(TmmGetWorkingLimit(), 4);
    RaiseMemoryBudget(2 * kTmmPageSize);

    // Set and restore.
    std::vector<uint8_t> bytes;
    for (int t = 0; t < 6; ++t)
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
    EXPECT_EQ(g_tmm.residentCount, 6);
    ASSERT_EQ(SetMemoryBudget(2 * kTmmPageSize), kTmmOk);
    EXPECT_EQ(g_tmm.residentCount, 2);
    EXPECT_EQ(TmmGetWorkingLimit(), 2);
    RestoreMemoryBudget();
    EXPECT_EQ(TmmGetWorkingLimit(), 6);
    for (int t = 0; t < 6; ++t) {
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
        EXPECT_EQ(bytes, TilePattern(t));
    }
    ExpectConsistent();
}

TEST_F(TmmTest, LoweringTheBudgetReportsAPageThatCannotBeWrittenOut)
{
    Start(4);
    ASSERT_GT(MakeStrip(4), 0);
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    files_->writeQuota = 1;
    EXPECT_EQ(LowerMemoryBudget(3 * kTmmPageSize), kTmmSpillWriteFailed);
    // The limit is lowered all the same; the page that could not go stays.
    EXPECT_EQ(TmmGetWorkingLimit(), 1);
    EXPECT_EQ(g_tmm.residentCount, 3);
    files_->writeQuota = -1;
    RaiseMemoryBudget(3 * kTmmPageSize);
    std::vector<uint8_t> bytes;
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(GetTile(t, &bytes), kTmmOk);
        EXPECT_EQ(bytes, TilePattern(t));
    }
    // Without spill files, dirty pages cannot leave memory at all.
    TmmClose();
    Start(4, 0, 0, false);
    ASSERT_GT(MakeStrip(5), 0);
    for (int t = 0; t < 4; ++t)
        ASSERT_EQ(PutTile(t, TilePattern(t)), kTmmOk);
    EXPECT_EQ(PutTile(4, TilePattern(4)), kTmmNoPageMemory);
    EXPECT_EQ(TmmFreeOneMemoryPage(), kTmmSpillWriteFailed);
    EXPECT_EQ(FlushAllPages(), kTmmSpillWriteFailed);
    EXPECT_EQ(g_tmm.residentCount, 4);
    ExpectConsistent();
}

TEST_F(TmmTest, StartUpKeepsLargeMemorySettingsInThirtyTwoBitKilobytes)
{
    struct Case {
        uint32_t maxKB;
        uint32_t spillKB;
        uint16_t limit;
        uint16_t capacity;
    };
    const Case cases[] = {
        {128 * 48, 1024, 128, 21},
        {65536 + 48 * 10, 4800, 1375, 100},          // just above what 16 bits hold
        {16u * 1024 * 1024, 4u * 1024 * 1024, 32767, 65534}, // 16 GB memory, 4 GB spill file
        {0xFFFFFFFFu, 0xFFFFFFFFu, 32767, 65534},
    };
    for (const Case& c : cases) {
        TiledMemorySettings settings;
        settings.minMemoryKB = 70000;
        settings.maxMemoryKB = c.maxKB;
        settings.spillFileKB[0] = c.spillKB;
        settings.spillFileKB[1] = c.spillKB;
        settings.spillFiles = files_.get();
        ASSERT_EQ(StartTiledMemory(settings), kTmmOk);
        EXPECT_EQ(TmmGetStatusBlock()->residentPageLimit, c.limit) << c.maxKB;
        EXPECT_EQ(TmmGetWorkingLimit(), c.limit);
        EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], c.capacity);
        EXPECT_EQ(TmmGetMinimumMemoryKB(), 70000u);
        EXPECT_EQ(TmmGetSpillTotalKB(), c.spillKB * 2ull > 0xFFFFFFFFull ? 0xFFFFFFFFu : c.spillKB * 2);
        uint32_t residentKB = 1, secondKB = 1, spillKB = 0;
        GetTiledMemoryUsage(&residentKB, &secondKB, &spillKB);
        EXPECT_EQ(residentKB, 0u);
        EXPECT_EQ(secondKB, 0u);
        EXPECT_EQ(spillKB, 2u * c.capacity * 48);
        ASSERT_NE(TmmGetImageHandleTable(), nullptr);
        StopTiledMemory();
        EXPECT_EQ(TmmGetImageHandleTable(), nullptr);
    }
    // Resident KB do not wrap either: 2000 resident pages are 96000 KB.
    TiledMemorySettings settings;
    settings.maxMemoryKB = 4000 * 48;
    ASSERT_EQ(StartTiledMemory(settings), kTmmOk);
    const int16_t image = TmmCreateImage(12000, 12000, 0, 0, 8, 0x01);
    ASSERT_GT(image, 0);
    const uint8_t one = 1;
    for (int tile = 0; tile < 1400; ++tile)
        ASSERT_EQ(TmmPutPlaneRect(&one, (tile / 40) * 192, (tile % 40) * 256, 1, 1), kTmmOk);
    EXPECT_EQ(g_tmm.residentCount, 1400);
    uint32_t residentKB = 0;
    GetTiledMemoryUsage(&residentKB, nullptr, nullptr);
    EXPECT_EQ(residentKB, static_cast<uint32_t>(g_tmm.residentCount) * 48);
    EXPECT_GT(residentKB, 65535u);
    StopTiledMemory();
}

TEST_F(TmmTest, SpillFileFailuresAtStartAreAnswered)
{
    files_->failOpen = true;
    TmmStatusBlock* status = TmmGetStatusBlock();
    TmmSetSpillFiles(files_.get());
    EXPECT_EQ(TmmInit(), kTmmSpillOpenFailed);
    EXPECT_FALSE(TmmIsRunning());
    files_->failOpen = false;
    status->spillEnabled = 0;
    ASSERT_EQ(TmmInit(), kTmmOk);
    EXPECT_EQ(g_tmm.spillFileCount, 0);
    EXPECT_EQ(status->freePageBudget, 32767u);
    status->spillEnabled = 1;
    status->spillCapacity[0] = 5;
    status->spillCapacity[1] = 7;
    ASSERT_EQ(TmmInit(), kTmmOk);
    EXPECT_EQ(g_tmm.spillFileCount, 2);
    EXPECT_EQ(status->freePageBudget, 12u);
    EXPECT_TRUE(std::filesystem::exists(files_->Path(0)));
    // Growing for reservations adds whole pages to the files.
    EXPECT_EQ(GrowSpillFiles(30), kTmmOk);
    EXPECT_EQ(status->spillCapacity[0], 23);
    EXPECT_EQ(status->freePageBudget, 30u);
    EXPECT_GE(std::filesystem::file_size(files_->Path(0)), 23u * kTmmPageSize);
    files_->freeKB = 48;
    EXPECT_EQ(GrowSpillFiles(40), kTmmSpillSizeFailed);
    TmmClose();
    EXPECT_FALSE(std::filesystem::exists(files_->Path(0)));
    EXPECT_FALSE(std::filesystem::exists(files_->Path(1)));
}

TEST_F(TmmTest, DerivedPagesAreDroppedUnwrittenAndFoundForRebuilding)
{
    Start(2);
    const int16_t image = MakeStrip(3, 5);
    ASSERT_GT(image, 0);
    ASSERT_EQ(PutTile(0, TilePattern(0)), kTmmOk);
    ASSERT_EQ(PutTile(1, TilePattern(1)), kTmmOk);
    ASSERT_EQ(SetRectPagesDerived(0, 0, 192, 512, true), kTmmOk);
    int16_t row = 0, column = 0, rows = 192, columns = 768;
    // Tile 2 is unwritten with fill 5: the first one to rebuild.
    ASSERT_EQ(FindTileToRebuild(&row, &column, &rows, &columns, 5), -1);
    EXPECT_EQ(column, 512);
    EXPECT_EQ(columns, 256);
    ASSERT_EQ(PutTile(2, TilePattern(2)), kTmmOk);
    EXPECT_EQ(files_->pageWrites, 0); // the derived page went without a write
    row = 0, column = 0, rows = 192, columns = 768;
    ASSERT_EQ(FindTileToRebuild(&row, &column, &rows, &columns, 5), -1);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(rows, 192);
    EXPECT_EQ(SetRectPagesDerived(0, 0, 193, 1, true), kTmmOutOfBounds);
    ExpectConsistent();
}

TEST_F(TmmTest, SpillPageByMemoryBlockWritesThePageAndGivesUpItsMemory)
{
    Start(3);
    ASSERT_GT(MakeStrip(2), 0);
    ASSERT_EQ(PutTile(0, TilePattern(0)), kTmmOk);
    const int16_t page = Entry(TmmGetCurrentImage(), 0);
    void* block = PageRecord(page).memory;
    EXPECT_EQ(SpillPageByMemoryBlock(nullptr), 0);
    EXPECT_EQ(SpillPageByMemoryBlock(block), 1);
    EXPECT_FALSE(PageRecord(page).flags & kTmmPageResident);
    EXPECT_EQ(files_->SlotBytes(PageRecord(page).spillFile, PageRecord(page).spillSlot), TilePattern(0));
    TmmFreeBlock(block); // the caller owns the memory now
    std::vector<uint8_t> bytes;
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(0));
    ExpectConsistent();
}

} // namespace

namespace {

TEST_F(TmmTest, PageMemoryThatCannotBeHadIsAnsweredWithoutLosingRecords)
{
    Start(4);
    const int16_t image = MakeStrip(2, 4);
    ASSERT_GT(image, 0);
    TmmFailAllocationsAfterForTests(0);
    const uint8_t one = 1;
    EXPECT_EQ(TmmPutPlaneRect(&one, 0, 0, 1, 1), kTmmNoPageMemory);
    EXPECT_EQ(Entry(image, 0), TmmFillEntry(4));
    // The 1-bit calls need their staging block.
    TmmCreateImage(10, 10, 0, 0, 1, 0x01);
    uint8_t row[80];
    EXPECT_EQ(TmmGetPlaneRect(row, 0, 0, 1, 80), kTmmCannotFree);
    TmmFailAllocationsAfterForTests(-1);
    ASSERT_EQ(TmmGetPlaneRect(row, 0, 0, 1, 80), kTmmOk);
    ASSERT_EQ(TmmSelectImage(image), image);
    ASSERT_EQ(TmmPutPlaneRect(&one, 0, 0, 1, 1), kTmmOk);
    EXPECT_EQ(TmmGetStatusBlock()->pageRecordCount, 1);
    EXPECT_EQ(TmmGetStatusBlock()->freePageRecords, 0);
    ExpectConsistent();
}

} // namespace

namespace {

// Two images whose first tile refers to one page, as versions share pages.
TEST_F(TmmTest, SharedPageIsCopiedOnceByTheFirstWriteThroughEitherImage)
{
    Start(2);
    const int16_t older = MakeStrip(2);
    ASSERT_EQ(PutTile(0, TilePattern(0)), kTmmOk);
    const int16_t newer = MakeStrip(2);
    ASSERT_GT(newer, 0);
    const int16_t shared = Entry(older, 0);
    TmmGetImageRecord(newer)->Entries()[0] = shared;
    PageRecord(shared).shareCount = 2;
    // Push the shared page out to disk so the copy has to read it back.
    ASSERT_EQ(PutTile(1, TilePattern(1)), kTmmOk);
    ASSERT_EQ(TmmSelectImage(older), older);
    ASSERT_EQ(PutTile(1, TilePattern(2)), kTmmOk);
    ASSERT_FALSE(PageRecord(shared).flags & kTmmPageResident);

    ASSERT_EQ(TmmSelectImage(newer), newer);
    const uint8_t mark = 0xEE;
    ASSERT_EQ(TmmPutPlaneRect(&mark, 3, 4, 1, 1), kTmmOk);
    EXPECT_NE(Entry(newer, 0), shared);
    EXPECT_EQ(PageRecord(shared).shareCount, 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    std::vector<uint8_t> expected = TilePattern(0);
    expected[3 * 256 + 4] = 0xEE;
    EXPECT_EQ(bytes, expected);
    ASSERT_EQ(TmmSelectImage(older), older);
    ASSERT_EQ(GetTile(0, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(0));
    // A second write through the newer image copies nothing more.
    const int16_t own = Entry(newer, 0);
    ASSERT_EQ(TmmSelectImage(newer), newer);
    ASSERT_EQ(TmmPutPlaneRect(&mark, 5, 5, 1, 1), kTmmOk);
    EXPECT_EQ(Entry(newer, 0), own);
    // Locking a shared tile for writing un-shares it the same way.
    TmmGetImageRecord(newer)->Entries()[1] = Entry(older, 1);
    PageRecord(Entry(older, 1)).shareCount = 2;
    uint8_t* tile = TmmLockTile(0, 300, true);
    ASSERT_NE(tile, nullptr);
    tile[0] = 0x11;
    TmmUnlockTile();
    EXPECT_NE(Entry(newer, 1), Entry(older, 1));
    ASSERT_EQ(TmmSelectImage(older), older);
    ASSERT_EQ(GetTile(1, &bytes), kTmmOk);
    EXPECT_EQ(bytes, TilePattern(2));
    ExpectConsistent();
}

} // namespace

TEST_F(TmmTest, PagesComeFromThePoolAndGoBackToIt)
{
    const TmmPagePoolState before = TmmGetPagePoolState();
    Start(8);
    TmmCreateImage(192 * 8, 256, 0, 0, 8, 0x01);
    std::vector<uint8_t> bytes(192 * 8 * 256, 3);
    ASSERT_EQ(TmmPutPlaneRect(bytes.data(), 0, 0, 192 * 8, 256), kTmmOk);
#if !defined(__SANITIZE_ADDRESS__)
    // A pool page is its own address, locked or not (the sanitizer build
    // keeps pages on the heap instead).
    void* block = PageRecord(Entry(TmmGetCurrentImage(), 0)).memory;
    EXPECT_EQ(TmmLockBlock(block), block);
    TmmUnlockBlock(block);
    EXPECT_EQ(TmmGetPagePoolState().pagesInUse, before.pagesInUse + 8);
    EXPECT_GE(TmmGetPagePoolState().chunksHeld, 1u);
#endif
    // The heap's injected failures hold for pool pages too.
    TmmFailAllocationsAfter(0);
    EXPECT_EQ(TmmAllocPage(), nullptr);
    TmmFailAllocationsAfter(-1);
    TmmClose();
    EXPECT_EQ(TmmGetPagePoolState().pagesInUse, before.pagesInUse);
    // Emptied chunks beyond the few kept warm give their memory back.
    std::vector<void*> many;
    for (uint32_t i = 0; i < 5 * TmmGetPagePoolState().chunkPages; ++i)
        many.push_back(TmmAllocPage());
    for (void* p : many)
        TmmFreeBlock(p);
#if !defined(__SANITIZE_ADDRESS__)
    // Chunks still being filled in ahead are kept until their filling ends;
    // the next chunk emptied then gives them back too.
    for (int i = 0; i < 1000 && TmmGetPagePoolState().chunksFilling != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(TmmGetPagePoolState().chunksFilling, 0u);
    TmmFreeBlock(TmmAllocPage());
    EXPECT_LE(TmmGetPagePoolState().chunksHeld, 3u);
#endif
}

TEST_F(TmmTest, AnImageAboutToBeWrittenWholeHasItsMemoryMadeReadyWithinTheBudget)
{
    Start(200);
    const int16_t image = TmmCreateImage(4096, 4096, 0x5A, 0, 8, 0x01); // about 340 pages, over the budget
    ASSERT_GT(image, 0);
    const TmmPagePoolState before = TmmGetPagePoolState();
    TmmExpectWholeImageWrite(image);
    TmmExpectWholeImageWrite(0); // no image: nothing
    const TmmPagePoolState after = TmmGetPagePoolState();
    // Memory is made ready, not handed out, and no more than the budget's
    // pages take it.
    EXPECT_EQ(after.pagesInUse, before.pagesInUse);
    EXPECT_LE(after.chunksHeld, before.chunksHeld + (200 + after.chunkPages - 1) / after.chunkPages + 1);
    // What is written reads back while the memory is being filled in
    // beside it; what is not still reads as the fill.
    ASSERT_EQ(TmmSelectImage(image), image);
    std::vector<uint8_t> rows(static_cast<size_t>(4096) * 1000);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    ASSERT_EQ(TmmPutPlaneRect(rows.data(), 0, 0, 1000, 4096), kTmmOk);
    std::vector<uint8_t> back(rows.size());
    ASSERT_EQ(TmmGetPlaneRect(back.data(), 0, 0, 1000, 4096), kTmmOk);
    EXPECT_EQ(back, rows);
    ASSERT_EQ(TmmGetPlaneRect(back.data(), 3000, 0, 1000, 4096), kTmmOk);
    EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0x5A));
    ExpectConsistent();
}
