/*
 * Compares the pieces, display forms and companion names that FilePath derives from a path with
 * exact expected texts. Two split tables, one of slash paths and one of drive-letter paths, run
 * through a common helper, while the other tests carry their own cases. The accessors hand out
 * pointers into buffers shared by all FilePath objects, so a result is compared or finished with
 * before the same accessor runs again. The last tests cover the reference record a path can carry
 * beside its text, and the check for a closing separator.
 */
#include "services/FilePath.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct SplitCase {
    const char* path;
    // Holds just the letter and colon when the path starts with a drive; otherwise the accessor
    // gives back the whole path, so "/beach.tif" is expected here unchanged.
    const char* drive;
    const char* folder0;
    // Argument 1 asks for a closing separator, which is added only if missing: "/" stays "/",
    // while "C:" becomes "C:\". The tables expect a backslash after a leading drive and a slash
    // otherwise, even where the folder itself mixes both.
    const char* folder1;
    const char* folderWithoutDrive0;
    const char* folderWithoutDrive1;
    // Starts after the last separator or the drive colon. With neither it is empty, yet the base
    // name and extension are still split: "NAME.TIF" gives "", "NAME" and ".TIF".
    const char* fileName;
    const char* baseName;
    // Keeps its dot and starts at the last one in the name, so "file.tar.gz" splits into
    // "file.tar" and ".gz".
    const char* extension;
};

// The checks don't stop at the first mismatch, so one run shows every wrong piece of a path; the
// trace names the path, since a failure is otherwise reported at a line common to all cases.
void ExpectSplit(const SplitCase& c)
{
    FilePath path(c.path);
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(path.GetPath(), c.path);
    EXPECT_STREQ(path.GetDrive(), c.drive);
    EXPECT_STREQ(path.GetFolder(0), c.folder0);
    EXPECT_STREQ(path.GetFolder(1), c.folder1);
    EXPECT_STREQ(path.GetFolderWithoutDrive(0), c.folderWithoutDrive0);
    EXPECT_STREQ(path.GetFolderWithoutDrive(1), c.folderWithoutDrive1);
    EXPECT_STREQ(path.GetFileName(), c.fileName);
    EXPECT_STREQ(path.GetBaseName(), c.baseName);
    EXPECT_STREQ(path.GetExtension(), c.extension);
}

} // namespace

TEST(FilePath, SplitsPosixPaths)
{
    const SplitCase cases[] = {
        {"/home/ann/pics/beach.tif", "/home/ann/pics/beach.tif", "/home/ann/pics", "/home/ann/pics/",
         "/home/ann/pics", "/home/ann/pics/", "beach.tif", "beach", ".tif"},
        // The root keeps its separator.
        {"/beach.tif", "/beach.tif", "/", "/", "/", "/", "beach.tif", "beach", ".tif"},
        {"/home/ann/pics/", "/home/ann/pics/", "/home/ann/pics", "/home/ann/pics/", "/home/ann/pics",
         "/home/ann/pics/", "", "", ""},
        // A dot in a folder name is no extension.
        {"/home/ann/archive.v2/notes", "/home/ann/archive.v2/notes", "/home/ann/archive.v2",
         "/home/ann/archive.v2/", "/home/ann/archive.v2", "/home/ann/archive.v2/", "notes", "notes", ""},
        // A colon that is not a leading drive is an ordinary character.
        {"/media/a:b/x.tif", "/media/a:b/x.tif", "/media/a:b", "/media/a:b/", "/media/a:b", "/media/a:b/",
         "x.tif", "x", ".tif"},
        // A folder holding a single separator keeps it, as the root does.
        {"pics/file.tar.gz", "pics/file.tar.gz", "pics/", "pics/", "pics/", "pics/", "file.tar.gz", "file.tar",
         ".gz"},
        // Without a separator the folder is the whole text.
        {"NAME.TIF", "NAME.TIF", "NAME.TIF", "NAME.TIF/", "NAME.TIF", "NAME.TIF/", "", "NAME", ".TIF"},
        {"/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg",
         "/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg",
         "/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE", "/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/",
         "/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE", "/data/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/",
         "\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg", "\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA",
         ".jpg"},
        {"", "", "", "/", "", "/", "", "", ""},
    };
    for (const SplitCase& c : cases)
        ExpectSplit(c);
}

