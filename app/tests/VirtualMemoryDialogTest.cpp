// The Virtual Memory dialog: what it opens with, the rules OK checks (the
// memory sizes against the budget, the first spill file's size, the room on
// each spill folder's file system), the directory lists that keep the two
// spill folders on different file systems, and what OK stores and writes.
#include "app/tests/OpeningTestSupport.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "app/MessageText.h"
#include "app/VirtualMemoryDialog.h"
#include "imaging/tmm/SpillFolders.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Drives.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"

namespace {

constexpr uint32_t kVmBudgetKB = 100000;

// Free space the file systems report: a second file system (/dev/shm) has
// its own figure.
uint64_t g_vmFreeKB = 0;
uint64_t g_vmSecondFreeKB = 0;

bool VmFreeSpace(const char* path, uint64_t* freeBytes)
{
    const bool second = std::string(path).rfind("/dev/shm", 0) == 0;
    *freeBytes = (second ? g_vmSecondFreeKB : g_vmFreeKB) * 1024;
    return true;
}

std::string VmText(HWND dialog, int id)
{
    char text[MAX_PATH + 1] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

void VmSetField(char (&field)[kPreferenceTextSize], const std::string& text)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// Picks a list entry by its text as a click would.
bool VmPick(HWND dialog, int listId, const std::string& entry)
{
    HWND list = GetDlgItem(dialog, listId);
    const LRESULT index = SendMessage(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>(entry.c_str()));
    if (index < 0)
        return false;
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    return true;
}

class VirtualMemoryDialogTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        OpeningTest::SetUp();
        spill1_ = temp_.Path("spill1/");
        std::filesystem::create_directories(spill1_);
        // The only drive is the root file system.
        mounts_ = temp_.Write("mounts", "/dev/vda / ext4 rw 0 0\n");
        vl::platform::SetMountTableFile(mounts_);
        g_vmFreeKB = 10'000'000;
        g_vmSecondFreeKB = 10'000'000;
        SetSpillFreeSpaceQuery(VmFreeSpace);
        ApplyLayoutDefaults();
        PreferencesBlock& prefs = *GetPreferences();
        VmSetField(prefs.spillFolder1, spill1_);
        VmSetField(prefs.spillFolder2, "");
        prefs.minSysMemory = 1024;
        prefs.maxSysMemory = 8192;
        prefs.spillFile1Min = 2048;
        prefs.spillFile1Reserve = 4096;
        prefs.spillFile2Min = 1024;
        prefs.spillFile2Reserve = 1024;
    }
    void TearDown() override
    {
        SetSpillFreeSpaceQuery(nullptr);
        vl::platform::SetMountTableFile("");
        ApplyLayoutDefaults();
        OpeningTest::TearDown();
    }

    int Run() { return RunVirtualMemoryDialog(app_->Settings(), kVmBudgetKB); }
    std::string Written(const char* key) const
    {
        return app_->Profile().GetProfileString("Virtual Memory", key, "(none)");
    }
    // Sets the texts given (item, text), then presses OK.
    opening_test::ModalScript::Turn EnterAndOk(std::vector<std::pair<int, std::string>> texts)
    {
        return [this, texts](HWND dialog) {
            for (const auto& [id, text] : texts)
                SetDlgItemText(dialog, id, text.c_str());
            script_.Press(dialog, IDOK);
        };
    }
    opening_test::ModalScript::Turn Cancel()
    {
        return [this](HWND dialog) { script_.Press(dialog, IDCANCEL); };
    }
    // A folder on another file system than the temporary folder's, when the
    // machine has one; empty otherwise.
    std::string OtherFileSystemFolder()
    {
        shm_ = std::make_unique<vl::test::TempFolder>("vl-vm.", "/dev/shm/");
        if (!shm_->Made() || !IsOtherSpillDrive(shm_->Folder(), spill1_))
            return std::string();
        return shm_->Folder();
    }

    std::string spill1_;
    std::string mounts_;
    std::unique_ptr<vl::test::TempFolder> shm_;
};

