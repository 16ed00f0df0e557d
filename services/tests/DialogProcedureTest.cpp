// The kit's dialog procedure: WM_INITDIALOG, control notifications turned
// into item updates and callbacks, the range check of OK, scroll bars, help
// requests, keys, the record's hooks and which dialog is current.
#include "services/DialogProcedure.h"

#include "platform/framework/WinApp.h"
#include "platform/win/Controls.h"
#include "platform/win/Locale.h"
#include "platform/win/ScrollBars.h"
#include "services/HelpContext.h"
#include "services/Units.h"
#include "services/tests/DialogKitFixture.h"

#include <string>
#include <vector>

namespace {

// Most tests here call the dialog procedure directly or send it notifications, so that its answer
// can be checked without a user's input. Where the path from a real click matters, the tests use
// the ui_ driver.
class DialogProcedureTest : public DialogKitTest {
protected:
    // Gives the procedure's own answer, without the default dialog handling that SendMessage would
    // add: 1 for a message the kit dealt with, 0 for one it leaves to the default.
    INT_PTR Proc(WindowRef ref, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return DialogKitDialogProc(GetDialogWindow(ref), msg, wParam, lParam);
    }
    std::vector<std::string> log_;
};

// The expected text of string 451 for three values.
std::string RangeMessage(const std::string& format, const char* entered, const char* low, const char* high)
{
    // Each round replaces the first "%s" still left, so the values land in the order entered,
    // lowest, highest. The format must hold three of them; with fewer, find returns npos and
    // replace throws.
    std::string out = format;
    for (const char* value : {entered, low, high})
        out.replace(out.find("%s"), 2, value);
    return out;
}

TEST_F(DialogProcedureTest, OkChecksTheRangesOfEditIntegersFirst)
{
    struct Box {
        std::string text, caption;
        HWND owner;
    };
    std::vector<Box> boxes;
    // The message box runs its own loop inside the OK handling, so it has to be read and closed
    // from this responder; otherwise the click on OK would not return. The text is copied into the
    // Box before the same buffer is used for the caption.
    ui_.SetResponder([&](HWND box) {
        char text[300] = "";
        GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
        Box seen{text, "", GetWindow(box, GW_OWNER)};
        GetWindowText(box, text, sizeof text);
        seen.caption = text;
        boxes.push_back(seen);
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    int okCalls = 0;
    Slot<0>::body = [&okCalls] { ++okCalls; };
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindPushButton(r, IDOK, Slot<0>::Call);
        BindEditInteger(r, kEditWords, 0, 1000, 5, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
        BindEditInteger(r, kEditNumber, 10, 200, 50, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    });
    HWND dialog = GetDialogWindow(ref);

    // 500 lies above the limit of 200. Only this field is wrong, so the message and the focus must
    // both point to it and not to the other edit, which comes first and is in range.
    SetControlText(ref, kEditNumber, "500");
    ui_.Click(Control(ref, IDOK), 5, 5);
    ui_.PumpUntilIdle();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, RangeMessage(String(kRangeMessageString), "500", "10", "200"));
    EXPECT_EQ(boxes[0].caption, "Velluna");
    EXPECT_EQ(boxes[0].owner, dialog);
    EXPECT_EQ(okCalls, 0);
    // The refusal comes before the button does anything: the callback is not run, and the result
    // stays 0, so nobody waiting for the dialog sees it as finished.
    EXPECT_EQ(GetDialogRecord(ref)->result, 0);
    EXPECT_EQ(GetFocus(), Control(ref, kEditNumber));
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(Control(ref, kEditNumber), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    // A selection from 0 to 3 is the whole of "500", so the next key typed replaces the refused
    // number.
    EXPECT_EQ(end, 3u);

    // Text that is no number is out of range too.
    SetControlText(ref, kEditNumber, "abc");
    Notify(dialog, IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, RangeMessage(String(kRangeMessageString), "abc", "10", "200"));

    SetControlText(ref, kEditNumber, "150");
    Notify(dialog, IDOK, BN_CLICKED);
    // With 150 the check passes: the callback runs for the first time, IDOK becomes the result,
    // and the count of boxes stays at two.
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(GetDialogRecord(ref)->result, IDOK);
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(DialogProcedureTest, TheRangeMessageShowsLimitsInTheFieldsUnit)
{
    std::string text;
    ui_.SetResponder([&](HWND box) {
        char buffer[300] = "";
        GetDlgItemText(box, kMessageBoxTextId, buffer, sizeof buffer);
        text = buffer;
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    // 72 to 720 pixels shown in inches at 72 dpi, kept with divisor 100.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindPushButton(r, IDOK, nullptr);
        // The limits are stored in pixels and shown in inches: 72 / 72 = 1.00 and 720 / 72 =
        // 10.00. The typed 12.5 would be 900 pixels and is refused.
        BindEditInteger(r, kEditNumber, 72, 720, 144, 100, 0, kUnitPixels, kUnitInches, nullptr, 0);
    });
    SetControlText(ref, kEditNumber, "12.5");
    Notify(GetDialogWindow(ref), IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    EXPECT_EQ(text, RangeMessage(String(kRangeMessageString), "12.5", "1.00", "10.00"));
}

TEST_F(DialogProcedureTest, OkTakesALimitTypedAsTheRangeMessageShowsIt)
{
    // 64 to 2400 dpi shown per centimetre: the message names 944.9 as the
    // highest value, so 944.9 typed must pass OK as 2400 dpi, and reach the
    // field's callback while it is typed.
    std::vector<std::string> texts;
    ui_.SetResponder([&](HWND box) {
        char buffer[300] = "";
        GetDlgItemText(box, kMessageBoxTextId, buffer, sizeof buffer);
        texts.push_back(buffer);
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    int okCalls = 0;
    Slot<0>::body = [&okCalls] { ++okCalls; };
    std::vector<int32_t> changes;
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindPushButton(r, IDOK, Slot<0>::Call);
        // Values are kept in thousandths of a dpi. The lower limit is 64 / 2.54 = 25.197, shown as
        // 25.2, and the upper one 2400 / 2.54 = 944.88, shown as 944.9. Converted back, 944.9 is
        // about 2400.05 dpi and so just over the limit it came from.
        BindEditInteger(r, kEditNumber, 64000, 2400000, 72000, 1000, 0, kUnitPixelsPerInch, kUnitPixelsPerCentimetre,
                        EditSlot<0>::Call, 0);
    });
    // Set after the dialog is open because the lambda copies ref, which has no value until
    // OpenShown returns.
    EditSlot<0>::body = [this, &changes, ref](int16_t) { changes.push_back(Value<int32_t>(ref, kEditNumber)); };

    SetControlText(ref, kEditNumber, "1000");
    Notify(GetDialogWindow(ref), IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], RangeMessage(String(kRangeMessageString), "1000", "25.2", "944.9"));
    EXPECT_EQ(okCalls, 0);

    // Both ends are typed as shown. The upper one is the hard case, since rounding up took it past
    // the limit; the lower one was also rounded up, which leaves it inside.
    for (const char* typed : {"944.9", "25.2"}) {
        SetControlText(ref, kEditNumber, typed);
        Notify(GetDialogWindow(ref), IDOK, BN_CLICKED);
        ui_.PumpUntilIdle();
        EXPECT_EQ(texts.size(), 1u) << typed;
    }
    EXPECT_EQ(okCalls, 2);
    ASSERT_FALSE(changes.empty());
    // The first value reported is exactly 2400000, not the slightly larger number that 944.9
    // converts to. The earlier "1000" left no entry, because a number out of range does not reach
    // the callback.
    EXPECT_EQ(changes.front(), 2400000);
}

TEST_F(DialogProcedureTest, OkPassesOverFieldsTheUserCannotReach)
{
    // A field greyed or hidden by its dialog cannot take the focus or be
    // corrected, so a number left in it out of range must not hold OK up;
    // the same number in a field the user can reach does.
    int boxes = 0;
    ui_.SetResponder([&](HWND box) {
        ++boxes;
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    int okCalls = 0;
    Slot<0>::body = [&okCalls] { ++okCalls; };
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindPushButton(r, IDOK, Slot<0>::Call);
        BindEditInteger(r, kEditWords, 1, 60, 5, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
        BindEditInteger(r, kEditNumber, 1, 60, 5, 1, 0, kUnitNone, kUnitNone, nullptr, 0);
    });
    HWND dialog = GetDialogWindow(ref);
    // Both fields are left wrong in different ways: 0 is below the minimum of 1, and "abc" is no
    // number. One is greyed and the other hidden, so neither may raise a box.
    SetControlText(ref, kEditWords, "0");
    EnableDialogItem(ref, kEditWords, 0);
    SetControlText(ref, kEditNumber, "abc");
    ShowDialogItem(ref, kEditNumber, 0);
    Notify(dialog, IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(okCalls, 1);

    // Now one field at a time can be reached, while the other stays wrong but out of reach. The
    // box count goes up by one for each, and the focus tells which field caused it.
    EnableDialogItem(ref, kEditWords, 1);
    Notify(dialog, IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(GetFocus(), Control(ref, kEditWords));
    EnableDialogItem(ref, kEditWords, 0);
    ShowDialogItem(ref, kEditNumber, 1);
    Notify(dialog, IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(GetFocus(), Control(ref, kEditNumber));
    // The callback ran only for the first OK; both later ones were held up.
    EXPECT_EQ(okCalls, 1);
}

TEST_F(DialogProcedureTest, OkTakesTheShownNumbersUnderADecimalCommaLocale)
{
    // Fields show a period in every locale; under de-DE an OK without an
    // edit must still find every field in range and read it as shown.
    vl::platform::SetLocaleOverride(0x0407, vl::platform::LocaleItemsFor("de-DE"));
    int boxes = 0;
    ui_.SetResponder([&](HWND box) {
        ++boxes;
        ui_.Click(ui_.FindByText("OK", box), 5, 5);
        return true;
    });
    int okCalls = 0;
    Slot<0>::body = [&okCalls] { ++okCalls; };
    // 72 dpi kept in thousandths; 144 pixels shown in inches.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindPushButton(r, IDOK, Slot<0>::Call);
        // 72000 in thousandths is shown as "72.0" and 144 pixels as "2.00", with a period although
        // the locale uses a comma. Were the period not read as the decimal sign, these unedited
        // texts would give other numbers and OK would change or refuse them.
        BindEditInteger(r, kEditWords, 64000, 2400000, 72000, 1000, 0, kUnitPixelsPerInch, kUnitPixelsPerInch,
                        nullptr, 0);
        BindEditInteger(r, kEditNumber, 72, 720, 144, 100, 0, kUnitPixels, kUnitInches, nullptr, 0);
    });
    EXPECT_EQ(ControlText(ref, kEditWords), "72.0");
    EXPECT_EQ(ControlText(ref, kEditNumber), "2.00");
    Notify(GetDialogWindow(ref), IDOK, BN_CLICKED);
    ui_.PumpUntilIdle();
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(okCalls, 1);
    EXPECT_EQ(Value<int32_t>(ref, kEditWords), 72000);
    EXPECT_EQ(Value<int32_t>(ref, kEditNumber), 144);
    // Typed with the period the dialogs show, or with the locale's comma,
    // a number reads the same and passes OK.
    for (const char* typed : {"300.5", "300,5"}) {
        SetControlText(ref, kEditWords, typed);
        Notify(GetDialogWindow(ref), IDOK, BN_CLICKED);
        ui_.PumpUntilIdle();
        EXPECT_EQ(boxes, 0) << typed;
        // "300.5" and "300,5" must both become 300500. Had one sign been dropped as a thousands
        // separator, 3005 dpi would come out, which is above the limit of 2400.
        EXPECT_EQ(Value<int32_t>(ref, kEditWords), 300500) << typed;
    }
    EXPECT_EQ(okCalls, 3);
    // The override is not tied to the dialog, so it is taken off here to keep later tests on their
    // usual locale.
    vl::platform::ClearLocaleOverride();
}

TEST_F(DialogProcedureTest, ButtonsLeaveTheirIdAsTheResult)
{
    Slot<0>::body = [this] { log_.push_back("cancel"); };
    // Only Cancel is bound. OK exists in the template but not in the record, which the unbound
    // case below relies on.
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindPushButton(r, IDCANCEL, Slot<0>::Call); });
    HWND dialog = GetDialogWindow(ref);
    ui_.Click(Control(ref, IDCANCEL), 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"cancel"}));
    // The result is set but the dialog stays open, since the callback here does not close it. The
    // record can therefore still be read, and a second press adds to the log.
    EXPECT_EQ(GetDialogRecord(ref)->result, IDCANCEL);
    // An unbound button is not the kit's business.
    EXPECT_EQ(Proc(ref, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(Control(ref, IDOK))), 0);
    EXPECT_EQ(GetDialogRecord(ref)->result, IDCANCEL);
    // The close box presses Cancel.
    SendMessage(dialog, WM_CLOSE, 0, 0);
    // The second entry comes from WM_CLOSE, which ran the same callback as the click.
    EXPECT_EQ(log_.size(), 2u);
}

TEST_F(DialogProcedureTest, ACheckBoxTogglesFromWhateverStateItHad)
{
    int calls = 0;
    Slot<0>::body = [&calls] { ++calls; };
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindCheckBox(r, kCheck, 0, Slot<0>::Call); });
    // Neither 0 nor 1, to show that the toggle tests for zero and does not flip a bit or subtract:
    // 5 counts as on and becomes 0, and the next click makes it 1.
    const int32_t odd = 5;
    SetDialogItemValue(ref, kCheck, &odd);
    ui_.Click(Control(ref, kCheck), 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(*static_cast<int32_t*>(GetDialogItemValue(ref, kCheck)), 0);
    EXPECT_EQ(IsDlgButtonChecked(GetDialogWindow(ref), kCheck), BST_UNCHECKED);
    ui_.Click(Control(ref, kCheck), 5, 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(*static_cast<int32_t*>(GetDialogItemValue(ref, kCheck)), 1);
    EXPECT_EQ(IsDlgButtonChecked(GetDialogWindow(ref), kCheck), BST_CHECKED);
    EXPECT_EQ(calls, 2);
}

TEST_F(DialogProcedureTest, ARadioButtonClickedBecomesTheSelection)
{
    int calls = 0;
    Slot<0>::body = [&calls] { ++calls; };
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindRadioGroup(r, 0, 100, 104, 100, Slot<0>::Call); });
    ui_.Click(Control(ref, 103), 5, 5);
    ui_.PumpUntilIdle();
    // The group has one value, read under its first button's number, 100, and it holds the number
    // of the chosen button and not its position. Button 103 thus gives 103, and the old choice,
    // 100, is unchecked.
    EXPECT_EQ(*static_cast<int16_t*>(GetDialogItemValue(ref, 100)), 103);
    EXPECT_EQ(IsDlgButtonChecked(GetDialogWindow(ref), 103), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(GetDialogWindow(ref), 100), BST_UNCHECKED);
    EXPECT_EQ(calls, 1);
}

