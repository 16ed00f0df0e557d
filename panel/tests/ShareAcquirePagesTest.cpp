// The share and acquire tabs' pages as the panel makes them: the print
// form's sizes and layouts, the question when no picture is open, sending
// again and not on return, the photo-page templates of a template folder
// opened as photo pages, the acquire page's disk commands, devices and
// links.
#include "panel/AcquirePage.h"
#include "panel/SharePage.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquire/TwainSession.h"
#include "acquire/PluginList.h"
#include "panel/tests/PanelPageTestSupport.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "output/WebLinks.h"
#include "panel/PanelPageCalls.h"
#include "panel/PanelShellCalls.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/image/ImageWindows.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/win/Controls.h"
#include "platform/win/Presenter.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/DibResources.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"

namespace share_acquire_test {

namespace fs = std::filesystem;

// What the pages asked of the application.
struct AppRecord {
    int fileOpens = 0;
    int collectionOpens = 0;
    int newCollections = 0;
    // Each pair holds the flag first and the device name second, in the order acquireFromDevice
    // receives them.
    std::vector<std::pair<int, std::string>> acquired;
    // Plays the application's stored device name: the page reads it through getTwainDeviceName and
    // overwrites it through setTwainDeviceName. A test can therefore set it before the tab opens
    // and read the user's choice from it afterwards.
    std::string twainDevice;
    std::vector<std::string> deviceNamesSet;
    std::string workingFolder = "/work/pictures";
    // Setting the folder only logs the path. workingFolder keeps its value, so the getter answers
    // the same before and after a template is opened.
    std::vector<std::string> workingFoldersSet;
    // The current value only, not a history. What it held during an open is kept in the copy
    // inside Opened.
    std::string pictureDiskFolder;
    struct Opened {
        std::string path;
        int kind;
        // IsTemplateOpenFromPanel() as it stood inside the open call. It has to be taken there,
        // because the flag is back at 0 once the click has been handled.
        int fromPanel;
        std::string pictureDiskFolder;
    };
    std::vector<Opened> opened;
};

// The callbacks set in SetUp capture nothing and reach the record through this function. The
// static outlives each test, so SetUp has to put a fresh record in it.
AppRecord& Record()
{
    static AppRecord record;
    return record;
}

// Runs the real pages on the panel of the base fixture, with the application behind them replaced
// by callbacks that write to Record(). A test opens a tab, clicks through ui_, and then compares
// the record, the message boxes in app_ and the state of the windows.
class ShareAcquirePagesTest : public panel_page_test::PanelPageTest {
protected:
    void SetUp() override
    {
        PanelPageTest::SetUp();
        // Without this the counts and lists of the test before would still be there, and checks
        // such as "one file open" would depend on the order of the tests.
        Record() = AppRecord{};
        PanelShellCalls shell;
        shell.openFile = [] { ++Record().fileOpens; };
        SetPanelShellCalls(shell);
        PanelPageCalls calls;
        // Besides the arguments, this takes a snapshot of the panel flag and the picture disk
        // folder, since the page holds both only for the length of this call.
        calls.openFileByKind = [](const char* path, int kind) {
            Record().opened.push_back({path, kind, IsTemplateOpenFromPanel(), Record().pictureDiskFolder});
        };
        calls.openCollection = [] { ++Record().collectionOpens; };
        calls.newCollection = [] { ++Record().newCollections; };
        calls.acquireFromDevice = [](int flag, const char* name) { Record().acquired.push_back({flag, name}); };
        calls.getTwainDeviceName = [] { return Record().twainDevice; };
        // Stores the name as well as logging it, so a later getTwainDeviceName answers with the
        // new choice.
        calls.setTwainDeviceName = [](const std::string& name) {
            Record().twainDevice = name;
            Record().deviceNamesSet.push_back(name);
        };
        calls.getWorkingFolder = [] { return Record().workingFolder; };
        calls.setWorkingFolder = [](const char* path) { Record().workingFoldersSet.push_back(path); };
        calls.setPictureDiskFolder = [](const char* folder) { Record().pictureDiskFolder = folder; };
        SetPanelPageCalls(calls);
    }
    // The calls and the template folder are set through free functions and not through the
    // fixture, so they would stay in force after the test. They are put back before the base
    // fixture takes its own part down.
    void TearDown() override
    {
        SetPanelShellCalls({});
        SetPanelPageCalls({});
        SetTemplateFolder("");
        PanelPageTest::TearDown();
    }

    SharePage* OpenShare() { return OpenTab<SharePage>(kShareTab); }
    AcquirePage* OpenAcquire() { return OpenTab<AcquirePage>(kAcquireTab); }
    // Moves the mouse onto the control before pressing, as a user would, and returns only when the
    // message queue is idle, so the effects of the click can be checked at once. The point 5, 5
    // must lie inside the control. It takes any CWnd, so the device list is clicked with it too.
    void ClickButton(CWnd& button)
    {
        ui_.MoveMouse(button.m_hWnd, 5, 5);
        ui_.Click(button.m_hWnd, 5, 5);
        ui_.PumpUntilIdle();
    }
    // A real template file of a new single page.
    static void WriteTemplate(const std::string& path)
    {
        // A failed ASSERT here leaves only this helper, not the test that called it: the failure
        // is reported, but the test goes on without the file.
        TemplateContent content;
        ASSERT_EQ(content.NewPage(), 1);
        ASSERT_EQ(content.WriteTemplateFile(path.c_str(), 1), 0);
    }
    // The texts of the boxes shown so far in the test, oldest first. app_->boxes is not emptied
    // between clicks, so a second question gives a list of two.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : app_->boxes)
            texts.push_back(box.text);
        return texts;
    }

};

