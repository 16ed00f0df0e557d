// Catalog thumbnails: coded into the 4,096-byte block at the highest
// quality that fits, cut to 96 x 96 pixels, decoded as djpeg decodes the
// stored stream, left out when they fit at no quality, and refused when
// the stored stream is not the picture its record describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "catalog/CatalogThumbnail.h"
#include "catalog/tests/CatalogTestSupport.h"
#include "formats/MediaEntryFactory.h"

namespace {

using vl::test::CodecBytes;
using vl::test::JpegSourcePixels;
using vl::test::PatternBytes;
using vl::test::ReadBytes;
using vl::test::TakeBlock;
using vl::test::WalkCatalog;
using vl::test::WriteBytes;

class CatalogThumbnailTest : public vl::test::CatalogTest {
protected:
    struct Decoded {
        int16_t width = 0, rowBytes = 0, rows = 0, depth = 0;
        CodecBytes pixels;
    };
    static Decoded Thumbnail(CatalogFile& catalog, int index)
    {
        Decoded d;
        HGLOBAL block = catalog.GetEntryThumbnail(index, &d.width, &d.rowBytes, &d.rows, &d.depth);
        d.pixels = TakeBlock(block, static_cast<size_t>(std::max<int16_t>(d.rowBytes, 0)) *
                                        static_cast<size_t>(std::max<int16_t>(d.rows, 0)));
        return d;
    }
    // The largest difference of a channel between our decode and djpeg's.
    static int WorstDifference(const Decoded& ours, const vl::test::PnmPicture& djpeg)
    {
        const int channels = ours.depth / 8;
        int worst = 0;
        for (size_t pixel = 0; pixel * channels < ours.pixels.size(); ++pixel)
            for (int k = 0; k < channels; ++k)
                worst = std::max(worst, std::abs(int{ours.pixels[pixel * channels + k]} -
                                                 int{djpeg.rgb[pixel * 3 + static_cast<size_t>(k)]}));
        return worst;
    }
};

TEST_F(CatalogThumbnailTest, StoredBlocksDecodeLikeDjpegAndKeepAtMost96By96Pixels)
{
    if (!vl::test::HaveJpegTools())
        GTEST_SKIP() << "djpeg is not installed";
    struct Case {
        const char* what;
        int width, height, depth;
        int keptRows;
        bool noisy;
    } cases[] = {
        {"96 x 96 colour", 96, 96, 24, 96, false},
        {"128 x 128 keeps 72 rows", 128, 128, 24, 72, false},
        {"40 x 30 grey", 40, 30, 8, 30, false},
        {"a strip 768 rows long", 12, 768, 24, 768, false},
        {"noise needs a lower quality", 96, 96, 24, 96, true},
        {"300 x 50 grey keeps 30 rows", 300, 50, 8, 30, false},
    };
    const std::string path = Path("thumbs.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int channels = c.depth / 8;
        CodecBytes pixels = c.noisy ? PatternBytes(static_cast<size_t>(c.width) * c.height * 3, 7)
                                    : JpegSourcePixels(c.width, c.height, channels, static_cast<uint32_t>(index));
        std::unique_ptr<MediaFile> entry = Entry("/thumbs/" + std::to_string(index) + ".jpg");
        ASSERT_EQ(catalog.AddEntryWithBits(entry.get(), nullptr, pixels.data(), static_cast<int16_t>(c.width),
                                           static_cast<int16_t>(c.width * channels), static_cast<int16_t>(c.height),
                                           static_cast<int16_t>(c.depth)),
                  index);

        const Decoded ours = Thumbnail(catalog, index);
        EXPECT_EQ(ours.width, c.width);
        EXPECT_EQ(ours.rows, c.keptRows);
        EXPECT_EQ(ours.rowBytes, c.width * channels);
        EXPECT_EQ(ours.depth, c.depth);

        // The stream in the block as the file holds it, zeros behind it.
        const vl::test::WalkedEntry stored = WalkCatalog(path).chain.at(static_cast<size_t>(index));
        EXPECT_EQ(stored.thumbnail[0], c.width);
        EXPECT_EQ(stored.thumbnail[2], c.keptRows);
        const int length = stored.thumbnail[4];
        ASSERT_GT(length, 0);
        ASSERT_LE(length, kCatalogThumbnailBlockBytes);
        const CodecBytes file = ReadBytes(path);
        const auto block = file.begin() + stored.offset + kCatalogRecordBytes;
        EXPECT_TRUE(std::all_of(block + length, block + kCatalogThumbnailBlockBytes, [](uint8_t b) { return b == 0; }));
        const std::string jpeg = WriteBytes(Path("block" + std::to_string(index) + ".jpg"), CodecBytes(block, block + length));
        const vl::test::PnmPicture djpeg = vl::test::DjpegDecode(jpeg);
        ASSERT_EQ(djpeg.width, c.width);
        ASSERT_EQ(djpeg.height, c.keptRows);
        // Grey is decoded alike; colour within the rounding of our own
        // conversion from YCbCr, as for every JPEG file.
        EXPECT_LE(WorstDifference(ours, djpeg), c.depth == 8 ? 0 : 2);

        // The kept rows are the first rows of the picture, as near as the
        // quality that fitted keeps them.
        if (c.keptRows < c.height) {
            int64_t total = 0;
            for (size_t i = 0; i < ours.pixels.size(); ++i)
                total += std::abs(int{ours.pixels[i]} - int{pixels[i]});
            EXPECT_LT(total / static_cast<int64_t>(ours.pixels.size()), 16);
        }
        ++index;
    }
}

TEST_F(CatalogThumbnailTest, AThumbnailThatFitsAtNoQualityIsLeftOut)
{
    // Noise one row high: even quality 10 needs more than 4,096 bytes.
    const CodecBytes noise = PatternBytes(9216 * 3, 3);
    CodecBytes block(kCatalogThumbnailBlockBytes + 16, 0xEE);
    const CatalogJpegResult result =
        EncodeCatalogThumbnail(noise.data(), 9216, 9216 * 3, 1, 24, block.data(), kCatalogThumbnailBlockBytes);
    EXPECT_EQ(result.status, CatalogJpegStatus::TooLarge);
    EXPECT_EQ(result.rounds, (95 - 10) / 5 + 1);
    EXPECT_TRUE(std::all_of(block.end() - 16, block.end(), [](uint8_t b) { return b == 0xEE; }));

    const std::string path = Path("noise.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    std::unique_ptr<MediaFile> entry = Entry("/noise.jpg");
    ASSERT_EQ(catalog.AddEntryWithBits(entry.get(), "kept", noise.data(), 9216, 9216 * 3, 1, 24), 0);
    EXPECT_EQ(catalog.HasEntryThumbnail(0), 0);
    const vl::test::WalkedEntry stored = WalkCatalog(path).chain.at(0);
    EXPECT_EQ(stored.thumbnail[3], 0);
    EXPECT_EQ(stored.thumbnail[4], 0);
    const CodecBytes file = ReadBytes(path);
    EXPECT_TRUE(std::all_of(file.end() - kCatalogThumbnailBlockBytes, file.end(), [](uint8_t b) { return b == 0; }));

    // A picture that fits takes the first quality at which it does.
    const CodecBytes smooth = JpegSourcePixels(96, 96, 3, 1);
    const CatalogJpegResult first =
        EncodeCatalogThumbnail(smooth.data(), 96, 288, 96, 24, block.data(), kCatalogThumbnailBlockBytes);
    ASSERT_EQ(first.status, CatalogJpegStatus::Encoded);
    EXPECT_EQ(first.quality, 95 - 5 * (first.rounds - 1));
    ASSERT_GT(first.rounds, 1);
    {
        CodecBytes larger(kCatalogThumbnailBlockBytes * 4);
        const CatalogJpegResult better = EncodeCatalogThumbnail(smooth.data(), 96, 288, 96, 24, larger.data(),
                                                                static_cast<uint32_t>(larger.size()));
        EXPECT_EQ(better.quality, 95);
        EXPECT_GT(better.length, kCatalogThumbnailBlockBytes);
    }
}

int ThumbnailJobCancelled() { return 1; }

// Thumbnails are coded and decoded whole, even while the job adding them is
// being cancelled: the job stops at its own next check, and the entry it
// was writing is not lost to a half-made thumbnail.
TEST_F(CatalogThumbnailTest, ACancelledJobStillCodesAndDecodesItsThumbnails)
{
    const CodecBytes pixels = JpegSourcePixels(96, 64, 3, 5);
    std::unique_ptr<MediaFile> entry = Entry("/cancelled/a.jpg");
    // The same thumbnail in a job that runs on, and in one being cancelled.
    CatalogFile plain, cancelledJob;
    ASSERT_TRUE(plain.CreateCatalogAt(FilePath(Path("plain.cat").c_str())));
    ASSERT_TRUE(cancelledJob.CreateCatalogAt(FilePath(Path("cancelled.cat").c_str())));
    ASSERT_EQ(plain.AddEntryWithBits(entry.get(), nullptr, pixels.data(), 96, 96 * 3, 64, 24), 0);
    const Decoded expected = Thumbnail(plain, 0);
    ASSERT_EQ(expected.pixels.size(), pixels.size());

    const CodecFrameProgress cancelled{ThumbnailJobCancelled, vl::test::CodecIgnoresProgress};
    SetCodecFrameProgress(&cancelled);
    EXPECT_EQ(cancelledJob.AddEntryWithBits(entry.get(), nullptr, pixels.data(), 96, 96 * 3, 64, 24), 0);
    ASSERT_NE(cancelledJob.HasEntryThumbnail(0), 0);
    const Decoded back = Thumbnail(cancelledJob, 0);
    EXPECT_EQ(back.width, 96);
    EXPECT_EQ(back.rows, 64);
    EXPECT_TRUE(back.pixels == expected.pixels);
    EXPECT_TRUE(Thumbnail(plain, 0).pixels == expected.pixels);
    // The job's own progress is left as it was.
    EXPECT_EQ(GetCodecFrameProgress().pump, &ThumbnailJobCancelled);
}

TEST_F(CatalogThumbnailTest, SetEntryThumbnailReplacesItFromRowsWithGaps)
{
    const std::string path = Path("set.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
    std::unique_ptr<MediaFile> entry = Entry("/set/a.jpg");
    ASSERT_EQ(catalog.AddFile(entry.get(), nullptr, 0), 0);
    EXPECT_EQ(catalog.HasEntryThumbnail(0), 0);
    int16_t w = 0, rb = 0, r = 0, d = 0;
    EXPECT_EQ(catalog.GetEntryThumbnail(0, &w, &rb, &r, &d), nullptr);

    // Rows 8 bytes longer than their pixels, as a DIB keeps them.
    const CodecBytes packed = JpegSourcePixels(60, 40, 3, 5);
    CodecBytes padded(static_cast<size_t>(188) * 40, 0xAB);
    for (int row = 0; row < 40; ++row)
        std::copy_n(packed.begin() + row * 180, 180, padded.begin() + row * 188);
    ASSERT_EQ(catalog.SetEntryThumbnail(0, padded.data(), 60, 188, 40, 24), 1);
    EXPECT_EQ(catalog.HasEntryThumbnail(0), 1);

    CatalogFile again;
    ASSERT_TRUE(LoadAt(again, path));
    const Decoded decoded = Thumbnail(again, 0);
    EXPECT_EQ(decoded.width, 60);
    EXPECT_EQ(decoded.rowBytes, 180);
    EXPECT_EQ(decoded.rows, 40);
    int64_t total = 0;
    for (size_t i = 0; i < packed.size(); ++i)
        total += std::abs(int{decoded.pixels[i]} - int{packed[i]});
    EXPECT_LT(total / static_cast<int64_t>(packed.size()), 16);

    // Bits that make no thumbnail take the old one away.
    ASSERT_EQ(catalog.SetEntryThumbnail(0, nullptr, 0, 0, 0, 0), 1);
    EXPECT_EQ(catalog.HasEntryThumbnail(0), 0);
    EXPECT_EQ(WalkCatalog(path).chain.at(0).thumbnail[3], 0);
}

TEST_F(CatalogThumbnailTest, AStreamThatIsNotThePictureOfItsRecordIsRefused)
{
    struct Case {
        const char* what;
        size_t at; // in the first slot
        std::vector<uint8_t> bytes;
    } cases[] = {
        // 32 x 144 has the record's pixel count, not the stream's size.
        {"width the stream does not have", 30, {32, 0, 96, 0, 144, 0}},
        {"grey claimed for a colour stream", 32, {64, 0, 48, 0, 8, 0}},
        {"no JPEG stream in the block", kCatalogRecordBytes, {0x12, 0x34, 0x56, 0x78}},
    };
    const CodecBytes good = ReadBytes(Fixture("sample", "good.cat"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecBytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + kCatalogFirstSlotOffset + static_cast<long>(c.at));
        CatalogFile catalog;
        ASSERT_TRUE(LoadAt(catalog, WriteBytes(Path("bad.cat"), bytes)));
        const Decoded decoded = Thumbnail(catalog, 0);
        EXPECT_TRUE(decoded.pixels.empty());
        // The other entry's thumbnail is still there.
        EXPECT_EQ(Thumbnail(catalog, 1).rows, 30);
    }
}

TEST_F(CatalogThumbnailTest, AddFileTakesTheThumbnailTheEntryHasOrMakesOne)
{
    const std::string path = Path("files.cat");
    CatalogFile catalog;
    ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));

    // An entry that holds a grey thumbnail.
    std::unique_ptr<MediaFile> holding = Entry("/files/holding.jpg");
    const CodecBytes grey = JpegSourcePixels(50, 20, 1, 2);
    holding->SetThumbnailBits(grey.data(), 50, 50, 20, 8);
    ASSERT_TRUE(holding->HasThumbnail());
    ASSERT_EQ(catalog.AddFile(holding.get(), nullptr, 0), 0);
    EXPECT_EQ(Thumbnail(catalog, 0).depth, 8);
    EXPECT_EQ(Thumbnail(catalog, 0).width, 50);

    // A JPEG picture without a preview: made from the picture when asked.
    const std::string picture = vl::test::WritePnm(Path("picture.ppm"), 200, 100, 3, JpegSourcePixels(200, 100, 3, 4));
    ASSERT_TRUE(vl::test::RunCommand("cjpeg " + vl::test::Quote(picture) + " > " + vl::test::Quote(Path("p.jpg"))));
    std::unique_ptr<MediaFile> plain(CreateMediaEntryForPath(Path("p.jpg").c_str()));
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(catalog.AddFile(plain.get(), nullptr, 0), 1);
    EXPECT_EQ(catalog.HasEntryThumbnail(1), 0);
    ASSERT_EQ(catalog.DeleteEntry(1), 1);
    ASSERT_EQ(catalog.AddFile(plain.get(), "made", 1), 1);
    const Decoded made = Thumbnail(catalog, 1);
    EXPECT_EQ(made.width, 96);
    EXPECT_EQ(made.rows, 48);
    EXPECT_EQ(made.depth, 24);
    EXPECT_EQ(catalog.GetEntryFileType(1), kFileTypeJpeg);
    EXPECT_EQ(catalog.GetEntryFileSize(1), static_cast<DWORD>(ReadBytes(Path("p.jpg")).size()));
}

} // namespace
