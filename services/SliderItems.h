// Slider items of kit dialogs: a placeholder control of the template bound
// to a slider. By its style the slider is either the system's trackbar (the
// placeholder itself) or a MultiThumbSlider that the kit draws on the dialog
// over the hidden placeholder. Owners use the same calls for both; two
// callbacks report changes, one while the user drags and one when the
// change is final, and the owner reads the value with GetSliderValue.
//
//   void BindLevels()   // the init hook
//   {
//       AddSliderItem(g_ref, 400, 0, 255, 10, 245, 1, OnRangeSet, OnRangeMoving);
//   }
//   void OnRangeSet()
//   {
//       g_low = GetSliderValue(g_ref, 400, kSliderLowThumb);
//       g_high = GetSliderValue(g_ref, 400, kSliderHighThumb);
//   }
//
// The slider calls take a kind-1 reference only; any other kind does
// nothing.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"
#include "services/MultiThumbSlider.h"

// Thumb selectors of SetSliderValue and GetSliderValue.
constexpr int16_t kSliderLowThumb = 130;
constexpr int16_t kSliderHighThumb = 131;
constexpr int16_t kSliderMiddleThumb = 132;

// Styles 1 and 3 to 7 are kit-drawn sliders with two thumbs; 2, 8, 9 and any
// value outside 1 to 9 are trackbars. AddMultiThumbSliderItem makes style 11.
constexpr int16_t kSliderStyleMultiThumb = 11;

// The thumb picture of kit-drawn sliders, in the resource library.
constexpr int kSliderThumbBitmap = 1009;

using SliderGroovePainter = void (*)(WindowRef dialog, int16_t style, ShortRect rect);

struct SliderItem {
    DialogItem head; // callback: the final callback (DialogItemProc)
    WindowRef dialog;
    SliderGroovePainter groovePainter;
    // Called, without arguments, while the value changes.
    DialogItemProc trackingCallback;
    int16_t style;
    // Kit-drawn sliders are drawn only while visible (ShowDialogItem).
    int16_t visible;
    int16_t enabled;
    // 1 when the slider is the trackbar control, 0 when kit-drawn.
    int32_t trackbar;
    HWND trackbarWindow;
    // Kit-drawn only: the thumb picture loaded twice; the second load fills
    // the first two, the first load the third. Deleted when the dialog's
    // record closes.
    HBITMAP thumbBitmaps[3];
    MultiThumbSlider slider;
};

// Binds a slider: two thumbs at the two values (the second is ignored by a
// trackbar). Steps and ticks follow the range (see SliderPageStep). Answers
// the result of appending the item.
int32_t AddSliderItem(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t value,
                      int16_t secondValue, int16_t style, DialogItemProc finalCallback,
                      DialogItemProc trackingCallback);
// Binds a style-11 slider of 1 to 16 thumbs set in order to the values: a
// trackbar for one, kit-drawn for more; no steps or ticks.
int32_t AddMultiThumbSliderItem(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t count,
                                const int16_t* values, DialogItemProc finalCallback,
                                DialogItemProc trackingCallback);
// A new range, the (first) thumb at the value.
void SetSliderRange(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t value);
// Trackbars only; kit-drawn sliders ignore them. A tick step below 1 sets
// no ticks.
void SetSliderSteps(WindowRef ref, int16_t id, int16_t lineStep, int16_t pageStep);
void SetSliderTicks(WindowRef ref, int16_t id, int16_t step);
// A trackbar ignores the selector and answers the position it reports
// afterwards; a kit-drawn slider answers the thumb moved (-1 when it has no
// such thumb). 0 for an unbound id.
int32_t SetSliderValue(WindowRef ref, int16_t id, int16_t selector, int16_t value);
// 0 for an unbound id.
int16_t GetSliderValue(WindowRef ref, int16_t id, int16_t selector);
// The item's kit-drawn slider; null for an unbound id.
MultiThumbSlider* GetSliderObject(WindowRef ref, int16_t id);

// The page step a slider of the range gets when it is bound: 10 for a
// maximum of 100, 16 for 256, 5 for -15 to 15; otherwise a twentieth of the
// range above 80, a tenth above 40, 5 above 20, else 2.
int16_t SliderPageStep(int16_t minimum, int16_t maximum);
// The thumb a selector names for a style: style 11 maps 130, 131, 132 to the
// first, third and second thumb; other styles 130 to the first and any
// other selector to the second.
int SliderThumbOfSelector(int16_t style, int16_t selector);

// ---- The kit's own use ---------------------------------------------------------

// EnableDialogItem and ShowDialogItem on a slider item.
void EnableSliderItem(SliderItem* item, int32_t flag);
void ShowSliderItem(SliderItem* item, int32_t flag);
// A closing record: the thumb bitmaps are deleted, and a drag still running
// ends and frees the pointer.
void ReleaseSliderItem(SliderItem* item);

// The dialog procedure's slider rows. Each answers whether it did anything.
// A trackbar's WM_HSCROLL / WM_VSCROLL: SB_ENDSCROLL calls the final
// callback, every other code the tracking one.
void SliderItemScrolled(const SliderItem* item, WORD code);
// WM_PAINT: a visible kit-drawn slider whose rectangle meets the update
// area gets its groove and thumbs.
void PaintSliderItem(const SliderItem* item, const RECT& update);
// A left press outside user items is offered to every kit-drawn slider of
// the dialog in bind order.
void OfferSlidersPress(DialogRecord* record);
// A move outside user items: every kit-drawn slider is offered it; each
// that is dragging calls its tracking callback.
void OfferSlidersMove(DialogRecord* record);
// A left release with no captured item: the first slider dragging ends the
// drag and calls its final callback. True when one did.
bool EndSliderDrag(DialogRecord* record);