// ---- Share page ---------------------------------------------------------------------------

TEST(SharePrintRequest, SizesAndLayoutsFillTheRequest)
{
    // One input pair and the request it must give. Sizes 1 to 4 are fixed print sizes in inches; 5
    // and 0 both mean fit to page with no size of their own. The second layout only sets fillPage,
    // whatever the size: {3, true} gives fixedSize 1, fillPage 1 and 4 x 6, while {0, true} gives
    // fitToPage 1 and fillPage 1.
    struct Case {
        int size;
        bool second;
        int fixed, fit, fill;
        double width, height;
    };
    const Case cases[] = {
        {1, false, 1, 0, 0, 1.5, 2.25}, {2, false, 1, 0, 0, 3, 5}, {3, true, 1, 0, 1, 4, 6},
        {4, false, 1, 0, 0, 5, 7},      {5, false, 0, 1, 0, 0, 0}, {0, true, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        PrintRequest request;
        request.sendDpiX = 300; // anything set before is cleared
        FillSharePrintRequest(c.size, c.second, &request);
        EXPECT_EQ(request.fixedSize, c.fixed) << c.size;
        EXPECT_EQ(request.fitToPage, c.fit) << c.size;
        EXPECT_EQ(request.fillPage, c.fill) << c.size;
        EXPECT_DOUBLE_EQ(request.printWidth, c.width) << c.size;
        EXPECT_DOUBLE_EQ(request.printHeight, c.height) << c.size;
        EXPECT_EQ(request.sendDpiX, 0);
        EXPECT_EQ(request.documentName.Length(), 0);
    }
}

// The chosen size follows the position of a radio button and not its id: SizeRadio counts from 0
// at the top, ChosenSize from 1. The third radio has id 1691, lower than the 1692 above it, yet it
// gives size 3.
TEST_F(ShareAcquirePagesTest, TheShareTabShowsItsItemsAndThePrintFormWithTheSizesByPosition)
{
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Mode(), kSharePrintMode);
    ASSERT_NE(page->ItemList(), nullptr);
    EXPECT_EQ(page->ItemList()->GetCount(), 3);
    EXPECT_EQ(*page->ItemList()->Labels(),
              (std::vector<std::string>{ResourceString(829), ResourceString(830), ResourceString(831)}));
    SharePrintSubPage* form = page->PrintSubPage();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(::IsWindowVisible(form->m_hWnd));
    EXPECT_EQ(PlaceInParent(form->m_hWnd).left, 0);
    EXPECT_EQ(PlaceInParent(form->m_hWnd).top, 147);
    // The radios from the top: 1690, 1692, 1691, 1693, 1699.
    int lastTop = -1;
    // Walks the ids in the order of kPrintSizeRadios and wants each radio lower on the form than
    // the one before. lastTop starts at -1 so that a first radio at the very top, at 0, would pass
    // as well.
    for (UINT id : kPrintSizeRadios) {
        HWND radio = ::GetDlgItem(form->m_hWnd, static_cast<int>(id));
        ASSERT_NE(radio, nullptr) << id;
        const RECT place = PlaceInParent(radio);
        EXPECT_GT(place.top, lastTop) << id;
        EXPECT_EQ(place.left, 22);
        lastTop = place.top;
    }
    // The state before any click: size 1, which FillSharePrintRequest turns into 1.5 x 2.25
    // inches, with the first layout.
    EXPECT_EQ(form->ChosenSize(), 1);
    EXPECT_FALSE(form->SecondLayoutChosen());

    // Radio 1691 (the third from the top) is 4 x 6 inches.
    ClickButton(form->SizeRadio(2));
    EXPECT_EQ(form->ChosenSize(), 3);
    PrintRequest request;
    FillSharePrintRequest(form->ChosenSize(), form->SecondLayoutChosen(), &request);
    EXPECT_EQ(request.fixedSize, 1);
    EXPECT_DOUBLE_EQ(request.printWidth, 4);
    EXPECT_DOUBLE_EQ(request.printHeight, 6);
    ClickButton(form->SizeRadio(4));
    EXPECT_EQ(form->ChosenSize(), 5);
    // The size and layout choices are separate groups: choosing a layout must not take away the
    // size chosen just before, which the last check confirms.
    ClickButton(form->LayoutChoice(1));
    EXPECT_TRUE(form->SecondLayoutChosen());
    EXPECT_EQ(form->ChosenSize(), 5);
}

