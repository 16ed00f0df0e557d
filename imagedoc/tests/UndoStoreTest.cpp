// Undo and redo against the real tiled memory: pixels, sizes, changed
// areas, floating planes, text-only steps, owner data, the purge order and
// the fall-backs when versions cannot be had.
//
//   B0 <- B1 <- B2        save, save: B2 current, B1 the step back
//   B0 <- B1 [<- B2]      undo: B1 current, B2 the redo step
//   B0 <- B1 <- B3        a save after the undo: B2 is gone
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imagedoc/ImageDocumentData.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmManager.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// Codes in the order they were reported. SetUp empties the list, so a test can compare it with an
// exact vector and thereby also prove that a failure was reported once.
std::vector<int16_t> g_undoReports;
void UndoRecordReport(int16_t code, int16_t) { g_undoReports.push_back(code); }

// An owner that records what the undo store tells it.
class UndoRecordingOwner : public ImageDocumentData {
public:
    // The three notifications copy the bytes, so a test can still compare them after the call has
    // returned, whatever becomes of the block behind `data`.
    void OnBeforeUndo(const BYTE* data, uint16_t length) override { beforeUndo.assign(data, data + length); }
    void OnAfterRedo(const BYTE* data, uint16_t length) override { afterRedo.assign(data, data + length); }
    void OnVersionPurged(const BYTE* data, uint16_t length) override { purged.assign(data, data + length); }
    void RefreshViewCores() override {}
    ImageWindowRecord* GetImageWindow() override { return nullptr; }
    void UpdateAllViews(LPARAM) override {}
    int ReservedE() override { return 0; }

    // Hands the owner a fresh block of bytes as its undo data. The block holds no terminating
    // zero, so its length has to travel with it. This method neither keeps the pointer nor frees
    // it after SetUndoData.
    void Hold(const std::string& text)
    {
        BYTE* copy = new BYTE[text.size()];
        std::memcpy(copy, text.data(), text.size());
        SetUndoData(copy, static_cast<uint16_t>(text.size()));
    }
    // Reads the held data back by its length. No data and data of length zero both give an empty
    // string, so a test that expects "" accepts either.
    std::string Held() const
    {
        uint16_t length = 0;
        const BYTE* data = GetUndoData(&length);
        return data != nullptr ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
    }

    std::vector<BYTE> beforeUndo, afterRedo, purged;
};

// How many of the next clone calls are to fail. Each failure counts it down, so 2 gives two
// failures and then real clones again.
int g_undoFailClones = 0;
// Stands in for the clone function through SetUndoCloneFunction. A failing call returns the error
// before it reaches the tiled memory, so nothing is allocated that would have to be undone.
int16_t UndoFailingClone(int16_t handle)
{
    if (g_undoFailClones > 0) {
        --g_undoFailClones;
        return kTmmNoFreeSlot;
    }
    return TmmCloneImage(handle);
}

// What the change callback was given: `left` is the text block of the version being left,
// `entered` that of the version being switched to.
struct UndoCallbackCall {
    bool called = false;
    std::string left, entered;
};
UndoCallbackCall g_undoCallback;
// The rectangle the callback answers with. SetUp does not reset it, so a test that installs the
// callback must set it before the first switch.
ShortRect g_undoCallbackArea;
// Both blocks are read as zero-terminated strings, which holds because SetTextBlock stores the
// terminator. A null block is recorded as "(none)" so that it can be told from an empty text.
void UndoRecordingCallback(const BYTE* left, const BYTE* entered, ShortRect* area)
{
    g_undoCallback.called = true;
    g_undoCallback.left = left != nullptr ? std::string(reinterpret_cast<const char*>(left)) : "(none)";
    g_undoCallback.entered = entered != nullptr ? std::string(reinterpret_cast<const char*>(entered)) : "(none)";
    *area = g_undoCallbackArea;
}

