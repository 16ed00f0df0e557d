/*
 * Draws and runs a strip of tool buttons, separators and drop-down lists in a child window.
 * CreateToolPalette allocates the palette record and a fixed-size item store, and
 * AddToolPaletteItem lays the items out from left to right. The window procedure finds the record
 * through the window's extra bytes and passes mouse messages to HandleToolPaletteMouse, which
 * changes an item's `up` field, redraws it and calls the host's callback. Painting and single
 * redraws both go through DrawToolItem. Items are reached only while their memory is locked, by
 * LockedItems or in AddToolPaletteItem.
 */
#include "app/ToolPalette.h"

#include <new>

#include "platform/win/Controls.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/gdi/GdiObjects.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"

namespace {

constexpr int16_t kFirstItemX = 8;
constexpr int16_t kCellTop = 2;
constexpr int16_t kCellSide = 30;
constexpr int16_t kButtonWidth = 30;
constexpr int16_t kButtonStep = 29; // neighbouring buttons share their border line
constexpr int16_t kSeparatorWidth = 13;
constexpr int16_t kDropDownIndent = 8;
constexpr int16_t kDropDownWidth = 150;
constexpr int16_t kDropDownStep = 160;
constexpr int kDropDownTop = 5;
constexpr int kDropDownHeight = 80;
constexpr int kDropDownTextSize = 80;
constexpr int kImageWidth = 23;
constexpr int kImageHeight = 24;
constexpr int kImageGrid = 26;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kLightGrey = RGB(192, 192, 192);
constexpr COLORREF kDarkGrey = RGB(128, 128, 128);

// The press being followed, shared by every palette: one press at a time.
bool g_tracking = false;
// Outlives the release, because a double click reports the item last pressed; -1 before any press.
int16_t g_pressedIndex = -1;
bool g_classRegistered = false;

// The item storage, locked for one operation.
class LockedItems {
public:
    // The members are initialised in the order they are declared, each relying on the one before.
    // A null palette or a failed lock ends with a count of 0, so At and IndexOf then find nothing.
    explicit LockedItems(ToolPalette* palette)
        : storage_(palette != nullptr ? palette->itemStorage : nullptr),
          items_(storage_ != nullptr ? static_cast<ToolPaletteItem*>(GlobalLock(storage_)) : nullptr),
          count_(items_ != nullptr ? palette->itemCount : 0)
    {
    }
    ~LockedItems()
    {
        if (items_ != nullptr)
            GlobalUnlock(storage_);
    }
    LockedItems(const LockedItems&) = delete;
    LockedItems& operator=(const LockedItems&) = delete;

    ToolPaletteItem* items() const { return items_; }
    int16_t count() const { return count_; }
    // Null for an index outside the list, so callers can pass the -1 of IndexOf or a neighbour's
    // index without a test.
    ToolPaletteItem* At(int16_t index) const { return index >= 0 && index < count_ ? &items_[index] : nullptr; }
    int16_t IndexOf(int16_t id) const
    {
        for (int16_t i = 0; i < count_; ++i)
            if (items_[i].id == id)
                return i;
        return -1;
    }

private:
    HGLOBAL storage_;
    ToolPaletteItem* items_;
    int16_t count_;
};

bool IsSeparator(const ToolPaletteItem& item) { return item.kind == kToolItemSeparator; }

// A neighbour whose border line an invisible item must leave alone.
bool DrawsSharedEdge(const ToolPaletteItem* neighbour)
{
    return neighbour != nullptr && !IsSeparator(*neighbour) && neighbour->visible != 0;
}

// Lines are drawn from the first point up to, not including, the second.
class Pens {
public:
    explicit Pens(HDC dc) : dc_(dc) {}
    ~Pens()
    {
        if (old_ != nullptr)
            SelectObject(dc_, old_);
        if (pen_ != nullptr)
            DeleteObject(pen_);
    }
    Pens(const Pens&) = delete;
    Pens& operator=(const Pens&) = delete;

