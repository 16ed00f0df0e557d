// Items bound to the controls of a kit dialog: binding, values in both
// directions, units, lookup rules, geometry and fonts, and the "UI Error"
// box. Each test shows template 300 modelessly and binds in its init hook.
#include "services/DialogItems.h"

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Input.h"
#include "platform/win/Memory.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/Units.h"
#include "services/tests/DialogKitFixture.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the bound items of a dialog from both sides: what the item calls answer, and what the
// window control itself shows or holds. A test opens a dialog, usually binding items in the
// callback given to OpenShown, and then uses the returned reference to set values, units, limits
// or geometry. It reads the result back through the item and through plain Win32 calls, so that a
// mismatch between the two shows up. Some tests also change state shared by the whole kit, such as
// the base unit or the fixed font, and set it before they rely on it.
class DialogItemsTest : public DialogKitTest {
protected:
    // The width must match what the item stores. Check boxes, edit integers and static integers
    // are read with this 32-bit form; scroll bars, radio groups and combo boxes use the 16-bit
    // form below.
    int32_t IntValue(WindowRef ref, int16_t id) { return Value<int32_t>(ref, id); }
    int16_t ShortValue(WindowRef ref, int16_t id) { return Value<int16_t>(ref, id); }
    // The control's rectangle in the dialog's client coordinates.
    RECT ControlClientRect(WindowRef ref, int id)
    {
        // GetWindowRect answers in screen coordinates and ScreenToClient converts one point at a
        // time, so both corners are converted separately. Right and bottom stay exclusive, which
        // lets callers take width and height as plain differences.
        RECT r{};
        GetWindowRect(Control(ref, id), &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(GetDialogWindow(ref), &corners[0]);
        ScreenToClient(GetDialogWindow(ref), &corners[1]);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
};

TEST_F(DialogItemsTest, EditIntegersClampWhenSetAndKeepWhatIsTyped)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        // The range is 10 to 200 and the first value 50. Divisor 1 and no units mean that the text
        // is the stored number itself, so the clamping below can be read straight from the
        // control.
        BindEditInteger(r, kEditNumber, 10, 200, 50, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    });
    EXPECT_EQ(ControlText(ref, kEditNumber), "50");

    struct Case {
        int32_t set;
        const char* shown;
    };
    // One value above the range, one below and one inside: 500 becomes 200, -5 becomes 10 and 150
    // passes unchanged.
    for (const Case& c : {Case{500, "200"}, Case{-5, "10"}, Case{150, "150"}}) {
        SetDialogItemValue(ref, kEditNumber, &c.set);
        EXPECT_EQ(ControlText(ref, kEditNumber), c.shown) << c.set;
        EXPECT_EQ(IntValue(ref, kEditNumber), std::stoi(c.shown));
    }

    // Text that is no number reads -32768 and is kept, unclamped, until the
    // next set.
    SetControlText(ref, kEditNumber, "abc");
    EXPECT_EQ(IntValue(ref, kEditNumber), kNotADialogNumber);
    // The item is looked up to see the stored field itself, since the value call reads the
    // control's text again.
    auto* item = reinterpret_cast<EditIntegerItem*>(FindDialogItem(ref, kEditNumber));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->value, kNotADialogNumber);
    SetControlText(ref, kEditNumber, "7000");
    EXPECT_EQ(IntValue(ref, kEditNumber), 7000); // read as typed, outside the range
    const int32_t back = 120;
    SetDialogItemValue(ref, kEditNumber, &back);
    // A set replaces the 7000 that was read outside the range; 120 lies within 10 to 200 and is
    // stored as it is.
    EXPECT_EQ(item->value, 120);
}

TEST_F(DialogItemsTest, EditIntegersShowTheirUnits)
{
    // 144 pixels kept with divisor 100, shown in inches at 72 dpi.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindEditInteger(r, kEditNumber, 0, 10000, 144, 100, 0, kUnitPixels, kUnitInches, nullptr, 0);
        BindStaticInteger(r, kEmptyStatic, 144, 100, 0, kUnitPixels, kUnitInches, nullptr);
    });
    EXPECT_EQ(ControlText(ref, kEditNumber), "2.00");
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "2.00");
    EXPECT_EQ(IntValue(ref, kEditNumber), 144);

    SetDialogItemUnit(ref, kEditNumber, kUnitCentimetres);
    SetDialogItemUnit(ref, kEmptyStatic, kUnitCentimetres);
    // 144 pixels at 72 dpi are 2 inches, that is 5.08 cm, and centimetres are shown with one
    // decimal here.
    EXPECT_EQ(ControlText(ref, kEditNumber), "5.1");
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "5.1");
    // While the text is the one shown for the value, the value stays exact;
    // a text typed anew is what it says: 5.10 cm at 72 dpi are 145 pixels.
    EXPECT_EQ(IntValue(ref, kEditNumber), 144);
    SetControlText(ref, kEditNumber, "5.10");
    EXPECT_EQ(IntValue(ref, kEditNumber), 145);
    // The stored value is 145 by now, which also shows as 5.1, so typing the short text again does
    // not bring the earlier 144 back.
    SetControlText(ref, kEditNumber, "5.1");
    EXPECT_EQ(IntValue(ref, kEditNumber), 145);
    const int32_t exact = 144;
    // Puts 144 back before the resolution changes. With 145 left in the item, the edit would show
    // 2.6 instead of 2.5 at the new resolution.
    SetDialogItemValue(ref, kEditNumber, &exact);
    // The resolution is given in thousandths of a dpi. At 144 dpi the 144 pixels are one inch, or
    // 2.54 cm, shown as 2.5.
    SetDialogItemResolution(ref, kEmptyStatic, 144000);
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "2.5");
    SetDialogItemResolution(ref, kEditNumber, 144000);
    EXPECT_EQ(ControlText(ref, kEditNumber), "2.5"); // 144 pixels
    // Stored and shown unit are now both pixels, so the resolution no longer plays a part and the
    // plain 144 appears.
    SetDialogItemUnit(ref, kEmptyStatic, kUnitPixels);
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "144");

    // The static's value is stored as given.
    const int32_t wide = 288;
    SetDialogItemValue(ref, kEmptyStatic, &wide);
    EXPECT_EQ(IntValue(ref, kEmptyStatic), 288);
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "288");
}