TEST_F(DialogProcedureTest, ScrollBarsMoveByTheirCodes)
{
    // A row gives the starting value, the scroll code, the thumb position sent with it, the value
    // expected afterwards and the second argument of the callback. Steps stop at the limits, so 95
    // plus a page of 10 becomes 100; a step that changes nothing makes no call. SB_TOP leads to
    // 100 and SB_BOTTOM to 0. Releasing the thumb and ending a scroll are reported as final, with
    // 1.
    struct Case {
        int16_t from;
        WORD code;
        int16_t thumb;
        int16_t to;
        int final; // -1: no call at all
    };
    // Range 0..100, line step 1, page step 10.
    const Case cases[] = {
        {0, SB_LINEUP, 0, 0, -1},        {0, SB_PAGEUP, 0, 0, -1},         {5, SB_PAGEUP, 0, 0, 0},
        {5, SB_LINEUP, 0, 4, 0},         {50, SB_LINEDOWN, 0, 51, 0},      {95, SB_PAGEDOWN, 0, 100, 0},
        {100, SB_LINEDOWN, 0, 100, -1},  {100, SB_PAGEDOWN, 0, 100, -1},   {10, SB_THUMBTRACK, 33, 33, 0},
        {10, SB_THUMBPOSITION, 44, 44, 1}, {10, SB_TOP, 0, 100, 0},        {10, SB_BOTTOM, 0, 0, 0},
        {10, SB_ENDSCROLL, 0, 10, 1},    {10, 9, 0, 10, -1},
    };
    std::vector<std::pair<int16_t, int16_t>> calls;
    ScrollSlot<0>::body = [&calls](int16_t zero, int16_t final) { calls.emplace_back(zero, final); };
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindScrollBar(r, kScroll, 0, 100, 0, 1, 10, ScrollSlot<0>::Call);
    });
    HWND bar = Control(ref, kScroll);
    for (const Case& c : cases) {
        calls.clear();
        SetDialogItemValue(ref, kScroll, &c.from);
        // The control is put elsewhere, so that a request that should leave
        // it alone shows when it does not.
        SetScrollPos(bar, SB_CTL, 77, FALSE);
        // The code travels in the low word and the thumb position in the high word. The position
        // counts only for the two thumb codes; the other rows send 0 there.
        SendMessage(GetDialogWindow(ref), WM_HSCROLL, MAKEWPARAM(c.code, static_cast<WORD>(c.thumb)),
                    reinterpret_cast<LPARAM>(bar));
        EXPECT_EQ(*static_cast<int16_t*>(GetDialogItemValue(ref, kScroll)), c.to) << c.from << " " << c.code;
        if (c.final < 0) {
            EXPECT_TRUE(calls.empty()) << c.from << " " << c.code;
            // A request without effect must leave the control at 77 as well as making no call, so
            // the bar is not even set to the value it should already have.
            EXPECT_EQ(GetScrollPos(bar, SB_CTL), 77) << c.from << " " << c.code;
        } else {
            ASSERT_EQ(calls.size(), 1u) << c.from << " " << c.code;
            EXPECT_EQ(calls[0].first, 0);
            EXPECT_EQ(calls[0].second, c.final) << c.from << " " << c.code;
            // Where the callback runs, the control is moved from 77 to the item's value, so bar
            // and record agree again, even for SB_ENDSCROLL, which keeps the value at 10.
            EXPECT_EQ(GetScrollPos(bar, SB_CTL), c.to) << c.from << " " << c.code;
        }
    }
    // Scrolls of controls that are not bound, or of the dialog's own bars,
    // are not the kit's.
    EXPECT_EQ(Proc(ref, WM_VSCROLL, SB_LINEDOWN, 0), 0);
}

