/*
 * Ties dialog controls to typed item records and moves values between the two. Each dialog record
 * owns one block of items packed back to back, every one beginning with a DialogItem head whose
 * kind tells its size; lookups walk the block from the start. A binder resolves the reference
 * through RecordToBind, fills an item, prepares the control and appends the item, which replaces
 * the block. Pointers to items, including those the getters return, therefore last only until the
 * next bind or removal in that dialog. Setters store the new value in the item, where it keeps
 * one, and then show it in the control.
 */
#include "services/DialogItems.h"

#include <cstdio>
#include <cstring>

#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiText.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/SliderItems.h"
#include "services/Units.h"

namespace {

// The base unit the user items were designed for.
constexpr int16_t kDesignBaseUnit = 8;
// 0 means not known yet; GetDialogKitBaseUnit fills it on first use.
int16_t g_baseUnit = 0;
// The font of the last successful SetDialogItemFontSize call, owned here until the next one
// replaces it.
HFONT g_sizedFont = nullptr;

bool IsDialogKind(uint16_t kind) { return kind == kRefKindDialog || kind == kRefKindDialogAlias; }

// The record an item operation addresses: kinds 1 and 6, or kind 1 alone.
DialogRecord* ItemRecord(WindowRef ref, bool kind1Only = false)
{
    const uint16_t kind = WindowRefKind(ref);
    if (kind1Only ? kind != kRefKindDialog : !IsDialogKind(kind))
        return nullptr;
    return GetDialogRecord(ref);
}

// Ids in a radio group's range, both ends included, lead to the group, whose own head carries -1.
// When an id is bound twice, the item bound first is found.
DialogItem* FindInRecord(DialogRecord* record, int16_t id)
{
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        if (item->kind == kItemRadioGroup) {
            const auto* group = reinterpret_cast<const RadioGroupItem*>(item);
            if (id >= group->firstId && id <= group->lastId)
                return item;
        } else if (item->controlId == id) {
            return item;
        }
    }
    return nullptr;
}

// The kind test is what makes the cast valid; an item of another kind is treated like a missing
// one.
template <typename Item>
Item* FindKind(DialogRecord* record, int16_t id, int16_t kind)
{
    DialogItem* item = record != nullptr ? FindInRecord(record, id) : nullptr;
    return item != nullptr && item->kind == kind ? reinterpret_cast<Item*>(item) : nullptr;
}

// The control's rectangle in the dialog's client coordinates. User items
// keep the pixel size they were designed for under base unit 8, centred in
// the control unless the template places them by their corner.
ShortRect ControlRect(const DialogRecord* record, int16_t id, bool userItem)
{
    HWND control = GetDlgItem(record->window, id);
    // A control that does not exist gives a default rectangle and does not stop the binding.
    if (control == nullptr)
        return ShortRect();
    RECT window{};
    GetWindowRect(control, &window);
    POINT corners[2] = {{window.left, window.top}, {window.right, window.bottom}};
    // GetWindowRect answers in screen coordinates, while items keep client coordinates, so both
    // corners are converted.
    ScreenToClient(record->window, &corners[0]);
    ScreenToClient(record->window, &corners[1]);
    ShortRect rect = ShortRect::FromRect(RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y});
    const int16_t base = GetDialogKitBaseUnit();
    // Besides leaving ordinary items alone, this keeps a base of 0 or less out of the divisions
    // below.
    if (!userItem || base == kDesignBaseUnit || base <= 0)
        return rect;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Under base unit 10 a control 100 wide keeps 80 pixels, and centring moves its left edge by
    // 10.
    const int scaledWidth = width * kDesignBaseUnit / base;
    const int scaledHeight = height * kDesignBaseUnit / base;
    const int16_t t = record->templateId;
    // Templates 259 to 262 keep the corner where it is; only the size shrinks.
    if (t < 259 || t > 262) {
        rect.left = static_cast<int16_t>(rect.left + (width - scaledWidth) / 2);
        rect.top = static_cast<int16_t>(rect.top + (height - scaledHeight) / 2);
    }
    rect.right = static_cast<int16_t>(rect.left + scaledWidth);
    rect.bottom = static_cast<int16_t>(rect.top + scaledHeight);
    return rect;
}

// Adds an item after the others in a new block; the old block goes, so
// every pointer into it does too. 0 when the new block cannot be had.
int32_t AppendItem(DialogRecord* record, const void* item, int32_t extent)
{
    const int32_t length = record->itemsLength + extent;
    // The block stays locked for as long as the record uses it, since record->items is the locked
    // address. Its size is exact, so every append allocates anew.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(length));
    auto* bytes = static_cast<BYTE*>(block != nullptr ? GlobalLock(block) : nullptr);
    // On failure the record has not been touched and goes on with its old block.
    if (bytes == nullptr) {
        GlobalFree(block);
        return 0;
    }
    if (record->itemsLength > 0)
        std::memcpy(bytes, record->items, static_cast<size_t>(record->itemsLength));
    // Both copies come before the old block is freed, and the record's three fields change only
    // once the new block is complete.
    std::memcpy(bytes + record->itemsLength, item, static_cast<size_t>(extent));
    GlobalUnlock(record->itemBlock);
    GlobalFree(record->itemBlock);
    record->itemBlock = block;
    record->items = bytes;
    record->itemsLength = length;
    return 1;
}

// The size of Item must equal DialogItemExtent of the kind in its head. If they differ, the walk
// lands in the middle of an item and misreads what follows.
template <typename Item>
int32_t Append(DialogRecord* record, const Item& item)
{
    return AppendItem(record, &item, static_cast<int32_t>(sizeof item));
}

// The item just appended.
template <typename Item>
Item* LastItem(DialogRecord* record)
{
    // Counts back from the end of the block, so it is valid only directly after an Append of the
    // same type.
    return reinterpret_cast<Item*>(record->items + record->itemsLength - static_cast<int32_t>(sizeof(Item)));
}

// The remaining fields of the head start at zero; binders add the callback or the word themselves.
DialogItem Head(int16_t kind, int16_t id, ShortRect rect)
{
    DialogItem head{};
    head.kind = kind;
    head.controlId = id;
    head.rect = rect;
    return head;
}

// Every binder asks first; a refusal shows the "UI Error" box.
bool MayBind(WindowRef ref, int16_t id, int16_t kind)
{
    if (CanCreateDialogItem(ref, id, kind) != 0)
        return true;
    ReportDialogItemError(ref, kind);
    return false;
}

