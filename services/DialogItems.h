// Dialog items: controls of a kit dialog's template bound to item records of
// its DialogRecord. Binding says what a control is, which callback to call
// when the user changes it and which value it holds; from then on the owner
// reads and writes the value through the kit, which keeps control and item in
// step. Integers are kept in a storage unit and shown in a display unit with
// a divisor (Units.h).
//
//   void BindSizeItems()   // the init hook
//   {
//       BindPushButton(g_ref, IDOK, OnOk);
//       BindPushButton(g_ref, IDCANCEL, OnCancel);
//       BindEditInteger(g_ref, 340, 1, 30000, g_width, 1, 0, 7, g_unit, nullptr, 0);
//   }
//   void OnOk()
//   {
//       g_width = *static_cast<int32_t*>(GetDialogItemValue(g_ref, 340));
//       CloseDialogRecord(g_ref);
//   }
//
// The items of a dialog lie back to back in one block, in bind order. A
// pointer to an item or a value stays valid until the next bind to, or
// removal from, the same dialog, which move the block.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

// Item kinds.
constexpr int16_t kItemPushButton = 1;
constexpr int16_t kItemCheckBox = 2;
constexpr int16_t kItemRadioGroup = 3;
constexpr int16_t kItemScrollBar = 4;
constexpr int16_t kItemStaticText = 5;
constexpr int16_t kItemStaticInteger = 6;
constexpr int16_t kItemEditText = 7;
constexpr int16_t kItemEditInteger = 8;
constexpr int16_t kItemIcon = 9;
constexpr int16_t kItemComboBox = 10;
constexpr int16_t kItemUser = 11;
constexpr int16_t kItemSlider = 12;
constexpr int16_t kItemSliderInteger = 13;
constexpr int16_t kItemPicture = 14;

// Static text styles.
constexpr int16_t kStaticTextShadow = 1;   // drawn by the kit in the shadow font
constexpr int16_t kStaticTextRepaint = 2;  // hidden and shown around every change

// Longest texts the items keep, terminator not counted.
constexpr int kStaticTextLength = 254;
constexpr int kQuietStaticTextLength = 127;
constexpr int kOwnStaticTextLength = 79;
constexpr int kEditTextLength = 127;
constexpr int kEditTextReadLength = 78;
constexpr int kEditIntegerTextLength = 38;
constexpr int kComboEntryLength = 79;

// Every resolution starts as 72 pixels per inch (x 1000).
constexpr int32_t kDefaultItemResolution = 72000;

// Edit notifications as item callbacks see them.
constexpr int16_t kEditLostFocus = 1;
constexpr int16_t kEditGotFocus = 2;
constexpr int16_t kEditChanged = 3;

// Callbacks. Each kind's callback is stored as a DialogItemProc and called
// with its own signature.
using DialogItemProc = void (*)();
// Scroll bars: (0, 1 when the change is final).
using ScrollItemProc = void (*)(int16_t zero, int16_t final);
// Edit items: the notification code above (0 for others).
using EditItemProc = void (*)(int16_t code);
// User and picture items: painting gets the item's rectangle, the mouse
// functions the key flags and the pointer in dialog client coordinates.
using ItemPaintProc = void (*)(ShortRect rect);
using ItemMouseProc = void (*)(uint32_t keyFlags, ShortPoint point);

// What every item begins with. `first` and `second` are the two 32-bit
// fields after the callback (SetDialogItemWords): a check box keeps its
// state in `second`, an edit integer its minimum and maximum, a static
// integer its value in `first`; other kinds leave them spare.
struct DialogItem {
    int16_t kind;
    // The template's control id; -1 for a radio group.
    int16_t controlId;
    // The control in dialog client coordinates, taken at bind time (empty
    // for a radio group or a missing control).
    ShortRect rect;
    union {
        DialogItemProc proc;
        // Kinds that keep a word instead of a callback: static text and
        // picture items (a word of the binder's that the kit never reads),
        // icon items (their value).
        int32_t word;
    } callback;
    int32_t first;
    int32_t second;
};

