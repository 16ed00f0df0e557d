// Searches of the contact-sheet document: files in a folder tree by name,
// type, date and size, the 999-match limit and Stop, the searches that find
// nothing, and the search inside collection files.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>

#include "catalog/ContactSheetDocument.h"
#include "model/FileTypeCodes.h"
#include "catalog/tests/ContactSheetTestSupport.h"

namespace contactsheet_test {
namespace {

// The names (without folders) of a content's result list.
std::set<std::string> FoundNames(ContactSheetDocContent& content)
{
    std::set<std::string> names;
    for (CollectionResultNode* node = content.ResultList(); node != nullptr; node = node->next)
        names.insert(fs::path(node->path->GetPath()).filename().string());
    return names;
}

class FolderSearchTest : public ContactSheetTest {
protected:
    void SetUp() override
    {
        ContactSheetTest::SetUp();
        root_ = temp_.Path("tree/");
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        app_->collectionQuery = nullptr;
        ContactSheetTest::TearDown();
    }

    // A file of the tree: a picture of side x side pixels in the format its
    // extension names (.tif, .jpg, .bmp), any other file a few bytes of
    // text; its path.
    std::string Put(const std::string& name, int side = 4)
    {
        const std::string path = root_ + name;
        fs::create_directories(fs::path(path).parent_path());
        std::string extension = fs::path(name).extension().string();
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int16_t type = extension == ".tif" ? kFileTypeTiff
                             : extension == ".jpg" ? kFileTypeJpeg
                             : extension == ".bmp" ? kFileTypeBmp
                                                   : -1;
        if (type < 0) {
            std::ofstream(path, std::ios::binary) << "text";
            return path;
        }
        ImageDescriptorRecord* image =
            MakePatternImage(side, side, [](int x, int y, int c) { return static_cast<uint8_t>(x * 40 + y * 7 + c); });
        int16_t status = 0;
        vl::test::SaveImageFile(image, path, 0, &status, type);
        EXPECT_EQ(status, 0) << path;
        FreeImage(image);
        return path;
    }

    // `folder` + "p0000.tif" made by Put, then copies of it up to
    // "p<count - 1>.tif", numbered with four digits.
    void PutCopies(const std::string& folder, int count)
    {
        const std::string first = Put(folder + "p0000.tif");
        char name[32];
        for (int i = 1; i < count; ++i) {
            std::snprintf(name, sizeof name, "p%04d.tif", i);
            fs::copy_file(first, root_ + folder + name);
        }
    }
    void Query(int criterion, int comparison, const char* text, int16_t type = -1, bool subfolders = true)
    {
        text_ = DynString(text != nullptr ? text : "");
        query_ = CollectionQuery{};
        query_.scope = 1;
        query_.criterion = criterion;
        query_.comparison = comparison;
        query_.text = &text_;
        query_.fileType = type;
        query_.drive = -1;
        query_.rootFolder = DynString(root_.c_str());
        query_.subfolders = subfolders ? 1 : 0;
    }
    int Search(ContactSheetDocContent& content)
    {
        CopyCollectionQuery(content.GetQuery(), query_);
        return content.SearchFolders();
    }