// The record a binder adds to: a reference of kind 1 or 6 (kind 1 alone
// for the strict binders) to an open record, and the kit's consent. Null
// when nothing is to be bound; `answer` is then what the binder returns: the
// kind of a reference it does not take, else 0.
DialogRecord* RecordToBind(WindowRef ref, int16_t id, int16_t kind, int32_t* answer, bool kind1Only = false)
{
    const uint16_t refKind = WindowRefKind(ref);
    // A reference of another kind is answered with that kind, while an accepted one without an
    // open record answers 0. Binders hand this on as their result, so 1 after an append is the
    // mark of success.
    const bool taken = kind1Only ? refKind == kRefKindDialog : IsDialogKind(refKind);
    *answer = taken ? 0 : refKind;
    DialogRecord* record = taken ? GetDialogRecord(ref) : nullptr;
    return record != nullptr && MayBind(ref, id, kind) ? record : nullptr;
}

// The capacity includes the terminator. Longer texts are cut and null counts as an empty text.
void CopyText(char* target, size_t capacity, const char* text)
{
    std::snprintf(target, capacity, "%s", text != nullptr ? text : "");
}

// Writes an edit integer's text with the guard set, so that the edit's own
// change notifications do not reach the callback.
void ShowEditInteger(HWND dialog, EditIntegerItem* item)
{
    FormatDialogNumber(item->text, item->value, item->divisor, item->word, item->storageUnit, item->displayUnit,
                       item->resolution);
    // The control reports the change from inside SetDlgItemText, before the call returns, so a
    // guard around this one call is enough. The item must already lie in the block for the
    // notification to see the flag.
    item->settingText = 1;
    SetDlgItemText(dialog, item->head.controlId, item->text);
    item->settingText = 0;
}

void ShowStaticInteger(HWND dialog, const StaticIntegerItem* item)
{
    // The text goes straight to the control; nothing of it is kept in the item.
    char text[40];
    FormatDialogNumber(text, item->head.first, item->divisor, item->word, item->storageUnit, item->displayUnit,
                       item->resolution);
    SetDlgItemText(dialog, item->head.controlId, text);
}

void SetScrollControl(HWND dialog, const ScrollBarItem* item)
{
    HWND control = GetDlgItem(dialog, item->head.controlId);
    // The range comes before the position, because the control limits a position to its current
    // range. Only the second call redraws, so the bar is painted once.
    SetScrollRange(control, SB_CTL, item->minimum, item->maximum, FALSE);
    SetScrollPos(control, SB_CTL, item->position, TRUE);
    EnableScrollBar(control, SB_CTL, ESB_ENABLE_BOTH);
}

// Fills a combo box's list with texts given by an index; each at most 79
// characters.
template <typename TextAt>
void FillComboBox(HWND dialog, int16_t id, int16_t count, int16_t selected, TextAt textAt)
{
    HWND combo = GetDlgItem(dialog, id);
    for (int16_t i = 0; i < count; ++i) {
        // Starts empty, so an index whose text cannot be supplied still adds an entry and later
        // entries keep their places.
        char text[kComboEntryLength + 1] = "";
        textAt(i, text);
        SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // The cast through intptr_t keeps the sign: a selection of -1 arrives as -1, which clears the
    // selection.
    SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(selected)), 0);
}

void LoadEntry(uint16_t stringId, char* text) { LoadResourceString(stringId, text, kComboEntryLength + 1); }

// Shared by the combo box binders, which differ in textAt alone. It is called for 0 to count - 1
// before this function returns and is not stored, so arrays that the callers' lambdas point to
// need to live only that long.
template <typename TextAt>
int32_t BindComboBox(WindowRef ref, int16_t id, int16_t baseId, int16_t firstId, int16_t lastIndex, int16_t count,
                     int16_t selected, DialogItemProc callback, TextAt textAt)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemComboBox, &answer);
    if (record == nullptr)
        return answer;
    ComboBoxItem item{};
    item.head = Head(kItemComboBox, id, ControlRect(record, id, false));
    item.head.callback.proc = callback;
    item.baseId = baseId;
    item.firstId = firstId;
    item.lastIndex = lastIndex;
    item.selected = selected;
    FillComboBox(record->window, id, count, selected, textAt);
    return Append(record, item);
}

// Changes an existing item in place, so nothing moves in the block and item pointers stay good.
// The entries are numbered from 0 afterwards: 5 texts give firstId 0 and lastIndex 4. baseId is
// left as it was bound.
template <typename TextAt>
int32_t RefillComboBox(WindowRef ref, int16_t id, int16_t count, int16_t selected, DialogItemProc callback,
                       TextAt textAt)
{
    if (!IsDialogKind(WindowRefKind(ref)))
        return WindowRefKind(ref);
    DialogRecord* record = GetDialogRecord(ref);
    auto* item = FindKind<ComboBoxItem>(record, id, kItemComboBox);
    if (item == nullptr)
        return 0;
    item->head.callback.proc = callback;
    item->firstId = 0;
    item->lastIndex = static_cast<int16_t>(count - 1);
    item->selected = selected;
    // Emptied first, because filling only adds; without this the new entries would follow the old
    // ones.
    SendDlgItemMessage(record->window, id, CB_RESETCONTENT, 0, 0);
    FillComboBox(record->window, id, count, selected, textAt);
    return 1;
}

// Common part of the two static text binders. With a null text the item takes over what the
// control shows already.
int32_t BindStaticTextWith(WindowRef ref, bool kind1Only, int16_t id, const char* text, int16_t style, int32_t word,
                           int length, bool setControl)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemStaticText, &answer, kind1Only);
    if (record == nullptr)
        return answer;
    StaticTextItem item{};
    item.head = Head(kItemStaticText, id, ControlRect(record, id, false));
    item.head.callback.word = word;
    item.style = style;
    if (text != nullptr) {
        // length excludes the terminator, and length + 1 must not exceed the item's text array.
        CopyText(item.text, static_cast<size_t>(length) + 1, text);
    } else {
        GetDlgItemText(record->window, id, item.text, kOwnStaticTextLength + 1);
    }
    // An empty text leaves the control's own text standing.
    if (setControl && item.text[0] != '\0')
        SetDlgItemText(record->window, id, item.text);
    return Append(record, item);
}

