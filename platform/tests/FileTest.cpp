/*
 * Checks CFile against real files in a temporary folder: which cause a failure reports, what the
 * open flags do to existing contents, and how a closed or full file behaves. Two styles of failure
 * are covered: Open and GetStatus return false, Open also filling the CFileException passed to it,
 * while Read, Write, Seek, Rename, Remove and Close throw one. The tests set up and verify through
 * std::filesystem where they can, so CFile is not judged by its own word alone.
 */
#include "platform/framework/File.h"
#include "platform/win/Files.h"

#include "platform/testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running with an empty folder, where the
        // names would turn into relative paths.
        ASSERT_TRUE(temp.Made());
        folder = temp.Folder();
    }

    std::string Make(const std::string& name, const std::string& bytes) { return temp.Write(name, bytes); }

    vl::test::TempFolder temp{"vlfile."};
    // Must end in a slash, because the tests append names to it directly.
    std::string folder;
};

} // namespace

TEST_F(FileTest, OpenFailuresNameTheirCause)
{
    std::filesystem::create_directory(folder + "sub");
    struct Case {
        // An owning string, since most names are built from temporaries that are gone before the
        // loop runs.
        std::string name;
        UINT flags;
        int cause;
    } cases[] = {
        {folder + "absent", CFile::modeRead, CFileException::fileNotFound},
        {folder + "absent/inner", CFile::modeRead | CFile::modeCreate, CFileException::fileNotFound},
        {folder + "sub", CFile::modeRead, CFileException::accessDenied}, // a folder is no file
        {Make("plain", "x") + "/inner", CFile::modeRead, CFileException::badPath},
        {folder + "bad-mode", CFile::modeReadWrite | CFile::modeWrite | CFile::modeCreate,
         CFileException::genericException},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.name.c_str(), c.flags, &error)) << c.name;
        EXPECT_EQ(error.m_cause, c.cause) << c.name;
        // A failed open must leave the handle null.
        EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    }
}

TEST_F(FileTest, CreateKeepOrTruncate)
{
    std::string name = Make("data", "0123456789");
    {
        CFile file;
        // modeNoTruncate turns modeCreate into open-or-create: the ten bytes stay, and two more
        // written at the end give 12.
        ASSERT_TRUE(file.Open(name.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
        EXPECT_EQ(file.GetLength(), 10u);
        EXPECT_EQ(file.Seek(0, CFile::end), 10u);
        file.Write("ab", 2);
        EXPECT_EQ(file.GetPosition(), 12u);
    }
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(name.c_str(), status));
    EXPECT_EQ(status.m_size, 12u);
    EXPECT_STREQ(status.m_szFullName, name.c_str());
    {
        CFile file;
        // Without modeNoTruncate the same flag empties the existing file.
        ASSERT_TRUE(file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(file.GetLength(), 0u);
        char byte;
        EXPECT_THROW(file.Read(&byte, 1), CFileException); // opened for writing only
    }
    EXPECT_FALSE(CFile::GetStatus((folder + "absent").c_str(), status));
}

TEST_F(FileTest, RenameNeverReplacesAndRemoveTakesFilesOnly)
{
    std::string a = Make("a", "a");
    std::string b = Make("b", "b");
    // EXPECT_THROW checks only the type, so a try block is used where m_cause matters too.
    try {
        CFile::Rename(a.c_str(), b.c_str());
        ADD_FAILURE() << "renamed onto an existing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    }
    CFile::Rename(a.c_str(), (folder + "c").c_str());
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(folder + "c"));

    std::filesystem::create_directory(folder + "sub");
    EXPECT_THROW(CFile::Remove((folder + "sub").c_str()), CFileException);
    CFile::Remove(b.c_str());
    EXPECT_FALSE(std::filesystem::exists(b));
    try {
        CFile::Remove(b.c_str());
        ADD_FAILURE() << "removed an absent file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST_F(FileTest, AFullDeviceThrowsDiskFullAndSetsTheRuntimeNumber)
{
    // Linux fails writes to this device with "no space", which stands in for a full disk.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    CFile file;
    ASSERT_TRUE(file.Open("/dev/full", CFile::modeWrite));
    // Cleared first, so the 28 below must come from the failed write.
    SetLastRuntimeError(0);
    try {
        file.Write("x", 1);
        ADD_FAILURE() << "a write to a full device succeeded";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
    }
    EXPECT_EQ(LastRuntimeError(), 28);
}

TEST_F(FileTest, ClosedFilesThrowAndCloseTwiceIsHarmless)
{
    CFile file;
    EXPECT_THROW(file.Seek(0, CFile::begin), CFileException);
    EXPECT_THROW(file.Write("x", 1), CFileException);
    file.Close();
    file.Abort();
    std::string name = Make("x", "x");
    ASSERT_TRUE(file.Open(name.c_str(), CFile::modeRead));
    // Copied so the descriptor can be closed without the object noticing.
    HFILE kept = file.m_hFile;
    ::close(kept); // gone behind the file's back
    EXPECT_THROW(file.Close(), CFileException);
    // Close drops the handle even when it throws, which is why the next Close has nothing left to
    // do.
    EXPECT_EQ(file.m_hFile, CFile::hFileNull);
    file.Close();
}
