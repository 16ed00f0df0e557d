/*
 * Draws and runs the edit dialog's column of operation buttons. The constructor loads names and
 * icons, binds the list, scroll bar and label items, and picks the first row on show. The
 * callbacks receive no list object, so they reach it through g_activeList. Presses, mouse moves
 * and scrolling update selectedRow, hoverRow and topRow, and RowRect places the rows for both
 * drawing and hit testing. The records, the icons, the active list and the visible row count are
 * shared by the whole file, which suits one live list at a time.
 */
#include "operations/editdialog/OperationListControl.h"

#include <algorithm>
#include <cstring>

#include "operations/editdialog/EditDialog.h"
#include "operations/EngineModuleInstance.h"
#include "operations/editdialog/EffectTable.h"
#include "platform/win/CommonControls.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"

namespace {

struct OperationRecord {
    int32_t effectId;
    int16_t icon;
    char name[kOperationNameLength];
};

// In table order: effects 0 to 17, then 19 and 18, then 20 to 43.
OperationRecord g_operations[kOperationTableRecords];
bool g_operationsMade = false;
int16_t g_visibleRows = 0;
HIMAGELIST g_icons = nullptr;
// The list the kit's callbacks reach: one edit dialog runs at a time.
OperationListControl* g_activeList = nullptr;

int16_t S16(int v) { return static_cast<int16_t>(v); }

// The calls to add must total kOperationTableRecords, since n is not checked against the array: 18
// + 1 + 1 + 24 = 44.
void LoadOperationRecords()
{
    int n = 0;
    auto add = [&n](int effect) {
        const EffectTableRow* row = FindEffectRow(effect);
        OperationRecord& record = g_operations[n++];
        record.effectId = effect;
        record.icon = row != nullptr ? row->icon : kEffectNoIcon;
        std::memset(record.name, 0, sizeof record.name);
        if (row != nullptr && row->nameString != 0)
            LoadResourceString(row->nameString, record.name, kOperationNameLength);
    };
    for (int e = 0; e <= 17; ++e)
        add(e);
    add(19);
    add(18);
    for (int e = 20; e <= 43; ++e)
        add(e);
    g_operationsMade = true;
}

// Effects 44 to 47 have no record and give null. The records must be loaded first: in the zeroed
// array a search for effect 0 would find a record with an empty name.
const OperationRecord* FindRecord(int32_t effectId)
{
    for (const OperationRecord& record : g_operations)
        if (record.effectId == effectId)
            return &record;
    return nullptr;
}

RgbColor SystemColor(int index)
{
    const COLORREF c = GetSysColor(index);
    return RgbColor{GetRValue(c), GetGValue(c), GetBValue(c)};
}

void ListPressed(uint32_t, ShortPoint point)
{
    // Presses are dropped while the dialog is busy, because a press can switch the panel. Hovering
    // and scrolling have no such test.
    if (g_activeList != nullptr && !EditDialogBusy())
        g_activeList->OnListPress(point);
}
void ListHovered(uint32_t, ShortPoint point)
{
    if (g_activeList != nullptr)
        g_activeList->OnMouseMove(point);
}
void ListScrolled(int16_t, int16_t)
{
    if (g_activeList != nullptr)
        g_activeList->OnScroll();
}

} // namespace

// The order of the ids is the order on screen. For modes 0, 1 and 2 the ids are those whose effect
// table row carries the matching mode bit, so a change in one place belongs in the other too. Mode
// 4 has no bit.
std::vector<int32_t> OperationListRows(int mode)
{
    switch (mode) {
    case 0:
    case 3:
        return {0, 1, 2, 8, 9, 4, 13, 14, 7, 3, 25, 5, 6, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                40, 41, 42, 43};
    case 2:
        return {7, 8, 9, 10, 11, 13, 14, 4, 24};
    case 4:
        return {0, 2, 8, 9, 4, 13, 3, 25, 5, 6, 26, 43, 42, 31};
    default:
        return {18, 12, 17, 19, 20, 21};
    }
}

int16_t OperationListControl::VisibleRows() { return g_visibleRows; }

// The leading :: picks the free function of the same name; without it the member would call
// itself.
void OperationListControl::SetEngineModuleInstance(HINSTANCE instance) { ::SetEngineModuleInstance(instance); }

// Loads the records on first use, so names can be had before a list is built. The pointer leads
// into the static records: the caller must not free it, and building a list rewrites the text.
const char* OperationListControl::EffectName(int32_t effectId)
{
    if (!g_operationsMade)
        LoadOperationRecords();
    const OperationRecord* record = FindRecord(effectId);
    return record != nullptr ? record->name : "";
}

