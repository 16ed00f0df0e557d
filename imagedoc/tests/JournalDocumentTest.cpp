// The journal document every image document holds: made around an image or
// from an image file's entry, recording until stopped, loading, and freeing
// what it owns.
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "formats/ImageEntry.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/JournalOperationRecord.h"

namespace imagedoc_test {
namespace {

class JournalDocumentTest : public ImageDocTest {
protected:
    static int FreeSlots() { return TmmGetStatusBlock()->unusedHandleSlots; }
};

TEST_F(JournalDocumentTest, AroundAnImageItOwnsTheImageAndItsJournalRecordsUntilStopped)
{
    const int slots = FreeSlots();
    const int16_t records = CountImageDescriptors();
    ImageDescriptorRecord* image = MakeImage(24, 3, 8, 8, 3);
    JournalDocument* journal = JournalDocument::ConstructFromImage(image, false);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetStatus(), 0);
    EXPECT_EQ(journal->GetImage(), image);
    EXPECT_TRUE(journal->ArePixelsLoaded());
    EXPECT_TRUE(journal->IsMadeFromImage());
    JournalOperationRecord* list = journal->GetOperationList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(image->journal, list);
    EXPECT_EQ(list->GetImage(), image);
    EXPECT_TRUE(list->IsRecording());
    list->StopRecording();
    EXPECT_FALSE(list->IsRecording());

    // Loading an image it already holds gives it a selection outline.
    EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 1, nullptr), 0);
    EXPECT_NE(image->outline, nullptr);
    // A copy holds a copy of the image; a file that takes nothing is a short
    // write.
    JournalDocument* clone = journal->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(clone->ArePixelsLoaded());
    EXPECT_NE(clone->GetImage(), image);
    delete clone;
    EXPECT_EQ(journal->WriteJournalFile(HFILE_ERROR, 1), -3);

    // Going, it frees the pixels, the outline and the record.
    delete journal;
    EXPECT_EQ(FreeSlots(), slots);
    EXPECT_EQ(CountImageDescriptors(), records);
}

TEST_F(JournalDocumentTest, ACloneIsIndependentOfItsSource)
{
    ImageDescriptorRecord* image = MakeImage(8, 1, 8, 8, 50);
    JournalDocument* journal = JournalDocument::ConstructFromImage(image, true);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetStatus(), 0);
    ASSERT_NE(journal->GetImage(), image);
    EXPECT_EQ(Pixels(journal->GetImage()->planes[0], 0x01), std::vector<uint8_t>(64, 50));
    delete journal;
    // The source is untouched.
    EXPECT_EQ(Pixels(image->planes[0], 0x01), std::vector<uint8_t>(64, 50));
    FreeImage(image);
}

TEST_F(JournalDocumentTest, FromAnEntryItIsReadyWhenTheFileOpens)
{
    const std::string file = temp_.Write("source.bmp", std::string(1234, 'b'));
    ImageEntry entry(file.c_str());
    entry.SetFileType(7);
    entry.SetFileOptions(0x42);
    JournalDocument* journal = JournalDocument::ConstructFromEntry(&entry);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetStatus(), 0);
    EXPECT_FALSE(journal->ArePixelsLoaded());
    EXPECT_FALSE(journal->IsMadeFromImage());
    const JournalSourceInfo& source = journal->GetSourceInfo();
    EXPECT_STREQ(source.path, file.c_str());
    EXPECT_EQ(source.size, 1234u);
    EXPECT_GT(source.lastWriteTime, 0u);
    EXPECT_EQ(source.fileType, 7);
    EXPECT_EQ(source.fileOptions, 0x42);

    // The journal keeps the time in 32 unsigned bits: a source written
    // before 1970 is kept as 1970, not as a time far in the future.
    const std::string old = temp_.Write("old.bmp", "o");
    struct timespec times[2] = {{-305164800, 0}, {-305164800, 0}}; // 1 May 1960
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), times, 0), 0);
    ImageEntry oldEntry(old.c_str());
    std::unique_ptr<JournalDocument> oldJournal(JournalDocument::ConstructFromEntry(&oldEntry));
    ASSERT_NE(oldJournal, nullptr);
    EXPECT_EQ(oldJournal->GetSourceInfo().lastWriteTime, 0u);

    // No reader takes the file yet: loading fails, and the journal stops
    // recording all the same.
    EXPECT_LT(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    EXPECT_FALSE(journal->GetOperationList()->IsRecording());
    EXPECT_FALSE(journal->ArePixelsLoaded());
    delete journal;

    // A source that is gone is not available.
    ImageEntry missing(temp_.Path("gone.bmp").c_str());
    journal = JournalDocument::ConstructFromEntry(&missing);
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->GetStatus(), -1);
    delete journal;

    // A file that is no journal file makes no ready document, and the maker
    // of documents for entries gives none.
    ImageEntry journalFile(file.c_str());
    journalFile.SetKind(kEntryKindJournal);
    journal = JournalDocument::ConstructFromJournalFile(&journalFile);
    ASSERT_NE(journal, nullptr);
    EXPECT_NE(journal->GetStatus(), 0);
    delete journal;
    EXPECT_EQ(MakeJournalDocumentForEntry(&journalFile), nullptr);
    EXPECT_EQ(MakeJournalDocumentForEntry(&missing), nullptr);
    JournalDocument* made = MakeJournalDocumentForEntry(&entry);
    EXPECT_NE(made, nullptr);
    delete made;
}

TEST_F(JournalDocumentTest, LoadingAMovedSourceFailsQuietly)
{
    const std::string file = temp_.Write("moving.bmp", "x");
    ImageEntry entry(file.c_str());
    JournalDocument* journal = JournalDocument::ConstructFromEntry(&entry);
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->GetStatus(), 0);
    std::remove(file.c_str());
    EXPECT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), kStatusAlreadyReported);
    EXPECT_TRUE(reported_.empty());
    delete journal;
}

} // namespace
} // namespace imagedoc_test
