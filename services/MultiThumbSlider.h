// A horizontal slider that the dialog kit draws straight onto its dialog
// (there is no child window), with 1 to 16 triangular thumbs on one track:
// a range has a low and a high thumb, levels have three. The slider lives
// inside its slider item (SliderItems.h), which offers it the dialog's mouse
// messages and paints its groove and thumbs.
//
//   slider rectangle  |<-13->|<------------ track ------------>|<-13->|
//                            ^ position 0                      ^ position span
//
// Positions are pixels from the track's left end; values are worked out
// from them when asked, so a value set and read back can differ by the
// rounding of the pixel grid. All thumbs of all sliders share one clipping
// region made from the first slider's thumb bitmap (the kit's shared slot,
// freed by ShutdownDialogKit).
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

constexpr int kMaxSliderThumbs = 16;
// The track starts and ends this far inside the slider's rectangle, so that
// a thumb at either end is drawn whole.
constexpr int kSliderTrackInset = 13;

// The slider's fields are plain data: the item block that holds it is moved
// by every bind, so it keeps no pointer to itself.
struct MultiThumbSlider {
    // 1 while a thumb is dragged with the mouse.
    int32_t dragging;
    // 1 while a thumb is selected for keyboard moves.
    int32_t keyboardSelected;
    // The dialog the slider is drawn on.
    HWND window;
    int16_t minimum;
    int16_t maximum;
    // The track: the slider rectangle's left + 13 and right - 13, its top
    // and bottom.
    int16_t trackLeft;
    int16_t top;
    int16_t trackRight;
    int16_t bottom;
    uint16_t thumbCount;
    // Pixels from the track's left end, 0 to trackRight - trackLeft.
    int16_t positions[kMaxSliderThumbs];
    WindowRef dialog;
    // The slider item's style; the groove painter is given it.
    int16_t style;
    // Thumbs are drawn and answer the mouse only while non-zero.
    int16_t enabled;
    // The slider item's rectangle, which the groove painter repaints.
    ShortRect itemRect;
    int16_t thumbWidth;
    // The first is drawn; the other two are kept with it.
    HBITMAP bitmaps[3];

    // 1, or 0 when the count is 0 or above 16 or the rectangle's right is
    // left of its left (nothing is set then). One thumb starts in the
    // middle; with more, the first starts at the track's start, the last at
    // its end and those between evenly spaced.
    int32_t Init(HWND window, int16_t minimum, int16_t maximum, const ShortRect& rect, uint16_t count,
                 HBITMAP bitmap1, HBITMAP bitmap2, HBITMAP bitmap3, WindowRef dialog, int16_t style,
                 const ShortRect& itemRect);
    // Nothing dragged, nothing selected.
    void Reset();
    // The thumb's value; the minimum for a thumb the slider does not have,
    // an empty track or a range whose maximum is below its minimum.
    int16_t GetThumbValue(int thumb) const;
    // Moves the thumb to the value (limited to the range) and redraws;
    // answers the thumb, or -1 when the slider has no such thumb.
    int SetThumbValue(int thumb, int16_t value);
    // A disabled slider shows no thumbs and ignores the mouse.
    void SetEnabled(int16_t flag);
    // WM_LBUTTONDOWN, WM_MOUSEMOVE and WM_LBUTTONUP as the dialog offers
    // them: the thumb pressed or dragged (0 at the end of a drag), -1 when
    // the message is not the slider's. A press takes the thumb under the
    // pointer and confines the pointer to the room between its neighbours
    // until the drag ends.
    int MouseEvent(UINT message);
    int32_t IsDragging() const { return dragging; }
    int32_t IsKeyboardSelected() const { return keyboardSelected; }
    // Select or deselect a thumb for keyboard moves; -1 for a thumb the
    // slider does not have.
    int SelectThumb(int thumb);
    int DeselectThumb(int thumb);
    // Moves the keyboard-selected thumb by a key: Backspace, Left and Up
    // one pixel down, Space, Right and Down one up, Page Up and Page Down an
    // eighth of its room, Home and End to the neighbours. The thumb, or -1
    // when it is not the selected one or the key moves nothing.
    int MoveSelectedThumb(int thumb, UINT key);
    // Every thumb, through the shared region, with the raster operation
    // (the kit uses SRCCOPY). Nothing while disabled.
    void DrawThumbs(DWORD rop) const;
    // The thumb's outline, inverted: drawing it twice restores the picture.
    void DrawThumbOutline(int thumb) const;
};

// The groove painter of every kit-drawn slider: a light-grey face with a
// raised edge and a black line across its middle. The style is not used.
void DrawSliderGroove(WindowRef dialog, int16_t style, ShortRect rect);

// The thumb being dragged and the thumb selected for keys, program-wide
// (one drag at a time, as the mouse capture allows); -1 when none.
int GetDraggedSliderThumb();
int GetSelectedSliderThumb();