TEST_F(ShareAcquirePagesTest, BesideTheLayoutChoicesThePrintFormShowsItsArtAndNoEmptyBox)
{
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    SharePrintSubPage* form = page->PrintSubPage();
    ASSERT_NE(form, nullptr);
    // Has the form paint now. The pixels are read straight from its window below, and a paint
    // still waiting would leave old content there.
    form->UpdateWindow();
    ui_.PumpUntilIdle();
    HBITMAP art = AfxLoadResourceBitmap(MAKEINTRESOURCE(kSharePrintDeepArt));
    ASSERT_NE(art, nullptr);
    HDC screen = GetDC(nullptr);
    // The comparison is for exact colours, so it needs a display deep enough to keep the colours
    // of the art apart.
    ASSERT_GE(GetDeviceCaps(screen, BITSPIXEL), 16);
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap that was in the DC is kept so that it can be put back below: a bitmap must be out
    // of every DC before DeleteObject can free it.
    HGDIOBJ old = SelectObject(memory, art);
    HDC shown = GetDC(form->m_hWnd);
    // The template's item 1722 lies at 121, 135, 25 x 43, right of the
    // layout choices.
    int differences = 0;
    // Compares 25 x 43 = 1075 pixels. Both sides use the same coordinates because the art starts
    // at the form's top left corner, so pixel 121, 135 of the bitmap belongs at client point 121,
    // 135. Counting the differences gives one readable number instead of a failure for each pixel.
    for (int y = 135; y < 135 + 43; ++y)
        for (int x = 121; x < 121 + 25; ++x)
            differences += GetPixel(memory, x, y) != GetPixel(shown, x, y) ? 1 : 0;
    EXPECT_EQ(differences, 0);
    ReleaseDC(form->m_hWnd, shown);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(art);
}

TEST_F(ShareAcquirePagesTest, PrintWithoutAPictureAsksFirstAndYesRunsFileOpen)
{
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->PrintSubPage(), nullptr);
    // The answer has to be ready before the click, because the question is asked and answered
    // while the click is being handled.
    app_->answers = {IDNO};
    ClickButton(page->PrintSubPage()->PrintButton());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{ResourceString(kNoPictureOpenQuestion)});
    EXPECT_EQ(Record().fileOpens, 0);
    app_->answers = {IDYES};
    ClickButton(page->PrintSubPage()->PrintButton());
    // Two boxes in all, one for each click. Only the second answer, yes, leads on to the file open
    // command.
    EXPECT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(Record().fileOpens, 1);
}

TEST_F(ShareAcquirePagesTest, SendTwiceAsksTwiceAndReturningToThePageSendsNothing)
{
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    // Without a picture each send asks for one: the boxes count the sends.
    app_->answers = {IDNO, IDNO};
    ClickItem(page->ItemList(), 1);
    EXPECT_EQ(page->Mode(), kShareSendMode);
    EXPECT_FALSE(::IsWindowVisible(page->PrintSubPage()->m_hWnd));
    // The item is already the selected one and its mode is already set. The click must still count
    // as a new send, so the page cannot rely on a change of selection.
    ClickItem(page->ItemList(), 1);
    EXPECT_EQ(app_->boxes.size(), 2u);
    panel_->SelectPage(kWebLinksTab);
    ui_.PumpUntilIdle();
    // On leaving the tab the page drops to mode 0 and keeps the old mode in SavedMode, from which
    // it is restored on return.
    EXPECT_EQ(page->Mode(), 0);
    EXPECT_EQ(page->SavedMode(), kShareSendMode);
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    EXPECT_EQ(page->Mode(), kShareSendMode);
    EXPECT_EQ(page->Flags(), 0);
    // Still the two boxes from the two clicks: restoring the send mode must show the form again
    // without running its command.
    EXPECT_EQ(app_->boxes.size(), 2u);
}