// Removing the drive takes off exactly the letter and colon: "C:\A\B" leaves "\A\B", and "C:"
// alone leaves an empty text, or "\" when the closing separator is asked for.
TEST(FilePath, SplitsStoredDosPaths)
{
    const SplitCase cases[] = {
        {"C:\\A\\B\\F.TIF", "C:", "C:\\A\\B", "C:\\A\\B\\", "\\A\\B", "\\A\\B\\", "F.TIF", "F", ".TIF"},
        {"C:\\F.TIF", "C:", "C:\\", "C:\\", "\\", "\\", "F.TIF", "F", ".TIF"},
        {"C:", "C:", "C:", "C:\\", "", "\\", "", "", ""},
        {"C:\\A.B\\FILE", "C:", "C:\\A.B", "C:\\A.B\\", "\\A.B", "\\A.B\\", "FILE", "FILE", ""},
        // A drive without a folder: the name follows the colon.
        {"D:photo.jpg", "D:", "D:photo.jpg", "D:photo.jpg\\", "photo.jpg", "photo.jpg\\", "photo.jpg", "photo",
         ".jpg"},
        // Mixed separators, as written by older versions into catalogs.
        {"E:\\pics/2024\\img.png", "E:", "E:\\pics/2024", "E:\\pics/2024\\", "\\pics/2024", "\\pics/2024\\",
         "img.png", "img", ".png"},
    };
    for (const SplitCase& c : cases)
        ExpectSplit(c);
}

TEST(FilePath, ResultsLiveInOneBufferPerAccessor)
{
    FilePath first("/a/b/one.tif");
    FilePath second("/c/two.tif");
    // The raw pointers are kept on purpose: copying into a std::string would hide the overwriting
    // tested below. Callers that need a result for longer must copy it before the same accessor is
    // called on any FilePath.
    const char* folder = first.GetFolder(0);
    const char* name = first.GetFileName();
    EXPECT_STREQ(folder, "/a/b");
    second.GetFolder(0);
    EXPECT_STREQ(folder, "/c"); // overwritten by the second call
    EXPECT_STREQ(name, "one.tif"); // another accessor's buffer is untouched
}

TEST(FilePath, LongPathsAreCutAtACharacterBoundary)
{
    std::string path = "/";
    // Grows by two bytes from 1, so it stops at 301 bytes, beyond the 259 that a returned folder
    // may hold.
    while (path.size() < 300)
        path += "\xC3\xA9"; // two-byte character
    path += "/name.tif";
    FilePath long_path(path.c_str());
    const char* folder = long_path.GetFolder(0);
    size_t length = std::strlen(folder);
    EXPECT_LE(length, 259u);
    EXPECT_EQ(length % 2, 1u); // "/" and whole two-byte characters only
    // The name begins past byte 300, so finding it shows that the stored path is whole and only
    // the returned folder was cut.
    EXPECT_STREQ(long_path.GetFileName(), "name.tif");
}