OperationListControl::OperationListControl(EditDialog* listOwner, WindowRef listDialog, int16_t list,
                                           int16_t scroll, int16_t label, int mode, int32_t effectId)
    : owner(listOwner), dialog(listDialog), listItem(list), scrollItem(scroll), labelItem(label)
{
    // This comes before SetLabel below, which looks the name up in the records.
    LoadOperationRecords();
    g_activeList = this;
    BindUserItem(dialog, listItem, nullptr, nullptr, nullptr, ListPressed, nullptr, ListHovered);
    GetDialogItemRect(dialog, listItem, &listRect);

    // Rows that fit: each takes its gap and its framed icon.
    int h = listRect.bottom - listRect.top;
    // A row costs 43 pixels (34 + 9), and the strict tests want one pixel to spare: a height of 43
    // gives 0 rows, 44 gives 1, and 200 gives 4.
    const int a = rowHeight + 2;
    int count = 0;
    while (a < h) {
        h -= rowGap;
        if (a < h)
            ++count;
        h -= a;
    }
    g_visibleRows = S16(count);

    BindStaticText(dialog, labelItem, " ", 0, 0);
    entries = OperationListRows(mode);
    entryCount = S16(entries.size());

    const int maximum = std::max(0, entryCount - g_visibleRows);
    BindScrollBar(dialog, scrollItem, 0, S16(entryCount - g_visibleRows), 0, 1, S16(std::max(1, g_visibleRows - 1)),
                  ListScrolled);
    EnableDialogItem(dialog, scrollItem, maximum > 0 ? 1 : 0);

    hoverRow = -1;
    hovering = 0;
    SetLabel(effectId);

    const auto found = std::find(entries.begin(), entries.end(), effectId);
    if (found != entries.end()) {
        // The shown operation starts at the top of the view unless that would leave empty places
        // after the last row. With 31 entries and 4 visible rows, row 29 leaves only 2 rows, so
        // topRow becomes 27.
        selectedRow = S16(found - entries.begin());
        topRow = selectedRow;
        if (entryCount - topRow < g_visibleRows)
            topRow = S16(std::max(0, entryCount - g_visibleRows));
        SetDialogItemValue(dialog, scrollItem, &topRow);
    } else {
        selectedRow = S16(effectId);
        topRow = 0;
    }

    // Light grey (192, 192, 192) in the strip becomes transparent. If loading fails, g_icons stays
    // null and DrawIcon draws nothing, while the frames still appear.
    if (g_icons == nullptr) {
        HINSTANCE instance = GetEngineModuleInstance() != nullptr ? GetEngineModuleInstance() : GetEngineResourceInstance();
        g_icons = ImageList_LoadBitmap(instance, MAKEINTRESOURCE(kOperationIconStrip), kOperationIconSize, 0,
                                       RGB(192, 192, 192));
    }
}

OperationListControl::~OperationListControl()
{
    // A newer list may have taken over the callbacks, so the pointer is cleared only if it still
    // names this one.
    if (g_activeList == this)
        g_activeList = nullptr;
    if (g_icons != nullptr) {
        ImageList_Destroy(g_icons);
        // The null handle makes the next constructor load the strip again.
        g_icons = nullptr;
    }
}

// Centres the framed icon across the list and steps 43 pixels per row from topRow. With the list's
// corner at (10, 20) and a width of 60, the row two below topRow gets left 23, top 110 (20 + 86 +
// 4), right 57 and bottom 144. Rows before topRow land above the list.
ShortRect OperationListControl::RowRect(int row) const
{
    const int left = listRect.left + (listRect.right - listRect.left - rowWidth - 2) / 2;
    const int top = listRect.top + (row - topRow) * (rowHeight + rowGap + 2) + rowGap / 2;
    return ShortRect(S16(left), S16(top), S16(left + rowWidth + 2), S16(top + rowHeight + 2));
}

void OperationListControl::DrawIcon(int32_t effectId, int x, int y)
{
    const OperationRecord* record = FindRecord(effectId);
    if (record == nullptr || record->icon < 0 || g_icons == nullptr)
        return;
    HDC dc = GetDrawDC(dialog);
    if (dc == nullptr)
        return;
    // The image list fills the transparent parts with this colour. Setting it at each draw follows
    // a change of the system colours.
    ImageList_SetBkColor(g_icons, GetSysColor(COLOR_BTNFACE));
    ImageList_Draw(g_icons, record->icon, dc, x, y, ILD_NORMAL);
    ReleaseDrawDC(dialog, dc);
}