// Gives each test its own tiled memory and puts the undo store's global settings back to their
// defaults on both sides, since the hook, the callback, the clone function and the pinned image
// are process-wide and would otherwise leak into the next test.
class UndoStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        // The assertion ends SetUp here when the memory did not start, and the test body is then
        // not run.
        ASSERT_TRUE(memory_->Started());
        g_undoReports.clear();
        SetReportErrorCodeHandler(UndoRecordReport);
        // Connects the two halves of a purge: when the tiled memory releases a version, the undo
        // store hears of it and can pass the version's owner data on.
        TmmSetReleaseHook(NotifyVersionPurged);
        SetUndoChangeCallback(nullptr);
        SetPinnedUndoImage(0);
        SetUndoCloneFunction(nullptr);
        g_undoFailClones = 0;
        g_undoCallback = UndoCallbackCall{};
    }
    // The order matters: images are freed while the tiled memory still exists, and the memory goes
    // before the report handler, so that anything reported during its shutdown still reaches the
    // recorder.
    void TearDown() override
    {
        for (ImageDescriptorRecord* image : images_) {
            if (image->textLayer != nullptr)
                GlobalFree(image->textLayer);
            image->textLayer = nullptr;
            // Owners are locals of the tests. After a failed assertion a test returns before
            // clearing this link itself, and freeing the image must not reach an owner that has
            // already been destroyed.
            image->documentData = nullptr;
            FreeImage(image);
        }
        TmmSetReleaseHook(nullptr);
        SetUndoChangeCallback(nullptr);
        SetUndoCloneFunction(nullptr);
        SetPinnedUndoImage(0);
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }

    // Makes a filled image and registers it for TearDown, so tests never free one themselves. A
    // null result is returned unregistered and the caller has to check for it.
    ImageDescriptorRecord* Image(int depth, int type, int width, int height, uint8_t value)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, value);
        if (image != nullptr)
            images_.push_back(image);
        return image;
    }
    // An RGB floating plane of the given size at `origin`, made the current
    // plane. False when its pixels could not be had.
    static bool Float(ImageDescriptorRecord* image, int width, int height, ShortPoint origin)
    {
        ImagePlaneDescriptor& floating = image->planes[1];
        floating.depth = 24;
        floating.type = kImageTypeRgb;
        floating.width = static_cast<int16_t>(width);
        floating.height = static_cast<int16_t>(height);
        // The origin and the current plane are set after the pixels exist. On failure the image
        // still has its former current plane, though the size, depth and type of planes[1] have
        // been overwritten.
        if (AllocateImagePixels(&floating, 1, image->serial) <= 0)
            return false;
        floating.origin = origin;
        image->currentPlane = 2;
        return true;
    }
    // The bytes of the base plane's channels in a rectangle.
    static std::vector<uint8_t> Pixels(const ImagePlaneDescriptor& plane, const ShortRect& r)
    {
        // Any depth other than 24 or 32 counts as one byte a pixel, which fits grey but not
        // bilevel images. A 300 x 200 RGB rectangle gives 300 * 200 * 3 = 180000 bytes.
        const int channels = plane.depth == 24 ? 3 : (plane.depth == 32 ? 4 : 1);
        std::vector<uint8_t> bytes(static_cast<size_t>(r.right - r.left) * (r.bottom - r.top) * channels);
        // The read works on the selected image, so the selection has to come first. The checks are
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), r.top, r.left, r.bottom - r.top, r.right - r.left,
                                  static_cast<uint8_t>(plane.planeMask & 0x0F)),
                  kTmmOk);
        return bytes;
    }
    // Writes the same value to the channels in the low four bits of the plane mask; for 135 (0x87)
    // these are the bits 0x07, and the selection mask is left alone. An assertion that fails here
    // ends this helper but not the test that called it.
    static void Fill(const ImagePlaneDescriptor& plane, uint8_t value, const ShortRect& r)
    {
        ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
        // The multiplication repeats the byte in all four places: 200 is 0xC8 and becomes
        // 0xC8C8C8C8, so each channel gets the same value whichever byte it is taken from.
        ASSERT_EQ(TmmFillPixelRectForDepth(value * 0x01010101u, r.top, r.left, r.bottom - r.top, r.right - r.left,
                                           static_cast<uint8_t>(plane.planeMask & 0x0F)),
                  kTmmOk);
    }
    // Counts the given version and those older than it by walking the clone sources until there is
    // none. Newer versions are not counted: in B0 <- B1 <- B2 the answer is 3 from B2 but 2 from
    // B1.
    static int ChainLength(int16_t handle)
    {
        int length = 1;
        for (int16_t h = TmmGetCloneSource(handle); h > 0; h = TmmGetCloneSource(h))
            ++length;
        return length;
    }
    // The list is searched with the low three bits of the handle cleared, so the handles of single
    // planes of one image give the same answer.
    static bool Purgeable(int16_t handle) { return TmmListHolds(g_tmm.purgeableHead, static_cast<int16_t>(handle & ~7)); }
    // Compares side by side rather than as a whole, so a failure names each side that is wrong.
    static void ExpectRect(const ShortRect& r, int left, int top, int right, int bottom)
    {
        EXPECT_EQ(r.left, left);
        EXPECT_EQ(r.top, top);
        EXPECT_EQ(r.right, right);
        EXPECT_EQ(r.bottom, bottom);
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::vector<ImageDescriptorRecord*> images_;
};

