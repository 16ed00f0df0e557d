// An embedded document stored with the real JPEG codec: the container's
// storage receives a JPEG of quality 95 that reads back as 24-bit RGB with
// the image's pixels, and the document's own image is left as it was.
#include <unistd.h>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/JpegCodec.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/ImageWindowSetup.h"
#include "platform/framework/Archive.h"

namespace imagedoc_test {
namespace {

class EmbeddedJpegTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        // The codec frame's reading and saving, the fixture's entries.
        const FileFormatCalls before = GetFileFormatCalls();
        InstallCodecFrame();
        const FileFormatCalls frame = GetFileFormatCalls();
        FileFormatCalls calls = before;
        calls.openImageByType = frame.openImageByType;
        calls.readImageBands = frame.readImageBands;
        calls.abandonOpenedImage = frame.abandonOpenedImage;
        calls.saveImageByType = frame.saveImageByType;
        SetFileFormatCalls(&calls);
        const CodecFrameProgress quiet{[] { return 0; }, [](int) {}};
        SetCodecFrameProgress(&quiet);
    }
    void TearDown() override
    {
        SetCodecFrameProgress(nullptr);
        ImageDocTest::TearDown();
    }
};

TEST_F(EmbeddedJpegTest, AStoredDocumentIsAQuality95JpegOfItsPixelsInRgb)
{
    CVellunaMFCDoc* document = OpenPreparedDocument(MakeImage(8, 1, 20, 10, 90));
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();

    std::string pattern = temp_.Folder() + "storageXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::unlink(pattern.c_str());
    CFile storage(fd);
    bool stored = true;
    try {
        CArchive archive(&storage, CArchive::store);
        document->Serialize(archive);
        archive.Close();
    } catch (const CArchiveException&) {
        stored = false;
    }
    ASSERT_TRUE(stored) << JpegLastError();

    // Quality 95 scales the first luminance entry (16) to 2.
    std::vector<uint8_t> bytes(static_cast<size_t>(storage.GetLength()));
    storage.Seek(0, CFile::begin);
    ASSERT_EQ(storage.Read(bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    const size_t dqt = 2 + 18;
    EXPECT_EQ(bytes[dqt + 1], 0xDB);
    EXPECT_EQ(bytes[dqt + 5], 2);

    // Read back: 24-bit RGB of the grey.
    storage.Seek(0, CFile::begin);
    ImageDescriptorRecord* back = AllocateImageDescriptor();
    back->fileType = 11;
    back->codecHandle = fd;
    ASSERT_EQ(OpenImageAndAllocate(back), 0) << JpegLastError();
    ASSERT_EQ(ReadOpenedImage(back), 0);
    EXPECT_EQ(back->depth, 24);
    EXPECT_EQ(back->type, kImageTypeRgb);
    const std::vector<uint8_t> pixels = Pixels(back->planes[0], 0x07);
    ASSERT_EQ(pixels.size(), 20u * 10 * 3);
    for (uint8_t v : pixels)
        EXPECT_NEAR(v, 90, 1);
    FreeImagePixels(&back->planes[0], 0, back->serial);
    FreeImageDescriptor(back);

    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(Pixels(image->planes[0], 0x01), std::vector<uint8_t>(20 * 10, 90));
    Close(document);
}

} // namespace
} // namespace imagedoc_test
