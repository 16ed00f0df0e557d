/*
 * Runs a modal dialog over a working copy of one slide's options and hands the edits back only on
 * OK. RunSlideOptionsDialog fills the single g_run record and starts the run, BindItems ties the
 * items to their starting values once the window exists, and OnOk reads them back into the copy.
 * The item callbacks get no pointer to the choice, so they reach it through g_run, and a second
 * run is refused while one is active. Timing and transition items are bound and read back under
 * the same two tests, which have to stay in step.
 */
#include "slideshow/SlideOptionsDialog.h"

#include <algorithm>

#include "catalog/SlideShowOptions.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "slideshow/SlideShowModel.h"

namespace {

// The dialog while it runs.
struct OptionsRun {
    WindowRef ref = kNoWindowRef;
    int kind = 0;
    int all = 0;
    // Capped by both the list's length and the template's ten buttons, so an index below it is
    // valid for the list and for the button ids alike.
    int buttons = 0;
    // Borrowed from the caller, as choice is from a local of RunSlideOptionsDialog; both pointers
    // hold only during the run, which is why g_run is cleared on the way out.
    const std::vector<int32_t>* transitions = nullptr;
    SlideOptionsChoice* choice = nullptr;
};
OptionsRun g_run;

// Each test excludes one kind, so kind 0 passes both: 1 drops the timing and 2 drops the
// transition.
bool Timing() { return g_run.kind != 1; }
bool Transition() { return g_run.kind != 2; }

// A group's value is read under the id of its first button and is itself the id of the chosen
// button; 0 stands for none chosen.
int16_t Selected(int16_t groupId)
{
    const auto* id = static_cast<const int16_t*>(GetDialogItemValue(g_run.ref, groupId));
    return id != nullptr ? *id : 0;
}

int32_t Checked(int16_t id)
{
    const auto* state = static_cast<const int32_t*>(GetDialogItemValue(g_run.ref, id));
    return state != nullptr && *state != 0 ? 1 : 0;
}

// Typing seconds means timed advance.
void OnSecondsTyped(int16_t code)
{
    // Other notification codes leave the click or timed choice as it is.
    if (code != kEditChanged)
        return;
    const int16_t timed = kSlideOptionsTimed;
    SetDialogItemValue(g_run.ref, kSlideOptionsClick, &timed);
}

void OnOk()
{
    SlideOptionsChoice& c = *g_run.choice;
    if (Timing()) {
        if (Selected(kSlideOptionsClick) == kSlideOptionsTimed) {
            // The value is clamped before it is narrowed: 1200 becomes 999, -5 becomes 0, and both
            // fit 16 bits. Without a value the old seconds stay.
            const auto* seconds = static_cast<const int32_t*>(GetDialogItemValue(g_run.ref, kSlideOptionsSeconds));
            c.autoAdvance = 1;
            if (seconds != nullptr)
                c.seconds = static_cast<int16_t>(std::clamp<int32_t>(*seconds, 0, kSlideOptionsMaxSeconds));
        } else if (c.autoAdvance == 1) {
            c.autoAdvance = 0;
        }
        // A click chosen for a slide that already waited keeps its own kind
        // of waiting (the show's click-only value among them).
        c.loop = Checked(kSlideOptionsLoop);
        c.allTiming = g_run.all ? 1 : Checked(kSlideOptionsAllTiming);
    }
    if (Transition()) {
        // Button ids are consecutive, so id 1582 gives index 3. With none chosen the result is 0 -
        // 1579, which fails the index test below.
        const int index = Selected(kSlideOptionsFirstTransition) - kSlideOptionsFirstTransition;
        const std::vector<int32_t>& list = *g_run.transitions;
        // With no button chosen (the slide's transition is not among them)
        // the slide keeps its own.
        if (index >= 0 && index < g_run.buttons && index < static_cast<int>(list.size()))
            c.transition = list[index];
        c.allTransitions = g_run.all ? 1 : Checked(kSlideOptionsAllTransitions);
    }
    CloseDialogRecord(g_run.ref);
}

void OnCancel() { CloseDialogRecord(g_run.ref); }

// The label a transition id has among the selection show's buttons.
void LabelTransitionButtons(HWND dialog)
{
    // All template labels are copied before any is replaced. Were button 0 relabelled first, its
    // own text would be gone when a later button needed it.
    char labels[kSlideOptionsTransitionButtons][64] = {};
    for (int i = 0; i < kSlideOptionsTransitionButtons; ++i)
        GetDlgItemText(dialog, kSlideOptionsFirstTransition + i, labels[i], sizeof labels[i]);
    for (int j = 0; j < g_run.buttons; ++j)
        for (int16_t i = 0; i < kSlideOptionsTransitionButtons; ++i)
            if (SlideShowTransitionCode(i) == (*g_run.transitions)[j]) {
                SetDlgItemText(dialog, kSlideOptionsFirstTransition + j, labels[i]);
                break;
            }
}

void BindItems()
{
    const WindowRef ref = g_run.ref;
    const SlideOptionsChoice& c = *g_run.choice;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    const int16_t last = static_cast<int16_t>(kSlideOptionsFirstTransition + g_run.buttons - 1);
    // The slide's transition is shown chosen; one the buttons do not offer
    // leaves them all clear, so that OK alone does not change it.
    int16_t selected = 0;
    // If the list holds the same transition twice, the later button is the one selected.
    for (int j = 0; j < g_run.buttons; ++j)
        if ((*g_run.transitions)[j] == c.transition)
            selected = static_cast<int16_t>(kSlideOptionsFirstTransition + j);
    if (Transition()) {
        BindRadioGroup(ref, 0, kSlideOptionsFirstTransition, last, selected, nullptr);
        BindCheckBox(ref, kSlideOptionsAllTransitions, g_run.all ? 1 : c.allTransitions, nullptr);
    }
    if (Timing()) {
        BindRadioGroup(ref, 0, kSlideOptionsClick, kSlideOptionsTimed,
                       c.autoAdvance == 1 ? kSlideOptionsTimed : kSlideOptionsClick, nullptr);
        BindEditInteger(ref, kSlideOptionsSeconds, 0, kSlideOptionsMaxSeconds, c.seconds, 1, 0, 0, 0, OnSecondsTyped,
                        0);
        BindCheckBox(ref, kSlideOptionsLoop, c.loop, nullptr);
        BindCheckBox(ref, kSlideOptionsAllTiming, g_run.all ? 1 : c.allTiming, nullptr);
    }
    HWND dialog = GetDialogWindowOfRef(ref);
    if (dialog == nullptr)
        return;
    // The "all slides" boxes are this dialog's; the transitions beyond the
    // show's list are not offered.
    ShowWindow(GetDlgItem(dialog, kSlideOptionsAllTiming), SW_SHOW);
    ShowWindow(GetDlgItem(dialog, kSlideOptionsAllTransitions), SW_SHOW);
    for (int i = g_run.buttons; i < kSlideOptionsTransitionButtons; ++i)
        ShowWindow(GetDlgItem(dialog, kSlideOptionsFirstTransition + i), SW_HIDE);
    LabelTransitionButtons(dialog);
    const int16_t timingIds[] = {kSlideOptionsClick, kSlideOptionsTimed, kSlideOptionsSeconds, kSlideOptionsLoop,
                                 kSlideOptionsAllTiming};
    // With all set, the "all slides" box is greyed while the other timing items stay usable.
    for (int16_t id : timingIds)
        EnableWindow(GetDlgItem(dialog, id), Timing() && !(g_run.all && id == kSlideOptionsAllTiming));
    for (int i = 0; i < g_run.buttons; ++i)
        EnableWindow(GetDlgItem(dialog, kSlideOptionsFirstTransition + i), Transition());
    EnableWindow(GetDlgItem(dialog, kSlideOptionsAllTransitions), Transition() && !g_run.all);
    // The part this kind leaves alone still shows the slide's values, greyed.
    if (!Transition())
        CheckRadioButton(dialog, kSlideOptionsFirstTransition, last, selected);
    if (!Timing()) {
        CheckRadioButton(dialog, kSlideOptionsClick, kSlideOptionsTimed,
                         c.autoAdvance == 1 ? kSlideOptionsTimed : kSlideOptionsClick);
        // The control takes an unsigned number, so a negative value is raised to 0 first; -1 would
        // otherwise show as 4294967295.
        SetDlgItemInt(dialog, kSlideOptionsSeconds, static_cast<UINT>(std::max<int16_t>(c.seconds, 0)), FALSE);
        CheckDlgButton(dialog, kSlideOptionsLoop, c.loop != 0 ? BST_CHECKED : BST_UNCHECKED);
    }
}

} // namespace

