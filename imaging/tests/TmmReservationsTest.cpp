// Space reservations, the spill-space questions and image planes.
#include <filesystem>

#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/TmmReservations.h"
#include "imaging/tests/TmmTestSupport.h"

namespace {

struct Box {
    int16_t code, detail;
    int32_t first, second;
};
std::vector<Box> g_boxes;
int g_answer = 0;

void RecordCode(int16_t code, int16_t detail) { g_boxes.push_back({code, detail, 0, 0}); }
int RecordQuestion(int16_t code, int16_t detail, int32_t first, int32_t second)
{
    g_boxes.push_back({code, detail, first, second});
    return g_answer;
}

class ReservationTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        g_boxes.clear();
        g_answer = 0;
        SetReportErrorCodeHandler(RecordCode);
        SetReportErrorWithArgsHandler(RecordQuestion);
    }
    void TearDown() override
    {
        StopTiledMemory();
        SetReportErrorCodeHandler(nullptr);
        SetReportErrorWithArgsHandler(nullptr);
        TmmTest::TearDown();
    }
    // Engine start with spill file 0 holding `pages` pages from the start.
    void StartEngine(uint32_t pages, uint32_t driveFreeKB)
    {
        *TmmGetStatusBlock() = TmmStatusBlock{};
        files_->freeKB = driveFreeKB;
        TiledMemorySettings settings;
        settings.maxMemoryKB = 64 * kTmmPageKB;
        settings.spillFileKB[0] = pages * kTmmPageKB;
        settings.spillFiles = files_.get();
        ASSERT_EQ(StartTiledMemory(settings), kTmmOk);
    }
    static ImagePlaneDescriptor Plane(int16_t width, int16_t height, int16_t depth, int16_t type = 3)
    {
        ImagePlaneDescriptor plane;
        plane.width = width;
        plane.height = height;
        plane.depth = depth;
        plane.type = type;
        return plane;
    }
};

constexpr ShortRect kVga(0, 0, 640, 480);

TEST_F(ReservationTest, RgbImageOf640By480ReservesTheTilesOfItsPlanes)
{
    StartEngine(1000, 0);
    // 5 x 4 tiles of 128 x 128 and the attached page; the mask plane's
    // 3 x 3 tiles count only for the floating layer.
    ASSERT_EQ(ReserveTmmImageSpace(40000, kVga, 24, 135, kReserveFirstPlane, 1, 1), kTmmOk);
    ASSERT_EQ(ReserveTmmImageSpace(40000, kVga, 24, 135, kReserveSecondPlane, 1, 1), kTmmOk);
    const TmmReservation* first = FindTmmReservation(40000, kReserveFirstPlane);
    const TmmReservation* second = FindTmmReservation(40000, kReserveSecondPlane);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->pages, 21);
    EXPECT_EQ(second->pages, 30);
    EXPECT_EQ(first->tilesPerRow, 5);
    EXPECT_EQ(first->tileRows, 4);
    EXPECT_EQ(first->separateTilesPerRow, 3);
    EXPECT_EQ(first->separateBits, 0);
    EXPECT_EQ(second->separateBits, 0x80);
    // Record bytes: the base record (26 + 2 x 21), the mask plane's record
    // (26 + 2 x 9, made even where its pages are not counted) and 4 bytes of
    // page table for each of the 30 pages.
    EXPECT_EQ(first->recordBytes, 68 + 44 + 4 * 30);
    // The same owner and kind again reuses its entry.
    ASSERT_EQ(ReserveTmmImageSpace(40000, ShortRect(0, 0, 10, 10), 8, 129, kReserveFirstPlane, 1, 1), kTmmOk);
    EXPECT_EQ(CountTmmReservations(), 2);
    EXPECT_EQ(FindTmmReservation(40000, kReserveFirstPlane)->pages, 2);
    // A check-only mode stores nothing.
    ASSERT_EQ(ReserveTmmImageSpace(7, kVga, 24, 135, kReserveFirstPlane, 2, 1), kTmmOk);
    EXPECT_EQ(FindTmmReservation(7, kReserveFirstPlane), nullptr);
    ClearTmmReservation(40000);
    EXPECT_EQ(FindTmmReservation(40000, kReserveFirstPlane), nullptr);
    EXPECT_EQ(CountTmmReservations(), 1);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ReservationTest, ShortSpillSpaceIsToldOrAskedInKB)
{
    // 10 pages of spill files and a full disk: 51 pages (2448 KB) are needed,
    // 480 KB can be had.
    StartEngine(10, 0);
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kStatusReservationRefused);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, -7049);
    EXPECT_EQ(g_boxes[0].first, 2448);
    EXPECT_EQ(g_boxes[0].second, 480);

    g_answer = -1; // Cancel
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 0), kStatusReservationRefused);
    g_answer = 0; // OK: go on without a reservation
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 0), 1);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[1].code, -7050);
    EXPECT_EQ(g_boxes[2].code, -7050);
    EXPECT_EQ(g_boxes[2].first, 2448);
    EXPECT_EQ(g_boxes[2].second, 480);
    EXPECT_EQ(CountTmmReservations(), 0);
    uint32_t needed = 0, free = 0;
    GetLastReservationShortage(&needed, &free);
    EXPECT_EQ(needed, 2448u);
    EXPECT_EQ(free, 480u);
}

