/*
 * Puts sliders into dialogs in two forms behind one set of calls: a native trackbar control, or a
 * slider the kit draws and tracks itself. The trackbar flag in an item tells the forms apart.
 * Adding fills a local SliderItem and appends it to the dialog's record, after which calls by
 * dialog and control id look it up there. Trackbars report back through SliderItemScrolled, while
 * kit-drawn sliders are painted by PaintSliderItem and take the mouse through OfferSlidersPress,
 * OfferSlidersMove and EndSliderDrag. Binding may move the stored items, so pointers to them must
 * not be kept across it.
 */
#include "services/SliderItems.h"

#include <vector>

#include "platform/win/CommonControls.h"
#include "platform/win/Resources.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"

namespace {

// Kit-drawn styles; everything else is a trackbar.
bool IsKitDrawnStyle(int16_t style)
{
    // Styles 0 and 2 are among those that become trackbars. AddMultiThumbSliderItem does not ask
    // here; it chooses by thumb count.
    switch (style) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: return true;
    default: return false;
    }
}

// The slider calls take kind 1 only.
SliderItem* FindSlider(WindowRef ref, int16_t id)
{
    if (WindowRefKind(ref) != kRefKindDialog)
        return nullptr;
    // The kind is tested before the cast because the record also holds items of other kinds, which
    // are not SliderItems.
    DialogItem* item = FindDialogItem(ref, id);
    return item != nullptr && item->kind == kItemSlider ? reinterpret_cast<SliderItem*>(item) : nullptr;
}

