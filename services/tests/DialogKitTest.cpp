// The dialog kit's kit-wide state: the modeless-dialog list, the start that
// clears it, and the shared drawing objects released at shut-down.
#include "services/DialogKit.h"

#include <gtest/gtest.h>

#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiRegion.h"
#include "platform/win/gdi/GdiText.h"
#include "platform/win/Locale.h"

namespace {

HWND Window(intptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(DialogKit, ModelessListHoldsTwentyAndStartClearsIt)
{
    InitDialogKit(nullptr, "Velluna");
    for (int i = 1; i <= kModelessDialogListSize; ++i)
        ASSERT_TRUE(AddModelessDialog(Window(i))) << i;
    EXPECT_FALSE(AddModelessDialog(Window(21)));
    EXPECT_EQ(CountModelessDialogs(), 20);

    // The same window twice: one removal clears only the first entry, and
    // the freed entry is the next one taken.
    ASSERT_TRUE(RemoveModelessDialog(Window(3)));
    ASSERT_TRUE(AddModelessDialog(Window(5)));
    EXPECT_TRUE(RemoveModelessDialog(Window(5)));
    EXPECT_TRUE(RemoveModelessDialog(Window(5)));
    EXPECT_FALSE(RemoveModelessDialog(Window(5)));
    EXPECT_FALSE(RemoveModelessDialog(nullptr));
    EXPECT_EQ(CountModelessDialogs(), 18);

    InitDialogKit(nullptr, "Velluna");
    EXPECT_EQ(CountModelessDialogs(), 0);
}

TEST(DialogKit, ShutdownDeletesTheSharedObjectsThatExist)
{
    InitDialogKit(nullptr, "Velluna");
    ShutdownDialogKit(); // nothing made yet: nothing happens

    HRGN region = CreateRectRgn(0, 0, 10, 10);
    HFONT font = CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");
    ASSERT_NE(region, nullptr);
    ASSERT_NE(font, nullptr);
    SetSharedThumbRegion(region);
    SetFixedPitchItemFont(font);
    ShutdownDialogKit();
    EXPECT_EQ(GetSharedThumbRegion(), nullptr);
    EXPECT_EQ(GetFixedPitchItemFont(), nullptr);
    EXPECT_EQ(GetObjectType(region), 0u);
    EXPECT_EQ(GetObjectType(font), 0u);
}

TEST(DialogKit, SeparatorsComeFromTheUsersLocaleAtStart)
{
    struct Case {
        const char* locale;
        char decimal, thousands, list;
    };
    for (const Case& c : {Case{"en-US", '.', ',', ','}, Case{"de-DE", ',', '.', ';'}}) {
        vl::platform::SetLocaleOverride(0x0400, vl::platform::LocaleItemsFor(c.locale));
        InitDialogKit(nullptr, "Velluna");
        EXPECT_EQ(GetDecimalSeparator(), c.decimal) << c.locale;
        EXPECT_EQ(GetThousandsSeparator(), c.thousands) << c.locale;
        EXPECT_EQ(GetListSeparator(), c.list) << c.locale;
    }
    vl::platform::ClearLocaleOverride();
}

} // namespace
