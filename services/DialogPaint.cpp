// The kit's dialog procedure: painting, background and static colours,
// bitmap buttons, the shadow-text statics and the engine palette.
#include <cstring>
#include <vector>

#include "platform/win/Controls.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/DialogProcedure.h"
#include "services/DialogProcedureParts.h"
#include "services/DibResources.h"
#include "services/DrawingWrappers.h"
#include "services/ImageWindowAccess.h"
#include "services/PlaceholderHooks.h"
#include "services/SliderItems.h"
#include "services/SystemEnvironment.h"

namespace kitproc {

namespace {

// The one brush handed to static controls for their background.
HBRUSH g_controlColorBrush = nullptr;
// The property in which a shadow-text static keeps its own procedure.
constexpr const char* kOwnProcedureProperty = "VellunaShadowTextOwnProc";
// The type of control WM_CTLCOLORSTATIC asks about.
constexpr int kStaticControlType = 6;

// Shadow text: a heavy sans face, its grey shadow and the black text one
// pixel right of and below it.
constexpr int kShadowFontHeight = 24;
constexpr int kShadowFontWeight = 900;
constexpr COLORREF kShadowColor = RGB(96, 96, 96);

// What one item's painting needs, taken before any paint function runs
// (a paint function may bind, which moves the items).
struct PaintStep {
    int16_t kind;
    int16_t id;
    ShortRect rect;
    ItemPaintProc paint;
    int16_t bitmapId;
};

std::vector<PaintStep> PaintSteps(DialogRecord* record, const ShortRect& update)
{
    std::vector<PaintStep> steps;
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        ShortRect common;
        if (!common.SetIntersection(item->rect, update))
            continue;
        if (item->kind == kItemUser) {
            const auto* user = reinterpret_cast<const UserItem*>(item);
            if (user->paint != nullptr)
                steps.push_back(PaintStep{item->kind, item->controlId, item->rect, user->paint, 0});
        } else if (item->kind == kItemPicture) {
            const auto* picture = reinterpret_cast<const PictureItem*>(item);
            steps.push_back(PaintStep{item->kind, item->controlId, item->rect, nullptr, picture->bitmapId});
        } else if (item->kind == kItemSlider) {
            steps.push_back(PaintStep{item->kind, item->controlId, item->rect, nullptr, 0});
        }
    }
    return steps;
}

void CallDialogHook(DialogHook hook)
{
    if (hook == nullptr)
        return;
    DialogCallbackHook(CurrentRef());
    hook();
}

HBRUSH FaceBrush()
{
    return UseNewShellLook() != 0 ? CreateSolidBrush(GetSysColor(COLOR_BTNFACE)) : nullptr;
}

const PushButtonItem* BitmapButton(WindowRef ref, UINT id)
{
    const DialogItem* item = FindDialogItem(ref, static_cast<int16_t>(id));
    if (item == nullptr || item->kind != kItemPushButton)
        return nullptr;
    const auto* button = reinterpret_cast<const PushButtonItem*>(item);
    return button->bitmap != nullptr ? button : nullptr;
}

void Line(HDC dc, HGDIOBJ pen, int x1, int y1, int x2, int y2)
{
    SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// The picture sits at the bottom centre of the button in a frame one pixel
// wider on each side, raised or, while pressed, sunk with the picture one
// pixel further right and down.
void DrawBitmapButton(const DRAWITEMSTRUCT& draw, HGLOBAL bitmap)
{
    DibLayout dib;
    if (draw.hDC == nullptr || !GetLoadedDib(bitmap, &dib))
        return;
    HDC dc = draw.hDC;
    const RECT& item = draw.rcItem;
    const int left = (item.left + item.right) / 2 - dib.width / 2 - 1;
    const int right = left + dib.width + 3;
    const int top = item.bottom - dib.height - 3;
    const int bottom = item.bottom;
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ black = GetStockObject(BLACK_PEN);
    HGDIOBJ white = GetStockObject(WHITE_PEN);
    HGDIOBJ oldPen = SelectObject(dc, black);
    const bool pressed = (draw.itemState & ODS_SELECTED) != 0;
    if (!pressed) {
        Line(dc, white, left, top, right - 1, top);
        Line(dc, white, left, top, left, bottom - 1);
        Line(dc, shadow, right - 2, top + 1, right - 2, bottom - 1);
        Line(dc, shadow, left + 1, bottom - 2, right - 2, bottom - 2);
        Line(dc, black, right - 1, top, right - 1, bottom);
        Line(dc, black, left, bottom - 1, right, bottom - 1);
    } else {
        Line(dc, black, left, top, right - 1, top);
        Line(dc, black, left, top, left, bottom - 1);
        Line(dc, shadow, left + 1, top + 1, right - 2, top + 1);
        Line(dc, shadow, right - 2, top + 1, right - 2, bottom - 2);
        Line(dc, white, right - 1, top, right - 1, bottom);
        Line(dc, white, left, bottom - 1, right, bottom - 1);
    }
    SelectObject(dc, oldPen);
    DeleteObject(shadow);
    const int shift = pressed ? 1 : 0;
    SetDIBitsToDevice(dc, left + 1 + shift, top + 1 + shift, static_cast<DWORD>(dib.width),
                      static_cast<DWORD>(dib.height), 0, 0, 0, static_cast<UINT>(dib.height), dib.pixels,
                      reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS);
}

// Realises the engine palette in the dialog's context in the background
// and puts the dialog's own palette back; whether entries changed.
int RealizeEnginePaletteIn(HWND dialog)
{
    HPALETTE palette = GetEngineScreenPalette();
    if (palette == nullptr)
        return 0;
    HDC dc = GetDC(dialog);
    if (dc == nullptr)
        return 0;
    HPALETTE previous = SelectPalette(dc, palette, TRUE);
    const UINT changed = RealizePalette(dc);
    SelectPalette(dc, previous, TRUE);
    RealizePalette(dc);
    ReleaseDC(dialog, dc);
    return changed != 0 ? 1 : 0;
}

// The static text item a shadow-text static shows: the current dialog's,
// or, when another dialog is current, the one of the static's own dialog.
const StaticTextItem* ShadowTextItem(HWND control)
{
    HWND dialog = GetParent(control);
    WindowRef ref = CurrentRef();
    const DialogRecord* current = GetCurrentDialogRecord();
    if (current == nullptr || current->window != dialog) {
        if (const WindowRef own = FindDialogByWindow(dialog))
            ref = own;
    }
    const DialogItem* item = FindDialogItem(ref, static_cast<int16_t>(GetDlgCtrlID(control)));
    return item != nullptr && item->kind == kItemStaticText ? reinterpret_cast<const StaticTextItem*>(item) : nullptr;
}

void DrawShadowText(HDC dc, const StaticTextItem& item)
{
    LOGFONT description{};
    description.lfHeight = kShadowFontHeight;
    description.lfWeight = kShadowFontWeight;
    description.lfPitchAndFamily = FF_SWISS;
    std::strncpy(description.lfFaceName, "Helv", LF_FACESIZE - 1);
    HFONT font = CreateFontIndirect(&description);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    RECT area{0, 0, item.head.rect.right - item.head.rect.left, item.head.rect.bottom - item.head.rect.top};
    SetTextColor(dc, kShadowColor);
    DrawText(dc, item.text, -1, &area, DT_LEFT | DT_TOP);
    OffsetRect(&area, 1, 1);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawText(dc, item.text, -1, &area, DT_LEFT | DT_TOP);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Static text items of the shadow style are drawn by the kit alone: the
// static's own painting would put its plain text under the shadow.
LRESULT ShadowTextProc(HWND control, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCDESTROY) {
        // The static still frees what it keeps for itself.
        auto own = reinterpret_cast<WNDPROC>(RemoveProp(control, kOwnProcedureProperty));
        return own != nullptr ? CallWindowProc(own, control, msg, wParam, lParam) : 0;
    }
    if (msg != WM_PAINT)
        return 0;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control, &ps);
    if (dc != nullptr) {
        if (const StaticTextItem* item = ShadowTextItem(control))
            DrawShadowText(dc, *item);
    }
    EndPaint(control, &ps);
    return 1;
}

} // namespace

