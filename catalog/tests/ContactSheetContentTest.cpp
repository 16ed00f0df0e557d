// The item list of a contact sheet: building it from a folder, its
// accessors, thumbnails, outside changes, deleting files and the check of
// missing files.
#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <cstring>

#include "catalog/tests/ContactSheetTestSupport.h"
#include "formats/ThumbnailCompanion.h"
#include "imaging/image/ImageOperationServices.h"
#include "operations/geometry/TiledTransform.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "catalog/tests/CatalogTestSupport.h"
#include "catalog/tests/FakePrinter.h"
#include "formats/tests/PhotoCdTestSupport.h"
#include "catalog/ThumbnailListBase.h"
#include "platform/testsupport/CupsServer.h"

namespace contactsheet_test {
namespace {

using vl::test::Quote;
using vl::test::RunCommand;

// ---- Building ------------------------------------------------------------------------------

struct BuildCase {
    const char* name;
    int pictures;
    std::vector<std::string> companions;
    int cancelAfter; // 0: never
    // Expected both from OnOpenDocument and afterwards from IsBuilt, so a refused or cancelled
    // build must not pass for a built list.
    int result;
    // The string ids of the message boxes a build should show. A row that lists one also gets an
    // IDOK queued to close it; a cancelled build is expected to end without a message.
    std::vector<UINT> boxes;
    int items;
};

TEST_F(ContactSheetTest, FolderBuildsListTheirPicturesOrRefuseWithTheirMessage)
{
    // 999 items is the largest list. One more refuses the whole folder and leaves the list empty
    // instead of cutting it off. Companion files, whose extension starts with "!", do not count as
    // items: three pictures with two companions give 3, and a folder of nothing but companions is
    // refused as having no items.
    const std::vector<BuildCase> cases = {
        {"999 pictures", 999, {}, 0, 1, {}, 999},
        {"1000 pictures", 1000, {}, 0, 0, {kStringTooManyItems}, 0},
        {"only companion files", 0, {"a.!MP", "b.!PG", "c.!"}, 0, 0, {kStringNoItems}, 0},
        {"companions left out", 3, {"p0000.!MP", "p0001.!MP"}, 0, 1, {}, 3},
        {"cancelled", 20, {}, 5, 0, {}, 0},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so it is emptied and made again; files left from the 1000
        // pictures would otherwise be counted in the next row.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        char name[32];
        for (int i = 0; i < c.pictures; ++i) {
            std::snprintf(name, sizeof name, "p%04d.bmp", i);
            Touch(name);
        }
        for (const std::string& companion : c.companions)
            Touch(companion);
        FolderContent content;
        if (c.cancelAfter > 0)
            content.onMakeEntry = [&](int made) {
                // Escape waits for the build's next look at the keyboard.
                if (made == c.cancelAfter) {
                    // The key is posted to the queue as the fifth of twenty entries is made, and
                    // not delivered at once. The build has to fetch it itself, and moving the test
                    // clock on by a second lets a look that depends on elapsed time fall due
                    // before the remaining entries are made.
                    PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
                    vl::platform::AdvanceClock(1000);
                }
            };
        if (!c.boxes.empty())
            Answer({IDOK});
        EXPECT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), c.result);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        EXPECT_EQ(content.GetListCount(), c.items);
        EXPECT_EQ(content.GetItemCount(), c.items);
        EXPECT_EQ(content.IsBuilt(), c.result);
        for (const std::string& path : ItemPaths(content))
            EXPECT_FALSE(FilePath(path.c_str()).IsCompanionFile()) << path;
        if (c.result) {
            // With companions present the source count still equals the number of items, so the
            // files left out are missing from both numbers.
            EXPECT_EQ(content.GetSourceCount(), c.items);
        }
        ResetProgress();
    }
}

// With two items, -1 lies below the list, 2 is the first index past its end and 1000 is far
// outside. Each accessor must give its empty answer for them, and the calls that would change or
// check an item must refuse with 0 and show no message.
TEST_F(ContactSheetTest, AnIndexOutsideTheListAnswersNothing)
{
    Touch("a.bmp");
    Touch("b.bmp");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    for (int index : {-1, 2, 1000}) {
        SCOPED_TRACE(index);
        char text[64] = "unchanged";
        EXPECT_EQ(content.GetItem(index), nullptr);
        EXPECT_TRUE(content.GetItemPath(index).IsEmpty());
        EXPECT_TRUE(content.GetItemFileName(index).IsEmpty());
        // The text accessors differ for a bad index: the file name leaves the caller's buffer as
        // it was, while the date and the folder write an empty string. A caller that shows the
        // file name therefore has to give the buffer a value first.
        content.GetItemFileNameText(index, text, sizeof text);
        EXPECT_STREQ(text, "unchanged");
        content.GetItemDateText(index, text, sizeof text);
        EXPECT_STREQ(text, "");
        content.GetItemFolder(index, text, sizeof text);
        EXPECT_STREQ(text, "");
        EXPECT_EQ(content.GetItemModificationTime(index), 0);
        EXPECT_EQ(content.GetItemFileSize(index), 0u);
        EXPECT_EQ(content.GetItemExtensionCode(index), 0u);
        EXPECT_EQ(content.GetItemKind(index), 0);
        EXPECT_EQ(content.SetItemPathText(index, "/x"), 0);
        EXPECT_EQ(content.RemoveItem(index), 0);
        EXPECT_EQ(content.CheckItemAvailable(index), 0);
    }
    // Both items must still be there after the refused calls, and the last index that is valid, 1,
    // gives real answers.
    EXPECT_EQ(content.GetListCount(), 2);
    char text[64] = "";
    content.GetItemFileNameText(1, text, sizeof text);
    EXPECT_STREQ(text, "b.bmp");
    content.GetItemFolder(1, text, sizeof text);
    EXPECT_EQ(std::string(text), folder_);
    EXPECT_TRUE(app_->boxes.empty());
}

