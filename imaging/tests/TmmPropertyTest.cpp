// Random rectangle traffic on several images at once, checked against flat
// reference images held in plain vectors. Three resident pages make almost
// every tile access spill another page to disk.
#include <algorithm>
#include <map>
#include <random>

#include "imaging/tests/TmmTestSupport.h"

namespace {

// Runs a seeded random series of image calls and repeats each change on a RefImage, a flat mirror
// that later reads are compared with. Creating, cloning and deleting change the list of live
// images; the plane, pixel and attached-data operations pick one image from it and put, get or
// fill. Those calls act on the currently selected image, so each operation selects its slot first.
// The page limit and the library's consistency are checked after each step, and every hundred
// steps all images are read back whole, along with share counts and the bytes in the spill files.
struct RefImage {
    int16_t slot = 0;
    int depth = 8;
    int channels = 1;
    uint8_t mask = 0;  // plane mask the image was made with
    int rows = 0;
    int columns = 0;   // record columns (bytes per row for 1-bit images)
    int width = 0;     // samples per row as callers see them
    // For 1-bit images each sample is held expanded as 0 or 255, not as a packed bit, so both
    // depths compare the same way.
    std::vector<uint8_t> planes[8]; // rows x width samples of each present plane
    std::vector<uint8_t> attached;

    // Planes 0 to 3 follow from the channel count and planes 4 to 7 from the mask bits: one
    // channel with mask 0x81 has planes 0 and 7.
    bool HasPlane(int p) const { return p < 4 ? p < channels : (mask & (1u << p)) != 0; }
    uint8_t& At(int p, int r, int c) { return planes[p][static_cast<size_t>(r) * width + c]; }
};

// A 1-bit image keeps only whether a sample reaches 128, so 127 reads back as 0 and 128 as 255.
uint8_t Stored(const RefImage& image, uint8_t value) { return image.depth == 1 ? (value >= 128 ? 255 : 0) : value; }

class TmmPropertyTest : public TmmTest, public ::testing::WithParamInterface<unsigned> {
protected:
    std::mt19937 rng_;
    // Mirrors of the live images. Operations hold references into this vector, so elements are
    // added or removed only in steps that hold none.
    std::vector<RefImage> images_;
    int clones_ = 0;

