// The Photo CD reader: sizes chosen from the resolution code, planes and
// colours checked against ffmpeg's decoder and a reference of the PhotoYCC
// matrix, rotations, bands, the tone table, thumbnails from the overview or
// the pack, disc identities, and packs that are cut short or foreign.
#include "formats/tests/CodecFrameTestSupport.h"
#include "formats/tests/PhotoCdTestSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/QuickThumbnail.h"
#include "formats/codec/PhotoCdCodec.h"
#include "formats/codec/PhotoCdPack.h"
#include "imaging/image/CurrentFilePath.h"
#include "model/PhotoCdReader.h"
#include "platform/win/Drives.h"

namespace {

using vl::test::CodecBytes;
using vl::test::MakePcdPack;
using vl::test::MakePcdPicture;
using vl::test::PcdPicture;
using vl::test::TestImage;
using vl::test::WritePcdFile;

// Drives the Photo CD codec against packs that each test builds in a temporary folder, and
// compares the result with colours computed here from the pack's own planes. Most picture tests go
// through Read, which sets the global resolution code, opens the file through the codec frame and
// hands back the finished image; others call the pack, band, thumbnail or disc functions directly.
// MakeDisc feeds a mount table so that an ordinary folder counts as a CD. The resolution code and
// the mount table are shared state outside the fixture: they must be set before the call that
// depends on them, and TearDown sets both again after each test.
class PhotoCdCodecTest : public vl::test::CodecEngineTest {
protected:
    // Both settings go through free functions, so they outlive the fixture object. Without this
    // step a test that ended at Base/16 would leave that size chosen for the next test in the same
    // process.
    void TearDown() override
    {
        SetPhotoCdResolution(kPhotoCdBase);
        vl::platform::SetMountTableFile("");
        CodecEngineTest::TearDown();
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = temp_->Path(name);
        WritePcdFile(path, bytes);
        return path;
    }

    // Opens and reads the pack through the codec frame at the code.
    TestImage Read(const std::string& path, int16_t code, int16_t* status)
    {
        // The size is not a parameter of the open calls; the codec takes it from this setting, so
        // it has to be in place before OpenImageAndAllocate.
        SetPhotoCdResolution(code);
        TestImage image(AllocateImageDescriptor());
        image->fileType = kFileTypePhotoCd;
        image->codecHandle = HFILE_ERROR;
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        *status = OpenImageAndAllocate(image.get());
        // Pixels are read only after a successful open, so the status reports the first step that
        // failed. Any negative status gives a null image, and callers must check the status before
        // they touch the planes.
        if (*status >= 0)
            *status = ReadOpenedImage(image.get());
        if (*status < 0)
            return nullptr;
        return image;
    }

    // A folder that the mount table makes a CD drive.
    std::string MakeDisc(const std::string& name)
    {
        const std::string root = temp_->Path(name);
        mkdir(root.c_str(), 0755);
        // Lines accumulate in mounts_ and the whole table is written again on each call, so discs
        // made earlier in a test stay mounted. The first call with "bad" adds "/dev/sr0
        // <folder>/bad iso9660 ro 0 0". The mount point is entered without a trailing slash, while
        // the returned path has one so that callers can append names directly.
        mounts_ += "/dev/sr" + std::to_string(discs_++) + " " + root + " iso9660 ro 0 0\n";
        WritePcdFile(temp_->Path("mounts"), std::vector<uint8_t>(mounts_.begin(), mounts_.end()));
        vl::platform::SetMountTableFile(temp_->Path("mounts"));
        return root + "/";
    }

