/*
 * Holds the scratch mask in which a selection region is built and merges it into the image's own
 * mask. SetUpSelectionWork creates an 8-bit work image as large as the plane and points the
 * caller's descriptor at it. Rows are then read and marked as written through a cached band,
 * SeedFillSpans can fill them through its row callbacks, CombineWorkMask merges the work rectangle
 * and EndSelectionWork finishes. The state is shared, so one work is set up at a time. Written
 * rows reach the work image only when the band is flushed, which must happen before that image is
 * read directly.
 */
#include "tools/SelectionWorkMask.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/SelectionEngineState.h"
#include "services/Status.h"

namespace {

// The one work record of the engine state; the functions below fetch it anew instead of being
// handed it.
SelectionWorkState& Work() { return GetSelectionEngineState().work; }

// The planes of the pixel view for the low four bits of a channel code.
// A four-channel picture shown as its fourth (black) channel is judged by
// that channel, as the other single channels are; the mask alone would
// make the wand and the colour commands take every pixel of one mask value.
uint8_t ViewPlanes(uint16_t code, int depth)
{
    // Bit 0x80 is set in every result and the low bits add the colour channels. The number of bits
    // set is the number of bytes per pixel that SetUpSelectionWork asks for, so a new case changes
    // the row size too.
    switch (code & 0x0F) {
    case 1: case 2: case 4: return static_cast<uint8_t>(0x80 | (code & 0x0F));
    case 8: return depth == 32 ? 0x88 : 0x80;
    case 7: return 0x87;
    case 15: return 0x8F;
    default: return 0x80;
    }
}

ShortRect CutToPlane(const ShortRect& r, const ImagePlaneDescriptor& plane)
{
    ShortRect cut(std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0), std::min(r.right, plane.width),
                  std::min(r.bottom, plane.height));
    // A rectangle beyond the plane would get a negative size: 120 to 150 on a plane 100 wide
    // becomes 120 to 100. Moving the right edge back to 120 makes it plainly empty.
    if (cut.right < cut.left)
        cut.right = cut.left;
    if (cut.bottom < cut.top)
        cut.bottom = cut.top;
    return cut;
}

// Rows of the work mask are read and written a band at a time, of about
// 64 KB.
int BandCapacity(int width, int height) { return std::clamp(65536 / (width + 2), 1, height); }

// The band goes back to the work mask when a row of it was written.
bool FlushWorkBand()
{
    // Does nothing, and reports success, when no work is set up, no band is loaded or no row of it
    // was written.
    SelectionWorkState& work = Work();
    if (!work.setUp || work.bandTop < 0 || !work.bandDirty)
        return true;
    // Cleared before the transfer, so a band whose write fails is not sent again by a later flush.
    work.bandDirty = false;
    const int width = work.work.width;
    // A band row is width + 2 bytes long, with a spare byte at each end, while the work image
    // takes packed rows. The scratch buffer holds the rows without the spare bytes.
    for (int i = 0; i < work.bandRows; ++i)
        std::memcpy(work.bandScratch + static_cast<size_t>(i) * width,
                    work.band + static_cast<size_t>(i) * (width + 2) + 1, static_cast<size_t>(width));
    return TmmSelectImage(work.workImage) >= 0 &&
           TmmPutPlaneRect(work.bandScratch, work.bandTop, 0, work.bandRows, width) >= 0;
}

bool LoadWorkBand(int row)
{
    SelectionWorkState& work = Work();
    const int width = work.work.width;
    // Bands start at multiples of the capacity. For a width of 1000 the capacity is 65536 / 1002 =
    // 65 rows, so row 200 lies in the band that starts at 200 / 65 * 65 = 195. In a mask 220 rows
    // high that last band holds 25 rows.
    const int top = row / work.bandCapacity * work.bandCapacity;
    const int rows = std::min(work.bandCapacity, work.work.height - top);
    // No band counts as loaded until the read has succeeded, so that a failure cannot leave old
    // rows standing for the new ones.
    work.bandTop = -1;
    if (TmmSelectImage(work.workImage) < 0 || TmmGetPlaneRect(work.bandScratch, top, 0, rows, width) < 0)
        return false;
    for (int i = 0; i < rows; ++i)
        std::memcpy(work.band + static_cast<size_t>(i) * (width + 2) + 1,
                    work.bandScratch + static_cast<size_t>(i) * width, static_cast<size_t>(width));
    work.bandTop = top;
    work.bandRows = rows;
    return true;
}