TEST_F(ContactSheetTest, NewWithoutAQueryIsEmptyAndNewWithOneSearchesFirst)
{
    {
        FolderContent content;
        EXPECT_EQ(content.OnNewDocument(), 1);
        EXPECT_EQ(content.GetListCount(), 0);
        EXPECT_EQ(content.searches, 0);
    }
    const std::string a = Touch("a.bmp");
    const std::string b = Touch("b.bmp");
    CollectionQuery query;
    query.scope = 1;
    // The application holds a pointer to this local query, so it is set back to null at the end of
    // the test, before the query goes out of scope.
    app_->collectionQuery = &query;
    struct Case {
        int failure;
        bool found;
        std::vector<UINT> boxes;
    };
    // Failure 2 reports that nothing was found and 1 that the search failed; 9 stands for a code
    // with no message of its own and gets the general error. In these rows OnNewDocument returns 0
    // after one message, and in the last row it builds the list without one.
    for (const Case& c : {Case{2, false, {kStringSearchNothingFound}}, Case{1, false, {kStringSearchFailed}},
                          Case{9, false, {kStringSearchError}}, Case{0, true, {}}}) {
        SCOPED_TRACE(c.failure);
        FolderContent content;
        content.failure = c.failure;
        if (c.found)
            content.matches = {{b, "", -1, 0}, {a, "", -1, 0}};
        else
            Answer({IDOK});
        EXPECT_EQ(content.OnNewDocument(), c.found ? 1 : 0);
        EXPECT_EQ(TakeBoxes(), c.boxes);
        if (c.found) {
            // Newest match first: a was added last.
            EXPECT_EQ(ItemPaths(content), (std::vector<std::string>{a, b}));
            // Once the list has been built from the matches, the search's own result list is gone;
            // the items are then reached through the content alone.
            EXPECT_EQ(content.ResultList(), nullptr);
            EXPECT_EQ(content.IsBuilt(), 1);
        }
    }
    app_->collectionQuery = nullptr;
}

// ---- Thumbnails ------------------------------------------------------------------------------

TEST_F(ContactSheetTest, ThumbnailsFitInto96PixelsOnTheirLongerSide)
{
    struct Case {
        int width, height, fittedWidth, fittedHeight;
    };
    // The longer side becomes 96 and the other follows in proportion: 3000 x 2000 gives 96 x 64. A
    // side that would shrink to nothing is held at 1, as with 1 x 500, where 96/500 of a pixel
    // remains. Smaller pictures are enlarged, so 40 x 30 gives 96 x 72.
    for (const Case& c : {Case{200, 100, 96, 48}, Case{1, 500, 1, 96}, Case{500, 1, 96, 1}, Case{96, 96, 96, 96},
                          Case{40, 30, 96, 72}, Case{3000, 2000, 96, 64}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        int width = 0, height = 0;
        FittedThumbnailSize(c.width, c.height, &width, &height);
        EXPECT_EQ(width, c.fittedWidth);
        EXPECT_EQ(height, c.fittedHeight);
        // The squares are 200 and 60, so an even average is 130, the value looked for below. A
        // reduction that just picked single pixels would give 200 or 60 and fail.
        ImageDescriptorRecord* picture = MakePatternImage(c.width, c.height, [](int x, int y, int) {
            return static_cast<uint8_t>((x + y) & 1 ? 200 : 60);
        });
        ImageDescriptorRecord* thumbnail = FitImageInThumbnail(picture);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(thumbnail->planes[0].width, c.fittedWidth);
        EXPECT_EQ(thumbnail->planes[0].height, c.fittedHeight);
        EXPECT_EQ(thumbnail->planes[0].depth, 24);
        // A checkerboard reduced by more than two averages to its mean grey
        // everywhere, to the last row and column.
        if (c.width >= 2 * c.fittedWidth && c.height >= 2 * c.fittedHeight) {
            const std::vector<uint8_t> pixels = Pixels(thumbnail->planes[0], 0x07);
            for (size_t i = 0; i < pixels.size(); ++i)
                ASSERT_NEAR(pixels[i], 130, 8) << "byte " << i;
        }
        // An entry's own thumbnail is the same, except that a picture that
        // fits already keeps its size.
        MediaFile entry;
        // MakeEntryThumbnail does not enlarge: the 40 x 30 picture is kept at that size, while
        // FitImageInThumbnail made 96 x 72 of it. Pictures with a side over 96 must give the same
        // bytes by both ways.
        ASSERT_EQ(MakeEntryThumbnail(&entry, picture), 1);
        int16_t width16 = 0, rowBytes = 0, height16 = 0, depth = 0;
        HGLOBAL held = entry.GetThumbnail(&width16, &rowBytes, &height16, &depth);
        const bool fits = c.width <= 96 && c.height <= 96;
        EXPECT_EQ(width16, fits ? c.width : c.fittedWidth);
        EXPECT_EQ(height16, fits ? c.height : c.fittedHeight);
        const vl::test::CodecBytes bits = vl::test::TakeBlock(held, static_cast<size_t>(rowBytes) * height16);
        if (!fits) {
            EXPECT_EQ(bits, vl::test::CodecBytes(Pixels(thumbnail->planes[0], 0x07)));
        }
        FreeImage(thumbnail);
        FreeImage(picture);
    }
}

// A comparison with an independent program, with room for a different filter: the bytes may differ
// by less than 3 on average and by at most 24 at the worst place. It is skipped where the convert
// command is not installed.
TEST_F(ContactSheetTest, ThumbnailPixelsAgreeWithImageMagickResize)
{
    if (!RunCommand("command -v convert >/dev/null"))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{200, 100}, Case{300, 450}, Case{150, 120}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Red rises from left to right, green from top to bottom, and blue follows a gentle wave.
        // Without sharp edges, where resize filters differ most, a large difference points to a
        // shifted or wrongly scaled picture. Distinct channels also show up swapped colours.
        const auto pattern = [&](int x, int y, int ch) {
            const double fx = double(x) / c.width, fy = double(y) / c.height;
            const double v = ch == 0 ? fx : ch == 1 ? fy : 0.5 + 0.5 * std::sin(6.0 * fx + 3.0 * fy);
            return static_cast<uint8_t>(std::lround(v * 255));
        };
        ImageDescriptorRecord* picture = MakePatternImage(c.width, c.height, pattern);
        ImageDescriptorRecord* thumbnail = FitImageInThumbnail(picture);
        ASSERT_NE(thumbnail, nullptr);
        const std::vector<uint8_t> ours = Pixels(thumbnail->planes[0], 0x07);

        const std::string in = temp_.Path("in.ppm"), out = temp_.Path("out.ppm");
        vl::test::WritePnm(in, c.width, c.height, 3, Pixels(picture->planes[0], 0x07));
        // The sides as ours are (ImageMagick rounds where they are cut).
        const std::string size =
            std::to_string(thumbnail->planes[0].width) + "x" + std::to_string(thumbnail->planes[0].height) + "!";
        ASSERT_TRUE(RunCommand("convert " + Quote(in) + " -resize " + size + " " + Quote(out)));
        const vl::test::PnmPicture theirs = vl::test::ParsePnm(vl::test::ReadBytes(out));
        ASSERT_EQ(theirs.width, thumbnail->planes[0].width);
        ASSERT_EQ(theirs.height, thumbnail->planes[0].height);
        ASSERT_EQ(theirs.rgb.size(), ours.size());
        double total = 0;
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int difference = std::abs(int(ours[i]) - int(theirs.rgb[i]));
            total += difference;
            worst = std::max(worst, difference);
        }
        EXPECT_LT(total / ours.size(), 3.0);
        EXPECT_LE(worst, 24);
        FreeImage(thumbnail);
        FreeImage(picture);
    }
}

