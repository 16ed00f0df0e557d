// The entry factory: the kind of entry a path becomes, files that are
// refused, and the application's own answer coming first.
#include "formats/MediaEntryFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/ImageEntry.h"
#include "formats/MediaFile.h"
#include "platform/testsupport/TempFolder.h"

namespace {

MediaFile* g_factoryLookupAnswer = nullptr;
std::string g_factoryLookupAsked;

MediaFile* FactoryLookup(const char* path)
{
    g_factoryLookupAsked = path;
    MediaFile* answer = g_factoryLookupAnswer;
    g_factoryLookupAnswer = nullptr;
    return answer;
}

class MediaEntryFactoryTest : public ::testing::Test {
protected:
    void TearDown() override { SetMediaEntryLookup(nullptr); }

    vl::test::TempFolder temp_{"vl-entries."};
};

TEST_F(MediaEntryFactoryTest, TheExtensionGivesTheKind)
{
    struct Case {
        const char* name;
        int32_t kind;
        int16_t fileType; // for image entries
    };
    for (const Case& c : {Case{"photo.bmp", kEntryKindImage, 7}, Case{"PHOTO.TIF", kEntryKindImage, 0},
                          Case{"scan.Jpg", kEntryKindImage, 11}, Case{"page.pcx", kEntryKindImage, 2},
                          Case{"layers.psd", kEntryKindImage, 24}, Case{"edits.jnl", kEntryKindJournal, 21},
                          Case{"album.col", kEntryKindCatalog, 0}, Case{"all.CAT", kEntryKindCatalog, 0},
                          Case{"voice.wav", kEntryKindSound, 0}, Case{"clip.avi", kEntryKindMovie, 0},
                          Case{"notes.txt", kEntryKindImage, kFileTypeUnknown},
                          Case{"no-extension", kEntryKindImage, kFileTypeUnknown}}) {
        const std::string path = temp_.Write(c.name, "bytes");
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(entry->GetKind(), c.kind) << c.name;
        EXPECT_STREQ(entry->GetPathText(), path.c_str());
        if (auto* image = dynamic_cast<ImageEntry*>(entry.get())) {
            EXPECT_EQ(image->GetFileType(), c.fileType) << c.name;
        }
    }
}

TEST_F(MediaEntryFactoryTest, CompanionFilesMissingFilesAndEmptyNamesMakeNoEntry)
{
    const std::string paths[] = {temp_.Write("photo.!tf", "c"), temp_.Path("missing.bmp"), temp_.Path("missing.wav"),
                                 temp_.Path("missing"), ""};
    for (const std::string& path : paths) {
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
        EXPECT_EQ(entry, nullptr) << path;
    }
    EXPECT_EQ(CreateMediaEntryForPath(nullptr), nullptr);
}

TEST_F(MediaEntryFactoryTest, TheApplicationsAnswerComesFirst)
{
    const std::string path = temp_.Write("photo.bmp", "b");
    SetMediaEntryLookup(FactoryLookup);
    auto* own = new MediaFile();
    own->SetKind(kEntryKindPhotoPage);
    g_factoryLookupAnswer = own;
    std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
    EXPECT_EQ(entry.get(), own);
    EXPECT_EQ(g_factoryLookupAsked, path);
    // No answer: the factory decides.
    std::unique_ptr<MediaFile> made(CreateMediaEntryForPath(path.c_str()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetKind(), kEntryKindImage);
}

} // namespace
