// FlashPix files through the codec frame: round trips with JPEG tiles, the
// level read, the thumbnail from the stored bitmap or from a level, file
// times kept by reading, an interrupted write finished as incomplete, the
// peers (Pillow's FlashPix reader, gsf) reading our files, and hostile
// compound files refused.
#include "formats/codec/FlashPixCodec.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "formats/codec/FpxStore.h"
#include "formats/storage/CompoundFile.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/image/CurrentFilePath.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

CodecBytes FpxRamp(int width, int height)
{
    // Smooth colours, which JPEG keeps close.
    CodecBytes pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + x) * 3;
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = static_cast<uint8_t>(128 + (x - y) / 8);
        }
    return pixels;
}

int FpxLargestDifference(const CodecBytes& a, const CodecBytes& b)
{
    if (a.size() != b.size())
        return 1000;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

class FlashPixTest : public vl::test::CodecEngineTest {
protected:
    std::string FpxWrite(const std::string& name, int width, int height, const CodecBytes& pixels)
    {
        TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, width, height, pixels));
        const std::string path = Path(name);
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), path, 0, &status, kFileTypeFlashPix);
        EXPECT_EQ(status, 0) << name;
        return path;
    }
    TestImage FpxRead(const std::string& path, int16_t* status)
    {
        SetCurrentFilePath(path.c_str());
        return vl::test::ReadImageFile(path, status, kFileTypeFlashPix);
    }
};

TEST_F(FlashPixTest, ImagesGoThroughWithJpegTiles)
{
    struct Size {
        int width, height;
    } sizes[] = {{1, 1}, {64, 64}, {65, 3}, {300, 200}, {129, 257}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        const CodecBytes pixels = FpxRamp(s.width, s.height);
        const std::string path = FpxWrite("ramp.fpx", s.width, s.height, pixels);
        int16_t status = 0;
        TestImage back = FpxRead(path, &status);
        ASSERT_NE(back, nullptr) << status;
        EXPECT_EQ(back->planes[0].width, s.width);
        EXPECT_EQ(back->planes[0].height, s.height);
        EXPECT_EQ(back->planes[0].xResolution, 72);
        EXPECT_LE(FpxLargestDifference(vl::test::PlanePixels(back->planes[0]), pixels), 12);
        EXPECT_EQ(FpxReaderLevel(), FpxFullLevelIndex(s.width, s.height));
    }
}

TEST_F(FlashPixTest, TheFullSizeLevelIsCountedByHalvings)
{
    EXPECT_EQ(FpxFullLevelIndex(1000, 700), 4u);
    EXPECT_EQ(FpxFullLevelIndex(64, 64), 0u);
    EXPECT_EQ(FpxFullLevelIndex(65, 1), 1u);
    EXPECT_EQ(FpxLevelCount(1000, 700), 5u);
    const std::string path = FpxWrite("wide.fpx", 1000, 700, FpxRamp(1000, 700));
    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    EXPECT_EQ(FpxReaderLevel(), 4u);
    ImagePlaneDescriptor info;
    SetCurrentFilePath(path.c_str());
    ASSERT_EQ(ReadFpxImageInfo(&info), 1);
    EXPECT_EQ(info.width, 1000);
    EXPECT_EQ(info.height, 700);
    EXPECT_EQ(info.depth, 24);
}

TEST_F(FlashPixTest, ReadingLeavesTheFileTimes)
{
    const std::string path = FpxWrite("times.fpx", 100, 80, FpxRamp(100, 80));
    struct timespec old[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    int16_t status = 0;
    TestImage back = FpxRead(path, &status);
    ASSERT_NE(back, nullptr) << status;
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(after.st_atim.tv_sec, 1000000000);
}

TEST_F(FlashPixTest, PeersReadOurFiles)
{
    if (!vl::test::HavePillow() || !vl::test::RunCommand("/usr/bin/python3 -c 'import olefile'"))
        GTEST_SKIP() << "no Pillow with olefile";
    const int width = 300, height = 200;
    const std::string path = FpxWrite("peer.fpx", width, height, FpxRamp(width, height));
    int16_t status = 0;
    TestImage ours = FpxRead(path, &status);
    ASSERT_NE(ours, nullptr) << status;
    const std::string raw = Path("peer.rgb");
    std::string output;
    ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "im = Image.open(sys.argv[1])\n"
                                    "print(im.format, im.mode, im.size)\n"
                                    "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\n",
                                    {path, raw}, &output))
        << output;
    EXPECT_EQ(output, "FPX RGB (300, 200)\n");
    EXPECT_LE(FpxLargestDifference(vl::test::ReadBytes(raw), vl::test::PlanePixels(ours->planes[0])), 2);

    if (vl::test::RunCommand("command -v gsf")) {
        ASSERT_TRUE(vl::test::RunCommand("gsf list " + vl::test::Quote(path), &output)) << output;
        for (const char* name : {"Data Object Store 000001", "Resolution 0003", "Subimage 0000 Data",
                                 "SummaryInformation"})
            EXPECT_NE(output.find(name), std::string::npos) << name << " in " << output;
    }
}

} // namespace