TEST_F(UndoStoreTest, UndoRestoresPixelsExactlyAndRedoReappliesThem)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 300, 200, 10);
    ASSERT_NE(image, nullptr);
    ImagePlaneDescriptor& base = image->planes[0];
    const ShortRect whole(0, 0, 300, 200);
    const std::vector<uint8_t> before = Pixels(base, whole);
    // The handle is kept because a save moves the live plane to a new handle and leaves the
    // original one with the old version; undo must bring back this very handle.
    const int16_t original = base.tmmImage;

    EXPECT_FALSE(CanUndo(image));
    // The mask 135 is 128 + 7, the three colour channels together with the selection mask.
    ASSERT_EQ(SaveUndoRegion(image, 5222, 135, 1), 0);
    EXPECT_NE(base.tmmImage, original);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
    // A small rectangle away from the corner, so that an area starting at 0, 0 or covering the
    // whole picture would be noticed unless the tiles are really that large.
    const ShortRect changed(150, 140, 170, 150);
    Fill(base, 200, changed);
    const std::vector<uint8_t> after = Pixels(base, whole);

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(base.tmmImage, original);
    EXPECT_EQ(Pixels(base, whole), before);
    EXPECT_FALSE(CanUndo(image));
    EXPECT_TRUE(CanRedo(image));
    // The area is the bounding box of the tiles the change wrote.
    int16_t tileHeight = 0, tileWidth = 0;
    TmmTileGeometryFor(3, &tileHeight, &tileWidth);
    // Dividing and multiplying rounds down to the start of a tile. For the far sides the last
    // changed pixel is rounded, not the exclusive edge, so an edge on a tile border does not take
    // in the next tile. With tiles 64 wide, for example, left is 150 / 64 * 64 = 128 and right is
    // 169 / 64 * 64 + 64 = 192. The sides are then clipped to the picture.
    const int left = changed.left / tileWidth * tileWidth, top = changed.top / tileHeight * tileHeight;
    ExpectRect(area, left, top, std::min(300, (changed.right - 1) / tileWidth * tileWidth + tileWidth),
               std::min(200, (changed.bottom - 1) / tileHeight * tileHeight + tileHeight));

    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Pixels(base, whole), after);
    EXPECT_TRUE(CanUndo(image));
    EXPECT_FALSE(CanRedo(image));
    // Nothing further in either direction answers -1 without a report.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), -1);
    // Covers the whole test: neither the successful switches nor the refused one may have reported
    // a code.
    EXPECT_TRUE(g_undoReports.empty());
}

// The three versions hold 0, 1 and 2 in the corner, so the value found after an undo tells which
// version was reached.
TEST_F(UndoStoreTest, ASaveAfterUndoRemovesTheRedoStep)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 64, 64, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    Fill(image->planes[0], 1, ShortRect(0, 0, 8, 8));
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    Fill(image->planes[0], 2, ShortRect(0, 0, 8, 8));
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    ASSERT_TRUE(CanRedo(image));
    // Saves from the middle of the chain, with the version holding 2 still ahead as the redo step.
    ASSERT_EQ(SaveUndoWholeImage(image, 0, 129, 1), 0);
    EXPECT_FALSE(CanRedo(image));
    // The first version, the one stepped back to and the new one make three.
    EXPECT_EQ(ChainLength(image->planes[0].tmmImage), 3);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    // The value 1 shows that the new version was attached to the one that was current at the save,
    // not to the removed one (2) or the first one (0).
    EXPECT_EQ(Pixels(image->planes[0], ShortRect(0, 0, 1, 1))[0], 1);
}

TEST_F(UndoStoreTest, ASizeChangeUndoesToTheOldSizeAndRedoesToTheNew)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 120, 80, 30);
    ASSERT_NE(image, nullptr);
    const int16_t oldImage = image->planes[0].tmmImage;
    // The new size is described in a separate descriptor. The save fills in its pixel handle and
    // row length, while the image goes on using the old plane until the descriptor is assigned to
    // it.
    ImagePlaneDescriptor resized;
    resized.Assign(image->planes[0]);
    resized.depth = 8;
    resized.type = kImageTypeGrey;
    resized.width = 60;
    resized.height = 90;
    ASSERT_EQ(SaveUndoForNewSize(image, &resized), 0);
    EXPECT_EQ(resized.rowBytes, 60);
    // Although size and depth differ, the new plane is linked to the old one as a clone, and this
    // link is what undo follows.
    EXPECT_EQ(TmmGetCloneSource(resized.tmmImage), oldImage);
    // A new plane is wholly selected.
    uint8_t maskByte = 0;
    // Row and column are zero-based with the row first, so 89, 59 is the last pixel of the 60 x 90
    // mask.
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&resized)), 0);
    ASSERT_EQ(TmmGetPlaneRect(&maskByte, 89, 59, 1, 1), kTmmOk);
    EXPECT_EQ(maskByte, 255);
    // The operation fills the new plane and makes it the image's.
    image->planes[0] = resized;
    // The image record repeats the size, depth and type of its base plane. Both have to be changed
    // together, since a redo is expected to bring back the two in agreement.
    image->width = 60;
    image->height = 90;
    image->depth = 8;
    image->type = kImageTypeGrey;

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->planes[0].tmmImage, oldImage);
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(image->planes[0].height, 80);
    // With different sizes there are no tiles to compare, so the area is the whole picture of the
    // version entered: 120 x 80 on undo, 60 x 90 on redo.
    ExpectRect(area, 0, 0, 120, 80);
    EXPECT_EQ(Pixels(image->planes[0], ShortRect(0, 0, 1, 1))[0], 30);

    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(image->planes[0].tmmImage, resized.tmmImage);
    EXPECT_EQ(image->width, 60);
    EXPECT_EQ(image->planes[0].depth, 8);
    ExpectRect(area, 0, 0, 60, 90);
}