TEST_F(ShareAcquirePagesTest, TemplateGroupsListTheFoldersAndChoosingATemplateOpensAPhotoPage)
{
    // A template folder path of 300 characters and more.
    std::string root = temp_.Path("");
    // Each round adds a folder name of 30 characters and its slash, so the path passes 300
    // characters while every single name stays short enough for the file system. The result ends
    // in a slash, so names can be appended directly.
    while (root.size() < 300)
        root += "long-folder-name-for-templates/";
    // Also makes the long chain of parent folders, none of which exist yet. Folder b stays without
    // files and serves as the empty group later on.
    fs::create_directories(root + "a");
    fs::create_directories(root + "b");
    fs::create_directories(root + ".hidden");
    // The one file that should be listed; its upper case ending must be accepted. The files after
    // it must each be left out for a different reason: a hidden name, a hidden folder, content
    // that is no template, and another file type.
    WriteTemplate(root + "a/wedding.SST");
    WriteTemplate(root + "a/.secret.SST");
    WriteTemplate(root + ".hidden/x.SST");
    std::ofstream(root + "a/broken.sst") << "not a template";
    std::ofstream(root + "a/notes.txt") << "x";
    SetTemplateFolder(root);

    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 2);
    EXPECT_EQ(page->Mode(), kSharePhotoPageMode);
    SharePhotoPageSubPage* form = page->PhotoPageSubPage();
    ASSERT_NE(form, nullptr);
    // A sorted copy is compared, because a directory listing has no fixed order. The index used
    // for choosing is taken from the form's own, unsorted list.
    std::vector<std::string> groups = form->Groups().Items();
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<std::string>{"a", "b"}));
    // There are two groups, so if "a" is at 0 then "b" is at 1 and the other way round; 1 - aIndex
    // is therefore always the other group.
    const int aIndex = form->Groups().Items()[0] == "a" ? 0 : 1;
    form->Groups().SelectItem(static_cast<int16_t>(aIndex));
    ui_.PumpUntilIdle();
    CRemoteSharePhotoPageListBox& list = form->Templates();
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(std::string(list.Entries()[0]->GetPathText()), root + "a/wedding.SST");
    EXPECT_EQ(list.Entries()[0]->GetKind(), 5);
    EXPECT_TRUE(::IsWindowVisible(list.m_hWnd));
    EXPECT_EQ(PlaceInParent(list.m_hWnd).left, 22);
    EXPECT_EQ(PlaceInParent(list.m_hWnd).top, 27);

    // The empty group hides the list.
    form->Groups().SelectItem(static_cast<int16_t>(1 - aIndex));
    ui_.PumpUntilIdle();
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_FALSE(::IsWindowVisible(list.m_hWnd));

    form->Groups().SelectItem(static_cast<int16_t>(aIndex));
    ui_.PumpUntilIdle();
    ClickItem(&list, 0);
    // The list was emptied and filled again before this click, so this also shows that a refilled
    // list still opens the right template, and just once.
    ASSERT_EQ(Record().opened.size(), 1u);
    EXPECT_EQ(Record().opened[0].path, root + "a/wedding.SST");
    EXPECT_EQ(Record().opened[0].kind, 5);
    // The panel flag is 1 and the picture disk folder holds the template's path while the file is
    // being opened. The checks after these want both undone afterwards, so that a file opened
    // later by other means is not taken for a template from the panel.
    EXPECT_EQ(Record().opened[0].fromPanel, 1);
    EXPECT_EQ(Record().opened[0].pictureDiskFolder, root + "a/wedding.SST");
    EXPECT_EQ(IsTemplateOpenFromPanel(), 0);
    EXPECT_EQ(Record().pictureDiskFolder, "");
    EXPECT_EQ(Record().workingFoldersSet, std::vector<std::string>{"/work/pictures/*.*"});
}

TEST_F(ShareAcquirePagesTest, ANewTemplateFolderOffersTheBlankLayoutsOnTheFirstVisit)
{
    // The folder the program made at this start: no page was made yet.
    const std::string root = temp_.Path("fresh/TEMPLATE/");
    // Must run before the share tab is opened, since the page has to find the group on its first
    // visit. No group is chosen in this test: the page itself has to choose the first one and fill
    // the list.
    ASSERT_TRUE(PrepareTemplateFolder(root, ""));
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 2);
    SharePhotoPageSubPage* form = page->PhotoPageSubPage();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Groups().Items(), std::vector<std::string>{"Blank"});
    CRemoteSharePhotoPageListBox& list = form->Templates();
    ASSERT_EQ(list.Entries().size(), static_cast<size_t>(kPanelLayoutCount));
    EXPECT_TRUE(::IsWindowVisible(list.m_hWnd));
    ClickItem(&list, 0);
    ASSERT_EQ(Record().opened.size(), 1u);
    // rfind with position 0 can only match at the start, so a result of 0 means that the path
    // begins with the Blank folder. The file name itself is left open.
    EXPECT_EQ(Record().opened[0].path.rfind(root + "Blank/", 0), 0u);
    EXPECT_EQ(Record().opened[0].kind, 5);
}

// A template folder that does not exist is treated like an empty one: the form is still made, with
// no groups and a hidden list.
TEST_F(ShareAcquirePagesTest, ATemplateFolderWithoutGroupsHidesTheTemplateList)
{
    SetTemplateFolder(temp_.Path("no-such-folder/"));
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 2);
    ASSERT_NE(page->PhotoPageSubPage(), nullptr);
    EXPECT_TRUE(page->PhotoPageSubPage()->Groups().Items().empty());
    EXPECT_FALSE(::IsWindowVisible(page->PhotoPageSubPage()->Templates().m_hWnd));
    // Nothing chosen: nothing opens.
    page->Run();
    EXPECT_TRUE(Record().opened.empty());
}

TEST_F(ShareAcquirePagesTest, AGroupOfMoreTemplatesThanTheListShowsGetsTheArrowStripUntilASmallerOne)
{
    const std::string root = temp_.Path("templates/");
    fs::create_directories(root + "many");
    fs::create_directories(root + "one");
    for (int i = 0; i < 9; ++i)
        WriteTemplate(root + "many/page" + std::to_string(i) + ".SST");
    WriteTemplate(root + "one/page.SST");
    SetTemplateFolder(root);
    SharePage* page = OpenShare();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 2);
    SharePhotoPageSubPage* form = page->PhotoPageSubPage();
    ASSERT_NE(form, nullptr);
    // Fills the list straight from a folder instead of choosing a group, so the order of the
    // groups does not matter here. The path is given with its closing slash.
    form->FillPhotoPageTemplates(root + "many/");
    EXPECT_EQ(form->Templates().Entries().size(), 9u);
    EXPECT_TRUE(form->Templates().ScrollerShown());
    form->FillPhotoPageTemplates(root + "one/");
    EXPECT_EQ(form->Templates().Entries().size(), 1u);
    EXPECT_FALSE(form->Templates().ScrollerShown());
    // The arrow strip must also give back the room it took: with one template the list has its
    // full width of 128 pixels again.
    EXPECT_EQ(PlaceInParent(form->Templates().m_hWnd).right - PlaceInParent(form->Templates().m_hWnd).left, 128);
}