DialogRecord* StillOpen(HWND dialog)
{
    DialogRecord* record = GetCurrentDialogRecord();
    return record != nullptr && record->window == dialog ? record : nullptr;
}

Handled OnPaint(HWND dialog)
{
    // The update area is all the kit needs from the paint; the controls
    // paint before the kit draws over its placeholders.
    PAINTSTRUCT ps;
    BeginPaint(dialog, &ps);
    EndPaint(dialog, &ps);
    const ShortRect update = ShortRect::FromRect(ps.rcPaint);
    UpdateWindow(dialog);
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return Result(0);
    HDC dc = GetDC(dialog);
    const WindowRef ref = CurrentRef();
    for (const PaintStep& step : PaintSteps(record, update)) {
        record = StillOpen(dialog);
        if (record == nullptr)
            break;
        if (step.kind == kItemUser) {
            step.paint(step.rect);
        } else if (step.kind == kItemSlider) {
            // Kit-drawn sliders: the groove, then the thumbs.
            const DialogItem* item = FindDialogItem(ref, step.id);
            if (item != nullptr && item->kind == kItemSlider)
                PaintSliderItem(reinterpret_cast<const SliderItem*>(item), ps.rcPaint);
        } else {
            record->drawingContext = dc;
            DrawPictureItem(ref, step.bitmapId, step.rect);
            if ((record = StillOpen(dialog)) != nullptr)
                record->drawingContext = nullptr;
        }
    }
    if ((record = StillOpen(dialog)) != nullptr)
        CallDialogHook(record->paintHook);
    ReleaseDC(dialog, dc);
    return Result(0);
}