TEST_F(ReservationTest, ReservationGrowsTheSpillFilesOnDisk)
{
    StartEngine(10, 1u << 20);
    ASSERT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kTmmOk);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(TmmGetSpillTotalKB(), 51u * 48);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 51);
    EXPECT_GE(std::filesystem::file_size(files_->Path(0)), 51u * kTmmPageSize);

    // A drive that reports room but cannot take the bytes gives -7036.
    StopTiledMemory();
    StartEngine(10, 1u << 20);
    files_->writeQuota = 0;
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kStatusSpillCannotGrow);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, -7036);
}

TEST_F(ReservationTest, SpillFilesThatDidNotGrowAreNotCountedAsGrown)
{
    // The drive reports room, but the spill file cannot take the bytes.
    StartEngine(10, 1u << 20);
    files_->writeQuota = 0;
    const uint32_t totalBefore = TmmGetSpillTotalKB();
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kStatusSpillCannotGrow);
    EXPECT_EQ(TmmGetSpillTotalKB(), totalBefore);
    EXPECT_EQ(CountTmmReservations(), 0);

    // Trying again meets the same refusal: the files still hold 10 pages, so
    // the pages of the image could not all be written out.
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kStatusSpillCannotGrow);
    EXPECT_EQ(ReserveTmmImageSpace(4, kVga, 24, 135, kReserveFirstPlane, 1, 1), kStatusSpillCannotGrow);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[1].code, -7036);
    EXPECT_EQ(g_boxes[2].code, -7036);
    EXPECT_EQ(CountTmmReservations(), 0);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 10);

    // Once the disk takes the bytes again, the files grow and the image is
    // reserved.
    files_->writeQuota = -1;
    EXPECT_EQ(ReserveTmmImageSpace(3, kVga, 24, 135, kReserveFirstPlane, 1, 1), kTmmOk);
    EXPECT_EQ(TmmGetSpillTotalKB(), 51u * 48);
    EXPECT_EQ(TmmGetStatusBlock()->spillCapacity[0], 51);
    EXPECT_GE(std::filesystem::file_size(files_->Path(0)), 51u * kTmmPageSize);
}

TEST_F(ReservationTest, FullTableAndRecordSpaceRefuseWithMinus7017)
{
    StartEngine(20000, 0);
    for (uint16_t owner = 1; owner <= 500; ++owner)
        ASSERT_EQ(ReserveTmmImageSpace(owner, ShortRect(0, 0, 1, 1), 8, 129, kReserveFirstPlane, 1, 1), kTmmOk);
    EXPECT_EQ(ReserveTmmImageSpace(501, ShortRect(0, 0, 1, 1), 8, 129, kReserveFirstPlane, 1, 1),
              kStatusReservationTableFull);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, -7017);
    // Serials above 32767 are owners like any other.
    ClearTmmReservation(500);
    ASSERT_EQ(ReserveTmmImageSpace(65535, ShortRect(0, 0, 1, 1), 8, 129, kReserveFirstPlane, 1, 1), kTmmOk);
    EXPECT_NE(FindTmmReservation(65535, kReserveFirstPlane), nullptr);
    ClearTmmReservation(65535);
    EXPECT_EQ(FindTmmReservation(65535, kReserveFirstPlane), nullptr);
}

// The record block's space beside the handle table of the maximum handle
// 2048 (8224 bytes and the page table's first entry).
constexpr uint32_t kRecordSpace = kTmmRecordBlockSize - 8228;

TEST_F(ReservationTest, RecordBytesBeyondTheRecordBlockAreRefused)
{
    StartEngine(200000, 0);
    // Each 12000 x 12000 RGB image without a mask plane has 94 x 94 tiles and
    // an attached page: 26 bytes of record, 2 of entry and 4 of page table
    // for each of the 8837, 53048 bytes. As many as the block holds fit, the
    // next is refused (a 16-bit total would have wrapped and let it pass);
    // a picture at the side limit, its turned copy and its undo version are
    // among those that fit.
    const ShortRect large(0, 0, 12000, 12000);
    const uint16_t fits = static_cast<uint16_t>(kRecordSpace / 53048);
    ASSERT_GE(fits, 3);
    for (uint16_t owner = 1; owner <= fits; ++owner)
        ASSERT_EQ(ReserveTmmImageSpace(owner, large, 24, 7, kReserveFirstPlane, 1, 1), kTmmOk) << owner;
    EXPECT_EQ(FindTmmReservation(1, kReserveFirstPlane)->recordBytes, 53048);
    EXPECT_EQ(ReserveTmmImageSpace(fits + 1, large, 24, 7, kReserveFirstPlane, 1, 1), kStatusReservationTableFull);
    EXPECT_EQ(CountTmmReservations(), fits);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, -7017);
}