void OperationListControl::DrawRow(int row, bool selected)
{
    if (row < 0 || row >= entryCount)
        return;
    const ShortRect r = RowRect(row);
    DrawIcon(entries[static_cast<size_t>(row)], r.left + 1, r.top + 1);
    const RgbColor shadow = SystemColor(COLOR_BTNSHADOW), light = SystemColor(COLOR_BTNHIGHLIGHT);
    const RgbColor& leftTop = selected ? shadow : light;
    const RgbColor& rightBottom = selected ? light : shadow;
    MovePenTo(dialog, r.left, r.top);
    DrawColorLineTo(dialog, r.left, S16(r.bottom + 1), leftTop);
    MovePenTo(dialog, r.left, r.top);
    DrawColorLineTo(dialog, S16(r.right + 1), r.top, leftTop);
    MovePenTo(dialog, r.right, r.top);
    DrawColorLineTo(dialog, r.right, S16(r.bottom + 1), rightBottom);
    MovePenTo(dialog, r.left, r.bottom);
    DrawColorLineTo(dialog, S16(r.right + 1), r.bottom, rightBottom);
}

void OperationListControl::DrawRows()
{
    for (int row = topRow; row < topRow + g_visibleRows && row < entryCount; ++row)
        DrawRow(row, row == selectedRow);
}

void OperationListControl::SetLabel(int32_t effectId)
{
    const OperationRecord* record = FindRecord(effectId);
    if (record == nullptr)
        return;
    SetDialogItemText(dialog, labelItem, record->name);
}

int OperationListControl::RowAt(ShortPoint point) const
{
    // Only the rows on show can be under the pointer.
    for (int row = topRow; row < entryCount && row < topRow + g_visibleRows; ++row) {
        // Right and bottom edges are exclusive, and a point in the gap between two buttons gives
        // -1.
        const ShortRect r = RowRect(row);
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return row;
    }
    return -1;
}

void OperationListControl::OnListPress(ShortPoint point)
{
    const int row = RowAt(point);
    if (row < 0 || row == selectedRow)
        return;
    const int32_t effectId = entries[static_cast<size_t>(row)];
    // A refused operation leaves the shown one selected, so that the list
    // and the panel stay in step.
    if (owner != nullptr && !owner->IsOperationAllowed(effectId)) {
        owner->ShowOperationPanel(effectId, 1);
        return;
    }
    selectedRow = S16(row);
    BeginDialogDrawing(dialog);
    DrawRow(row, true);
    EndDialogDrawing(dialog);
    SetLabel(effectId);
    if (owner != nullptr)
        owner->ShowOperationPanel(effectId, 1);
}

void OperationListControl::OnMouseMove(ShortPoint point)
{
    const bool inside = point.x >= listRect.left && point.x < listRect.right && point.y >= listRect.top &&
                        point.y < listRect.bottom;
    if (!inside) {
        // hovering is still set only on the first move outside, so the label is restored once and
        // not on each further move. Clearing hoverRow lets a return to the same row set the label
        // again.
        if (hovering != 0 && selectedRow >= 0 && selectedRow < entryCount)
            SetLabel(entries[static_cast<size_t>(selectedRow)]);
        hovering = 0;
        hoverRow = -1;
        return;
    }
    const int row = RowAt(point);
    // Over a gap the row is -1 and the label keeps the last name; staying on one row does not set
    // the text again.
    if (row >= 0 && row != hoverRow) {
        hoverRow = S16(row);
        SetLabel(entries[static_cast<size_t>(row)]);
    }
    hovering = 1;
}

void OperationListControl::OnScroll()
{
    const auto* position = static_cast<const int16_t*>(GetDialogItemValue(dialog, scrollItem));
    // The limit keeps the last view full: 31 entries with 4 visible rows stop at 27, and a list
    // that fits entirely stays at 0.
    if (position != nullptr)
        topRow = std::clamp<int16_t>(*position, 0, S16(std::max(0, entryCount - g_visibleRows)));
    DialogRecord* record = GetDialogRecord(dialog);
    HWND window = record != nullptr ? record->window : nullptr;
    if (window != nullptr) {
        RECT area{listRect.left, listRect.top, listRect.right, listRect.bottom};
        InvalidateRect(window, &area, TRUE);
    }
    BeginDialogDrawing(dialog);
    // The old buttons must be wiped first, since DrawRows paints just the icons and their frames
    // and leaves the gaps alone.
    EraseToFaceColor(dialog, listRect.left, listRect.top, listRect.right, listRect.bottom);
    DrawRows();
    EndDialogDrawing(dialog);
}
