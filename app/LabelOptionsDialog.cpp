/*
 * Runs the modal dialog that edits the contact-sheet label settings, then passes an accepted
 * choice on to the open sheets. The dialog's callbacks carry no context of their own, so they
 * share the window reference and the working colour through file globals, and one such dialog can
 * run at a time. RunLabelOptionsDialog loads the colour and opens the record, and BindLabelItems
 * seeds the other items from the stored settings. Nothing is stored before OnOk, so Cancel has
 * only to close the record.
 */
#include "app/LabelOptionsDialog.h"

#include "catalog/ContactSheetLabels.h"
#include "catalog/ThumbnailGrid.h"
#include "model/DocumentTemplates.h"
#include "model/HsbColor.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/View.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "tools/ColorPicker.h"

namespace {

constexpr RgbColor kSwatchFrame{0, 0, 0};

// The dialog while it runs.
WindowRef g_ref = kNoWindowRef;
// The working copy of the highlight colour: picks change it, the swatch paints from it, and only
// OnOk writes it to the settings.
COLORREF g_colour = 0;

void InvalidateSwatch()
{
    ShortRect rect;
    HWND dialog = GetDialogWindow(g_ref);
    if (dialog == nullptr || GetDialogItemRect(g_ref, kLabelColourSwatch, &rect) == 0)
        return;
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    // No background erase is needed, because PaintSwatch fills the whole rectangle.
    InvalidateRect(dialog, &area, FALSE);
}

// The kit calls a user item's painter without a drawing context of the
// dialog; the swatch takes one for its own drawing.
void PaintSwatch(ShortRect rect)
{
    BeginDialogDrawing(g_ref);
    FillColorRect(g_ref, rect, RgbColor{GetRValue(g_colour), GetGValue(g_colour), GetBValue(g_colour)});
    FrameColorRect(g_ref, ShortRect(rect.left, rect.top, static_cast<int16_t>(rect.right - 1),
                                    static_cast<int16_t>(rect.bottom - 1)),
                   kSwatchFrame, 1);
    EndDialogDrawing(g_ref);
}

// The picker tells each accepted pick; the swatch shows it at once.
void OnColourPicked(const uint8_t* rgb, const uint8_t* /*cmyk*/)
{
    // Without an RGB value the colour picked before stays.
    if (rgb == nullptr)
        return;
    g_colour = RGB(rgb[0], rgb[1], rgb[2]);
    InvalidateSwatch();
}

void OnSwatchClicked(uint32_t /*keys*/, ShortPoint /*point*/)
{
    uint8_t rgb[4] = {GetRValue(g_colour), GetGValue(g_colour), GetBValue(g_colour), 0};
    // Its CMYK form too: a CMYK picture opens the picker on that.
    uint8_t cmyk[4] = {};
    CmykFromRgb(rgb[0], rgb[1], rgb[2], &cmyk[0], &cmyk[1], &cmyk[2], &cmyk[3]);
    RunColorPicker(rgb, cmyk, OnColourPicked, 0, GetDialogWindow(g_ref));
}

// The item values are read and stored while the record is still open. The sheets are redrawn after
// it has closed, from the local size switch and g_colour.
void OnOk()
{
    const auto* size = static_cast<const int16_t*>(GetDialogItemValue(g_ref, kLabelSmallButton));
    const auto* number = static_cast<const int32_t*>(GetDialogItemValue(g_ref, kLabelNumberBox));
    const auto* fileName = static_cast<const int32_t*>(GetDialogItemValue(g_ref, kLabelFileNameBox));
    // The group's value is the number of the chosen button: 1652 (small) gives 1, while 1653
    // (large) or a missing value gives 0.
    const int32_t sizeSwitch = size != nullptr && *size == kLabelSmallButton ? 1 : 0;
    SetContactSheetLabelSettings(sizeSwitch, number != nullptr ? *number : 0, fileName != nullptr ? *fileName : 0,
                                 g_colour);
    CloseDialogRecord(g_ref);
    RedrawContactSheetLabels(sizeSwitch, g_colour);
}

void OnCancel() { CloseDialogRecord(g_ref); }

void BindLabelItems()
{
    const WindowRef ref = g_ref;
    int32_t sizeSwitch = 0, number = 0, fileName = 0;
    GetContactSheetLabelSettings(&sizeSwitch, &number, &fileName, nullptr);
    BindPushButton(ref, IDOK, OnOk);
    BindPushButton(ref, IDCANCEL, OnCancel);
    // The group goes under its small button's number, which is why OnOk asks for the value by that
    // number.
    BindRadioGroup(ref, 0, kLabelSmallButton, kLabelLargeButton,
                   sizeSwitch != 0 ? kLabelSmallButton : kLabelLargeButton, nullptr);
    BindCheckBox(ref, kLabelNumberBox, number, nullptr);
    BindCheckBox(ref, kLabelFileNameBox, fileName, nullptr);
    BindUserItem(ref, kLabelColourSwatch, nullptr, PaintSwatch, OnSwatchClicked, nullptr, nullptr, nullptr);
    // The swatch takes only the mouse; the button reaches the picker from
    // the keyboard.
    BindPushButton(ref, kLabelColourButton, [] { OnSwatchClicked(0, ShortPoint()); });
}

} // namespace

void RedrawContactSheetLabels(int32_t sizeSwitch, uint32_t colour)
{
    CDocTemplate* sheets = GetDocumentTemplates().contactSheet;
    if (sheets == nullptr)
        return;
    // GetNextDoc moves the position on, so the loop has no step of its own; the view loop works
    // likewise.
    for (POSITION docs = sheets->GetFirstDocPosition(); docs != nullptr;) {
        CDocument* document = sheets->GetNextDoc(docs);
        if (document == nullptr)
            continue;
        for (POSITION views = document->GetFirstViewPosition(); views != nullptr;) {
            // Views of another kind give null here and are passed over.
            auto* view = dynamic_cast<ThumbnailGridView*>(document->GetNextView(views));
            ThumbnailGrid* grid = view != nullptr ? view->GetThumbnailGrid() : nullptr;
            if (grid != nullptr)
                grid->RedrawLabels(sizeSwitch, colour);
        }
    }
}

int RunLabelOptionsDialog()
{
    // Read before the dialog opens, so the first painting of the swatch already shows the stored
    // colour.
    GetContactSheetLabelSettings(nullptr, nullptr, nullptr, &g_colour);
    const WindowRef ref = OpenDialogRecord(0, kLabelOptionsTemplate, BindLabelItems);
    if (ref == kNoWindowRef)
        return 0;
    // Has to be set before the modal loop starts, because the callbacks reach the dialog through
    // it.
    g_ref = ref;
    const int16_t result = RunModalDialog(ref, kLabelOptionsTemplate);
    // OnOk and OnCancel close the record themselves; with a result of 0 it has to be closed here.
    if (result == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    g_ref = kNoWindowRef;
    return result;
}