    // Keeps the current pen while the colour stays the same. A new pen is selected before the
    // former is deleted, as a pen must not be deleted while a DC holds it, and only the pen found
    // at the first selection is remembered, for the destructor to put back. If no pen can be made,
    // the line is left out.
    void Line(COLORREF colour, int x1, int y1, int x2, int y2)
    {
        if (pen_ == nullptr || colour != colour_) {
            HPEN pen = CreatePen(PS_SOLID, 1, colour);
            if (pen == nullptr)
                return;
            HGDIOBJ previous = SelectObject(dc_, pen);
            if (old_ == nullptr)
                old_ = previous;
            if (pen_ != nullptr)
                DeleteObject(pen_);
            pen_ = pen;
            colour_ = colour;
        }
        MoveToEx(dc_, x1, y1, nullptr);
        LineTo(dc_, x2, y2);
    }

private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
    HPEN pen_ = nullptr;
    COLORREF colour_ = 0;
};

void FillLightGrey(HDC dc, const RECT& rect) { FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH))); }

void DrawVisibleItem(HDC dc, const ToolPaletteItem& item)
{
    const ShortRect cell = ToolItemCell(item.x);
    const int l0 = cell.left, t0 = cell.top, r0 = cell.right, b0 = cell.bottom;
    Pens pens(dc);
    pens.Line(kBlack, l0, t0, r0, t0);
    pens.Line(kBlack, r0 - 1, t0, r0 - 1, b0);
    pens.Line(kBlack, l0, b0 - 1, r0, b0 - 1);
    pens.Line(kBlack, l0, t0, l0, b0);
    const int l = l0 + 1, t = t0 + 1, r = r0 - 1, b = b0 - 1;
    FillLightGrey(dc, RECT{l, t, r, b});
    const bool raised = item.up != 0;
    if (raised) {
        // White along the top and left and a double dark line at the right and bottom make the
        // button stand out; the pressed form has its dark lines at the top and left instead.
        pens.Line(kWhite, l, t, r, t);
        pens.Line(kWhite, l, t, l, b);
        pens.Line(kDarkGrey, r - 1, t, r - 1, b);
        pens.Line(kDarkGrey, l, b - 1, r, b - 1);
        pens.Line(kDarkGrey, r - 2, t + 1, r - 2, b);
        pens.Line(kDarkGrey, l + 1, b - 2, r, b - 2);
    } else {
        pens.Line(kDarkGrey, l, t, r, t);
        pens.Line(kDarkGrey, l, t, l, b);
        pens.Line(kLightGrey, r - 1, t, r - 1, b);
        pens.Line(kLightGrey, l, b - 1, r, b - 1);
    }
    // Looked up at each drawing rather than kept: the look-up is a few
    // steps in the resource directory, and a handle kept across a reload of
    // the resource library would point into memory that is gone.
    if (HGLOBAL bitmap = LoadBitmapResource(kToolPaletteBitmap)) {
        // The image moves one pixel right and down with a pressed button. Images stand 26 pixels
        // apart in the bitmap, so image 3 is taken from x 80 (26 * 3 + 2).
        const int shift = raised ? 0 : 1;
        DrawDibResource(dc, bitmap, l + 2 + shift, t + 2 + shift, kImageWidth, kImageHeight,
                        kImageGrid * item.imageIndex + 2, 1);
    }
}

void DrawToolItem(ToolPalette* palette, const LockedItems& items, int16_t index)
{
    const ToolPaletteItem* item = items.At(index);
    if (palette->window == nullptr || item == nullptr)
        return;
    // During WM_PAINT the palette already holds the paint DC, which is used and left in place.
    // Otherwise a DC is borrowed for this one item and given back, with the field cleared so that
    // the next call does not use a released DC.
    const bool ownDc = palette->dc == nullptr;
    if (ownDc) {
        palette->dc = GetDC(palette->window);
        if (palette->dc == nullptr)
            return;
    }
    HDC dc = palette->dc;
    if (item->visible != 0) {
        DrawVisibleItem(dc, *item);
    } else {
        const ShortRect cell = ToolItemCell(item->x);
        // An invisible item at x 37 covers 37 up to 67. With a drawn neighbour on the left, column
        // 37 is that neighbour's right border, so the fill starts at 38; a drawn one on the right
        // keeps column 66.
        RECT bare{cell.left, cell.top, cell.right, cell.bottom};
        if (DrawsSharedEdge(items.At(static_cast<int16_t>(index - 1))))
            bare.left += 1;
        if (DrawsSharedEdge(items.At(static_cast<int16_t>(index + 1))))
            bare.right -= 1;
        FillLightGrey(dc, bare);
    }
    if (ownDc) {
        ReleaseDC(palette->window, dc);
        palette->dc = nullptr;
    }
}

