// The folder chooser, answered through the test driver: where it starts,
// what it hands back, and Cancel.
#include "formats/FolderChooser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"

namespace {

class FolderChooserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner_ = vl::test::MakeOwnerWindow("Main", 20, 20, 400, 300);
        SetEngineOwnerWindow(owner_);
        std::filesystem::create_directories(temp_.Path("start/inner"));
    }
    void TearDown() override
    {
        SetEngineOwnerWindow(nullptr);
        EXPECT_TRUE(ui_.Failures().empty());
        vl::platform::test::ResetWindowSystem();
    }

    // Answers the chooser: notes the folder it shows first, selects `pick`
    // (none: leaves it) and presses the button.
    void Answer(const std::string& pick, int button)
    {
        ui_.SetResponder([this, pick, button](HWND browser) {
            char shown[MAX_PATH] = "";
            HWND list = GetDlgItem(browser, lst1);
            const LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
            if (selected >= 0)
                SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(shown));
            // The list indents each folder by its depth.
            firstShown_ = shown;
            firstShown_.erase(0, firstShown_.find_first_not_of(' '));
            ownerEnabled_ = IsWindowEnabled(owner_) != FALSE;
            if (!pick.empty())
                SendMessage(browser, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(pick.c_str()));
            ui_.Click(GetDlgItem(browser, button), 3, 3);
            return true;
        });
    }

    vl::platform::test::UiDriver ui_;
    vl::test::TempFolder temp_{"vl-chooser."};
    HWND owner_ = nullptr;
    std::string firstShown_;
    bool ownerEnabled_ = true;
};

TEST_F(FolderChooserTest, StartsInTheGivenFolderAndHandsBackTheChoiceWithThePattern)
{
    char path[260] = "";
    const std::string start = temp_.Path("start/*.col");
    std::strcpy(path, start.c_str());
    Answer(temp_.Path("start/inner"), IDOK);
    EXPECT_EQ(BrowseForFolder(path, 0), kFolderChosen);
    EXPECT_EQ(firstShown_, "start");
    EXPECT_FALSE(ownerEnabled_);
    EXPECT_EQ(std::string(path), temp_.Path("start/inner/*.col"));

    // A folder without a pattern comes back with "*.*".
    const std::string bare = temp_.Path("start/");
    std::strcpy(path, bare.c_str());
    Answer("", IDOK);
    EXPECT_EQ(BrowseForFolder(path, 2), kFolderChosen);
    EXPECT_EQ(std::string(path), temp_.Path("start/*.*"));
}

TEST_F(FolderChooserTest, CancelLeavesTheBufferAlone)
{
    char path[260] = "";
    const std::string start = temp_.Path("start/*.*");
    std::strcpy(path, start.c_str());
    Answer(temp_.Path("start/inner"), IDCANCEL);
    EXPECT_EQ(BrowseForFolder(path, 0), kFolderChooserCancelled);
    EXPECT_EQ(std::string(path), start);
    EXPECT_EQ(BrowseForFolder(nullptr, 0), kFolderChooserCancelled);
}

} // namespace