void SetEditIntegerRange(DialogRecord* record, EditIntegerItem* item)
{
    // A spinId of 0 or less means no up-down control. The message carries both limits in one
    // value, the maximum in the low word and the minimum in the high word, so a change of one
    // sends both.
    if (item->spinId > 0)
        SendDlgItemMessage(record->window, item->spinId, UDM_SETRANGE, 0,
                           MAKELONG(static_cast<WORD>(item->Maximum()), static_cast<WORD>(item->Minimum())));
}

// The value of the text typed into an edit integer. A limit shown in
// another unit is rounded to the shown decimals, and the range message
// names it so; typed back as shown it reads as the limit itself rather than
// as a value just past it, which OK would refuse.
int32_t ReadTypedEditInteger(EditIntegerItem* edit)
{
    const int32_t typed =
        ParseDialogNumber(edit->text, edit->divisor, edit->storageUnit, edit->displayUnit, edit->resolution);
    // The marker for unreadable text must leave before the limit tests, which would otherwise
    // treat it as a number and could turn it into a limit.
    if (typed == kNotADialogNumber)
        return typed;
    // True when the limit, printed the way the dialog prints it and read back, gives the same
    // number as the typed text.
    const auto readsAsShown = [edit, typed](int32_t limit) {
        char shown[kEditIntegerTextLength + 2];
        FormatDialogNumber(shown, limit, edit->divisor, edit->word, edit->storageUnit, edit->displayUnit,
                           edit->resolution);
        return ParseDialogNumber(shown, edit->divisor, edit->storageUnit, edit->displayUnit, edit->resolution) ==
               typed;
    };
    // With a maximum of 144 pixels shown as 5.1 cm, a typed 5.1 reads as 145. The limit printed
    // and read back is 145 as well, so the answer is 144.
    if (typed > edit->Maximum() && readsAsShown(edit->Maximum()))
        return edit->Maximum();
    if (typed < edit->Minimum() && readsAsShown(edit->Minimum()))
        return edit->Minimum();
    // Values truly outside the limits are returned unclamped, so that the caller can still see and
    // refuse them.
    return typed;
}

// Finds the owner of an item by address, comparing it with the block of each open dialog. An item
// outside those blocks, such as a copy in a local variable, has no owner and gives null.
const DialogRecord* RecordHolding(const DialogItem* item)
{
    const auto* address = reinterpret_cast<const BYTE*>(item);
    for (int slot = 0; slot < kDialogKitSlots; ++slot) {
        const DialogRecord* record = GetDialogRecord(MakeDialogRef(slot));
        if (record != nullptr && address >= record->items && address < record->items + record->itemsLength)
            return record;
    }
    return nullptr;
}

} // namespace

// The step from one item to the next. A new kind needs its size here, because 0 ends the walk at
// that item and everything bound after it can no longer be found.
int32_t DialogItemExtent(int16_t kind)
{
    switch (kind) {
    case kItemPushButton: return sizeof(PushButtonItem);
    case kItemCheckBox: return sizeof(CheckBoxItem);
    case kItemRadioGroup: return sizeof(RadioGroupItem);
    case kItemScrollBar: return sizeof(ScrollBarItem);
    case kItemStaticText: return sizeof(StaticTextItem);
    case kItemStaticInteger: return sizeof(StaticIntegerItem);
    case kItemEditText: return sizeof(EditTextItem);
    case kItemEditInteger: return sizeof(EditIntegerItem);
    case kItemIcon: return sizeof(IconItem);
    case kItemComboBox: return sizeof(ComboBoxItem);
    case kItemUser: return sizeof(UserItem);
    case kItemPicture: return sizeof(PictureItem);
    case kItemSlider: return sizeof(SliderItem);
    default: return 0;
    }
}

// Names for the message of ReportDialogItemError. The result is a string literal, so it is never
// null and needs no freeing.
const char* DialogItemKindName(int16_t kind)
{
    switch (kind) {
    case kItemPushButton: return "Push Button";
    case kItemCheckBox: return "Check Box";
    case kItemRadioGroup: return "Radio Button";
    case kItemScrollBar: return "Scroll Bar";
    case kItemStaticText: return "Static Text";
    case kItemStaticInteger: return "Static Integer";
    case kItemEditText: return "Edit Text";
    case kItemEditInteger: return "Edit Integer";
    case kItemIcon: return "Icon Item";
    case kItemComboBox: return "Combo Box";
    case kItemUser: return "User Item";
    case kItemSlider: return "Slider Item";
    case kItemSliderInteger: return "Slider Integer";
    default: return "Unknown Item Type";
    }
}

// ---- Finding items --------------------------------------------------------------

DialogItem* FindDialogItem(WindowRef ref, int16_t id)
{
    // Takes references of both dialog kinds; null stands for a foreign reference, a closed dialog
    // or an unbound id alike.
    DialogRecord* record = ItemRecord(ref);
    return record != nullptr ? FindInRecord(record, id) : nullptr;
}

// Null for a missing record or an empty block, so loops over the items need no test of their own.
DialogItem* FirstDialogItem(DialogRecord* record)
{
    if (record == nullptr || record->itemsLength < static_cast<int32_t>(sizeof(DialogItem)))
        return nullptr;
    return reinterpret_cast<DialogItem*>(record->items);
}

DialogItem* NextDialogItem(DialogRecord* record, DialogItem* item)
{
    const int32_t extent = DialogItemExtent(item->kind);
    if (extent <= 0)
        return nullptr;
    const int32_t next = static_cast<int32_t>(reinterpret_cast<BYTE*>(item) - record->items) + extent;
    // Another item exists only if a whole head fits before the end; this is also how the walk ends
    // normally.
    if (next + static_cast<int32_t>(sizeof(DialogItem)) > record->itemsLength)
        return nullptr;
    return reinterpret_cast<DialogItem*>(record->items + next);
}

// ---- Binding --------------------------------------------------------------------

namespace {

// The button's text and look are left alone; only the rectangle and the callback are recorded.
int32_t BindButton(WindowRef ref, bool kind1Only, int16_t id, DialogItemProc callback)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemPushButton, &answer, kind1Only);
    if (record == nullptr)
        return answer;
    PushButtonItem item{};
    item.head = Head(kItemPushButton, id, ControlRect(record, id, false));
    item.head.callback.proc = callback;
    return Append(record, item);
}

} // namespace

int32_t BindPushButton(WindowRef ref, int16_t id, DialogItemProc callback)
{
    return BindButton(ref, false, id, callback);
}