// The check refuses only what the record block really cannot hold: 12288 x
// 12288 RGB images with their mask planes (records beyond the entry's 16
// bits) get their planes, and even written to their last tile their page
// table would fit beside their records; the next is refused.
TEST_F(ReservationTest, LargeImagesGetPlanesWhileTheRecordBlockHasRoom)
{
    StartEngine(400000, 0);
    // 96 x 96 tiles, the attached page and 48 x 64 tiles of the mask plane:
    // 26 + 6 x 9217 + 26 + 6 x 3072 bytes each.
    constexpr uint32_t kImageBytes = 26 + 6 * 9217 + 26 + 6 * 3072;
    const int fits = static_cast<int>(kRecordSpace / kImageBytes);
    ASSERT_GE(fits, 3);
    std::vector<ImagePlaneDescriptor> planes;
    for (int owner = 1; owner <= fits; ++owner) {
        planes.push_back(Plane(12288, 12288, 24));
        ASSERT_GT(AllocateImagePixels(&planes.back(), 0, static_cast<uint16_t>(owner)), 0) << owner;
    }
    EXPECT_TRUE(g_boxes.empty());
    const uint32_t pageTableBytes = 4u * static_cast<uint32_t>(fits) * (9217 + 3072);
    EXPECT_GE(TmmGetStatusBlock()->freeBlockBytes, pageTableBytes);
    ImagePlaneDescriptor next = Plane(12288, 12288, 24);
    EXPECT_EQ(AllocateImagePixels(&next, 0, static_cast<uint16_t>(fits + 1)), -1);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes[0].code, -7017);
    for (int owner = 1; owner <= fits; ++owner)
        FreeImagePixels(&planes[static_cast<size_t>(owner) - 1], 0, static_cast<uint16_t>(owner));
}

TEST_F(ReservationTest, PlanesGetTheirPixelsAndGiveThemBackWithTheirVersions)
{
    StartEngine(1000, 0);
    ImagePlaneDescriptor plane = Plane(640, 480, 24);
    const int16_t handle = AllocateImagePixels(&plane, 0, 77);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(plane.tmmImage, handle);
    EXPECT_EQ(plane.planeMask, 135);
    EXPECT_EQ(plane.selection.right, 640);
    EXPECT_EQ(plane.selection.bottom, 480);
    EXPECT_EQ(FindTmmReservation(77, kReserveFirstPlane)->pages, 21);
    const TmmImageRecord* record = TmmGetImageRecord(handle);
    EXPECT_EQ(record->attachedPages, 1);
    EXPECT_EQ(record->Entries()[0], TmmFillEntry(255));

    ImagePlaneDescriptor other = Plane(20, 10, 32, 4);
    ASSERT_GT(AllocateImagePixels(&other, 0, 0), 0);
    EXPECT_EQ(other.number, plane.number + 1);
    EXPECT_EQ(other.planeMask, 143);
    EXPECT_NE(FindTmmReservation(1, kReserveNoSerial), nullptr);
    // 32-bit planes start at 0 with the mask plane at 255.
    uint8_t pixel[5] = {};
    ASSERT_EQ(TmmSelectImage(other.tmmImage), other.tmmImage);
    ASSERT_EQ(TmmGetPixelRect(pixel, 0, 0, 1, 1, 143), kTmmOk);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);

    // Versions on both sides and a group member go with the plane.
    const int16_t newer = TmmCloneImage(handle);
    ASSERT_GT(newer, 0);
    const int16_t partner = TmmCreateImage(10, 10, 0, 0, 8, 0x07);
    ASSERT_EQ(TmmJoinGroup(newer, partner), kTmmOk);
    ImagePlaneDescriptor middle = plane;
    middle.tmmImage = newer;
    EXPECT_EQ(FreeImagePixels(&middle, 0, 77), 1);
    EXPECT_EQ(middle.tmmImage, 0);
    EXPECT_EQ(FindTmmReservation(77, kReserveFirstPlane), nullptr);
    EXPECT_EQ(TmmSelectImage(handle), kTmmInvalidHandle);
    EXPECT_EQ(TmmSelectImage(partner), kTmmInvalidHandle);
    EXPECT_EQ(TmmGetStatusBlock()->usedHandleSlots, 8); // only `other`
    EXPECT_EQ(FreeImagePixels(&other, 0, 0), 1);
    EXPECT_EQ(CountTmmReservations(), 0);
    EXPECT_TRUE(g_boxes.empty());
    ExpectConsistent();
}

