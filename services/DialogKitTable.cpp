/*
 * Maps dialog references to records kept in 40 slots and looks after each record's memory and
 * window. OpenDialogRecord allocates and locks a record and its item block, then returns a
 * reference built from the slot; later calls turn that reference back into the record. Closing
 * releases the items' resources, ends the window and then frees both blocks. Window calls can run
 * message handlers that close the same dialog, so the table is consulted again after a window is
 * moved, sized or destroyed.
 */
#include "services/DialogKitTable.h"

#include <new>

#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/SystemEnvironment.h"

namespace {

// Before a record is opened the kit makes sure this much memory can still
// be had, so that a dialog never comes up with too little to bind its items.
constexpr size_t kOpenReserveBytes = 2048;
// The item block starts with room for nothing but a few bytes.
constexpr size_t kInitialItemBlockBytes = 4;

// The two arrays run in step: an occupied slot has both its locked pointer and the handle needed
// to unlock and free it, and openCount equals the number of occupied slots. currentDialog may name
// a free slot.
struct DialogKitTable {
    DialogRecord* records[kDialogKitSlots] = {};
    HGLOBAL recordBlocks[kDialogKitSlots] = {};
    int16_t openCount = 0;
    int16_t currentDialog = 0;
};

DialogKitTable g_table;

bool IsDialogKind(uint16_t kind) { return kind == kRefKindDialog || kind == kRefKindDialogAlias; }

DialogRecord* RecordInSlot(int slot)
{
    return slot >= 0 && slot < kDialogKitSlots ? g_table.records[slot] : nullptr;
}

bool MemoryToSpare()
{
    HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE, kOpenReserveBytes);
    if (probe == nullptr)
        return false;
    GlobalFree(probe);
    return true;
}

void CloseRecord(WindowRef ref)
{
    const int slot = WindowRefIndex(ref);
    DialogRecord* record = RecordInSlot(slot);
    if (record == nullptr)
        return;

    ReleaseDialogItemResources(record);
    HWND window = record->window;
    PaletteWindowTest paletteTest = GetPaletteWindowTest();
    if (paletteTest != nullptr && window != nullptr && paletteTest(window) != 0) {
        // A floating palette: its owner ends the window itself.
        RemoveModelessDialog(window);
    } else if (record->templateId != kOffscreenDrawingTemplate && window != nullptr && IsWindow(window)) {
        if (record->modal != 0) {
            // EndDialog only marks the modal loop to finish, and the window goes after the dialog
            // procedure returns. The record is freed below, so its result has to be handed over
            // here.
            EndDialog(window, record->result);
        } else {
            // The list of modeless dialogs must never keep a window that is
            // gone.
            RemoveModelessDialog(window);
            DestroyWindow(window);
        }
    }

    // The window's last messages may have closed the record already.
    if (g_table.records[slot] != record)
        return;
    // The item block goes first, since its handle is stored in the record that the next two calls
    // free.
    GlobalUnlock(record->itemBlock);
    GlobalFree(record->itemBlock);
    GlobalUnlock(g_table.recordBlocks[slot]);
    GlobalFree(g_table.recordBlocks[slot]);
    g_table.records[slot] = nullptr;
    g_table.recordBlocks[slot] = nullptr;
    --g_table.openCount;
}

} // namespace

WindowRef OpenDialogRecord(int16_t callerWord, int16_t templateId, DialogHook initHook)
{
    int slot = 0;
    while (slot < kDialogKitSlots && g_table.records[slot] != nullptr)
        ++slot;
    if (slot >= kDialogKitSlots || g_table.openCount >= kDialogKitSlots || !MemoryToSpare())
        return kNoWindowRef;

    HGLOBAL recordBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DialogRecord));
    HGLOBAL itemBlock = GlobalAlloc(GMEM_MOVEABLE, kInitialItemBlockBytes);
    auto* record = static_cast<DialogRecord*>(recordBlock != nullptr ? GlobalLock(recordBlock) : nullptr);
    auto* items = static_cast<BYTE*>(itemBlock != nullptr ? GlobalLock(itemBlock) : nullptr);
    // Nothing has entered the table yet, so a failure only has to undo the locks and blocks.
    // GlobalFree ignores a null handle, which covers a failed allocation.
    if (record == nullptr || items == nullptr) {
        if (record != nullptr)
            GlobalUnlock(recordBlock);
        if (items != nullptr)
            GlobalUnlock(itemBlock);
        GlobalFree(recordBlock);
        GlobalFree(itemBlock);
        return kNoWindowRef;
    }

    new (record) DialogRecord{};
    record->callerWord = callerWord;
    record->templateId = templateId;
    record->helpContext = templateId;
    record->itemBlock = itemBlock;
    record->items = items;
    record->itemsLength = 0;
    record->initHook = initHook;
    g_table.records[slot] = record;
    g_table.recordBlocks[slot] = recordBlock;
    ++g_table.openCount;
    // Slot 3 gives 0x00010003: kind 1 in the high word, the slot in the low word.
    return MakeDialogRef(slot);
}

DialogRecord* GetDialogRecord(WindowRef ref)
{
    const uint16_t kind = WindowRefKind(ref);
    // Kind 0 lets a bare slot number through: 5 means slot 5, while 0x00030002 is refused for its
    // kind 3.
    if (kind != 0 && !IsDialogKind(kind))
        return nullptr;
    return RecordInSlot(WindowRefIndex(ref));
}