// A stack of fill segments that grows as the area needs.
struct FillSegment {
    // The row and span a run was found in, and the direction (1 or -1) of the row to scan next:
    // row + direction.
    int32_t row, left, right, direction;
};

// Owns its block and frees it when the fill returns by whatever path. Reserve must succeed before
// the first Push, because doubling a capacity of 0 would give no room.
class SegmentStack {
public:
    ~SegmentStack() { std::free(data_); }
    bool Reserve(size_t capacity)
    {
        // When realloc fails the old block stays valid and is still held in data_, so the
        // destructor can free it.
        auto* grown = static_cast<FillSegment*>(std::realloc(data_, capacity * sizeof(FillSegment)));
        if (grown == nullptr)
            return false;
        data_ = grown;
        capacity_ = capacity;
        return true;
    }
    bool Push(const FillSegment& s)
    {
        if (count_ == capacity_ && !Reserve(capacity_ * 2))
            return false;
        data_[count_++] = s;
        peak_ = std::max(peak_, count_);
        return true;
    }
    bool Pop(FillSegment* s)
    {
        if (count_ == 0)
            return false;
        *s = data_[--count_];
        return true;
    }

    size_t Peak() const { return peak_; }

private:
    FillSegment* data_ = nullptr;
    size_t peak_ = 0;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

// Segments the span fill starts with; the stack doubles beyond.
constexpr size_t kFirstSegments = 1000;

} // namespace

// ---- Set-up and end ------------------------------------------------------------

int16_t SetUpSelectionWork(ImagePlaneDescriptor* plane, uint16_t channelCode, uint8_t fill)
{
    SelectionWorkState& work = Work();
    // A call while work is already set up succeeds without effect: the plane is not redirected,
    // and the channel code and fill value are not used.
    if (work.setUp)
        return 0;
    if (plane == nullptr || plane->width <= 0 || plane->height <= 0)
        return kStatusOutOfMemory;
    work.setUp = true;
    // The caller's descriptor is kept because it is overwritten at the end; the merge needs its
    // mask, and the pixel reads its size.
    work.base = *plane;
    work.workRect = CutToPlane(plane->selection, *plane);
    work.channelCode = static_cast<uint16_t>(channelCode & 0x0F);
    const int width = plane->width, height = plane->height;

    const int16_t image = CreateScratchTmmImage(plane->width, plane->height, 8, false);
    // From here on, each failure goes through ReleaseSelectionWorkState, so that a half-finished
    // set-up does not count as a running one.
    if (image <= 0) {
        ReleaseSelectionWorkState();
        return kStatusOutOfMemory;
    }
    work.workImage = image;
    if (TmmSelectImage(image) < 0 || TmmFillPlaneRect(fill, 0, 0, height, width) < 0) {
        ReleaseSelectionWorkState();
        return kStatusOutOfMemory;
    }
    work.bandCapacity = BandCapacity(width, height);
    // Allocated zeroed, and loading a band does not touch the two spare bytes of a row, so they
    // stay 0 unless a user of the row writes them.
    work.band = new (std::nothrow) uint8_t[static_cast<size_t>(work.bandCapacity) * (width + 2)]();
    work.bandScratch = new (std::nothrow) uint8_t[static_cast<size_t>(work.bandCapacity) * width];
    work.rowDone = new (std::nothrow) uint8_t[static_cast<size_t>(height) + 2]();
    work.rowDoneCount = height + 2;
    const uint8_t planes = ViewPlanes(channelCode, plane->depth);
    // One byte for each plane asked for: 0x87 has four bits set, so a pixel row holds 4 * width
    // bytes.
    work.pixelBytes = std::popcount(static_cast<unsigned>(planes));
    work.imageRows = OpenTmmRegionBuffer(plane->tmmImage, static_cast<uint32_t>(width) * work.pixelBytes,
                                         RegionLayoutForDepth(plane->depth));
    if (work.band == nullptr || work.bandScratch == nullptr || work.rowDone == nullptr || work.imageRows == nullptr) {
        ReleaseSelectionWorkState();
        return kStatusOutOfMemory;
    }
    work.imageRows->requestedPlanes = planes;

    // The work descriptor keeps the plane's size and selection but names the 8-bit scratch image.
    // It is handed to the caller only now, so a failed call leaves the caller's descriptor as it
    // was.
    work.work = *plane;
    work.work.type = 1;
    work.work.depth = 8;
    work.work.tmmImage = image;
    work.work.planeMask = 0x01;
    *plane = work.work;
    return 0;
}