// Takes kind 1 alone: an alias reference binds nothing and is answered with its own kind.
int32_t BindPushButtonStrict(WindowRef ref, int16_t id, DialogItemProc callback)
{
    return BindButton(ref, true, id, callback);
}

int32_t BindCheckBox(WindowRef ref, int16_t id, int32_t state, DialogItemProc callback)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemCheckBox, &answer);
    if (record == nullptr)
        return answer;
    // The control and the item receive the same state, so GetDialogItemValue can later answer from
    // the item without asking the control.
    CheckDlgButton(record->window, id, static_cast<UINT>(state));
    CheckBoxItem item{};
    item.head = Head(kItemCheckBox, id, ControlRect(record, id, false));
    item.head.callback.proc = callback;
    item.State() = state;
    return Append(record, item);
}

int32_t BindRadioGroup(WindowRef ref, int16_t /*unused*/, int16_t firstId, int16_t lastId, int16_t selectedId,
                       DialogItemProc callback)
{
    int32_t answer = 0;
    // A group has no control of its own, so it is bound as -1 with a default rectangle and later
    // found through its id range. The ids from firstId to lastId must belong to its buttons alone,
    // as CheckRadioButton clears all but the selected one.
    DialogRecord* record = RecordToBind(ref, -1, kItemRadioGroup, &answer);
    if (record == nullptr)
        return answer;
    CheckRadioButton(record->window, firstId, lastId, selectedId);
    RadioGroupItem item{};
    item.head = Head(kItemRadioGroup, -1, ShortRect());
    item.head.callback.proc = callback;
    item.firstId = firstId;
    item.lastId = lastId;
    item.selectedId = selectedId;
    return Append(record, item);
}

int32_t BindScrollBar(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t position,
                      int16_t lineStep, int16_t pageStep, ScrollItemProc callback)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemScrollBar, &answer);
    if (record == nullptr)
        return answer;
    ScrollBarItem item{};
    item.head = Head(kItemScrollBar, id, ControlRect(record, id, false));
    // The common callback field holds one procedure type; whoever calls it must cast it back to
    // ScrollItemProc first.
    item.head.callback.proc = reinterpret_cast<DialogItemProc>(callback);
    item.minimum = minimum;
    item.maximum = maximum;
    item.position = position;
    item.lineStep = lineStep;
    item.pageStep = pageStep;
    SetScrollControl(record->window, &item);
    return Append(record, item);
}

// Gives a bound scroll bar new limits, steps and callback without appending, so item pointers stay
// valid. An unbound id answers 0 silently.
int32_t RebindScrollBar(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t position,
                        int16_t lineStep, int16_t pageStep, ScrollItemProc callback)
{
    if (!IsDialogKind(WindowRefKind(ref)))
        return WindowRefKind(ref);
    DialogRecord* record = ItemRecord(ref);
    DialogItem* found = record != nullptr ? FindInRecord(record, id) : nullptr;
    if (found == nullptr)
        return 0;
    // The id belongs to some other kind of item, whose fields must not be overwritten as a scroll
    // bar's.
    if (found->kind != kItemScrollBar) {
        ReportDialogItemError(ref, kItemScrollBar);
        return 0;
    }
    auto* item = reinterpret_cast<ScrollBarItem*>(found);
    item->head.callback.proc = reinterpret_cast<DialogItemProc>(callback);
    item->minimum = minimum;
    item->maximum = maximum;
    item->position = position;
    item->lineStep = lineStep;
    item->pageStep = pageStep;
    SetScrollControl(record->window, item);
    return 1;
}

// Accepts both dialog kinds and writes the text into the control as well as into the item.
int32_t BindStaticText(WindowRef ref, int16_t id, const char* text, int16_t style, int32_t word)
{
    return BindStaticTextWith(ref, false, id, text, style, word, kStaticTextLength, true);
}

// Differs in three ways: kind 1 references alone, its own length limit, and a control that is left
// as it is.
int32_t BindStaticTextQuiet(WindowRef ref, int16_t id, const char* text, int16_t style, int32_t word)
{
    return BindStaticTextWith(ref, true, id, text, style, word, kQuietStaticTextLength, false);
}

int32_t BindStaticInteger(WindowRef ref, int16_t id, int32_t value, int16_t divisor, int16_t word,
                          int16_t storageUnit, int16_t displayUnit, DialogItemProc callback)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemStaticInteger, &answer);
    if (record == nullptr)
        return answer;
    StaticIntegerItem item{};
    item.head = Head(kItemStaticInteger, id, ShortRect());
    item.head.callback.proc = callback;
    item.Value() = value;
    item.divisor = divisor;
    item.word = word;
    item.storageUnit = storageUnit;
    item.displayUnit = displayUnit;
    // A starting value; SetDialogItemResolution can change it once the item is bound.
    item.resolution = kDefaultItemResolution;
    // Shown before the rectangle is taken (a static may size itself to its
    // text) and again after.
    ShowStaticInteger(record->window, &item);
    item.head.rect = ControlRect(record, id, false);
    ShowStaticInteger(record->window, &item);
    return Append(record, item);
}

int32_t BindEditText(WindowRef ref, int16_t id, const char* text, EditItemProc callback)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemEditText, &answer);
    if (record == nullptr)
        return answer;
    EditTextItem item{};
    item.head = Head(kItemEditText, id, ControlRect(record, id, false));
    item.head.callback.proc = reinterpret_cast<DialogItemProc>(callback);
    // The control is given the item's copy, so both hold the same text even when the caller's was
    // cut.
    CopyText(item.text, sizeof item.text, text);
    // Set before the item is appended, so the change notification that this causes finds no item
    // for this binding yet.
    SetDlgItemText(record->window, id, item.text);
    return Append(record, item);
}

