// The journal document core every open goes through: the stored description
// of the source file, checking and relocating the source, loading it,
// copies of the document and of its image, and what destruction frees.
#include <sys/stat.h>

#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/JournalSourceBlock.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace imagedoc_test {
namespace {

// Builds the value from the last byte down, so the lowest address ends up in the low bits: the
// bytes 04 03 02 01 read as 0x01020304. At most 4 bytes fit; with more, the high ones would be
// shifted out.
uint32_t JournalCoreLe(const uint8_t* at, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Fixture for tests that read real picture files: it puts the codec frame in place on top of the
// base setup, and its BMPs are written into the temporary folder.
class JournalCoreTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        InstallCodecFrame();
    }
    // The pattern holds three bytes per pixel, so a 5 by 4 picture gets 60 bytes. The cast comes
    // first so that the whole product is computed in size_t. Returns what WriteBytes gives, which
    // the tests use as the file's path.
    std::string WriteJournalBmp(const std::string& name, int width, int height)
    {
        vl::test::BmpFields f;
        f.width = width;
        f.height = height;
        f.rows = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 8);
        return vl::test::WriteBytes(temp_.Path(name), vl::test::MakeBmp(f));
    }
};

// Pins the byte layout of the stored block: path at 0, size at 260, write time at 264, file type
// in two bytes at 281, options in four bytes at 283, and zeros from 287 to the end. Moving a field
// breaks this test even if storing and loading still agree with each other.
TEST_F(JournalCoreTest, AnEntryIsDescribedInTheStoredSourceBlock)
{
    const std::string path = WriteJournalBmp("source.bmp", 5, 4);
    ImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    // Four different bytes, so that a reversed byte order or a shifted offset shows in the check
    // at 283.
    entry.SetFileOptions(0x01020304);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetStatus(), 0);
    EXPECT_FALSE(journal->ArePixelsLoaded());

    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Left uninitialised on purpose of the zero checks below: they can be relied on only if
    // GetSourceBlock writes every byte, unused ones included.
    uint8_t block[kJournalSourceBlockSize];
    journal->GetSourceBlock(block);
    EXPECT_STREQ(reinterpret_cast<const char*>(block), path.c_str());
    EXPECT_EQ(JournalCoreLe(block + 260, 4), static_cast<uint32_t>(st.st_size));
    EXPECT_EQ(JournalCoreLe(block + 264, 4), static_cast<uint32_t>(st.st_mtime));
    for (int i = 268; i <= 280; ++i)
        EXPECT_EQ(block[i], 0) << i; // no disc identity outside Photo CD
    // The offset is odd, so the field is put together byte by byte and not read through a wider
    // pointer.
    EXPECT_EQ(JournalCoreLe(block + 281, 2), static_cast<uint32_t>(kFileTypeBmp));
    EXPECT_EQ(JournalCoreLe(block + 283, 4), 0x01020304u);
    for (int i = 287; i < kJournalSourceBlockSize; ++i)
        ASSERT_EQ(block[i], 0) << i;

    // Stored and read back, the description is the same.
    JournalSourceInfo back;
    LoadJournalSourceBlock(block, &back);
    EXPECT_STREQ(back.path, path.c_str());
    EXPECT_EQ(back.fileType, kFileTypeBmp);
    EXPECT_EQ(back.fileOptions, 0x01020304);
    EXPECT_EQ(back.size, static_cast<uint32_t>(st.st_size));
}