void PaintToolPalette(ToolPalette* palette, const RECT& update)
{
    FillLightGrey(palette->dc, update);
    LockedItems items(palette);
    const ShortRect area = ShortRect::FromRect(update);
    for (int16_t i = 0; i < items.count(); ++i) {
        // Separators are just background, and a drop-down list is a child window that paints
        // itself.
        const ToolPaletteItem& item = items.items()[i];
        if (IsSeparator(item) || item.kind == kToolItemDropDown)
            continue;
        ShortRect meet;
        if (meet.SetIntersection(ToolItemCell(item.x), area) != 0)
            DrawToolItem(palette, items, i);
    }
}

// A radio button's run is the items around it that are radio buttons or
// separators; the others of the run are raised.
void RaiseOtherRadioButtons(ToolPalette* palette, const LockedItems& items, int16_t index)
{
    // Walks left, then right, until the list ends or another kind of item stops it. In radio,
    // radio, separator, radio, push, a press on the first raises the second and fourth; the push
    // button ends the run. Only items that are down are changed and redrawn.
    for (int step : {-1, 1}) {
        for (int16_t i = static_cast<int16_t>(index + step); ToolPaletteItem* item = items.At(i);
             i = static_cast<int16_t>(i + step)) {
            if (item->kind == kToolItemRadio) {
                if (item->up == 0) {
                    item->up = 1;
                    DrawToolItem(palette, items, i);
                }
            } else if (!IsSeparator(*item)) {
                break;
            }
        }
    }
}

// The first enabled item other than a separator whose cell holds the point.
int16_t HitItem(const LockedItems& items, int16_t x, int16_t y)
{
    for (int16_t i = 0; i < items.count(); ++i) {
        const ToolPaletteItem& item = items.items()[i];
        if (!IsSeparator(item) && item.enabled != 0 && ToolItemCell(item.x).Contains(x, y) != 0)
            return i;
    }
    return -1;
}

