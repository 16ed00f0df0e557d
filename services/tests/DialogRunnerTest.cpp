// Running kit dialogs modally, answered through the test driver, and
// modelessly: results, the bracket that disables the engine windows, nested
// runs, missing templates and the list of modeless dialogs.
#include "services/DialogRunner.h"

#include "services/tests/DialogKitFixture.h"

#include <string>
#include <vector>

namespace {

constexpr int16_t kSmallTemplate = 301;
constexpr int16_t kMoreButton = 200;

// How things stood while a modal window was up.
struct Seen {
    HWND window = nullptr;
    HWND owner = nullptr;
    std::string text;
    bool mainEnabled = true;
    bool modelessEnabled = true;
    int modalUi = 0;
    int16_t depth = 0;
};

// Each test fills script_ with presses, starts a run that blocks until the dialog is gone, then
// reads seen_. While the run blocks, the responder set in SetUp calls Answer for the window that
// is up, so checks on the disabled state must use the snapshots and not the state after the run.
class DialogRunnerTest : public DialogKitTest {
protected:
    void SetUp() override
    {
        DialogKitTest::SetUp();
        modeless_ = vl::test::MakeOwnerWindow("Tools", 700, 50, 100, 100);
        RegisterModelessWindow(modeless_);
        ui_.SetResponder([this](HWND modal) { return Answer(modal); });
    }
    void TearDown() override
    {
        // Also runs after a failed ASSERT, so the registered window and a message box limit set by
        // a test cannot leak into the next one.
        UnregisterModelessWindow(modeless_);
        SetMessageBoxLimit(0, 0);
        DialogKitTest::TearDown();
    }

    // Notes how things stand, then presses the next button of the script
    // (by id in a dialog, OK in a box).
    bool Answer(HWND modal)
    {
        Seen seen;
        seen.window = modal;
        seen.owner = GetWindow(modal, GW_OWNER);
        // Starts empty so that a dialog without this text control leaves an empty string in the
        // snapshot.
        char text[300] = "";
        GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
        seen.text = text;
        seen.mainEnabled = IsWindowEnabled(owner_) != FALSE;
        seen.modelessEnabled = IsWindowEnabled(modeless_) != FALSE;
        seen.modalUi = IsModalUiActive();
        seen.depth = GetModalDialogDepth();
        // Recorded before the press, because a press can close the window or open another one.
        // That keeps seen_ in the order the windows asked for an answer.
        seen_.push_back(seen);
        // A window with no dialog record is taken for a message box. It is answered without using
        // up a script entry, so a test expecting only a box can leave script_ empty.
        if (FindDialogByWindow(modal) == 0) {
            ui_.Click(ui_.FindByText("OK", modal), 5, 5);
            return true;
        }
        if (script_.empty())
            return false;
        const int id = script_.front();
        // Removed before the press: if the press starts a nested run, the inner Answer must find
        // the next id and not this one.
        script_.erase(script_.begin());
        // Escape goes in as a key press, since no button is looked up for it.
        if (id == VK_ESCAPE) {
            ui_.Press(static_cast<UINT>(id));
            return true;
        }
        HWND button = GetDlgItem(modal, id);
        if (button == nullptr)
            return false;
        ui_.Click(button, 5, 5);
        return true;
    }

    // Binds OK and Cancel to callbacks that close the record.
    static void BindCloseButtons(WindowRef ref)
    {
        // One target shared by all callers: binding a second dialog here redirects the first one's
        // buttons too. Use it for one open dialog at a time.
        static WindowRef bound;
        bound = ref;
        Slot<0>::body = [] { CloseDialogRecord(bound); };
        BindPushButton(ref, IDOK, Slot<0>::Call);
        BindPushButton(ref, IDCANCEL, Slot<0>::Call);
    }

    WindowRef OpenClosable(int16_t templateId)
    {
        const WindowRef ref = OpenDialogRecord(0, templateId, InitSlot::Call);
        // Set after opening because the body needs the ref, and before the run so that the buttons
        // are bound when the dialog starts. InitSlot is shared, so run this dialog before opening
        // the next one with it.
        InitSlot::body = [ref] { BindCloseButtons(ref); };
        return ref;
    }