// The limits are exclusive: 12287 passes and 12288 fails for 24 bits, and 8 bits fail at 12288
// too, while a 1-bit picture may reach 32766. Both sides are tried for 24 bits because either
// alone is enough to refuse the size.
TEST_F(UndoStoreTest, NewSizeLimitsDependOnTheDepth)
{
    struct Case {
        int depth;
        int width, height;
        int16_t result;
    };
    const Case cases[] = {
        {24, 12288, 4, -1}, {24, 4, 12288, -1}, {24, 12287, 4, 0}, {1, 32766, 4, 0}, {1, 32767, 4, -1}, {8, 12288, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, " << c.width << " x " << c.height);
        ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 16, 16, 0);
        ASSERT_NE(image, nullptr);
        const int16_t before = image->planes[0].tmmImage;
        // Cleared for each case, since the cases run within one test and a report from an earlier
        // one would spoil the comparison.
        g_undoReports.clear();
        ImagePlaneDescriptor plane;
        plane.depth = static_cast<int16_t>(c.depth);
        plane.type = c.depth == 24 ? kImageTypeRgb : (c.depth == 1 ? kImageTypeBitmap : kImageTypeGrey);
        plane.width = static_cast<int16_t>(c.width);
        plane.height = static_cast<int16_t>(c.height);
        EXPECT_EQ(SaveUndoForNewSize(image, &plane), c.result);
        if (c.result < 0) {
            // A refused size is reported once and leaves no trace: no undo step, and the old plane
            // still in place.
            EXPECT_EQ(g_undoReports, std::vector<int16_t>{kStatusImageSideTooLarge});
            EXPECT_FALSE(CanUndo(image));
            EXPECT_EQ(image->planes[0].tmmImage, before);
        } else {
            EXPECT_TRUE(g_undoReports.empty());
            // Rows are rounded up to whole bytes: 1 * 32766 bits is 4095.75 bytes and gives 4096,
            // while 24 * 12287 bits is exactly 36861 bytes.
            EXPECT_EQ(plane.rowBytes, (c.depth * c.width + 7) / 8);
            EXPECT_EQ(TmmGetCloneSource(plane.tmmImage), before);
        }
    }
}

// The tiled memory counts the columns of a bilevel image in bytes, eight pixels each, so the undo
// area has to be multiplied by 8. Without that the area would lie far to the left of the change.
TEST_F(UndoStoreTest, BilevelAreasCountPixelsNotBytes)
{
    ImageDescriptorRecord* image = Image(1, kImageTypeBitmap, 1600, 40, 255);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    const uint8_t black = 0;
    // Row 10, column 1500. The column is given in pixels here, unlike the tile width and column
    // count in the image record.
    ASSERT_EQ(TmmPutPlaneRect(&black, 10, 1500, 1, 1), kTmmOk);
    const TmmImageRecord* record = TmmGetImageRecord(image->planes[0].tmmImage);
    ASSERT_NE(record, nullptr);
    const int tileBytes = record->tileWidth;
    // 1500 / 8 gives byte 187 of the 200 bytes in a row of 1600 pixels. The tile borders are
    // worked out in bytes and turned into pixels at the comparison.
    const int byteColumn = 1500 / 8;
    const int left = byteColumn / tileBytes * tileBytes;
    const int right = std::min<int>(record->columns, left + tileBytes);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(area.left, left * 8);
    EXPECT_EQ(area.right, right * 8);
    EXPECT_EQ(area.top, 0);
}

TEST_F(UndoStoreTest, AMaskOnlyChangeGivesTheMaskPlanesTiles)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 600, 600, 10);
    ASSERT_NE(image, nullptr);
    // Bit 128 alone selects the mask plane, so the save announces a change of the selection and
    // none of the colour channels.
    ASSERT_EQ(SaveUndoRegion(image, 0, 128, 1), 0);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_EQ(TmmFillPlaneRect(0, 500, 500, 1, 1), kTmmOk);
    // The mask has a tile size of its own, so the expected area is computed from its record and
    // not from the geometry used for the RGB channels.
    const TmmImageRecord* mask = TmmGetImageRecord(MaskPlaneHandle(&image->planes[0]));
    ASSERT_NE(mask, nullptr);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(area.left, 500 / mask->tileWidth * mask->tileWidth);
    EXPECT_EQ(area.top, 500 / mask->tileHeight * mask->tileHeight);
    // Guards against the fallback of returning the whole picture, which would also contain the
    // changed pixel.
    EXPECT_LT(area.right - area.left, 600);
}

