#include "templates/PageGradientDialog.h"

#include <cstring>

#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "templates/TemplateDatabase.h"
#include "tools/ColorPicker.h"

namespace {

// The dialog while it runs.
struct GradientDialogState {
    WindowRef ref = kNoWindowRef;
    TemplateDatabase* page = nullptr;
    uint8_t colour1[3] = {};
    uint8_t colour2[3] = {};
    int16_t pickingFor = 0;
    int result = 0;
};
GradientDialogState g_dialog;

uint8_t* SwatchColour(int16_t id) { return id == kGradientColour1Swatch ? g_dialog.colour1 : g_dialog.colour2; }

void PaintSwatch(int16_t id, ShortRect rect)
{
    const uint8_t* c = SwatchColour(id);
    BeginDialogDrawing(g_dialog.ref);
    FillColorRect(g_dialog.ref,
                  ShortRect(static_cast<int16_t>(rect.left + 1), static_cast<int16_t>(rect.top + 1),
                            static_cast<int16_t>(rect.right - 1), static_cast<int16_t>(rect.bottom - 1)),
                  RgbColor{c[0], c[1], c[2]});
    EndDialogDrawing(g_dialog.ref);
}

void RedrawSwatch(int16_t id)
{
    ShortRect rect;
    if (GetDialogItemRect(g_dialog.ref, id, &rect) != 0)
        PaintSwatch(id, rect);
}

// The picker tells each accepted pick; the swatch keeps and shows it.
void OnColourPicked(const uint8_t* rgb, const uint8_t*)
{
    if (rgb == nullptr || g_dialog.pickingFor == 0)
        return;
    std::memcpy(SwatchColour(g_dialog.pickingFor), rgb, 3);
    RedrawSwatch(g_dialog.pickingFor);
}

void PickColour(int16_t id)
{
    g_dialog.pickingFor = id;
    const uint8_t* c = SwatchColour(id);
    uint8_t rgb[4] = {c[0], c[1], c[2], 0};
    uint8_t cmyk[4] = {};
    RunColorPicker(rgb, cmyk, OnColourPicked, id == kGradientColour1Swatch ? 1 : 0, GetDialogWindow(g_dialog.ref));
}

void OnOk()
{
    const auto* selected = static_cast<const int16_t*>(GetDialogItemValue(g_dialog.ref, kGradientPlainButton));
    const auto* option = static_cast<const int32_t*>(GetDialogItemValue(g_dialog.ref, kGradientOptionBox));
    TemplateDatabase* page = g_dialog.page;
    page->SetGradientOption(option != nullptr && *option != 0 ? 1 : 0);
    page->SetGradientKind(GradientKindForButton(selected != nullptr ? *selected : kGradientPlainButton));
    page->SetPageColor1(g_dialog.colour1);
    page->SetPageColor2(g_dialog.colour2);
    g_dialog.result = 1;
    CloseDialogRecord(g_dialog.ref);
}

void OnCancel()
{
    g_dialog.result = 0;
    CloseDialogRecord(g_dialog.ref);
}

void BindGradientItems()
{
    const WindowRef ref = g_dialog.ref;
    TemplateDatabase* page = g_dialog.page;
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    BindRadioGroup(ref, 0, kGradientPlainButton, kGradientVerticalButton,
                   GradientButtonForKind(page->GetGradientKind()), nullptr);
    BindCheckBox(ref, kGradientOptionBox, page->GetGradientOption() != 0 ? 1 : 0, nullptr);
    BindUserItem(
        ref, kGradientColour1Swatch, nullptr, [](ShortRect rect) { PaintSwatch(kGradientColour1Swatch, rect); },
        [](uint32_t, ShortPoint) { PickColour(kGradientColour1Swatch); }, nullptr, nullptr, nullptr);
    BindUserItem(
        ref, kGradientColour2Swatch, nullptr, [](ShortRect rect) { PaintSwatch(kGradientColour2Swatch, rect); },
        [](uint32_t, ShortPoint) { PickColour(kGradientColour2Swatch); }, nullptr, nullptr, nullptr);
}

} // namespace

int16_t GradientButtonForKind(int32_t kind)
{
    return kind == 1 ? kGradientVerticalButton : kind == 2 ? kGradientHorizontalButton : kGradientPlainButton;
}

int32_t GradientKindForButton(int16_t button)
{
    return button == kGradientVerticalButton ? 1 : button == kGradientHorizontalButton ? 2 : 0;
}

int RunPageGradientDialog(TemplateDatabase* page)
{
    if (page == nullptr || g_dialog.ref != kNoWindowRef)
        return 0;
    g_dialog = GradientDialogState{};
    g_dialog.page = page;
    std::memcpy(g_dialog.colour1, page->GetPageColour1(), 3);
    std::memcpy(g_dialog.colour2, page->GetPageColour2(), 3);
    const WindowRef ref = OpenDialogRecord(0, kGradientDialogTemplate, [] { BindGradientItems(); });
    if (ref == kNoWindowRef) {
        g_dialog = GradientDialogState{};
        return 0;
    }
    g_dialog.ref = ref;
    if (RunModalDialog(ref, kGradientDialogTemplate) == 0)
        CloseDialogRecord(ref);
    const int result = g_dialog.result;
    g_dialog = GradientDialogState{};
    return result;
}
