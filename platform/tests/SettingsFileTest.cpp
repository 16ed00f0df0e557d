// The settings files' text and their reads and writes on disk: the INI text
// reads back as written, only a missing file reads as empty, a write goes
// through a symbolic link, backups are never replaced, and the temporaries
// of a crashed write are swept while a running write's are kept.
#include "platform/win/AtomicFile.h"
#include "platform/win/IniText.h"

#include "platform/testsupport/TempFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vl::platform::ReadStatus;
using vl::platform::ini::Document;

// Parses, writes and parses again. The second writing must equal the first, not the input, so the
// first may still tidy the text.
TEST(IniText, WrittenTextReadsBackAsWritten)
{
    const std::string texts[] = {
        std::string("\x20\xef\xbb\xbf\x20\x61\x3d"), // a first key that starts with the bytes of a byte-order mark
        std::string("\t\xef\xbb\xbfkey = value\n[s]\nk=v\n"),
        std::string("\xef\xbb\xbf \xef\xbb\xbf a=1\n"), // a mark, then such a key
        std::string("\xef\xbb\xbf[s]\r\nk=v\r\n"),
        std::string("; comment\n \xef\xbb\xbf x=1\n"),
    };
    for (const std::string& text : texts) {
        // PrintToString escapes control and non-ASCII bytes, so a failure shows which text it was.
        SCOPED_TRACE(::testing::PrintToString(text));
        Document doc = Document::Parse(text);
        std::string once = doc.Serialize();
        Document again = Document::Parse(once);
        EXPECT_EQ(again.Serialize(), once);
        // ASSERT rather than EXPECT: the loops index `again` by the sizes of `doc`, so a shorter
        // result must stop the test here.
        ASSERT_EQ(again.sections.size(), doc.sections.size());
        for (size_t s = 0; s < doc.sections.size(); ++s) {
            ASSERT_EQ(again.sections[s].lines.size(), doc.sections[s].lines.size());
            // Equal text alone could hide a lost key start: bytes reread as a byte-order mark
            // might be written out again unchanged, but the key would differ.
            for (size_t l = 0; l < doc.sections[s].lines.size(); ++l)
                EXPECT_EQ(again.sections[s].lines[l].key, doc.sections[s].lines[l].key);
        }
    }
}

class SettingsFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return temp_.Path(name); }

    vl::test::TempFolder temp_{"vlsettingsfile."};
};

TEST_F(SettingsFileTest, OnlyAMissingFileReadsAsEmpty)
{
    const std::string file = temp_.Write("file.ini", "[a]\nb=c\n");
    const std::string folder = Path("folder.ini");
    ASSERT_TRUE(fs::create_directory(folder));
    const std::string pipe = Path("pipe.ini");
    // Nobody opens the other end, so an ordinary blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string dangling = Path("dangling.ini");
    // The target is never created; opening the link then fails just as for a missing file.
    fs::create_symlink(Path("nowhere.ini"), dangling);

    // The file holds 8 bytes, 4 in each line. A limit of 8 still reads it whole, while 5 yields
    // the first five bytes and TooLarge.
    const struct {
        std::string path;
        size_t limit;
        ReadStatus status;
        std::string text;
    } cases[] = {
        {file, 100, ReadStatus::Read, "[a]\nb=c\n"},
        {file, 8, ReadStatus::Read, "[a]\nb=c\n"},
        {file, 5, ReadStatus::TooLarge, "[a]\nb"},
        {Path("missing.ini"), 100, ReadStatus::Missing, ""},
        {dangling, 100, ReadStatus::Missing, ""},
        {folder, 100, ReadStatus::Failed, ""},
        {pipe, 100, ReadStatus::Failed, ""}, // and it does not wait for a writer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        vl::platform::TextFile read = vl::platform::ReadTextFile(c.path, c.limit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.text);
        // A file over the limit still gets a stamp, but the folder and the pipe do not, although
        // both exist on disk.
        EXPECT_EQ(read.stamp.exists, c.status == ReadStatus::Read || c.status == ReadStatus::TooLarge);
    }
}

