// What the operations install beneath them: device output through the codec
// frame is sharpened by the operations' unsharp mask, and the image itself
// is left as it was.
#include "operations/OperationCalls.h"

#include <gtest/gtest.h>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/DeviceOutputWriters.h"
#include "formats/tests/CodecFrameTestSupport.h"

namespace {

using vl::test::CodecBytes;

CodecBytes g_callsRows;

int16_t CallsWriterOpen(ImageCodecContext* c)
{
    c->pageCount = 1;
    c->pages[0].Assign(c->image);
    c->pageLayouts[0] = kPageLayoutRgb;
    return 0;
}

int16_t CallsWriterRows(ImageCodecContext* c)
{
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    const size_t rowBytes = static_cast<size_t>((page.depth * page.width + 7) / 8);
    g_callsRows.insert(g_callsRows.end(), c->rows, c->rows + rowBytes * c->bandRows);
    return c->bandRows;
}

int16_t CallsWriterNothing(ImageCodecContext*) { return 0; }

const CodecCallbackSet kCallsWriter{CallsWriterOpen, CallsWriterNothing, CallsWriterRows, CallsWriterNothing,
                                    CallsWriterNothing};

class OperationCallsTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        g_callsRows.clear();
        InstallOperationCalls();
        ASSERT_TRUE(SetDeviceOutputWriters(kDeviceOutputRgb, &kCallsWriter));
    }
    void TearDown() override
    {
        SetDeviceOutputWriters(kDeviceOutputRgb, nullptr);
        SetOutputSharpener(nullptr);
        CodecEngineTest::TearDown();
    }
};

TEST_F(OperationCallsTest, DeviceOutputIsSharpenedByTheUnsharpMaskAndTheImageKeepsItsPixels)
{
    // A soft edge: left half 100, right half 150.
    CodecBytes pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels.insert(pixels.end(), 3, static_cast<uint8_t>(x < 8 ? 100 : 150));
    vl::test::TestImage image(vl::test::MakeImageWithPixels(24, kImageTypeRgb, 16, 16, pixels));
    ASSERT_NE(image, nullptr);
    OutputSettings output;
    output.outputKind = kDeviceOutputRgb;
    output.printSharpenLevel = 1;
    ASSERT_EQ(SaveImageByType(image.get(), &output, 1), 0);
    ASSERT_EQ(g_callsRows.size(), pixels.size());
    // The unsharp mask darkens the dark side of the edge and lightens the
    // light side.
    const size_t row = 8 * 16 * 3;
    EXPECT_LT(g_callsRows[row + 7 * 3], 100);
    EXPECT_GT(g_callsRows[row + 8 * 3], 150);
    EXPECT_EQ(vl::test::PlanePixels(image->planes[0]), pixels) << "the sharpening stayed in the image";
}

} // namespace
