// Contact sheets on paper: a sound, and a movie whose frames cannot be
// decoded, print the icon of their kind centred in their box, on a
// folder's sheet and on a collection alike; a movie with a first frame
// prints that frame.
#include <memory>
#include <new>

#include "catalog/CatalogFile.h"
#include "catalog/tests/ContactSheetTestSupport.h"
#include "catalog/tests/FakePrinter.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "platform/testsupport/ProgramResources.h"
#include "services/DibResources.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MediaFileEntries.h"
#include "slideshow/tests/MovieTestSupport.h"

namespace contactsheet_test {
namespace {

using catalog_print_test::FakePrinter;

class MediaCellPrintingTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        LoadAviFileLibrary();
        ASSERT_TRUE(IsAviFileLibraryLoaded());
        MediaEntryMakers makers;
        makers.sound = MakeSoundEntryForPath;
        makers.movie = MakeMovieEntryForPath;
        SetMediaEntryMakers(makers);
        CatalogEntryMakers records;
        records.movie = []() -> MediaFile* { return new (std::nothrow) MovieFileEntry(); };
        records.sound = []() -> MediaFile* { return new (std::nothrow) SoundFileEntry(); };
        SetCatalogEntryMakers(&records);
        app_->SetAutoThumbnail(0);
    }
    void TearDown() override
    {
        SetCatalogEntryMakers(nullptr);
        SetMediaEntryMakers({});
        UnloadAviFileLibrary();
        ContactSheetTest::TearDown();
    }
};

TEST_F(MediaCellPrintingTest, SoundsAndMoviesWithoutAPicturePrintTheIconOfTheirKind)
{
    ASSERT_TRUE(vl::test::RunCommand("sox -n -r 8000 -b 8 -c 1 " + vl::test::Quote(folder_ + "a-tone.wav") +
                                     " synth 0.3 sine 440"));
    ASSERT_TRUE(vl::test::MakeTestMovie(folder_ + "b-coded.avi", 64, 48, "mpeg4", "yuv420p"));
    ASSERT_TRUE(vl::test::MakeTestMovie(folder_ + "c-frames.avi", 64, 48, "rawvideo", "bgr24"));

    // The box of a cell, 96 points square: a 64-point icon sits 16 in.
    const RECT box{100, 200, 196, 296};
    const std::vector<FakePrinter::Bitmap> icons = {{16001, 116, 216, 1}, {16000, 116, 216, 1}};
    for (const bool collection : {false, true}) {
        SCOPED_TRACE(collection ? "collection" : "folder");
        std::unique_ptr<ContactSheetContent> content;
        if (collection) {
            auto made = std::make_unique<FolderCatalogContent>();
            made->realEntries = true;
            content = std::move(made);
        } else {
            auto made = std::make_unique<FolderContent>();
            made->realEntries = true;
            content = std::move(made);
        }
        ASSERT_EQ(content->OnOpenDocument(FilePath(Pattern().c_str())), 1);
        ASSERT_EQ(content->GetListCount(), 3);
        FakePrinter printer;
        for (int i = 0; i < 3; ++i) {
            RECT printed = box;
            content->PrintItem(i, &printed);
        }
        EXPECT_EQ(printer.bitmaps, icons);
        // The movie with frames prints its first frame instead.
        ASSERT_EQ(printer.thumbnails.size(), 1u);
        EXPECT_EQ(printer.thumbnails[0].right - printer.thumbnails[0].left, 64);
        EXPECT_EQ(printer.thumbnails[0].bottom - printer.thumbnails[0].top, 48);
    }
}

TEST(MediaCellIcons, TheIconsAreBitmapsThePrinterDraws)
{
    // The print engine stretches 1-, 4- and 8-bit bitmaps onto the page
    // and frames them; any other depth would leave an empty frame.
    HMODULE resources = vl::test::LoadProgramResources();
    ASSERT_NE(resources, nullptr);
    SetBitmapResourceInstance(resources);
    for (const int id : {kMovieIconBitmap, kSoundIconBitmap}) {
        SCOPED_TRACE(id);
        HGLOBAL resource = LoadBitmapResource(id);
        DibLayout dib;
        ASSERT_TRUE(resource != nullptr && GetLoadedDib(resource, &dib));
        EXPECT_EQ(dib.width, kMediaIconSide);
        EXPECT_EQ(dib.height, kMediaIconSide);
        EXPECT_TRUE(dib.bits == 1 || dib.bits == 4 || dib.bits == 8) << dib.bits;
    }
    SetBitmapResourceInstance(nullptr);
    FreeLibrary(resources);
}

} // namespace
} // namespace contactsheet_test
