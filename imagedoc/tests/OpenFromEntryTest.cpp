// The image document opening a file end to end: the path made an identified
// image entry, the journal document built from it, the file read through the
// codec frame, and everything freed when the document closes.
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "services/Status.h"

#include <filesystem>

namespace imagedoc_test {
namespace {

class OpenFromEntryTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
    }
};

TEST_F(OpenFromEntryTest, ABmpOpensAsAnUnchangedDocumentTitledByItsFileName)
{
    vl::test::BmpFields f;
    f.width = 9;
    f.height = 7;
    f.rows = vl::test::PatternBytes(9 * 7 * 3, 4);
    const std::string path = vl::test::WriteBytes(temp_.Path("holiday.bmp"), vl::test::MakeBmp(f));
    const int16_t records = CountImageDescriptors();

    auto* document = new CVellunaMFCDoc;
    ASSERT_EQ(document->PrepareOpenFromPath(path.c_str()), 1);
    ASSERT_TRUE(document->OnOpenDocument(path.c_str()));
    document->SetPathName(path.c_str(), TRUE);
    EXPECT_EQ(document->HasImage(), 1);
    EXPECT_EQ(document->GetTitle().str(), "holiday.bmp");
    EXPECT_EQ(document->ImageDocumentData::IsModified(), 0);
    ImageDescriptorRecord* image = document->GetImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 9);
    EXPECT_EQ(image->height, 7);
    EXPECT_EQ(image->fileType, kFileTypeBmp);
    const int16_t pixels = image->planes[0].tmmImage;
    EXPECT_GT(pixels, 0);

    // The journal recorded the source and stopped recording.
    JournalDocument* journal = document->GetJournalDocument();
    ASSERT_NE(journal, nullptr);
    EXPECT_STREQ(journal->GetSourceInfo().path, path.c_str());
    EXPECT_EQ(journal->GetSourceInfo().fileType, kFileTypeBmp);
    EXPECT_FALSE(journal->GetOperationList()->IsRecording());

    Close(document);
    EXPECT_EQ(CountImageDescriptors(), records);
    EXPECT_LT(TmmSelectImage(pixels), 0);
}

TEST_F(OpenFromEntryTest, AFileWhosePathTheImageCannotHoldIsRefusedNotCut)
{
    // A path of 300 characters: the image would keep only its first 259,
    // and Save would write to the file those name.
    std::string folder = temp_.Path("");
    while (folder.size() < 280)
        folder += std::string(60, 'd') + "/";
    std::filesystem::create_directories(folder);
    vl::test::BmpFields f;
    f.width = 4;
    f.height = 3;
    f.rows = vl::test::PatternBytes(4 * 3 * 3, 4);
    const std::string path = vl::test::WriteBytes(folder + "far.bmp", vl::test::MakeBmp(f));
    ASSERT_GE(path.size(), sizeof(ImageDescriptorRecord::path));
    const int16_t records = CountImageDescriptors();

    auto* document = new CVellunaMFCDoc;
    ASSERT_EQ(document->PrepareOpenFromPath(path.c_str()), 1);
    EXPECT_FALSE(document->OnOpenDocument(path.c_str()));
    EXPECT_EQ(reported_, std::vector<int16_t>{kStatusNameTooLong});
    EXPECT_EQ(document->HasImage(), 0);
    delete document;
    EXPECT_EQ(CountImageDescriptors(), records);
}

} // namespace
} // namespace imagedoc_test