TEST_F(VirtualMemoryDialogTest, OpensWithThePreferencesAndCancelStoresNothing)
{
    struct Opened {
        std::string minimum, maximum, folder1, size1, reserve1, folder2, size2, reserve2;
        bool second = true;
        bool secondEnabled = true;
    } opened;
    script_.Add([&](HWND dialog) {
        opened.minimum = VmText(dialog, kVmMinimumMemoryItem);
        opened.maximum = VmText(dialog, kVmMaximumMemoryItem);
        opened.folder1 = VmText(dialog, kVmFolder1Path);
        opened.size1 = VmText(dialog, kVmSpill1SizeItem);
        opened.reserve1 = VmText(dialog, kVmSpill1ReserveItem);
        opened.folder2 = VmText(dialog, kVmFolder2Path);
        opened.size2 = VmText(dialog, kVmSpill2SizeItem);
        opened.reserve2 = VmText(dialog, kVmSpill2ReserveItem);
        opened.second = IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED;
        opened.secondEnabled = IsWindowEnabled(GetDlgItem(dialog, kVmFolder2List)) != FALSE;
        script_.Press(dialog, kVmHelpButton);
        SetDlgItemText(dialog, kVmMinimumMemoryItem, "2048");
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(opened.minimum, "1024");
    EXPECT_EQ(opened.maximum, "8192");
    EXPECT_EQ(opened.folder1, spill1_);
    EXPECT_EQ(opened.size1, "2048");
    EXPECT_EQ(opened.reserve1, "4096");
    // No drive on another file system: the second folder is off and empty.
    EXPECT_FALSE(opened.second);
    EXPECT_FALSE(opened.secondEnabled);
    EXPECT_EQ(opened.folder2, "");
    EXPECT_EQ(opened.size2, "0");
    EXPECT_EQ(opened.reserve2, "0");
    EXPECT_EQ(LastHelpRequest().data, static_cast<DWORD>(kVirtualMemoryTemplate));
    EXPECT_EQ(GetPreferences()->minSysMemory, 1024);
    EXPECT_EQ(Written("MinSysMemory"), "(none)");
    EXPECT_TRUE(script_.Boxes().empty());
}

TEST_F(VirtualMemoryDialogTest, MemorySizesMustLieBetween512KBAndTheBudget)
{
    const std::string refused =
        FormatMessageText(LoadMessageText(kVmMemoryRangeString).c_str(), {std::to_string(kVmBudgetKB)});
    script_.Add(EnterAndOk({{kVmMinimumMemoryItem, "511"}}));
    script_.Add(EnterAndOk({{kVmMinimumMemoryItem, "2048"}, {kVmMaximumMemoryItem, "1024"}}));
    script_.Add(EnterAndOk({{kVmMinimumMemoryItem, "1024"}, {kVmMaximumMemoryItem, "100001"}}));
    script_.Add(EnterAndOk({{kVmMinimumMemoryItem, "lots"}, {kVmMaximumMemoryItem, "8192"}}));
    script_.Add(EnterAndOk({{kVmMinimumMemoryItem, "512"}, {kVmMaximumMemoryItem, "100000"}}));
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(script_.Boxes().size(), 5u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(script_.Boxes()[i], refused) << i;
    EXPECT_NE(refused.find("100000"), std::string::npos);
    // A change: the settings apply at the next start and are written.
    EXPECT_EQ(script_.Boxes()[4], LoadMessageText(kVmNextStartString));
    EXPECT_EQ(GetPreferences()->minSysMemory, 512);
    EXPECT_EQ(GetPreferences()->maxSysMemory, 100000);
    EXPECT_EQ(Written("MinSysMemory"), "512");
    EXPECT_EQ(Written("MaxSysMemory"), "100000");
    EXPECT_EQ(Written("SpillFile1"), spill1_);
}

TEST_F(VirtualMemoryDialogTest, TheFirstSpillFileNeedsAMegabyteAndRoomOnItsFileSystem)
{
    g_vmFreeKB = 5000;
    script_.Add(EnterAndOk({{kVmSpill1SizeItem, "1023"}}));
    script_.Add(EnterAndOk({{kVmSpill1SizeItem, "1024"}}));
    script_.Add(EnterAndOk({{kVmSpill1ReserveItem, "3976"}}));
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(script_.Boxes().size(), 3u);
    EXPECT_EQ(script_.Boxes()[0], LoadMessageText(kVmSpillSizeString));
    EXPECT_EQ(script_.Boxes()[1], FormatMessageText(LoadMessageText(kVmFolder1SpaceString).c_str(),
                                                    {"5000", "1024", "4096"}));
    EXPECT_EQ(script_.Boxes()[2], LoadMessageText(kVmNextStartString));
    EXPECT_EQ(GetPreferences()->spillFile1Min, 1024);
    EXPECT_EQ(GetPreferences()->spillFile1Reserve, 3976);
    EXPECT_EQ(Written("SpillFile1Reserve"), "3976");
}

TEST_F(VirtualMemoryDialogTest, OkWithoutAChangeWritesNothing)
{
    script_.Add(EnterAndOk({}));
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_EQ(Written("SpillFile1"), "(none)");
    EXPECT_EQ(Written("MinSysMemory"), "(none)");
}

// A spill folder that failed its test at start is emptied and the spill
// file goes to the default spill folder: that is the folder the dialog
// shows, not the working folder, and OK as it opens changes nothing.
TEST_F(VirtualMemoryDialogTest, AnEmptiedSpillFolderShowsWhereTheSpillFileGoes)
{
    VmSetField(GetPreferences()->spillFolder1, "");
    char before[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof before, before);
    ASSERT_TRUE(SetCurrentDirectory(spill1_.c_str()));
    std::string shown;
    script_.Add([&](HWND dialog) {
        shown = VmText(dialog, kVmFolder1Path);
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(Run(), 1);
    SetCurrentDirectory(before);
    EXPECT_EQ(shown, DefaultSpillFolder());
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_EQ(std::string(GetPreferences()->spillFolder1), "");
    EXPECT_EQ(Written("SpillFile1"), "(none)");
}

TEST_F(VirtualMemoryDialogTest, TheFirstFolderMovesThroughItsList)
{
    std::filesystem::create_directories(spill1_ + "inner");
    // Start from a folder that exists (an earlier test in the same process
    // may have left the working folder in one it has since removed).
    SetCurrentDirectory(spill1_.c_str());
    char before[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof before, before);
    script_.Add([this](HWND dialog) {
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[inner]"));
        EXPECT_EQ(VmText(dialog, kVmFolder1Path), spill1_ + "inner/");
        // A file name is no place to go.
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[..]"));
        EXPECT_EQ(VmText(dialog, kVmFolder1Path), spill1_);
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[inner]"));
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(std::string(GetPreferences()->spillFolder1), spill1_ + "inner/");
    EXPECT_EQ(Written("SpillFile1"), spill1_ + "inner/");
    // The lists moved the layer's working folder only while they were up.
    char after[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof after, after);
    EXPECT_STREQ(after, before);
}

// The preferences keep at most 126 characters of a spill folder: a deeper
// folder is refused, not stored cut short (a path that names no folder, so
// the next start would drop the chosen spill folders).
TEST_F(VirtualMemoryDialogTest, ASpillFolderWithTooLongAPathIsRefused)
{
    const std::string deepName(130, 'd');
    std::filesystem::create_directories(spill1_ + "near");
    std::filesystem::create_directories(spill1_ + deepName);
    SetCurrentDirectory(spill1_.c_str());
    script_.Add([&](HWND dialog) {
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[" + deepName + "]"));
        EXPECT_EQ(VmText(dialog, kVmFolder1Path), spill1_ + deepName + "/");
        script_.Press(dialog, IDOK);
    });
    // Still open: a folder that fits is taken.
    script_.Add([&](HWND dialog) {
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[..]"));
        EXPECT_TRUE(VmPick(dialog, kVmFolder1List, "[near]"));
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(script_.Boxes().size(), 2u);
    EXPECT_EQ(script_.Boxes()[0], FormatMessageText(LoadMessageText(kVmFolderTooLongString).c_str(),
                                                    {spill1_ + deepName + "/"}));
    EXPECT_NE(script_.Boxes()[0].find(deepName), std::string::npos);
    EXPECT_EQ(script_.Boxes()[1], LoadMessageText(kVmNextStartString));
    EXPECT_EQ(std::string(GetPreferences()->spillFolder1), spill1_ + "near/");
    EXPECT_EQ(Written("SpillFile1"), spill1_ + "near/");
}

TEST_F(VirtualMemoryDialogTest, TheSecondFolderStaysOffTheFirstFoldersFileSystem)
{
    const std::string second = OtherFileSystemFolder();
    if (second.empty())
        GTEST_SKIP() << "no second file system to put a spill folder on";
    VmSetField(GetPreferences()->spillFolder2, second);
    g_vmSecondFreeKB = 1500;
    bool checked = false;
    script_.Add([&](HWND dialog) {
        checked = IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED;
        EXPECT_EQ(VmText(dialog, kVmFolder2Path), second);
        EXPECT_EQ(VmText(dialog, kVmSpill2SizeItem), "1024");
        // The root lies on the first folder's file system: the list stays.
        EXPECT_TRUE(VmPick(dialog, kVmFolder2List, "[-/-]"));
        EXPECT_EQ(VmText(dialog, kVmFolder2Path), second);
        // Up one folder is still the second file system.
        EXPECT_TRUE(VmPick(dialog, kVmFolder2List, "[..]"));
        EXPECT_EQ(VmText(dialog, kVmFolder2Path), "/dev/shm/");
        SetDlgItemText(dialog, kVmSpill2ReserveItem, "1000");
        script_.Press(dialog, IDOK);
    });
    script_.Add(EnterAndOk({{kVmSpill2ReserveItem, "476"}}));
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(checked);
    ASSERT_EQ(script_.Boxes().size(), 2u);
    EXPECT_EQ(script_.Boxes()[0], FormatMessageText(LoadMessageText(kVmFolder2SpaceString).c_str(),
                                                    {"1500", "1024", "1000"}));
    EXPECT_EQ(std::string(GetPreferences()->spillFolder2), "/dev/shm/");
    EXPECT_EQ(GetPreferences()->spillFile2Reserve, 476);
    EXPECT_EQ(Written("SpillFile2"), "/dev/shm/");
    EXPECT_EQ(Written("SpillFile2Reserve"), "476");
}

TEST_F(VirtualMemoryDialogTest, TurningTheSecondFolderOffForgetsIt)
{
    const std::string second = OtherFileSystemFolder();
    if (second.empty())
        GTEST_SKIP() << "no second file system to put a spill folder on";
    VmSetField(GetPreferences()->spillFolder2, second);
    script_.Add([this](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kVmFolder2List)));
        script_.Press(dialog, kVmUseSecondFolderBox);
    });
    script_.Add([this](HWND dialog) {
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kVmFolder2List)));
        script_.Press(dialog, IDOK);
    });
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(std::string(GetPreferences()->spillFolder2), "");
    EXPECT_EQ(Written("SpillFile2"), "");
    ASSERT_EQ(script_.Boxes().size(), 1u);
}

TEST_F(VirtualMemoryDialogTest, WithoutASecondFolderTheDialogOffersADriveOfAnotherFileSystem)
{
    const std::string other = OtherFileSystemFolder();
    if (other.empty())
        GTEST_SKIP() << "no second file system to put a spill folder on";
    // The first folder on the other file system: the root drive is offered
    // for the second, switched off, with the stored sizes.
    VmSetField(GetPreferences()->spillFolder1, other);
    std::string offered;
    bool checked = true;
    script_.Add([&](HWND dialog) {
        offered = VmText(dialog, kVmFolder2Path);
        checked = IsDlgButtonChecked(dialog, kVmUseSecondFolderBox) == BST_CHECKED;
        EXPECT_EQ(VmText(dialog, kVmSpill2SizeItem), "1024");
        script_.Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(offered, "/");
    EXPECT_FALSE(checked);
}

} // namespace