TEST_F(DialogItemsTest, TheKitsOwnTextLeavesAnEditIntegersValueExact)
{
    // 640 pixels at 72 dpi show as 8.89 inches and 22.6 cm; read back from
    // the centimetres they would be 641 pixels.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindEditInteger(r, kEditNumber, 0, 20000, 640, 100, 0, kUnitPixels, kUnitInches, nullptr, 0);
    });
    const auto* item = reinterpret_cast<const EditIntegerItem*>(FindDialogItem(ref, kEditNumber));
    ASSERT_NE(item, nullptr);
    SetDialogItemUnit(ref, kEditNumber, kUnitCentimetres);
    EXPECT_EQ(ControlText(ref, kEditNumber), "22.6");
    // The field is checked directly, because asking for the value would read the control and so
    // test a second path at the same time.
    EXPECT_EQ(item->value, 640);
    // The new text must be computed from the stored 640. Computed from the shown 22.6 cm it would
    // be 641.
    SetDialogItemUnit(ref, kEditNumber, kUnitPixels);
    EXPECT_EQ(ControlText(ref, kEditNumber), "640");
}

TEST_F(DialogItemsTest, ReadingAnUntouchedFieldLeavesItsValueExact)
{
    // The value is read when the field loses the focus and when OK checks
    // the ranges; the text shown in another unit must not replace it, or a
    // switch of units alone changes the size.
    struct Case {
        // The exact size that has to survive being shown in a coarser unit and read back.
        int32_t pixels;
        int16_t unit;
        const char* shown;
    };
    // The first two sizes tell the difference: 5.1 cm converts to 145 pixels and 22.6 cm to 641,
    // so they pass only if the stored value is kept. For 97 pixels, 1.35 inches convert to 97.2
    // and round to the same number either way.
    for (const Case& c : {Case{144, kUnitCentimetres, "5.1"}, Case{640, kUnitCentimetres, "22.6"},
                          Case{97, kUnitInches, "1.35"}}) {
        const WindowRef ref = OpenShown(300, [&c](WindowRef r) {
            BindEditInteger(r, kEditNumber, 0, 20000, c.pixels, 100, 0, kUnitPixels, c.unit, nullptr, 0);
        });
        EXPECT_EQ(ControlText(ref, kEditNumber), c.shown);
        EXPECT_EQ(IntValue(ref, kEditNumber), c.pixels) << c.shown;
        // Switching back to pixels after the read shows whether the read altered the stored value,
        // as any change would now be visible in the text.
        SetDialogItemUnit(ref, kEditNumber, kUnitPixels);
        EXPECT_EQ(ControlText(ref, kEditNumber), std::to_string(c.pixels));
        CloseDialogRecord(ref);
    }
}

TEST_F(DialogItemsTest, ALimitTypedAsTheFieldShowsItReadsAsThatLimit)
{
    // A limit shown in another unit is rounded to the shown decimals; typed
    // back as shown (the range message names it so) it must read as the
    // limit itself, not as a value just past it. Other texts read as typed.
    struct Case {
        // Both limits are in the storage unit, multiplied by the divisor only where the storage
        // unit is pixels per inch: there 2400000 with divisor 1000 stands for 2400 dpi.
        int32_t minimum, maximum;
        int16_t divisor, storage, display;
        const char* typed;
        int32_t read;
    };
    // A text becomes the limit only if it is the limit as shown and its conversion falls outside
    // the range. 944.9 per cm converts to 2400046, past the maximum, and reads 2400000; 433.5 cm
    // converts to 12288 and reads 12287; 1.1 cm converts to 31 and reads 32. 25.2 per cm gives
    // 64008, which is inside the range and stays. 944.95 and 433.6 are not the shown limits, so
    // they read as 2400173 and 12291 although they are too large.
    const Case cases[] = {
        // 64 to 2400 dpi in thousandths, shown per centimetre: 25.2 to 944.9.
        {64000, 2400000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, "944.9", 2400000},
        {64000, 2400000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, "944.90", 2400000},
        {64000, 2400000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, "944.95", 2400173},
        {64000, 2400000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, "25.2", 64008},
        {64000, 2400000, 1000, kUnitPixelsPerInch, kUnitPixelsPerCentimetre, "300", 762000},
        // 32 to 12287 pixels at 72 dpi, shown in centimetres: 1.1 to 433.5.
        {32, 12287, 100, kUnitPixels, kUnitCentimetres, "433.5", 12287},
        {32, 12287, 100, kUnitPixels, kUnitCentimetres, "1.1", 32},
        {32, 12287, 100, kUnitPixels, kUnitCentimetres, "1.0", 28},
        {32, 12287, 100, kUnitPixels, kUnitCentimetres, "433.6", 12291},
        {32, 12287, 100, kUnitPixels, kUnitCentimetres, "abc", kNotADialogNumber},
        // Shown in points: 32.0 to 12287.0, exact.
        {32, 12287, 100, kUnitPixels, kUnitPoints, "12287", 12287},
        {32, 12287, 100, kUnitPixels, kUnitPoints, "12288", 12288},
    };
    for (const Case& c : cases) {
        const WindowRef ref = OpenShown(300, [&c](WindowRef r) {
            // Starting halfway, for example at 1200000 or 6143, keeps the typed text different
            // from the one the field shows at first, so the read really has to convert it.
            BindEditInteger(r, kEditNumber, c.minimum, c.maximum, c.maximum / 2, c.divisor, 0, c.storage,
                            c.display, nullptr, 0);
        });
        SetControlText(ref, kEditNumber, c.typed);
        EXPECT_EQ(IntValue(ref, kEditNumber), c.read) << c.typed;
        CloseDialogRecord(ref);
    }
}