struct PushButtonItem {
    DialogItem head;
    // A bitmap resource (LoadBitmapResource) the button is drawn with; null
    // for a plain button. Freed when the record closes.
    HGLOBAL bitmap;
};

struct CheckBoxItem {
    DialogItem head; // head.second: the state
    int32_t& State() { return head.second; }
};

struct RadioGroupItem {
    DialogItem head;
    int16_t firstId;
    int16_t lastId;
    int16_t selectedId;
};

struct ScrollBarItem {
    DialogItem head; // callback: ScrollItemProc
    int16_t minimum;
    int16_t maximum;
    int16_t position;
    int16_t pageStep;
    int16_t lineStep;
};

struct StaticTextItem {
    DialogItem head; // callback.word: the binder's word
    int16_t style;
    char text[kStaticTextLength + 1];
};

struct StaticIntegerItem {
    DialogItem head; // head.first: the value; callback never called
    int16_t divisor;
    int16_t word;
    int16_t storageUnit;
    int16_t displayUnit;
    int32_t resolution;
    int32_t& Value() { return head.first; }
};

struct EditTextItem {
    DialogItem head; // callback: EditItemProc
    char text[kEditTextLength + 1];
};

struct EditIntegerItem {
    DialogItem head; // callback: EditItemProc; head.first/second: minimum, maximum
    int32_t value;
    int16_t divisor;
    int16_t word;
    int16_t storageUnit;
    int16_t displayUnit;
    // The up-down control that steps the value; 0 or less: none.
    int16_t spinId;
    int32_t resolution;
    char text[kEditIntegerTextLength + 1];
    // 1 while the kit itself writes the control's text, so that the edit's
    // change notifications do not reach the callback.
    int32_t settingText;
    int32_t& Minimum() { return head.first; }
    int32_t& Maximum() { return head.second; }
};

struct IconItem {
    DialogItem head; // callback.word: the value
};

struct ComboBoxItem {
    DialogItem head;
    int16_t baseId;
    int16_t firstId;
    int16_t lastIndex;
    int16_t selected;
};

struct UserItem {
    DialogItem head; // callback: called once, right after binding
    ItemPaintProc paint;
    ItemMouseProc buttonDown;
    ItemMouseProc buttonUp;
    ItemMouseProc doubleClick;
    ItemMouseProc mouseMove;
};

// A picture the kit draws from a bitmap resource on every paint.
constexpr int16_t kPictureGreyBox = 512; // draws a plain box instead
struct PictureItem {
    DialogItem head; // callback.word: the binder's word
    int16_t bitmapId;
    WindowRef dialog;
    ItemMouseProc doubleClick;
};

// Bytes an item of the kind takes in the block; 0 for kinds no binder makes.
int32_t DialogItemExtent(int16_t kind);
// "Push Button", "Check Box", ...; "Unknown Item Type" for the rest.
const char* DialogItemKindName(int16_t kind);

// ---- Finding items --------------------------------------------------------------

// The first item bound to the id (a radio group answers for each id of its
// range); null when none, or for a reference of another kind.
DialogItem* FindDialogItem(WindowRef ref, int16_t id);
// Items of a record in bind order: the first, then the one after each.
DialogItem* FirstDialogItem(DialogRecord* record);
DialogItem* NextDialogItem(DialogRecord* record, DialogItem* item);

// ---- Binding --------------------------------------------------------------------
// Each binder answers non-zero when the item was added, 0 when memory ran
// out; a reference of another kind adds nothing and answers its kind.

int32_t BindPushButton(WindowRef ref, int16_t id, DialogItemProc callback);
int32_t BindPushButtonStrict(WindowRef ref, int16_t id, DialogItemProc callback);
int32_t BindCheckBox(WindowRef ref, int16_t id, int32_t state, DialogItemProc callback);
int32_t BindRadioGroup(WindowRef ref, int16_t unused, int16_t firstId, int16_t lastId, int16_t selectedId,
                       DialogItemProc callback);