TEST_F(DialogProcedureTest, EditNotificationsReachCallbacksAsCodes)
{
    std::vector<int16_t> words;
    std::vector<int16_t> numbers;
    EditSlot<0>::body = [&words](int16_t code) { words.push_back(code); };
    EditSlot<1>::body = [&numbers](int16_t code) { numbers.push_back(code); };
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        BindEditText(r, kEditWords, "", EditSlot<0>::Call);
        BindEditInteger(r, kEditNumber, 10, 200, 50, 1, 0, kUnitNone, kUnitNone, EditSlot<1>::Call, 0);
    });
    HWND dialog = GetDialogWindow(ref);
    EXPECT_TRUE(numbers.empty()); // binding wrote the text under the guard

    for (WORD code : {EN_KILLFOCUS, EN_SETFOCUS, EN_CHANGE, EN_UPDATE, EN_MAXTEXT})
        Notify(dialog, kEditWords, code);
    // Lost focus is 1, gained focus 2, and both EN_CHANGE and EN_UPDATE are 3. A notification
    // without a code of its own, such as EN_MAXTEXT, still reaches an edit text's callback, as 0.
    EXPECT_EQ(words, (std::vector<int16_t>{1, 2, 3, 3, 0}));

    // Edit integers call back for lost focus and changes, and only while the
    // text is a number in range that the user typed.
    for (WORD code : {EN_KILLFOCUS, EN_SETFOCUS, EN_CHANGE, EN_MAXTEXT})
        Notify(dialog, kEditNumber, code);
    // For an edit integer the gained focus and EN_MAXTEXT are dropped, leaving 1 and 3. The text
    // is still the 50 written by the binding, which is within 10 to 200.
    EXPECT_EQ(numbers, (std::vector<int16_t>{1, 3}));
    numbers.clear();
    SetControlText(ref, kEditNumber, "500");
    Notify(dialog, kEditNumber, EN_KILLFOCUS);
    // Neither the change to "500" nor the lost focus is reported while the number is out of range,
    // so a callback never has to deal with one.
    EXPECT_TRUE(numbers.empty());
    SetControlText(ref, kEditNumber, "150"); // the edit reports the change itself
    EXPECT_EQ(numbers, (std::vector<int16_t>{3, 3}));
    numbers.clear();
    const int32_t value = 120;
    // A value set by the program also changes the edit's text, but it is not the user's doing and
    // must not come back as a callback. Otherwise a callback that sets its own field would call
    // itself.
    SetDialogItemValue(ref, kEditNumber, &value);
    EXPECT_TRUE(numbers.empty());
    EXPECT_EQ(*static_cast<int32_t*>(GetDialogItemValue(ref, kEditNumber)), 120);
}