TEST_F(DialogItemsTest, ASpinControlTakesTheEditIntegersRange)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        // The last argument names the spin control that belongs to the edit; the other edit
        // integers here pass 0 and have none.
        BindEditInteger(r, kEditNumber, 10, 200, 50, 1, 0, kUnitNone, kUnitNone, nullptr, kSpin);
    });
    // The answer packs two signed 16-bit numbers, the maximum in the low word and the minimum in
    // the high word. LOWORD and HIWORD are unsigned, hence the casts to SHORT.
    LRESULT range = SendMessage(Control(ref, kSpin), UDM_GETRANGE, 0, 0);
    EXPECT_EQ(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(range))), 200);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(range))), 10);

    const int32_t low = 20;
    const int32_t high = 90;
    // Limits changed after binding must reach the spin control as well as the item, so the range
    // is asked for again below.
    SetDialogItemMinimum(ref, kEditNumber, &low);
    SetDialogItemMaximum(ref, kEditNumber, &high);
    range = SendMessage(Control(ref, kSpin), UDM_GETRANGE, 0, 0);
    EXPECT_EQ(static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(range))), 90);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(range))), 20);
    const int32_t big = 500;
    SetDialogItemValue(ref, kEditNumber, &big);
    // The clamp uses the new maximum of 90 and no longer the 200 given when binding.
    EXPECT_EQ(ControlText(ref, kEditNumber), "90");
}

TEST_F(DialogItemsTest, ARadioGroupAnswersForEachOfItsIds)
{
    // The group covers the ids 100 to 104 and starts with button 102 checked. Its value is the id
    // of the checked button, not an index.
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindRadioGroup(r, 0, 100, 104, 102, nullptr); });
    HWND dialog = GetDialogWindow(ref);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 102), BST_CHECKED);
    const DialogItem* group = FindDialogItem(ref, 100);
    ASSERT_NE(group, nullptr);
    // One item stands for five buttons, so it has no single control id and no rectangle of its
    // own. Lookup has to go by the range of ids instead.
    EXPECT_EQ(group->controlId, -1);
    EXPECT_TRUE(group->rect.IsEmpty());
    for (int16_t id = 100; id <= 104; ++id) {
        EXPECT_EQ(FindDialogItem(ref, id), group) << id;
        EXPECT_EQ(ShortValue(ref, id), 102) << id;
    }
    // The ids just outside both ends must miss, which fixes the range as inclusive and no wider.
    EXPECT_EQ(FindDialogItem(ref, 99), nullptr);
    EXPECT_EQ(FindDialogItem(ref, 105), nullptr);

    const int16_t last = 104;
    // Any id of the group can address it: the call names 101, but the value 104 decides which
    // button is checked.
    SetDialogItemValue(ref, 101, &last);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 102), BST_UNCHECKED);
    EXPECT_EQ(ShortValue(ref, 100), 104);
    // For a radio group the minimum and maximum fields hold the first and last id, which makes
    // them part of the lookup. Asking through 103 reaches the same fields.
    EXPECT_EQ(*GetDialogItemMinimumField(ref, 103), 100);
    EXPECT_EQ(*GetDialogItemMaximumField(ref, 103), 104);
}

TEST_F(DialogItemsTest, StaticTextsKeepTheirOwnTextAndShowNewOnes)
{
    // Longer than either form keeps: the normal binding cuts it at 254 characters, the quiet one
    // at 127.
    const std::string longText(300, 'x');
    const WindowRef ref = OpenShown(300, [&longText](WindowRef r) {
        // With a null text the item takes over the text the control already has from the template.
        BindStaticText(r, kTemplateStatic, nullptr, 0, 0);
        BindStaticText(r, kEmptyStatic, longText.c_str(), kStaticTextRepaint, 0);
        BindStaticTextQuiet(r, kThirdStatic, longText.c_str(), 0, 0);
    });
    const auto* own = reinterpret_cast<const StaticTextItem*>(FindDialogItem(ref, kTemplateStatic));
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own->text, "Template text");
    EXPECT_EQ(ControlText(ref, kTemplateStatic), "Template text");

    const auto* cut = reinterpret_cast<const StaticTextItem*>(FindDialogItem(ref, kEmptyStatic));
    EXPECT_EQ(std::strlen(cut->text), 254u);
    EXPECT_EQ(ControlText(ref, kEmptyStatic), std::string(254, 'x'));
    const auto* quiet = reinterpret_cast<const StaticTextItem*>(FindDialogItem(ref, kThirdStatic));
    EXPECT_EQ(std::strlen(quiet->text), 127u);
    EXPECT_EQ(ControlText(ref, kThirdStatic), ""); // the quiet form leaves the control alone

    // A new text goes to the control only; a repainting static shows again.
    SetDialogItemValue(ref, kEmptyStatic, "Ready");
    EXPECT_EQ(ControlText(ref, kEmptyStatic), "Ready");
    // The item still holds the 254 characters from binding, so its text field must not be taken
    // for what the control shows after a set.
    EXPECT_EQ(std::strlen(cut->text), 254u);
    EXPECT_TRUE(IsWindowVisible(Control(ref, kEmptyStatic)));
    EXPECT_EQ(GetDialogItemValue(ref, kEmptyStatic), nullptr); // static texts hold no value
}