void HandleToolPaletteMouse(ToolPalette* palette, UINT code, int16_t x, int16_t y)
{
    LockedItems items(palette);
    const int16_t hit = HitItem(items, x, y);
    // The pressed index is shared by all palettes; one that is no item of
    // this palette stands for no item.
    ToolPaletteItem* pressed = items.At(g_pressedIndex);
    switch (code) {
    case WM_LBUTTONDOWN: {
        if (hit < 0)
            return;
        // Set even when the press is then ignored because the radio button is already down, so
        // that a double click on it still reports it.
        g_pressedIndex = hit;
        ToolPaletteItem& item = items.items()[hit];
        if (item.kind == kToolItemRadio && item.up == 0)
            return;
        // Turns the item over at once and remembers where it stood, as 0 or 1. Later steps compare
        // `up` with stateAtPress: different means the press is in force, equal means the pointer
        // has left the item.
        item.stateAtPress = item.up != 0 ? 1 : 0;
        item.up = item.up != 0 ? 0 : 1;
        DrawToolItem(palette, items, hit);
        g_tracking = true;
        return;
    }
    case WM_MOUSEMOVE:
        if (g_tracking) {
            if (pressed == nullptr)
                return;
            // Dragging off the item puts its old look back and dragging onto it presses it again;
            // nothing is redrawn while the pointer stays on one side.
            const bool inside = ToolItemCell(pressed->x).Contains(x, y) != 0;
            if (inside && pressed->up == pressed->stateAtPress) {
                pressed->up = pressed->stateAtPress != 0 ? 0 : 1;
                DrawToolItem(palette, items, g_pressedIndex);
            } else if (!inside && pressed->up != pressed->stateAtPress) {
                pressed->up = pressed->stateAtPress;
                DrawToolItem(palette, items, g_pressedIndex);
            }
            return;
        }
        // With no press being followed, the host hears of each move, with null where no enabled
        // item lies under the pointer.
        if (palette->callback != nullptr)
            palette->callback(items.At(hit), WM_MOUSEMOVE, palette->userData);
        return;
    case WM_LBUTTONUP:
        if (!g_tracking)
            return;
        g_tracking = false;
        // Released over the item: the press counts.
        if (pressed == nullptr || pressed->up == pressed->stateAtPress)
            return;
        // A push button springs back up, a radio button stays down and raises the rest of its run,
        // and other kinds keep their new state, which makes them toggles.
        if (pressed->kind == kToolItemRadio) {
            RaiseOtherRadioButtons(palette, items, g_pressedIndex);
        } else if (pressed->kind == kToolItemPush) {
            pressed->up = 1;
            DrawToolItem(palette, items, g_pressedIndex);
        }
        if (palette->callback != nullptr)
            palette->callback(pressed, WM_LBUTTONUP, palette->userData);
        return;
    case WM_LBUTTONDBLCLK:
        if (palette->callback != nullptr)
            palette->callback(pressed, WM_LBUTTONDBLCLK, palette->userData);
        return;
    default: return;
    }
}

ToolPalette* PaletteOf(HWND window) { return reinterpret_cast<ToolPalette*>(GetWindowLongPtr(window, 0)); }