    // Starts with an ordinary root file system, so paths outside the made discs still belong to a
    // mount, but not to a CD one.
    std::string mounts_ = "/dev/sda1 / ext4 rw 0 0\n";
    // Number of the next /dev/sr device; it gives each disc of a test a device name of its own.
    int discs_ = 0;
};

// ---- A reference of the colours, computed here --------------------------------

// The tone table through its samples, rounded to the nearest.
std::vector<int> ReferenceTone()
{
    // Pairs of input level and output value, with inputs rising; the last input, 350, fixes the
    // table at 351 entries. Inputs 29 and 30 both give 29, so the curve has a flat step there.
    const int samples[][2] = {{0, 0},     {29, 29},   {30, 29},   {100, 101}, {150, 153}, {200, 199}, {225, 218},
                              {250, 233}, {275, 243}, {300, 249}, {325, 253}, {344, 255}, {350, 255}};
    std::vector<int> tone(351);
    for (size_t s = 0; s + 1 < std::size(samples); ++s)
        for (int x = samples[s][0]; x <= samples[s + 1][0]; ++x) {
            // Linear interpolation between neighbouring samples. Input 65 lies halfway between 30
            // and 100, so it gives 29 + 0.5 * 72 = 65, and adding 0.5 before the floor leaves 65.
            // A shared end point is written by both of its segments with the same value.
            const double t = double(x - samples[s][0]) / (samples[s + 1][0] - samples[s][0]);
            tone[x] = static_cast<int>(std::floor(samples[s][1] + t * (samples[s + 1][1] - samples[s][1]) + 0.5));
        }
    return tone;
}

// L = 1.3584 Y, C1 = 2.2179 (Cb - 156), C2 = 1.8215 (Cr - 137);
// R = L + C2, G = L - 0.194 C1 - 0.509 C2, B = L + C1; in exact integers
// of 1e-7, rounded halves up, limited to 0..350.
void ReferenceRgb(int y, int cb, int cr, const std::vector<int>& tone, uint8_t out[3])
{
    // The 1000LL makes the product 64-bit before y is applied: at y = 255 it is 3,463,920,000,
    // which no longer fits a signed 32-bit integer. For neutral chroma (156 and 137) and y = 100
    // the sum stands for 135.84, rounds to level 136, and the tone table turns that into 138.
    const int64_t l = 13584 * 1000LL * y;
    const int64_t c1 = 22179 * 1000LL * (cb - 156);
    const int64_t c2 = 18215 * 1000LL * (cr - 137);
    // The divisions by 1000 leave no remainder, since c1 and c2 already hold a factor of 1000.
    // Negative chroma therefore is not bent by truncation towards zero.
    const int64_t sums[3] = {l + c2, l - (194 * c1) / 1000 - (509 * c2) / 1000, l + c1};
    for (int k = 0; k < 3; ++k) {
        // Adding 5,000,000, half a unit at this scale, before the floor rounds halves up for
        // negative sums too. The clamp then keeps the index inside the 351 entries, because strong
        // chroma can push a sum below 0 or above 350.
        const int64_t v = static_cast<int64_t>(std::floor((sums[k] + 5000000) / 1e7));
        out[k] = static_cast<uint8_t>(tone[std::clamp<int64_t>(v, 0, 350)]);
    }
}

CodecBytes ReferencePicture(const PcdPicture& p)
{
    const std::vector<int> tone = ReferenceTone();
    CodecBytes rgb(static_cast<size_t>(p.width) * p.height * 3);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Chroma has half the width and half the height, and each sample is repeated over a
            // block of 2 x 2 pixels without smoothing. At width 768 the pixel x = 5, y = 3 takes
            // chroma sample 1 * 384 + 2 = 386.
            const size_t c = static_cast<size_t>(y / 2) * (p.width / 2) + x / 2;
            ReferenceRgb(p.luma[static_cast<size_t>(y) * p.width + x], p.c1[c], p.c2[c], tone,
                         &rgb[(static_cast<size_t>(y) * p.width + x) * 3]);
        }
    return rgb;
}

// ---- Sizes ---------------------------------------------------------------------