TEST_F(DialogItemsTest, TheFirstBindingOfAnIdWins)
{
    // Three kinds are bound to one id. All of them are stored, and lookup stops at the first match
    // in the order of binding.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindCheckBox(r, kCheck, 1, nullptr);
        BindPushButton(r, kCheck, nullptr);
        BindEditText(r, kCheck, "second", nullptr);
    });
    const DialogItem* item = FindDialogItem(ref, kCheck);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, kItemCheckBox);
    EXPECT_EQ(IntValue(ref, kCheck), 1);
    // Removing it uncovers the next binding.
    RemoveDialogItem(ref, kCheck);
    EXPECT_EQ(FindDialogItem(ref, kCheck)->kind, kItemPushButton);
    RemoveDialogItem(ref, kCheck);
    EXPECT_EQ(FindDialogItem(ref, kCheck)->kind, kItemEditText);
    RemoveDialogItem(ref, kCheck);
    EXPECT_EQ(FindDialogItem(ref, kCheck), nullptr);
    // Each removal gives back the room of its item, so the length returns to zero once the last
    // binding is gone.
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, 0);
}

TEST_F(DialogItemsTest, RemovingAnItemKeepsTheOthersInOrder)
{
    // The item to be removed sits between two others, so the one after it has to survive the
    // closing of the gap.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindCheckBox(r, kCheck, 1, nullptr);
        BindScrollBar(r, kScroll, 0, 100, 40, 1, 10, nullptr);
        BindEditText(r, kEditWords, "kept", nullptr);
    });
    const int32_t length = GetDialogRecord(ref)->itemsLength;
    RemoveDialogItem(ref, kScroll);
    // The table shrinks by exactly the extent of the removed kind. Items differ in size, so the
    // length is not a count of items.
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, length - DialogItemExtent(kItemScrollBar));
    EXPECT_EQ(FindDialogItem(ref, kScroll), nullptr);
    EXPECT_EQ(IntValue(ref, kCheck), 1);
    EXPECT_STREQ(static_cast<const char*>(GetDialogItemValue(ref, kEditWords)), "kept");
    RemoveDialogItem(ref, kScroll); // unbound: nothing
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, length - DialogItemExtent(kItemScrollBar));
}

TEST_F(DialogItemsTest, ValuesOfEachKindGoBothWays)
{
    // Static storage lets the callback below use the array without capturing it.
    static const char* const texts[] = {"Low", "Medium", "High"};
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindCheckBox(r, kCheck, 0, nullptr);
        BindScrollBar(r, kScroll, -10, 90, 40, 1, 10, nullptr);
        BindEditText(r, kEditWords, "start", nullptr);
        BindComboBoxTexts(r, kCombo, 3, texts, 1, nullptr);
        BindIconItem(r, kPicture, 77);
    });
    HWND dialog = GetDialogWindow(ref);

    // The value is passed by address, and the type behind the pointer depends on the kind: 32 bits
    // for the check box here, 16 bits for the scroll bar and the combo box, and the characters
    // themselves for the edit text.
    const int32_t checked = 1;
    SetDialogItemValue(ref, kCheck, &checked);
    EXPECT_EQ(IsDlgButtonChecked(dialog, kCheck), BST_CHECKED);
    EXPECT_EQ(IntValue(ref, kCheck), 1);

    int minimum = 0;
    int maximum = 0;
    // SB_CTL is needed because the handle is a scroll bar control itself and not a window with
    // scroll bars of its own.
    GetScrollRange(Control(ref, kScroll), SB_CTL, &minimum, &maximum);
    EXPECT_EQ(minimum, -10);
    EXPECT_EQ(maximum, 90);
    EXPECT_EQ(GetScrollPos(Control(ref, kScroll), SB_CTL), 40);
    const int16_t position = 75;
    SetDialogItemValue(ref, kScroll, &position);
    EXPECT_EQ(GetScrollPos(Control(ref, kScroll), SB_CTL), 75);
    EXPECT_EQ(ShortValue(ref, kScroll), 75);
    // Only the maximum changes. The control must follow it at once while the minimum stays at -10.
    const int16_t wider = 120;
    SetDialogItemMaximum(ref, kScroll, &wider);
    GetScrollRange(Control(ref, kScroll), SB_CTL, &minimum, &maximum);
    EXPECT_EQ(maximum, 120);
    EXPECT_EQ(*GetDialogItemMaximumField(ref, kScroll), 120);
    EXPECT_EQ(*GetDialogItemMinimumField(ref, kScroll), -10);

    // Edit texts are read again from the control, at most 78 characters.
    EXPECT_EQ(ControlText(ref, kEditWords), "start");
    SetDialogItemValue(ref, kEditWords, "changed");
    EXPECT_EQ(ControlText(ref, kEditWords), "changed");
    SetControlText(ref, kEditWords, std::string(100, 'y').c_str());
    EXPECT_EQ(std::string(static_cast<const char*>(GetDialogItemValue(ref, kEditWords))), std::string(78, 'y'));

    // A combo box is valued by the zero-based index of its selection: 1 is the second text,
    // Medium.
    EXPECT_EQ(SendMessage(Control(ref, kCombo), CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(ShortValue(ref, kCombo), 1);
    const int16_t high = 2;
    SetDialogItemValue(ref, kCombo, &high);
    EXPECT_EQ(SendMessage(Control(ref, kCombo), CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(ShortValue(ref, kCombo), 2);

    EXPECT_EQ(GetDialogItemValue(ref, kPicture), nullptr);
    // An icon item has no value; its number 77 is kept in the callback field as a word, so that
    // field must not be called as a function for this kind.
    EXPECT_EQ(FindDialogItem(ref, kPicture)->callback.word, 77);
    // A check box has no range, so there is no field to point to. Callers must test for null
    // before reading a limit.
    EXPECT_EQ(GetDialogItemMinimumField(ref, kCheck), nullptr);
    // Unbound ids and null values: nothing.
    EXPECT_EQ(GetDialogItemValue(ref, 999), nullptr);
    SetDialogItemValue(ref, kCheck, nullptr);
    // The value pointer is valid here, so the unbound id alone makes this call do nothing.
    SetDialogItemValue(ref, 999, &checked);
}

TEST_F(DialogItemsTest, ComboBoxesFillFromStringsNumbersAndTexts)
{
    static const int16_t numbers[] = {-3, 0, 250};
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        // Base id 3100, strings 3102 to 3104, selection 2. Both ends are included, which gives
        // three entries with 3104 selected.
        BindComboBoxStringRange(r, kCombo, 3100, 3102, 3104, 2, nullptr, 0);
    });
    HWND combo = Control(ref, kCombo);
    auto entries = [combo] {
        std::vector<std::string> out;
        const auto count = SendMessage(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // CB_GETLBTEXT is not told the size of the buffer, so the entries used in this test
            // must stay shorter than 100 characters.
            char text[100] = "";
            SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{String(3102), String(3103), String(3104)}));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);
    const auto* item = reinterpret_cast<const ComboBoxItem*>(FindDialogItem(ref, kCombo));
    EXPECT_EQ(item->baseId, 3100);
    EXPECT_EQ(item->firstId, 3102);
    // This is the index of the last entry, one less than the count: 3104 - 3102 = 2.
    EXPECT_EQ(item->lastIndex, 2);

    static const char* const texts[] = {"A", "B"};
    // A refill replaces the entries and the selection of the bound item and answers nonzero on
    // success. On an id that is not bound to a combo box it answers 0.
    EXPECT_NE(RefillComboBoxTexts(ref, kCombo, 2, texts, 1, nullptr), 0);
    EXPECT_EQ(entries(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(ShortValue(ref, kCombo), 1);
    item = reinterpret_cast<const ComboBoxItem*>(FindDialogItem(ref, kCombo));
    // Entries given as texts have no string ids, so the first id is cleared and does not keep the
    // 3102 of the earlier range.
    EXPECT_EQ(item->firstId, 0);
    EXPECT_EQ(item->lastIndex, 1);

    static const uint16_t ids[] = {3121, 3122};
    RefillComboBoxStringIds(ref, kCombo, 2, ids, 0, nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{String(3121), String(3122)}));

    RemoveDialogItem(ref, kCombo);
    // Empties the list by hand, so that the entries compared next come from the new binding alone.
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    BindComboBoxNumbers(ref, kCombo, 3, numbers, 0, nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"-3", "0", "250"}));
}

