// The entry factory: the kind of entry a path becomes, files that are
// refused, and the application's own answer coming first.
#include "formats/MediaEntryFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/ImageEntry.h"
#include "formats/MediaFile.h"
#include "formats/tests/CodecFrameTestSupport.h"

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

// Entries are identified by their contents, so the engine and the codec
// frame run under every case.
class MediaEntryFactoryTest : public vl::test::CodecEngineTest {
protected:
    void TearDown() override
    {
        SetMediaEntryLookup(nullptr);
        CodecEngineTest::TearDown();
    }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        return vl::test::WriteBytes(Path(name), vl::test::CodecBytes(bytes.begin(), bytes.end()));
    }
    // A 2 x 2 24-bit BMP.
    std::string WriteBmp(const std::string& name) const
    {
        vl::test::BmpFields f;
        f.width = 2;
        f.height = 2;
        f.rows = vl::test::CodecBytes(12, 0x80);
        return vl::test::WriteBytes(Path(name), vl::test::MakeBmp(f));
    }
};

TEST_F(MediaEntryFactoryTest, TheExtensionGivesTheKind)
{
    struct Case {
        const char* name;
        int32_t kind;
        int16_t fileType; // for image entries
    };
    // Image files are identified by their contents: every image case holds a
    // BMP, which the fallback order finds whatever the name says.
    for (const Case& c : {Case{"photo.bmp", kEntryKindImage, 7}, Case{"PHOTO.TIF", kEntryKindImage, 7},
                          Case{"scan.Jpg", kEntryKindImage, 7}, Case{"page.pcx", kEntryKindImage, 7},
                          Case{"layers.psd", kEntryKindImage, 7}, Case{"album.col", kEntryKindCatalog, 0},
                          Case{"all.CAT", kEntryKindCatalog, 0}, Case{"voice.wav", kEntryKindSound, 0},
                          Case{"clip.avi", kEntryKindMovie, 0}, Case{"notes.txt", kEntryKindImage, 7},
                          Case{"no-extension", kEntryKindImage, 7}}) {
        const bool image = c.kind == kEntryKindImage;
        const std::string path = image ? WriteBmp(c.name) : Write(c.name, "bytes");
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
    const std::string paths[] = {Write("photo.!tf", "c"), Path("missing.bmp"), Path("missing.wav"),
                                 Path("missing"), ""};
    for (const std::string& path : paths) {
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
        EXPECT_EQ(entry, nullptr) << path;
    }
    EXPECT_EQ(CreateMediaEntryForPath(nullptr), nullptr);
}

TEST_F(MediaEntryFactoryTest, TheApplicationsAnswerComesFirst)
{
    const std::string path = WriteBmp("photo.bmp");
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
