/*
 * Keeps the slide show options for the run, lets the user edit them in a modal dialog, and
 * forwards a finished slide list to a player installed from outside. BindOptionItems fills the
 * dialog from g_options, and only OnOk writes the choices back, so Cancel changes nothing. The
 * handlers take no arguments and find the dialog through g_ref, which is set only while the dialog
 * runs. The rest keeps program-wide build times and formats them as a report per slide.
 */
#include "catalog/SlideShowOptions.h"

#include <cstdio>

#include "imaging/convert/NoiseTable.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

// Indexed by the transition's place in the dialog, so the order must match the buttons from
// kSlideShowFirstTransitionButton on. Entry 0 is no real transition: -1 tells the caller to draw
// one for each slide.
constexpr int32_t kTransitionCodes[kSlideShowTransitionCount] = {-1, 1, 2, 3, 4, 7, 8, 9, 10, 13};

SlideShowOptions g_options;
PlaySelectionSlidesCall g_play = nullptr;

// The dialog while it runs.
WindowRef g_ref = kNoWindowRef;

// A radio group is asked for by the id of its first button and answers with the id of the chosen
// one. 0 stands for no value and lies outside both groups' ids.
int16_t SelectedId(int16_t groupId)
{
    const auto* id = static_cast<const int16_t*>(GetDialogItemValue(g_ref, groupId));
    return id != nullptr ? *id : 0;
}

// Only timed advance needs the seconds.
void OnAdvanceChosen()
{
    EnableDialogItem(g_ref, kSlideShowSecondsField, SelectedId(kSlideShowClickButton) == kSlideShowTimedButton);
}

void OnOk()
{
    const int16_t advance = SelectedId(kSlideShowClickButton);
    g_options.timedAdvance = advance == kSlideShowTimedButton ? 1 : 0;
    // The seconds are read only for timed advance. With click advance the earlier number stays in
    // g_options and shows again the next time the dialog opens.
    if (g_options.timedAdvance) {
        const auto* seconds = static_cast<const int32_t*>(GetDialogItemValue(g_ref, kSlideShowSecondsField));
        // Clamped to 5 to 30 before narrowing to 16 bits: 3 becomes 5 and 45 becomes 30.
        if (seconds != nullptr)
            g_options.seconds = static_cast<int16_t>(*seconds < kSlideShowMinimumSeconds   ? kSlideShowMinimumSeconds
                                                     : *seconds > kSlideShowMaximumSeconds ? kSlideShowMaximumSeconds
                                                                                           : *seconds);
    }
    const int16_t transition = SelectedId(kSlideShowFirstTransitionButton);
    // The button id gives the index: 1584 - 1579 = 5, which is code 7. An id outside the ten
    // buttons leaves the former transition in place.
    if (transition >= kSlideShowFirstTransitionButton &&
        transition < kSlideShowFirstTransitionButton + kSlideShowTransitionCount)
        g_options.transitionIndex = static_cast<int16_t>(transition - kSlideShowFirstTransitionButton);
    const auto* loop = static_cast<const int32_t*>(GetDialogItemValue(g_ref, kSlideShowLoopBox));
    g_options.loop = loop != nullptr && *loop != 0 ? 1 : 0;
    CloseDialogRecord(g_ref);
}

void OnCancel()
{
    CloseDialogRecord(g_ref);
}

void BindOptionItems()
{
    const WindowRef ref = g_ref;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    // The index is added to a button id below, so a value outside 0 to 9 selects the first button
    // instead of an id outside the group.
    const int16_t index = g_options.transitionIndex >= 0 && g_options.transitionIndex < kSlideShowTransitionCount
                              ? g_options.transitionIndex
                              : 0;
    BindRadioGroup(ref, 0, kSlideShowFirstTransitionButton,
                   static_cast<int16_t>(kSlideShowFirstTransitionButton + kSlideShowTransitionCount - 1),
                   static_cast<int16_t>(kSlideShowFirstTransitionButton + index), nullptr);
    BindRadioGroup(ref, 0, kSlideShowClickButton, kSlideShowTimedButton,
                   g_options.timedAdvance ? kSlideShowTimedButton : kSlideShowClickButton, OnAdvanceChosen);
    BindEditInteger(ref, kSlideShowSecondsField, kSlideShowMinimumSeconds, kSlideShowMaximumSeconds, g_options.seconds,
                    1, 0, 0, 0, nullptr, 0);
    BindCheckBox(ref, kSlideShowLoopBox, g_options.loop, nullptr);
    // OnAdvanceChosen handles later clicks; this call sets the field's first state to match the
    // stored option.
    EnableDialogItem(ref, kSlideShowSecondsField, g_options.timedAdvance ? 1 : 0);
}

} // namespace

SlideShowOptions& GetSlideShowOptions()
{
    return g_options;
}

int32_t SlideShowTransitionCode(int16_t index)
{
    return index >= 0 && index < kSlideShowTransitionCount ? kTransitionCodes[index] : kTransitionCodes[0];
}

int32_t DrawSlideShowTransitionCode()
{
    const int b = g_noiseTable.NextByte();
    // Maps a byte evenly onto indices 1 to 9 and so skips the -1 at index 0: 0 gives 1, 29 gives
    // 261 / 256 + 1 = 2, and 255 gives 2295 / 256 + 1 = 9.
    return kTransitionCodes[(b * 9) / 256 + 1];
}

int RunSlideShowOptionsDialog()
{
    const WindowRef ref = OpenDialogRecord(0, kSlideShowOptionsTemplate, BindOptionItems);
    if (ref == kNoWindowRef)
        return 0;
    g_ref = ref;
    const int16_t result = RunModalDialog(ref, kSlideShowOptionsTemplate);
    // OnOk and OnCancel close the record themselves; a result of 0 leaves that to this line.
    if (result == 0)
        CloseDialogRecord(ref);
    g_ref = kNoWindowRef;
    return result == 1 ? 1 : 0;
}

void SetPlaySelectionSlidesCall(PlaySelectionSlidesCall call)
{
    g_play = call;
}

void PlaySelectionSlides(const SelectionSlide* slides, int count, int16_t seconds, int32_t timed, int32_t loop)
{
    if (g_play != nullptr && slides != nullptr && count > 0)
        g_play(slides, count, seconds, timed, loop);
}

// ---- Build times ------------------------------------------------------------------

SlideBuildTimes& GetSlideBuildTimes()
{
    static SlideBuildTimes times;
    return times;
}

std::string FormatSlideBuildTimes(const SlideBuildTimes& times, int slides)
{
    if (slides <= 0)
        return {};
    // Turns milliseconds into seconds and shares them among the slides in one division: 3000 ms
    // over 4 slides is 3000 / 4000 = 0.75.
    const double perSlide = 1000.0 * slides;
    char text[160];
    std::snprintf(text, sizeof text, "Slide show build time\n  Read  = %6.2f\n  Scale = %6.2f\n  Write = %6.2f",
                  times.read / perSlide, times.scale / perSlide, times.write / perSlide);
    return text;
}

int ReportSlideBuildTimes(int slides)
{
    CWinApp* app = AfxGetApp();
    // The default of 0 keeps the report off when the registry has no entry.
    if (app == nullptr || slides <= 0 || app->GetProfileInt(kSlideShowSection, kShowTimingsEntry, 0) == 0)
        return 0;
    AfxMessageBox(FormatSlideBuildTimes(GetSlideBuildTimes(), slides).c_str());
    return 1;
}
