// Every command the application object and the product's main frame carry
// out can be reached: from the menu of the main frame (2) or of the image
// windows (3), or from their keyboard shortcuts. The few that no menu shows
// are listed below with the reason.
#include <cctype>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/ProductApp.h"
#include "app/ProductCommandObjects.h"
#include "app/VellunaFrame.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "model/CommandRegistry.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/Module.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"

namespace {

// Commands that are in the tables but on no menu, and why.
const std::map<UINT, const char*> kReachedOtherwise = {
    {57617, "the recent-file list fills its own menu place"},
    {57652, "the framework's splitting of a view; no window of the program is split"},
    // No help files come with the program on Linux: the help commands
    // would open nothing.
    {57666, "help index: does nothing without help files"},
    {57667, "help topics: does nothing without help files"},
    {57668, "help on help: does nothing without help files"},
    {57671, "help topics under a second id: does nothing without help files"},
    {32961, "a switch of the floating windows, for their own menus"},
    {32962, "a switch of the floating windows, for their own menus"},
    {32873, "a switch that drives only its own check mark"},
    {32867, "always disabled, does nothing"},
    {32868, "always disabled, does nothing"},
    {32963, "does nothing"},
    {32904, "hands a new picture to an acquisition hook that does nothing"},
    {33211, "always disabled, does nothing"},
    {33306, "always disabled, does nothing"},
    {33096, "always disabled, does nothing"},
    {32881, "the status bar's own shown state; does nothing"},
    {32882, "the status bar's other state; does nothing"},
    {32883, "does nothing"},
    {33106, "shows or hides a control bar that the side panel owns"},
    {1122, "the side panel's button for 33150"},
    {1124, "the side panel's button for 33144"},
    {1126, "the side panel's button for 33145"},
    {1187, "the side panel's button for 33123"},
    {33108, "the side panel's tool options"},
    {33150, "the side panel's switch"},
    {33144, "the side panel's switch"},
    {33145, "the side panel's switch"},
    // The picture's commands that no menu shows.
    {1112, "the same as Crop, under a second id"},
    {1113, "the same as Select All, under a second id"},
    {1115, "the same as Select None, under a second id"},
    {1117, "the same as Feather, under a second id"},
    {2115, "the same as Image Size, under a second id"},
    {32958, "the same as Image Size, under a second id"},
    {1127, "does nothing without a hook, and none is installed"},
    {32932, "does nothing"},
    {32933, "does nothing"},
    {32834, "a region operation that changes nothing here"},
    {32865, "a region operation that changes nothing here"},
    {32905, "the edit dialog as Edit opens it, under a second id"},
};

void CollectMenu(HMENU menu, std::set<UINT>* ids)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i))
            CollectMenu(sub, ids);
        else if (GetMenuItemID(menu, i) != 0 && GetMenuItemID(menu, i) != static_cast<UINT>(-1))
            ids->insert(GetMenuItemID(menu, i));
    }
}

void CollectAccelerators(HMODULE resources, int id, std::set<UINT>* ids)
{
    HACCEL table = LoadAccelerators(resources, MAKEINTRESOURCE(id));
    ASSERT_NE(table, nullptr);
    ACCEL entries[128] = {};
    const int n = CopyAcceleratorTable(table, entries, 128);
    for (int i = 0; i < n; ++i)
        ids->insert(entries[i].cmd);
    DestroyAcceleratorTable(table);
}

// The keys of a shortcut table: command -> (virtual key, flags).
std::multimap<UINT, std::pair<WORD, BYTE>> Shortcuts(HMODULE resources, int id)
{
    std::multimap<UINT, std::pair<WORD, BYTE>> keys;
    HACCEL table = LoadAccelerators(resources, MAKEINTRESOURCE(id));
    ACCEL entries[128] = {};
    const int n = CopyAcceleratorTable(table, entries, 128);
    for (int i = 0; i < n; ++i)
        keys.emplace(entries[i].cmd, std::make_pair(entries[i].key, entries[i].fVirt));
    DestroyAcceleratorTable(table);
    return keys;
}

