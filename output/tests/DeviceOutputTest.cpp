// Device outputs: an image saved to a device arrives at the device's row
// function placed on the device page, converted to the rows of its kind
// (bitmap, RGB, grey), band by band.
#include "output/DeviceOutput.h"

#include <gtest/gtest.h>

#include <cstring>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/DeviceOutputWriters.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "model/ToneCurveTable.h"
#include "output/OutputServices.h"
#include "platform/testsupport/PeakMemory.h"

namespace {

using namespace vl::test;

bool DevOutSameRect(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct DevOutCall {
    int16_t left, top, width, rows, bits;
    int32_t rowBytes;
    ShortRect output;
};

// With keepBytes false the pixels are left out and only the calls are kept, which is enough to
// count the rows of a large image.
struct DevOutRecorder {
    std::vector<DevOutCall> calls;
    CodecBytes bytes;
    bool keepBytes = true;
};

// The row function the device calls for each band; user is the fixture's recorder. It appends
// rowBytes times rows bytes, so successive bands join into one run that can be compared with the
// whole image.
int16_t DevOutRecord(const DeviceRowDescriptor* rows, int16_t left, int16_t top, const ShortRect* output, void* user)
{
    auto* r = static_cast<DevOutRecorder*>(user);
    r->calls.push_back({left, top, rows->width, rows->rows, rows->bitsPerPixel, rows->rowBytes, *output});
    if (r->keepBytes)
        r->bytes.insert(r->bytes.end(), rows->data, rows->data + static_cast<size_t>(rows->rowBytes) * rows->rows);
    return 0;
}

// Connects a recording device to the output writers. The device record and the recorder live in
// the fixture and are used by address, so TearDown clears the target before they go.
class DeviceOutputTest : public CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        InstallDeviceOutputWriters();
        device_.rowFunction = DevOutRecord;
        device_.user = &recorder_;
        SetDeviceOutputTarget(&device_);
        output_.outputDpiX = output_.outputDpiY = 72;
    }
    void TearDown() override
    {
        SetDeviceOutputTarget(nullptr);
        for (int16_t kind : {kDeviceOutputBitmap, kDeviceOutputRgb, kDeviceOutputGrey})
            SetDeviceOutputWriters(kind, nullptr);
        CodecEngineTest::TearDown();
    }
    // Assigns a new recorder in place, so device_.user stays valid and the calls belong to this
    // save alone. keepBytes is true again afterwards.
    int16_t Send(ImageDescriptorRecord* image, int16_t kind)
    {
        recorder_ = DevOutRecorder{};
        output_.outputKind = kind;
        return SaveImageByType(image, &output_, 1);
    }

    DeviceOutputRecord device_;
    DevOutRecorder recorder_;
    OutputSettings output_;
};

