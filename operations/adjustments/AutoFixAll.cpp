// The fix-all dialog: a chosen set of the automatic fixes run in a fixed
// order under one progress display, and taken back newest first on Cancel.
#include <cstdint>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageViewCoreWindow.h"
#include "model/SelectionOutline.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/adjustments/AutoFixes.h"
#include "operations/geometry/ImageSizeCommand.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The steps in the order they run. Levels stands for brightness and
// contrast together; its done flag is kept under brightness.
struct FixStep {
    AutoFixChoice choice;
    unsigned progressText;
    int (*run)(ImageWindowRecord*, ImageDescriptorRecord*);
};

int RunColourStep(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    return AutoColorImage(window, image) == 0 ? 1 : 0;
}

constexpr FixStep kSteps[] = {
    {kFixStraighten, kRotateProgressText, AutoStraightenImage},
    {kFixTrim, kTrimProgressText, AutoTrimImage},
    {kFixBrightness, kToneProgressText, AutoLevelsImage},
    {kFixColour, kToneProgressText, RunColourStep},
    {kFixSoften, kSoftenProgressText, AutoSoftenImage},
    {kFixSharpen, kSharpenProgressText, AutoSharpenImage},
};

// Taken back in this order; the steps that change the image's size have
// the window follow the size they leave.
constexpr AutoFixChoice kUndoOrder[] = {kFixSharpen, kFixSoften,     kFixColour,
                                        kFixBrightness, kFixStraighten, kFixTrim};

struct AutoFixState {
    bool choicesSet = false;
    AutoFixChoices choices;
    bool running = false;
    // Steps that changed the image and wait to be taken back on Cancel.
    bool done[kAutoFixChoiceCount] = {};
    ImageWindowRecord* window = nullptr;
    ImageDescriptorRecord* image = nullptr;
    WindowRef ref = kNoWindowRef;
};
AutoFixState g_state;

bool Chosen(AutoFixChoice choice)
{
    if (choice == kFixBrightness)
        return g_state.choices.on[kFixBrightness] || g_state.choices.on[kFixContrast];
    return g_state.choices.on[choice];
}

void UndoAutoFixes()
{
    ImageDescriptorRecord* image = g_state.image;
    ImageWindowRecord* window = g_state.window;
    bool undone = false;
    for (AutoFixChoice choice : kUndoOrder) {
        if (!Chosen(choice) || !g_state.done[choice])
            continue;
        undone = true;
        ShortRect area;
        SwitchUndoVersion(image, &area, kUndoToOlder);
        g_state.done[choice] = false;
        if (choice == kFixContrast || choice == kFixBrightness)
            g_state.done[kFixContrast] = false;
        if (choice == kFixTrim || choice == kFixStraighten) {
            const int32_t numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
            const int32_t denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
            window->zoomedWidth = int32_t{image->width} * numerator / denominator;
            window->zoomedHeight = int32_t{image->height} * numerator / denominator;
            UpdateAllImageViews(window);
        }
    }
    // The versions given back are dropped, so that Redo cannot bring a
    // cancelled fix back. The windows show the picture given back, as each
    // fix showed its own.
    if (undone) {
        DiscardNewerVersions(&image->planes[0]);
        RefreshImageArea(nullptr);
    }
}

void ApplyAutoFixes()
{
    const WindowRef ref = g_state.ref;
    for (int c = 0; c < kAutoFixChoiceCount; ++c) {
        const auto* state = static_cast<const int32_t*>(GetDialogItemValue(ref, static_cast<int16_t>(kAutoFixFirstCheck + c)));
        g_state.choices.on[c] = state != nullptr && *state != 0;
        g_state.done[c] = false;
    }
    int16_t steps = 0;
    for (const FixStep& step : kSteps)
        steps = static_cast<int16_t>(steps + (Chosen(step.choice) ? 1 : 0));
    const int16_t depth = PushProgressStage(steps);
    g_state.running = true;
    int16_t finished = 0;
    for (const FixStep& step : kSteps) {
        if (!Chosen(step.choice))
            continue;
        SetProgressTextById(step.progressText);
        SetProgressStageDone(depth, finished);
        UpdateProgress(kProgressBegin, 0);
        // Only a step that changed the image has an undo step to take back.
        if (step.run(g_state.window, g_state.image) != 0) {
            g_state.done[step.choice] = true;
            if (step.choice == kFixBrightness)
                g_state.done[kFixContrast] = true;
        }
        ++finished;
        if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(finished * 100 / steps)) ==
            kStatusAlreadyReported) {
            SetProgressDepth(depth);
            UpdateProgress(kProgressEnd, 0);
            g_state.running = false;
            UndoAutoFixes();
            return;
        }
    }
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    g_state.running = false;
    EnableDialogItem(ref, kAutoFixApplyItem, 0);
    ShowDialogItem(ref, kAutoFixApplyItem, 0);
    EnableDialogItem(ref, IDOK, 1);
    ShowDialogItem(ref, IDOK, 1);
    SendMessage(GetDialogWindow(ref), DM_SETDEFID, IDOK, 0);
}

void OnAutoFixOk() { CloseDialogRecord(g_state.ref); }

void OnAutoFixCancel()
{
    UndoAutoFixes();
    CloseDialogRecord(g_state.ref);
}

void BindAutoFixItems()
{
    const WindowRef ref = g_state.ref;
    BindPushButton(ref, IDOK, OnAutoFixOk);
    BindPushButton(ref, IDCANCEL, OnAutoFixCancel);
    BindPushButton(ref, kAutoFixApplyItem, ApplyAutoFixes);
    const bool colour = g_state.image->depth >= 24;
    for (int c = 0; c < kAutoFixChoiceCount; ++c) {
        const bool on = g_state.choices.on[c] && (c != kFixColour || colour);
        BindCheckBox(ref, static_cast<int16_t>(kAutoFixFirstCheck + c), on ? 1 : 0, nullptr);
    }
    // OK comes once the fixes have been applied; till then Enter applies.
    EnableDialogItem(ref, IDOK, 0);
    ShowDialogItem(ref, IDOK, 0);
    SendMessage(GetDialogWindow(ref), DM_SETDEFID, kAutoFixApplyItem, 0);
}

} // namespace

const AutoFixChoices& GetAutoFixChoices() { return g_state.choices; }

void ResetAutoFixState() { g_state = AutoFixState{}; }

bool IsAutoFixAllRunning() { return g_state.running; }

int RunAutoFixAll(ImageWindowRecord* window, ImageDescriptorRecord* image)
{
    if (window == nullptr || image == nullptr)
        return 0;
    if (!g_state.choicesSet) {
        for (bool& on : g_state.choices.on)
            on = true;
        g_state.choices.on[kFixColour] = image->depth >= 24;
        g_state.choicesSet = true;
    }
    if (HasSelectionOutline(image))
        return 0;
    g_state.window = window;
    g_state.image = image;
    for (bool& done : g_state.done)
        done = false;
    const WindowRef outer = g_state.ref;
    g_state.ref = OpenDialogRecord(0, kAutoFixDialog, BindAutoFixItems);
    if (g_state.ref != kNoWindowRef && RunModalDialog(g_state.ref, kAutoFixDialog) == 0)
        CloseDialogRecord(g_state.ref);
    g_state.ref = outer;
    return 1;
}
