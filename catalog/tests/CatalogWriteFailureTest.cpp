// No entry is lost when a write fails: the file may grow no further than a
// limit placed at every step of an add, a delete, a text, a thumbnail and a
// save-as, and what is left always loads, with the old entries when the
// change failed and the new ones when it succeeded; the object takes the
// same change again once the limit is gone. A slot that an interrupted add
// left at the end is passed over and cut off by the next change. A save-as
// that the program dies in leaves the old file, and the next start removes
// what it had written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/tests/CatalogTestSupport.h"
#include "platform/testsupport/FileAccess.h"
#include "platform/win/ReplacingFile.h"
#include "services/ByteOrder.h"

namespace {

using vl::test::CodecBytes;
using vl::test::EntryLook;
using vl::test::LookAtCatalog;
using vl::test::ReadBytes;
using vl::test::WalkCatalog;
using vl::test::WriteBytes;

class CatalogWriteFailureTest : public vl::test::CatalogTest {
protected:
    // Four entries with thumbnails (a, b, c, d); with `withFreeSlot` b is
    // deleted again, leaving its slot free (a loaded copy then has a, c and
    // d at the indexes 0, 1 and 2).
    CodecBytes Base(bool withFreeSlot)
    {
        const std::string path = Path(withFreeSlot ? "base-free.cat" : "base.cat");
        CatalogFile catalog;
        EXPECT_TRUE(catalog.CreateCatalogAt(FilePath(path.c_str())));
        const char* names[] = {"a", "b", "c", "d"};
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(AddWithPicture(catalog, std::string("/w/") + names[i] + ".jpg", names[i], i + 1),
                      static_cast<int>(i));
        catalog.SetDescription(DynString("base"));
        if (withFreeSlot) {
            EXPECT_EQ(catalog.DeleteEntry(1), 1);
        }
        return ReadBytes(path);
    }