TEST_F(DialogItemsTest, CallsOnIdsThatAreNotBoundChangeNothing)
{
    int boxes = 0;
    // Counts every message box that comes up. The count must stay zero, since a missing item is
    // passed over in silence; only an item of the wrong kind makes RebindScrollBar report an
    // error.
    ui_.SetResponder([&boxes](HWND) {
        ++boxes;
        return false;
    });
    static const char* const texts[] = {"A"};
    static const uint16_t ids[] = {3102};
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindCheckBox(r, kCheck, 1, nullptr); });
    const int32_t length = GetDialogRecord(ref)->itemsLength;
    SetDialogItemUnit(ref, kEditNumber, kUnitInches);
    SetDialogItemResolution(ref, kEditNumber, 300000);
    EXPECT_EQ(RebindScrollBar(ref, kScroll, 0, 10, 5, 1, 2, nullptr), 0);
    EXPECT_EQ(RefillComboBoxTexts(ref, kCombo, 1, texts, 0, nullptr), 0);
    EXPECT_EQ(RefillComboBoxStringIds(ref, kCombo, 1, ids, 0, nullptr), 0);
    // A refill of another kind leaves it alone too.
    EXPECT_EQ(RefillComboBoxTexts(ref, kCheck, 1, texts, 0, nullptr), 0);
    // The refill was refused because the id belongs to a check box, and the state of that box is
    // untouched.
    EXPECT_EQ(IntValue(ref, kCheck), 1);
    // The template does contain this control, but no item is bound to it. The calls go by the
    // binding, so the control stays as it is and they answer 0.
    EXPECT_EQ(EnableDialogItem(ref, kScroll, 0), 0);
    EXPECT_EQ(ShowDialogItem(ref, kScroll, 0), 0);
    EXPECT_EQ(MoveDialogItem(ref, kScroll, ShortRect(0, 0, 5, 5)), 0);
    ShortRect rect;
    EXPECT_EQ(GetDialogItemRect(ref, kScroll, &rect), 0);
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, length);
    EXPECT_TRUE(IsWindowVisible(Control(ref, kScroll)));
    EXPECT_EQ(boxes, 0);
}

TEST_F(DialogItemsTest, EditTextsKeepAtMost127Characters)
{
    const std::string longText(200, 'q');
    const WindowRef ref = OpenShown(300, [&longText](WindowRef r) {
        BindEditText(r, kEditWords, longText.c_str(), nullptr);
        BindEditText(r, kEditNumber, nullptr, nullptr);
    });
    const auto* item = reinterpret_cast<const EditTextItem*>(FindDialogItem(ref, kEditWords));
    ASSERT_NE(item, nullptr);
    // Binding keeps up to 127 characters in the item and the control, while reading the value back
    // from the control gives at most 78.
    EXPECT_EQ(std::string(item->text), std::string(127, 'q'));
    EXPECT_EQ(ControlText(ref, kEditWords), std::string(127, 'q'));
    EXPECT_EQ(ControlText(ref, kEditNumber), "");
}