int32_t BindEditInteger(WindowRef ref, int16_t id, int32_t minimum, int32_t maximum, int32_t value,
                        int16_t divisor, int16_t word, int16_t storageUnit, int16_t displayUnit,
                        EditItemProc callback, int16_t spinId)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemEditInteger, &answer);
    if (record == nullptr)
        return answer;
    EditIntegerItem item{};
    item.head = Head(kItemEditInteger, id, ControlRect(record, id, false));
    item.head.callback.proc = reinterpret_cast<DialogItemProc>(callback);
    item.Minimum() = minimum;
    item.Maximum() = maximum;
    // Stored as given; limits are applied by SetDialogItemValue, not here.
    item.value = value;
    item.divisor = divisor;
    item.word = word;
    item.storageUnit = storageUnit;
    item.displayUnit = displayUnit;
    item.spinId = spinId;
    item.resolution = kDefaultItemResolution;
    GetDlgItemText(record->window, id, item.text, sizeof item.text);
    // Appended before the number is shown, because the guard flag has to be seen in the block's
    // copy, not in this local one.
    if (Append(record, item) == 0)
        return 0;
    // Nothing the text change sets off can bind (the guard keeps the
    // callback out), so the item stays where it is.
    auto* bound = LastItem<EditIntegerItem>(record);
    ShowEditInteger(record->window, bound);
    if (bound->spinId > 0) {
        // SetLimit copies with memcpy, whose source and target must not overlap, so it is handed
        // copies and not the item's own fields. The stored limits stay the same; the calls serve
        // to give the spin control its range.
        const int32_t low = bound->Minimum();
        const int32_t high = bound->Maximum();
        SetDialogItemMinimum(ref, id, &low);
        SetDialogItemMaximum(ref, id, &high);
    }
    return 1;
}

int32_t BindIconItem(WindowRef ref, int16_t id, int32_t value)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemIcon, &answer);
    if (record == nullptr)
        return answer;
    IconItem item{};
    item.head = Head(kItemIcon, id, ControlRect(record, id, false));
    // An icon item has no procedure to call; the callback field carries a plain word instead.
    item.head.callback.word = value;
    return Append(record, item);
}

int32_t BindComboBoxStringRange(WindowRef ref, int16_t id, int16_t baseId, int16_t firstId, int16_t lastId,
                                int16_t selected, DialogItemProc callback, int16_t /*unused*/)
{
    // Ids 500 to 504 give a count of 5 and a lastIndex of 4. A lastId below firstId gives an empty
    // list.
    const int16_t count = lastId >= firstId ? static_cast<int16_t>(lastId - firstId + 1) : int16_t{0};
    return BindComboBox(ref, id, baseId, firstId, static_cast<int16_t>(lastId - firstId), count, selected, callback,
                        [firstId](int16_t i, char* text) { LoadEntry(static_cast<uint16_t>(firstId + i), text); });
}

int32_t BindComboBoxNumbers(WindowRef ref, int16_t id, int16_t count, const int16_t* numbers, int16_t selected,
                            DialogItemProc callback)
{
    // With a null array the count becomes 0, so the lambda never runs and never reads through the
    // pointer.
    return BindComboBox(ref, id, 0, 0, static_cast<int16_t>(count - 1), numbers != nullptr ? count : int16_t{0},
                        selected, callback, [numbers](int16_t i, char* text) {
                            std::snprintf(text, kComboEntryLength + 1, "%d", numbers[i]);
                        });
}

int32_t BindComboBoxTexts(WindowRef ref, int16_t id, int16_t count, const char* const* texts, int16_t selected,
                          DialogItemProc callback)
{
    return BindComboBox(ref, id, 0, 0, static_cast<int16_t>(count - 1), texts != nullptr ? count : int16_t{0},
                        selected, callback, [texts](int16_t i, char* text) {
                            CopyText(text, kComboEntryLength + 1, texts[i]);
                        });
}

int32_t BindComboBoxStringIds(WindowRef ref, int16_t id, int16_t count, const uint16_t* stringIds,
                              int16_t selected, DialogItemProc callback)
{
    return BindComboBox(ref, id, 0, 0, static_cast<int16_t>(count - 1), stringIds != nullptr ? count : int16_t{0},
                        selected, callback, [stringIds](int16_t i, char* text) { LoadEntry(stringIds[i], text); });
}

int32_t RefillComboBoxTexts(WindowRef ref, int16_t id, int16_t count, const char* const* texts, int16_t selected,
                            DialogItemProc callback)
{
    // A null array empties the list, as there is nothing to fill it with after the reset.
    return RefillComboBox(ref, id, texts != nullptr ? count : int16_t{0}, selected, callback,
                          [texts](int16_t i, char* text) { CopyText(text, kComboEntryLength + 1, texts[i]); });
}

int32_t RefillComboBoxStringIds(WindowRef ref, int16_t id, int16_t count, const uint16_t* stringIds,
                                int16_t selected, DialogItemProc callback)
{
    return RefillComboBox(ref, id, stringIds != nullptr ? count : int16_t{0}, selected, callback,
                          [stringIds](int16_t i, char* text) { LoadEntry(stringIds[i], text); });
}

int32_t BindUserItem(WindowRef ref, int16_t id, DialogItemProc once, ItemPaintProc paint, ItemMouseProc buttonUp,
                     ItemMouseProc buttonDown, ItemMouseProc doubleClick, ItemMouseProc mouseMove)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemUser, &answer);
    if (record == nullptr)
        return answer;
    UserItem item{};
    // The true asks for the rectangle at design size, which other kinds do not get.
    item.head = Head(kItemUser, id, ControlRect(record, id, true));
    item.head.callback.proc = once;
    item.paint = paint;
    item.buttonDown = buttonDown;
    item.buttonUp = buttonUp;
    item.doubleClick = doubleClick;
    item.mouseMove = mouseMove;
    const int32_t added = Append(record, item);
    // Runs only after the item is in the block, so the procedure can already look it up. Nothing
    // here uses an item pointer afterwards, so it may also bind further items.
    if (added != 0 && once != nullptr)
        once();
    return added;
}

int32_t BindPictureItem(WindowRef ref, int16_t id, int16_t bitmapId, int32_t word, ItemMouseProc doubleClick)
{
    int32_t answer = 0;
    DialogRecord* record = RecordToBind(ref, id, kItemPicture, &answer);
    if (record == nullptr)
        return answer;
    PictureItem item{};
    item.head = Head(kItemPicture, id, ControlRect(record, id, false));
    item.head.callback.word = word;
    item.bitmapId = bitmapId;
    // The item keeps its dialog's reference, so code that holds only the item can still name the
    // dialog.
    item.dialog = ref;
    item.doubleClick = doubleClick;
    return Append(record, item);
}

// ---- Values ---------------------------------------------------------------------