TEST_F(ReservationTest, AllocationFailuresAreReported)
{
    StartEngine(100, 0);
    ImagePlaneDescriptor plane = Plane(2000, 2000, 24);
    EXPECT_EQ(AllocateImagePixels(&plane, 0, 5), -1); // too little spill space
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, -7049);
    EXPECT_EQ(plane.tmmImage, 0);

    // Too few image slots left for a second plane.
    g_boxes.clear();
    while (TmmGetStatusBlock()->unusedHandleSlots > 3 * 8)
        ASSERT_GT(TmmCreateImage(1, 1, 0, 0, 8, 0x01), 0);
    ImagePlaneDescriptor small = Plane(4, 4, 8, 1);
    EXPECT_EQ(AllocateImagePixels(&small, 1, 5), -1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].code, kStatusPlaneAllocationFailed);
    EXPECT_EQ(g_boxes[0].detail, -1);
    EXPECT_GT(AllocateImagePixels(&small, 0, 5), 0);

    // When the owner holds every entry, the other text is shown.
    StopTiledMemory();
    StartEngine(20000, 0);
    g_boxes.clear();
    for (uint16_t kind = 100; kind < 600; ++kind)
        ASSERT_EQ(ReserveTmmImageSpace(9, ShortRect(0, 0, 1, 1), 8, 129, kind, 1, 1), kTmmOk);
    ReportImageAllocationFailure(-4, 9);
    ReportImageAllocationFailure(-4, 10);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].code, kStatusPlaneAllocationOwnerFull);
    EXPECT_EQ(g_boxes[1].code, kStatusPlaneAllocationFailed);
}

TEST_F(ReservationTest, ScratchImagesMasksAndPlaneCopies)
{
    StartEngine(1000, 0);
    const int16_t scratch = CreateScratchTmmImage(300, 200, 24, false);
    ASSERT_GT(scratch, 0);
    EXPECT_EQ(TmmGetImageRecord(scratch)->planeBits, 0x07);
    EXPECT_EQ(TmmGetImageRecord(static_cast<int16_t>(scratch + 7)), nullptr);
    EXPECT_EQ(CountTmmReservations(), 0);
    const int16_t bilevel = CreateScratchTmmImage(17, 3, 1, true);
    ASSERT_GT(bilevel, 0);
    EXPECT_EQ(TmmGetImageRecord(bilevel)->depth, 1);
    EXPECT_EQ(TmmGetImageRecord(bilevel)->columns, 3);

    EXPECT_EQ(PlaneIndexFromMask(0x06), 1);
    EXPECT_EQ(PlaneIndexFromMask(0x80), 7);
    EXPECT_EQ(PlaneIndexFromMask(0x30), 4);
    EXPECT_EQ(GetMaskPlaneIndex(), 7);

    ImagePlaneDescriptor source = Plane(100, 80, 24);
    ImagePlaneDescriptor target = Plane(100, 80, 24);
    ASSERT_GT(AllocateImagePixels(&source, 0, 20), 0);
    ASSERT_GT(AllocateImagePixels(&target, 0, 21), 0);
    EXPECT_EQ(MaskPlaneHandle(&source), source.tmmImage + 7);
    EXPECT_EQ(PlaneHandleFromMask(&source, 0x80), source.tmmImage + 7);
    std::vector<uint8_t> pattern(100 * 80 * 3);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i % 251);
    ASSERT_EQ(TmmSelectImage(source.tmmImage), source.tmmImage);
    ASSERT_EQ(TmmPutPixelRect(pattern.data(), 0, 0, 80, 100, 0x07), kTmmOk);
    source.selection = ShortRect(10, 20, 40, 30);
    target.selection = ShortRect(10, 20, 40, 30);
    EXPECT_EQ(FillAndCopyPlane(&target, 0x07, &source, 0x01, 9), kRegionCopyBadMasks);
    ASSERT_EQ(FillAndCopyPlane(&target, 0x07, &source, 0x07, 9), kTmmOk);
    std::vector<uint8_t> copied(pattern.size());
    ASSERT_EQ(TmmSelectImage(target.tmmImage), target.tmmImage);
    ASSERT_EQ(TmmGetPixelRect(copied.data(), 0, 0, 80, 100, 0x07), kTmmOk);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 100; ++x) {
            const size_t at = (static_cast<size_t>(y) * 100 + x) * 3;
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 30;
            ASSERT_EQ(copied[at], inside ? pattern[at] : 9) << x << "," << y; // the filled plane
            ASSERT_EQ(copied[at + 1], inside ? pattern[at + 1] : 255) << x << "," << y;
        }
    }
}

} // namespace
