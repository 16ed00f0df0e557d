// The sort orders of the contact sheets: by name and type without regard to
// case, by date newest first, by size largest first, equal keys in their
// list order, and an empty content.
#include <sys/stat.h>
#include <utime.h>

#include "catalog/SortKey.h"
#include "catalog/tests/ContactSheetTestSupport.h"

namespace contactsheet_test {
namespace {

class SortKeyTest : public ContactSheetTest {
protected:
    // The file names of the content's items in the sorted order.
    std::vector<std::string> Sorted(ContactSheetContent& content, int order)
    {
        std::unique_ptr<SortKey> key = MakeSortKey(order, &content);
        EXPECT_NE(key, nullptr);
        const int count = content.GetListCount();
        std::vector<int16_t> indexes(static_cast<size_t>(count) + 1, -1);
        EXPECT_EQ(SortItemOrder(*key, count, indexes.data()), 1);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i)
            names.push_back(fs::path(content.GetItemPath(indexes[i]).Text()).filename().string());
        return names;
    }
    void Stamp(const std::string& path, time_t when)
    {
        struct utimbuf times {when, when};
        ASSERT_EQ(::utime(path.c_str(), &times), 0);
    }
};

TEST_F(SortKeyTest, EachOrderSortsByItsKeyAndKeepsEqualKeysInListOrder)
{
    // Listed by name as the folder gives them (byte order): B.TIF, README, a.tif, c.jpg, d.tif.
    Stamp(Touch("B.TIF", std::string(300, 'x')), 1700000000);
    Stamp(Touch("README", std::string(20, 'x')), 1600000000);
    Stamp(Touch("a.tif", std::string(20, 'x')), 1800000000);
    Stamp(Touch("c.jpg", std::string(20, 'x')), 1750000000);
    Stamp(Touch("d.tif", std::string(5, 'x')), 1650000000);
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 5);

    struct Case {
        const char* name;
        int order;
        std::vector<std::string> sorted;
    };
    const std::vector<Case> cases = {
        {"name, letters without case", kSortByName, {"a.tif", "B.TIF", "c.jpg", "d.tif", "README"}},
        {"type: no extension first, then by extension", kSortByType, {"README", "c.jpg", "B.TIF", "a.tif", "d.tif"}},
        {"date, newest first", kSortByDate, {"a.tif", "c.jpg", "B.TIF", "d.tif", "README"}},
        {"size, largest first, equal sizes in list order", kSortBySize, {"B.TIF", "README", "a.tif", "c.jpg", "d.tif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sorted(content, c.order), c.sorted);
    }
    EXPECT_EQ(MakeSortKey(1, &content), nullptr);
}

TEST_F(SortKeyTest, DatesBeyondTheThirtyTwoBitRangeSortAtItsEnds)
{
    // Files of 2039 and 2100 are the newest, one of 1960 the oldest; their
    // times hold at the ends of the 32-bit range instead of wrapping.
    if (sizeof(time_t) < 8)
        GTEST_SKIP() << "no 64-bit file times";
    Stamp(Touch("a1960.tif", "x"), -315576000);
    Stamp(Touch("b2026.tif", "x"), 1797479135);
    Stamp(Touch("c2039.tif", "x"), 2177496000);
    Stamp(Touch("d2100.tif", "x"), 4118374800);
    Stamp(Touch("e1975.tif", "x"), 172060200);
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 5);
    EXPECT_EQ(Sorted(content, kSortByDate),
              (std::vector<std::string>{"c2039.tif", "d2100.tif", "b2026.tif", "e1975.tif", "a1960.tif"}));
    EXPECT_EQ(content.GetItemModificationTime(0), 0);
    EXPECT_EQ(content.GetItemModificationTime(2), INT32_MAX);
    EXPECT_EQ(content.GetItemModificationTime(3), INT32_MAX);
}

TEST_F(SortKeyTest, FilesOfTwoGigabytesAndMoreSortBeforeSmallerOnes)
{
    // Sparse files: pictures of 3 GB and of exactly 2 GB, one of 5 GB (its
    // size holds at the 32-bit end) and small pictures.
    const std::pair<const char*, uintmax_t> files[] = {
        {"a_small.tif", 100}, {"b_3gb.tif", 3ull << 30}, {"c_2gb.tif", 2ull << 30},
        {"d_5gb.tif", 5ull << 30}, {"e_2gb_less.tif", (2ull << 30) - 1}, {"f_tiny.tif", 1}};
    for (const auto& [name, size] : files) {
        const std::string path = Touch(name, "x");
        std::error_code error;
        fs::resize_file(path, size, error);
        if (error)
            GTEST_SKIP() << "no sparse files here: " << error.message();
    }
    FolderContent content;
    ASSERT_EQ(content.OnOpenDocument(FilePath(Pattern().c_str())), 1);
    ASSERT_EQ(content.GetListCount(), 6);
    EXPECT_EQ(Sorted(content, kSortBySize),
              (std::vector<std::string>{"d_5gb.tif", "b_3gb.tif", "c_2gb.tif", "e_2gb_less.tif", "a_small.tif",
                                        "f_tiny.tif"}));
}

TEST_F(SortKeyTest, AnEmptyContentHasNoKeysAndSortsNothing)
{
    FolderContent content;
    for (int order : {kSortByName, kSortByType, kSortByDate, kSortBySize}) {
        SCOPED_TRACE(order);
        std::unique_ptr<SortKey> key = MakeSortKey(order, &content);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->Prepare(), 1);
        EXPECT_EQ(key->Precedes(0, 1), 0); // no keys to compare
        int16_t untouched = 77;
        EXPECT_EQ(SortItemOrder(*key, 0, &untouched), 1);
        EXPECT_EQ(untouched, 77);
    }
}

} // namespace
} // namespace contactsheet_test