// ---- Acquire page -------------------------------------------------------------------------

TEST_F(ShareAcquirePagesTest, TheAcquireTabStartsOnTheDiskListWhoseItemsRunTheirCommands)
{
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Mode(), kAcquireDiskMode);
    ASSERT_NE(page->ItemList(), nullptr);
    EXPECT_EQ(page->ItemList()->GetCount(), 4);
    auto* disk = dynamic_cast<AcquireDiskSubPage*>(page->SubPage(kAcquireDiskMode));
    ASSERT_NE(disk, nullptr);
    EXPECT_TRUE(::IsWindowVisible(disk->m_hWnd));
    EXPECT_EQ(*disk->DiskList().Labels(),
              (std::vector<std::string>{ResourceString(5), ResourceString(9), ResourceString(10)}));
    ClickItem(&disk->DiskList(), 0);
    ClickItem(&disk->DiskList(), 1);
    ClickItem(&disk->DiskList(), 2);
    EXPECT_EQ(Record().fileOpens, 1);
    EXPECT_EQ(Record().collectionOpens, 1);
    EXPECT_EQ(Record().newCollections, 1);
}

// How far a label of a list runs past its list's right edge, in pixels
// (0 or less when it fits), measured in the list's own font.
int LabelOverrun(CRemoteControlListBox& list, const std::string& label)
{
    RECT client{};
    ::GetClientRect(list.m_hWnd, &client);
    HDC dc = ::GetDC(list.m_hWnd);
    // A DC from GetDC starts with the system font, so without the list's own font the measured
    // width would be that of another text.
    HGDIOBJ old = ::SelectObject(dc, list.ListFont());
    SIZE size{};
    ::GetTextExtentPoint32(dc, label.c_str(), static_cast<int>(label.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(list.m_hWnd, dc);
    // The label starts 3 pixels to the right of the item's art.
    const int left = list.ArtWidth() + 3;
    // With art 20 wide, a text of 90 and a list 110 wide, this gives 23 + 90 - 110 = 3: the label
    // is cut off by 3 pixels. A result of 0 means it ends exactly at the edge.
    return left + size.cx - (client.right - client.left);
}

TEST_F(ShareAcquirePagesTest, EveryItemOfTheAcquireAndShareListsShowsItsWholeLabel)
{
    SharePage* share = OpenShare();
    ASSERT_NE(share, nullptr);
    ASSERT_NE(share->ItemList(), nullptr);
    const std::vector<std::string> shareItems = *share->ItemList()->Labels();
    for (const std::string& label : shareItems)
        EXPECT_LE(LabelOverrun(*share->ItemList(), label), 0) << label;
    AcquirePage* acquire = OpenAcquire();
    ASSERT_NE(acquire, nullptr);
    ASSERT_NE(acquire->ItemList(), nullptr);
    auto* disk = dynamic_cast<AcquireDiskSubPage*>(acquire->SubPage(kAcquireDiskMode));
    ASSERT_NE(disk, nullptr);
    // The casts bring both lists to the same base pointer type; a braced list in a range for needs
    // elements of one type.
    for (CRemoteControlListBox* list : {static_cast<CRemoteControlListBox*>(acquire->ItemList()),
                                        static_cast<CRemoteControlListBox*>(&disk->DiskList())}) {
        ASSERT_NE(list->Labels(), nullptr);
        ASSERT_NE(list->ListFont(), nullptr);
        for (const std::string& label : *list->Labels())
            EXPECT_LE(LabelOverrun(*list, label), 0) << label;
    }
}

TEST_F(ShareAcquirePagesTest, DevicesAreTheTwainSourcesThenThePlugInsAndOkWaitsForAChoice)
{
    // Has to be in place before the sources are listed and must live until the end of the test,
    // because the page looks for the devices itself and must find the same ones.
    vl::test::SaneTestConfig sane;
    std::vector<std::string> expected;
    // The expected list is built with the same two functions, sources first, and each adds to the
    // same vector. The test therefore holds on a machine with devices of its own as well as on one
    // with none.
    EnumerateTwainSources(&expected);
    ListAcquirePlugins(&expected);
    if (vl::test::SaneTestConfig::LibraryPresent()) {
        EXPECT_FALSE(expected.empty());
    }

    // A stored name that matches no listed device must not count as a choice: OK still starts out
    // disabled.
    Record().twainDevice = "a device that was chosen before";
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 1);
    EXPECT_EQ(page->Mode(), kAcquireFirstDeviceMode);
    auto* devices = dynamic_cast<AcquireDeviceSubPage*>(page->SubPage(kAcquireFirstDeviceMode));
    ASSERT_NE(devices, nullptr);
    EXPECT_FALSE(::IsWindowVisible(page->SubPage(kAcquireDiskMode)->m_hWnd));
    EXPECT_EQ(devices->Devices().Items(), expected);
    EXPECT_EQ(devices->IconNames(), std::vector<std::string>(expected.size(), "mycam"));
    EXPECT_EQ(devices->PictureId(), 567u);
    // The button's own state and the enabled state of its window are separate things, so both are
    // checked; the window state is what keeps clicks away.
    EXPECT_EQ(devices->OkButton().State(), ButtonState::Disabled);
    EXPECT_FALSE(::IsWindowEnabled(devices->OkButton().m_hWnd));
    // OK with nothing chosen acquires nothing.
    page->Run();
    EXPECT_TRUE(Record().acquired.empty());
    if (expected.empty())
        return;

    devices->Devices().SelectItem(0);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(::IsWindowEnabled(devices->OkButton().m_hWnd));
    // The device is stored as soon as it is chosen in the list, before OK is pressed.
    EXPECT_EQ(Record().twainDevice, expected[0]);
    ClickButton(devices->OkButton());
    ASSERT_EQ(Record().acquired.size(), 1u);
    EXPECT_EQ(Record().acquired[0].second, expected[0]);
    // The flag passed on is the plugIn value of the chosen record, which goes along with the name
    // to the acquire call.
    EXPECT_EQ(Record().acquired[0].first, devices->Records()[0].plugIn);

    // The page switch and back shows the device form as it was.
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(::IsWindowVisible(devices->m_hWnd));
    panel_->SelectPage(kAcquireTab);
    ui_.PumpUntilIdle();
    EXPECT_EQ(page->Mode(), kAcquireFirstDeviceMode);
    // The same object as before, not an equal one: leaving the tab hides the form and keeps it,
    // which is why the selected device is still there without a new search.
    EXPECT_EQ(page->SubPage(kAcquireFirstDeviceMode), devices);
    EXPECT_TRUE(::IsWindowVisible(devices->m_hWnd));
    EXPECT_EQ(devices->Devices().SelectedItem(), 0);
    EXPECT_EQ(page->ItemList()->GetCurSel(), 1);
}

TEST_F(ShareAcquirePagesTest, WithoutAnyDeviceClicksOnTheEmptyListLeaveAcquireDisabled)
{
    vl::test::SaneTestConfig sane({}, ""); // no SANE backend at all
    std::vector<std::string> names;
    EnumerateTwainSources(&names);
    ListAcquirePlugins(&names);
    // The empty SANE setup does not rule out acquire plug-ins installed on the machine, and with
    // any device listed the test would have no empty list to click on.
    if (!names.empty())
        GTEST_SKIP() << "a TWAIN source or acquire plug-in is here";
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 1);
    auto* devices = dynamic_cast<AcquireDeviceSubPage*>(page->SubPage(kAcquireFirstDeviceMode));
    ASSERT_NE(devices, nullptr);
    ASSERT_TRUE(devices->Devices().Items().empty());
    EXPECT_FALSE(::IsWindowEnabled(devices->OkButton().m_hWnd));
    // The user opens the empty list, then clicks again: nothing is chosen.
    ClickButton(devices->Devices());
    ClickButton(devices->Devices());
    ClickButton(devices->Devices());
    // -1 stands for no selection. Clicks on the empty list must not turn it into 0, since there is
    // no item 0 to acquire from.
    EXPECT_EQ(devices->Devices().SelectedItem(), -1);
    EXPECT_EQ(devices->OkButton().State(), ButtonState::Disabled);
    EXPECT_FALSE(::IsWindowEnabled(devices->OkButton().m_hWnd));
    EXPECT_EQ(Record().twainDevice, "");
}