    std::string root_;
    DynString text_;
    CollectionQuery query_;
};

// A folder chosen without a pattern (a path ending in its separator) opens
// with every file of the folder, as "*.*" in it does, named by the folder
// with that pattern.
TEST_F(FolderSearchTest, AFolderWithoutAPatternOpensWithEveryFile)
{
    Put("plain/one.bmp");
    Put("plain/two.jpg");
    fs::create_directories(root_ + "plain/inner");
    const std::string folder = root_ + "plain/";
    for (const std::string& given : {folder, folder + "*.*"}) {
        ContactSheetDocContent content;
        ASSERT_EQ(content.OnOpenDocument(FilePath(given.c_str())), 1) << given;
        EXPECT_EQ(content.GetListCount(), 2) << given;
        EXPECT_EQ(std::string(content.GetName().Text()), folder + "*.*") << given;
    }
}

TEST_F(FolderSearchTest, NamesTypesAndSizesFindTheFilesOfTheTree)
{
    Put("Sunset.tif");
    Put("summer_sun.jpg");
    Put("moon.tif");
    Put("sun.jnl");
    Put("notes_sun.txt");   // no picture extension
    Put("sun.col");         // collections only in a collection search
    Put(".sun_hidden.tif"); // hidden
    Put(".private/sun_inside.tif");
    Put("sub/Sunny.BMP");
    Put("sub/deeper/sun_deep.jpg");
    // Sizes: the query size is in kilobytes, exactly that of the middle one
    // (8 KB); the small one is under 3 KB, the large one over 18 KB.
    Put("sizes/small.bmp", 30);
    const std::string middle = Put("sizes/middle.bmp", 50);
    fs::resize_file(middle, 8 * 1024);
    Put("sizes/large.bmp", 80);
    // A link back up the tree is never followed.
    fs::create_directory_symlink("..", root_ + "sub/loop");

    struct Case {
        const char* name;
        int criterion, comparison;
        const char* text;
        int16_t type;
        bool subfolders;
        int result;
        std::set<std::string> found;
        const char* folder = ""; // below the tree's root
    };
    const std::vector<Case> cases = {
        {"name contains, any case", 0, 0, "sun", -1, true, 0,
         {"Sunset.tif", "summer_sun.jpg", "Sunny.BMP", "sun_deep.jpg"}},
        {"without subfolders", 0, 0, "SUN", -1, false, 0, {"Sunset.tif", "summer_sun.jpg"}},
        {"a wildcard text is the pattern", 0, 0, "sun*", -1, true, 0, {"Sunset.tif", "Sunny.BMP", "sun_deep.jpg"}},
        {"name equals", 0, 1, "moon.tif", -1, true, 0, {"moon.tif"}},
        {"TIFF files", 2, 1, nullptr, kFileTypeTiff, true, 0, {"Sunset.tif", "moon.tif"}},
        {"journals are never found", 2, 1, nullptr, 21, true, kSearchNothingFound, {}},
        {"any image", 2, 1, nullptr, -3, false, 0, {"Sunset.tif", "summer_sun.jpg", "moon.tif"}},
        {"larger than the size", 6, 4, nullptr, -1, true, 0, {"large.bmp"}, "sizes/"},
        {"smaller than the size", 6, 3, nullptr, -1, true, 0, {"small.bmp"}, "sizes/"},
        {"nothing by that name", 0, 0, "mars", -1, true, kSearchNothingFound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query(c.criterion, c.comparison, c.text, c.type, c.subfolders);
        query_.rootFolder = DynString((root_ + c.folder).c_str());
        query_.size = 8;
        ContactSheetDocContent content;
        EXPECT_EQ(Search(content), c.result);
        EXPECT_EQ(FoundNames(content), c.found);
        EXPECT_EQ(content.GetFoundCount(), static_cast<int16_t>(c.found.size()));
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

// A folder made a collection of "all pictures, movies and sounds" (type
// -2) takes its movies and sounds with its pictures; each has its own type.
// The search rows of the same name (type -3) find them too.
TEST_F(FolderSearchTest, MoviesAndSoundsAreFoundWithThePictures)
{
    Put("beach.jpg");
    Put("clip.avi");
    Put("tone.wav");
    Put("notes.txt");
    struct Case {
        const char* name;
        int16_t type;
        std::set<std::string> found;
    };
    const std::vector<Case> cases = {
        {"every image and document", -2, {"beach.jpg", "clip.avi", "tone.wav"}},
        {"all pictures, movies and sounds", -3, {"beach.jpg", "clip.avi", "tone.wav"}},
        {"movies", 100, {"clip.avi"}},
        {"sounds", 101, {"tone.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query(2, 1, nullptr, c.type, false);
        ContactSheetDocContent content;
        EXPECT_EQ(Search(content), 0);
        EXPECT_EQ(FoundNames(content), c.found);
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(FolderSearchTest, TextTestsFollowTheComparison)
{
    struct Case {
        const char* query;
        int comparison;
        const char* text;
        int matches;
    };
    const std::vector<Case> cases = {
        {"sun", 0, "Summer_SUN.jpg", 1}, {"sun", 1, "SUN", 1},        {"sun", 1, "sunny", 0},
        {"sun", 2, "sunny", 1},          {"sun", 7, "moon", 1},       {"sun", 7, "sunny", 0},
        {"sun", 8, "Sunset", 1},         {"sun", 8, "a sun", 0},      {"sun", 3, "sun", 0},
        {"s?n*", 1, "Sunset.tif", 1},    {"s?n*", 2, "Sunset.tif", 0}, {"*.TIF", 0, "moon.tif", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " / " + std::to_string(c.comparison) + " / " + c.text);
        DynString text(c.query);
        CollectionQuery query;
        query.text = &text;
        query.comparison = c.comparison;
        EXPECT_EQ(TextMatchesQuery(query, c.text), c.matches);
    }
}

TEST_F(FolderSearchTest, ModificationDaysAreLocalDaysInEveryLocale)
{
    const std::string late = Put("late.tif");
    const std::string next = Put("next.tif");
    const char* savedTz = std::getenv("TZ");
    const std::string oldTz = savedTz != nullptr ? savedTz : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Stamped late in the evening, local time.
    ASSERT_EQ(std::system(("touch -d '2024-03-10 23:30' " + late).c_str()), 0);
    ASSERT_EQ(std::system(("touch -d '2024-03-11 00:15' " + next).c_str()), 0);
    struct tm day {};
    day.tm_year = 124;
    day.tm_mon = 2;
    day.tm_mday = 10;
    day.tm_isdst = -1;
    const time_t midnight = std::mktime(&day);

    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, locale) == nullptr) {
            std::setlocale(LC_ALL, saved.c_str());
            continue; // the locale is not installed here
        }
        struct Case {
            int comparison;
            std::set<std::string> found;
        };
        for (const Case& c : std::vector<Case>{{1, {"late.tif"}}, {2, {"next.tif"}}, {5, {}}, {6, {"next.tif"}}}) {
            SCOPED_TRACE(c.comparison);
            Query(4, c.comparison, nullptr);
            query_.date = static_cast<int32_t>(midnight);
            ContactSheetDocContent content;
            Search(content);
            EXPECT_EQ(FoundNames(content), c.found);
        }
        std::setlocale(LC_ALL, saved.c_str());
    }
    if (savedTz != nullptr)
        ::setenv("TZ", oldTz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FolderSearchTest, CreationDayIsTheBirthTimeWhereTheFileSystemKeepsOne)
{
    const std::string path = Put("made.tif");
    ASSERT_EQ(std::system(("touch -d '2020-01-01 12:00' " + path).c_str()), 0);
    struct statx info {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info), 0);
    const bool birth = (info.stx_mask & STATX_BTIME) != 0;
    const time_t stamped = birth ? static_cast<time_t>(info.stx_btime.tv_sec) : std::time(nullptr);
    const auto dayOf = [](time_t t) { return static_cast<int32_t>(LocalDayOf(t)); };

    Query(3, 1, nullptr);
    query_.date = dayOf(birth ? stamped : 1577880000); // with no birth time the modification day stands in
    ContactSheetDocContent content;
    EXPECT_EQ(Search(content), 0);
    EXPECT_EQ(FoundNames(content), std::set<std::string>{"made.tif"});
    if (birth) {
        // The modification day is not the creation day.
        Query(3, 1, nullptr);
        query_.date = dayOf(1577880000);
        ContactSheetDocContent other;
        EXPECT_EQ(Search(other), kSearchNothingFound);
    }
}

TEST_F(FolderSearchTest, TheSearchStopsAt999MatchesAndTheCollectionHoldsThem)
{
    PutCopies("", 1200);
    Query(0, 0, "p");
    app_->collectionQuery = &query_;
    Answer({IDOK});
    ContactSheetDocContent content;
    ASSERT_EQ(content.BuildCatalog(nullptr), 1);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, kSearchLimitText);
    EXPECT_EQ(content.GetListCount(), 999);
    EXPECT_EQ(content.GetCatalogFile()->GetEntryCount(), 999);
}

// The files of a folder are looked at in the order of their names, so the
// 999 a full search keeps are the first 999 by name, the same every time,
// not a scattering of them.
TEST_F(FolderSearchTest, TheFilesOfAFolderAreSearchedInTheOrderOfTheirNames)
{
    PutCopies("", 1010);
    char name[32];
    Query(0, 0, "p");
    Answer({IDOK});
    ContactSheetDocContent content;
    EXPECT_EQ(Search(content), 0);
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, kSearchLimitText);
    std::set<std::string> expected;
    for (int i = 0; i < 999; ++i) {
        std::snprintf(name, sizeof name, "p%04d.tif", i);
        expected.insert(name);
    }
    EXPECT_EQ(FoundNames(content), expected);
}

// Presses Stop once the search made its fifth entry.
class StoppedContent : public ContactSheetDocContent {
public:
    MediaFile* MakeItemEntry(const FilePath& path) override
    {
        ++made;
        if (made == 2)
            vl::platform::AdvanceClock(5000); // long enough for the window to show
        if (made == 5) {
            if (HWND window = GetProgressWindow()) {
                // A click on the button.
                PostMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
                char text[64] = {};
                GetDlgItemText(window, IDCANCEL, text, sizeof text);
                cancelText = text;
                GetDlgItemText(window, kProgressTitleItem, text, sizeof text);
                detailText = text;
            }
        }
        return ContactSheetDocContent::MakeItemEntry(path);
    }
    int made = 0;
    std::string cancelText, detailText;
};

TEST_F(FolderSearchTest, StopEndsTheSearchWithTheMatchesSoFar)
{
    PutCopies("a/", 40);
    Query(0, 0, "p");
    StartDialogHost(); // the progress window's owner
    StoppedContent content;
    EXPECT_EQ(Search(content), 0);
    StopDialogHost();
    EXPECT_EQ(content.cancelText, kSearchStopText);
    EXPECT_EQ(content.detailText, root_ + "a/");
    EXPECT_GE(content.GetFoundCount(), 4);
    EXPECT_LT(content.GetFoundCount(), 40);
    EXPECT_EQ(content.GetFoundCount(), static_cast<int16_t>(FoundNames(content).size()));
}

// Finds its one match before the progress window shows; what the window's
// button reads once the search has gone on a while.
class LateWindowContent : public ContactSheetDocContent {
public:
    MediaFile* MakeItemEntry(const FilePath& path) override
    {
        ++made;
        if (made == 1) {
            vl::platform::AdvanceClock(5000); // the window shows at the next update
            return ContactSheetDocContent::MakeItemEntry(path);
        }
        if (made == 5) {
            if (HWND window = GetProgressWindow()) {
                char text[64] = {};
                GetDlgItemText(window, IDCANCEL, text, sizeof text);
                cancelText = text;
            }
        }
        return nullptr; // no further match: the count shown stays
    }
    int made = 0;
    std::string cancelText;
};

TEST_F(FolderSearchTest, TheButtonReadsStopWhenTheWindowShowsAfterTheLastMatch)
{
    const std::string first = Put("p0000.tif");
    char name[32];
    for (int i = 1; i < 10; ++i) {
        std::snprintf(name, sizeof name, "b/p%04d.tif", i);
        fs::create_directories(root_ + "b");
        fs::copy_file(first, root_ + name);
    }
    Query(0, 0, "p");
    StartDialogHost(); // the progress window's owner
    LateWindowContent content;
    EXPECT_EQ(Search(content), 0);
    StopDialogHost();
    EXPECT_EQ(content.GetFoundCount(), 1);
    EXPECT_EQ(content.cancelText, kSearchStopText);
}

TEST_F(FolderSearchTest, NothingFoundAndAMissingRootAreReported)
{
    Put("moon.tif");
    const std::string unreadable = temp_.Path("locked/");
    fs::create_directories(unreadable);
    struct Case {
        const char* name;
        std::string root;
        int result;
        UINT message;
    };
    const std::vector<Case> cases = {
        {"nothing found", root_, kSearchNothingFound, kStringSearchNothingFound},
        {"no such folder", temp_.Path("missing/"), kSearchRootMissing, kStringRootFolderMissing},
        {"a file, not a folder", root_ + "moon.tif", kSearchRootMissing, kStringRootFolderMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Query(0, 0, "sun");
        query_.rootFolder = DynString(c.root.c_str());
        ContactSheetDocContent content;
        EXPECT_EQ(Search(content), c.result);
        // Building a collection from the query shows the message.
        app_->collectionQuery = &query_;
        Answer({IDOK});
        ContactSheetDocContent built;
        EXPECT_EQ(built.BuildCatalog(nullptr), 0);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{c.message});
    }
}

// A picture whose full path is longer than a catalog entry holds is left
// out; the collection is made of the others and says nothing of it.
TEST_F(FolderSearchTest, APathTooLongForTheCatalogIsLeftOut)
{
    const std::string folder = "far_" + std::string(120, 'f') + "/";
    const std::string picture = Put(folder + "short.tif");
    const std::string longPath = root_ + folder + std::string(200, 'L') + ".tif";
    ASSERT_GT(longPath.size(), 259u);
    fs::copy_file(picture, longPath);

    Query(2, 1, nullptr, -3, true);
    query_.rootFolder = DynString((root_ + folder).c_str());
    app_->collectionQuery = &query_;
    {
        ContactSheetDocContent content;
        ASSERT_EQ(content.BuildCatalog(nullptr), 1);
        EXPECT_EQ(TakeBoxes(), std::vector<UINT>{});
        ASSERT_EQ(content.GetListCount(), 1);
        EXPECT_EQ(fs::path(content.GetItemPath(0).Text()).filename(), "short.tif");
        EXPECT_EQ(content.GetCatalogFile()->GetEntryCount(), 1);
    }
    // The folder opened as a contact sheet, the same.
    const std::string pattern = root_ + folder + "*.*";
    ContactSheetDocContent opened;
    ASSERT_EQ(opened.OnOpenDocument(FilePath(pattern.c_str())), 1);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{});
    ASSERT_EQ(opened.GetListCount(), 1);
    EXPECT_EQ(opened.GetCatalogFile()->GetEntryCount(), 1);
}

// ---- Collections ----------------------------------------------------------------------------

class CollectionSearchTest : public FolderSearchTest {
protected:
    // A collection file under the tree holding entries for the paths; the
    // change time of every entry is set to `changed`.
    void MakeCollection(const std::string& name, const std::vector<std::string>& paths, int32_t changed)
    {
        const std::string path = root_ + name;
        fs::create_directories(fs::path(path).parent_path());
        {
            CatalogFile catalog;
            ASSERT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
            for (const std::string& file : paths) {
                std::unique_ptr<MediaFile> entry(CreateMediaEntryForPath(file.c_str()));
                ASSERT_NE(entry, nullptr) << file;
                ASSERT_GE(catalog.AddFile(entry.get(), "", 0), 0) << file;
            }
            catalog.CloseCatalog(0);
        }
        // The change time: the record's fourth field.
        CatalogFile reader;
        const FilePath where(path.c_str());
        ASSERT_TRUE(reader.OpenCatalog(&where, 0));
        std::vector<int32_t> offsets;
        for (int k = 0; k < kCatalogMaxEntries; ++k)
            if (const CatalogEntrySlot* slot = reader.GetEntrySlot(k))
                offsets.push_back(slot->offset);
        reader.CloseCatalog(0);
        const int file = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(file, 0);
        for (int32_t offset : offsets) {
            const uint8_t bytes[4] = {static_cast<uint8_t>(changed), static_cast<uint8_t>(changed >> 8),
                                      static_cast<uint8_t>(changed >> 16), static_cast<uint8_t>(changed >> 24)};
            ASSERT_EQ(::pwrite(file, bytes, 4, offset + 12), 4);
        }
        ::close(file);
    }
    int SearchInCollections(ContactSheetDocContent& content)
    {
        query_.scope = 2;
        CopyCollectionQuery(content.GetQuery(), query_);
        return content.SearchCollections();
    }
};

TEST_F(CollectionSearchTest, AFileInTwoCollectionsIsListedOnceFromTheLaterChange)
{
    const std::string shared = Put("pictures/sun.tif");
    const std::string only = Put("pictures/sunrise.jpg");
    const std::string moon = Put("pictures/moon.bmp");
    MakeCollection("older.col", {shared, moon}, 1000000);
    MakeCollection("sub/newer.col", {shared, only}, 2000000);

    Query(0, 0, "sun");
    ContactSheetDocContent content;
    EXPECT_EQ(SearchInCollections(content), 0);
    EXPECT_EQ(content.GetFoundCount(), 2);
    std::map<std::string, std::string> from;
    for (CollectionResultNode* node = content.ResultList(); node != nullptr; node = node->next) {
        ASSERT_NE(node->collection, nullptr);
        from[node->path->GetPath()] = fs::path(node->collection->GetPath()).filename().string();
    }
    EXPECT_EQ(from, (std::map<std::string, std::string>{{shared, "newer.col"}, {only, "newer.col"}}));
    // The query is the caller's again.
    EXPECT_EQ(content.GetQuery().scope, 2);
    EXPECT_EQ(content.GetQuery().criterion, 0);
}

// A damaged collection file (its header reads, its chain of entries does
// not) is passed over: the collections around it are searched all the same.
TEST_F(CollectionSearchTest, ADamagedCollectionIsPassedOver)
{
    const std::string sun = Put("pictures/sun.tif");
    const std::string moon = Put("pictures/moon.bmp");
    MakeCollection("good.col", {sun}, 1000000);
    // Searched after the root's own files: first in the list of collections.
    MakeCollection("sub/bad.col", {sun, moon}, 1000000);
    const std::string bad = root_ + "sub/bad.col";
    {
        const int file = ::open(bad.c_str(), O_RDWR);
        ASSERT_GE(file, 0);
        uint8_t first[4] = {};
        ASSERT_EQ(::pread(file, first, 4, 20), 4);
        const int32_t offset = first[0] | first[1] << 8 | first[2] << 16 | first[3] << 24;
        const int32_t into = offset + 100; // the next entry inside the first one's record
        const uint8_t next[4] = {static_cast<uint8_t>(into), static_cast<uint8_t>(into >> 8),
                                 static_cast<uint8_t>(into >> 16), static_cast<uint8_t>(into >> 24)};
        ASSERT_EQ(::pwrite(file, next, 4, offset), 4);
        ::close(file);
    }
    {
        const FilePath where(bad.c_str());
        CatalogFile header;
        EXPECT_TRUE(header.OpenCatalog(&where, 1));
        CatalogFile damaged;
        EXPECT_FALSE(damaged.OpenCatalog(&where, 0) && damaged.IsCatalogValid());
    }

    Query(0, 0, "sun");
    ContactSheetDocContent content;
    EXPECT_EQ(SearchInCollections(content), 0);
    ASSERT_EQ(content.GetFoundCount(), 1);
    ASSERT_NE(content.ResultList(), nullptr);
    EXPECT_STREQ(content.ResultList()->path->GetPath(), sun.c_str());
    EXPECT_EQ(fs::path(content.ResultList()->collection->GetPath()).filename(), "good.col");
}

// The stored file sizes of the entries against the query size in
// kilobytes.
TEST_F(CollectionSearchTest, EntrySizesAreComparedInKilobytes)
{
    const std::string small = Put("pictures/small.bmp", 30);
    const std::string large = Put("pictures/large.bmp", 80);
    MakeCollection("sizes.col", {small, large}, 1000000);
    for (const auto& [comparison, expected] : {std::pair{4, large}, std::pair{3, small}}) {
        SCOPED_TRACE(comparison);
        Query(6, comparison, nullptr);
        query_.size = 8;
        ContactSheetDocContent content;
        EXPECT_EQ(SearchInCollections(content), 0);
        std::set<std::string> found;
        for (CollectionResultNode* node = content.ResultList(); node != nullptr; node = node->next)
            found.insert(node->path->GetPath());
        EXPECT_EQ(found, std::set<std::string>{expected});
    }
}

TEST_F(CollectionSearchTest, NothingFoundInCollectionsIsResultThree)
{
    const std::string moon = Put("pictures/moon.bmp");
    Query(0, 0, "sun");
    {
        ContactSheetDocContent content;
        EXPECT_EQ(SearchInCollections(content), kSearchNothingInCollections); // no collection at all
    }
    MakeCollection("a.col", {moon}, 1000000);
    ContactSheetDocContent content;
    EXPECT_EQ(SearchInCollections(content), kSearchNothingInCollections);
    // Building from it says no collection holds a match.
    query_.scope = 2;
    app_->collectionQuery = &query_;
    Answer({IDOK});
    ContactSheetDocContent built;
    EXPECT_EQ(built.BuildCatalog(nullptr), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<UINT>{kStringCollectionNothingFound});
}

} // namespace
} // namespace contactsheet_test