TEST_F(PhotoCdCodecTest, TheResolutionCodeChoosesTheSizeAndFallsBackNeverToBase16)
{
    const std::string full = Write("full.pcd", MakePcdPack(1).bytes);
    const std::string noBase = Write("nobase.pcd", MakePcdPack(2, 2).bytes);
    // Codes above Base and the unknown code 1234 all end at Base, and a pack without Base falls
    // back to Base/4. The resolution shrinks with the width, 768 / 128 = 384 / 64 = 192 / 32 = 6,
    // so the picture stays 6 inches wide at every size.
    const struct {
        const std::string* path;
        int16_t code;
        int width;
        int dpi;
    } cases[] = {
        {&full, kPhotoCdBaseTimes16, 768, 128}, {&full, kPhotoCdBaseTimes4, 768, 128}, {&full, kPhotoCdBase, 768, 128},
        {&full, kPhotoCdBaseOver4, 384, 64},    {&full, kPhotoCdBaseOver16, 192, 32},  {&full, 1234, 768, 128},
        {&noBase, kPhotoCdBaseTimes16, 384, 64}, {&noBase, kPhotoCdBase, 384, 64},     {&noBase, kPhotoCdBaseOver16, 192, 32},
    };
    for (const auto& c : cases) {
        int16_t status = 0;
        TestImage image = Read(*c.path, c.code, &status);
        ASSERT_EQ(status, 0) << *c.path << " " << c.code;
        EXPECT_EQ(image->planes[0].width, c.width) << c.code;
        EXPECT_EQ(image->planes[0].height, c.width * 2 / 3) << c.code;
        EXPECT_EQ(image->planes[0].xResolution, c.dpi) << c.code;
        EXPECT_EQ(image->planes[0].depth, 24);
    }
    // A pack holding only Base/16 opens nothing but Base/16.
    const std::string small = Write("small.pcd", MakePcdPack(3, 1).bytes);
    int16_t status = 0;
    // Asking for Base must fail here although Base/16 is present: the smallest size is delivered
    // only when it is asked for by its own code.
    EXPECT_EQ(Read(small, kPhotoCdBase, &status), nullptr);
    EXPECT_EQ(status, kStatusNotSupported);
    EXPECT_NE(Read(small, kPhotoCdBaseOver16, &status), nullptr);
}

// ---- Pixels --------------------------------------------------------------------