TEST_F(UndoStoreTest, AFloatingPlaneGivesItsExtentAtBothPositions)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 200, 200, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(Float(image, 30, 20, ShortPoint{10, 15}));
    ImagePlaneDescriptor& floating = image->planes[1];
    const int16_t floatBefore = floating.tmmImage;

    // One save makes a new version of both planes, so the floating plane can be stepped back
    // together with the base plane.
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    EXPECT_NE(floating.tmmImage, floatBefore);
    EXPECT_EQ(TmmGetCloneSource(floating.tmmImage), floatBefore);
    // Moving the floating plane changes no pixel of the base plane.
    floating.origin = ShortPoint{100, 120};
    ShortRect area;
    // The origin belongs to the saved state and returns with it. The plane covers 10, 15 to 40, 35
    // before the move and 100, 120 to 130, 140 after it; the area is the box around both, so the
    // place left behind is redrawn too.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(floating.tmmImage, floatBefore);
    EXPECT_EQ(floating.origin.x, 10);
    ExpectRect(area, 10, 15, 130, 140);

    // The two versions of one step are purged together.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    // The planes of one step are linked as a group, and the link holds the handle with its low
    // three bits cleared.
    EXPECT_EQ(TmmGetGroupNext(image->planes[0].tmmImage), floating.tmmImage & ~7);
}

// A step that changed the picture away from the floating plane (a command
// run on the picture while a selection floats) redraws those pixels too,
// both ways.
TEST_F(UndoStoreTest, PictureChangedUnderAFloatingPlaneIsRedrawnWithIt)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 400, 300, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(Float(image, 30, 20, ShortPoint{10, 15}));
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    const ShortRect changed(300, 200, 340, 260);
    Fill(image->planes[0], 77, changed);
    // The order of the modes matters: the save leaves one step back, and the redo exists only
    // after the undo has been made.
    for (int16_t mode : {kUndoToOlder, kRedoToNewer}) {
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, mode), 0) << mode;
        EXPECT_EQ(Pixels(image->planes[0], changed),
                  std::vector<uint8_t>(40 * 60 * 3, mode == kUndoToOlder ? 0 : 77))
            << mode;
        // A rectangle lies inside the area if joining it to the area changes nothing. This checks
        // that both places are covered without fixing the exact tile borders. The floating plane
        // did not move, so it has one extent, 10, 15 to 40, 35.
        for (const ShortRect& shown : {changed, ShortRect(10, 15, 40, 35)}) {
            ShortRect both = area;
            both.UnionWith(shown);
            EXPECT_TRUE(both.Equals(area)) << mode << ": " << area.left << ", " << area.top << ", " << area.right
                                           << ", " << area.bottom;
        }
    }
}

// Gives the picture a text-object block holding `text` (none for null).
void SetTextBlock(ImageDescriptorRecord* image, const char* text)
{
    if (image->textLayer != nullptr)
        GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;
    if (text == nullptr)
        return;
    // The size includes the terminating zero, which the recording callback needs: "first" takes 6
    // bytes. A moveable block is a handle and not an address, hence the lock around the copy.
    image->textLayer = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
    std::memcpy(GlobalLock(image->textLayer), text, std::strlen(text) + 1);
    GlobalUnlock(image->textLayer);
    image->textLayerSize = static_cast<uint16_t>(std::strlen(text) + 1);
}

TEST_F(UndoStoreTest, ATextOnlyStepAsksTheCallbackAndOtherwiseRedrawsAll)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 90, 70, 0);
    ASSERT_NE(image, nullptr);
    auto setText = [image](const char* text) { SetTextBlock(image, text); };
    setText("first");
    // Saves without naming any channels, as the step to come changes the text and no pixels.
    ASSERT_EQ(SaveUndoSnapshot(image), 0);
    setText("second text");

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    // No callback: the whole image.
    ExpectRect(area, 0, 0, 90, 70);
    ASSERT_NE(image->textLayer, nullptr);
    // The live block was freed when the second text was set, so reading "first" proves that the
    // saved version had a block of its own.
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(image->textLayer)), "first");
    GlobalUnlock(image->textLayer);
    EXPECT_EQ(image->textLayerSize, 6);

    SetUndoChangeCallback(UndoRecordingCallback);
    g_undoCallbackArea = ShortRect(3, 4, 50, 60);
    // Going forward, the version left is the older one, so "first" is passed as left and "second
    // text" as entered.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_TRUE(g_undoCallback.called);
    EXPECT_EQ(g_undoCallback.left, "first");
    EXPECT_EQ(g_undoCallback.entered, "second text");
    ExpectRect(area, 3, 4, 50, 60);

    // A callback that finds nothing leaves the whole image.
    g_undoCallbackArea = ShortRect();
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    ExpectRect(area, 0, 0, 90, 70);

    // A pixel change is the pixels' area: the callback is not asked.
    g_undoCallback = UndoCallbackCall{};
    // This save is made after an undo and therefore drops the step with the second text. Both
    // versions now hold the same text, which leaves the pixel as the one difference.
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    Fill(image->planes[0], 9, ShortRect(0, 0, 1, 1));
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_FALSE(g_undoCallback.called);
}