    // File sizes at which a write of a change breaks off: inside the header,
    // before the end mark, inside each record and each thumbnail block, and
    // at, inside the record of and inside the block of an appended slot.
    static std::vector<uint64_t> Limits(const CodecBytes& base)
    {
        std::vector<uint64_t> limits = {200, kCatalogEndMarkOffset};
        for (uint64_t slot = kCatalogFirstSlotOffset; slot < base.size(); slot += kCatalogSlotBytes)
            for (uint64_t into : {10u, 1700u})
                limits.push_back(slot + into);
        for (uint64_t into : {0u, 10u, 1700u})
            limits.push_back(base.size() + into);
        return limits;
    }
};

struct Change {
    const char* what;
    bool withFreeSlot;
    // True when the change reports success.
    std::function<bool(vl::test::CatalogTest&, CatalogFile&)> run;
};

TEST_F(CatalogWriteFailureTest, AFailedWriteAtAnyStepLeavesTheOldEntries)
{
    const CodecBytes picture = vl::test::JpegSourcePixels(80, 60, 3, 77);
    const std::vector<Change> changes = {
        {"add into the free slot", true,
         [](vl::test::CatalogTest&, CatalogFile& c) {
             std::unique_ptr<MediaFile> entry = std::make_unique<MediaFile>();
             entry->SetFileName("/w/new.jpg");
             entry->SetKind(kEntryKindImage);
             const CodecBytes bits = vl::test::JpegSourcePixels(96, 96, 3, 9);
             return c.AddEntryWithBits(entry.get(), "new", bits.data(), 96, 288, 96, 24) >= 0;
         }},
        {"add at the end", false,
         [](vl::test::CatalogTest&, CatalogFile& c) {
             std::unique_ptr<MediaFile> entry = std::make_unique<MediaFile>();
             entry->SetFileName("/w/new.jpg");
             entry->SetKind(kEntryKindImage);
             const CodecBytes bits = vl::test::JpegSourcePixels(96, 96, 3, 9);
             return c.AddEntryWithBits(entry.get(), "new", bits.data(), 96, 288, 96, 24) >= 0;
         }},
        {"delete between two", true, [](vl::test::CatalogTest&, CatalogFile& c) { return c.DeleteEntry(1) == 1; }},
        {"delete the first", false, [](vl::test::CatalogTest&, CatalogFile& c) { return c.DeleteEntry(0) == 1; }},
        {"delete the last", true, [](vl::test::CatalogTest&, CatalogFile& c) { return c.DeleteEntry(2) == 1; }},
        {"text", true,
         [](vl::test::CatalogTest&, CatalogFile& c) {
             const DynString text("changed");
             return c.SetEntryText(1, &text) == 1;
         }},
        {"thumbnail", false,
         [&picture](vl::test::CatalogTest&, CatalogFile& c) {
             return c.SetEntryThumbnail(3, picture.data(), 80, 240, 60, 24) == 1;
         }},
    };
    const CodecBytes bases[2] = {Base(false), Base(true)};
    const std::string path = Path("work.cat");
    // The files a failed change left, for the independent reader.
    std::vector<std::string> leftOver;
    std::vector<std::string> leftBy;
    for (const Change& change : changes) {
        const CodecBytes& base = bases[change.withFreeSlot ? 1 : 0];
        const std::optional<std::vector<EntryLook>> before = LookAtCatalog(WriteBytes(path, base));
        ASSERT_TRUE(before);
        CatalogFile undisturbed;
        ASSERT_TRUE(LoadAt(undisturbed, path));
        ASSERT_TRUE(change.run(*this, undisturbed)) << change.what;
        const std::optional<std::vector<EntryLook>> after = LookAtCatalog(path);
        ASSERT_TRUE(after);
        ASSERT_NE(*after, *before) << change.what;

        for (uint64_t limit : Limits(base)) {
            SCOPED_TRACE(std::string(change.what) + ", file limited to " + std::to_string(limit));
            WriteBytes(path, base);
            CatalogFile catalog;
            ASSERT_TRUE(LoadAt(catalog, path));
            bool done = false;
            {
                vl::test::FileSizeLimit limited(limit);
                ASSERT_TRUE(limited.Active());
                done = change.run(*this, catalog);
            }
            EXPECT_EQ(LookAtCatalog(path), done ? after : before);
            if (!done) {
                EXPECT_EQ(std::filesystem::file_size(path), base.size());
                leftBy.push_back(std::string(change.what) + ", file limited to " + std::to_string(limit));
                leftOver.push_back(Path("left" + std::to_string(leftOver.size()) + ".cat"));
                std::filesystem::copy_file(path, leftOver.back());
                // The object is as it was: the change succeeds now.
                EXPECT_TRUE(change.run(*this, catalog));
                EXPECT_EQ(LookAtCatalog(path), after);
            }
        }
    }
    // Both chains of what every failed change left are whole.
    ASSERT_FALSE(leftOver.empty());
    const std::vector<vl::test::WalkedCatalog> walked = vl::test::WalkCatalogs(leftOver);
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_TRUE(walked[i].problems.empty()) << leftBy[i] << ": " << walked[i].problems.front();
        EXPECT_EQ(walked[i].description, "base") << leftBy[i];
    }
}

TEST_F(CatalogWriteFailureTest, AFailedSaveAsLeavesBothFilesAsTheyWere)
{
    const CodecBytes base = Base(true);
    const std::string path = WriteBytes(Path("work.cat"), base);
    const std::optional<std::vector<EntryLook>> entries = LookAtCatalog(path);
    const CodecBytes older = Base(false);
    const std::string target = Path("saved.cat");
    int failures = 0;
    for (uint64_t limit : Limits(base)) {
        SCOPED_TRACE("file limited to " + std::to_string(limit));
        WriteBytes(target, older);
        CatalogFile catalog;
        ASSERT_TRUE(LoadAt(catalog, path));
        int saved = 0;
        {
            vl::test::FileSizeLimit limited(limit);
            saved = catalog.SaveCatalogAs(FilePath(target.c_str()));
        }
        EXPECT_EQ(ReadBytes(path), base);
        if (saved) {
            EXPECT_EQ(LookAtCatalog(target)->size(), entries->size());
        } else {
            ++failures;
            EXPECT_EQ(ReadBytes(target), older);
            EXPECT_STREQ(catalog.GetPathText(), path.c_str());
            EXPECT_EQ(catalog.GetEntryCount(), 3);
        }
        // No temporary file is left beside the target.
        int files = 0;
        for (const auto& item : std::filesystem::directory_iterator(Path("")))
            files += item.path().filename().string().rfind("saved.cat", 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, 1);
    }
    EXPECT_GT(failures, 0);
}