TEST_F(DialogProcedureTest, AComboBoxSelectionIsKept)
{
    // Static, so that the init lambda can use the array without capturing it.
    static const char* const texts[] = {"Low", "Medium", "High"};
    int calls = 0;
    Slot<0>::body = [&calls] { ++calls; };
    const WindowRef ref = OpenShown(300, [](WindowRef r) { BindComboBoxTexts(r, kCombo, 3, texts, 0, Slot<0>::Call); });
    SendMessage(Control(ref, kCombo), CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL does not make the combo box notify its parent, so the notification is sent by
    // hand. The kit then reads the selection, index 2, from the control.
    Notify(GetDialogWindow(ref), kCombo, CBN_SELCHANGE);
    EXPECT_EQ(*static_cast<int16_t*>(GetDialogItemValue(ref, kCombo)), 2);
    EXPECT_EQ(calls, 1);
    Notify(GetDialogWindow(ref), kCombo, CBN_CLOSEUP);
    EXPECT_EQ(calls, 1);
}

// An application that notes the help it is asked for and the help stack's
// top at that moment.
class HelpRecordingApp : public CWinApp {
public:
    // Takes the place of the real help call and only notes it. The top of the help stack is read
    // during the call, because the kit's entry is there only for that time.
    void WinHelp(DWORD_PTR data, UINT command) override
    {
        uint32_t top = 0;
        GetHelpContextStack().PeekValue(&top, 0);
        requests.push_back({static_cast<uint32_t>(data), command, top});
    }
    struct Request {
        uint32_t data;
        UINT command;
        uint32_t stackTop;
    };
    std::vector<Request> requests;
};

TEST_F(DialogProcedureTest, HelpAsksForTheDialogsHelpContext)
{
    // The object is not handed to anything; the kit reaches it as the running application, so it
    // has to exist before the help requests are sent.
    HelpRecordingApp app;
    const WindowRef ref = OpenShown(300);
    const int16_t depth = GetHelpContextStack().GetCount();
    EXPECT_EQ(Proc(ref, WM_HELP), 1);
    SetDialogHelpContext(ref, 5000);
    EXPECT_EQ(Proc(ref, WM_HELP), 1);
    ASSERT_EQ(app.requests.size(), 2u);
    // Without a context of its own a dialog asks for help under its template number, here 300.
    // SetDialogHelpContext replaces that for the second request.
    EXPECT_EQ(app.requests[0].data, 300u);
    EXPECT_EQ(app.requests[1].data, 5000u);
    EXPECT_EQ(app.requests[1].command, HELP_CONTEXT);
    EXPECT_EQ(app.requests[1].stackTop, 5000u); // pushed around the request
    // What was pushed for a request is popped after it, so the stack is as deep as before the two
    // requests.
    EXPECT_EQ(GetHelpContextStack().GetCount(), depth);
}

std::vector<UINT> g_ownerMessages;
// Notes the three Alt key messages and passes them on, so the test sees which of them the kit
// forwarded and in what order.
LRESULT RecordingOwner(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || msg == WM_SYSCHAR)
        g_ownerMessages.push_back(msg);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(DialogProcedureTest, AltKeysAreHandledAndPalettesPassThemOn)
{
    const WindowRef ref = OpenShown(300);
    // Bit 29 of lParam, 0x20000000, says that Alt is held down. An ordinary dialog answers 1 to
    // all three messages, which keeps them from the default handling.
    for (UINT msg : {WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP})
        EXPECT_EQ(Proc(ref, msg, 'F', 0x20000000), 1) << msg;

    // A floating palette's Alt keys go to the main window.
    g_ownerMessages.clear();
    HWND main = vl::test::MakeOwnerWindow("Main", 0, 0, 300, 200, RecordingOwner);
    SetEngineOwnerWindow(main);
    HWND dialog = GetDialogWindow(ref);
    // The style bit is added to the open dialog, which is enough to make the kit treat it as a
    // floating palette at the next message. The same dialog thus shows both behaviours, and its
    // answer remains 1 in either case.
    SetWindowLongPtr(dialog, GWL_STYLE, GetWindowLongPtr(dialog, GWL_STYLE) | kSmallCaptionStyle);
    for (UINT msg : {WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP})
        EXPECT_EQ(Proc(ref, msg, 'F', 0x20000000), 1) << msg;
    EXPECT_EQ(g_ownerMessages, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}));
    // The focus goes to the main window along with the keys, so what is typed next arrives there
    // too.
    EXPECT_EQ(GetFocus(), main);
}