TEST_F(DialogItemsTest, ItemWordsFollowTheCallbackAndStayInsideTheTable)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindCheckBox(r, kCheck, 0, nullptr);
        BindEditInteger(r, kEditNumber, 10, 200, 50, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    });
    // A check box keeps its state in the second word.
    SetDialogItemWords(ref, kCheck, 9, 1);
    EXPECT_EQ(IntValue(ref, kCheck), 1);
    // The plain slot index is accepted in place of a full reference. The negative words check that
    // the sign survives storing.
    SetDialogItemWords(WindowRefIndex(ref), kCheck, -2, -1);
    int16_t first = 0;
    int16_t second = 0;
    GetDialogItemWords(ref, kCheck, &first, &second);
    EXPECT_EQ(first, -2);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(IntValue(ref, kCheck), -1); // sign-extended
    // An edit integer keeps its range there.
    SetDialogItemWords(0x50000 | WindowRefIndex(ref), kEditNumber, 20, 30);
    // The words 20 and 30 became minimum and maximum, so 500 is now cut to 30 and not to the 200
    // given when binding.
    const int32_t big = 500;
    SetDialogItemValue(ref, kEditNumber, &big);
    EXPECT_EQ(ControlText(ref, kEditNumber), "30");

    // Slots outside the table, free slots and unbound ids: nothing.
    first = second = 55;
    // A reference has its kind in the upper bits and the slot index in the low 16. The last one,
    // 0x10009, is of kind 1 and names slot 9, which this test does not use.
    for (WindowRef slot : {WindowRef{40}, WindowRef{0xFFFF}, WindowRef{0x1FFFF}, WindowRef{0x10009}}) {
        SetDialogItemWords(slot, kCheck, 3, 4);
        GetDialogItemWords(slot, kCheck, &first, &second);
    }
    GetDialogItemWords(ref, 999, &first, &second);
    SetDialogItemWords(ref, 999, 3, 4);
    // 55 was put in beforehand to show that a call that finds nothing leaves the caller's
    // variables alone. Callers must therefore set them first.
    EXPECT_EQ(first, 55);
    EXPECT_EQ(second, 55);
    EXPECT_EQ(IntValue(ref, kCheck), -1);
}

TEST_F(DialogItemsTest, ReferencesOfOtherKindsBindNothing)
{
    std::vector<int32_t> answers;
    const WindowRef ref = OpenShown(300, [&answers](WindowRef r) {
        // Both references share the slot of the dialog and differ only in kind, 5 or 6, so a
        // refusal can come from the kind alone.
        const WindowRef imageWindow = 0x50000 | WindowRefIndex(r);
        const WindowRef alias = 0x60000 | WindowRefIndex(r);
        answers.push_back(BindPushButton(imageWindow, IDOK, nullptr));
        answers.push_back(BindCheckBox(imageWindow, kCheck, 1, nullptr));
        answers.push_back(BindPushButtonStrict(alias, IDOK, nullptr));
        answers.push_back(BindStaticTextQuiet(alias, kTemplateStatic, "x", 0, 0));
        answers.push_back(BindEditText(alias, kEditWords, "through the alias", nullptr));
    });
    // A binder that refuses a reference answers with its kind, here 5 or 6, and success is 1. A
    // nonzero answer is therefore no proof that something was bound. BindEditText accepts kind 6.
    EXPECT_EQ(answers, (std::vector<int32_t>{5, 5, 6, 6, 1}));
    EXPECT_EQ(FindDialogItem(ref, IDOK), nullptr);
    EXPECT_EQ(FindDialogItem(ref, kCheck), nullptr);
    EXPECT_EQ(FindDialogItem(ref, kTemplateStatic), nullptr);
    // Reading follows the same split: kind 5 finds no value, while kind 6 reaches the item bound
    // through it.
    EXPECT_EQ(GetDialogItemValue(0x50000 | WindowRefIndex(ref), kEditWords), nullptr);
    EXPECT_NE(GetDialogItemValue(0x60000 | WindowRefIndex(ref), kEditWords), nullptr);
    // Limits are set through kind 1 only.
    const int16_t limit = 3;
    EXPECT_EQ(BindScrollBar(ref, kScroll, 0, 10, 5, 1, 2, nullptr), 1);
    SetDialogItemMaximum(0x60000 | WindowRefIndex(ref), kScroll, &limit);
    EXPECT_EQ(*GetDialogItemMaximumField(ref, kScroll), 10);
}

TEST_F(DialogItemsTest, UserItemsKeepTheirDesignedSizeUnderOtherBaseUnits)
{
    struct Case {
        int16_t templateId;
        int16_t baseUnit;
        // The offset of the item's rectangle from the corner of the control, followed by its
        // expected size.
        int dx, dy, width, height;
    };
    // The control is 100 x 50 pixels.
    const Case cases[] = {
        {300, 8, 0, 0, 100, 50},
        {300, 10, 10, 5, 80, 40},
        {300, 16, 25, 12, 50, 25},
        {260, 10, 0, 0, 80, 40}, // placed by its corner
    };
    // The size is scaled by 8 over the base unit: at 10 the 100 x 50 become 80 x 40, at 16 they
    // become 50 x 25. Template 300 centres the result, so the offsets are half of what is left
    // over, 25 / 2 giving 12. Template 260 keeps the corner.
    for (const Case& c : cases) {
        SetDialogKitBaseUnit(c.baseUnit);
        int onceCalls = 0;
        // The binder takes a plain function, so the counting lambda goes through the static slot.
        // It refers to a variable of this pass and must be set anew in each one, before the dialog
        // opens.
        Slot<0>::body = [&onceCalls] { ++onceCalls; };
        const WindowRef ref = OpenShown(c.templateId, [](WindowRef r) {
            BindUserItem(r, kUserArea, Slot<0>::Call, nullptr, nullptr, nullptr, nullptr, nullptr);
        });
        const RECT control = ControlClientRect(ref, kUserArea);
        // The control keeps its pixel size under every base unit tested; only the item's rectangle
        // is scaled. If this fails, the expected numbers below mean nothing, so the test stops
        // here.
        ASSERT_EQ(control.right - control.left, 100);
        ASSERT_EQ(control.bottom - control.top, 50);
        ShortRect rect;
        ASSERT_EQ(GetDialogItemRect(ref, kUserArea, &rect), 1);
        EXPECT_EQ(rect.left, control.left + c.dx) << c.templateId << " " << c.baseUnit;
        EXPECT_EQ(rect.top, control.top + c.dy) << c.templateId << " " << c.baseUnit;
        EXPECT_EQ(rect.right - rect.left, c.width) << c.templateId << " " << c.baseUnit;
        EXPECT_EQ(rect.bottom - rect.top, c.height) << c.templateId << " " << c.baseUnit;
        EXPECT_EQ(onceCalls, 1);
        CloseDialogRecord(ref);
    }
    // Other items are not rescaled.
    SetDialogKitBaseUnit(10);
    // At base unit 10 a user item on this control would be 80 wide. The picture item must keep the
    // full 100.
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindPictureItem(r, kUserArea, 512, 0, nullptr); });
    ShortRect rect;
    GetDialogItemRect(ref, kUserArea, &rect);
    EXPECT_EQ(rect.right - rect.left, 100);
    EXPECT_EQ(reinterpret_cast<const PictureItem*>(FindDialogItem(ref, kUserArea))->dialog, ref);
}

