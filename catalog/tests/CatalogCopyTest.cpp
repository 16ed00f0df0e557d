// Copies between catalogs: an entry appended to another catalog with its
// record and thumbnail, a catalog saved whole under another name (in table
// order, without free records, with its description and annotation), and
// closing with the file deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "catalog/tests/CatalogTestSupport.h"
#include "platform/win/Dialogs.h"

namespace {

using vl::test::CodecBytes;
using vl::test::EntryLook;
using vl::test::LookAtCatalog;
using vl::test::ReadBytes;
using vl::test::WalkCatalog;
using vl::test::WalkedCatalog;

class CatalogCopyTest : public vl::test::CatalogTest {
protected:
    static CodecBytes ThumbnailBytes(CatalogFile& catalog, int index)
    {
        int16_t w = 0, rb = 0, r = 0, d = 0;
        HGLOBAL block = catalog.GetEntryThumbnail(index, &w, &rb, &r, &d);
        return vl::test::TakeBlock(block, static_cast<size_t>(rb) * static_cast<size_t>(r));
    }
};

TEST_F(CatalogCopyTest, CopyEntryToAppendsTheRecordAndItsThumbnail)
{
    CatalogFile source;
    ASSERT_TRUE(LoadAt(source, Fixture("sample", "source.col")));
    CatalogFile target;
    ASSERT_TRUE(target.CreateCatalogAt(FilePath(Path("target.col").c_str())));
    std::unique_ptr<MediaFile> own = Entry("/target/own.jpg");
    ASSERT_EQ(target.AddFile(own.get(), "own", 0), 0);

    ASSERT_EQ(source.CopyEntryTo(1, &target), 0);
    ASSERT_EQ(source.CopyEntryTo(0, &target), 0);
    EXPECT_EQ(source.CopyEntryTo(1, &target), kCatalogDuplicate);
    EXPECT_EQ(source.CopyEntryTo(5, &target), kCatalogFailed);
    EXPECT_EQ(source.CopyEntryTo(0, nullptr), kCatalogFailed);

    EXPECT_EQ(LookAtCatalog(Path("target.col")),
              (std::vector<EntryLook>{{0, "/target/own.jpg", "own", 0, 0, 0},
                                      {1, "/pictures/shell.tif", "Shell", 40, 30, 8},
                                      {2, "/pictures/beach.jpg", "Beach\n                            ", 64, 48, 24}}));
    const WalkedCatalog walked = WalkCatalog(Path("target.col"));
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_EQ(walked.Field("slots"), 3);
    // The record keeps its times, size and codes.
    EXPECT_EQ(target.GetEntryAddedTime(2), 900000000);
    EXPECT_EQ(target.GetEntryFileSize(2), 123456u);
    EXPECT_EQ(target.GetEntryFileType(1), kFileTypeTiff);
    EXPECT_EQ(ThumbnailBytes(target, 2), ThumbnailBytes(source, 0));
    EXPECT_EQ(ThumbnailBytes(target, 1), ThumbnailBytes(source, 1));

    // A target that holds 999 entries takes no more.
    CatalogFile full;
    ASSERT_TRUE(LoadAt(full, Fixture("full", "full.cat")));
    const CodecBytes before = ReadBytes(Path("full.cat"));
    EXPECT_EQ(source.CopyEntryTo(0, &full), kCatalogFailed);
    EXPECT_EQ(ReadBytes(Path("full.cat")), before);
    EXPECT_EQ(full.GetEntryCount(), 999);
}

TEST_F(CatalogCopyTest, SaveAsWritesTheEntriesInTableOrderWithDescriptionAndAnnotation)
{
    // A temporary catalog: added a, b, c, then a deleted and d added in
    // its place, so table order (d, b, c) differs from chain order (b, c, d).
    CatalogFile catalog;
    ASSERT_TRUE(catalog.OpenCatalog(nullptr, 0));
    const std::string temporary = catalog.GetPathText();
    ASSERT_EQ(AddWithPicture(catalog, "/s/a.jpg", "a", 1), 0);
    ASSERT_EQ(AddWithPicture(catalog, "/s/b.jpg", "b", 2), 1);
    ASSERT_EQ(AddWithPicture(catalog, "/s/c.jpg", "c", 3), 2);
    ASSERT_EQ(catalog.DeleteEntry(0), 1);
    ASSERT_EQ(AddWithPicture(catalog, "/s/d.jpg", "d", 4), 0);
    catalog.SetDescription(DynString("Saved collection"));
    // The annotation, recorded through the sound calls.
    static std::string recording;
    recording = vl::test::WriteBytes(Path("voice.wav"), CodecBytes(5000, 0x41));
    const CatalogSoundCalls sounds{nullptr, [](std::string* path) {
                                       *path = recording;
                                       return IDOK;
                                   }};
    SetCatalogSoundCalls(&sounds);
    const vl::test::ScopedSoundOutput output;
    ASSERT_EQ(catalog.LoadSoundAnnotation(), 1);
    ASSERT_EQ(catalog.GetSoundLength(), 5000);
    EXPECT_EQ(WalkCatalog(temporary).ChainOffsets().size(), 3u);
    const CodecBytes dThumbnail = ThumbnailBytes(catalog, 0);

    // An older file at the target is replaced whole.
    const std::string target = vl::test::WriteBytes(Path("saved.col"), CodecBytes{'o', 'l', 'd'});
    ASSERT_EQ(catalog.SaveCatalogAs(FilePath(target.c_str())), 1);
    EXPECT_STREQ(catalog.GetPathText(), target.c_str());
    EXPECT_EQ(catalog.GetDeleteOnClose(), 0);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    // Nothing else is left in the folder of the target.
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(Path("")))
        files += item.path().filename().string().rfind("saved.col", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 1);

    const WalkedCatalog walked = WalkCatalog(target);
    EXPECT_TRUE(walked.problems.empty());
    EXPECT_TRUE(walked.free.empty());
    EXPECT_EQ(walked.Field("slots"), 3);
    EXPECT_EQ(walked.Field("sound_length"), 5000);
    EXPECT_EQ(walked.description, "Saved collection");
    ASSERT_EQ(walked.chain.size(), 3u);
    EXPECT_EQ(walked.chain[0].path, "/s/d.jpg");
    EXPECT_EQ(walked.chain[1].path, "/s/b.jpg");
    EXPECT_EQ(walked.chain[2].path, "/s/c.jpg");
    const CodecBytes saved = ReadBytes(target);
    EXPECT_EQ(CodecBytes(saved.begin() + kCatalogSoundAreaOffset, saved.begin() + kCatalogSoundAreaOffset + 5000),
              CodecBytes(5000, 0x41));

    // The object goes on with the saved file.
    EXPECT_EQ(catalog.GetEntryCount(), 3);
    EXPECT_EQ(ThumbnailBytes(catalog, 0), dThumbnail);
    ASSERT_EQ(AddWithPicture(catalog, "/s/e.jpg", "e", 5), 3);
    EXPECT_EQ(WalkCatalog(target).chain.size(), 4u);

    // Saving onto its own path keeps the file.
    ASSERT_EQ(catalog.SaveCatalogAs(FilePath(target.c_str())), 1);
    EXPECT_EQ(LookAtCatalog(target)->size(), 4u);

    // A folder that cannot be written leaves everything as it was.
    EXPECT_EQ(catalog.SaveCatalogAs(FilePath(Path("absent/saved.col").c_str())), 0);
    EXPECT_STREQ(catalog.GetPathText(), target.c_str());
    EXPECT_EQ(catalog.GetEntryCount(), 4);

    catalog.CloseCatalog(1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