// A thumbnail stands for every part of its picture alike: a one-pixel frame
// round a picture shows as much on the right and at the bottom as on the
// left and at the top, whatever the reduction. ImageMagick's -scale, which
// averages the area behind each pixel, gives the same pixels.
TEST_F(ContactSheetTest, FramedPicturesKeepTheirFrameOnEverySide)
{
    if (!RunCommand("command -v convert >/dev/null"))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        int width, height;
    };
    // The sizes run from a reduction of a single pixel, 97 to 96, to one of more than four to one,
    // 400 to 96, and include sides that are reduced by just under and just over two.
    for (const Case& c : {Case{97, 97}, Case{150, 150}, Case{190, 190}, Case{250, 120}, Case{300, 300},
                          Case{191, 97}, Case{96, 400}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // The frame is pure blue and the inside pure red, so the blue of a thumbnail pixel
        // measures how much frame it covers. For 300 x 300 each pixel stands for 3.125 picture
        // pixels a side, so one in the middle of an edge should have about 255 / 3.125, or 82.
        const auto framed = [&](int x, int y, int ch) {
            const bool frame = x == 0 || y == 0 || x == c.width - 1 || y == c.height - 1;
            return static_cast<uint8_t>(frame ? (ch == 2 ? 255 : 0) : (ch == 0 ? 255 : 0));
        };
        ImageDescriptorRecord* picture = MakePatternImage(c.width, c.height, framed);
        ImageDescriptorRecord* thumbnail = FitImageInThumbnail(picture);
        ASSERT_NE(thumbnail, nullptr);
        const int w = thumbnail->planes[0].width, h = thumbnail->planes[0].height;
        const std::vector<uint8_t> ours = Pixels(thumbnail->planes[0], 0x07);
        auto blue = [&](int x, int y) { return int(ours[(static_cast<size_t>(y) * w + x) * 3 + 2]); };
        // Opposite sides and opposite corners may differ by 1 for rounding. Equal values alone
        // would also hold if the right and bottom edges and their counterparts had lost the frame,
        // so the two checks after these ask for some blue as well.
        EXPECT_NEAR(blue(0, h / 2), blue(w - 1, h / 2), 1);
        EXPECT_NEAR(blue(w / 2, 0), blue(w / 2, h - 1), 1);
        EXPECT_NEAR(blue(0, 0), blue(w - 1, h - 1), 1);
        EXPECT_GT(blue(w - 1, h / 2), 0);
        EXPECT_GT(blue(w / 2, h - 1), 0);

        const std::string in = temp_.Path("framed.ppm"), out = temp_.Path("scaled.ppm");
        vl::test::WritePnm(in, c.width, c.height, 3, Pixels(picture->planes[0], 0x07));
        const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
        ASSERT_TRUE(RunCommand("convert " + Quote(in) + " -scale " + size + " " + Quote(out)));
        const vl::test::PnmPicture theirs = vl::test::ParsePnm(vl::test::ReadBytes(out));
        ASSERT_EQ(theirs.rgb.size(), ours.size());
        int worst = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::abs(int(ours[i]) - int(theirs.rgb[i])));
        // Both programs average the same area here, so a difference of 1 for rounding is all that
        // is allowed, against 24 in the comparison with -resize.
        EXPECT_LE(worst, 1);
        FreeImage(thumbnail);
        FreeImage(picture);
    }
}

// The thumbnail an entry holds, as packed RGB rows.
std::vector<uint8_t> HeldThumbnail(MediaFile* entry, int16_t* width, int16_t* height)
{
    int16_t rowBytes = 0, depth = 0;
    HGLOBAL block = entry->GetThumbnail(width, &rowBytes, height, &depth);
    // The function returns a value, so an ASSERT, which leaves with a plain return, cannot be used
    // here. The failure is noted and an empty vector returned, and the callers check the size
    // before they read pixels.
    EXPECT_NE(block, nullptr);
    if (block == nullptr)
        return {};
    EXPECT_EQ(depth, 24);
    std::vector<uint8_t> bits = vl::test::TakeBlock(block, static_cast<size_t>(rowBytes) * *height);
    return bits;
}

