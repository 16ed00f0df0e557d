// Pieces shared by the scroll bars and the common controls: the arrow
// buttons of the grey theme, their repeat timing and the window procedures.
#pragma once

#include "platform/win/CommonControls.h"
#include "platform/win/controls/ControlUtil.h"

namespace vl::platform::controls {

// Auto-repeat of a held arrow or page area, on the layer clock: the first
// repeat after kRepeatFirstMs, then one every kRepeatNextMs.
constexpr UINT kRepeatFirstMs = 200;
constexpr UINT kRepeatNextMs = 50;
// Timer ids the controls use on their own windows (and a tracked window
// scroll bar on its window while the button is held).
constexpr UINT_PTR kRepeatTimerId = 0x5C0A;

enum class ArrowGlyph { Up, Down, Left, Right };

// An arrow button: raised, or flat and shifted while pressed; a disabled one
// shows an etched glyph.
void DrawArrowButton(HDC dc, RECT box, ArrowGlyph glyph, bool pressed, bool enabled);

// The 50 % dither of highlight and face that fills scroll bar tracks.
HBRUSH TrackBrush();

// Short coordinates of a mouse message.
inline POINT PointOf(LPARAM lParam)
{
    return POINT{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lParam))),
                 static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)))};
}

LRESULT ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolTipProc(HWND, UINT, WPARAM, LPARAM);

} // namespace vl::platform::controls