int RunSlideOptionsDialog(int kind, int all, const std::vector<int32_t>& transitions, SlideOptionsChoice* choice)
{
    // A refused call returns 0 just as Cancel does. An empty transition list is refused even for
    // the timing-only kind.
    if (choice == nullptr || transitions.empty() || g_run.ref != kNoWindowRef)
        return 0;
    g_run = OptionsRun{};
    g_run.kind = kind;
    g_run.all = all;
    g_run.buttons = std::min<int>(static_cast<int>(transitions.size()), kSlideOptionsTransitionButtons);
    g_run.transitions = &transitions;
    SlideOptionsChoice working = *choice;
    g_run.choice = &working;
    // The items are bound when the window is made, inside the run.
    const WindowRef ref = OpenDialogRecord(0, kSlideOptionsTemplate, BindItems);
    if (ref == kNoWindowRef) {
        g_run = OptionsRun{};
        return 0;
    }
    // Has to be set before the modal run, since BindItems and the item callbacks address the
    // dialog through it.
    g_run.ref = ref;
    const int16_t result = RunModalDialog(ref, kSlideOptionsTemplate);
    if (result == 0)
        CloseDialogRecord(ref);
    g_run = OptionsRun{};
    if (result != 1)
        return 0;
    *choice = working;
    return 1;
}