TEST_F(CatalogWriteFailureTest, ASaveAsThatTheProgramDiesInLeavesTheOldFileAndNoStrayFileAfterTheNextStart)
{
    const CodecBytes base = Base(false);
    const CodecBytes older = Base(true);
    std::filesystem::create_directories(Path("collections"));
    const std::string path = WriteBytes(Path("collections/work.cat"), base);
    const std::string target = Path("collections/saved.col");
    // The program ends at points inside the copy's header, its first entry
    // and its last one, as when it is killed or the system goes down.
    for (uint64_t limit : {uint64_t{100}, uint64_t{kCatalogFirstSlotOffset} + 10, uint64_t{base.size()} - 10}) {
        SCOPED_TRACE("ended at " + std::to_string(limit));
        WriteBytes(target, older);
        const pid_t child = ::fork();
        if (child == 0) {
            CatalogFile catalog;
            if (!LoadAt(catalog, path))
                ::_exit(3);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit size{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &size);
            catalog.SaveCatalogAs(FilePath(target.c_str()));
            ::_exit(2); // the save ended before the limit
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_EQ(ReadBytes(target), older);
        EXPECT_EQ(ReadBytes(path), base);

        vl::platform::RecoverInterruptedSaves();
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(Path("collections")))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"saved.col", "work.cat"}));
        EXPECT_EQ(ReadBytes(target), older);
    }
}

TEST_F(CatalogWriteFailureTest, ATailLeftByAnInterruptedAddIsPassedOverAndCut)
{
    const CodecBytes base = Base(false);
    const std::optional<std::vector<EntryLook>> before = LookAtCatalog(WriteBytes(Path("plain.cat"), base));
    const int64_t last = WalkCatalog(Path("plain.cat")).Field("last");
    struct Case {
        const char* what;
        size_t tail;
        bool linked; // the last entry already leads to the tail
    } cases[] = {
        {"a few bytes of a record", 3, false},
        {"a record without its block", kCatalogRecordBytes, false},
        {"a whole slot", kCatalogSlotBytes, false},
        {"a whole slot the last entry leads to", kCatalogSlotBytes, true},
    };
    // The files after the cut and after the next add, for the walker.
    std::vector<std::string> states;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecBytes bytes = base;
        bytes.resize(base.size() + c.tail, 0);
        std::fill_n(bytes.begin() + static_cast<long>(base.size()), std::min<size_t>(c.tail, 4), 0xFF);
        if (c.linked)
            PutLe32(bytes.data() + last, static_cast<uint32_t>(base.size()));
        const std::string path = WriteBytes(Path("tail.cat"), bytes);
        EXPECT_EQ(LookAtCatalog(path), before);

        // The next change cuts the tail and the link to it.
        CatalogFile catalog;
        ASSERT_TRUE(LoadAt(catalog, path));
        const DynString text("after the tail");
        ASSERT_EQ(catalog.SetEntryText(0, &text), 1);
        EXPECT_EQ(std::filesystem::file_size(path), base.size());
        states.push_back(Path("cut" + std::to_string(states.size()) + ".cat"));
        std::filesystem::copy_file(path, states.back());
        std::unique_ptr<MediaFile> entry = Entry("/w/e.jpg");
        ASSERT_EQ(catalog.AddFile(entry.get(), nullptr, 0), 4);
        EXPECT_EQ(std::filesystem::file_size(path), base.size() + kCatalogSlotBytes);
        states.push_back(Path("added" + std::to_string(states.size()) + ".cat"));
        std::filesystem::copy_file(path, states.back());
    }
    const std::vector<vl::test::WalkedCatalog> walked = vl::test::WalkCatalogs(states);
    for (size_t i = 0; i < walked.size(); ++i) {
        EXPECT_TRUE(walked[i].problems.empty()) << states[i] << ": " << walked[i].problems.front();
        EXPECT_EQ(walked[i].chain.size(), i % 2 == 0 ? 4u : 5u) << states[i];
    }
}

} // namespace