int32_t BindScrollBar(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t position,
                      int16_t lineStep, int16_t pageStep, ScrollItemProc callback);
// Changes a scroll bar already bound in place; an item of another kind shows
// the "UI Error" box, an unbound id changes nothing.
int32_t RebindScrollBar(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t position,
                        int16_t lineStep, int16_t pageStep, ScrollItemProc callback);
// Null text: the control's own text is kept as the item's.
int32_t BindStaticText(WindowRef ref, int16_t id, const char* text, int16_t style, int32_t word);
// The same, keeping at most 127 characters and never touching the control.
int32_t BindStaticTextQuiet(WindowRef ref, int16_t id, const char* text, int16_t style, int32_t word);
int32_t BindStaticInteger(WindowRef ref, int16_t id, int32_t value, int16_t divisor, int16_t word,
                          int16_t storageUnit, int16_t displayUnit, DialogItemProc callback);
// Keeps at most 127 characters of the initial text.
int32_t BindEditText(WindowRef ref, int16_t id, const char* text, EditItemProc callback);
int32_t BindEditInteger(WindowRef ref, int16_t id, int32_t minimum, int32_t maximum, int32_t value,
                        int16_t divisor, int16_t word, int16_t storageUnit, int16_t displayUnit,
                        EditItemProc callback, int16_t spinId);
int32_t BindIconItem(WindowRef ref, int16_t id, int32_t value);
// Entries: strings firstId..lastId of the resource library.
int32_t BindComboBoxStringRange(WindowRef ref, int16_t id, int16_t baseId, int16_t firstId, int16_t lastId,
                                int16_t selected, DialogItemProc callback, int16_t unused);
int32_t BindComboBoxNumbers(WindowRef ref, int16_t id, int16_t count, const int16_t* numbers, int16_t selected,
                            DialogItemProc callback);
int32_t BindComboBoxTexts(WindowRef ref, int16_t id, int16_t count, const char* const* texts, int16_t selected,
                          DialogItemProc callback);
int32_t BindComboBoxStringIds(WindowRef ref, int16_t id, int16_t count, const uint16_t* stringIds,
                              int16_t selected, DialogItemProc callback);
// Refill a combo box already bound; other kinds and unbound ids are left alone.
int32_t RefillComboBoxTexts(WindowRef ref, int16_t id, int16_t count, const char* const* texts, int16_t selected,
                            DialogItemProc callback);
int32_t RefillComboBoxStringIds(WindowRef ref, int16_t id, int16_t count, const uint16_t* stringIds,
                                int16_t selected, DialogItemProc callback);
// The rectangle is rescaled for the dialog base unit; `once` runs right after.
int32_t BindUserItem(WindowRef ref, int16_t id, DialogItemProc once, ItemPaintProc paint, ItemMouseProc buttonUp,
                     ItemMouseProc buttonDown, ItemMouseProc doubleClick, ItemMouseProc mouseMove);
int32_t BindPictureItem(WindowRef ref, int16_t id, int16_t bitmapId, int32_t word, ItemMouseProc doubleClick);

// ---- Values ---------------------------------------------------------------------

// Check box: int32_t state; radio group: int16_t selected id; scroll bar:
// int16_t position; static integer: int32_t; edit text: char text, read
// again from the control; edit integer: int32_t, parsed again from the
// control (-32768 for text that is no number) and kept unclamped; combo
// box: int16_t selected index. Null for other kinds and unbound ids.
void* GetDialogItemValue(WindowRef ref, int16_t id);
// The same value types; an edit integer is clamped to its range.
void SetDialogItemValue(WindowRef ref, int16_t id, const void* value);
// Scroll bars take an int16_t, edit integers an int32_t (kind 1 only).
void SetDialogItemMinimum(WindowRef ref, int16_t id, const void* value);
void SetDialogItemMaximum(WindowRef ref, int16_t id, const void* value);
// The 16-bit minimum / maximum of a scroll bar, the first / last id of a
// radio group; null for other kinds.
int16_t* GetDialogItemMinimumField(WindowRef ref, int16_t id);
int16_t* GetDialogItemMaximumField(WindowRef ref, int16_t id);
// The two 32-bit fields after an item's callback (DialogItem), written from
// and read as 16-bit numbers. The slot comes from the low word; slots
// outside the table or free and unbound ids do nothing.
void SetDialogItemWords(WindowRef slot, int16_t id, int16_t first, int16_t second);
void GetDialogItemWords(WindowRef slot, int16_t id, int16_t* first, int16_t* second);
// Static and edit integers: a new display unit or resolution, the value
// shown again. Unbound ids are ignored.
void SetDialogItemUnit(WindowRef ref, int16_t id, int16_t unit);
void SetDialogItemResolution(WindowRef ref, int16_t id, int32_t resolution);