    // Both ends are included. The standard leaves the distribution's mapping open, so a seed
    // replays the same run only with the same standard library.
    int Rand(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // Returns void because the ASSERT macros leave a function with a plain return; callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Create()
    {
        RefImage image;
        image.depth = Rand(0, 3) == 0 ? 1 : 8;
        image.channels = image.depth == 1 ? Rand(1, 2) : Rand(1, 4);
        // One bit for each channel from bit 0 up: three channels give 0x07. Bits 0x80 and 0x10
        // below add the separate planes 7 and 4.
        image.mask = static_cast<uint8_t>((1u << image.channels) - 1);
        if (Rand(0, 1))
            image.mask |= 0x80;
        if (image.depth == 8 && Rand(0, 4) == 0)
            image.mask |= 0x10;
        // Up to 300 rows and columns goes past the 192 by 256 tile of a one-channel 8-bit image,
        // so both single tiles and clipped edge tiles occur.
        image.rows = Rand(1, 300);
        image.columns = image.depth == 1 ? Rand(1, 40) : Rand(1, 300);
        image.width = image.depth == 1 ? image.columns * 8 : image.columns;
        const uint8_t fill = static_cast<uint8_t>(Rand(0, 255));
        const uint32_t extra = Rand(0, 2) == 0 ? 0 : static_cast<uint32_t>(Rand(1, 150000));
        int16_t slot = TmmCreateImage(static_cast<int16_t>(image.rows), static_cast<int16_t>(image.columns), fill,
                                      extra, image.depth, image.mask);
        ASSERT_GT(slot, 0);
        image.slot = slot;
        for (int p = 0; p < 8; ++p) {
            if (!image.HasPlane(p))
                continue;
            image.planes[p].resize(static_cast<size_t>(image.rows) * image.width);
            for (int c = 0; c < image.width; ++c) {
                // At creation the fill of a 1-bit image is a pattern of eight samples, highest bit
                // first, and is not cut at 128: 0xA0 gives 255, 0, 255, then five zeros, repeated
                // along the row.
                uint8_t v = image.depth == 1 ? ((fill & (0x80 >> (c % 8))) ? 255 : 0) : fill;
                for (int r = 0; r < image.rows; ++r)
                    image.At(p, r, c) = v;
            }
        }
        // Attached data takes whole pages and the rounded-up tail is readable too: 50000 bytes
        // asked for become two pages of 49152, all starting as the fill byte.
        image.attached.assign(static_cast<size_t>((extra + kTmmPageSize - 1) / kTmmPageSize) * kTmmPageSize, fill);
        images_.push_back(std::move(image));
    }

    // Columns are counted in samples as callers see them, so for a 1-bit image they need not start
    // or end on a byte boundary.
    struct Rect {
        int row, column, rows, columns;
    };
    // The result stays inside the image: with 300 rows and a start at row 250, at most 50 rows are
    // drawn.
    Rect RandomRect(const RefImage& image)
    {
        Rect r{};
        r.row = Rand(0, image.rows - 1);
        r.column = Rand(0, image.width - 1);
        // One draw in ten asks for no rows; such a call must still return kTmmOk and change
        // nothing.
        r.rows = Rand(0, 9) == 0 ? 0 : Rand(1, std::min(image.rows - r.row, 200));
        r.columns = Rand(1, std::min(image.width - r.column, 260));
        if (Rand(0, 5) == 0) { // whole image now and then, so whole-tile fills happen
            r = Rect{0, 0, image.rows, image.width};
        }
        return r;
    }

    // Draws until it hits a plane that exists. The loop ends because each image has at least one
    // channel, hence plane 0.
    int RandomPlane(const RefImage& image)
    {
        for (;;) {
            int p = Rand(0, 7);
            if (image.HasPlane(p))
                return p;
        }
    }

    void PlaneOp(RefImage& image)
    {
        const int p = RandomPlane(image);
        // Plane p is addressed as the image's slot plus p, for the channels as well as for the
        // separate planes.
        ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image.slot + p)), image.slot + p);
        const Rect r = RandomRect(image);
        // Distance in bytes between neighbouring samples in the caller's buffer; one time in three
        // it is 2 or 3, which takes the calls with a step argument.
        const int step = Rand(0, 2) == 0 ? Rand(2, 3) : 1;
        // The extra byte keeps the buffer from being empty when the rectangle has no rows, so
        // data() still points at real memory.
        std::vector<uint8_t> buffer(static_cast<size_t>(r.rows) * r.columns * step + 1, 0xEE);
        // The two lambdas have different types, hence the auto parameters; only the one that fits
        // the depth is run.
        auto call = [&](auto fn8, auto fn1) { return image.depth == 1 ? fn1() : fn8(); };
        switch (Rand(0, 2)) {
        case 0: { // put
            for (auto& b : buffer)
                b = static_cast<uint8_t>(rng_());
            int16_t status = call(
                [&] {
                    return step == 1 ? TmmPutPlaneRect(buffer.data(), r.row, r.column, r.rows, r.columns)
                                     : TmmPutPlaneRect8(buffer.data(), r.row, r.column, r.rows, r.columns, step);
                },
                [&] { return BilevelPutRect(buffer.data(), r.row, r.column, r.rows, r.columns, step); });
            ASSERT_EQ(status, kTmmOk);
            // Rows follow each other without padding and the step applies to the running sample
            // number: with 10 columns and step 3, row 2 column 4 is byte (20 + 4) * 3 = 72.
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x)
                    image.At(p, r.row + y, r.column + x) =
                        Stored(image, buffer[(static_cast<size_t>(y) * r.columns + x) * step]);
            break;
        }
        case 1: { // get
            int16_t status = call(
                [&] {
                    return step == 1 ? TmmGetPlaneRect(buffer.data(), r.row, r.column, r.rows, r.columns)
                                     : TmmGetPlaneRect8(buffer.data(), r.row, r.column, r.rows, r.columns, step);
                },
                [&] { return BilevelGetRect(buffer.data(), r.row, r.column, r.rows, r.columns, step); });
            ASSERT_EQ(status, kTmmOk);
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x)
                    ASSERT_EQ(buffer[(static_cast<size_t>(y) * r.columns + x) * step],
                              image.At(p, r.row + y, r.column + x))
                        << "plane " << p << " at " << r.row + y << "," << r.column + x;
            break;
        }
        default: { // fill
            const uint8_t value = static_cast<uint8_t>(rng_());
            // Here the value goes through the 128 threshold for 1-bit images, unlike the bit
            // pattern given at creation.
            ASSERT_EQ(TmmFillPlaneRectForDepth(value, r.row, r.column, r.rows, r.columns), kTmmOk);
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x)
                    image.At(p, r.row + y, r.column + x) = Stored(image, value);
            break;
        }
        }
    }

    void PixelOp(RefImage& image)
    {
        ASSERT_EQ(TmmSelectImage(image.slot), image.slot);
        const Rect r = RandomRect(image);
        const bool withMask = (image.mask & 0x80) && Rand(0, 1);
        // 1-bit pixel calls see the current channel only.
        const int n = image.depth == 1 ? 1 : image.channels;
        const uint8_t channelBits = static_cast<uint8_t>(image.mask & 0x0F);
        // For a 1-bit image with two channels this still names both, although only one sample per
        // pixel is transferred.
        const uint8_t planeMask = static_cast<uint8_t>(channelBits | (withMask ? 0x80 : 0));
        const int pixel = n + (withMask ? 1 : 0);
        // The plane 7 sample comes before the channels: three channels with the mask make four
        // bytes, with channel 0 at byte 1.
        const int first = withMask ? 1 : 0;
        std::vector<uint8_t> buffer(static_cast<size_t>(r.rows) * r.columns * pixel);
        switch (Rand(0, 2)) {
        case 0: {
            for (auto& b : buffer)
                b = static_cast<uint8_t>(rng_());
            ASSERT_EQ(TmmPutPixelRect(buffer.data(), r.row, r.column, r.rows, r.columns, planeMask), kTmmOk);
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x) {
                    const uint8_t* px = &buffer[(static_cast<size_t>(y) * r.columns + x) * pixel];
                    for (int k = 0; k < n; ++k)
                        image.At(k, r.row + y, r.column + x) = Stored(image, px[first + k]);
                    if (withMask)
                        image.At(7, r.row + y, r.column + x) = Stored(image, px[0]);
                }
            break;
        }
        case 1: {
            ASSERT_EQ(TmmGetPixelRect(buffer.data(), r.row, r.column, r.rows, r.columns, planeMask), kTmmOk);
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x) {
                    const uint8_t* px = &buffer[(static_cast<size_t>(y) * r.columns + x) * pixel];
                    for (int k = 0; k < n; ++k)
                        ASSERT_EQ(px[first + k], image.At(k, r.row + y, r.column + x));
                    if (withMask) {
                        ASSERT_EQ(px[0], image.At(7, r.row + y, r.column + x));
                    }
                }
            break;
        }
        default: {
            const uint32_t packed = static_cast<uint32_t>(rng_());
            // Channel k takes byte k of the packed value, lowest first: 0x332211 puts 0x11 in
            // channel 0 and 0x22 in channel 1. Only channel bits are passed, so plane 7 must keep
            // its contents.
            ASSERT_EQ(TmmFillPixelRectForDepth(packed, r.row, r.column, r.rows, r.columns, channelBits), kTmmOk);
            for (int y = 0; y < r.rows; ++y)
                for (int x = 0; x < r.columns; ++x)
                    for (int k = 0; k < n; ++k)
                        image.At(k, r.row + y, r.column + x) = Stored(image, static_cast<uint8_t>(packed >> (8 * k)));
            break;
        }
        }
    }

    void AttachedOp(RefImage& image)
    {
        ASSERT_EQ(TmmSelectImage(image.slot), image.slot);
        const uint32_t size = static_cast<uint32_t>(image.attached.size());
        // An image made without extra bytes has no attached page, so reading even one byte must be
        // refused.
        if (size == 0) {
            uint8_t byte;
            EXPECT_EQ(TmmReadAttachedData(&byte, 0, 1), kTmmOutOfBounds);
            return;
        }
        uint32_t offset = static_cast<uint32_t>(Rand(0, static_cast<int>(size) - 1));
        // Offset plus length never passes the end, and a length of 0 is allowed: at offset 49000
        // of 49152 at most 152 bytes are drawn.
        uint32_t length = static_cast<uint32_t>(Rand(0, static_cast<int>(size - offset)));
        if (Rand(0, 4) == 0) { // whole pages
            offset = static_cast<uint32_t>(Rand(0, static_cast<int>(size / kTmmPageSize) - 1)) * kTmmPageSize;
            length = kTmmPageSize;
        }
        std::vector<uint8_t> bytes(length);
        switch (Rand(0, 2)) {
        case 0:
            for (auto& b : bytes)
                b = static_cast<uint8_t>(rng_());
            ASSERT_EQ(TmmWriteAttachedData(bytes.data(), offset, length), kTmmOk);
            std::copy(bytes.begin(), bytes.end(), image.attached.begin() + offset);
            break;
        case 1:
            ASSERT_EQ(TmmReadAttachedData(bytes.data(), offset, length), kTmmOk);
            ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), image.attached.begin() + offset));
            break;
        default: {
            const uint8_t value = static_cast<uint8_t>(rng_());
            ASSERT_EQ(TmmFillAttachedData(value, offset, length), kTmmOk);
            std::fill(image.attached.begin() + offset, image.attached.begin() + offset + length, value);
            break;
        }
        }
    }

    // Every page that is on disk only holds the reference bytes at its slot.
    void CheckSpillSlots(RefImage& image)
    {
        // Checks one record: its tiles first, then its attached pages. `plane` matters only for
        // records that hold a separate plane.
        auto checkRecord = [&](int plane, const TmmImageRecord* record) {
            const int unit = image.depth == 1 ? 8 : 1;
            const int n = record->BytesPerPixel();
            for (int t = 0; t < record->TileCount(); ++t) {
                const int16_t entry = record->Entries()[t];
                // Only positive entries name a page. A resident page is skipped because its memory
                // may be newer than its slot.
                if (entry <= 0 || (PageRecord(entry).flags & kTmmPageResident))
                    continue;
                const TmmPageRecord& page = PageRecord(entry);
                // Slots count from 1, with slot 1 at file offset 0.
                ASSERT_GT(page.spillSlot, 0);
                std::vector<uint8_t> bytes = files_->SlotBytes(page.spillFile, page.spillSlot);
                ASSERT_EQ(bytes.size(), kTmmPageSize);
                const int top = (t / record->tilesPerRow) * record->tileHeight;
                const int left = (t % record->tilesPerRow) * record->tileWidth;
                // Tiles at the lower and right edges are only partly covered: with 300 rows and
                // tiles of 192, the second tile row has 108 rows to compare and the rest is
                // ignored.
                const int height = std::min<int>(record->tileHeight, image.rows - top);
                const int width = std::min<int>(record->tileWidth, image.columns - left);
                for (int r = 0; r < height; ++r)
                    for (int c = 0; c < width; ++c)
                        for (int k = 0; k < n; ++k) {
                            const int p = record->IsSeparatePlane() ? plane : k;
                            if (unit == 1) {
                                // In 8-bit tiles the channels of one pixel lie side by side, n
                                // bytes per pixel.
                                ASSERT_EQ(bytes[(static_cast<size_t>(r) * record->tileWidth + c) * n + k],
                                          image.At(p, top + r, left + c));
                            } else {
                                // In 1-bit tiles each channel is a block of tileHeight rows of
                                // packed bytes, one block after the other.
                                const uint8_t stored =
                                    bytes[static_cast<size_t>(record->tileWidth) * (k * record->tileHeight + r) + c];
                                // The highest bit is the leftmost sample, so bit 3 of byte column
                                // 2 is sample 19.
                                for (int bit = 0; bit < 8; ++bit)
                                    ASSERT_EQ((stored & (0x80 >> bit)) ? 255 : 0,
                                              image.At(p, top + r, (left + c) * 8 + bit));
                            }
                        }
            }
            for (int a = 0; a < record->attachedPages; ++a) {
                // Attached pages follow the tiles in the same entry table; page a holds the bytes
                // from a * kTmmPageSize on.
                const int16_t entry = record->Entries()[record->TileCount() + a];
                if (entry <= 0 || (PageRecord(entry).flags & kTmmPageResident))
                    continue;
                std::vector<uint8_t> bytes = files_->SlotBytes(PageRecord(entry).spillFile, PageRecord(entry).spillSlot);
                ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), image.attached.begin() + a * kTmmPageSize));
            }
        };
        // The base record covers all channels together; only planes 4 to 7 have records of their
        // own to check.
        checkRecord(0, TmmGetImageRecord(image.slot));
        for (int p = 4; p < 8; ++p)
            if (image.HasPlane(p))
                checkRecord(p, TmmGetImageRecord(static_cast<int16_t>(image.slot + p)));
    }

    // A copy-on-write version of a random image; its newer versions go.
    void Clone()
    {
        // Taken by value, since the erase and push_back below move the elements of images_.
        const RefImage source = images_[static_cast<size_t>(Rand(0, static_cast<int>(images_.size()) - 1))];
        std::vector<int16_t> newer;
        // The chain of newer versions is walked before cloning, because the clone call drops them
        // and changes the chain.
        for (int16_t s = TmmGetClone(source.slot); s > 0; s = TmmGetClone(s))
            newer.push_back(s);
        const int16_t clone = TmmCloneImage(source.slot);
        ASSERT_GT(clone, 0);
        // Done before the copy is added, so the new clone stays in the list even if it was given
        // the slot number of a dropped version.
        std::erase_if(images_, [&](const RefImage& i) {
            return std::find(newer.begin(), newer.end(), i.slot) != newer.end();
        });
        ++clones_;
        // The mirror is copied in full, so a later write to one version that showed through in the
        // other would no longer match.
        RefImage copy = source;
        copy.slot = clone;
        images_.push_back(std::move(copy));
    }

    // Every page is counted once for each entry of every image that names it.
    void CheckShareCounts()
    {
        std::map<int16_t, int> references;
        auto count = [&](const TmmImageRecord* record) {
            for (int i = 0; i < record->EntryCount(); ++i)
                if (record->Entries()[i] > 0)
                    ++references[record->Entries()[i]];
        };
        for (const RefImage& image : images_) {
            count(TmmGetImageRecord(image.slot));
            for (int p = 4; p < 8; ++p)
                if (image.HasPlane(p))
                    count(TmmGetImageRecord(static_cast<int16_t>(image.slot + p)));
        }
        // Page numbers start at 1. A page that no image names must have a count of 0; one named by
        // a source and its clone must have 2.
        for (size_t p = 1; p < g_tmm.pages.size(); ++p) {
            const auto found = references.find(static_cast<int16_t>(p));
            ASSERT_EQ(g_tmm.pages[p].shareCount, found == references.end() ? 0 : found->second) << "page " << p;
        }
    }

    void VerifyAll()
    {
        ASSERT_NO_FATAL_FAILURE(CheckShareCounts());
        for (RefImage& image : images_) {
            for (int p = 0; p < 8; ++p) {
                if (!image.HasPlane(p))
                    continue;
                ASSERT_EQ(TmmSelectImage(static_cast<int16_t>(image.slot + p)), image.slot + p);
                std::vector<uint8_t> buffer(image.planes[p].size());
                ASSERT_EQ(TmmGetPlaneRect(buffer.data(), 0, 0, image.rows, image.width), kTmmOk);
                ASSERT_EQ(buffer, image.planes[p]) << "plane " << p << " of slot " << image.slot;
            }
            ASSERT_EQ(TmmSelectImage(image.slot), image.slot);
            std::vector<uint8_t> attached(image.attached.size());
            ASSERT_EQ(TmmReadAttachedData(attached.data(), 0, static_cast<uint32_t>(attached.size())), kTmmOk);
            ASSERT_EQ(attached, image.attached);
            // Runs after the reads above, which push pages out through the three-page limit, so
            // there are slots to look at.
            CheckSpillSlots(image);
        }
        ExpectConsistent();
        EXPECT_LE(g_tmm.residentCount, 3);
    }
};