TEST_F(DialogItemsTest, TheBaseUnitIsTheSystemsUntilSet)
{
    // Zero drops a value set earlier and returns to the system's own, which is 8 here.
    SetDialogKitBaseUnit(0);
    EXPECT_EQ(GetDialogKitBaseUnit(), 8);
    SetDialogKitBaseUnit(12);
    EXPECT_EQ(GetDialogKitBaseUnit(), 12);
}

TEST_F(DialogItemsTest, ItemsMoveShowAndEnable)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindScrollBar(r, kScroll, 0, 10, 5, 1, 2, nullptr);
        BindRadioGroup(r, 0, 100, 104, 100, nullptr);
    });
    // The rectangle is left, top, right, bottom in client coordinates, so this makes the bar 100 x
    // 16. Control and item must both take it over.
    EXPECT_EQ(MoveDialogItem(ref, kScroll, ShortRect(20, 30, 120, 46)), 1);
    const RECT moved = ControlClientRect(ref, kScroll);
    EXPECT_EQ(moved.left, 20);
    EXPECT_EQ(moved.top, 30);
    EXPECT_EQ(moved.right, 120);
    EXPECT_EQ(moved.bottom, 46);
    ShortRect rect;
    GetDialogItemRect(ref, kScroll, &rect);
    EXPECT_TRUE(rect.Equals(ShortRect(20, 30, 120, 46)));

    EXPECT_EQ(EnableDialogItem(ref, kScroll, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(Control(ref, kScroll)));
    // Any nonzero number enables, not just 1.
    EXPECT_EQ(EnableDialogItem(ref, kScroll, 7), 1);
    EXPECT_TRUE(IsWindowEnabled(Control(ref, kScroll)));
    // A radio group acts on the button asked for.
    EXPECT_EQ(ShowDialogItem(ref, 103, 0), 1);
    EXPECT_FALSE(IsWindowVisible(Control(ref, 103)));
    // A neighbour in the same group stays visible, although both buttons belong to one item.
    EXPECT_TRUE(IsWindowVisible(Control(ref, 102)));
    EXPECT_EQ(ShowDialogItem(ref, 103, 1), 1);
    EXPECT_TRUE(IsWindowVisible(Control(ref, 103)));
    HideItemControl(static_cast<int16_t>(WindowRefIndex(ref)), FindDialogItem(ref, kScroll));
    EXPECT_FALSE(IsWindowVisible(Control(ref, kScroll)));
}

TEST_F(DialogItemsTest, TextHelpersReachTheControls)
{
    // Nothing is bound here: these helpers work on the control by its id and need no item.
    const WindowRef ref = OpenShown(300);
    EXPECT_EQ(SetDialogItemText(ref, kEditWords, "hello"), 5);
    char text[16] = "";
    EXPECT_EQ(GetDialogItemText(ref, kEditWords, text, sizeof text), 5u);
    EXPECT_STREQ(text, "hello");
    // The helper gets the address of the whole record and finds the text pointer at its start, so
    // the name has to remain the first member.
    struct Named {
        const char* name;
        int other;
    } record{"from a record", 3};
    SetDialogItemTextFromRecord(ref, kEditWords, &record);
    EXPECT_EQ(ControlText(ref, kEditWords), "from a record");
    LimitDialogItemText(ref, kEditWords, 4);
    SetFocus(Control(ref, kEditWords));
    // Selects the old text so that typing replaces it. That text is already longer than the limit
    // of 4, and without the selection no typed character would fit.
    SendMessage(Control(ref, kEditWords), EM_SETSEL, 0, -1);
    ui_.Type("abcdefg");
    // The typed keys wait in the message queue and reach the control only when it is pumped.
    ui_.PumpUntilIdle();
    EXPECT_EQ(ControlText(ref, kEditWords), "abcd");
    FocusDialogItem(ref, kEditNumber);
    EXPECT_EQ(GetFocus(), Control(ref, kEditNumber));
}