    HWND modeless_ = nullptr;
    std::vector<int> script_;
    std::vector<Seen> seen_;
};

TEST_F(DialogRunnerTest, OkAndCancelAnswerTheirIds)
{
    struct Case {
        int press;
        int16_t result;
    };
    // Both buttons call the same closing callback, so the differing results can only come from
    // which button was pressed. Escape must give 2, the same as IDCANCEL.
    for (const Case& c : {Case{IDOK, 1}, Case{IDCANCEL, 2}, Case{VK_ESCAPE, 2}}) {
        seen_.clear();
        script_ = {c.press};
        const WindowRef ref = OpenClosable(kSmallTemplate);
        EXPECT_EQ(RunModalDialog(ref, kSmallTemplate), c.result) << c.press;
        ASSERT_EQ(seen_.size(), 1u);
        // While it ran: the main window and the modeless windows were
        // disabled and the modal-UI flag said so; the dialog was owned by
        // the engine owner window.
        EXPECT_FALSE(seen_[0].mainEnabled);
        EXPECT_FALSE(seen_[0].modelessEnabled);
        EXPECT_EQ(seen_[0].modalUi, 1);
        EXPECT_EQ(seen_[0].depth, 1);
        EXPECT_EQ(seen_[0].owner, owner_);
        // Afterwards everything is back and the record is gone.
        EXPECT_TRUE(IsWindowEnabled(owner_));
        EXPECT_TRUE(IsWindowEnabled(modeless_));
        EXPECT_EQ(IsModalUiActive(), 0);
        EXPECT_EQ(GetModalDialogDepth(), 0);
        EXPECT_EQ(GetOpenDialogCount(), 0);
        EXPECT_FALSE(IsWindow(seen_[0].window));
    }
}

TEST_F(DialogRunnerTest, AMissingTemplateShowsOneBoxAndAnswersZero)
{
    const WindowRef ref = OpenClosable(kSmallTemplate);
    // The record was opened for template 301 but the run asks for 999, so only the run fails. The
    // single snapshot is the error box, taken at depth 0 because no dialog was entered.
    EXPECT_EQ(RunModalDialog(ref, 999), 0);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].text, String(265) + " (-265)");
    EXPECT_EQ(seen_[0].depth, 0);
    EXPECT_EQ(seen_[0].owner, owner_);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(IsWindowEnabled(modeless_));
    EXPECT_EQ(IsModalUiActive(), 0);
    // The record stays for its caller to close.
    EXPECT_EQ(GetOpenDialogCount(), 1);
    CloseDialogRecord(ref);

    // The next run brackets as usual.
    seen_.clear();
    script_ = {IDOK};
    EXPECT_EQ(RunModalDialog(OpenClosable(kSmallTemplate), kSmallTemplate), 1);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_FALSE(seen_[0].mainEnabled);
    EXPECT_EQ(seen_[0].modalUi, 1);
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(IsModalUiActive(), 0);
}

TEST_F(DialogRunnerTest, AFailedRunWithItsBoxKeptBackLeavesNoDialogUp)
{
    SetMessageBoxLimit(1, 0);
    const WindowRef ref = OpenClosable(kSmallTemplate);
    EXPECT_EQ(RunModalDialog(ref, 999), 0);
    // No snapshot means the responder was never called: neither a box nor a dialog came up.
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(IsModalUiActive(), 0);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

TEST_F(DialogRunnerTest, ANestedRunKeepsTheEngineWindowsDisabledUntilTheOuterEnds)
{
    static WindowRef outer;
    static int16_t innerResult;
    outer = OpenDialogRecord(0, kSmallTemplate, InitSlot::Call);
    InitSlot::body = [] {
        BindCloseButtons(outer);
        // Runs inside the outer dialog's modal loop when the extra button is pressed. The outer
        // init body has finished by then, so InitSlot can be given a new one.
        Slot<1>::body = [] {
            // A dialog over this one, owned by it.
            const WindowRef inner = OpenDialogRecord(0, kSmallTemplate, InitSlot::Call);
            InitSlot::body = [inner] {
                // Has its own static and slot. Going through BindCloseButtons would point the
                // outer OK button at the inner record, and the outer dialog could then not be
                // closed by the last press.
                static WindowRef bound;
                bound = inner;
                Slot<2>::body = [] { CloseDialogRecord(bound); };
                BindPushButton(inner, IDOK, Slot<2>::Call);
            };
            innerResult = RunModalDialog(inner, kSmallTemplate, outer);
        };
        BindPushButton(outer, kMoreButton, Slot<1>::Call);
    };
    // The first id opens the inner dialog, the second closes it and the third closes the outer
    // one, so the depth goes 1, 2, 1.
    script_ = {kMoreButton, IDOK, IDOK};
    EXPECT_EQ(RunModalDialog(outer, kSmallTemplate), 1);
    EXPECT_EQ(innerResult, 1);

    ASSERT_EQ(seen_.size(), 3u);
    // The outer dialog, the inner one over it, the outer one again.
    EXPECT_EQ(seen_[0].depth, 1);
    EXPECT_EQ(seen_[1].depth, 2);
    EXPECT_EQ(seen_[1].owner, seen_[0].window);
    EXPECT_EQ(seen_[2].window, seen_[0].window);
    EXPECT_EQ(seen_[2].depth, 1);
    // The last snapshot is the telling one: it is taken after the inner run ended, and the windows
    // must still be disabled. The flag stays 1 even at depth 2, so it is not a count.
    for (const Seen& s : seen_) {
        EXPECT_FALSE(s.mainEnabled);
        EXPECT_FALSE(s.modelessEnabled);
        EXPECT_EQ(s.modalUi, 1);
    }
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_TRUE(IsWindowEnabled(modeless_));
    EXPECT_EQ(IsModalUiActive(), 0);
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

TEST_F(DialogRunnerTest, AnOwnerWindowGetsTheFocusBackAfterwards)
{
    HWND other = vl::test::MakeOwnerWindow("Other", 300, 300, 200, 100);
    script_ = {IDCANCEL};
    EXPECT_EQ(RunModalDialogOwnedBy(OpenClosable(kSmallTemplate), kSmallTemplate, other), 2);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].owner, other);
    EXPECT_EQ(GetFocus(), other);
}