TEST_F(SettingsFileTest, WritesGoThroughSymbolicLinksAndChangeTheStamp)
{
    ASSERT_TRUE(fs::create_directory(Path("dotfiles")));
    const std::string target = temp_.Write("dotfiles/settings.ini", "old\n");
    const std::string link = Path("settings.ini");
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("dotfiles/settings.ini", link); // relative, as a user makes it

    vl::platform::FileStamp before = vl::platform::StampOf(link);
    vl::platform::FileStamp written;
    ASSERT_TRUE(vl::platform::WriteFileAtomically(link, "new contents\n", &written));
    // Renaming a new file over the link's own path would leave a regular file here and the old
    // text in the target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(vl::test::ReadAll(target), "new contents\n");
    EXPECT_EQ(vl::platform::StampOf(link), written);
    EXPECT_NE(written, before);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("dotfiles")), fs::directory_iterator()), 1);
}

TEST_F(SettingsFileTest, BackupsAreNumberedAndNeverReplaced)
{
    const std::string file = temp_.Write("registry.ini", "first damage");
    EXPECT_EQ(vl::platform::KeepBackupOf(file), file + ".bad");
    // The same bytes again: the backup that holds them is answered.
    EXPECT_EQ(vl::platform::KeepBackupOf(file), file + ".bad");
    ASSERT_TRUE(vl::platform::WriteFileAtomically(file, "second damage"));
    EXPECT_EQ(vl::platform::KeepBackupOf(file), file + ".bad.1");
    // A backup sharing the file's storage, such as a hard link, would change with this rewrite;
    // reading .bad.1 below shows that it did not.
    temp_.Write("registry.ini", "third damage"); // rewritten in place, same file
    EXPECT_EQ(vl::platform::KeepBackupOf(file), file + ".bad.2");
    ASSERT_TRUE(vl::platform::WriteFileAtomically(file, "first damage"));
    // The contents match the oldest backup, not the latest, so its name is answered and no .bad.3
    // is made.
    EXPECT_EQ(vl::platform::KeepBackupOf(file), file + ".bad");

    EXPECT_EQ(vl::test::ReadAll(file + ".bad"), "first damage");
    EXPECT_EQ(vl::test::ReadAll(file + ".bad.1"), "second damage");
    EXPECT_EQ(vl::test::ReadAll(file + ".bad.2"), "third damage");
    EXPECT_EQ(vl::platform::KeepBackupOf(Path("missing.ini")), "");
}

TEST_F(SettingsFileTest, StrayTemporariesGoUnlessAWriteHoldsThem)
{
    const std::string file = temp_.Write("registry.ini", "kept");
    const std::string stray = temp_.Write("registry.ini.aB3xYz", "left by a crash");
    const std::string held = temp_.Write("registry.ini.Q1w2E3", "being written");
    // Each name misses the pattern of the two above, the file's name, a dot and six letters or
    // digits: three characters, five characters, a hyphen among six, and another file's name.
    const std::string others[] = {temp_.Write("registry.ini.bad", "backup"),
                                  temp_.Write("registry.ini.12345", "not a temporary"),
                                  temp_.Write("registry.ini.ab-def", "not a temporary"),
                                  temp_.Write("other.ini.aB3xYz", "another file's")};
    // flock belongs to the open file description, so this lock also conflicts with a separate open
    // in the same process, and the test can play the running writer itself. A read-only descriptor
    // is enough for LOCK_EX.
    int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    vl::platform::RemoveStrayTemporaries(file);
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(held));
    for (const std::string& other : others)
        EXPECT_TRUE(fs::exists(other)) << other;
    EXPECT_EQ(vl::test::ReadAll(file), "kept");
    ::close(fd);
    // Closing the only descriptor released the lock, so the same file now counts as stray.
    vl::platform::RemoveStrayTemporaries(file);
    EXPECT_FALSE(fs::exists(held));
}

} // namespace