TEST_F(ShareAcquirePagesTest, TheSecondDeviceFormChoosesTheCurrentDeviceButKeepsOkDisabled)
{
    vl::test::SaneTestConfig sane;
    std::vector<std::string> names;
    EnumerateTwainSources(&names);
    ListAcquirePlugins(&names);
    if (names.empty())
        GTEST_SKIP() << "no TWAIN source or acquire plug-in here";
    // The last name is used so that, with more than one device, a form that simply chose the first
    // item would fail. With three names the selected index must be 2.
    Record().twainDevice = names.back();
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 2);
    auto* devices = dynamic_cast<AcquireDeviceSubPage*>(page->SubPage(kAcquireSecondDeviceMode));
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->PictureId(), 568u);
    EXPECT_EQ(devices->Devices().SelectedItem(), static_cast<int16_t>(names.size() - 1));
    // Unlike the first device form, where a choice enables OK, a device selected from the stored
    // name leaves it disabled here.
    EXPECT_EQ(devices->OkButton().State(), ButtonState::Disabled);
    EXPECT_FALSE(::IsWindowEnabled(devices->OkButton().m_hWnd));
}

// Watches the frames put on the display while a device form is being made:
// what the screen shows of the form's picture in each of them.
class DeviceFormWatchingPresenter final : public vl::platform::Presenter {
public:
    void WaitEvents(int) override {}
    bool IsInteractive() const override { return true; }
    void Present() override
    {
        // Counts a frame only while the page has no device form to hand out yet, which is the time
        // the form is being made. A null page means that nothing is being watched.
        if (page == nullptr || page->SubPage(kAcquireFirstDeviceMode) != nullptr)
            return;
        framesWhileMaking.push_back(PictureShown(panel));
    }
    // The pixels of the device form's picture place, every fourth one.
    static std::vector<COLORREF> PictureShown(HWND panel)
    {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(panel);
        // Turns a place in the picture into panel coordinates by adding the corner of the sub page
        // and then that of the picture. Reading row by row in a fixed order makes two results
        // comparable as plain vectors.
        for (int y = kAcquirePictureRect.top; y < kAcquirePictureRect.bottom; y += 4)
            for (int x = kAcquirePictureRect.left; x < kAcquirePictureRect.right; x += 4)
                pixels.push_back(GetPixel(dc, kPanelSubPageRect.left + x, kPanelSubPageRect.top + y));
        ReleaseDC(panel, dc);
        return pixels;
    }
    // Static because the presenter object is handed over to SetPresenter: the test has no pointer
    // to it, yet must set what to watch and read the frames after it has been replaced.
    static inline AcquirePage* page = nullptr;
    static inline HWND panel = nullptr;
    static inline std::vector<std::vector<COLORREF>> framesWhileMaking;
};