TEST_F(ContactSheetTest, RebuildingAThumbnailTakesAFreshCompanionAndDeletesAStaleOne)
{
    struct Case {
        const char* name;
        // The age is counted from the picture's own time, so a positive value makes the companion
        // newer, and 0 means that none is written. A newer companion is used in place of the
        // picture; an older one is removed.
        int companionAge; // seconds relative to the picture; 0 none
        int saveThumbnails;
        bool fromCompanion;
        bool companionAfter;
        int companionWidth = 96; // its height is half of it
    };
    // With saving off, a missing companion stays missing and a stale one is deleted without being
    // replaced; with saving on, the rebuild writes one. The last row's companion is 160 x 80 and
    // must be reduced to 96 x 48 before the entry keeps it.
    const std::vector<Case> cases = {
        {"none, not saved", 0, 0, false, false},
        {"none, saved", 0, 1, false, true},
        {"newer companion", 100, 0, true, true},
        {"stale companion", -100, 0, false, false},
        // Saved from a bigger preview of the file (a JPEG's own thumbnail).
        {"newer companion larger than a thumbnail", 100, 0, true, true, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // A red picture; the companion, when there is one, is blue.
        const std::string picture = WritePicture("pic.bmp", 200, 100, [](int, int, int ch) {
            return static_cast<uint8_t>(ch == 0 ? 250 : 0);
        });
        FilePath companion(picture.c_str());
        companion.MakeCompanionName();
        if (c.companionAge != 0) {
            const int w = c.companionWidth, h = c.companionWidth / 2;
            // The companion is blue and the picture red, so the first pixel of the rebuilt
            // thumbnail tells which of the two it was made from.
            std::vector<uint8_t> blue(static_cast<size_t>(w) * h * 3);
            for (size_t i = 0; i < blue.size(); i += 3)
                blue[i + 2] = 250;
            ASSERT_EQ(WriteThumbnailCompanionFile(companion.GetPath(), blue.data(), static_cast<int16_t>(w),
                                                  static_cast<int16_t>(w * 3), static_cast<int16_t>(h), 24),
                      1);
            struct stat info {};
            ASSERT_EQ(stat(picture.c_str(), &info), 0);
            // The time is set from the picture's and not from the clock, and 100 seconds off it,
            // so neither the speed of the test nor a coarse file time can turn a newer companion
            // into an older one.
            const utimbuf times{info.st_mtime + c.companionAge, info.st_mtime + c.companionAge};
            ASSERT_EQ(utime(companion.GetPath(), &times), 0);
        }
        app_->SetSaveThumbnails(static_cast<int16_t>(c.saveThumbnails));
        FolderContent content;
        content.realEntries = true;
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
        ASSERT_EQ(content.GetListCount(), 1);
        ASSERT_EQ(content.RebuildItemThumbnail(0), 1);
        int16_t width = 0, height = 0;
        const std::vector<uint8_t> bits = HeldThumbnail(content.GetItem(0), &width, &height);
        EXPECT_EQ(width, 96);
        EXPECT_EQ(height, 48);
        ASSERT_GE(bits.size(), 3u);
        if (c.fromCompanion) {
            EXPECT_LT(bits[0], 60);
            EXPECT_GT(bits[2], 200);
        } else {
            EXPECT_GT(bits[0], 200);
            EXPECT_LT(bits[2], 60);
        }
        EXPECT_EQ(fs::exists(companion.GetPath()), c.companionAfter);
        // Saving is switched off again so that the setting does not stay on after the last row.
        // The bounds 60 and 200 above lie well inside the colours' 0 and 250, as the source of the
        // thumbnail is the question there and not its exact shade.
        app_->SetSaveThumbnails(0);
        TakeBoxes();
    }
}

// A picture smaller than a thumbnail is enlarged to fill it: a rebuilt
// thumbnail (after a rename, a refresh or a change of the file) shows the
// picture edge to edge, not inside a white border that is not in the picture.
TEST_F(ContactSheetTest, RebuiltThumbnailsOfSmallPicturesAreThePictureEdgeToEdge)
{
    struct Case {
        int width, height;
    };
    // None of these is wider or higher than 96, so each has to be enlarged: 80 x 60 to 96 x 72, 3
    // x 1 to 96 x 32 and the single pixel to 96 x 96. The uneven ones, such as 70 x 46 with a
    // height of 63.09, would show an edge that is not quite filled.
    const std::vector<Case> cases = {{80, 60}, {70, 46}, {10, 90}, {95, 95}, {96, 20}, {3, 1}, {1, 1}};
    // With the imaging layer's interim transform and with the program's own;
    // the table in use before comes back however the test ends.
    const ImageOperationServices before = CurrentImageOperationServices();
    // The destructor puts the table back even when an ASSERT leaves the test early. It holds a
    // reference, so the copy in "before" is declared first and is destroyed after it.
    struct Restore {
        const ImageOperationServices& services;
        ~Restore() { SetImageOperationServices(&services); }
    } restore{before};
    // The interim transform has to come first: InstallTiledTransform changes the table for the
    // whole program, and it stays changed until the restore at the end of the test.
    for (const bool tiled : {false, true}) {
        if (tiled)
            InstallTiledTransform();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (tiled ? " tiled" : " interim"));
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            WritePicture("small.bmp", c.width, c.height, [](int, int, int ch) {
                return static_cast<uint8_t>(ch == 1 ? 128 : 0);
            });
            FolderContent content;
            content.realEntries = true;
            ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
            ASSERT_EQ(content.RebuildItemThumbnail(0), 1);
            int width = 0, height = 0;
            FittedThumbnailSize(c.width, c.height, &width, &height);
            int16_t heldWidth = 0, heldHeight = 0;
            const std::vector<uint8_t> bits = HeldThumbnail(content.GetItem(0), &heldWidth, &heldHeight);
            ASSERT_EQ(heldWidth, width);
            ASSERT_EQ(heldHeight, height);
            ASSERT_EQ(bits.size(), static_cast<size_t>(width) * height * 3);
            // The picture is one colour, 0, 128, 0, and must come through the enlargement exactly,
            // so a border or a blended edge shows in the first wrong byte. The message turns the
            // byte index into a place: with a width of 96, byte 289 belongs to pixel 96, which is
            // column 0 of row 1.
            for (size_t i = 0; i < bits.size(); ++i)
                ASSERT_EQ(bits[i], i % 3 == 1 ? 128 : 0) << "pixel " << i / 3 % width << "," << i / 3 / width;
            TakeBoxes();
        }
    }
}

// ---- Outside changes --------------------------------------------------------------------------

TEST_F(ContactSheetTest, AFileDeletedOutsideIsNoticedWithinTenSeconds)
{
    Touch("a.bmp");
    const std::string b = Touch("b.bmp");
    Touch("c.bmp");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    fs::remove(b);
    int waited = 0;
    // Each turn makes one check and then moves the clock on a second. The deletion must be noticed
    // by the tenth call, after which waited is 10000; if it took the eleventh, waited would be
    // 11000 and the check below would fail. The bound in the condition ends the loop if nothing is
    // noticed at all.
    while (content.GetListCount() == 3 && waited <= 10000) {
        content.CheckForOutsideChanges();
        vl::platform::AdvanceClock(1000);
        waited += 1000;
    }
    EXPECT_LE(waited, 10000);
    EXPECT_EQ(ItemPaths(content), (std::vector<std::string>{folder_ + "a.bmp", folder_ + "c.bmp"}));
    EXPECT_TRUE(app_->boxes.empty());
}

// Documents the limit of the outside check: a file is taken as changed by its size or its time,
// and its bytes are not compared. The new content has the same four-byte length, and utime puts
// the old time back in whole seconds, so the comparison must not look at fractions of a second
// either.
TEST_F(ContactSheetTest, AReplacementOfEqualSizeAndTimeIsNotNoticed)
{
    Touch("a.bmp", "aaaa");
    const std::string b = Touch("b.bmp", "bbbb");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    MediaFile* before = content.GetItem(1);
    struct stat info {};
    ASSERT_EQ(stat(b.c_str(), &info), 0);
    std::ofstream(b, std::ios::binary | std::ios::trunc) << "BBBB";
    const utimbuf times{info.st_atime, info.st_mtime};
    ASSERT_EQ(utime(b.c_str(), &times), 0);
    const int made = content.entriesMade;
    // Thirty calls a second apart are three times the ten seconds within which a deleted file must
    // be noticed, so each of the two items has had its turn.
    for (int call = 0; call < 30; ++call) {
        EXPECT_EQ(content.CheckForOutsideChanges(), 0);
        vl::platform::AdvanceClock(1000);
    }
    // The same object at the same address and an unchanged count of entries made show that the
    // item was not quietly made anew.
    EXPECT_EQ(content.GetItem(1), before);
    EXPECT_EQ(content.entriesMade, made);
}

