// Inside the drawing layer: text runs shared by TextOut and DrawText.
#pragma once

#include "platform/win/TextEncoding.h"
#include "platform/win/gdi/GdiFont.h"

#include <string>

namespace vl::platform::gdi {

// Width of s[from, to) in device pixels with the DC's character extra.
int MeasureRun(DcObject& dc, FontFace& face, const std::u32string& s, size_t from, size_t to);
// Draws a run at logical (x, y) per the DC's alignment; underlineAt marks one
// character to underline (a menu prefix), npos for none.
bool DrawRun(DcObject& dc, int x, int y, const std::u32string& s, const INT* dx, const RECT* clipRect,
             const RECT* opaqueRect, size_t underlineAt = std::u32string::npos);

} // namespace vl::platform::gdi