void* GetDialogItemValue(WindowRef ref, int16_t id)
{
    DialogRecord* record = ItemRecord(ref);
    DialogItem* item = record != nullptr ? FindInRecord(record, id) : nullptr;
    if (item == nullptr)
        return nullptr;
    // The caller must know the type behind the result: int32_t for check boxes and integers,
    // int16_t for radio groups, scroll bars and combo boxes, characters for edit texts. It points
    // into the item itself, so writing through it changes the item but not the control.
    switch (item->kind) {
    case kItemCheckBox: return &reinterpret_cast<CheckBoxItem*>(item)->State();
    case kItemRadioGroup: return &reinterpret_cast<RadioGroupItem*>(item)->selectedId;
    case kItemScrollBar: return &reinterpret_cast<ScrollBarItem*>(item)->position;
    case kItemStaticInteger: return &reinterpret_cast<StaticIntegerItem*>(item)->Value();
    case kItemEditText: {
        auto* edit = reinterpret_cast<EditTextItem*>(item);
        // Typed text is fetched now, since the item's copy may be older than what the control
        // shows.
        GetDlgItemText(record->window, id, edit->text, kEditTextReadLength + 1);
        return edit->text;
    }
    case kItemEditInteger: {
        auto* edit = reinterpret_cast<EditIntegerItem*>(item);
        GetDlgItemText(record->window, id, edit->text, sizeof edit->text);
        // A text that is still the one shown for the value keeps the value:
        // read back, its rounding to the shown decimals would change a size
        // the user never touched (144 pixels shown as 5.1 cm read as 145).
        char shown[kEditIntegerTextLength + 2];
        FormatDialogNumber(shown, edit->value, edit->divisor, edit->word, edit->storageUnit, edit->displayUnit,
                           edit->resolution);
        if (std::strcmp(shown, edit->text) != 0)
            edit->value = ReadTypedEditInteger(edit);
        return &edit->value;
    }
    // This is the stored selection; the control is not asked.
    case kItemComboBox: return &reinterpret_cast<ComboBoxItem*>(item)->selected;
    default: return nullptr;
    }
}

// The counterpart of GetDialogItemValue: value must point to the same type that the getter answers
// for the kind, or to a terminated string for static and edit texts. A null value or an unbound id
// changes nothing.
void SetDialogItemValue(WindowRef ref, int16_t id, const void* value)
{
    DialogRecord* record = ItemRecord(ref);
    DialogItem* item = record != nullptr && value != nullptr ? FindInRecord(record, id) : nullptr;
    if (item == nullptr)
        return;
    HWND dialog = record->window;
    switch (item->kind) {
    case kItemCheckBox: {
        auto* box = reinterpret_cast<CheckBoxItem*>(item);
        // Copied byte by byte, so value needs no particular alignment, but it must have all four
        // bytes.
        std::memcpy(&box->State(), value, sizeof(int32_t));
        CheckDlgButton(dialog, box->head.controlId, static_cast<UINT>(box->State()));
        break;
    }
    case kItemRadioGroup: {
        auto* group = reinterpret_cast<RadioGroupItem*>(item);
        std::memcpy(&group->selectedId, value, sizeof(int16_t));
        CheckRadioButton(dialog, group->firstId, group->lastId, group->selectedId);
        break;
    }
    case kItemScrollBar: {
        auto* bar = reinterpret_cast<ScrollBarItem*>(item);
        std::memcpy(&bar->position, value, sizeof(int16_t));
        SetScrollPos(GetDlgItem(dialog, bar->head.controlId), SB_CTL, bar->position, TRUE);
        break;
    }
    case kItemStaticText: {
        const auto* text = static_cast<const char*>(value);
        HWND control = GetDlgItem(dialog, item->controlId);
        if (reinterpret_cast<StaticTextItem*>(item)->style == kStaticTextRepaint) {
            // A transparent static repaints cleanly only when it goes and
            // comes back.
            ShowWindow(control, SW_HIDE);
            SetWindowText(control, text);
            ShowWindow(control, SW_SHOWNA);
        } else {
            SetWindowText(control, text);
        }
        break;
    }
    // Only the control changes; the item's copy follows when GetDialogItemValue next reads the
    // control.
    case kItemEditText: SetDlgItemText(dialog, item->controlId, static_cast<const char*>(value)); break;
    case kItemStaticInteger: {
        auto* number = reinterpret_cast<StaticIntegerItem*>(item);
        std::memcpy(&number->Value(), value, sizeof(int32_t));
        ShowStaticInteger(dialog, number);
        break;
    }
    case kItemEditInteger: {
        auto* edit = reinterpret_cast<EditIntegerItem*>(item);
        int32_t v = 0;
        std::memcpy(&v, value, sizeof v);
        // With limits 10 and 200, a value of 250 becomes 200 and 5 becomes 10. The minimum is
        // applied last, so it wins if the limits are ever crossed.
        if (v > edit->Maximum())
            v = edit->Maximum();
        if (v < edit->Minimum())
            v = edit->Minimum();
        edit->value = v;
        ShowEditInteger(dialog, edit);
        break;
    }
    case kItemComboBox: {
        auto* combo = reinterpret_cast<ComboBoxItem*>(item);
        std::memcpy(&combo->selected, value, sizeof(int16_t));
        SendDlgItemMessage(dialog, combo->head.controlId, CB_SETCURSEL,
                           static_cast<WPARAM>(static_cast<intptr_t>(combo->selected)), 0);
        break;
    }
    default: break;
    }
}

namespace {

// Accepts references of kind 1 alone, unlike the value functions. Limits are 16 bits wide for
// scroll bars and 32 bits for edit integers, and value must match. The item's current value is not
// adjusted, even if it now lies outside.
void SetLimit(WindowRef ref, int16_t id, const void* value, bool maximum)
{
    DialogRecord* record = ItemRecord(ref, true);
    DialogItem* item = record != nullptr && value != nullptr ? FindInRecord(record, id) : nullptr;
    if (item == nullptr)
        return;
    if (item->kind == kItemScrollBar) {
        auto* bar = reinterpret_cast<ScrollBarItem*>(item);
        std::memcpy(maximum ? &bar->maximum : &bar->minimum, value, sizeof(int16_t));
        SetScrollRange(GetDlgItem(record->window, id), SB_CTL, bar->minimum, bar->maximum, TRUE);
    } else if (item->kind == kItemEditInteger) {
        auto* edit = reinterpret_cast<EditIntegerItem*>(item);
        std::memcpy(maximum ? &edit->Maximum() : &edit->Minimum(), value, sizeof(int32_t));
        SetEditIntegerRange(record, edit);
    }
}

// Answers the limit's place in the item, for kinds that keep limits as int16_t. Edit integers have
// 32-bit limits and so get null. Writing through the pointer does not reach the control.
int16_t* LimitField(WindowRef ref, int16_t id, bool maximum)
{
    DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr)
        return nullptr;
    if (item->kind == kItemScrollBar) {
        auto* bar = reinterpret_cast<ScrollBarItem*>(item);
        return maximum ? &bar->maximum : &bar->minimum;
    }
    if (item->kind == kItemRadioGroup) {
        auto* group = reinterpret_cast<RadioGroupItem*>(item);
        return maximum ? &group->lastId : &group->firstId;
    }
    return nullptr;
}