TEST(FilePath, ShortenedPathForDisplay)
{
    struct Case {
        const char* path;
        // A path stays whole only while it has fewer characters than this.
        // "C:\PHOTOS\HOLIDAY\BEACH.TIF" has 27, so it is shortened at 27 and untouched at 28. At 8
        // the result is empty, even for "a".
        int maximum;
        // Leading folders are kept before the dots and the file name after them. When space is too
        // short for that, the name loses its beginning: at 20, "C:\" and the last 8 characters
        // remain, 14 in all with the dots.
        const char* expected;
    } cases[] = {
        {"C:\\PHOTOS\\HOLIDAY\\BEACH.TIF", 20, "C:\\...EACH.TIF"},
        {"C:\\PHOTOS\\HOLIDAY\\BEACH.TIF", 27, "C:\\PHOTOS\\...\\BEACH.TIF"},
        {"C:\\PHOTOS\\HOLIDAY\\BEACH.TIF", 28, "C:\\PHOTOS\\HOLIDAY\\BEACH.TIF"},
        {"C:\\PHOTOS\\HOLIDAY\\BEACH.TIF", 8, ""},
        {"a", 8, ""},
        {"/home/ann/pictures/2024/summer/beach.jpg", 24, "/home/ann/.../beach.jpg"},
        {"abcdefghijklmnopqrstuvwxyz", 12, "...wxyz"},
        // 29 characters within 30 stay whole.
        {"/aaaa/bbbb/cccc/dddd/eeee.tif", 30, "/aaaa/bbbb/cccc/dddd/eeee.tif"},
        // Characters, not bytes, are counted: 23 characters, 41 bytes.
        {"/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD0\xB0\xD0\xBB\xD1\x8C\xD0\xB1\xD0\xBE\xD0\xBC/"
         "\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg",
         24,
         "/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD0\xB0\xD0\xBB\xD1\x8C\xD0\xB1\xD0\xBE\xD0\xBC/"
         "\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg"},
        {"/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/\xD0\xB0\xD0\xBB\xD1\x8C\xD0\xB1\xD0\xBE\xD0\xBC/"
         "\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg",
         23, "/\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE/...\xD1\x81\xD0\xBD\xD0\xB8\xD0\xBC\xD0\xBE\xD0\xBA.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FilePath(c.path).GetShortenedPath(c.maximum), c.expected) << c.path << " " << c.maximum;
    EXPECT_EQ(CountUtf8Chars("/\xD1\x84\xD0\xBE"), 3);
    EXPECT_EQ(CountUtf8Chars("a\xC3(b"), 4); // a broken sequence counts byte by byte
}

// The new extension is "!" followed by the old one without its second character, so "TIF" becomes
// "!TF" and "JPEG" becomes "!JEG". Characters are dropped whole, not byte by byte. Different names
// can share a companion: "photo.T" and "photo.TI" both give "photo.!T".
TEST(FilePath, CompanionNames)
{
    struct Case {
        const char* path;
        const char* companion;
    } cases[] = {
        {"C:\\P\\PHOTO.TIF", "C:\\P\\PHOTO.!TF"},
        {"/pics/photo.JPG", "/pics/photo.!JG"},
        {"/pics/photo.JPEG", "/pics/photo.!JEG"},
        {"/pics/photo.T", "/pics/photo.!T"},
        {"/pics/photo.TI", "/pics/photo.!T"},
        {"/pics/photo.", "/pics/photo.!"},
        {"/pics/README", "/pics/README.!"},
        {"/pics.d/README", "/pics.d/README.!"},
        {"/pics/caf\xC3\xA9.\xC3\xA9xy", "/pics/caf\xC3\xA9.!\xC3\xA9y"},
        // A bare name keeps its companion beside it.
        {"photo.tif", "photo.!tf"},
        {"D:photo.tif", "D:photo.!tf"},
    };
    for (const Case& c : cases) {
        FilePath path(c.path);
        EXPECT_EQ(path.IsCompanionFile(), 0) << c.path;
        path.MakeCompanionName();
        EXPECT_STREQ(path.GetPath(), c.companion) << c.path;
        EXPECT_EQ(path.IsCompanionFile(), 1) << c.path;
    }
    // Texts longer than the result buffers are handled whole.
    std::string longName = "/pics/photo." + std::string(300, 'x') + "yz";
    // One character is added and one dropped, so the length stays at 314: of the 300 x's the first
    // is kept, the second goes and 298 follow.
    FilePath longPath(longName.c_str());
    longPath.MakeCompanionName();
    EXPECT_EQ(std::string(longPath.GetPath()), "/pics/photo.!x" + std::string(298, 'x') + "yz");

    EXPECT_EQ(FilePath("/a/b").IsCompanionFile(), 0);
    EXPECT_EQ(FilePath("/a/b.!").IsCompanionFile(), 1);
}

TEST(FilePath, FileReferenceRecordFollowsCopiesButSurvivesAssigningAPathWithout)
{
    FileReferenceRecord record;
    // The largest value is 69 * 3 = 207, which fits a byte, so all 70 values differ and a shifted
    // or shortened copy would fail the comparison.
    for (int i = 0; i < 70; ++i)
        record.bytes[i] = static_cast<BYTE>(i * 3);

    FilePath plain("/a/plain.tif");
    FileReferenceRecord out{};
    EXPECT_FALSE(plain.GetFileReference(&out));

    FilePath withRecord(record);
    EXPECT_STREQ(withRecord.GetPath(), "");
    FilePath copy(withRecord);
    ASSERT_TRUE(copy.GetFileReference(&out));
    EXPECT_EQ(std::memcmp(out.bytes, record.bytes, 70), 0);

    // Assigning a path without a record keeps the record, takes the text.
    copy = plain;
    EXPECT_STREQ(copy.GetPath(), "/a/plain.tif");
    EXPECT_TRUE(copy.HasFileReference());

    // Assigning one with a record gives a record to a path that had none.
    plain = withRecord;
    // The text is taken over as well, even though it is empty: "/a/plain.tif" is gone after this
    // assignment.
    EXPECT_TRUE(plain.GetFileReference(&out));
    EXPECT_EQ(out.bytes[69], static_cast<BYTE>(69 * 3));
    EXPECT_STREQ(plain.GetPath(), "");

    FileReferenceRecord other{};
    other.bytes[0] = 9;
    // Setting a record replaces all of it: byte 1 was 3 in the old record and must now read 0.
    copy.SetFileReference(other);
    copy.GetFileReference(&out);
    EXPECT_EQ(out.bytes[0], 9);
    EXPECT_EQ(out.bytes[1], 0);
}

TEST(FilePath, TrailingSeparatorTest)
{
    // Null and empty texts count as lacking a separator, and a closing slash is accepted just like
    // a backslash.
    EXPECT_EQ(LacksTrailingBackslash(""), 1);
    EXPECT_EQ(LacksTrailingBackslash(nullptr), 1);
    EXPECT_EQ(LacksTrailingBackslash("/a"), 1);
    EXPECT_EQ(LacksTrailingBackslash("/a/"), 0);
    EXPECT_EQ(LacksTrailingBackslash("C:\\"), 0);
}