TEST_F(ContactSheetTest, OneItemIsCheckedPerIdleCall)
{
    Touch("a.bmp", "a");
    Touch("b.bmp", "b");
    const std::string c = Touch("c.bmp", "c");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    // The call takes no content, so the place the checks have reached is kept outside the list.
    // Starting afresh makes item 0 the next to be looked at, and the count of calls below depends
    // on that.
    RestartOutsideChangeChecks();
    // Five bytes are added to one, so the size alone gives the change away, even if the file's
    // time falls within the same second. The new size of 6 is checked at the end.
    std::ofstream(c, std::ios::binary | std::ios::app) << "grown";
    MediaFile* old = content.GetItem(2);
    const int made = content.entriesMade;
    // Items 0 and 1 are unchanged; the third call reaches item 2.
    EXPECT_EQ(content.CheckForOutsideChanges(), 0);
    EXPECT_EQ(content.CheckForOutsideChanges(), 0);
    EXPECT_EQ(content.entriesMade, made);
    // The clock is not moved between the three calls, so one call looks at one item. The third
    // finds the change, returns 1 and replaces that item's entry by a new one, while the list
    // keeps its length.
    EXPECT_EQ(content.CheckForOutsideChanges(), 1);
    EXPECT_EQ(content.entriesMade, made + 1);
    EXPECT_NE(content.GetItem(2), old);
    EXPECT_EQ(content.GetItemFileSize(2), 6u);
    EXPECT_EQ(content.GetListCount(), 3);
}

// ---- Deleting and missing files ---------------------------------------------------------------

TEST_F(ContactSheetTest, DeletingAnItemsFileDeletesOnlyARegularFile)
{
    Touch("a.bmp");
    Touch("b.bmp");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    // Item 1's path now names a folder.
    const std::string folder = folder_ + "b.bmp";
    // The list is already built when the file gives way to a folder of the same name, so the item
    // still looks like a picture. The folder inside it would show if the deletion worked its way
    // down a directory.
    fs::remove(folder);
    fs::create_directory(folder);
    fs::create_directory(folder + "/inside");
    EXPECT_EQ(content.DeleteItemFile(1), 0);
    EXPECT_TRUE(fs::is_directory(folder + "/inside"));
    EXPECT_EQ(content.GetListCount(), 2);

    // A successful deletion takes the item out of the list together with its file, so the item
    // that names the folder moves from index 1 to 0. The source count goes down with it, and the
    // list is marked as changed.
    EXPECT_EQ(content.DeleteItemFile(0), 1);
    EXPECT_FALSE(fs::exists(folder_ + "a.bmp"));
    EXPECT_EQ(ItemPaths(content), (std::vector<std::string>{folder}));
    EXPECT_EQ(content.GetSourceCount(), 1);
    EXPECT_EQ(content.GetListChangedFlag(), 1);
}

TEST_F(ContactSheetTest, AMissingFileAsksToRebuildAndStopsTheLoopsOverTheOldList)
{
    struct Case {
        int answer;
        int opened; // items the open loop walked to
        size_t boxes;
        int itemsAfter;
    };
    // Every file is missing: No walks the whole selection (a box each), Yes
    // rebuilds once and the loop stops.
    for (const Case& c : {Case{IDNO, 3, 3, 3}, Case{IDYES, 1, 1, 1}}) {
        SCOPED_TRACE(c.answer);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        Touch("a.bmp");
        Touch("b.bmp");
        Touch("c.bmp");
        FolderContent content;
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
        for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
            fs::remove(folder_ + name);
        // The new file gives a rebuild something to find: Yes leaves a list of one item, d.bmp,
        // while No keeps the three whose files are gone.
        Touch("d.bmp");
        // Three answers are queued in both rows, though Yes should use just one. If the loop went
        // on after the rebuild, further boxes would be answered and counted instead of the test
        // running out of answers.
        app_->answers.assign(3, c.answer);
        // The generation number changes when the list is rebuilt. The selection holds indexes into
        // the old list, and after a rebuild to a single item 1 and 2 no longer stand for anything,
        // so a loop over a selection has to stop once the number is a different one.
        const uint32_t generation = content.GetListGeneration();
        const int16_t selection[] = {0, 1, 2};
        EXPECT_EQ(OpenSelectedItems(&content, selection, 3, 0), 0);
        EXPECT_EQ(app_->boxes.size(), c.boxes);
        for (const imagedoc_test::ShownBox& box : app_->boxes) {
            EXPECT_EQ(box.helpId, kStringItemFileMissing);
            EXPECT_NE(box.text.find(folder_), std::string::npos) << box.text;
            EXPECT_EQ(box.type & MB_YESNO, static_cast<UINT>(MB_YESNO));
        }
        EXPECT_EQ(content.GetListGeneration() != generation, c.answer == IDYES);
        EXPECT_EQ(content.GetListCount(), c.itemsAfter);
        app_->boxes.clear();
        app_->answers.clear();
    }
}


// ---- Opening and loading ------------------------------------------------------------------------

TEST_F(ContactSheetTest, OpeningAnItemHandsItsEntryAndAreaToTheNextImageDocument)
{
    const std::string picture = WritePicture("pic.bmp", 30, 20, [](int x, int, int) { return uint8_t(x * 8); });
    const std::string sound = Touch("note.wav", "RIFF");
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(ItemPaths(content), (std::vector<std::string>{sound, picture}));
    // The entries of this content are plain ones, so the kind is set by hand to send the item down
    // the way for kinds other than pictures.
    content.GetItem(0)->SetKind(kEntryKindSound);

    // Other kinds open through the application by kind.
    EXPECT_EQ(content.OpenItem(0, 0, nullptr), 1);
    ASSERT_EQ(app_->openedPaths.size(), 1u);
    EXPECT_EQ(app_->openedPaths[0], (std::pair<std::string, int>{sound, kEntryKindSound}));

    // A picture: the application's open finds the entry and area waiting.
    std::string pendingPath;
    ShortRect pendingArea;
    bool hadArea = false;
    // The hook runs in the middle of OpenItem, at the moment when a new image document would fetch
    // the entry and the area. Both are noted here because the test has no document to take them
    // over.
    app_->onOpenPath = [&](const FilePath*, int16_t) {
        MediaFile* pending = GetPendingOpenEntry();
        pendingPath = pending != nullptr && pending->AsImageEntry() != nullptr ? pending->GetPathText() : "";
        hadArea = GetPendingOpenArea(&pendingArea);
        return 0;
    };
    const ShortRect area(10, 20, 60, 80);
    EXPECT_EQ(content.OpenItem(1, 1, &area), 0); // no document was made here
    EXPECT_EQ(pendingPath, picture);
    EXPECT_TRUE(hadArea);
    EXPECT_EQ(pendingArea.left, 10);
    EXPECT_EQ(pendingArea.bottom, 80);
    ASSERT_EQ(app_->openedPaths.size(), 2u);
    EXPECT_EQ(app_->openedPaths[1].second, kEntryKindImage);

    // Both start with values that are not expected in either turn, so a call that left them alone
    // would be noticed. An open flag of 0 gives mode 1 and a flag of 1 gives mode 0; the value is
    // 72 for both.
    int32_t mode = -1;
    int16_t value = 0;
    for (int openFlag : {0, 1}) {
        EXPECT_EQ(SetOpenResolutionForSelection(0, nullptr, 0, openFlag), 1);
        GetPendingOpenResolution(&mode, &value);
        EXPECT_EQ(mode, openFlag == 0 ? 1 : 0);
        EXPECT_EQ(value, 72);
    }
    app_->onOpenPath = nullptr;
    EXPECT_TRUE(app_->boxes.empty());
}