// The item of an id in the slot of a reference's low word, kind unread.
DialogItem* ItemInSlot(WindowRef slot, int16_t id)
{
    DialogRecord* record = GetDialogRecord(WindowRefIndex(slot));
    return record != nullptr ? FindInRecord(record, id) : nullptr;
}

// Static and edit integers shown again after a change of unit or resolution.
void ChangeNumberDisplay(WindowRef ref, int16_t id, int16_t unit, int32_t resolution, bool setUnit)
{
    // Changes how the number is written, then sends the current value through SetDialogItemValue
    // to format it again. Text typed but not yet read is overwritten by this, and an edit
    // integer's value is clamped on the way.
    DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr)
        return;
    int32_t current = 0;
    if (item->kind == kItemStaticInteger) {
        auto* number = reinterpret_cast<StaticIntegerItem*>(item);
        if (setUnit)
            number->displayUnit = unit;
        else
            number->resolution = resolution;
        current = number->Value();
    } else if (item->kind == kItemEditInteger) {
        auto* edit = reinterpret_cast<EditIntegerItem*>(item);
        if (setUnit)
            edit->displayUnit = unit;
        else
            edit->resolution = resolution;
        current = edit->value;
    } else {
        return;
    }
    // Passed as a local copy, since the setter copies it into the very field it came from.
    SetDialogItemValue(ref, id, &current);
}

} // namespace

void SetDialogItemMinimum(WindowRef ref, int16_t id, const void* value) { SetLimit(ref, id, value, false); }

void SetDialogItemMaximum(WindowRef ref, int16_t id, const void* value) { SetLimit(ref, id, value, true); }

int16_t* GetDialogItemMinimumField(WindowRef ref, int16_t id) { return LimitField(ref, id, false); }

int16_t* GetDialogItemMaximumField(WindowRef ref, int16_t id) { return LimitField(ref, id, true); }

// Writes the two general words of the head. In a static integer, first is the number that
// ShowStaticInteger prints, so setting it there changes the number without showing it.
void SetDialogItemWords(WindowRef slot, int16_t id, int16_t first, int16_t second)
{
    DialogItem* item = ItemInSlot(slot, id);
    if (item == nullptr)
        return;
    item->first = first;
    item->second = second;
}

void GetDialogItemWords(WindowRef slot, int16_t id, int16_t* first, int16_t* second)
{
    const DialogItem* item = ItemInSlot(slot, id);
    if (item == nullptr)
        return;
    // Either pointer may be null when that word is not wanted. For an unbound id both targets keep
    // their old contents.
    if (first != nullptr)
        *first = static_cast<int16_t>(item->first);
    if (second != nullptr)
        *second = static_cast<int16_t>(item->second);
}

void SetDialogItemUnit(WindowRef ref, int16_t id, int16_t unit) { ChangeNumberDisplay(ref, id, unit, 0, true); }

void SetDialogItemResolution(WindowRef ref, int16_t id, int32_t resolution)
{
    ChangeNumberDisplay(ref, id, 0, resolution, false);
}

// ---- Appearance and geometry -------------------------------------------------------

namespace {

// The control of a bound id (a radio group's button of that id); false when
// the id is not bound.
bool BoundControl(WindowRef ref, int16_t id, HWND* control)
{
    DialogRecord* record = ItemRecord(ref);
    if (record == nullptr || FindInRecord(record, id) == nullptr)
        return false;
    *control = GetDlgItem(record->window, id);
    // True says that the id is bound, not that its control exists; callers test the handle
    // separately.
    return true;
}

} // namespace

int32_t EnableDialogItem(WindowRef ref, int16_t id, int32_t flag)
{
    HWND control = nullptr;
    if (!BoundControl(ref, id, &control))
        return 0;
    // The lookup cannot fail here, as BoundControl has just found the same id. Sliders have
    // enabling code of their own and never reach EnableWindow below.
    if (DialogItem* item = FindDialogItem(ref, id); item->kind == kItemSlider) {
        EnableSliderItem(reinterpret_cast<SliderItem*>(item), flag);
        return 1;
    }
    if (control != nullptr)
        EnableWindow(control, flag != 0);
    return 1;
}

int32_t ShowDialogItem(WindowRef ref, int16_t id, int32_t flag)
{
    HWND control = nullptr;
    if (!BoundControl(ref, id, &control))
        return 0;
    if (DialogItem* item = FindDialogItem(ref, id); item->kind == kItemSlider) {
        ShowSliderItem(reinterpret_cast<SliderItem*>(item), flag);
        return 1;
    }
    if (control != nullptr)
        ShowWindow(control, flag != 0 ? SW_SHOWNA : SW_HIDE);
    return 1;
}

void HideItemControl(int16_t slot, const DialogItem* item)
{
    // Takes a slot number instead of a reference, and the item itself instead of an id.
    const DialogRecord* record = GetDialogRecord(static_cast<uint16_t>(slot));
    if (record != nullptr && item != nullptr)
        ShowWindow(GetDlgItem(record->window, item->controlId), SW_HIDE);
}

int32_t GetDialogItemRect(WindowRef ref, int16_t id, ShortRect* out)
{
    // Answers the rectangle stored when the item was bound or last moved through MoveDialogItem;
    // the window is not measured again.
    const DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr || out == nullptr)
        return 0;
    *out = item->rect;
    return 1;
}

int32_t MoveDialogItem(WindowRef ref, int16_t id, const ShortRect& rect)
{
    DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr)
        return 0;
    item->rect = rect;
    // The pointer comes straight from the block, which is what lets SetDialogItemRect find the
    // dialog by address.
    SetDialogItemRect(item, rect);
    return 1;
}

