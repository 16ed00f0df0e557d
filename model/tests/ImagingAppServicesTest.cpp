// The application-services interface on its own: the default answers, the
// stored values, the folder copies, units, extra file types and the
// positioner forwarders without a positioner.
#include "model/ImagingAppServices.h"

#include "prefs/PreferencesBlock.h"
#include "services/DynString.h"
#include "services/FilePath.h"
#include "services/Geometry.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// All four edges are compared, so a rectangle that a forwarder cleared only in part still fails
// the check.
bool IsZero(const ShortRect& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

TEST(ImagingAppServices, ConstructionMakesTheObjectTheProgramsServices)
{
    // The program-wide pointer must start out null. The tests here build their services object on
    // the stack, so each one has withdrawn it again by its end.
    EXPECT_EQ(GetAppServices(), nullptr);
    {
        ImagingAppServices services;
        EXPECT_EQ(GetAppServices(), &services);
    }
    // The destructor has to clear the pointer; otherwise GetAppServices would go on handing out
    // the address of a dead stack object.
    EXPECT_EQ(GetAppServices(), nullptr);
}

TEST(ImagingAppServices, DefaultAnswers)
{
    ImagingAppServices s;
    int16_t kind = 1;
    const POINT at {3, 4};
    // Answers are widened to long so that calls with different return types fit one table. The
    // name is printed on a mismatch, since a bare number would not tell which call failed.
    struct Case {
        const char* name;
        long answer;
        long expected;
    };
    // The calls run while this array is being filled, in row order and on one object. All answers
    // are therefore taken before the first comparison, and no setter may stand among the rows or
    // the later getters would no longer show defaults.
    const Case cases[] = {
        {"OpenPathAsDocument", s.OpenPathAsDocument(nullptr, 1), 0},
        {"Spare8", s.Spare8(5), 0},
        {"Spare9", s.Spare9(), 0},
        {"PrepareNewDocument", s.PrepareNewDocument(&kind), 0},
        {"NewImageDialog", s.NewImageDialog(nullptr), 0},
        {"GetSpareWord", s.GetSpareWord(), 0},
        {"DropOutsideTargets", s.DropOutsideTargets(at, nullptr), 0},
        {"DropOnPageOrSheet", s.DropOnPageOrSheet(at, nullptr), 0},
        {"DropOnPhotoPage", s.DropOnPhotoPage(at, nullptr), 0},
        {"PerformDrop", s.PerformDrop(nullptr), 0},
        {"OpenNewImageDocument", s.OpenNewImageDocument(nullptr, 9), 0},
        {"Spare41", s.Spare41(1), 0},
        {"RunDirectCatalogDialog", s.RunDirectCatalogDialog(), 0},
        {"GetFileFormat", s.GetFileFormat(), 11},
        {"GetSaveToCatalog", s.GetSaveToCatalog(), 0},
        {"GetAutoThumbnail", s.GetAutoThumbnail(), 1},
        {"GetSaveThumbnails", s.GetSaveThumbnails(), 0},
        {"FormatChooserDialog", s.FormatChooserDialog(nullptr, 0), 0},
        {"AllowDocumentStep", s.AllowDocumentStep(1, 2), 1},
        {"GetProductValueA", s.GetProductValueA(), 0},
        {"GetProductValueB", s.GetProductValueB(), 0},
        {"GetProductValueC", s.GetProductValueC(), 0},
        {"HasOwnPrintDialog", s.HasOwnPrintDialog(1), 0},
        {"RunProductPrintDialog", s.RunProductPrintDialog(1, nullptr, nullptr), 0},
        {"HasDefaultPrinter", s.HasDefaultPrinter(), 0},
        {"LocateLowResolutionImage", s.LocateLowResolutionImage(nullptr), 0},
        {"LocateHighResolutionImage", s.LocateHighResolutionImage(nullptr, 1), 0},
        {"GetCascadeMode", s.GetCascadeMode(), 0},
        {"Spare85", s.Spare85(), 0},
        {"GetDefaultUnits", s.GetDefaultUnits(), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.name;
    // PrepareNewDocument was given the address of kind; the default answer must leave the caller's
    // value alone.
    EXPECT_EQ(kind, 1);

    EXPECT_EQ(s.GetClipboardContent(), nullptr);
    EXPECT_EQ(s.GetCollectionQuery(), nullptr);
    EXPECT_EQ(s.MediaEntryForPath(FilePath("/tmp/a.jpg")), nullptr);
    EXPECT_EQ(s.CatalogEntryForPath("/tmp/a.jpg"), nullptr);
    EXPECT_EQ(s.GetWindowPositioner(), nullptr);
    EXPECT_EQ(s.GetMatchedFileType(), nullptr);
    EXPECT_EQ(s.GetFileTypeList(), nullptr);
}

TEST(ImagingAppServices, StoredValuesComeBack)
{
    ImagingAppServices s;
    EXPECT_EQ(s.SetSpareWord(-5), -5);
    EXPECT_EQ(s.GetSpareWord(), -5);
    // The new values differ from the defaults checked above (24 against 11, 1 against 0, and 0
    // against 1 for the thumbnail flag), so a setter that stored nothing would be noticed.
    EXPECT_EQ(s.SetFileFormat(24), 24);
    EXPECT_EQ(s.GetFileFormat(), 24);
    EXPECT_EQ(s.SetSaveToCatalog(1), 1);
    EXPECT_EQ(s.GetSaveToCatalog(), 1);
    EXPECT_EQ(s.SetAutoThumbnail(0), 0);
    EXPECT_EQ(s.GetAutoThumbnail(), 0);
    // All three values are stored before one is read back, and they differ. If two setters shared
    // a field, the later value would show in the earlier getter.
    EXPECT_EQ(s.SetProductValueA(7), 7);
    EXPECT_EQ(s.SetProductValueB(-8), -8);
    EXPECT_EQ(s.SetProductValueC(9), 9);
    EXPECT_EQ(s.GetProductValueA(), 7);
    EXPECT_EQ(s.GetProductValueB(), -8);
    EXPECT_EQ(s.GetProductValueC(), 9);
    // Stored sign-extended from 16 bits.
    s.SetSaveThumbnails(static_cast<int16_t>(0x8000));
    // 0x8000 has only the sign bit of a 16-bit word set. Widened with its sign it reads -32768;
    // widened as unsigned it would read 32768.
    EXPECT_EQ(s.GetSaveThumbnails(), -32768);
    s.SetSaveThumbnails(1);
    EXPECT_EQ(s.GetSaveThumbnails(), 1);
}

TEST(ImagingAppServices, FolderGettersHandOutCopies)
{
    ImagingAppServices s;
    EXPECT_EQ(s.GetCatalogFolder(), nullptr);
    EXPECT_EQ(s.GetImageFolder(), nullptr);
    EXPECT_EQ(s.GetDownloadFile(), nullptr);

    FilePath first("/data/catalogs/");
    s.SetCatalogFolder(first);
    // The second call must replace the first folder, and must do so without writing through to the
    // object the caller passed in before, which is checked below.
    s.SetCatalogFolder(FilePath("/data/other/"));
    s.SetImageFolder(FilePath("/data/images/"));
    // The getter hands over a new object on each call and the caller must delete it, hence the
    // unique_ptr around each result.
    std::unique_ptr<FilePath> catalog(s.GetCatalogFolder());
    std::unique_ptr<FilePath> again(s.GetCatalogFolder());
    std::unique_ptr<FilePath> images(s.GetImageFolder());
    ASSERT_NE(catalog, nullptr);
    ASSERT_NE(images, nullptr);
    EXPECT_NE(catalog.get(), again.get());
    EXPECT_STREQ(catalog->GetPath(), "/data/other/");
    EXPECT_STREQ(images->GetPath(), "/data/images/");
    EXPECT_STREQ(first.GetPath(), "/data/catalogs/");

    FilePath ignored;
    // The default answer is 1, yet nothing is stored: the download file remains null afterwards.
    EXPECT_EQ(s.PrepareDownloadFile(&ignored), 1);
    EXPECT_EQ(s.GetDownloadFile(), nullptr);

    // This drops only the stored folders. The copies taken above belong to the test and are freed
    // by their unique_ptrs at its end.
    s.ReleaseFolderObjects();
    EXPECT_EQ(s.GetCatalogFolder(), nullptr);
    EXPECT_EQ(s.GetImageFolder(), nullptr);
}

TEST(ImagingAppServices, UnitsLiveInThePreferences)
{
    ImagingAppServices s;
    PreferencesBlock* prefs = GetPreferences();
    // The preferences block outlives this test, so its word is put back at the end. The checks in
    // between are EXPECT, not ASSERT, because a failing ASSERT would return before the restore.
    const uint32_t saved = prefs->unitsWord;
    // Bit 3 stands for the neighbouring bits that setting the units must preserve: 0x8 with units
    // 3 gives 0xB.
    prefs->unitsWord = 0x8;
    s.SetUnits(3);
    EXPECT_EQ(s.GetUnits(), 3);
    EXPECT_EQ(prefs->unitsWord, 0xBu);
    s.SetUnits(7 + 8 + 16); // only the low three bits count
    EXPECT_EQ(s.GetUnits(), 7);
    // 7 + 8 + 16 is 31, and 31 & 7 is 7. The word becomes 0x8 | 7 = 0xF; without the mask bit 4
    // would leak in and give 0x1F.
    EXPECT_EQ(prefs->unitsWord, 0xFu);
    // 9 & 7 is 1. The old units 7 must be cleared first, as merely or-ing 1 into them would still
    // read 7.
    s.SetUnits(9);
    EXPECT_EQ(s.GetUnits(), 1);
    prefs->unitsWord = saved;
}

TEST(ImagingAppServices, FileTypesMatchByUpperCaseExtension)
{
    ImagingAppServices s;
    ASSERT_EQ(s.AddFileType("jpg", "JPEG", "image"), 1);
    ASSERT_EQ(s.AddFileType("PNG", "PNG", "image"), 1);
    ASSERT_EQ(s.AddFileType("png", "second", "never matched"), 1);
    // The list keeps the order of adding: JPG, PNG, then the second PNG. Extensions are stored in
    // upper case, so the "jpg" passed in reads back as "JPG".
    FileTypeNode* list = s.GetFileTypeList();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->extension->Text(), "JPG");
    EXPECT_STREQ(list->second->Text(), "JPEG");
    EXPECT_EQ(list->state, 0);

    // The second argument chooses the state left in the matching node: 0 gives state 1, and 1
    // gives state 2.
    s.MatchFileType("/photos/holiday.Png", 0);
    FileTypeNode* png = list->next;
    EXPECT_EQ(s.GetMatchedFileType(), png);
    EXPECT_EQ(png->state, 1);
    s.MatchFileType("/photos/holiday.png", 1);
    EXPECT_EQ(png->state, 2);
    EXPECT_EQ(png->next->state, 0); // the first node wins

    // A temporary file leaves the match as it was; anything else clears it.
    s.MatchFileType("/tmp/PTMP0001.tmp", 1);
    EXPECT_EQ(s.GetMatchedFileType(), png);
    // The dot here belongs to the folder name and the file itself has no extension. Looking for
    // the last dot in the whole path would wrongly find "jpg/readme".
    s.MatchFileType("/photos.jpg/readme", 0);
    EXPECT_EQ(s.GetMatchedFileType(), nullptr);
    // A backslash has to count as a folder separator as well.
    s.MatchFileType("C:\\photos\\a.JPG", 1);
    EXPECT_EQ(s.GetMatchedFileType(), list);
    EXPECT_EQ(list->state, 2);

    s.ReleaseFileTypeList();
    EXPECT_EQ(s.GetFileTypeList(), nullptr);
    // The match points into the list, so releasing the list must clear it too or it would dangle.
    EXPECT_EQ(s.GetMatchedFileType(), nullptr);
}

TEST(ImagingAppServices, PositionerForwardersWithoutPositioner)
{
    ImagingAppServices s;
    // Without a positioner the answer is simply the kind less 7, even outside the usual range: 0
    // gives -7 and 40 gives 33.
    for (int kind : {1, 16, 19, 0, 40})
        EXPECT_EQ(s.QueryKindCascade(kind), kind - 7) << kind;
    EXPECT_EQ(s.QueryKindCascade(7), 0);
    // Kind 17 is the exception: it answers 0, where the subtraction would give 10.
    EXPECT_EQ(s.QueryKindCascade(17), 0);
    // Only the kind decides the answer here, 19 - 7 = 12; the cascade mode 3 has no part in it.
    EXPECT_EQ(s.SetCascadeModeAndQuery(3, 19), 12);

    const ShortRect filled {1, 2, 3, 4};
    // The outputs start with nonzero edges, so the checks prove that the forwarders clear them and
    // not that they were empty already.
    ShortRect a = filled, b = filled;
    EXPECT_EQ(s.GetKindRectangle(1, &a), 0);
    EXPECT_TRUE(IsZero(a));
    a = filled;
    EXPECT_EQ(s.GetPositionerRectangles(&a, &b), nullptr);
    EXPECT_TRUE(IsZero(a));
    EXPECT_TRUE(IsZero(b));
    // The three getters share one signature, which lets a single list of member pointers run them
    // through the same check.
    for (auto get : {&ImagingAppServices::GetKind19Rectangle, &ImagingAppServices::GetKind19RectangleAgain,
                     &ImagingAppServices::GetKind7Rectangle}) {
        a = filled;
        EXPECT_EQ((s.*get)(&a), 0);
        EXPECT_TRUE(IsZero(a));
    }
    int16_t x = 5, y = 6;
    EXPECT_EQ(s.GetCascadeOffsets(&x, &y), nullptr);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(s.StepWindowPositionBack(1), nullptr);
    EXPECT_EQ(s.SetCascadeMode(2), nullptr);
    EXPECT_EQ(s.SetKind7Rectangle(filled), nullptr);
}

} // namespace