// ---- Appearance and geometry -------------------------------------------------------

// 0 for an unbound id.
int32_t EnableDialogItem(WindowRef ref, int16_t id, int32_t flag);
int32_t ShowDialogItem(WindowRef ref, int16_t id, int32_t flag);
void HideItemControl(int16_t slot, const DialogItem* item);
int32_t GetDialogItemRect(WindowRef ref, int16_t id, ShortRect* out);
int32_t MoveDialogItem(WindowRef ref, int16_t id, const ShortRect& rect);
// Moves and sizes the item's control without redraw, activation or change
// of z-order; the item must lie in an open record's block.
void SetDialogItemRect(const DialogItem* item, const ShortRect& rect);
void RemoveDialogItem(WindowRef ref, int16_t id);

// Text helpers; the dialog comes from the reference's unsigned slot.
UINT GetDialogItemText(WindowRef ref, int16_t id, char* buffer, int size);
int SetDialogItemText(WindowRef ref, int16_t id, const char* text);
void LimitDialogItemText(WindowRef ref, int16_t id, int count);
void FocusDialogItem(WindowRef ref, int16_t id);
// The text the record's first field points to.
void SetDialogItemTextFromRecord(WindowRef ref, int16_t id, const void* record);
// The kit's fixed-pitch font, made once and kept until ShutdownDialogKit.
void SetDialogItemFixedFont(WindowRef ref, int16_t id);
// A sans font of (size & 0x7FFF) points, bold when bit 15 is set and the
// size word is above 7. Replaces the font of the previous call; 0 when the
// font cannot be made.
int32_t SetDialogItemFontSize(WindowRef ref, int16_t id, uint16_t size);

// ---- Checks ---------------------------------------------------------------------

// Asked by every binder; every item can be made here.
int32_t CanCreateDialogItem(WindowRef ref, int16_t id, int16_t kind);
// The "UI Error" box naming the kind and the dialog's template.
void ReportDialogItemError(WindowRef ref, int16_t kind);

// The system's horizontal dialog base unit, read once on first need. Tests
// set another; 0 reads the system's again.
int16_t GetDialogKitBaseUnit();
void SetDialogKitBaseUnit(int16_t unit);

// Releases what the items of a closing record own (button bitmaps, the
// thumb pictures of kit-drawn sliders).
void ReleaseDialogItemResources(DialogRecord* record);

// ---- For binders kept in files of their own (slider items) ------------------------

// The record a binder adds to: a reference of kind 1 or 6 (kind 1 alone
// when `kind1Only`) to an open record, with the kit's consent. Null when
// nothing is to be bound; `answer` is then what the binder returns.
DialogRecord* RecordForBinding(WindowRef ref, int16_t id, int16_t kind, int32_t* answer, bool kind1Only);
// The control's rectangle in the dialog's client coordinates, as it stands
// (no rescaling); empty when the template has no such control.
ShortRect TakeControlRect(const DialogRecord* record, int16_t id);
// Adds an item after the others (a new block: every pointer into the old
// one goes); 0 when memory ran out and nothing changed.
int32_t AppendDialogItem(DialogRecord* record, const void* item, int32_t extent);