// Moves only the control and leaves the rectangle in the item alone; MoveDialogItem updates both.
void SetDialogItemRect(const DialogItem* item, const ShortRect& rect)
{
    const DialogRecord* record = item != nullptr ? RecordHolding(item) : nullptr;
    if (record == nullptr)
        return;
    // SWP_NOREDRAW leaves the old and the new area unpainted, so the caller has to invalidate
    // them. The rectangle is in client coordinates, as the control is a child window.
    SetWindowPos(GetDlgItem(record->window, item->controlId), nullptr, rect.left, rect.top,
                 rect.right - rect.left, rect.bottom - rect.top, SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOZORDER);
}

void RemoveDialogItem(WindowRef ref, int16_t id)
{
    DialogRecord* record = ItemRecord(ref);
    DialogItem* item = record != nullptr ? FindInRecord(record, id) : nullptr;
    if (item == nullptr)
        return;
    const int32_t extent = DialogItemExtent(item->kind);
    auto* start = reinterpret_cast<BYTE*>(item);
    // The bytes behind the removed item: at offset 100 with extent 40 in a length of 200, the last
    // 60 move down to offset 100. The ranges may overlap, hence memmove.
    const int32_t after = record->itemsLength - static_cast<int32_t>(start - record->items) - extent;
    std::memmove(start, start + extent, static_cast<size_t>(after));
    // The block keeps its size and address, but pointers to later items now point at shifted data.
    // The control itself stays in the dialog.
    record->itemsLength -= extent;
}

UINT GetDialogItemText(WindowRef ref, int16_t id, char* buffer, int size)
{
    // Works on the control directly, so the id need not be bound and no item is changed.
    return GetDlgItemText(GetDialogWindowOfRef(ref), id, buffer, size);
}

int SetDialogItemText(WindowRef ref, int16_t id, const char* text)
{
    SetWindowText(GetDlgItem(GetDialogWindowOfRef(ref), id), text);
    // The length of the text passed in, not of what the control kept; null counts as 0.
    return text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
}

void LimitDialogItemText(WindowRef ref, int16_t id, int count)
{
    // The limit holds for typing; text set by the program may be longer.
    SendDlgItemMessage(GetDialogWindowOfRef(ref), id, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

void FocusDialogItem(WindowRef ref, int16_t id) { SetFocus(GetDlgItem(GetDialogWindowOfRef(ref), id)); }

void SetDialogItemTextFromRecord(WindowRef ref, int16_t id, const void* record)
{
    if (record == nullptr)
        return;
    const char* text = nullptr;
    // The record begins with a pointer to the text. It is copied out byte by byte, so the record
    // may lie at any alignment.
    std::memcpy(&text, record, sizeof text);
    SetDlgItemText(GetDialogWindowOfRef(ref), id, text);
}

void SetDialogItemFixedFont(WindowRef ref, int16_t id)
{
    HFONT font = GetFixedPitchItemFont();
    // Created on first use and handed to SetFixedPitchItemFont, so that later calls get the same
    // font back instead of making another.
    if (font == nullptr) {
        font = CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                          PROOF_QUALITY, DEFAULT_PITCH, "Courier New");
        SetFixedPitchItemFont(font);
    }
    SendDlgItemMessage(GetDialogWindowOfRef(ref), id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

int32_t SetDialogItemFontSize(WindowRef ref, int16_t id, uint16_t size)
{
    // The low 15 bits are the point size and the top bit asks for bold, which is granted from 8
    // points up: 0x800A is 10 points bold, 0x8007 is 7 points normal.
    const int points = size & 0x7FFF;
    const bool bold = points > 7 && (size & 0x8000) != 0;
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without the internal leading. At 96 dots per
    // inch 10 points give -13.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    HFONT font = CreateFont(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
    if (font == nullptr)
        return 0;
    // The old font goes only after the new one exists, so a failed creation leaves everything as
    // it was.
    if (g_sizedFont != nullptr)
        DeleteObject(g_sizedFont);
    g_sizedFont = font;
    SendDlgItemMessage(GetDialogWindowOfRef(ref), id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return 1;
}

// ---- Checks ---------------------------------------------------------------------

int32_t CanCreateDialogItem(WindowRef /*ref*/, int16_t /*id*/, int16_t /*kind*/) { return 1; }

void ReportDialogItemError(WindowRef ref, int16_t kind)
{
    // The record may be missing, in which case the message names ID 0.
    const DialogRecord* record = GetDialogRecord(ref);
    char text[160];
    std::snprintf(text, sizeof text, "The item of type \"%s\" in the dialog with ID = %d could not be created!",
                  DialogItemKindName(kind), record != nullptr ? record->templateId : 0);
    MessageBeep(MB_OK);
    // The call returns only after the user closes the box, so a refused binding waits here.
    MessageBox(GetEngineOwnerWindow(), text, "UI Error", MB_OK | MB_SYSTEMMODAL);
}

int16_t GetDialogKitBaseUnit()
{
    if (g_baseUnit == 0)
        g_baseUnit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(GetDialogBaseUnits())));
    return g_baseUnit;
}

// Affects items bound from now on, since rectangles are computed at binding. Setting 0 makes the
// next query ask the system again, and 8 turns the scaling of user items off.
void SetDialogKitBaseUnit(int16_t unit) { g_baseUnit = unit; }

// Lets go of what items hold outside the block, namely sliders' resources and push buttons'
// bitmaps. The block itself is not freed here.
void ReleaseDialogItemResources(DialogRecord* record)
{
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        if (item->kind == kItemSlider)
            ReleaseSliderItem(reinterpret_cast<SliderItem*>(item));
        if (item->kind != kItemPushButton)
            continue;
        auto* button = reinterpret_cast<PushButtonItem*>(item);
        if (button->bitmap != nullptr) {
            FreeResource(button->bitmap);
            // Cleared so that a second pass over the same record does not free the bitmap again.
            button->bitmap = nullptr;
        }
    }
}

// ---- For binders kept in files of their own ------------------------------------------

DialogRecord* RecordForBinding(WindowRef ref, int16_t id, int16_t kind, int32_t* answer, bool kind1Only)
{
    return RecordToBind(ref, id, kind, answer, kind1Only);
}

// Never scaled to the design size, so a user item bound through this gets the control's full
// rectangle.
ShortRect TakeControlRect(const DialogRecord* record, int16_t id) { return ControlRect(record, id, false); }

// The head must be filled in before the call, and extent must be what DialogItemExtent answers for
// its kind. Item pointers obtained earlier for this dialog are invalid after a success.
int32_t AppendDialogItem(DialogRecord* record, const void* item, int32_t extent)
{
    return AppendItem(record, item, extent);
}