// Text rendered into the picture changes pixels and text objects in one
// step: the objects' area is redrawn with the tiles, so that the handles
// drawn around an object outside those tiles go too.
TEST_F(UndoStoreTest, AStepOfPixelsAndTextObjectsRedrawsBothAreas)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 600, 400, 0);
    ASSERT_NE(image, nullptr);
    auto setText = [image](const char* text) { SetTextBlock(image, text); };
    setText("object");
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    Fill(image->planes[0], 9, ShortRect(0, 0, 2, 2));
    // Removes the objects after the save, so the older version has a text block and the current
    // one has none; the callback is to receive null for that side.
    setText(nullptr);

    SetUndoChangeCallback(UndoRecordingCallback);
    // Reaches past the right edge of the 600 pixel wide picture on purpose: the area must be cut
    // to 600, while its bottom of 390 lies inside the 400 rows and stays.
    g_undoCallbackArea = ShortRect(500, 300, 640, 390);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_TRUE(g_undoCallback.called);
    EXPECT_EQ(g_undoCallback.left, "(none)");
    EXPECT_EQ(g_undoCallback.entered, "object");
    // The tiles of the pixel change and the objects' area within the picture.
    EXPECT_EQ(area.left, 0);
    EXPECT_EQ(area.top, 0);
    EXPECT_EQ(area.right, 600);
    EXPECT_EQ(area.bottom, 390);

    g_undoCallback = UndoCallbackCall{};
    // The redo swaps the two texts but must redraw the same area, since the handles to be removed
    // or drawn are in the same place.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_TRUE(g_undoCallback.called);
    EXPECT_EQ(g_undoCallback.left, "object");
    EXPECT_EQ(g_undoCallback.entered, "(none)");
    EXPECT_EQ(area.right, 600);
    EXPECT_EQ(area.bottom, 390);
}

// Text stored while a floating selection lies over the picture: the step
// changes no pixel, and the floating selection's extent alone would leave
// the object (or its old place) on the screen after undo and redo.
TEST_F(UndoStoreTest, TextObjectsChangedOverAFloatingPlaneAreRedrawnWithIt)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 300, 200, 0);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(Float(image, 30, 20, ShortPoint{200, 150}));
    ImagePlaneDescriptor& floating = image->planes[1];
    SetUndoChangeCallback(UndoRecordingCallback);
    g_undoCallbackArea = ShortRect(10, 12, 120, 60);

    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    SetTextBlock(image, "typed");
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_TRUE(g_undoCallback.called);
    EXPECT_EQ(g_undoCallback.left, "typed");
    EXPECT_EQ(g_undoCallback.entered, "(none)");
    // The floating selection's extent and the text's area.
    ExpectRect(area, 10, 12, 230, 170);

    // Forgets the undo's call, so that `called` below can stem from the redo alone.
    g_undoCallback = UndoCallbackCall{};
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_TRUE(g_undoCallback.called);
    EXPECT_EQ(g_undoCallback.entered, "typed");
    ExpectRect(area, 10, 12, 230, 170);

    // A move of the floating selection alone asks nothing of the text.
    g_undoCallback = UndoCallbackCall{};
    // Both versions of this step hold "typed", so there is no text difference to ask about. The
    // area joins 200, 150 to 230, 170 with 100, 100 to 130, 120.
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    floating.origin = ShortPoint{100, 100};
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_FALSE(g_undoCallback.called);
    ExpectRect(area, 100, 100, 230, 170);
}

// Undo restores the picture's state, here the changed flag, but must not bring back the journal,
// outline and use count of the time of the save: they describe the live image and may have been
// replaced since.
TEST_F(UndoStoreTest, TheRecordComesBackWithTheLinksOfTheLiveImage)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 32, 32, 0);
    ASSERT_NE(image, nullptr);
    image->changed = 0;
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    image->changed = 1;
    // The two locals serve merely as distinct addresses to recognise; neither is a real journal or
    // outline.
    int journal = 0, outline = 0;
    image->journal = &journal;
    image->outline = reinterpret_cast<HGLOBAL>(&outline);
    image->useCount = 3;
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(image->journal, &journal);
    EXPECT_EQ(image->outline, reinterpret_cast<HGLOBAL>(&outline));
    EXPECT_EQ(image->useCount, 3);
    image->journal = nullptr;
    image->outline = nullptr;
}

TEST_F(UndoStoreTest, OwnerDataTravelsWithTheVersions)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 32, 32, 0);
    ASSERT_NE(image, nullptr);
    UndoRecordingOwner owner;
    image->documentData = &owner;
    owner.Hold("one");
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    // The save moves the data from the owner to the version being left behind, so the owner starts
    // the new version empty-handed.
    EXPECT_EQ(owner.Held(), "");
    owner.Hold("two");

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    // On undo the owner is told of the data of the step being undone ("two") and afterwards holds
    // that of the version entered ("one"). On redo both the notice and the held data are "two".
    EXPECT_EQ(std::string(owner.beforeUndo.begin(), owner.beforeUndo.end()), "two");
    EXPECT_EQ(owner.Held(), "one");
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(owner.Held(), "two");
    EXPECT_EQ(std::string(owner.afterRedo.begin(), owner.afterRedo.end()), "two");
    image->documentData = nullptr;
}