void EndSelectionWork()
{
    // Rows still waiting in the band are stored before the state goes. The outcome is not reported
    // here; SyncSelectionWorkRows is the call that returns it.
    FlushWorkBand();
    ReleaseSelectionWorkState();
}

bool IsSelectionWorkSetUp() { return Work().setUp; }

// The pointer leads into the shared state, so it is to be used only until the work ends.
const ImagePlaneDescriptor* GetSelectionWorkPlane() { return Work().setUp ? &Work().work : nullptr; }
int GetSelectionWorkPlaneWidth() { return Work().setUp ? Work().work.width : 0; }
int GetSelectionWorkPlaneHeight() { return Work().setUp ? Work().work.height : 0; }

// Starts as the plane's selection at set-up and changes through SetWorkRectangle; CombineWorkMask
// touches no pixel outside it.
ShortRect GetWorkRectangle() { return Work().workRect; }

void SetWorkRectangle(const ShortRect& rect)
{
    SelectionWorkState& work = Work();
    // Cut to the base plane, so that the merge can use the rectangle without checking it again.
    if (work.setUp)
        work.workRect = CutToPlane(rect, work.base);
}

// ---- Rows ------------------------------------------------------------------------

uint8_t* ReadSelectionWorkRow(int row)
{
    SelectionWorkState& work = Work();
    if (!work.setUp || row < 0 || row >= work.work.height)
        return nullptr;
    // Stays -1 when the read fails, so that a WriteSelectionWorkRow after a failed read is
    // refused.
    work.lastWorkRow = -1;
    // A row of another band replaces the whole buffer, so a row pointer holds only until such a
    // row is read. The old band must be flushed first or its changes would be lost.
    if (work.bandTop < 0 || row < work.bandTop || row >= work.bandTop + work.bandRows) {
        if (!FlushWorkBand() || !LoadWorkBand(row))
            return nullptr;
    }
    work.lastWorkRow = row;
    // The added 1 skips the spare byte, so index 0 is the first pixel, and indexes -1 and width
    // are still inside the buffer.
    return work.band + static_cast<size_t>(row - work.bandTop) * (work.work.width + 2) + 1;
}

int16_t WriteSelectionWorkRow()
{
    SelectionWorkState& work = Work();
    // Takes no row number: it stands for the row last read, which the caller has changed in place.
    if (!work.setUp || work.lastWorkRow < 0)
        return kStatusOutOfMemory;
    // The band is written when a row outside it is read or the work is
    // combined or ended, so that a fill going back and forth between nearby
    // rows writes them once.
    work.bandDirty = true;
    return 0;
}

int16_t SyncSelectionWorkRows()
{
    SelectionWorkState& work = Work();
    if (!work.setUp)
        return kStatusOutOfMemory;
    // After storing, the band is forgotten, so the next read fetches its rows from the work image
    // again and sees changes made there directly.
    const bool stored = FlushWorkBand();
    work.bandTop = -1;
    work.lastWorkRow = -1;
    return stored ? 0 : kStatusOutOfMemory;
}

const uint8_t* ReadSelectionPixelRow(int row)
{
    SelectionWorkState& work = Work();
    if (!work.setUp || row < 0 || row >= work.base.height)
        return nullptr;
    // The region is a single row, its lower edge exclusive. Each call reads into the same region
    // buffer, so a row must be used or copied before the next one is read.
    SetTmmRegionRect(work.imageRows, 0, row, work.base.width, row + 1);
    if (ReadTmmRegion(work.imageRows) < 0)
        return nullptr;
    return work.imageRows->data;
}

int SelectionPixelBytes() { return Work().pixelBytes; }

uint8_t* SelectionRowFlags() { return Work().setUp ? Work().rowDone : nullptr; }

// ---- Combining ---------------------------------------------------------------------

const uint8_t* BuildCombineTable(int mode)
{
    // The table sits in the shared state and is rebuilt by each call, so an earlier result changes
    // with it.
    uint8_t* table = Work().combineTable;
    for (int v = 0; v < 256; ++v)
        table[v] = static_cast<uint8_t>(mode == kCombineSubtract ? 255 - v : v);
    // 254 counts as fully selected: it gives 255, or 0 when subtracting. A fill cannot mark pixels
    // with 255, as its set value may share no bit with its inside mask, but 254 goes with an
    // inside mask of 1.
    table[254] = table[255];
    return table;
}