std::vector<int16_t> g_directions;
void KeyHook(int16_t direction) { g_directions.push_back(direction); }

TEST_F(DialogProcedureTest, TheRecordsHooksAreCalled)
{
    std::vector<std::string> hooks;
    Slot<0>::body = [&hooks] { hooks.push_back("move"); };
    Slot<1>::body = [&hooks] { hooks.push_back("close"); };
    Slot<2>::body = [&hooks] { hooks.push_back("size"); };
    Slot<3>::body = [&hooks] { hooks.push_back("timer"); };
    g_directions.clear();
    // Each hook writes its own name, so one list shows both which hook a message reached and in
    // what order. They are set while the dialog initialises, early enough for the centring to
    // trigger the move hook.
    const WindowRef ref = OpenShown(300, [](WindowRef r) {
        DialogRecord* record = GetDialogRecord(r);
        record->moveHook = Slot<0>::Call;
        record->closeHook = Slot<1>::Call;
        record->sizeHook = Slot<2>::Call;
        record->timerHook = Slot<3>::Call;
        record->keyHook = KeyHook;
    });
    HWND dialog = GetDialogWindow(ref);
    hooks.clear(); // centring moved it

    SetWindowPos(dialog, nullptr, 33, 44, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(hooks, (std::vector<std::string>{"move"}));
    // The record's placement follows the window when something else moves it, so code that reads
    // the record gets the present position.
    EXPECT_EQ(GetDialogRecord(ref)->placement.left, 33);
    EXPECT_EQ(GetDialogRecord(ref)->placement.top, 44);

    hooks.clear();
    // The close hook runs for WM_CLOSE and for SC_CLOSE, but the answers differ: 0 for the message
    // and 1 for the system command. Minimise and maximise share the size hook, which accounts for
    // "size" appearing twice.
    EXPECT_EQ(Proc(ref, WM_CLOSE), 0);
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_CLOSE), 1);
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_MINIMIZE), 1);
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_MAXIMIZE), 1);
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_CLOSE | 2), 0); // compared whole
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_MOVE), 0);
    EXPECT_EQ(Proc(ref, WM_TIMER, 5), 0);
    EXPECT_EQ(hooks, (std::vector<std::string>{"close", "close", "size", "size", "timer"}));

    for (UINT key : {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, UINT{'A'}})
        Proc(ref, WM_KEYDOWN, key);
    // Up, down, left and right are passed as 1 to 4. The letter adds no fifth entry, since the
    // hook is asked for arrow keys only.
    EXPECT_EQ(g_directions, (std::vector<int16_t>{1, 2, 3, 4}));

    // Without hooks the system commands take their default course.
    GetDialogRecord(ref)->closeHook = nullptr;
    GetDialogRecord(ref)->sizeHook = nullptr;
    // The answer depends on the hook being there: the same commands gave 1 above and now give 0,
    // so the window system carries them out itself.
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_CLOSE), 0);
    EXPECT_EQ(Proc(ref, WM_SYSCOMMAND, SC_MINIMIZE), 0);
    EXPECT_EQ(Proc(ref, WM_ACTIVATE, WA_ACTIVE), 0);
}