TEST_F(UndoStoreTest, APurgedVersionHandsItsOwnerDataToTheOwner)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 32, 32, 0);
    ASSERT_NE(image, nullptr);
    // Held by a pointer so that the owner can be destroyed in the middle of the test.
    auto owner = std::make_unique<UndoRecordingOwner>();
    image->documentData = owner.get();
    owner->Hold("oldest");
    const int16_t oldest = image->planes[0].tmmImage;
    // Three saves give four versions. The first then lies beyond the current one and its step
    // back, which makes it purgeable, and the owner's data went with it at the first save.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
        Fill(image->planes[0], static_cast<uint8_t>(i + 1), ShortRect(0, 0, 4, 4));
    }
    ASSERT_TRUE(Purgeable(oldest));
    // The tiled memory judges the release by the current image's first
    // attached page: one of a version of its own.
    ASSERT_GE(TmmSelectImage(TmmGetCloneSource(TmmGetCloneSource(image->planes[0].tmmImage))), 0);
    ASSERT_EQ(PurgeOldestGroup(), 1);
    EXPECT_EQ(std::string(owner->purged.begin(), owner->purged.end()), "oldest");
    // The handle of the purged version can no longer be selected, and the chain has shrunk from
    // four versions to three.
    EXPECT_LT(TmmSelectImage(oldest), 0);
    EXPECT_EQ(ChainLength(image->planes[0].tmmImage), 3);

    // Once the owner is gone, a purge tells nobody.
    image->documentData = nullptr;
    UndoRecordingOwner* gone = owner.get();
    ImageDescriptorRecord* second = Image(8, kImageTypeGrey, 32, 32, 0);
    second->documentData = gone;
    gone->Hold("orphan");
    const int16_t orphan = second->planes[0].tmmImage;
    ASSERT_EQ(SaveUndoRegion(second, 0, 129, 1), 0);
    // The link must be cut before the owner is destroyed: the saved version still carries data,
    // and the image's owner link is how a purge finds whom to tell.
    second->documentData = nullptr;
    owner.reset();
    // Calls the notification directly instead of forcing a purge. There is nothing to compare; the
    // test passes if the call does not touch the destroyed owner.
    NotifyVersionPurged(orphan);
}

TEST_F(UndoStoreTest, ThePinnedImageNeverBecomesPurgeable)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 32, 32, 0);
    ASSERT_NE(image, nullptr);
    const int16_t first = image->planes[0].tmmImage;
    SetPinnedUndoImage(first);
    ShortRect area;
    // After three saves the chain has four versions. The last two are protected as current and
    // step back, so of the remaining two the second may go and the first stays because it is
    // pinned.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    EXPECT_FALSE(Purgeable(first));
    const int16_t second = TmmGetClone(first);
    EXPECT_TRUE(Purgeable(second));
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    // Now the second version is current and the first one step back.
    EXPECT_EQ(image->planes[0].tmmImage, second);
    EXPECT_FALSE(Purgeable(second));
    // The third version becomes current and the second the step back, which leaves the first
    // protected by the pin alone.
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_FALSE(Purgeable(first));
    // The current image and the step back stay; the rest may go.
    const int16_t current = image->planes[0].tmmImage;
    EXPECT_FALSE(Purgeable(current));
    EXPECT_FALSE(Purgeable(TmmGetCloneSource(current)));
    SetPinnedUndoImage(0);
}

TEST_F(UndoStoreTest, CloneFailuresDropTheOldestStepsOneByOne)
{
    ImageDescriptorRecord* image = Image(8, kImageTypeGrey, 32, 32, 0);
    ASSERT_NE(image, nullptr);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    // Four saves and the original state.
    ASSERT_EQ(ChainLength(image->planes[0].tmmImage), 5);
    SetUndoCloneFunction(UndoFailingClone);

    g_undoFailClones = 2;
    // Each failed clone costs the oldest version and is tried again: 5 - 2 + 1 = 4. The save still
    // counts as successful, so nothing is reported.
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    // Two dropped, one added.
    EXPECT_EQ(ChainLength(image->planes[0].tmmImage), 4);
    EXPECT_TRUE(g_undoReports.empty());

    // With nothing left to drop the save fails and the image keeps its state.
    g_undoFailClones = 1000;
    const int16_t before = image->planes[0].tmmImage;
    EXPECT_EQ(SaveUndoRegion(image, 0, 129, 1), -1);
    EXPECT_EQ(g_undoReports, std::vector<int16_t>{kStatusOutOfMemory});
    EXPECT_EQ(image->planes[0].tmmImage, before);
    // The older versions were given up in the attempts and are not restored; the current image
    // alone remains.
    EXPECT_EQ(ChainLength(image->planes[0].tmmImage), 1);
    EXPECT_FALSE(CanRedo(image));
}