TEST_F(JournalCoreTest, ALoadedSourceSetsTheReferenceAndRecordedSizes)
{
    ImageEntry entry(WriteJournalBmp("loaded.bmp", 6, 3).c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    // Until the source is loaded the sizes are a placeholder 256, not the picture's own. The 6 by
    // 3 picture differs from it on both sides, and swapped sides would show too.
    EXPECT_EQ(journal->GetReferenceWidth(), 256);
    EXPECT_EQ(journal->GetRecordedHeight(), 256);
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    EXPECT_TRUE(journal->ArePixelsLoaded());
    EXPECT_EQ(journal->GetReferenceWidth(), 6);
    EXPECT_EQ(journal->GetReferenceHeight(), 3);
    EXPECT_EQ(journal->GetRecordedWidth(), 6);
    EXPECT_EQ(journal->GetRecordedHeight(), 3);
    // The second argument of the load was 0, so no selection outline is made; JournalDocumentTest
    // passes 1 and gets one.
    EXPECT_EQ(journal->GetImage()->outline, nullptr);
}

// A 1-bit picture wider than an RGB image may be is refused as a document
// with the too-large report and leaves no pixels; one a pixel narrower loads.
TEST_F(JournalCoreTest, AOneBitSourceTooWideForRgbIsRefused)
{
    struct Case {
        int width;
        int16_t status;
    };
    for (const Case c : {Case{kMaxImageSide, kStatusAlreadyReported}, Case{kMaxImageSide - 1, 0}}) {
        SCOPED_TRACE(c.width);
        // The refused width runs first and leaves a report behind, which would fail the empty
        // check of the second pass.
        reported_.clear();
        vl::test::BmpFields f;
        f.width = c.width;
        f.height = 2;
        f.bits = 1;
        f.palette = {{0, 0, 0}, {255, 255, 255}};
        // Each row takes its bits rounded up to whole bytes, times two rows: a width of 17 would
        // give 3 bytes a row and 6 in all. 0x55 alternates the two palette entries.
        f.rows.assign(static_cast<size_t>(c.width + 7) / 8 * 2, 0x55);
        ImageEntry entry(vl::test::WriteBytes(temp_.Path("wide.bmp"), vl::test::MakeBmp(f)).c_str());
        ASSERT_EQ(entry.IdentifyFile(), 1);
        std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
        // The limit is applied when loading, so the document itself is still made for the width
        // that is refused.
        ASSERT_NE(journal, nullptr);
        EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), c.status);
        EXPECT_EQ(journal->ArePixelsLoaded(), c.status == 0);
        if (c.status == 0) {
            EXPECT_TRUE(reported_.empty());
            EXPECT_EQ(journal->GetImage()->width, c.width);
        } else {
            // The returned status only says that the user has been told; the actual reason is
            // found in the list of reports.
            EXPECT_EQ(reported_, std::vector<int16_t>{kStatusImageSideTooLarge});
            EXPECT_EQ(journal->GetImage()->planes[0].tmmImage, 0);
        }
    }
}

// One journal is loaded twice, first with its source gone and then with a new place for it, so a
// failed load must leave the journal fit for another try.
TEST_F(JournalCoreTest, AMissingSourceLoadsOnlyWhereTheApplicationRelocatesIt)
{
    const std::string original = WriteJournalBmp("before.bmp", 4, 4);
    ImageEntry entry(original.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    std::remove(original.c_str());
    EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), kStatusAlreadyReported);
    EXPECT_TRUE(reported_.empty());

    const std::string moved = WriteJournalBmp("after.bmp", 4, 4);
    app_->relocatedTo = moved;
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    // Relocation is lasting: the journal's own description now names the new file.
    EXPECT_STREQ(journal->GetSourceInfo().path, moved.c_str());
    EXPECT_EQ(journal->GetImage()->width, 4);
    // Cleared so that the check of gone.bmp below is not answered with the relocated file.
    app_->relocatedTo.clear();

    // A source that is there counts as available whatever its date.
    ImageEntry there(moved.c_str());
    there.SetFileType(kFileTypeBmp);
    EXPECT_EQ(journal->VerifySourceFile(&there), 1);
    ImageEntry gone(temp_.Path("gone.bmp").c_str());
    EXPECT_EQ(journal->VerifySourceFile(&gone), 0);
}