LRESULT ToolPaletteWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        auto* palette = static_cast<ToolPalette*>(reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams);
        SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(palette));
        if (palette != nullptr) {
            // CreateToolPalette does not use the result of CreateWindowEx; this is where the
            // palette learns its window.
            palette->window = window;
            palette->dc = nullptr;
            palette->module = GetEngineResourceInstance();
        }
        RegisterModelessWindow(window);
        return 0;
    }
    case WM_DESTROY:
        // The record outlives its window; later calls then change the items without drawing.
        if (ToolPalette* palette = PaletteOf(window))
            palette->window = nullptr;
        UnregisterModelessWindow(window);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        ToolPalette* palette = PaletteOf(window);
        if (palette != nullptr && dc != nullptr) {
            // Lent to DrawToolItem for this paint, and cleared before EndPaint makes it invalid.
            palette->dc = dc;
            PaintToolPalette(palette, paint.rcPaint);
            palette->dc = nullptr;
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        if (ToolPalette* palette = PaletteOf(window))
            HandleToolPaletteMouse(palette, message, static_cast<int16_t>(GET_X_LPARAM(lParam)),
                                   static_cast<int16_t>(GET_Y_LPARAM(lParam)));
        // With the capture, moves and the release reach this window even when the pointer is
        // outside it, so a press can be cancelled there. Coordinates may then be negative, which
        // the signed casts above keep.
        if (message == WM_LBUTTONDOWN)
            SetCapture(window);
        else if (message == WM_LBUTTONUP)
            ReleaseCapture();
        return 0;
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

bool RegisterToolPaletteClass()
{
    if (g_classRegistered)
        return true;
    WNDCLASS wc{};
    // Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ToolPaletteWndProc;
    // The record's address; the extra bytes hold a pointer here.
    wc.cbWndExtra = 4;
    wc.hInstance = GetEngineResourceInstance();
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    wc.lpszClassName = kToolPaletteClass;
    // A failure is not held against later calls: the next palette tries again.
    g_classRegistered = RegisterClass(&wc) != 0;
    return g_classRegistered;
}

HWND MakeDropDownList(ToolPalette* palette, const ToolPaletteItem& item)
{
    // The standard control classes are registered on first need here; no
    // dialog may have come up yet.
    vl::platform::RegisterControlClasses();
    HWND list = CreateWindowEx(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, item.x,
                               kDropDownTop, kDropDownWidth, kDropDownHeight, palette->window, nullptr,
                               palette->module, nullptr);
    if (list == nullptr)
        return nullptr;
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    // A string that cannot be loaded is left out, so a list position need not match its offset
    // from firstStringId.
    for (int id = item.firstStringId; id <= item.lastStringId; ++id) {
        char text[kDropDownTextSize] = "";
        if (LoadResourceString(static_cast<uint16_t>(id), text, kDropDownTextSize) > 0)
            SendMessage(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Index 1 is the second entry; a list with fewer than two entries ends up with no selection.
    SendMessage(list, CB_SETCURSEL, 1, 0);
    return list;
}

} // namespace

ShortRect ToolItemCell(int16_t x)
{
    return ShortRect(x, kCellTop, static_cast<int16_t>(x + kCellSide), static_cast<int16_t>(kCellTop + kCellSide));
}

ToolPalette* CreateToolPalette(ToolPaletteCallback callback, int16_t capacity, LPARAM userData, HWND parent)
{
    // A negative capacity asks for storage that no allocation can give.
    if (capacity < 0)
        return nullptr;
    HGLOBAL own = GlobalAlloc(GHND, sizeof(ToolPalette));
    if (own == nullptr)
        return nullptr;
    void* memory = GlobalLock(own);
    HGLOBAL storage = memory != nullptr ? GlobalAlloc(GHND, static_cast<size_t>(capacity) * sizeof(ToolPaletteItem))
                                        : nullptr;
    if (storage == nullptr) {
        if (memory != nullptr)
            GlobalUnlock(own);
        GlobalFree(own);
        return nullptr;
    }
    // Built in place in the locked block, which stays locked until DestroyToolPalette because the
    // window and the caller keep this address.
    auto* palette = new (memory) ToolPalette{};
    palette->callback = callback;
    palette->userData = userData;
    palette->ownMemory = own;
    palette->capacity = capacity;
    palette->itemCount = 0;
    palette->nextX = kFirstItemX;
    palette->itemStorage = storage;
    palette->module = GetEngineResourceInstance();
    palette->parent = parent;
    // The window is hidden and 1 by 1 until MoveToolPalette and ShowToolPalette are called. If it
    // cannot be made, the palette is still returned, with a null window.
    if (RegisterToolPaletteClass())
        CreateWindowEx(0, kToolPaletteClass, "", WS_CHILD | WS_BORDER, 0, 0, 1, 1, parent, nullptr, palette->module,
                       palette);
    return palette;
}

void DestroyToolPalette(ToolPalette* palette)
{
    if (palette == nullptr)
        return;
    // The window goes first, since its WM_DESTROY still writes to the record. The memory handle is
    // then copied out, because the record lies in the block being freed.
    if (palette->window != nullptr && IsWindow(palette->window))
        DestroyWindow(palette->window);
    HGLOBAL own = palette->ownMemory;
    GlobalFree(palette->itemStorage);
    GlobalUnlock(own);
    GlobalFree(own);
}

void AddToolPaletteItem(ToolPalette* palette, const ToolPaletteItem* item)
{
    // The storage was sized at creation: past its capacity nothing is added.
    if (palette == nullptr || item == nullptr || palette->itemCount >= palette->capacity)
        return;
    auto* items = static_cast<ToolPaletteItem*>(GlobalLock(palette->itemStorage));
    if (items == nullptr)
        return;
    ToolPaletteItem& slot = items[palette->itemCount];
    slot = *item;
    slot.hostState = 0;
    slot.enabled = 1;
    slot.visible = 1;
    // Two buttons, a separator and a drop-down land at 8, 37, 66 and 87: the drop-down is indented
    // by 8 from 79, and nextX ends at 79 + 160 = 239.
    slot.x = palette->nextX;
    slot.up = 1;
    switch (slot.kind) {
    case kToolItemSeparator:
        slot.id = 0;
        slot.width = kSeparatorWidth;
        palette->nextX = static_cast<int16_t>(palette->nextX + kSeparatorWidth);
        break;
    case kToolItemDropDown:
        slot.x = static_cast<int16_t>(slot.x + kDropDownIndent);
        slot.width = kDropDownWidth;
        slot.dropDown = MakeDropDownList(palette, slot);
        palette->nextX = static_cast<int16_t>(palette->nextX + kDropDownStep);
        break;
    default:
        slot.width = kButtonWidth;
        palette->nextX = static_cast<int16_t>(palette->nextX + kButtonStep);
        break;
    }
    palette->itemCount = static_cast<int16_t>(palette->itemCount + 1);
    GlobalUnlock(palette->itemStorage);
}

void SetToolItemEnabled(ToolPalette* palette, int16_t id, int32_t enabled)
{
    LockedItems items(palette);
    const int16_t index = items.IndexOf(id);
    ToolPaletteItem* item = items.At(index);
    if (item == nullptr || item->enabled == enabled)
        return;
    item->enabled = enabled;
    DrawToolItem(palette, items, index);
}

void SetToolItemState(ToolPalette* palette, int16_t id, int32_t value)
{
    LockedItems items(palette);
    const int16_t index = items.IndexOf(id);
    ToolPaletteItem* item = items.At(index);
    if (item == nullptr)
        return;
    item->hostState = value;
    // Any value but 0 means up. Unlike PressToolItem, this leaves the other radio buttons of the
    // run as they are.
    item->up = value;
    DrawToolItem(palette, items, index);
}

// Puts the item down and raises the other radio buttons of its run, as a click would, but the
// callback is not called.
void PressToolItem(ToolPalette* palette, int16_t id)
{
    LockedItems items(palette);
    const int16_t index = items.IndexOf(id);
    ToolPaletteItem* item = items.At(index);
    if (item == nullptr)
        return;
    item->up = 0;
    DrawToolItem(palette, items, index);
    RaiseOtherRadioButtons(palette, items, index);
}

void SetToolItemVisible(ToolPalette* palette, int16_t id, int32_t visible)
{
    LockedItems items(palette);
    const int16_t index = items.IndexOf(id);
    ToolPaletteItem* item = items.At(index);
    if (item == nullptr)
        return;
    item->visible = visible;
    DrawToolItem(palette, items, index);
}

void RaiseAllToolItems(ToolPalette* palette)
{
    // Raising an item that is being pressed down would make `up` equal stateAtPress, and the
    // release would then count as cancelled.
    if (g_tracking)
        return;
    LockedItems items(palette);
    for (int16_t i = 0; i < items.count(); ++i) {
        if (items.items()[i].up == 0) {
            items.items()[i].up = 1;
            DrawToolItem(palette, items, i);
        }
    }
}

void ShowToolPalette(ToolPalette* palette)
{
    if (palette != nullptr && palette->window != nullptr)
        ShowWindow(palette->window, SW_SHOW);
}

void MoveToolPalette(ToolPalette* palette, ShortRect* rect)
{
    if (palette == nullptr || rect == nullptr)
        return;
    // The height is fixed, so the caller's bottom is overwritten, even when there is no window to
    // move.
    rect->bottom = static_cast<int16_t>(rect->top + kToolPaletteHeight);
    if (palette->window != nullptr)
        MoveWindow(palette->window, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
}

// Two buttons leave nextX at 66 and give a width of 68, just past the last cell's end at 67.
void GetToolPaletteSize(ToolPalette* palette, ShortRect* out)
{
    if (palette == nullptr || out == nullptr)
        return;
    *out = ShortRect(0, 0, static_cast<int16_t>(palette->nextX + 2), kToolPaletteHeight);
}

// Hands out a copy, which stays good after the lock is released.
bool GetToolPaletteItem(ToolPalette* palette, int16_t index, ToolPaletteItem* out)
{
    LockedItems items(palette);
    const ToolPaletteItem* item = items.At(index);
    if (item == nullptr || out == nullptr)
        return false;
    *out = *item;
    return true;
}