int16_t CombineWorkMask(int mode)
{
    SelectionWorkState& work = Work();
    // The rows are read straight from the work image below, so what the band still holds must be
    // stored first.
    if (!work.setUp || !FlushWorkBand())
        return kStatusOutOfMemory;
    const uint8_t* table = BuildCombineTable(mode);
    // Mask pixels outside this rectangle keep their values. That is why ApplySelectionToolShape's
    // paths clear the rest of the old selection themselves when intersecting.
    const ShortRect r = work.workRect;
    const int width = r.right - r.left;
    if (width <= 0 || r.bottom <= r.top)
        return 0;
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[2 * static_cast<size_t>(width)]);
    if (!rows)
        return kStatusOutOfMemory;
    uint8_t* region = rows.get();
    uint8_t* mask = region + width;
    const int16_t maskHandle = MaskPlaneHandle(&work.base);
    for (int y = r.top; y < r.bottom; ++y) {
        // TMM calls work on the image selected last, so both images are selected anew for each
        // row. The mask comes second and is still selected when the merged row is put back. A
        // failure leaves the rows above already merged.
        if (TmmSelectImage(work.workImage) < 0 || TmmGetPlaneRect(region, y, r.left, 1, width) < 0)
            return kStatusOutOfMemory;
        if (TmmSelectImage(maskHandle) < 0 || TmmGetPlaneRect(mask, y, r.left, 1, width) < 0)
            return kStatusOutOfMemory;
        // With a mask value of 200 and a region value of 100, adding keeps the larger, 200, and
        // intersecting the smaller, 100. Subtracting first turns the region into 255 - 100 = 155
        // and keeps that as the smaller. Other modes replace the mask value.
        switch (mode) {
        case kCombineAdd:
            for (int x = 0; x < width; ++x)
                mask[x] = std::max(mask[x], table[region[x]]);
            break;
        case kCombineSubtract:
        case kCombineIntersect:
            for (int x = 0; x < width; ++x)
                mask[x] = std::min(mask[x], table[region[x]]);
            break;
        default:
            for (int x = 0; x < width; ++x)
                mask[x] = table[region[x]];
            break;
        }
        if (TmmPutPlaneRect(mask, y, r.left, 1, width) < 0)
            return kStatusOutOfMemory;
    }
    return 0;
}

// ---- Span seed fill ---------------------------------------------------------------------