void CollectCommands(const CommandMap* map, std::set<UINT>* ids)
{
    for (; map != nullptr; map = map->base)
        for (const CommandEntry& e : map->entries)
            if (e.kind == CommandEntry::Kind::Command)
                for (UINT id = e.firstId; id <= e.lastId; ++id)
                    ids->insert(id);
}

// The tables are the classes' own business; the test reads them.
class ReachApp : public CProductApp {
public:
    using CProductApp::GetCommandMap;
};
class ReachFrame : public CVellunaFrame {
public:
    using CVellunaFrame::GetCommandMap;
};
class ReachImageDoc : public OvImageMFCDoc {
public:
    using OvImageMFCDoc::GetCommandMap;
};

class CommandReachTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources_ = vl::test::LoadProgramResources();
        ASSERT_NE(resources_, nullptr);
    }
    void TearDown() override
    {
        if (resources_ != nullptr)
            FreeLibrary(resources_);
    }
    // The commands of the menus and shortcut tables named.
    std::set<UINT> Reachable(std::initializer_list<int> ids)
    {
        std::set<UINT> reachable;
        for (int id : ids) {
            HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(id));
            EXPECT_NE(menu, nullptr) << id;
            if (menu == nullptr)
                continue;
            CollectMenu(menu, &reachable);
            DestroyMenu(menu);
            CollectAccelerators(resources_, id, &reachable);
        }
        return reachable;
    }
    static void ExpectReached(const std::set<UINT>& commands, const std::set<UINT>& reachable)
    {
        for (UINT id : commands) {
            // The recent files take the places after the first one.
            if (kReachedOtherwise.count(id) != 0 || (id > 57617 && id <= 57631))
                continue;
            EXPECT_EQ(reachable.count(id), 1u) << "command " << id << " is on no menu and has no key";
        }
    }
    vl::platform::test::UiDriver ui_;
    HMODULE resources_ = nullptr;
};

TEST_F(CommandReachTest, EveryCommandOfTheApplicationAndTheMainFrameIsOnAMenuOrAKey)
{
    const std::set<UINT> reachable = Reachable({2, 3});
    std::set<UINT> commands;
    ReachApp app;
    CollectCommands(app.GetCommandMap(), &commands);
    ReachFrame frame;
    CollectCommands(frame.GetCommandMap(), &commands);
    ASSERT_GT(commands.size(), 60u);
    ExpectReached(commands, reachable);
}

// The picture's own commands (the Edit menu's, the text objects') are
// reached from the image windows' menu or keys.
TEST_F(CommandReachTest, EveryCommandOfAPictureIsOnTheImageWindowsMenuOrAKey)
{
    const std::set<UINT> reachable = Reachable({3});
    std::set<UINT> commands;
    ReachImageDoc doc;
    CollectCommands(doc.GetCommandMap(), &commands);
    OvImageMFCView view;
    CollectCommands(view.GetCommandMap(), &commands);
    ASSERT_GT(commands.size(), 20u);
    ExpectReached(commands, reachable);
}

// The histogram-based objects run on the picture under their first ids (the
// picture's window sends the commands it does not carry out itself to the
// registry): the Histogram and the Levels dialogs are items of the image
// windows' menu, with a prompt.
TEST_F(CommandReachTest, TheHistogramAndLevelsDialogsAreOnTheImageWindowsMenu)
{
    const std::set<UINT> reachable = Reachable({3});
    CommandRegistry registry;
    ASSERT_GT(RegisterProductCommandObjects(registry), 0);
    for (UINT id : {32902u, 33376u}) {
        int second = 1;
        EXPECT_NE(registry.Find(static_cast<int32_t>(id), &second), nullptr) << id;
        EXPECT_EQ(second, 0) << id;
        EXPECT_EQ(reachable.count(id), 1u) << "registered command " << id << " is on no menu";
        char prompt[256] = {};
        EXPECT_GT(LoadString(resources_, id, prompt, sizeof prompt), 0) << id;
    }
    registry.DeleteObjects();
}