TEST_F(DialogRunnerTest, ARunWithoutARecordMakesNoDialog)
{
    // A ref with no record opened behind it. The empty seen_ shows that this case brings up no
    // error box either, unlike a missing template.
    EXPECT_EQ(RunModalDialog(MakeDialogRef(12), kSmallTemplate), 0);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(GetModalDialogDepth(), 0);
    EXPECT_EQ(IsModalUiActive(), 0);
}

int g_paletteOpened = 0;
void PaletteOpened() { ++g_paletteOpened; }

TEST_F(DialogRunnerTest, ModelessDialogsShowAsAskedExceptThePalette)
{
    g_paletteOpened = 0;
    SetDialogKitHooks(PaletteOpened, nullptr);
    struct Case {
        int16_t templateId;
        int16_t show;
        bool visible;
    };
    // Template 231 is the exception: it shows although 0 was passed, and it alone fires the hook,
    // which is why the counter ends at 1 after three dialogs.
    for (const Case& c : {Case{kSmallTemplate, 0, false}, Case{kSmallTemplate, 1, true}, Case{231, 0, true}}) {
        const WindowRef ref = OpenDialogRecord(0, c.templateId, nullptr);
        HWND window = reinterpret_cast<HWND>(1);
        EXPECT_EQ(CreateModelessDialog(ref, c.templateId, &window, c.show), 0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visible) << c.templateId << " " << c.show;
        EXPECT_EQ(GetWindow(window, GW_OWNER), owner_);
        EXPECT_EQ(GetDialogRecord(ref)->window, window);
        EXPECT_EQ(GetDialogRecord(ref)->modal, 0);
        // Modeless dialogs take no part in the modal bracket.
        EXPECT_TRUE(IsWindowEnabled(owner_));
    }
    EXPECT_EQ(g_paletteOpened, 1);
    EXPECT_EQ(CountModelessDialogs(), 3);
    SetDialogKitHooks(nullptr, nullptr);
}

TEST_F(DialogRunnerTest, TheModelessListHoldsTwentyAndForgetsClosedDialogs)
{
    std::vector<WindowRef> refs;
    std::vector<HWND> windows;
    // One more than the list holds, so indexes 0 to 19 are listed and index 20 is left over.
    for (int i = 0; i < kModelessDialogListSize + 1; ++i) {
        refs.push_back(OpenDialogRecord(0, kSmallTemplate, nullptr));
        HWND window = nullptr;
        CreateModelessDialog(refs.back(), kSmallTemplate, &window, 1);
        windows.push_back(window);
    }
    // The 21st is made and shown but not listed.
    EXPECT_TRUE(IsWindowVisible(windows[20]));
    EXPECT_EQ(CountModelessDialogs(), 20);
    for (int n = 0; n < 20; ++n)
        EXPECT_EQ(GetModelessDialog(n), windows[static_cast<size_t>(n)]);
    EXPECT_EQ(GetModelessDialog(20), nullptr);

    // Closing a record takes its window off the list: no entry is ever a
    // window that is gone.
    CloseDialogRecord(refs[4]);
    EXPECT_FALSE(IsWindow(windows[4]));
    // 20 less the closed one. The unlisted 21st window is not moved into the free place.
    EXPECT_EQ(CountModelessDialogs(), 19);
    // A gap would fail here, since IsWindow is false for null: the remaining entries must sit
    // together at indexes 0 to 18.
    for (int n = 0; n < CountModelessDialogs(); ++n)
        EXPECT_TRUE(IsWindow(GetModelessDialog(n))) << n;
    // refs[4] is closed a second time here, so the loop also relies on closing an already closed
    // ref doing no harm.
    for (WindowRef ref : refs)
        CloseDialogRecord(ref);
    EXPECT_EQ(CountModelessDialogs(), 0);
}

TEST_F(DialogRunnerTest, AModelessDialogThatCannotBeMadeReportsNothing)
{
    const WindowRef ref = OpenDialogRecord(0, kSmallTemplate, nullptr);
    // Starts non-null so the check below proves that the call cleared it. The return value is 0
    // here as for a dialog that was made, so a null window is what tells the caller of the
    // failure.
    HWND window = reinterpret_cast<HWND>(1);
    EXPECT_EQ(CreateModelessDialog(ref, 999, &window, 1), 0);
    EXPECT_EQ(window, nullptr);
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(CountModelessDialogs(), 0);
}

} // namespace