int16_t SeedFillSpans(SeedFillRowReader reader, SeedFillRowWriter writer, void* context, ShortPoint seed,
                      const ShortRect& window, uint8_t insideMask, uint8_t setValue)
{
    ShortRect& tracked = GetSelectionEngineState().seedFillBounds;
    // Emptied first, so that a return without a fill does not leave the bounds of an earlier one.
    tracked = ShortRect();
    const int32_t wl = window.left, wt = window.top, wr = window.right, wb = window.bottom;
    if (seed.x < wl || seed.x >= wr || seed.y < wt || seed.y >= wb)
        return 0;
    // A filled pixel has to stop looking like an inside one. If the values shared a bit, the fill
    // would keep finding its own pixels and not end.
    if ((insideMask & setValue) != 0)
        return kStatusNotSupported;
    if (reader == nullptr || writer == nullptr)
        return kStatusOutOfMemory;
    const uint8_t* seedRow = reader(seed.y, context);
    if (seedRow == nullptr)
        return kStatusOutOfMemory;
    if ((seedRow[seed.x] & insideMask) == 0)
        return 0;

    SegmentStack stack;
    if (!stack.Reserve(kFirstSegments))
        return kStatusOutOfMemory;
    // Cleared by push when the stack cannot grow; the main loop then stops and the fill reports
    // lack of memory.
    bool grown = true;
    // A segment is kept only when the row it will scan lies in the window.
    auto push = [&](int32_t row, int32_t left, int32_t right, int32_t direction) {
        const int32_t scanned = row + direction;
        if (scanned >= wt && scanned < wb && !stack.Push(FillSegment{row, left, right, direction}))
            grown = false;
    };
    // Starts reversed, so that the first span widened sets all four edges.
    int32_t left = wr, top = wb, right = wl, bottom = wt;
    auto widen = [&](int32_t row, int32_t from, int32_t to) {
        top = std::min(top, row);
        bottom = std::max(bottom, row);
        left = std::min(left, from);
        right = std::max(right, to);
    };
    // The second segment is popped first and scans the seed's own row upward from seed.y + 1; the
    // first then scans the row below. For a seed in row 10 they scan rows 10 and 11. In the
    // window's last row the first is dropped by push.
    push(seed.y, seed.x, seed.x, 1);
    push(seed.y + 1, seed.x, seed.x, -1);

    int16_t status = 0;
    FillSegment segment;
    while (grown && stack.Pop(&segment)) {
        const int32_t row = segment.row + segment.direction;
        const int32_t l = segment.left, r = segment.right, dir = segment.direction;
        // The scanned span counts even when nothing in it is inside, so the bounds can exceed the
        // filled pixels. A single inside pixel at (5,10), well within the window, also has rows 9
        // and 11 scanned and gives (5,9,6,12).
        widen(row, l, r);
        uint8_t* p = reader(row, context);
        if (p == nullptr) {
            status = kStatusOutOfMemory;
            break;
        }
        int32_t x = l;
        // The run may reach further left than the span it came from, so it is followed to its
        // start or the window's edge, marking pixels on the way.
        while (x >= wl && (p[x] & insideMask) != 0) {
            p[x] = setValue;
            --x;
        }
        int32_t start = x + 1;
        bool inRun = x < l;
        // The part left of the old span may open into the row the fill came from, so that row is
        // scanned again there, in the opposite direction. Pixel l is already filled, so the search
        // goes on at l + 1.
        if (inRun) {
            if (start < l)
                push(row, start, l - 1, -dir);
            x = l + 1;
        }
        for (;;) {
            if (inRun) {
                while (x < wr && (p[x] & insideMask) != 0) {
                    p[x] = setValue;
                    ++x;
                }
                // The whole run is carried on in the same direction, and the part beyond the old
                // span's right end is also sent back. From a span 10 to 20, a run 12 to 25 pushes
                // 12 to 25 onward and 21 to 25 back.
                push(row, start, x - 1, dir);
                if (x - 1 > r)
                    push(row, r + 1, x - 1, -dir);
                widen(row, start, x - 1);
            }
            // The pixel at x has just failed the test or lies past the window, so the search
            // starts one further. It looks only below the old span, since a run beyond it is not
            // joined to it.
            for (++x; x <= r && (p[x] & insideMask) == 0; ++x) {
            }
            if (x > r)
                break;
            start = x;
            inRun = true;
        }
        // The writer gets no row, so it must be called before the reader fetches another one.
        if (writer(context) != 0) {
            status = kStatusOutOfMemory;
            break;
        }
    }
    if (!grown)
        status = kStatusOutOfMemory;
    GetSelectionEngineState().seedFillPeakSegments = stack.Peak();
    // Set after a failure too, then covering the part scanned so far. The added 1 makes right and
    // bottom exclusive.
    if (left <= right && top <= bottom)
        tracked = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right + 1),
                            static_cast<int16_t>(bottom + 1));
    return status;
}

void GetSeedFillBounds(ShortRect* rect)
{
    if (rect != nullptr)
        *rect = GetSelectionEngineState().seedFillBounds;
}

// These two let SeedFillSpans run on the work mask; they need no context because the state is
// shared.
uint8_t* SelectionWorkRowReader(int row, void*) { return ReadSelectionWorkRow(row); }

int16_t SelectionWorkRowWriter(void*) { return WriteSelectionWorkRow(); }

// ---- Build options ----------------------------------------------------------------------

void SetSelectionBuildOptions(int smooth, int16_t feather, int trim)
{
    // The options stay in force until they are set again, so whoever sets them for one build has
    // to clear them afterwards.
    SelectionEngineState& state = GetSelectionEngineState();
    state.buildSmooth = smooth;
    state.buildFeather = feather;
    state.buildTrim = trim;
}

void ClearSelectionBuildOptions() { SetSelectionBuildOptions(0, 0, 0); }

int GetSelectionBuildSmooth() { return GetSelectionEngineState().buildSmooth; }
int16_t GetSelectionBuildFeather() { return GetSelectionEngineState().buildFeather; }
int GetSelectionBuildTrim() { return GetSelectionEngineState().buildTrim; }