TEST(DeviceOutputExtent, ScalesByResolutionAndPercentInThirtyTwoBits)
{
    // The extent is dpi * pixels / resolution * scale / 100: 300 * 2000 / 72 gives 8333. 2540 *
    // 30000 / 10 is 7620000 and is held at 32767, 72 * 1 / 300 is below one and becomes 1, and a
    // resolution of 0 leaves 100 pixels at 100.
    const struct {
        int32_t dpi, pixels, resolution, scale;
        int16_t extent;
    } cases[] = {
        {72, 100, 72, 100, 100},    {72, 100, 72, 50, 50},      {300, 2000, 72, 100, 8333},
        {300, 300, 300, 100, 300},  {2540, 30000, 10, 100, 32767}, {72, 1, 300, 100, 1},
        {72, 100, 0, 100, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceOutputExtent(c.dpi, c.pixels, c.resolution, c.scale), c.extent)
            << c.dpi << " " << c.pixels << " " << c.resolution << " " << c.scale;
}

TEST_F(DeviceOutputTest, ImagesArePlacedOnTheDevicePage)
{
    // The rectangles follow from a page of 612 by 792: (612 - 100) / 2 is 256 and (792 - 50) / 2
    // is 371. At 50 percent the image is 50 by 25, and (792 - 25) / 2 drops its half to give 383.
    // An image that exceeds the page starts at 0, 0 and runs over the edge.
    const struct {
        int width, height, scale;
        ShortRect rect;
    } cases[] = {
        {100, 50, 100, {256, 371, 356, 421}},   // centred
        {1000, 900, 100, {0, 0, 1000, 900}},     // larger than the page: top-left
        {100, 50, 50, {281, 383, 331, 408}},     // half the size
    };
    for (const auto& c : cases) {
        TestImage image(MakeImageWithPixels(24, kImageTypeRgb, c.width, c.height,
                                            PatternBytes(static_cast<size_t>(c.width) * c.height * 3, 1)));
        output_.outputScaleX = output_.outputScaleY = static_cast<int16_t>(c.scale);
        ASSERT_EQ(Send(image.get(), kDeviceOutputRgb), 0);
        EXPECT_TRUE(DevOutSameRect(device_.outputRect, c.rect)) << c.width << "x" << c.height << " at " << c.scale;
        ASSERT_FALSE(recorder_.calls.empty());
        EXPECT_EQ(recorder_.calls[0].left, c.rect.left);
        EXPECT_EQ(recorder_.calls[0].top, c.rect.top);
        // Bands must follow each other without a gap or an overlap. Their tops count image rows,
        // not scaled ones: at 50 percent the rectangle is 25 high, yet the tops advance by 50 in
        // total.
        int next = c.rect.top;
        for (const DevOutCall& call : recorder_.calls) {
            EXPECT_EQ(call.top, next);
            next += call.rows;
        }
        EXPECT_EQ(next, c.rect.top + c.height);
    }
}

TEST_F(DeviceOutputTest, RgbRowsComeAsTheImageHoldsThemSwappedOrToned)
{
    // 37 pixels make 111 bytes, not a multiple of four, so the rowBytes check also shows that the
    // rows come without padding.
    const CodecBytes pixels = PatternBytes(37 * 20 * 3, 5);
    TestImage image(MakeImageWithPixels(24, kImageTypeRgb, 37, 20, pixels));
    ASSERT_EQ(Send(image.get(), kDeviceOutputRgb), 0);
    EXPECT_EQ(recorder_.bytes, pixels);
    EXPECT_EQ(recorder_.calls[0].bits, 24);
    EXPECT_EQ(recorder_.calls[0].rowBytes, 37 * 3);
    EXPECT_EQ(device_.rowBits, 24);
    EXPECT_TRUE(device_.rgbOutput);

    device_.bgrOrder = true;
    ASSERT_EQ(Send(image.get(), kDeviceOutputRgb), 0);
    CodecBytes swapped = pixels;
    for (size_t i = 0; i < swapped.size(); i += 3)
        std::swap(swapped[i], swapped[i + 2]);
    EXPECT_EQ(recorder_.bytes, swapped);
    device_.bgrOrder = false;

    device_.toneCurve = true;
    output_.printToneLevel = 3;
    ASSERT_EQ(Send(image.get(), kDeviceOutputRgb), 0);
    // Builds the expected curve with the same level 3 as the settings, and copies it because the
    // table is freed before the copy is used.
    ASSERT_EQ(BuildToneCurveTable(3, 8, 0, 0), 0);
    uint8_t table[256];
    std::memcpy(table, GetToneCurveTable(), sizeof table);
    FreeToneCurveTable();
    CodecBytes toned = pixels;
    for (uint8_t& b : toned)
        b = table[b];
    // A curve that changed nothing would let the next check pass without any toning.
    EXPECT_NE(toned, pixels);
    EXPECT_EQ(recorder_.bytes, toned);
    EXPECT_EQ(GetToneCurveTable(), nullptr) << "the close frees the table";
}

TEST_F(DeviceOutputTest, CmykImagesReachTheRgbDeviceAsRgb)
{
    const CodecBytes pixels = PatternBytes(9 * 7 * 4, 9);
    TestImage image(MakeImageWithPixels(32, 4, 9, 7, pixels));
    ASSERT_EQ(Send(image.get(), kDeviceOutputRgb), 0);
    // rowBits holds the image's 32 bits, while the rows handed over have 24.
    EXPECT_EQ(device_.rowBits, 32);
    CodecBytes rgb(9 * 7 * 3);
    ConvertCmykPixelsToRgb(9 * 7, 4, pixels.data(), 3, rgb.data(), FALSE);
    EXPECT_EQ(recorder_.bytes, rgb);
    EXPECT_EQ(recorder_.calls[0].bits, 24);
}

TEST_F(DeviceOutputTest, GreyAndBitmapKindsSendTheirRows)
{
    const CodecBytes grey = PatternBytes(21 * 6, 3);
    TestImage greyImage(MakeImageWithPixels(8, kImageTypeGrey, 21, 6, grey));
    for (int16_t kind : {kDeviceOutputGrey, kDeviceOutputGreyAlternate}) {
        ASSERT_EQ(Send(greyImage.get(), kind), 0);
        EXPECT_EQ(recorder_.bytes, grey);
        EXPECT_EQ(recorder_.calls[0].bits, 8);
        EXPECT_EQ(device_.rowBits, 8);
    }

    // The bitmap is built from one byte per pixel, 255 or 0; its rows leave packed, 21 pixels in 3
    // bytes with three bits unused.
    CodecBytes bits(21 * 6);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = (i % 3 == 0) ? 255 : 0;
    TestImage bitmap(MakeImageWithPixels(1, 0, 21, 6, bits));
    ASSERT_EQ(Send(bitmap.get(), kDeviceOutputBitmap), 0);
    ASSERT_FALSE(recorder_.calls.empty());
    EXPECT_EQ(recorder_.calls[0].bits, 1);
    EXPECT_EQ(recorder_.calls[0].rowBytes, 3);
    ASSERT_EQ(recorder_.bytes.size(), 3u * 6);
    // Row 0: pixels 0, 3, 6, ... set, most significant bit first.
    CodecBytes row0(3, 0);
    // Pixels 0, 3 and 6 give 0x80, 0x10 and 0x02, so the first byte is 0x92; the whole row is
    // 0x92, 0x49, 0x20.
    for (int x = 0; x < 21; ++x)
        if (bits[x] != 0)
            row0[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    EXPECT_EQ(CodecBytes(recorder_.bytes.begin(), recorder_.bytes.begin() + 3), row0);
}

TEST_F(DeviceOutputTest, OtherKindsAndMissingDevicesAreRefused)
{
    TestImage image(MakeImageWithPixels(24, kImageTypeRgb, 4, 4, PatternBytes(48, 2)));
    EXPECT_EQ(Send(image.get(), 5), -7001);
    SetDeviceOutputTarget(nullptr);
    EXPECT_EQ(Send(image.get(), kDeviceOutputRgb), -7001);
    EXPECT_TRUE(recorder_.calls.empty());
}

class DeviceOutputLargeTest : public DeviceOutputTest {
};

TEST_F(DeviceOutputLargeTest, ALargeOutputStreamsInBands)
{
    constexpr int kWidth = 4000, kHeight = 3000;
    TestImage image(MakeFilledImage(24, kImageTypeRgb, kWidth, kHeight, 90));
    ASSERT_TRUE(image);
    image->planes[0].rowBytes = kWidth * 3;
    // Set here, with the save called directly, because Send would turn keepBytes on again and the
    // 36000000 recorded bytes would count as growth.
    recorder_.keepBytes = false;
    const long imageKB = static_cast<long>(kWidth) * kHeight * 3 / 1024;
    // Starts after the image exists, so its own memory is not counted. The limit for the growth is
    // the size of the image, 35156 KB.
    const vl::test::PeakGrowth growth;
    output_.outputKind = kDeviceOutputRgb;
    ASSERT_EQ(SaveImageByType(image.get(), &output_, 1), 0);
    if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
        EXPECT_LT(growth.GrownKB(), imageKB) << "the peak grew by " << growth.GrownKB() << " KB";
    }
    int rows = 0;
    for (const DevOutCall& call : recorder_.calls) {
        EXPECT_LE(call.rows, 64);
        rows += call.rows;
    }
    EXPECT_EQ(rows, kHeight);
    EXPECT_TRUE(DevOutSameRect(device_.outputRect, ShortRect(0, 0, kWidth, kHeight)));
}

} // namespace