TEST_P(TmmPropertyTest, RandomRectanglesMatchFlatReferenceWhileSpilling)
{
    rng_.seed(GetParam());
    // Three resident pages and spill files of only 2 and 1 pages, so the files soon have to grow.
    Start(3, 2, 1);
    for (int step = 0; step < 2000; ++step) {
        // 0 creates, 1 deletes, 2 clones, 3 to 9 work on a plane, 10 to 15 on pixels and 16 to 19
        // on attached data. With six images alive, 0 and 2 fall through to a plane operation.
        const int op = images_.empty() ? 0 : Rand(0, 19);
        if (op == 0 && images_.size() < 6) {
            ASSERT_NO_FATAL_FAILURE(Create());
        } else if (op == 1 && !images_.empty()) {
            const size_t which = static_cast<size_t>(Rand(0, static_cast<int>(images_.size()) - 1));
            // Asked for before the delete, which must return the version this one was cloned from.
            const int16_t older = TmmGetCloneSource(images_[which].slot);
            ASSERT_EQ(TmmDeleteImage(images_[which].slot), older);
            images_.erase(images_.begin() + static_cast<long>(which));
        } else if (op == 2 && images_.size() < 6) {
            ASSERT_NO_FATAL_FAILURE(Clone());
        } else if (!images_.empty()) {
            RefImage& image = images_[static_cast<size_t>(Rand(0, static_cast<int>(images_.size()) - 1))];
            if (op < 10) {
                ASSERT_NO_FATAL_FAILURE(PlaneOp(image));
            } else if (op < 16) {
                ASSERT_NO_FATAL_FAILURE(PixelOp(image));
            } else {
                ASSERT_NO_FATAL_FAILURE(AttachedOp(image));
            }
        }
        ASSERT_LE(g_tmm.residentCount, 3);
        ASSERT_NO_FATAL_FAILURE(ExpectConsistent());
        if (step % 100 == 99) {
            ASSERT_NO_FATAL_FAILURE(VerifyAll());
        }
    }
    ASSERT_NO_FATAL_FAILURE(VerifyAll());
    // Spilling really happened, and slots beyond the first capacities were taken.
    EXPECT_GT(files_->pageWrites, 50);
    EXPECT_GT(files_->reads, 50);
    // Each file serves one slot more than its capacity before growing, 3 + 2 = 5 here, so a larger
    // total shows that a file grew.
    EXPECT_GT(g_tmm.slotsUsed[0] + g_tmm.slotsUsed[1], 5);
    EXPECT_GT(clones_, 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TmmPropertyTest, ::testing::Values(11u, 2027u, 90210u));

} // namespace