// The letters a user types in an open menu: within one menu each letter
// leads to one item, so one press carries it out. The pairs left are in the
// crowded menus of the picture windows, where no free letter is in the text
// and a second press of the letter reaches the second item.
void CollectSharedLetters(HMENU menu, std::set<std::string>* shared)
{
    std::map<char, std::string> first;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const std::string item(text);
        const size_t amp = item.find('&');
        if (amp != std::string::npos && amp + 1 < item.size()) {
            const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(item[amp + 1])));
            if (auto [at, added] = first.emplace(letter, item); !added)
                shared->insert(at->second + " / " + item);
        }
        if (HMENU sub = GetSubMenu(menu, i))
            CollectSharedLetters(sub, shared);
    }
}

TEST_F(CommandReachTest, OneLetterLeadsToOneItemOfAMenu)
{
    const std::set<std::string> crowded = {
        "Open Colle&ction... / &Close",
        "Open Colle&ction... / Update from Sour&ce",
        "F&ind Images... / File &Information...",
        "Close A&ll / Save Se&lection As...",
        "Cu&t\tCtrl+X / Fea&ther...",
        "&Paste\tCtrl+V / Cro&p",
    };
    for (int id : {2, 3}) {
        HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(id));
        ASSERT_NE(menu, nullptr) << id;
        std::set<std::string> shared;
        CollectSharedLetters(menu, &shared);
        DestroyMenu(menu);
        for (const std::string& pair : shared)
            EXPECT_EQ(crowded.count(pair), 1u) << "menu " << id << ": " << pair << " share a letter";
    }
}

// One command stands behind one item of the document windows' menu: the
// picture's, the contact sheet's and the page's items share the menu, so an
// id used twice would make an item of one window run another's command (the
// free rotate tool opening the page's text font). Zoom In and Zoom Out are
// the one pair meant to be the same: the picture and the page both zoom.
void CollectItems(HMENU menu, std::multimap<UINT, std::string>* items)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            CollectItems(sub, items);
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        char text[256] = {};
        GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        items->emplace(id, text);
    }
}

TEST_F(CommandReachTest, EachItemOfTheDocumentMenuHasACommandOfItsOwn)
{
    const std::set<UINT> shared = {32824, 32826};
    for (int id : {2, 3}) {
        HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(id));
        ASSERT_NE(menu, nullptr) << id;
        std::multimap<UINT, std::string> items;
        CollectItems(menu, &items);
        DestroyMenu(menu);
        for (auto it = items.begin(); it != items.end(); it = items.upper_bound(it->first)) {
            if (items.count(it->first) < 2 || shared.count(it->first) != 0)
                continue;
            std::string texts;
            for (auto [at, end] = items.equal_range(it->first); at != end; ++at)
                texts += " \"" + at->second + "\"";
            ADD_FAILURE() << "menu " << id << ": command " << it->first << " stands behind" << texts;
        }
    }
}

// While an item is highlighted the status bar says what it does: every item
// of both menus has a prompt, and the items whose own number holds other
// text (a sound name, the sound folder, a file extension) do not show it
// and keep that text.
TEST_F(CommandReachTest, EveryItemOfTheMenusHasAPromptOfItsOwn)
{
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(resources_);
    ReachFrame frame;
    for (int id : {2, 3}) {
        HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(id));
        ASSERT_NE(menu, nullptr) << id;
        std::multimap<UINT, std::string> items;
        CollectItems(menu, &items);
        DestroyMenu(menu);
        for (const auto& [command, text] : items) {
            CString prompt;
            frame.GetMessageString(command, prompt);
            const std::string shown(prompt);
            EXPECT_FALSE(shown.empty()) << "menu " << id << ": \"" << text << "\" (" << command << ") has no prompt";
            char own[256] = {};
            if (LoadString(resources_, command, own, sizeof own) > 0 && std::string(own).find('\n') == std::string::npos) {
                EXPECT_EQ(shown.find(".wav"), std::string::npos) << command << " shows " << shown;
            }
        }
    }
    // The album extension (32878) is read as the first characters of its
    // string: a prompt there would make pages save as ".tur" files.
    for (UINT data : {32874u, 32875u, 32876u, 32877u, 32878u, 32879u}) {
        CString prompt;
        frame.GetMessageString(data, prompt);
        EXPECT_FALSE(std::string(prompt).empty()) << data;
        char own[256] = {};
        if (LoadString(resources_, data, own, sizeof own) > 0) {
            EXPECT_STRNE(static_cast<const char*>(prompt), own) << data;
        }
    }
    // The album extension, when the library holds it, is an extension.
    char album[256] = {};
    if (LoadString(resources_, 32878, album, sizeof album) > 0) {
        EXPECT_EQ(std::string(album).size(), 3u) << album;
    }
    AfxSetResourceHandle(previous);
}

