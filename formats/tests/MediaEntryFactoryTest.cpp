// The entry factory: the kind of entry a path becomes, files that are
// refused, and the application's own answer coming first.
#include "formats/MediaEntryFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "formats/ImageEntry.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "model/MediaFile.h"

namespace {

MediaFile* g_factoryLookupAnswer = nullptr;
// The kinds asked, in order, by the recording makers.
std::string g_factoryKindsAsked;

MediaFile* FactoryCatalogMaker(const char*)
{
    g_factoryKindsAsked += "catalog ";
    return nullptr;
}
MediaFile* FactorySoundMaker(const char*)
{
    g_factoryKindsAsked += "sound ";
    return nullptr;
}
MediaFile* FactoryMovieMaker(const char* path)
{
    g_factoryKindsAsked += "movie ";
    // A movie maker that takes ".mov" files, to see that its answer is used.
    const std::string name(path);
    if (!name.ends_with(".mov"))
        return nullptr;
    auto* movie = new MediaFile();
    movie->SetFileName(path);
    movie->SetKind(kEntryKindMovie);
    return movie;
}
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
        SetMediaEntryMakers({});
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

TEST_F(MediaEntryFactoryTest, PipesAndDevicesMakeNoEntryAndNoMakerOpensThem)
{
    // A maker that opens a pipe nothing writes into waits for ever (the
    // movie reader does), so none is asked.
    std::vector<std::string> paths;
    for (const char* name : {"pipe.bmp", "pipe.avi", "pipe.wav", "pipe.col", "pipe"}) {
        paths.push_back(Path(name));
        ASSERT_EQ(::mkfifo(paths.back().c_str(), 0600), 0) << name;
    }
    paths.push_back(Path("zero.avi"));
    ASSERT_EQ(::symlink("/dev/zero", paths.back().c_str()), 0);
    MediaEntryMakers makers;
    makers.catalog = FactoryCatalogMaker;
    makers.sound = FactorySoundMaker;
    makers.movie = FactoryMovieMaker;
    SetMediaEntryMakers(makers);
    for (const std::string& path : paths) {
        g_factoryKindsAsked.clear();
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str()));
        EXPECT_EQ(entry, nullptr) << path;
        EXPECT_EQ(g_factoryKindsAsked, "") << path;
    }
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

TEST_F(MediaEntryFactoryTest, KindsAreAskedInOrderAndAnImageIsReadOnce)
{
    MediaEntryMakers makers;
    makers.catalog = FactoryCatalogMaker;
    makers.sound = FactorySoundMaker;
    makers.movie = FactoryMovieMaker;
    SetMediaEntryMakers(makers);
    struct Case {
        const char* name;
        const char* contents; // "bmp" for a real BMP
        bool entryMode;
        const char* asked;
        int32_t kind; // -1: no entry
    };
    const Case cases[] = {
        // A listed image extension that holds no image: the other kinds are
        // asked, and the image is not tried a second time.
        {"broken.tga", "not an image", false, "catalog sound movie ", -1},
        // An unlisted extension: the other kinds first, the image last.
        {"picture.xyz", "bmp", false, "catalog sound movie ", kEntryKindImage},
        {"nothing.xyz", "text", false, "catalog sound movie ", -1},
        // Choosing for an existing entry never makes a catalog.
        {"picture.xyz", "bmp", true, "sound movie ", kEntryKindImage},
        // A listed image extension that holds an image asks nobody else.
        {"photo.bmp", "bmp", false, "", kEntryKindImage},
        // An installed maker's entry is the answer.
        {"clip.mov", "moov", false, "catalog sound movie ", kEntryKindMovie},
        // A slide show opens as one, but holds no picture for an entry
        // chosen for a picture: none is made (the dialog says so).
        {"trip.shw", "SSHW", false, "catalog sound movie ", kEntryKindSlideShow},
        {"trip.shw", "SSHW", true, "sound movie ", -1},
        // A journal opens as the picture it replays, but is no picture
        // file for an entry chosen for a picture.
        {"edits.jnl", "a journal", false, "", kEntryKindJournal},
        {"edits.jnl", "a journal", true, "sound movie ", -1},
        // Companion files are refused before anyone is asked.
        {"photo.!TF", "bmp", false, "", -1},
    };
    for (const Case& c : cases) {
        const std::string contents = c.contents;
        const std::string path = contents == "bmp" ? WriteBmp(c.name) : Write(c.name, contents);
        g_factoryKindsAsked.clear();
        std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(path.c_str(), c.entryMode));
        EXPECT_EQ(g_factoryKindsAsked, c.asked) << c.name;
        if (c.kind < 0) {
            EXPECT_EQ(entry, nullptr) << c.name;
        } else {
            ASSERT_NE(entry, nullptr) << c.name;
            EXPECT_EQ(entry->GetKind(), c.kind) << c.name;
        }
    }
}

} // namespace