// Stands in for the photo page renderer. At 72 dots per inch it gives 144 x 72 pixels, so the size
// of a loaded page tells which resolution was asked for.
ImageDescriptorRecord* RenderedPage(MediaFile*, int dotsPerInch)
{
    // A page of 2 x 1 inches at the resolution asked for.
    return MakeFilledImage(24, kImageTypeRgb, 2 * dotsPerInch, dotsPerInch, 77);
}

TEST_F(ContactSheetTest, OpeningAPictureSpoiltSinceTheListWasMadeSaysWhyAndOpensNothing)
{
    const std::string picture = WritePicture("a.bmp", 30, 20, [](int x, int y, int c) { return uint8_t(x + y + c); });
    std::string whole;
    {
        std::ifstream in(picture, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 100u);
    StartDialogHost(); // the messages' texts come from the resource library
    struct Case {
        const char* name;
        std::string bytes;
        const char* says; // empty: the picture opens without a word
    };
    // The first 100 bytes still begin as a picture does, so the message can speak of damage. For
    // the plain text, only the file's name is looked for in the message. The whole file shows that
    // an undamaged picture opens without a word.
    for (const Case& c : {Case{"cut short", whole.substr(0, 100), "a.bmp is damaged or incomplete"},
                          Case{"replaced by text", "plain words, no picture", "a.bmp"},
                          Case{"whole", whole, ""}}) {
        SCOPED_TRACE(c.name);
        // The picture is made whole again before the list is built, so in each row the item starts
        // as a proper picture entry. The change comes after that, and opening must look at the
        // file again instead of relying on the entry.
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << whole;
        FolderContent content;
        content.realEntries = true;
        ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
        ASSERT_EQ(content.GetListCount(), 1);
        ASSERT_EQ(content.GetItem(0)->GetKind(), kEntryKindImage);
        // Behind the program's back the file changes.
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << c.bytes;
        app_->openedPaths.clear();
        app_->boxes.clear();
        if (*c.says != '\0')
            Answer({IDOK});
        // The result is 0 in each of the rows, so it cannot tell a refusal from an open that made
        // no document. The paths handed to the application do that: one for the whole file, none
        // for the spoilt ones.
        EXPECT_EQ(content.OpenItem(0, 0, nullptr), 0); // the stand-in makes no document
        if (*c.says == '\0') {
            EXPECT_EQ(app_->openedPaths.size(), 1u);
            EXPECT_TRUE(app_->boxes.empty());
        } else {
            EXPECT_TRUE(app_->openedPaths.empty());
            ASSERT_EQ(app_->boxes.size(), 1u);
            EXPECT_NE(app_->boxes[0].text.find(c.says), std::string::npos) << app_->boxes[0].text;
            EXPECT_EQ(app_->boxes[0].type & MB_YESNO, 0u);
        }
        // The list keeps the item.
        EXPECT_EQ(content.GetListCount(), 1);
    }
    app_->boxes.clear();
    StopDialogHost();
}

TEST_F(ContactSheetTest, LoadingAnItemsPictureGivesAJournalDocumentOrSaysWhy)
{
    const std::string picture = WritePicture("a.bmp", 30, 20, [](int x, int y, int c) { return uint8_t(x + y + c); });
    const std::string page = Touch("b.sst", "page");
    const std::string broken = Touch("c.bmp", "not a picture");
    // The file layer makes the picture's entry; the page and the broken
    // file get plain ones.
    FolderContent content;
    content.realEntries = true;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 3);
    // The file's content is no real page; setting the kind is enough to send the item to the page
    // renderer instead of the picture reader.
    content.GetItem(1)->SetKind(kEntryKindPhotoPage);

    JournalDocument* document = LoadItemImageDefault(&content, 0, kResolutionNormal);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetImage(), nullptr);
    EXPECT_EQ(document->GetImage()->planes[0].width, 30);
    EXPECT_EQ(document->GetImage()->planes[0].height, 20);
    EXPECT_EQ(document->GetImage()->sourceKept, 0);
    EXPECT_EQ(document->GetImage()->sourceSerial, 0);
    // The index is that of the second channel of pixel 5 in the first row. The pattern is x + y +
    // c, so the value is 5 + 0 + 1, which shows that the pixels were read and not just the size.
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07)[3 * 5 + 1], 5 + 1);
    // The caller owns the document that LoadItemImageDefault returns. In the loop below the same
    // delete also runs for a load that failed, where the pointer is null and nothing happens.
    delete document;

    struct Case {
        const char* name;
        int index;
        bool renderer;
        bool loads;
        std::vector<UINT> boxes;
    };
    for (const Case& c : {Case{"a page without its renderer", 1, false, false, {kStringPictureNotLoaded}},
                          Case{"a page rendered at 72 dpi", 1, true, true, {}},
                          Case{"a file that does not read", 2, false, false, {kStringPictureNotLoaded}}}) {
        SCOPED_TRACE(c.name);
        // The table is a local of each turn. The last row passes null, so the renderer is no
        // longer set when the loop ends.
        ContactSheetPageCalls pages;
        pages.renderPage = RenderedPage;
        SetContactSheetPageCalls(c.renderer ? &pages : nullptr);
        if (!c.boxes.empty())
            Answer({IDOK});
        document = LoadItemImageDefault(&content, c.index, kResolutionNormal);
        EXPECT_EQ(document != nullptr, c.loads);
        if (document != nullptr) {
            EXPECT_EQ(document->GetImage()->planes[0].width, 144);
            EXPECT_EQ(document->GetImage()->planes[0].height, 72);
        }
        delete document;
        EXPECT_EQ(TakeBoxes(), c.boxes);
    }
}