// A command that does nothing in this program is on no menu: an item that
// can be chosen and then nothing happens only puzzles.
TEST_F(CommandReachTest, NoMenuOffersACommandThatDoesNothing)
{
    const std::set<UINT> reachable = Reachable({2, 3});
    for (const auto& [command, why] : kReachedOtherwise) {
        const std::string reason(why);
        if (reason.find("nothing") != std::string::npos) {
            EXPECT_EQ(reachable.count(command), 0u) << command << ": " << reason;
        }
    }
}

// The page tool that moves a frame's picture inside the frame says so.
TEST_F(CommandReachTest, ThePageToolForPanningNamesThePicture)
{
    HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(3));
    ASSERT_NE(menu, nullptr);
    char text[256] = {};
    ASSERT_GT(GetMenuString(menu, 32983, text, sizeof text, MF_BYCOMMAND), 0);
    DestroyMenu(menu);
    EXPECT_STREQ(text, "&Move the Picture");
}

// The resolution chosen for opening picks the size of a Photo CD picture
// (Base/4, or the Photo CD full size chosen) and which copy of a picture
// disk opens; other files keep their own resolution whichever is chosen.
// The items and their prompts say so.
TEST_F(CommandReachTest, TheOpeningResolutionItemsSayWhatTheyChoose)
{
    struct Expected {
        UINT command;
        const char* item;
        const char* prompt;
    };
    const Expected expected[] = {
        {32782, "&Screen Size", "Open Photo CD pictures at Base/4, and picture disks' low-resolution copies"},
        {32783, "&Full Size",
         "Open Photo CD pictures at the Photo CD full size chosen, and picture disks' high-resolution copies"},
    };
    for (int menuId : {2, 3}) {
        HMENU menu = LoadMenu(resources_, MAKEINTRESOURCE(menuId));
        ASSERT_NE(menu, nullptr);
        for (const Expected& e : expected) {
            char text[256] = {};
            ASSERT_GT(GetMenuString(menu, e.command, text, sizeof text, MF_BYCOMMAND), 0) << menuId;
            EXPECT_STREQ(text, e.item) << menuId;
        }
        DestroyMenu(menu);
    }
    for (const Expected& e : expected) {
        char prompt[256] = {};
        ASSERT_GT(LoadString(resources_, e.command, prompt, sizeof prompt), 0);
        EXPECT_STREQ(prompt, e.prompt);
    }
}

TEST_F(CommandReachTest, TheUsualShortcutsAreThere)
{
    constexpr BYTE kCtrl = FVIRTKEY | FCONTROL;
    struct Expected {
        int table;
        UINT command;
        WORD key;
        BYTE flags;
    };
    const Expected expected[] = {
        {2, 57601, 'O', kCtrl}, {2, 57670, VK_F1, FVIRTKEY}, {3, 57601, 'O', kCtrl}, {3, 57603, 'S', kCtrl},
        {3, 57643, 'Z', kCtrl}, {3, 57644, 'Y', kCtrl},      {3, 57607, 'P', kCtrl}, {3, 57670, VK_F1, FVIRTKEY},
    };
    for (const Expected& e : expected) {
        const auto keys = Shortcuts(resources_, e.table);
        bool found = false;
        for (auto [it, end] = keys.equal_range(e.command); it != end; ++it)
            found = found || (it->second.first == e.key && (it->second.second & ~FNOINVERT) == e.flags);
        EXPECT_TRUE(found) << "table " << e.table << " has no key " << e.key << " for " << e.command;
    }
}

} // namespace