TEST_F(JournalCoreTest, ACloneCopiesTheDescriptionSizesListAndAnIndependentImage)
{
    ImageEntry entry(WriteJournalBmp("cloned.bmp", 8, 5).c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    {
        // Before loading: a description without pixels.
        std::unique_ptr<JournalDocument> clone(journal->Clone());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->GetStatus(), 0);
        EXPECT_FALSE(clone->ArePixelsLoaded());
        EXPECT_STREQ(clone->GetSourceInfo().path, journal->GetSourceInfo().path);
        EXPECT_NE(clone->GetImage(), journal->GetImage());
        EXPECT_EQ(clone->GetImage()->planes[0].tmmImage, 0);
        // A journal not yet loaded is still recording, and its clone takes over that state. After
        // the load below recording has stopped, and the second clone is expected to be stopped as
        // well.
        EXPECT_TRUE(clone->GetOperationList()->IsRecording());
        // A clone reads its source as the original would.
        ASSERT_EQ(clone->LoadImageAndReplay(nullptr, 0, nullptr), 0);
        EXPECT_EQ(clone->GetImage()->width, 8);
    }
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    std::unique_ptr<JournalDocument> clone(journal->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetStatus(), 0);
    EXPECT_TRUE(clone->ArePixelsLoaded());
    EXPECT_EQ(clone->GetReferenceWidth(), 8);
    EXPECT_EQ(clone->GetRecordedHeight(), 5);
    EXPECT_FALSE(clone->GetOperationList()->IsRecording());
    EXPECT_NE(clone->GetOperationList(), journal->GetOperationList());
    // CloneImageRecord leaves the copy without a journal, so Clone has to attach the new image to
    // the clone's own list, not to that of the original.
    EXPECT_EQ(clone->GetImage()->journal, clone->GetOperationList());
    const ImageDescriptorRecord* a = journal->GetImage();
    const ImageDescriptorRecord* b = clone->GetImage();
    EXPECT_NE(a->serial, b->serial);
    EXPECT_NE(a->planes[0].tmmImage, b->planes[0].tmmImage);
    EXPECT_EQ(Pixels(a->planes[0], 0x07), Pixels(b->planes[0], 0x07));
}

TEST_F(JournalCoreTest, AnImageCopyHasItsOwnSerialNoVersionsAndNoJournal)
{
    std::unique_ptr<JournalDocument> holder(
        JournalDocument::ConstructFromImage(MakeImage(24, 3, 6, 6, 40), false));
    ImageDescriptorRecord* source = holder->GetImage();
    ASSERT_NE(source->journal, nullptr);
    // Gives the source an undo version first; without one, the check that the copy has none would
    // prove nothing.
    ASSERT_EQ(SaveUndoWholeImage(source, 0, 135, 0), 0);
    ASSERT_TRUE(CanUndo(source));

    ImageDescriptorRecord* copy = JournalDocument::CloneImageRecord(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->serial, source->serial);
    EXPECT_EQ(copy->documentData, nullptr);
    EXPECT_EQ(copy->journal, nullptr);
    EXPECT_EQ(copy->outline, nullptr);
    EXPECT_FALSE(CanUndo(copy));
    EXPECT_FALSE(CanRedo(copy));
    // Zero means the copy's pixels are not tied to another image as their clone source.
    EXPECT_EQ(TmmGetCloneSource(copy->planes[0].tmmImage), 0);
    EXPECT_TRUE(CanUndo(source));
    EXPECT_EQ(Pixels(copy->planes[0], 0x07), Pixels(source->planes[0], 0x07));

    // Writing into the copy leaves the source as it was.
    std::vector<uint8_t> white(6 * 6 * 3, 255);
    // TmmPutPixelRect takes no handle and writes to the selected image, so the copy has to be
    // selected just before it.
    ASSERT_GE(TmmSelectImage(copy->planes[0].tmmImage), 0);
    ASSERT_GE(TmmPutPixelRect(white.data(), 0, 0, 6, 6, 0x07), 0);
    EXPECT_EQ(Pixels(source->planes[0], 0x07), std::vector<uint8_t>(6 * 6 * 3, 40));
    // The copy has no owner until here. Passing false makes the document hold this very record,
    // not another copy, and free it at the end of the test.
    std::unique_ptr<JournalDocument> owner(JournalDocument::ConstructFromImage(copy, false));
}

TEST_F(JournalCoreTest, DestructionFreesThePixelsAndTheRecord)
{
    const int16_t records = CountImageDescriptors();
    ImageEntry entry(WriteJournalBmp("freed.bmp", 7, 7).c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    auto* journal = JournalDocument::ConstructFromEntry(&entry);
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    // The handle is noted while the record still exists, since the journal's image can't be asked
    // after the delete. Selecting it afterwards must fail with a negative result, which shows that
    // the pixels went along with the record.
    const int16_t pixels = journal->GetImage()->planes[0].tmmImage;
    ASSERT_GT(pixels, 0);
    EXPECT_EQ(CountImageDescriptors(), records + 1);
    delete journal;
    EXPECT_EQ(CountImageDescriptors(), records);
    EXPECT_LT(TmmSelectImage(pixels), 0);
}

} // namespace
} // namespace imagedoc_test