TEST_F(DialogItemsTest, FontsForItems)
{
    const WindowRef ref = OpenShown(300);
    auto fontOf = [&](int id) {
        return reinterpret_cast<HFONT>(SendMessage(Control(ref, id), WM_GETFONT, 0, 0));
    };
    SetDialogItemFixedFont(ref, kEditWords);
    HFONT fixed = fontOf(kEditWords);
    LOGFONT lf{};
    ASSERT_NE(GetObject(fixed, sizeof lf, &lf), 0);
    EXPECT_STREQ(lf.lfFaceName, "Courier New");
    // A positive height is that of the character cell; the negative heights further down ask for
    // the height of the characters themselves.
    EXPECT_EQ(lf.lfHeight, 14);
    SetDialogItemFixedFont(ref, kEditNumber);
    EXPECT_EQ(fontOf(kEditNumber), fixed); // made once

    struct Case {
        // The low bits are the size in points, and 0x8000 asks for bold. 0x800C gives 12 points in
        // bold, but 0x8006 stays at normal weight at 6 points.
        uint16_t size;
        LONG height, weight;
    };
    // 96 pixels per inch: points x 96 / 72.
    const Case cases[] = {{0x800C, -16, FW_BOLD}, {0x8006, -8, FW_NORMAL}, {0x000C, -16, FW_NORMAL}};
    // Holds the font of the previous pass to check that it is deleted once replaced. The first
    // pass has none to check.
    HFONT previous = nullptr;
    for (const Case& c : cases) {
        EXPECT_EQ(SetDialogItemFontSize(ref, kTemplateStatic, c.size), 1);
        HFONT font = fontOf(kTemplateStatic);
        ASSERT_NE(GetObject(font, sizeof lf, &lf), 0);
        EXPECT_EQ(lf.lfHeight, c.height) << std::hex << c.size;
        EXPECT_EQ(lf.lfWeight, c.weight) << std::hex << c.size;
        EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
        EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
        if (previous != nullptr) {
            EXPECT_EQ(GetObjectType(previous), 0u); // the previous call's font is gone
        }
        previous = font;
    }
    // The shared fixed font lives until the kit shuts down, so controls must not be given text
    // work with it after this call.
    ShutdownDialogKit();
    EXPECT_EQ(GetObjectType(fixed), 0u);
}

TEST_F(DialogItemsTest, TheUiErrorBoxNamesTheKindAndTheTemplate)
{
    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<HWND> owners;
    // Stands in for the user: it records text, caption and owner and then clicks OK. The box is
    // modal, so the call that raised it returns only after that click.
    ui_.SetResponder([&](HWND box) {
        char text[300] = "";
        GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
        texts.emplace_back(text);
        GetWindowText(box, text, sizeof text);
        captions.emplace_back(text);
        owners.push_back(GetWindow(box, GW_OWNER));
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    // A push button sits on the scroll bar's id, so the rebind below finds an item of the wrong
    // kind and reports it.
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindPushButton(r, kScroll, nullptr); });
    const int beeps = vl::platform::BeepCount();
    EXPECT_EQ(RebindScrollBar(ref, kScroll, 0, 10, 5, 1, 2, nullptr), 0);
    EXPECT_GT(vl::platform::BeepCount(), beeps);
    ReportDialogItemError(ref, 99);
    // Stops the test if a box is missing, because the lines below index into these lists.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "The item of type \"Scroll Bar\" in the dialog with ID = 300 could not be created!");
    EXPECT_EQ(texts[1], "The item of type \"Unknown Item Type\" in the dialog with ID = 300 could not be created!");
    EXPECT_EQ(captions[0], "UI Error");
    // The box belongs to the owner window of the dialog and not to the dialog itself.
    EXPECT_EQ(owners[0], owner_);
    EXPECT_EQ(FindDialogItem(ref, kScroll)->kind, kItemPushButton);

    // Every kind has its name.
    const char* const names[] = {"Push Button",  "Check Box",      "Radio Button", "Scroll Bar",
                                 "Static Text",  "Static Integer", "Edit Text",    "Edit Integer",
                                 "Icon Item",    "Combo Box",      "User Item",    "Slider Item",
                                 "Slider Integer", "Unknown Item Type"};
    // Kinds count from 1, hence the index one lower. Kind 14 lies past the last named kind and
    // gets the same answer as 0, which the loop cannot cover because its index would be -1.
    for (int16_t kind = 1; kind <= 14; ++kind)
        EXPECT_STREQ(DialogItemKindName(kind), names[kind - 1]);
    EXPECT_STREQ(DialogItemKindName(0), "Unknown Item Type");
}

TEST_F(DialogItemsTest, RebindingAScrollBarChangesItInPlace)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindScrollBar(r, kScroll, 0, 10, 5, 1, 2, nullptr);
        // A second item follows the scroll bar, so the rebind has to work on an item in the middle
        // of the table.
        BindCheckBox(r, kCheck, 1, nullptr);
    });
    const int32_t length = GetDialogRecord(ref)->itemsLength;
    EXPECT_EQ(RebindScrollBar(ref, kScroll, 100, 200, 150, 5, 20, nullptr), 1);
    // An unchanged length shows that the item was overwritten where it stands and that no second
    // binding was added behind it.
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, length);
    EXPECT_EQ(ShortValue(ref, kScroll), 150);
    EXPECT_EQ(GetScrollPos(Control(ref, kScroll), SB_CTL), 150);
    EXPECT_EQ(*GetDialogItemMinimumField(ref, kScroll), 100);
}

TEST_F(DialogItemsTest, BindingWithoutMemoryAddsNothing)
{
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindCheckBox(r, kCheck, 1, nullptr); });
    const int32_t length = GetDialogRecord(ref)->itemsLength;
    // Keeps the address as well as the length, to notice if the failed binding moved the table.
    const void* before = GetDialogItemValue(ref, kCheck);
    // With 0 the very next allocation fails, and -1 ends the failing. It is switched off again
    // right after the one call under test, so that nothing else in the test runs out of memory.
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(BindPushButton(ref, IDOK, nullptr), 0);
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(GetDialogRecord(ref)->itemsLength, length);
    EXPECT_EQ(GetDialogItemValue(ref, kCheck), before);
    EXPECT_EQ(FindDialogItem(ref, IDOK), nullptr);
}

} // namespace