TEST_F(ContactSheetTest, APictureThatDoesNotLoadIsToldAsAPictureNotAsAPattern)
{
    // The one message for a file that gives no picture serves the contact
    // sheets, the hand-overs and the pattern tiles alike.
    const std::string broken = Touch("c.bmp", "not a picture");
    FolderContent content;
    content.realEntries = true;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 1);
    Answer({IDOK});
    EXPECT_EQ(LoadItemImageDefault(&content, 0, kResolutionNormal), nullptr);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].helpId, kStringPictureNotLoaded);
    // The wording is compared in full and not just the string id, since the same sentence has to
    // make sense at each place that shows it.
    EXPECT_EQ(app_->boxes[0].text, "This file cannot be read as a picture.");
    app_->boxes.clear();
}

// ---- Photo CD discs -------------------------------------------------------------------------------

struct FakeDisc {
    // The identities that successive looks at the drive will give, first one first; when none is
    // left the drive answers nothing. The members are static because the calls are plain function
    // pointers and carry no object, so what one test leaves here is seen by the next.
    static inline std::vector<std::string> idsInDrive;
    static inline int closed = 0;
    // The identity of the disc's information file; empty for a disc
    // without one.
    static inline std::string identity = "DISC00000123";
    static int Open(const char*, int32_t* handle, int16_t* count, char* id)
    {
        *handle = 42;
        *count = 3;
        // The identity takes up to 12 characters of a 13-byte buffer. Clearing it first leaves the
        // closing zero in place, and an empty identity gives an empty string.
        std::memset(id, 0, 13);
        std::memcpy(id, identity.data(), std::min<size_t>(identity.size(), 12));
        return 1;
    }
    // Counts a close only when it comes with the handle that Open gave out, so closing something
    // else would not pass for closing the disc.
    static void Close(int32_t handle) { closed += handle == 42; }
    static MediaFile* Make(const char* path, int32_t, int)
    {
        auto* entry = new MediaFile;
        entry->SetFileName(path);
        return entry;
    }
    static int ReadId(const char*, char* id)
    {
        if (idsInDrive.empty())
            return 0;
        // Each read uses one identity up. A test can thus let the user change the disc between two
        // questions by listing the wrong identity before the right one.
        std::snprintf(id, 13, "%s", idsInDrive.front().c_str());
        idsInDrive.erase(idsInDrive.begin());
        return 1;
    }
    // Photo CD access goes to this disc.
    static void Use()
    {
        ContactSheetPhotoCdCalls calls;
        calls.openDisc = Open;
        calls.closeDisc = Close;
        calls.makeImageEntry = Make;
        calls.readDiscId = ReadId;
        SetContactSheetPhotoCdCalls(&calls);
    }
};

TEST_F(ContactSheetTest, APhotoCdFolderListsTheDiscsImagesAndAsksForTheRightDisc)
{
    FakeDisc::Use();
    FakeDisc::closed = 0;
    {
        FolderContent content;
        // The path need not exist: the items come from the count of 3 that the disc reports. Their
        // entries are made later, yet the paths and kinds are known at once, with the pictures
        // numbered from 1, so index 2 is IMG3.
        ASSERT_EQ(content.OnOpenDocument(FilePath("/cd/PHOTO_CD/*.*")), 1);
        EXPECT_EQ(content.IsPhotoCdContent(), 1);
        EXPECT_EQ(content.GetListCount(), 3);
        EXPECT_EQ(content.IsItemMade(0), 0);
        EXPECT_STREQ(content.GetItemPath(2).Text(), "/cd/PHOTO_CD/IMAGES/IMG3.PCD");
        EXPECT_EQ(content.GetItemKind(0), kEntryKindImage);
        EXPECT_EQ(std::string(content.GetName().Text()), "Photo CD DISC00000123");
        // Outside changes are never looked for on a disc.
        vl::platform::AdvanceClock(20000);
        EXPECT_EQ(content.CheckForOutsideChanges(), 0);

        struct Case {
            std::vector<std::string> drive;
            std::vector<int> answers;
            int available;
            size_t boxes;
        };
        // The right disc needs no question. With a wrong one, OK makes the drive be read again,
        // which finds the right disc after one box. With no disc, the first OK leads to a second
        // box, and Cancel there gives up.
        for (const Case& c : {Case{{"DISC00000123"}, {}, 1, 0}, Case{{"OTHER0000000", "DISC00000123"}, {IDOK}, 1, 1},
                              Case{{}, {IDOK, IDCANCEL}, 0, 2}}) {
            FakeDisc::idsInDrive = c.drive;
            app_->answers.assign(c.answers.begin(), c.answers.end());
            EXPECT_EQ(content.CheckItemAvailable(1), c.available);
            ASSERT_EQ(app_->boxes.size(), c.boxes);
            for (const imagedoc_test::ShownBox& box : app_->boxes) {
                EXPECT_EQ(box.helpId, kStringInsertPhotoCd);
                EXPECT_NE(box.text.find("DISC00000123"), std::string::npos) << box.text;
            }
            app_->boxes.clear();
        }
    }
    // The content has gone out of scope with the block above, and the disc must have been closed
    // exactly once by then, however many times it was checked.
    EXPECT_EQ(FakeDisc::closed, 1);

    // A disc whose identity cannot be read has an empty one: the drive that
    // answers none holds it, and its pictures open without a question.
    FakeDisc::identity.clear();
    {
        FolderContent content;
        ASSERT_EQ(content.OnOpenDocument(FilePath("/cd/PHOTO_CD/*.*")), 1);
        ASSERT_EQ(content.IsPhotoCdContent(), 1);
        FakeDisc::idsInDrive.clear();
        // A Cancel is queued although no question is expected. Should one be asked after all, the
        // answer would make the item unavailable and leave a box behind, and both checks would
        // fail.
        app_->answers.assign({IDCANCEL});
        EXPECT_EQ(content.CheckItemAvailable(1), 1);
        EXPECT_TRUE(app_->boxes.empty());
        // Another disc in the drive is still asked about.
        FakeDisc::idsInDrive = {"OTHER0000000"};
        app_->answers.assign({IDCANCEL});
        EXPECT_EQ(content.CheckItemAvailable(1), 0);
        EXPECT_EQ(app_->boxes.size(), 1u);
        app_->boxes.clear();
    }
    // The identity is static and later tests expect this value, so it is put back.
    FakeDisc::identity = "DISC00000123";
}