TEST_F(DialogProcedureTest, InitStoresTheWindowBindsAndCentres)
{
    HWND seenWindow = nullptr;
    int16_t seenResult = -1;
    // The record is read inside the init hook to show that the window is stored and the result
    // cleared before the hook runs. A hook may therefore use both, for instance to reach controls.
    const WindowRef ref = OpenShown(301, [&](WindowRef r) {
        seenWindow = GetDialogRecord(r)->window;
        seenResult = GetDialogRecord(r)->result;
    });
    HWND dialog = GetDialogWindow(ref);
    EXPECT_EQ(seenWindow, dialog);
    EXPECT_EQ(seenResult, 0);
    // With a class cursor the window system would set that cursor again whenever the mouse moves
    // over the dialog, undoing one set by the program.
    EXPECT_EQ(GetClassLongPtr(dialog, GCL_HCURSOR), 0);

    RECT main{};
    RECT rect{};
    GetWindowRect(owner_, &main);
    GetWindowRect(dialog, &rect);
    // One pixel of tolerance, because the halves are cut to whole numbers when a width or height
    // is odd.
    EXPECT_NEAR((rect.left + rect.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((rect.top + rect.bottom) / 2, (main.top + main.bottom) / 2, 1);
    ShortRect placement;
    GetDialogRect(ref, &placement);
    EXPECT_TRUE(placement.Equals(ShortRect::FromRect(rect)));
}

TEST_F(DialogProcedureTest, OneTemplateKeepsTheFocusItsInitHookChose)
{
    struct Case {
        int16_t templateId;
        int16_t focused;
    };
    // Every other template's focus goes to its first tab stop.
    for (const Case& c : {Case{kNoDefaultFocusTemplate, kEditWords}, Case{300, kEditNumber}}) {
        // Static because the lambda in InitSlot::body captures nothing and still has to name the
        // dialog. It gets a new value in each round.
        static WindowRef ref;
        ref = OpenDialogRecord(0, c.templateId, InitSlot::Call);
        InitSlot::body = [] {
            SetFocus(GetDlgItem(GetDialogRecord(ref)->window, kEditWords));
            // OK closes the record, which ends the modal run; without this binding RunModalDialog
            // would not return. The hook sets the focus first and binds second, so the binding
            // happens with the focus already chosen.
            Slot<0>::body = [] { CloseDialogRecord(ref); };
            BindPushButton(ref, IDOK, Slot<0>::Call);
        };
        int focused = 0;
        ui_.SetResponder([&](HWND dialog) {
            // Read once the dialog is up, after the kit has decided about the focus and before the
            // click on OK moves it. The hook asks for kEditWords in both rounds, but only the
            // special template still has it there.
            focused = GetDlgCtrlID(GetFocus());
            ui_.Click(GetDlgItem(dialog, IDOK), 5, 5);
            return true;
        });
        EXPECT_EQ(RunModalDialog(ref, c.templateId), IDOK);
        EXPECT_EQ(focused, c.focused) << c.templateId;
    }
}

TEST_F(DialogProcedureTest, TheCurrentDialogFollowsTheDialogThatIsServed)
{
    int16_t currentInCallback = -1;
    Slot<0>::body = [&currentInCallback] { currentInCallback = GetCurrentDialogIndex(); };
    // Both dialogs use the same template, button and callback, so only the current index can tell
    // the callback which of them it is serving.
    const WindowRef first = OpenShown(301, [](WindowRef r) { BindPushButton(r, 200, Slot<0>::Call); });
    const WindowRef second = OpenShown(301, [](WindowRef r) { BindPushButton(r, 200, Slot<0>::Call); });
    const auto firstSlot = static_cast<int16_t>(WindowRefIndex(first));
    const auto secondSlot = static_cast<int16_t>(WindowRefIndex(second));

    // A handled message leaves its dialog current.
    SetCurrentDialogIndex(firstSlot);
    // The first dialog is current but the second is notified. The index has to change before the
    // callback runs, since callbacks act on the current dialog, and it stays changed because the
    // message was handled.
    Notify(GetDialogWindow(second), 200, BN_CLICKED);
    EXPECT_EQ(currentInCallback, secondSlot);
    EXPECT_EQ(GetCurrentDialogIndex(), secondSlot);

    // One it does not handle puts the previous one back.
    SetCurrentDialogIndex(firstSlot);
    // A message the kit has no use for. The index may move while it is looked at but must be back
    // at the first dialog afterwards, or passing traffic to one dialog would disturb work on
    // another.
    SendMessage(GetDialogWindow(second), WM_USER + 5, 0, 0);
    EXPECT_EQ(GetCurrentDialogIndex(), firstSlot);

    // A window that is no kit dialog's changes nothing.
    EXPECT_EQ(DialogKitDialogProc(owner_, WM_COMMAND, IDOK, 0), 0);
    EXPECT_EQ(GetCurrentDialogIndex(), firstSlot);

    // Closing the current one's record leaves the index; the next message
    // finds its own dialog again.
    SetCurrentDialogIndex(secondSlot);
    CloseDialogRecord(second);
    // The index now names a slot without a dialog, so it may not be taken as proof that one is
    // open. The next handled message sets it right, as the notification to the first dialog shows.
    EXPECT_EQ(GetCurrentDialogIndex(), secondSlot);
    Notify(GetDialogWindow(first), 200, BN_CLICKED);
    EXPECT_EQ(currentInCallback, firstSlot);
}

} // namespace
