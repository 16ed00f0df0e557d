/*
 * Runs the four amount dialogs and, on OK, the image command that uses the amounts.
 * RunAmountDialog puts the window and dialog in the shared Run, where the binding and button
 * procedures find them; an OK handler stores the typed amounts, closes the dialog, runs its
 * command and leaves the status in Run.result. The amounts are stored before the command runs and
 * outlive the dialog.
 */
#include "operations/filters/EngineAmountDialogs.h"

#include <algorithm>

#include "model/ImageCommands.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionMaskCommands.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"

namespace {

constexpr int16_t kCommandFeather = 5077;
constexpr int16_t kCommandBorder = 5090;

// The last blur and unsharp amounts, which the dialogs start from and the 5143 and 5144 accessors
// share. Feather and border amounts are kept behind their own Get and Set functions instead.
int16_t g_blurAmount = 25;
int16_t g_unsharp[3] = {50, 25, 0};

// The dialog being shown: one at a time, the dialogs being modal.
struct AmountRun {
    ImageWindowRecord* window = nullptr;
    WindowRef dialog = 0;
    int16_t result = 0;
} Run;

// A missing value becomes the low limit, so the feather field then yields 1 and the blur field 0.
// Call it before the dialog record is closed, as the value is fetched through Run.dialog.
int16_t Typed(int16_t id, int32_t low, int32_t high)
{
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(Run.dialog, id));
    return static_cast<int16_t>(std::clamp(value != nullptr ? *value : low, low, high));
}

void Cancel()
{
    CloseDialogRecord(Run.dialog);
    Run.result = 0;
}

void Bind(int16_t id, int32_t low, int32_t high, int32_t value)
{
    BindEditInteger(Run.dialog, id, low, high, value, 1, 0, 0, 0, nullptr, 0);
}

void FeatherOk()
{
    SetFeatherAmount(Typed(kFeatherAmountItem, 1, 100));
    CloseDialogRecord(Run.dialog);
    Run.result = ExecuteImageCommand(Run.window, kCommandFeather);
}

void BorderOk()
{
    SetBorderAmount(Typed(kBorderAmountItem, 1, 100));
    CloseDialogRecord(Run.dialog);
    Run.result = ExecuteImageCommand(Run.window, kCommandBorder);
}

// An amount of 0 is remembered but runs no command, and the result is then 0, the same as after
// Cancel.
void BlurOk()
{
    g_blurAmount = Typed(kBlurAmountItem, 0, 100);
    CloseDialogRecord(Run.dialog);
    Run.result = g_blurAmount != 0 ? ExecuteImageCommand(Run.window, kCommandBlurAmount) : 0;
}

// All three amounts are stored, but a second amount of 0 alone skips the command; 50, 0, 10
// returns 0 without running it.
void UnsharpOk()
{
    g_unsharp[0] = Typed(kUnsharpFirstItem, 1, 100);
    g_unsharp[1] = Typed(kUnsharpSecondItem, 0, 100);
    g_unsharp[2] = Typed(kUnsharpThirdItem, 0, 255);
    CloseDialogRecord(Run.dialog);
    Run.result = g_unsharp[1] != 0 ? ExecuteImageCommand(Run.window, kCommandUnsharpAmounts) : 0;
}

void BindButtons(DialogItemProc ok)
{
    BindPushButton(Run.dialog, IDOK, ok);
    BindPushButton(Run.dialog, IDCANCEL, Cancel);
}

void BindFeather()
{
    Bind(kFeatherAmountItem, 1, 100, GetFeatherAmount());
    BindButtons(FeatherOk);
}

void BindBorder()
{
    Bind(kBorderAmountItem, 1, 100, GetBorderAmount());
    BindButtons(BorderOk);
}

void BindBlur()
{
    Bind(kBlurAmountItem, 0, 100, g_blurAmount);
    BindButtons(BlurOk);
}

void BindUnsharp()
{
    Bind(kUnsharpFirstItem, 1, 100, g_unsharp[0]);
    Bind(kUnsharpSecondItem, 0, 100, g_unsharp[1]);
    Bind(kUnsharpThirdItem, 0, 255, g_unsharp[2]);
    BindButtons(UnsharpOk);
}

// Returns -1 when the dialog cannot be opened, 0 after Cancel, and otherwise the result the OK
// handler left.
int16_t RunAmountDialog(ImageWindowRecord* window, int16_t templateId, DialogHook bind)
{
    // Saved and put back on both ways out, so a dialog started while another is still running does
    // not lose the outer one's window, reference and result.
    const AmountRun outer = Run;
    Run = AmountRun{window, 0, 0};
    const WindowRef ref = OpenDialogRecord(0, templateId, bind);
    if (ref == kNoWindowRef) {
        Run = outer;
        return -1;
    }
    // Must be set before the modal run, because the button handlers read and close the dialog
    // through it.
    Run.dialog = ref;
    if (RunModalDialog(ref, templateId) == 0)
        CloseDialogRecord(ref);
    // Copied out first, since restoring the outer state overwrites Run.result.
    const int16_t result = Run.result;
    Run = outer;
    return result;
}

} // namespace

int16_t RunFeatherDialog(ImageWindowRecord* window) { return RunAmountDialog(window, kFeatherDialog, BindFeather); }

int16_t RunBorderDialog(ImageWindowRecord* window) { return RunAmountDialog(window, kBorderDialog, BindBorder); }

int16_t RunCommand5143Dialog(ImageWindowRecord* window)
{
    return RunAmountDialog(window, kBlurAmountDialog, BindBlur);
}

int16_t RunCommand5144Dialog(ImageWindowRecord* window)
{
    return RunAmountDialog(window, kUnsharpDialog, BindUnsharp);
}

int16_t GetCommand5143Amount() { return g_blurAmount; }

// Stores the amount as given; the 0 to 100 range is applied to typed values, so a caller has to
// keep to it.
void SetCommand5143Amount(int16_t amount) { g_blurAmount = amount; }

// A null pointer skips that amount, so a caller can ask for just the ones it needs.
void GetCommand5144Amounts(int16_t* first, int16_t* second, int16_t* third)
{
    if (first != nullptr)
        *first = g_unsharp[0];
    if (second != nullptr)
        *second = g_unsharp[1];
    if (third != nullptr)
        *third = g_unsharp[2];
}

// Like the single amount, these are stored without clamping; the dialog's ranges are 1 to 100, 0
// to 100 and 0 to 255.
void SetCommand5144Amounts(int16_t first, int16_t second, int16_t third)
{
    g_unsharp[0] = first;
    g_unsharp[1] = second;
    g_unsharp[2] = third;
}

int32_t ScaleFeatherAmount(const ImageDescriptorRecord* image, int32_t amount)
{
    return ScaleAmountForImage(image, amount, 64);
}

int32_t ScaleBorderAmount(const ImageDescriptorRecord* image, int32_t amount)
{
    return ScaleAmountForImage(image, amount, 64);
}