// Looking for devices may take seconds (scanners on the network): a click on
// the camera item puts its form on the display before that, not only once
// the devices are found.
TEST_F(ShareAcquirePagesTest, TheCameraFormIsOnTheDisplayBeforeItsDevicesAreLookedFor)
{
    vl::test::SaneTestConfig sane({}, "");
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    ui_.PumpUntilIdle();
    // The picture of the disk form, taken before the click, to prove later that the two forms can
    // be told apart at this place.
    const std::vector<COLORREF> diskForm = DeviceFormWatchingPresenter::PictureShown(panel_->m_hWnd);

    // Page, panel and the empty frame list must be ready before the presenter is set, because a
    // frame may arrive from then on.
    DeviceFormWatchingPresenter::page = page;
    DeviceFormWatchingPresenter::panel = panel_->m_hWnd;
    DeviceFormWatchingPresenter::framesWhileMaking.clear();
    vl::platform::SetPresenter(std::make_unique<DeviceFormWatchingPresenter>());
    ClickItem(page->ItemList(), 1);
    // Taken away right after the click, so that frames from the later checks are not watched, and
    // before the page pointer is cleared.
    vl::platform::SetPresenter(nullptr);
    DeviceFormWatchingPresenter::page = nullptr;

    ASSERT_EQ(page->Mode(), kAcquireFirstDeviceMode);
    ASSERT_NE(page->SubPage(kAcquireFirstDeviceMode), nullptr);
    const std::vector<COLORREF> deviceForm = DeviceFormWatchingPresenter::PictureShown(panel_->m_hWnd);
    // If both forms looked alike here, a frame that still showed the disk form would pass the last
    // check.
    ASSERT_NE(deviceForm, diskForm);
    // One frame while the form is being made: none would mean that the user looks at the old form
    // during the search, and more would mean needless drawing.
    ASSERT_EQ(DeviceFormWatchingPresenter::framesWhileMaking.size(), 1u);
    EXPECT_EQ(DeviceFormWatchingPresenter::framesWhileMaking[0], deviceForm);
}

TEST_F(ShareAcquirePagesTest, ALinkOpensThroughATemporaryLinkFile)
{
    AcquirePage* page = OpenAcquire();
    ASSERT_NE(page, nullptr);
    ClickItem(page->ItemList(), 3);
    auto* links = dynamic_cast<AcquireLinksSubPage*>(page->SubPage(kAcquireLinksMode));
    ASSERT_NE(links, nullptr);
    ASSERT_GT(links->LinkList().GetCount(), 0);
    // Read from the list and not written out here, so the test does not depend on which links the
    // page offers.
    const std::string address = links->LinkList().AddressAt(0);
    ClickItem(&links->LinkList(), 0);
    EXPECT_EQ(WaitForLog(), std::vector<std::string>{address});
    // The address went through a link file of ours.
    bool linkFile = false;
    // One file whose name begins with VLN is enough; other files in the folder do not matter.
    for (const auto& item : fs::directory_iterator(vl::output::LinkFolder()))
        linkFile = linkFile || item.path().filename().string().rfind("VLN", 0) == 0;
    EXPECT_TRUE(linkFile);
}

// ---- Printing through the active image view ----------------------------------------------

std::vector<PrintRequest>& PreparedRequests()
{
    static std::vector<PrintRequest> requests;
    return requests;
}

// Pointers kept only to compare which image was passed. The list does not own them, and they must
// not be followed once the document is closed.
std::vector<ImageDescriptorRecord*>& PlacedImages()
{
    static std::vector<ImageDescriptorRecord*> images;
    return images;
}