TEST_F(ContactSheetTest, APhotoCdPictureWhosePackIsMissingSaysSoWhenOpened)
{
    FakeDisc::Use();
    // The disc's first picture has its image pack, the second has none.
    fs::create_directories(folder_ + "PHOTO_CD/IMAGES");
    // The folder gets a pack for the first picture alone, while the disc still reports three. That
    // leaves the second in the list with no file behind it.
    vl::test::WritePcdFile(folder_ + "PHOTO_CD/IMAGES/IMG1.PCD", vl::test::MakePcdPack(1).bytes);
    const std::string missing = folder_ + "PHOTO_CD/IMAGES/IMG2.PCD";

    struct Case {
        const char* name;
        int index;
        std::vector<int> answers;
        size_t boxes;
        bool openAsked;
        bool rebuilt;
    };
    for (const Case& c : {Case{"the pack is there", 0, {}, 0, true, false},
                          Case{"missing, the list kept", 1, {IDNO}, 1, false, false},
                          Case{"missing, the list read again", 1, {IDYES}, 1, false, true}}) {
        SCOPED_TRACE(c.name);
        FolderContent content;
        content.photoCdRoot = folder_;
        ASSERT_EQ(content.OnOpenDocument(FilePath((folder_ + "PHOTO_CD/*.*").c_str())), 1);
        ASSERT_EQ(content.IsPhotoCdContent(), 1);
        ASSERT_EQ(std::string(content.GetItemPath(1).Text()), missing);
        // Each look at the drive uses up an identity, and both the check and the opening may look.
        // Four of them keep the disc present throughout, so that a missing pack is not mistaken
        // for a missing disc.
        FakeDisc::idsInDrive.assign(4, "DISC00000123");
        // Only the disc is needed for the thumbnails, which come from its
        // overview: no question while the sheet is drawn.
        EXPECT_EQ(content.CheckItemAvailable(1), 1);
        EXPECT_TRUE(app_->boxes.empty());

        app_->answers.assign(c.answers.begin(), c.answers.end());
        app_->openedPaths.clear();
        const uint32_t generation = content.GetListGeneration();
        // This is the same item that was just found available: opening needs the pack itself, and
        // so asks about the missing file. The result is 0 in each row, and the opened paths tell
        // whether the application was asked to open.
        EXPECT_EQ(content.OpenItem(c.index, 0, nullptr), 0); // the stand-in makes no document
        ASSERT_EQ(app_->boxes.size(), c.boxes);
        for (const imagedoc_test::ShownBox& box : app_->boxes) {
            EXPECT_EQ(box.helpId, kStringItemFileMissing);
            EXPECT_NE(box.text.find(missing), std::string::npos) << box.text;
            EXPECT_EQ(box.type & MB_YESNO, static_cast<UINT>(MB_YESNO));
        }
        EXPECT_EQ(app_->openedPaths.size(), c.openAsked ? 1u : 0u);
        EXPECT_EQ(content.GetListGeneration() != generation, c.rebuilt);
        // The length stays 3 even after the list was read again, because it comes from the disc
        // and not from the files in the folder. Only the generation shows that a rebuild took
        // place.
        EXPECT_EQ(content.GetListCount(), 3);
        app_->boxes.clear();
        app_->answers.clear();
    }
    FakeDisc::idsInDrive.clear();
}

// A list core over a content: just enough window for the print commands.
class PrintingCore : public ThumbnailListBase {
public:
    // The base class asks its window to redraw or to lay itself out through these. There is no
    // window here, and selecting and printing can be tested without them.
    void Invalidate(const ShortRect*) override {}
    void UpdateView() override {}
    void RecalculateLayout() override {}
};

TEST_F(ContactSheetTest, SelectedPicturesPrintOnePagePerPageOfEachFile)
{
    // A three-page TIFF (pages of red 10, 20, 30) and a one-page picture.
    const std::string tiff = folder_ + "a.tif";
    // The arguments are gathered in the order the tool wants them: its name, the three single
    // pages in page order and, last, the file to write.
    std::vector<std::string> tiffcp{"tiffcp"};
    for (int v : {10, 20, 30}) {
        // The red value marks the page, so the order of printing can be read from the first pixel
        // of each printed image.
        ImageDescriptorRecord* page = MakePatternImage(8, 6, [v](int, int, int c) { return uint8_t(c == 0 ? v : 2); });
        const std::string path = temp_.Path("page" + std::to_string(v) + ".tif");
        int16_t status = 0;
        vl::test::SaveImageFile(page, path, 0, &status, kFileTypeTiff);
        ASSERT_EQ(status, 0);
        FreeImage(page);
        tiffcp.push_back(path);
    }
    tiffcp.push_back(tiff);
    ASSERT_EQ(vl::test::RunTool(tiffcp), 0);
    // Each directory marked a page of a multi-page file (NewSubfileType 2).
    for (const char* directory : {"0", "1", "2"})
        ASSERT_EQ(vl::test::RunTool({"tiffset", "-d", directory, "-s", "254", "2", tiff}), 0);
    WritePicture("b.bmp", 12, 9, [](int, int, int c) { return uint8_t(c == 0 ? 40 : 5); });
    FolderContent content;
    content.realEntries = true;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 2);
    // The page count must come from the file, or the printing below would give one image for the
    // TIFF instead of three.
    ASSERT_EQ(content.GetItem(0)->GetPageCount(), 3);

    PrintingCore core;
    core.SetContent(&content);
    core.PrepareForDrawing();
    core.OnSize(640, 480);
    core.AddToSelection(0);
    core.AddToSelection(1);
    catalog_print_test::FakePrinter printer;
    core.PrintSelectedEntries();
    EXPECT_EQ(printer.kind, 1);
    EXPECT_EQ(printer.destination, 0);
    // Two items are selected, but four images are expected: three pages of the TIFF and the one
    // picture, each on a page of its own.
    ASSERT_EQ(printer.images.size(), 4u);
    EXPECT_EQ(printer.pages, 4);
    EXPECT_EQ(printer.imageFirstOnPage, (std::vector<int>{1, 0, 0, 0}));
    // Red of each page, then the picture's (B, G, R in the BMP writer's
    // pattern: channel 0 is red).
    std::vector<int> reds;
    for (const std::vector<uint8_t>& pixel : printer.firstPixels)
        reds.push_back(pixel[0]);
    EXPECT_EQ(reds, (std::vector<int>{10, 20, 30, 40}));
    // Eight stage parts: one done before each picture is printed.
    EXPECT_EQ(printer.progressAtImage, (std::vector<int>{12, 37, 62, 87}));
    EXPECT_EQ(printer.ended, 0);

    // One selected picture names the job; a picture that does not load
    // aborts it.
    core.ClearSelection();
    core.AddToSelection(1);
    // The file goes after the list was built, so the item can still be selected and gives the job
    // its name, but its picture no longer loads. The queued OK closes the message about it.
    // Nothing is printed, and the printer's ended value is 1 where the complete job left 0.
    std::filesystem::remove(folder_ + "b.bmp");
    catalog_print_test::FakePrinter failing;
    Answer({IDOK});
    core.PrintSelectedEntries();
    EXPECT_EQ(failing.documentName, "b.bmp");
    EXPECT_TRUE(failing.images.empty());
    EXPECT_EQ(failing.ended, 1);
    TakeBoxes();
}

} // namespace
} // namespace contactsheet_test
