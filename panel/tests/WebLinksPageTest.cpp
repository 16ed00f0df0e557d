// The web links tab's page as the panel makes it: the category list over the
// link form, the links of each category from the resource library, and a
// release on a link handing its address to the browser (a stand-in xdg-open
// on PATH that writes its arguments to a log).
#include "panel/WebLinksPage.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panel/tests/PanelPageTestSupport.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "panel/VellunaRemoteControl.h"
#include "panel/tests/SidePanelTestSupport.h"
#include "platform/framework/BitmapButton.h"
#include "platform/framework/Frame.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"
#include "services/HelpContext.h"

namespace web_links_page_test {

namespace fs = std::filesystem;

class WebLinksPageTest : public panel_page_test::PanelPageTest {
protected:
    WebLinksPage* OpenLinks() { return OpenTab<WebLinksPage>(kWebLinksTab); }
};

TEST_F(WebLinksPageTest, TheTabShowsTheCategoriesAndTheFirstCategorysLinks)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Category(), 13);
    ASSERT_NE(page->CategoryList(), nullptr);
    ASSERT_NE(page->LinkList(), nullptr);
    // Both lists carry the same control id, so the id cannot tell them apart; the page's two
    // accessors do.
    EXPECT_EQ(page->CategoryList()->GetDlgCtrlID(), 1652);
    EXPECT_EQ(page->LinkList()->GetDlgCtrlID(), 1652);
    EXPECT_TRUE(page->CategoryList()->IsWindowVisible());
    EXPECT_TRUE(page->LinkList()->IsWindowVisible());
    EXPECT_EQ(Items(page->CategoryList()),
              (std::vector<std::string>{PanelString(832).c_str(), PanelString(834).c_str(), PanelString(835).c_str()}));
    // Rectangles here are relative to each control's own parent.
    const RECT categories = PlaceInParent(page->CategoryList());
    EXPECT_EQ(categories.left, 24);
    EXPECT_EQ(categories.top, 80);
    EXPECT_EQ(categories.bottom - categories.top, 65);
    const RECT form = PlaceInParent(page->Form());
    EXPECT_EQ(form.left, 0);
    EXPECT_EQ(form.top, 147);
    const RECT links = PlaceInParent(page->LinkList());
    EXPECT_EQ(links.left, 22);
    EXPECT_EQ(links.top, 7);
    EXPECT_EQ(links.bottom - links.top, 172);
    EXPECT_EQ(Items(page->LinkList()),
              (std::vector<std::string>{PanelString(840).c_str(), PanelString(841).c_str(), PanelString(842).c_str()}));
    // Address i belongs to name i: the second link, named by string 841, opens the address in
    // string 846.
    EXPECT_EQ(page->LinkList()->Addresses(),
              (std::vector<std::string>{PanelString(845).c_str(), PanelString(846).c_str(), PanelString(847).c_str()}));
}

TEST_F(WebLinksPageTest, EveryCategoryHasItsLinksTextsAndPictures)
{
    struct Case {
        int32_t category;
        size_t links;
    };
    size_t pictures = 0;
    // Goes beyond the three categories the list offers (13, 14 and 16): 15 and 4 are looked up
    // directly in the table.
    for (const Case& c : {Case{13, 3}, Case{14, 5}, Case{16, 5}, Case{15, 9}, Case{4, 7}}) {
        SCOPED_TRACE(c.category);
        const WebLinkCategory* category = FindWebLinkCategory(c.category);
        ASSERT_NE(category, nullptr);
        // The three sizes must agree, since one index is used for name, address and picture.
        // ASSERT ends the test here, before the loop could read past a shorter one.
        ASSERT_EQ(category->names.size(), c.links);
        ASSERT_EQ(category->addresses.size(), c.links);
        ASSERT_EQ(category->pictures.size(), c.links);
        for (size_t i = 0; i < c.links; ++i) {
            EXPECT_FALSE(PanelString(category->names[i]).IsEmpty()) << category->names[i];
            // Searching backwards from position 0 can match only at the start, so a result of 0
            // means the address begins with this prefix.
            EXPECT_EQ(std::string(PanelString(category->addresses[i]).c_str()).rfind("https://", 0), 0u)
                << category->addresses[i];
            HBITMAP picture = AfxLoadResourceBitmap(category->pictures[i]);
            EXPECT_NE(picture, nullptr) << category->pictures[i];
            if (picture != nullptr)
                DeleteObject(picture);
        }
        pictures += c.links;
    }
    // 3 + 5 + 5 + 9 + 7 links, with one picture for each.
    EXPECT_EQ(pictures, 29u);
    // An unknown category gives null, not a default one.
    EXPECT_EQ(FindWebLinkCategory(0), nullptr);
}