TEST_F(UndoStoreTest, AFailedFloatingCloneLeavesTheImageAsItWas)
{
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 100, 100, 0);
    ASSERT_NE(image, nullptr);
    UndoRecordingOwner owner;
    image->documentData = &owner;
    owner.Hold("kept");
    ASSERT_TRUE(Float(image, 10, 10, ShortPoint{}));
    ImagePlaneDescriptor& floating = image->planes[1];
    const int16_t base = image->planes[0].tmmImage, floatImage = floating.tmmImage;
    // The base plane's clone goes through, the floating plane's fails.
    SetUndoCloneFunction([](int16_t handle) -> int16_t {
        // Odd calls clone and even calls fail: the first call serves the base plane, the second
        // the floating plane. The counter is static because a lambda without captures is needed
        // for a plain function pointer.
        static int calls = 0;
        return ++calls % 2 == 0 ? kTmmNoFreeSlot : TmmCloneImage(handle);
    });
    EXPECT_EQ(SaveUndoRegion(image, 0, 135, 1), -1);
    EXPECT_EQ(image->planes[0].tmmImage, base);
    EXPECT_EQ(floating.tmmImage, floatImage);
    // The clone already made for the base plane has been released again. Left in place, it would
    // look like a newer version of the image.
    EXPECT_EQ(TmmGetClone(base), 0);
    // The save must not take the owner's data for good before both clones have succeeded.
    EXPECT_EQ(owner.Held(), "kept");
    image->documentData = nullptr;
}

} // namespace

namespace {

// How a run leaves the version it saved, for the comparison with the one
// before it.
enum class UndoRunWrites { Nothing, SameValues, OneSample, OneMaskSample };

} // namespace

// A run that saved a version and wrote back what was there (an identity
// table, a dialog's OK with nothing moved) left the same pixels; one sample
// of a channel or of the selection mask that differs is a change.
TEST_F(UndoStoreTest, AVersionWrittenWithTheSameValuesHoldsTheSamePixelsAsTheOneBefore)
{
    struct Case {
        const char* name;
        int depth, type;
        UndoRunWrites writes;
        bool same;
    };
    const Case cases[] = {
        {"RGB, nothing written", 24, kImageTypeRgb, UndoRunWrites::Nothing, true},
        {"RGB, the same values", 24, kImageTypeRgb, UndoRunWrites::SameValues, true},
        {"RGB, one sample", 24, kImageTypeRgb, UndoRunWrites::OneSample, false},
        {"RGB, one mask sample", 24, kImageTypeRgb, UndoRunWrites::OneMaskSample, false},
        {"grey, the same values", 8, kImageTypeGrey, UndoRunWrites::SameValues, true},
        {"grey, one sample", 8, kImageTypeGrey, UndoRunWrites::OneSample, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = Image(c.depth, c.type, 300, 200, 10);
        ASSERT_NE(image, nullptr);
        ImagePlaneDescriptor& base = image->planes[0];
        // Pages of their own in the version before, as a picture read from
        // a file has.
        Fill(base, 10, ShortRect(0, 0, 300, 200));
        const int16_t before = base.tmmImage;
        // The plane's own mask is passed, so the same line serves the RGB and the grey cases.
        ASSERT_EQ(SaveUndoRegion(image, 0, static_cast<uint8_t>(base.planeMask), 1), 0);
        switch (c.writes) {
        case UndoRunWrites::Nothing: break;
        case UndoRunWrites::SameValues: Fill(base, 10, ShortRect(0, 0, 300, 200)); break;
        // The very last pixel of the picture, so a comparison that stopped short of the final row,
        // column or tile would wrongly answer "same".
        case UndoRunWrites::OneSample: Fill(base, 11, ShortRect(299, 199, 300, 200)); break;
        case UndoRunWrites::OneMaskSample:
            // The mask is a plane with its own handle and has to be selected before the write;
            // Fill would not reach it.
            ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
            ASSERT_EQ(TmmFillPlaneRectForDepth(0, 150, 150, 1, 1), kTmmOk);
            break;
        }
        EXPECT_EQ(SamePixelsAsOlderVersion(image, before), c.same);
        // Across two versions: a further one that writes nothing keeps the
        // answer.
        ASSERT_EQ(SaveUndoRegion(image, 0, static_cast<uint8_t>(base.planeMask), 1), 0);
        // The middle version may differ from both ends of the comparison, so the answer has to
        // come from the whole way back to `before`, not from the last step.
        EXPECT_EQ(SamePixelsAsOlderVersion(image, before), c.same);
        // Nothing to compare with itself, nor while a newer version exists.
        EXPECT_FALSE(SamePixelsAsOlderVersion(image, base.tmmImage));
        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        // The undo makes the further version a redo step. The answer is false even in the cases
        // where the pixels are the same.
        EXPECT_FALSE(SamePixelsAsOlderVersion(image, before));
    }
    // A picture that never took a fill of its own: its first version's
    // tiles are fills, rewritten as pages of the same value.
    ImageDescriptorRecord* image = Image(24, kImageTypeRgb, 300, 200, 10);
    ASSERT_NE(image, nullptr);
    const int16_t before = image->planes[0].tmmImage;
    ASSERT_EQ(SaveUndoRegion(image, 0, 135, 1), 0);
    // Writes the value the picture already has, so the tiles are stored differently on the two
    // sides while the samples are equal. The comparison must go by the samples.
    Fill(image->planes[0], 10, ShortRect(0, 0, 300, 200));
    EXPECT_TRUE(SamePixelsAsOlderVersion(image, before));
}