HWND GetDialogWindow(WindowRef ref)
{
    // The low word 0xFFFF of kNoWindowRef becomes -1 here, which RecordInSlot answers with null.
    const DialogRecord* record = RecordInSlot(static_cast<int16_t>(WindowRefIndex(ref)));
    return record != nullptr ? record->window : nullptr;
}

HWND GetDialogWindowOfRef(WindowRef ref)
{
    const DialogRecord* record = RecordInSlot(WindowRefIndex(ref));
    return record != nullptr ? record->window : nullptr;
}

// Test the answer for 0 before using it, because GetDialogRecord reads 0 as bare slot 0. A null
// window is refused early, since a record holds null until WM_INITDIALOG and would match.
WindowRef FindDialogByWindow(HWND window)
{
    if (window == nullptr)
        return 0;
    for (int slot = 0; slot < kDialogKitSlots; ++slot) {
        if (g_table.records[slot] != nullptr && g_table.records[slot]->window == window)
            return MakeDialogRef(slot);
    }
    return 0;
}

void CloseDialogRecord(WindowRef ref)
{
    // A bare slot number can look a record up but not close it, as its kind is 0.
    if (IsDialogKind(WindowRefKind(ref)))
        CloseRecord(ref);
}

void CloseDialogRecordStrict(WindowRef ref)
{
    if (WindowRefKind(ref) == kRefKindDialog)
        CloseRecord(ref);
}

void SetCurrentDialogIndex(int16_t slot) { g_table.currentDialog = slot; }

int16_t GetCurrentDialogIndex() { return g_table.currentDialog; }

DialogRecord* GetCurrentDialogRecord() { return RecordInSlot(g_table.currentDialog); }

int16_t GetOpenDialogCount() { return g_table.openCount; }

void GetOpenDialogCount(int16_t* count)
{
    if (count != nullptr)
        *count = g_table.openCount;
}

void GetDialogRect(WindowRef ref, ShortRect* out)
{
    // The kind test shuts out bare slot numbers, which GetDialogRecord alone would accept. Without
    // a record, out keeps its old contents.
    const DialogRecord* record = IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr;
    if (record != nullptr && out != nullptr)
        *out = record->placement;
}

void SetDialogRect(WindowRef ref, const ShortRect& rect)
{
    DialogRecord* record = IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr;
    if (record != nullptr)
        record->placement = rect;
}

void MoveDialogWindow(WindowRef ref, int16_t x, int16_t y, int16_t width, int16_t height, BOOL repaint)
{
    DialogRecord* record = IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr;
    if (record == nullptr)
        return;
    if (record->window != nullptr)
        MoveWindow(record->window, x, y, width, height, repaint);
    // The window's move message may have closed the record.
    record = GetDialogRecord(ref);
    // At (10, 20) with 300 x 200 the kept rectangle is 10, 20, 310, 220. It is stored even when
    // the record has no window yet.
    if (record != nullptr)
        record->placement = ShortRect(x, y, static_cast<int16_t>(x + width), static_cast<int16_t>(y + height));
}

void ResizeDialogClient(WindowRef ref, int16_t width, int16_t height)
{
    DialogRecord* record = IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr;
    if (record == nullptr)
        return;
    SizeWindowForClient(record->window, width, height);
    record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    record->placement.right = static_cast<int16_t>(record->placement.left + width);
    record->placement.bottom = static_cast<int16_t>(record->placement.top + height);
}

void SizeWindowForClient(HWND window, int16_t width, int16_t height)
{
    if (window == nullptr)
        return;
    const int windowWidth = width + 2 * GetSystemMetrics(SM_CXBORDER);
    int windowHeight = height + GetSystemMetrics(SM_CYBORDER);
    const LONG_PTR style = GetWindowLong(window, GWL_STYLE);
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain non-zero
    // test would count a window with only a border as captioned.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        int smallCaption = 0;
        if (UseNewShellLook() != 0)
            smallCaption = GetSystemMetrics(SM_CYSMCAPTION);
        else
            smallCaption =
                static_cast<int>(reinterpret_cast<intptr_t>(GetProp(window, kSmallCaptionSizeProperty))) + 1;
        // With 1-pixel borders and an 18-pixel caption, a 200 x 100 client area gives a 202 x 119
        // window.
        windowHeight += IsSmallCaptionWindow(window) ? smallCaption : GetSystemMetrics(SM_CYCAPTION);
    }
    SetWindowPos(window, nullptr, 0, 0, windowWidth, windowHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsSmallCaptionWindow(HWND window)
{
    if (window == nullptr)
        return false;
    if (UseNewShellLook() != 0)
        return (GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    return (GetWindowLong(window, GWL_STYLE) & kSmallCaptionStyle) != 0;
}

void SetDialogHelpContext(WindowRef ref, int32_t helpContext)
{
    DialogRecord* record = IsDialogKind(WindowRefKind(ref)) ? GetDialogRecord(ref) : nullptr;
    if (record != nullptr)
        record->helpContext = helpContext;
}

void ResolveWindowRef(WindowRef ref, HWND* windowOut, WindowRef* refOut)
{
    if (refOut != nullptr)
        *refOut = ref;
    // For other kinds windowOut is left as it was, so callers should preset it; a dialog reference
    // to a free slot stores null.
    if (windowOut == nullptr || !IsDialogKind(WindowRefKind(ref)))
        return;
    const DialogRecord* record = GetDialogRecord(ref);
    *windowOut = record != nullptr ? record->window : nullptr;
}