TEST_F(WebLinksPageTest, TheFormShowsItsArtBelowTheLinks)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Form(), nullptr);
    HBITMAP art = AfxLoadResourceBitmap(MAKEINTRESOURCE(kWebLinksDeepArt));
    ASSERT_NE(art, nullptr);
    HDC screen = GetDC(nullptr);
    // The art loaded above is the one for deep screens, so the comparison needs at least 16 bits
    // per pixel.
    ASSERT_GE(GetDeviceCaps(screen, BITSPIXEL), 16);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, art);
    HDC shown = GetDC(page->Form()->m_hWnd);
    // Below the link list and left of the panel's edge.
    int differences = 0;
    // The same x and y are used for art and form, so the art must start at the form's top left
    // corner. Differences are counted over the whole strip instead of stopping at the first.
    for (int y = kLinkListRect.bottom + 4; y < 240; ++y)
        for (int x = 0; x < 150; ++x)
            differences += GetPixel(memory, x, y) != GetPixel(shown, x, y) ? 1 : 0;
    EXPECT_EQ(differences, 0);
    ReleaseDC(page->Form()->m_hWnd, shown);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(art);
}

TEST_F(WebLinksPageTest, CategoryItemsChooseTheirCategoriesAndRefillTheLinks)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    struct Case {
        int item;
        int32_t category;
        int links;
        UINT firstName;
        UINT firstAddress;
    };
    // The item's position is not its category: item 2 leads to category 16. The last case returns
    // to item 0, so refilling is also tested from a longer list to a shorter one, 5 links to 3.
    for (const Case& c : {Case{1, 14, 5, 102, 107}, Case{2, 16, 5, 112, 117}, Case{0, 13, 3, 840, 845}}) {
        SCOPED_TRACE(c.item);
        ClickItem(page->CategoryList(), c.item);
        EXPECT_EQ(page->Category(), c.category);
        ASSERT_EQ(page->LinkList()->GetCount(), c.links);
        EXPECT_EQ(Items(page->LinkList())[0], PanelString(c.firstName).c_str());
        EXPECT_EQ(page->LinkList()->AddressAt(0), PanelString(c.firstAddress).c_str());
        // Every address of the resource library is one the browser may get.
        for (const std::string& address : page->LinkList()->Addresses())
            EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    }
}

TEST_F(WebLinksPageTest, AReleaseOnAnUnselectedCategoryChangesNothing)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    CRemoteInternetListBox* list = page->CategoryList();
    ASSERT_EQ(list->GetCurSel(), 0);
    // One and a half item heights down is the middle of the second entry: with a height of 16, y =
    // 24 lies between 16 and 31.
    const int height = list->ItemHeight();
    // The button goes up over the second entry without having gone down there.
    list->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, height + height / 2));
    ui_.PumpUntilIdle();
    // The first entry is still the selected one, so a release over another entry must neither
    // change the category nor refill the links.
    EXPECT_EQ(page->Category(), 13);
    EXPECT_EQ(page->LinkList()->GetCount(), 3);
}

TEST_F(WebLinksPageTest, AReleaseOnALinkOpensItsAddressAndNoSelectionOpensNothing)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    // A freshly filled link list has nothing selected, which is the case Run is given next.
    ASSERT_EQ(page->LinkList()->GetCurSel(), -1);
    page->Run();
    // An address is opened by a separate program, so a wrong launch would show up late; the pause
    // gives it time to write its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(log_));

    ClickItem(page->LinkList(), 1);
    EXPECT_EQ(WaitForLog(), std::vector<std::string>{PanelString(846).c_str()});
    EXPECT_TRUE(app_->boxes.empty());
}

TEST_F(WebLinksPageTest, AnotherTabHidesTheListsAndTheCategoryIsKept)
{
    WebLinksPage* page = OpenLinks();
    ASSERT_NE(page, nullptr);
    ClickItem(page->CategoryList(), 2);
    ASSERT_EQ(page->Category(), 16);
    GlobalArray& help = GetHelpContextStack();
    // The stack is shared by the program, so the test compares depths relative to this one and
    // assumes no fixed number of entries.
    const int helpDepth = help.GetCount();
    ASSERT_GT(helpDepth, 0);
    uint32_t top = 0;
    // Index 0 reads the newest entry, the one the open page has put there.
    help.PeekValue(&top, 0);
    EXPECT_EQ(top, 1657u);
    panel_->SelectPage(kAcquireTab);
    ui_.PumpUntilIdle();
    // The page's help context goes with it.
    EXPECT_EQ(help.GetCount(), helpDepth - 1);
    EXPECT_EQ(page->CategoryList(), nullptr); // the shared list went back to the panel
    EXPECT_FALSE(page->Form()->IsWindowVisible());
    panel_->SelectPage(kWebLinksTab);
    ui_.PumpUntilIdle();
    // The choice outlives hiding: category 16 comes back, not the initial 13.
    EXPECT_EQ(page->Category(), 16);
    // Still the category from before the click; reopening the tab does not count as a new choice,
    // which would have made this 16.
    EXPECT_EQ(page->PreviousCategory(), 13);
    ASSERT_NE(page->CategoryList(), nullptr);
    // The list was given up and taken again, so its selection has to be restored from the kept
    // category: 16 is item 2.
    EXPECT_EQ(page->CategoryList()->GetCurSel(), 2);
    EXPECT_EQ(page->LinkList()->GetCount(), 5);
    EXPECT_TRUE(page->Form()->IsWindowVisible());
}

} // namespace web_links_page_test