// The thumb picture from the resource library the kit's templates come
// from, as a device bitmap for the screen; null when it is missing or
// damaged (the slider then draws no thumbs).
HBITMAP LoadThumbBitmap()
{
    HINSTANCE library = GetDialogKitInstance();
    HRSRC found = FindResource(library, MAKEINTRESOURCE(kSliderThumbBitmap), RT_BITMAP);
    HGLOBAL loaded = found != nullptr ? LoadResource(library, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    DibLayout dib;
    if (bytes == nullptr || !ParseDib(bytes, SizeofResource(library, found), &dib))
        return nullptr;
    HDC screen = GetDC(nullptr);
    // A DIB's colour table follows its header directly, so the same pointer serves as both header
    // and BITMAPINFO.
    HBITMAP bitmap = CreateDIBitmap(screen, dib.header, CBM_INIT, dib.pixels,
                                    reinterpret_cast<const BITMAPINFO*>(dib.header), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

SliderItem NewSlider(WindowRef ref, int16_t id, ShortRect rect, int16_t style, DialogItemProc finalCallback,
                     DialogItemProc trackingCallback)
{
    // Zeroing the item leaves trackbar at 0, so it counts as kit-drawn until MakeTrackbar sets the
    // flag.
    SliderItem item{};
    item.head.kind = kItemSlider;
    item.head.controlId = id;
    item.head.rect = rect;
    item.head.callback.proc = finalCallback;
    item.dialog = ref;
    item.groovePainter = DrawSliderGroove;
    item.trackingCallback = trackingCallback;
    item.style = style;
    item.visible = 1;
    item.enabled = 1;
    return item;
}

void MakeTrackbar(SliderItem* item, HWND control, int16_t minimum, int16_t maximum, int16_t value, BOOL redrawRange)
{
    item->trackbar = 1;
    item->trackbarWindow = control;
    // The range goes in before the position, because a trackbar clamps the position to the range
    // it has at that moment.
    SendMessage(control, TBM_SETRANGEMIN, static_cast<WPARAM>(redrawRange), minimum);
    SendMessage(control, TBM_SETRANGEMAX, static_cast<WPARAM>(redrawRange), maximum);
    SendMessage(control, TBM_SETPOS, TRUE, value);
}

// The kit draws the slider over its placeholder, which it hides.
void MakeKitDrawn(SliderItem* item, const DialogRecord* record, WindowRef ref, int16_t minimum, int16_t maximum,
                  uint16_t count, const int16_t* values)
{
    // Two loads give two separate bitmaps. Slots 0 and 1 share the second and slot 2 owns the
    // first, which is why ReleaseSliderItem deletes slots 0 and 2 alone.
    HBITMAP first = LoadThumbBitmap();
    HBITMAP second = LoadThumbBitmap();
    item->thumbBitmaps[0] = second;
    item->thumbBitmaps[1] = second;
    item->thumbBitmaps[2] = first;
    // The track is the control's rectangle less one pixel at top and bottom: 10 to 30 becomes 11
    // to 29.
    ShortRect track = item->head.rect;
    track.top = static_cast<int16_t>(track.top + 1);
    track.bottom = static_cast<int16_t>(track.bottom - 1);
    item->slider.Init(record->window, minimum, maximum, track, count, second, second, first, ref, item->style,
                      item->head.rect);
    // Reads count entries, so values must hold at least that many.
    for (int i = 0; i < count; ++i)
        item->slider.SetThumbValue(i, values[i]);
    ShowWindow(GetDlgItem(record->window, item->head.controlId), SW_HIDE);
}

bool IsKitDrawn(const SliderItem* item) { return item->trackbar == 0; }

template <typename Visit>
void ForEachKitSlider(DialogRecord* record, Visit visit)
{
    // The visitor must not bind items, since that could move the one the walk stands on.
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        auto* slider = reinterpret_cast<SliderItem*>(item);
        if (item->kind == kItemSlider && IsKitDrawn(slider))
            visit(slider);
    }
}

} // namespace

int16_t SliderPageStep(int16_t minimum, int16_t maximum)
{
    // The first tests look at fixed ends, the rest at the span, with integer division. So 0..100
    // gives 10 and 0..256 gives 16, but 0..255 falls through to 255 / 20 = 12; 0..60 gives 6,
    // 0..30 gives 5 and 0..10 gives 2.
    if (maximum == 100)
        return 10;
    if (maximum == 256)
        return 16;
    if (minimum == -15 && maximum == 15)
        return 5;
    const int d = maximum - minimum;
    if (d > 80)
        return static_cast<int16_t>(d / 20);
    if (d > 40)
        return static_cast<int16_t>(d / 10);
    if (d > 20)
        return 5;
    return 2;
}

int SliderThumbOfSelector(int16_t style, int16_t selector)
{
    // Multi-thumb sliders order their thumbs low, middle, high as 0, 1, 2. In the other styles
    // whatever is not the low selector means thumb 1.
    if (style == kSliderStyleMultiThumb) {
        switch (selector) {
        case kSliderLowThumb: return 0;
        case kSliderHighThumb: return 2;
        case kSliderMiddleThumb: return 1;
        default: return 0;
        }
    }
    return selector == kSliderLowThumb ? 0 : 1;
}

int32_t AddSliderItem(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t value,
                      int16_t secondValue, int16_t style, DialogItemProc finalCallback,
                      DialogItemProc trackingCallback)
{
    int32_t answer = 0;
    // Without a record, the answer RecordForBinding left is passed up unchanged.
    DialogRecord* record = RecordForBinding(ref, id, kItemSlider, &answer, true);
    if (record == nullptr)
        return answer;
    SliderItem item = NewSlider(ref, id, TakeControlRect(record, id), style, finalCallback, trackingCallback);
    if (IsKitDrawnStyle(style)) {
        // A trackbar has one position, so secondValue matters to the kit-drawn form alone.
        const int16_t values[2] = {value, secondValue};
        MakeKitDrawn(&item, record, ref, minimum, maximum, 2, values);
    } else {
        MakeTrackbar(&item, GetDlgItem(record->window, id), minimum, maximum, value, TRUE);
    }
    const int32_t appended = AppendDialogItem(record, &item, static_cast<int32_t>(sizeof item));
    if (appended == 0) {
        // The item never made it into the dialog, so nothing would free its
        // pictures.
        ReleaseSliderItem(&item);
        return 0;
    }
    // These calls find the item by id, so they must come after the append; for a kit-drawn slider
    // both return at once. The page step is also the tick spacing: 0..100 pages by 10 and has
    // ticks at 10, 20 and so on to 90.
    const int16_t page = SliderPageStep(minimum, maximum);
    SetSliderSteps(ref, id, 1, page);
    SetSliderTicks(ref, id, page);
    return appended;
}

int32_t AddMultiThumbSliderItem(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t count,
                                const int16_t* values, DialogItemProc finalCallback,
                                DialogItemProc trackingCallback)
{
    int32_t answer = 0;
    // Checked before anything is bound or loaded, so bad arguments leave the dialog as it was.
    if (count < 1 || count > kMaxSliderThumbs || values == nullptr)
        return 0;
    DialogRecord* record = RecordForBinding(ref, id, kItemSlider, &answer, true);
    if (record == nullptr)
        return answer;
    SliderItem item = NewSlider(ref, id, TakeControlRect(record, id), kSliderStyleMultiThumb, finalCallback,
                                trackingCallback);
    // A single thumb becomes a trackbar even though the item carries the multi-thumb style; the
    // value calls test the trackbar flag first and then ignore the selector.
    if (count == 1)
        MakeTrackbar(&item, GetDlgItem(record->window, id), minimum, maximum, values[0], FALSE);
    else
        MakeKitDrawn(&item, record, ref, minimum, maximum, static_cast<uint16_t>(count), values);
    const int32_t appended = AppendDialogItem(record, &item, static_cast<int32_t>(sizeof item));
    if (appended == 0)
        ReleaseSliderItem(&item);
    return appended;
}

void SetSliderRange(WindowRef ref, int16_t id, int16_t minimum, int16_t maximum, int16_t value)
{
    SliderItem* item = FindSlider(ref, id);
    if (item == nullptr)
        return;
    if (item->trackbar != 0) {
        HWND bar = item->trackbarWindow;
        // The range changes without a redraw; setting the position then draws.
        SendMessage(bar, TBM_SETRANGEMIN, FALSE, minimum);
        SendMessage(bar, TBM_SETRANGEMAX, FALSE, maximum);
        SendMessage(bar, TBM_SETPOS, TRUE, value);
        SendMessage(bar, TBM_GETPOS, 0, 0);
        // Hidden and shown again so that it repaints with the new range.
        ShowWindow(bar, SW_HIDE);
        ShowWindow(bar, SW_SHOW);
        return;
    }
    // The bounds are stored first, so SetThumbValue runs with the new range in place. The other
    // thumbs are not set here.
    item->slider.minimum = minimum;
    item->slider.maximum = maximum;
    item->slider.SetThumbValue(0, value);
}

void SetSliderSteps(WindowRef ref, int16_t id, int16_t lineStep, int16_t pageStep)
{
    const SliderItem* item = FindSlider(ref, id);
    if (item == nullptr || item->trackbar == 0)
        return;
    SendMessage(item->trackbarWindow, TBM_SETLINESIZE, 0, lineStep);
    SendMessage(item->trackbarWindow, TBM_SETPAGESIZE, 0, pageStep);
}

void SetSliderTicks(WindowRef ref, int16_t id, int16_t step)
{
    const SliderItem* item = FindSlider(ref, id);
    if (item == nullptr || item->trackbar == 0)
        return;
    HWND bar = item->trackbarWindow;
    // Old ticks go first, so a step below 1 serves to remove the inner ticks.
    SendMessage(bar, TBM_CLEARTICS, TRUE, 0);
    // Ticks go between the ends; a step below 1 would never reach the end.
    if (step < 1)
        return;
    // The range is read back from the control, so a later range change needs another call to place
    // the ticks anew. With 0..256 and step 16 they stand at 16 to 240.
    const int minimum = static_cast<int>(SendMessage(bar, TBM_GETRANGEMIN, 0, 0));
    const int maximum = static_cast<int>(SendMessage(bar, TBM_GETRANGEMAX, 0, 0));
    for (int tick = minimum + step; tick < maximum; tick += step)
        SendMessage(bar, TBM_SETTIC, 0, tick);
}

int32_t SetSliderValue(WindowRef ref, int16_t id, int16_t selector, int16_t value)
{
    SliderItem* item = FindSlider(ref, id);
    if (item == nullptr)
        return 0;
    if (item->trackbar != 0) {
        SendMessage(item->trackbarWindow, TBM_SETPOS, TRUE, value);
        // Answers where the thumb really landed: 300 on a 0..100 trackbar gives 100. A missing
        // slider answers 0, which looks the same as a true position of 0.
        return static_cast<int32_t>(SendMessage(item->trackbarWindow, TBM_GETPOS, 0, 0));
    }
    return item->slider.SetThumbValue(SliderThumbOfSelector(item->style, selector), value);
}

int16_t GetSliderValue(WindowRef ref, int16_t id, int16_t selector)
{
    const SliderItem* item = FindSlider(ref, id);
    if (item == nullptr)
        return 0;
    if (item->trackbar != 0)
        return static_cast<int16_t>(SendMessage(item->trackbarWindow, TBM_GETPOS, 0, 0));
    return item->slider.GetThumbValue(SliderThumbOfSelector(item->style, selector));
}

MultiThumbSlider* GetSliderObject(WindowRef ref, int16_t id)
{
    SliderItem* item = FindSlider(ref, id);
    // For a trackbar item this object exists but was never given to Init. The pointer lies inside
    // the item, so binding another item can make it stale.
    return item != nullptr ? &item->slider : nullptr;
}

void EnableSliderItem(SliderItem* item, int32_t flag)
{
    item->enabled = static_cast<int16_t>(flag);
    // A kit-drawn slider has no window of its own, so its slider object takes the flag instead.
    if (item->trackbar != 0)
        EnableWindow(item->trackbarWindow, flag != 0);
    else
        item->slider.SetEnabled(static_cast<int16_t>(flag));
}

void ShowSliderItem(SliderItem* item, int32_t flag)
{
    if (item->trackbar != 0) {
        ShowWindow(item->trackbarWindow, flag != 0 ? SW_SHOW : SW_HIDE);
        return;
    }
    // Nothing is drawn here. The erased area is repainted later, and PaintSliderItem skips the
    // slider while visible is 0.
    item->visible = static_cast<int16_t>(flag);
    // The thumbs reach past the slider's rectangle by a few pixels.
    const ShortRect& r = item->head.rect;
    const RECT area{r.left - 10, r.top - 2, r.right + 10, r.bottom + 10};
    InvalidateRect(item->slider.window, &area, TRUE);
}

void ReleaseSliderItem(SliderItem* item)
{
    // A trackbar item owns no pictures, and its window is a child that goes with the dialog.
    if (item->trackbar != 0)
        return;
    // A drag may have the pointer confined; releasing the item in the middle of one must free it.
    if (item->slider.dragging != 0) {
        ClipCursor(nullptr);
        item->slider.Reset();
    }
    // The first two fields hold the same picture.
    if (item->thumbBitmaps[0] != nullptr)
        DeleteObject(item->thumbBitmaps[0]);
    if (item->thumbBitmaps[2] != nullptr)
        DeleteObject(item->thumbBitmaps[2]);
    // With the handles cleared a second release deletes nothing, and the slider object keeps no
    // handle to a deleted bitmap.
    for (HBITMAP& bitmap : item->thumbBitmaps)
        bitmap = nullptr;
    for (HBITMAP& bitmap : item->slider.bitmaps)
        bitmap = nullptr;
}

void SliderItemScrolled(const SliderItem* item, WORD code)
{
    if (item->trackbar == 0)
        return;
    // The end-of-scroll code runs the final callback, and all other codes run the tracking one.
    // The pointer is copied out first and the item is not touched after the call, as the callback
    // may bind.
    const DialogItemProc callback = code == SB_ENDSCROLL ? item->head.callback.proc : item->trackingCallback;
    if (callback != nullptr)
        callback();
}

void PaintSliderItem(const SliderItem* item, const RECT& update)
{
    if (item->trackbar != 0 || item->visible == 0)
        return;
    const ShortRect& r = item->head.rect;
    const RECT area{r.left, r.top, r.right, r.bottom};
    RECT meet{};
    if (!IntersectRect(&meet, &area, &update))
        return;
    // The groove goes first because the thumbs lie on top of it.
    if (item->groovePainter != nullptr)
        item->groovePainter(item->dialog, item->style, r);
    item->slider.DrawThumbs(SRCCOPY);
}

void OfferSlidersPress(DialogRecord* record)
{
    // No position is passed along, and no callback runs on a press.
    ForEachKitSlider(record, [](SliderItem* slider) { slider->slider.MouseEvent(WM_LBUTTONDOWN); });
}

void OfferSlidersMove(DialogRecord* record)
{
    // The callbacks run after the walk: they may bind, which moves the items.
    std::vector<DialogItemProc> tracking;
    ForEachKitSlider(record, [&tracking](SliderItem* slider) {
        // A negative answer from MouseEvent means no tracking callback for that slider. Null
        // callbacks are queued too and skipped below.
        if (slider->slider.MouseEvent(WM_MOUSEMOVE) >= 0)
            tracking.push_back(slider->trackingCallback);
    });
    for (DialogItemProc callback : tracking)
        if (callback != nullptr)
            callback();
}

bool EndSliderDrag(DialogRecord* record)
{
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        auto* slider = reinterpret_cast<SliderItem*>(item);
        // IsDragging is asked last, once the item is known to be a kit-drawn slider.
        if (item->kind != kItemSlider || !IsKitDrawn(slider) || slider->slider.IsDragging() == 0)
            continue;
        // The release is handled before the callback runs, so the callback finds the drag
        // finished.
        slider->slider.MouseEvent(WM_LBUTTONUP);
        // A slider disabled in the middle of a drag does not answer the
        // release; the pointer is freed all the same.
        if (slider->slider.IsDragging() != 0) {
            ClipCursor(nullptr);
            slider->slider.Reset();
        }
        const DialogItemProc callback = slider->head.callback.proc;
        if (callback != nullptr)
            callback();
        // The walk stops at the first dragged slider. It could not go on anyway, since the
        // callback may have moved the items. True tells the caller that a drag was ended.
        return true;
    }
    return false;
}