// Puts the panel into a main window with real image documents, so that the print form finds its
// picture through the active view. Only the printing calls at the far end are replaced; they
// record what reaches them in PreparedRequests() and PlacedImages().
class SharePrintViewTest : public imagedoc_test::ImageWindowsTest {
protected:
    void SetUp() override
    {
        ImageWindowsTest::SetUp();
        // The bitmap source, the control classes and the panel's shared control state are all set
        // up before the panel is created, since its windows use them from the start.
        SetBitmapResourceInstance(library_);
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        main_ = new CMDIFrameWnd;
        OpenMainWindow(main_);
        panel_ = std::make_unique<CVellunaRemoteControl>();
        ASSERT_TRUE(panel_->Create(main_, kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId));
        ui_.PumpUntilIdle();
        PreparedRequests().clear();
        PlacedImages().clear();
        // The job is prepared and then cancelled: the request is what counts.
        PrintingCalls calls;
        // Stores a copy of the request, since the pointer is only lent for the call. Returning 0
        // ends the job there, so nothing is printed.
        calls.preparePrintLayout = [](PrintRequest* request, int, const void*, ImageDescriptorRecord*, int) {
            PreparedRequests().push_back(*request);
            return 0;
        };
        calls.runPrintLookDialog = [](ImageDescriptorRecord* image) { PlacedImages().push_back(image); };
        SetPrintingCalls(&calls);
    }
    void TearDown() override
    {
        SetPrintingCalls(nullptr);
        // The panel goes before the main window it was created in, and the shared control state
        // and bitmap source are reset only when no window can use them.
        panel_.reset();
        CloseMainWindow();
        ResetPanelControls();
        SetBitmapResourceInstance(nullptr);
        ImageWindowsTest::TearDown();
    }
    void ClickButton(CWnd& button)
    {
        ui_.MoveMouse(button.m_hWnd, 5, 5);
        ui_.Click(button.m_hWnd, 5, 5);
        ui_.PumpUntilIdle();
    }

    CMDIFrameWnd* main_ = nullptr;
    std::unique_ptr<CVellunaRemoteControl> panel_;
};

TEST_F(SharePrintViewTest, PrintHandsTheActiveImageDocumentTheRequestOfTheChosenSizeAndLayout)
{
    // Each pixel is four times its x position. At a width of 60 the largest value is 59 * 4 = 236,
    // which still fits into a byte.
    CVellunaMFCDoc* document =
        Keep(OpenPreparedDocument(MakePatternImage(60, 40, [](int x, int, int) { return uint8_t(x * 4); })));
    // The extra parentheses are needed because the comma between the template arguments would
    // otherwise split the macro's arguments.
    ASSERT_NE((OpenFrame<CMDIChildWnd, CVellunaMFCView>(document, CRect(0, 0, 300, 200))), nullptr);
    int kind = 0;
    EXPECT_NE(FindActiveDocumentView(&kind), nullptr);
    // Kind 1 is reported for the image view just opened. This is checked first so that a failure
    // further down points to the print form and not to a missing active view.
    EXPECT_EQ(kind, 1);
    ASSERT_NE(GetActiveImage(), nullptr);

    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    auto* page = dynamic_cast<SharePage*>(panel_->PageOf(kShareTab));
    ASSERT_NE(page, nullptr);
    SharePrintSubPage* form = page->PrintSubPage();
    ASSERT_NE(form, nullptr);
    ClickButton(form->SizeRadio(2)); // 1691
    ClickButton(form->LayoutChoice(1));
    ClickButton(form->PrintButton());
    // The third radio is size 3, so with the second layout the request must be the one from the
    // table test: fixed, 4 x 6, fillPage 1.
    ASSERT_EQ(PreparedRequests().size(), 1u);
    EXPECT_EQ(PreparedRequests()[0].fixedSize, 1);
    EXPECT_EQ(PreparedRequests()[0].fitToPage, 0);
    EXPECT_DOUBLE_EQ(PreparedRequests()[0].printWidth, 4);
    EXPECT_DOUBLE_EQ(PreparedRequests()[0].printHeight, 6);
    EXPECT_EQ(PreparedRequests()[0].fillPage, 1);

    ClickButton(form->SizeRadio(4)); // 1699
    ClickButton(form->LayoutChoice(0));
    ClickButton(form->PrintButton());
    // The second request must carry nothing over from the first: fixedSize and fillPage go back to
    // 0 and fitToPage becomes 1, so each press of the button builds its request anew.
    ASSERT_EQ(PreparedRequests().size(), 2u);
    EXPECT_EQ(PreparedRequests()[1].fixedSize, 0);
    EXPECT_EQ(PreparedRequests()[1].fitToPage, 1);
    EXPECT_EQ(PreparedRequests()[1].fillPage, 0);

    // The placement button: the print look of the view's image.
    ClickButton(form->PlacementButton());
    EXPECT_EQ(PlacedImages(), std::vector<ImageDescriptorRecord*>{GetActiveImage()});
}

// The placement button does nothing at all without an image view: the print look call is not made,
// not even with a null image, which would show up here as an entry.
TEST_F(SharePrintViewTest, WithoutAnImageViewPlacementShowsNothing)
{
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    auto* page = dynamic_cast<SharePage*>(panel_->PageOf(kShareTab));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->PrintSubPage(), nullptr);
    ClickButton(page->PrintSubPage()->PlacementButton());
    EXPECT_TRUE(PlacedImages().empty());
}

} // namespace share_acquire_test