TEST_F(PhotoCdCodecTest, PlanesMatchFfmpegAndColoursMatchTheMatrixAndToneTable)
{
    if (!vl::test::HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // ffmpeg reads a pack of up to 788,480 bytes at Base and a larger one
    // at the size -lowres names.
    const vl::test::PcdPack pack = MakePcdPack(7, 3, 0, vl::test::kPcdFfmpegBaseLimit + 2048);
    const std::string base = Write("base.pcd", std::vector<uint8_t>(pack.bytes.begin(), pack.bytes.begin() +
                                                                                          vl::test::kPcdFfmpegBaseLimit));
    const std::string padded = Write("padded.pcd", pack.bytes);
    // The unpadded file is used for Base and the longer one for the two smaller sizes, because the
    // file length decides whether ffmpeg heeds the lowres value.
    const struct {
        const std::string* path;
        int index;
        int lowres;
        int16_t code;
    } cases[] = {{&base, kPhotoCdIndexBase, 0, kPhotoCdBase},
                 {&padded, kPhotoCdIndexBase4, 3, kPhotoCdBaseOver4},
                 {&padded, kPhotoCdIndexBase16, 4, kPhotoCdBaseOver16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        PhotoCdPack reader;
        ASSERT_EQ(reader.Open(c.path->c_str(), false), 0);
        ASSERT_TRUE(reader.SelectResolution(c.index));
        PhotoCdPlanes planes;
        ASSERT_TRUE(reader.ReadPlanes(&planes));
        // The size index counts from 1 and the pictures vector from 0, smallest size first, hence
        // the subtraction.
        EXPECT_EQ(planes.luma, pack.pictures[c.index - 1].luma);

        // ffmpeg hands the chroma planes over centred on 128: C1 less 28
        // and C2 less 9, limited to 0..255.
        CodecBytes yuv, peer;
        ASSERT_TRUE(vl::test::FfmpegDecodeBoth(*c.path, c.lowres, &yuv, &peer));
        const size_t n = planes.luma.size();
        // Planar 4:2:0 data holds n luma bytes and then two chroma planes of n / 4 each. At Base
        // that is 393,216 + 2 * 98,304 = 589,824 bytes, with the second chroma plane starting at
        // 491,520.
        ASSERT_EQ(yuv.size(), n * 3 / 2);
        EXPECT_TRUE(std::equal(planes.luma.begin(), planes.luma.end(), yuv.begin()));
        CodecBytes u, v;
        // The neutral values of the colour reference, 156 and 137, both land on 128 after these
        // shifts. Low samples need the clamp: a C1 of 10 would become -18 and has to compare as 0.
        for (uint8_t s : planes.c1)
            u.push_back(static_cast<uint8_t>(std::clamp(s - 28, 0, 255)));
        for (uint8_t s : planes.c2)
            v.push_back(static_cast<uint8_t>(std::clamp(s - 9, 0, 255)));
        EXPECT_TRUE(std::equal(u.begin(), u.end(), yuv.begin() + static_cast<long>(n)));
        EXPECT_TRUE(std::equal(v.begin(), v.end(), yuv.begin() + static_cast<long>(n + n / 4)));

        // Through the frame: the reference of the matrix and table, and
        // near ffmpeg's own RGB, which takes the planes as BT.709 and
        // knows no tone table: within 64 per channel, 40 on average.
        int16_t status = 0;
        TestImage image = Read(*c.path, c.code, &status);
        ASSERT_EQ(status, 0);
        const CodecBytes rgb = vl::test::ImageAsRgb(*image);
        EXPECT_EQ(rgb, ReferencePicture(pack.pictures[c.index - 1]));
        ASSERT_EQ(peer.size(), rgb.size());
        // A mistake shared by the codec and the reference above would pass the exact comparison;
        // the distance to an independent decoder puts a limit on it. The bounds are wide because
        // the two colour conversions differ by design.
        int worst = 0;
        double total = 0;
        for (size_t i = 0; i < rgb.size(); ++i) {
            const int d = std::abs(rgb[i] - peer[i]);
            worst = std::max(worst, d);
            total += d;
        }
        EXPECT_LE(worst, 64);
        EXPECT_LE(total / rgb.size(), 40.0);
    }
}

TEST_F(PhotoCdCodecTest, EachRotationCodeTurnsThePicture)
{
    // Stored with a bright mark at its top-left; code k shows it turned by
    // k quarter turns counter-clockwise.
    // The code stands in the first sector (0x48), in the pack information's
    // attribute byte (0xE02, where ImageMagick writes it) or in both, the
    // attribute byte counting when it turns the picture.
    const struct {
        // Only the low two bits of either byte turn the picture: 0xFC counts as 0 and 0xF2 as 2.
        // In the pair 3 and 1 the attribute byte wins, while 0x10 has no turn bits set and leaves
        // the header's 1 in force.
        uint8_t code;
        uint8_t attributes;
        int width;
        int markX; // where the mark's corner pixel lands
        int markY;
    } cases[] = {{0, 0, 768, 0, 0},     {1, 0, 512, 0, 767},    {2, 0, 768, 767, 511}, {3, 0, 512, 511, 0},
                 {0xFC, 0, 768, 0, 0},  {0, 1, 512, 0, 767},    {0, 0xF2, 768, 767, 511}, {0, 3, 512, 511, 0},
                 {3, 1, 512, 0, 767},   {1, 0x10, 512, 0, 767}};
    for (const auto& c : cases) {
        vl::test::PcdPack pack = MakePcdPack(11, 3, c.code, 0, true);
        pack.bytes[0xE02] = c.attributes;
        const std::string path =
            Write("rot" + std::to_string(c.code) + "_" + std::to_string(c.attributes) + ".pcd", pack.bytes);
        int16_t status = 0;
        TestImage image = Read(path, kPhotoCdBase, &status);
        ASSERT_EQ(status, 0);
        const int w = image->planes[0].width;
        const int h = image->planes[0].height;
        const int code = (c.attributes & 3) != 0 ? c.attributes & 3 : c.code & 3;
        EXPECT_EQ(w, c.width) << int(c.code) << " " << int(c.attributes);
        // With the width checked just before, the product also pins the height: 512 wide means 768
        // high.
        EXPECT_EQ(w * h, 768 * 512);
        const CodecBytes rgb = vl::test::ImageAsRgb(*image);
        const CodecBytes upright = ReferencePicture(pack.pictures[2]);
        // The whole picture equals the reference turned, pixel by pixel.
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            for (int x = 0; x < w && same; ++x) {
                int sx = x, sy = y;
                // Maps a shown pixel back to its stored position. For code 1 the shown corner x =
                // 0, y = 767 gives sx = 0 and sy = 0, the stored top-left, which is where the
                // table expects the mark. Both loops stop at the first difference.
                switch (code) {
                case 1: sx = 767 - y; sy = x; break;
                case 2: sx = 767 - x; sy = 511 - y; break;
                case 3: sx = y; sy = 511 - x; break;
                default: break;
                }
                same = std::equal(&rgb[(size_t(y) * w + x) * 3], &rgb[(size_t(y) * w + x) * 3] + 3,
                                  &upright[(size_t(sy) * 768 + sx) * 3]);
            }
        EXPECT_TRUE(same) << int(c.code) << " " << int(c.attributes);
        // The corner is checked against a fixed position as well, so the direction of the turn
        // does not rest on the mapping above alone.
        EXPECT_GT(rgb[(size_t(c.markY) * w + c.markX) * 3], 240) << int(c.code) << " " << int(c.attributes);
    }
}

TEST_F(PhotoCdCodecTest, AnUprightPictureWrittenByImageMagickOpensUprightAsImageMagickReadsIt)
{
    if (std::system("convert -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not installed";
    // A picture of 512 x 768, red at its top and blue at its bottom; the
    // pack holds it on its side with the turn in its attributes.
    const std::string upright = temp_->Path("upright.png");
    const std::string path = temp_->Path("upright.pcd");
    ASSERT_EQ(std::system(("convert -size 512x768 gradient:red-blue '" + upright + "' && convert '" + upright +
                           "' '" + path + "'")
                              .c_str()),
              0);
    // Asks ImageMagick for the size it sees in the pack. Unless its own reading is 512 x 768, the
    // comparison below would say nothing about the turn.
    FILE* peer = popen(("convert '" + path + "[3]' -format '%w %h' info:").c_str(), "r");
    ASSERT_NE(peer, nullptr);
    int peerWidth = 0;
    int peerHeight = 0;
    ASSERT_EQ(std::fscanf(peer, "%d %d", &peerWidth, &peerHeight), 2);
    pclose(peer);
    ASSERT_EQ(peerWidth, 512);
    ASSERT_EQ(peerHeight, 768);

    int16_t status = 0;
    TestImage image = Read(path, kPhotoCdBase, &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(image->planes[0].width, 512);
    ASSERT_EQ(image->planes[0].height, 768);
    const CodecBytes rgb = vl::test::ImageAsRgb(*image);
    // Samples sit about 8 rows from the top and bottom edges, in the middle column, where the
    // gradient is nearly pure red or blue. The limits of 200 and 60 leave room for loss in the
    // colour conversion, yet a picture turned upside down would swap the two and fail.
    const uint8_t* top = &rgb[(size_t(8) * 512 + 256) * 3];
    const uint8_t* bottom = &rgb[(size_t(760) * 512 + 256) * 3];
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
}

TEST_F(PhotoCdCodecTest, RowsComeInBandsAndReadsAfterSeeksEqualAStraightRead)
{
    // At Base and Base/16 the expected band is a quarter of the height, rounded down but at least
    // 1: 130 gives 32 and 3 gives 1. The two larger sizes expect 64 rows.
    const struct {
        int index;
        int height;
        int band;
    } bands[] = {{kPhotoCdIndexBase, 512, 128}, {kPhotoCdIndexBase, 130, 32}, {kPhotoCdIndex4Base, 1024, 64},
                 {kPhotoCdIndex16Base, 2048, 64}, {kPhotoCdIndexBase16, 3, 1}};
    for (const auto& b : bands)
        EXPECT_EQ(PhotoCdBandRows(b.index, b.height), b.band) << b.height;

    const vl::test::PcdPack pack = MakePcdPack(21);
    const std::string path = Write("bands.pcd", pack.bytes);
    const CodecBytes straight = ReferencePicture(pack.pictures[2]);
    const size_t rowBytes = 768 * 3;
    // The chunks cover single rows, a size that leaves a remainder (73 * 7 = 511, so the last
    // request is one row), exactly one band of 128, one row more than a band so that requests
    // straddle bands, and the whole picture at once.
    for (int chunk : {1, 7, 128, 129, 512}) {
        SetPhotoCdResolution(kPhotoCdBase);
        ImageDescriptorRecord record;
        std::strncpy(record.path, path.c_str(), sizeof record.path - 1);
        ImageCodecContext c;
        c.record = &record;
        ASSERT_EQ(BeginPhotoCdRead(&c), 0);
        CodecBytes rows(rowBytes * 512);
        for (int top = 0; top < 512; top += chunk) {
            // Other reads of the same file move its position in between.
            const HFILE file = _lopen(path.c_str(), OF_READ);
            ASSERT_NE(file, HFILE_ERROR);
            ASSERT_GT(SeekFile64(file, 5000 + top, FILE_BEGIN), 0);
            _lclose(file);
            // Each request names its own target and row count, but no starting row: the context
            // carries the position from one call to the next, so requests must follow each other
            // from the top.
            c.rows = rows.data() + top * rowBytes;
            c.bandRows = static_cast<int16_t>(std::min(chunk, 512 - top));
            ASSERT_EQ(ReadPhotoCdRows(&c), c.bandRows);
        }
        EndPhotoCdRead(&c);
        EXPECT_EQ(rows, straight) << chunk;
    }
}

TEST_F(PhotoCdCodecTest, TheToneTableFollowsItsSamples)
{
    const uint8_t* tone = PhotoCdToneTable();
    for (int i = 0; i <= 29; ++i)
        EXPECT_EQ(tone[i], i);
    const int samples[][2] = {{30, 29},   {100, 101}, {150, 153}, {200, 199}, {225, 218}, {250, 233},
                              {275, 243}, {300, 249}, {325, 253}, {344, 255}, {350, 255}};
    for (const auto& s : samples)
        EXPECT_EQ(tone[s[0]], s[1]) << s[0];
    // Neighbours may be equal, as at 29 and 30, so the table is required not to fall rather than
    // to rise strictly.
    for (int i = 1; i < kPhotoCdToneEntries; ++i)
        EXPECT_GE(tone[i], tone[i - 1]) << i;
    for (int i = 344; i <= 350; ++i)
        EXPECT_EQ(tone[i], 255);
}

// ---- Thumbnails and discs ---------------------------------------------------------

TEST_F(PhotoCdCodecTest, ThumbnailsComeFromTheOverviewOnlyInsideThePhotoCdFolders)
{
    const std::string disc = MakeDisc("disc");
    mkdir((disc + "PHOTO_CD").c_str(), 0755);
    mkdir((disc + "PHOTO_CD/IMAGES").c_str(), 0755);
    mkdir((disc + "OTHER").c_str(), 0755);
    std::vector<PcdPicture> pictures;
    for (int i = 1; i <= 12; ++i)
        pictures.push_back(MakePcdPicture(192, 128, 500 + i));
    // Image 12 is stored turned a quarter turn.
    std::vector<uint8_t> rotations(12, 0);
    rotations[11] = 1;
    // The overview's pictures and the pack are made from different seeds, so the pixels of a
    // thumbnail show which of the two it came from.
    WritePcdFile(disc + "PHOTO_CD/OVERVIEW.PCD", vl::test::MakePcdOverview(pictures, rotations));
    WritePcdFile(disc + "PHOTO_CD/INFO.PCD", vl::test::MakePcdInfo("DISC00000042"));
    const vl::test::PcdPack pack = MakePcdPack(900);
    WritePcdFile(disc + "PHOTO_CD/IMAGES/IMG0012.PCD", pack.bytes);
    WritePcdFile(disc + "OTHER/IMG0012.PCD", pack.bytes);

    // Copies the returned block and frees it, giving an empty result when there is none. The copy
    // covers rowBytes * height, so the comparisons below also demand rows without padding.
    auto thumbnail = [&](const std::string& path, ImagePlaneDescriptor* plane) {
        TestImage image(AllocateImageDescriptor());
        image->fileType = kFileTypePhotoCd;
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        const HFILE file = _lopen(path.c_str(), OF_READ);
        image->codecHandle = file;
        HGLOBAL block = ReadQuickThumbnail(image.get(), plane, 0, nullptr);
        _lclose(file);
        CodecBytes bytes;
        if (block != nullptr) {
            const auto* bits = static_cast<const uint8_t*>(GlobalLock(block));
            bytes.assign(bits, bits + static_cast<size_t>(plane->rowBytes) * plane->height);
            GlobalUnlock(block);
            GlobalFree(block);
        }
        return bytes;
    };
    // Every second pixel of every second row of a picture, turned.
    auto halved = [](const CodecBytes& rgb, int w, int h, int rotation) {
        // Turning comes before thinning, and the order matters: under a quarter turn the even
        // output rows can come from odd source columns. A 192 x 128 picture turned once is 128 x
        // 192 and thins to 64 x 96.
        int ow = 0, oh = 0;
        const std::vector<uint8_t> turned = RotatePhotoCdRgb(rgb.data(), w, h, rotation, &ow, &oh);
        CodecBytes out;
        for (int y = 0; y < oh; y += 2)
            for (int x = 0; x < ow; x += 2)
                out.insert(out.end(), &turned[(size_t(y) * ow + x) * 3], &turned[(size_t(y) * ow + x) * 3] + 3);
        return out;
    };

    ImagePlaneDescriptor plane;
    const std::string mixedCase = disc + "PHOTO_CD/IMAGES/IMG0012.PCD";
    // File number 0012 selects picture 12 of the overview, which is index 11 here, together with
    // its stored turn.
    EXPECT_EQ(thumbnail(mixedCase, &plane), halved(ReferencePicture(pictures[11]), 192, 128, 1));
    EXPECT_EQ(plane.width, 64);
    EXPECT_EQ(plane.height, 96);
    EXPECT_EQ(plane.depth, 24);
    // Elsewhere on the disc the pack's own smallest size serves.
    EXPECT_EQ(thumbnail(disc + "OTHER/IMG0012.PCD", &plane), halved(ReferencePicture(pack.pictures[0]), 192, 128, 0));
    EXPECT_EQ(plane.width, 96);

    PhotoCdDiscRecord record;
    EXPECT_EQ(OpenPhotoCdOverview((disc + "OTHER/*.PCD").c_str(), &record), 0);
    // The disc root and both Photo CD folders lead to the same overview. Each successful open
    // hands out an overview that has to be closed.
    for (const std::string& folder : {disc + "*.PCD", disc + "PHOTO_CD/*.PCD", disc + "PHOTO_CD/IMAGES/*.PCD"}) {
        ASSERT_EQ(OpenPhotoCdOverview(folder.c_str(), &record), 1) << folder;
        EXPECT_EQ(record.imageCount, 12);
        EXPECT_STREQ(record.identity, "DISC00000042");
        ClosePhotoCdOverview(record.overview);
    }
    // Twelve characters of identity and the terminator.
    char identity[13];
    EXPECT_EQ(ReadPhotoCdDiscId(mixedCase.c_str(), identity), 0);
    EXPECT_STREQ(identity, "DISC00000042");
    // A path outside the disc must fail and must also not leave the identity of the previous call
    // in the buffer.
    EXPECT_EQ(ReadPhotoCdDiscId(temp_->Path("full.pcd").c_str(), identity), kStatusNotSupported);
    EXPECT_STREQ(identity, "");

    // ffmpeg decodes an overview's first picture.
    if (vl::test::HaveFfmpeg()) {
        const CodecBytes yuv = vl::test::FfmpegDecode(disc + "PHOTO_CD/OVERVIEW.PCD", 0, "yuv420p");
        PhotoCdPack overview;
        ASSERT_EQ(overview.Open((disc + "PHOTO_CD/OVERVIEW.PCD").c_str(), true), 0);
        // An overview is opened with the flag true and needs a picture chosen, counted from 1,
        // before the size and the planes.
        ASSERT_TRUE(overview.SelectImage(1));
        ASSERT_TRUE(overview.SelectResolution(kPhotoCdIndexBase16));
        PhotoCdPlanes planes;
        ASSERT_TRUE(overview.ReadPlanes(&planes));
        ASSERT_GE(yuv.size(), planes.luma.size());
        EXPECT_TRUE(std::equal(planes.luma.begin(), planes.luma.end(), yuv.begin()));
    }
}

TEST_F(PhotoCdCodecTest, TheInformationReaderDescribesThePackAtTheChosenSize)
{
    const std::string path = Write("info.pcd", MakePcdPack(31, 3, 1).bytes);
    ImagePlaneDescriptor plane;
    SetPhotoCdResolution(kPhotoCdBaseOver4);
    ASSERT_EQ(ReadPhotoCdImageInfo(path.c_str(), &plane), 1);
    // Base/4 is stored as 384 x 256; the pack's quarter turn swaps the sides, so the information
    // already describes the picture as shown.
    EXPECT_EQ(plane.width, 256);
    EXPECT_EQ(plane.height, 384);
    EXPECT_EQ(plane.xResolution, 64);
    EXPECT_EQ(ReadPhotoCdImageInfo(temp_->Path("none.pcd").c_str(), &plane), 0);
}

// ---- Hostile files -----------------------------------------------------------------

TEST_F(PhotoCdCodecTest, CutOrForeignPacksAreRefusedWithoutReadingPastTheirEnd)
{
    const std::vector<uint8_t> good = MakePcdPack(41).bytes;
    auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(size)); };
    std::vector<uint8_t> wrongMark = good;
    wrongMark[2048 + 4] = 'X';
    const std::vector<uint8_t> overview = vl::test::MakePcdOverview({MakePcdPicture(192, 128, 1)});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } packs[] = {
        {"empty", {}},
        {"header only", cut(2100)},
        {"inside Base/16", cut(8192 + 1000)},
        {"inside Base/4", cut(47104 + 1000)},
        {"inside Base", cut(196608 + 589823)},
        {"wrong mark", wrongMark},
        {"an overview", overview},
    };
    for (const auto& p : packs) {
        const std::string path = Write("bad.pcd", p.bytes);
        // Both codes must fail even where the smaller size is complete: a cut inside Base/4 or
        // Base leaves Base/16 whole, yet the pack is refused. The cut inside Base lacks just one
        // byte, since that size takes 768 * 512 * 3 / 2 = 589,824.
        for (int16_t code : {kPhotoCdBase, kPhotoCdBaseOver16}) {
            int16_t status = 0;
            EXPECT_EQ(Read(path, code, &status), nullptr) << p.name;
            EXPECT_EQ(status, kStatusNotSupported) << p.name;
        }
        ImagePlaneDescriptor plane;
        // The thumbnail call gets no open file handle, so the path set here is what names the
        // file.
        SetCurrentFilePath(path.c_str());
        HGLOBAL block = nullptr;
        EXPECT_EQ(MakePhotoCdThumbnail(HFILE_ERROR, &plane, &block), 0) << p.name;
        EXPECT_EQ(block, nullptr);
    }

    // Overviews that promise no picture or more than the file holds, and a
    // disc information file too short for its identity.
    const std::string disc = MakeDisc("bad");
    mkdir((disc + "PHOTO_CD").c_str(), 0755);
    const std::vector<PcdPicture> two = {MakePcdPicture(192, 128, 1), MakePcdPicture(192, 128, 2)};
    WritePcdFile(disc + "PHOTO_CD/INFO.PCD", {'P', 'H', 'O', 'T', 'O'});
    // The written count disagrees with the two pictures present: none, one too many, and the
    // largest 16-bit value.
    for (int count : {0, 3, 65535}) {
        WritePcdFile(disc + "PHOTO_CD/OVERVIEW.PCD", vl::test::MakePcdOverview(two, {}, count));
        PhotoCdDiscRecord record;
        EXPECT_EQ(OpenPhotoCdOverview((disc + "*.PCD").c_str(), &record), 0) << count;
    }
    char identity[13];
    EXPECT_EQ(ReadPhotoCdDiscId((disc + "PHOTO_CD/x").c_str(), identity), kStatusNotSupported);
    EXPECT_STREQ(identity, "");
    // A good overview still opens with the short information: no identity.
    WritePcdFile(disc + "PHOTO_CD/OVERVIEW.PCD", vl::test::MakePcdOverview(two));
    PhotoCdDiscRecord record;
    ASSERT_EQ(OpenPhotoCdOverview((disc + "*.PCD").c_str(), &record), 1);
    EXPECT_STREQ(record.identity, "");
    HGLOBAL block = nullptr;
    // Pictures count from 1, so 3 is past the end of two and must fail, while 2 is the last valid
    // one. The successful call passes the block to the caller, who frees it; after the overview is
    // closed, even picture 1 is refused.
    EXPECT_EQ(MakeOverviewThumbnail(nullptr, &block, record.overview, 3), 0);
    ASSERT_EQ(MakeOverviewThumbnail(nullptr, &block, record.overview, 2), 1);
    GlobalFree(block);
    ClosePhotoCdOverview(record.overview);
    EXPECT_EQ(MakeOverviewThumbnail(nullptr, &block, record.overview, 1), 0);
}

} // namespace