Handled OnEraseBackground(HWND dialog, HDC dc)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    if (record->eraseHook != nullptr) {
        // The hook draws through the record's drawing context, which is the
        // erase context for the call: clipped to the area the paint owes,
        // so that what lies outside it (items the paint will not draw again)
        // is not painted over.
        HDC kept = record->drawingContext;
        record->drawingContext = dc;
        CallDialogHook(record->eraseHook);
        if ((record = StillOpen(dialog)) != nullptr && record->drawingContext == dc)
            record->drawingContext = kept;
        return Result(1);
    }
    if (HasOwnBackground(record->templateId))
        return Result(0);
    // The update area of the paint is the context's clipping.
    RECT area{};
    if (GetClipBox(dc, &area) == NULLREGION || IsRectEmpty(&area))
        return Result(1);
    if (GetDialogKitMonochrome() != 0)
        return Result(0);
    HBRUSH brush = FaceBrush();
    FillRect(dc, &area, brush != nullptr ? brush : static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (brush != nullptr)
        DeleteObject(brush);
    return Result(1);
}

Handled OnControlColorStatic(HWND dialog, HDC dc, HWND control)
{
    DialogRecord* record = StillOpen(dialog);
    if (record == nullptr)
        return kNotHandled;
    if (record->controlColorHook != nullptr) {
        DialogCallbackHook(CurrentRef());
        if (HBRUSH brush = record->controlColorHook(dialog, dc, control, kStaticControlType))
            return Result(reinterpret_cast<INT_PTR>(brush));
        if ((record = StillOpen(dialog)) == nullptr)
            return Result(0);
    }
    const int16_t templateId = record->templateId;
    if (HasOwnBackground(templateId) || templateId == kOpaqueStaticsTemplate || GetDialogKitMonochrome() != 0)
        return Result(0);
    SetBkMode(dc, TRANSPARENT);
    DeleteControlColorBrush();
    g_controlColorBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    return Result(reinterpret_cast<INT_PTR>(g_controlColorBrush));
}

void DeleteControlColorBrush()
{
    if (g_controlColorBrush != nullptr) {
        DeleteObject(g_controlColorBrush);
        g_controlColorBrush = nullptr;
    }
}

Handled OnDrawItem(HWND dialog, WPARAM wParam, LPARAM lParam)
{
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (draw == nullptr)
        return kNotHandled;
    if (draw->CtlType == ODT_BUTTON && StillOpen(dialog) != nullptr) {
        if (const PushButtonItem* button = BitmapButton(CurrentRef(), draw->CtlID))
            DrawBitmapButton(*draw, button->bitmap);
    }
    // The control hears of every drawing too.
    return Result(SendMessage(draw->hwndItem, WM_DRAWITEM, wParam, lParam));
}

Handled OnMeasureItem(HWND dialog, LPARAM lParam)
{
    auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (measure == nullptr || measure->CtlType != ODT_BUTTON || StillOpen(dialog) == nullptr ||
        BitmapButton(CurrentRef(), measure->CtlID) == nullptr)
        return kNotHandled;
    measure->itemWidth = kBitmapButtonSize;
    measure->itemHeight = kBitmapButtonSize;
    return Result(1);
}

Handled OnQueryNewPalette(HWND dialog) { return Result(RealizeEnginePaletteIn(dialog)); }

Handled OnPaletteChanged(HWND dialog, HWND changedBy)
{
    // The dialog's own realisation changed the palette: nothing to follow.
    if (changedBy != dialog)
        RealizeEnginePaletteIn(dialog);
    return Result(0);
}

void SubclassShadowTexts(HWND dialog, DialogRecord* record)
{
    std::vector<int16_t> ids;
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        if (item->kind == kItemStaticText && reinterpret_cast<const StaticTextItem*>(item)->style == kStaticTextShadow)
            ids.push_back(item->controlId);
    }
    for (int16_t id : ids) {
        HWND control = GetDlgItem(dialog, id);
        if (control == nullptr ||
            reinterpret_cast<WNDPROC>(GetWindowLongPtr(control, GWLP_WNDPROC)) == ShadowTextProc)
            continue;
        auto own = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ShadowTextProc)));
        SetProp(control, kOwnProcedureProperty, reinterpret_cast<HANDLE>(own));
    }
}

} // namespace kitproc

HGLOBAL AttachButtonBitmap(int16_t /*unused*/, int16_t id, int16_t bitmapId)
{
    DialogItem* item = FindDialogItem(kitproc::CurrentRef(), id);
    if (item == nullptr || item->kind != kItemPushButton)
        return nullptr;
    auto* button = reinterpret_cast<PushButtonItem*>(item);
    HGLOBAL bitmap = LoadBitmapResource(bitmapId);
    if (button->bitmap != nullptr && button->bitmap != bitmap)
        FreeResource(button->bitmap);
    button->bitmap = bitmap;
    return bitmap;
}
