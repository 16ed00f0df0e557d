// The character set a font description asks for: Shift-JIS (128) where the
// application runs with the Japanese country code (81), otherwise the set
// of the first font the device context lists for the description's face
// (0 when it lists none). Text styles and the side panel's fonts use it.
//
//   LOGFONT font{};
//   std::strcpy(font.lfFaceName, "Arial");
//   SetFontCharSet(&font, screen);
#pragma once

#include "platform/win/gdi/Gdi.h"

constexpr int32_t kJapanCountryCode = 81;
constexpr BYTE kShiftJisCharSet = 128;

void SetFontCharSet(LOGFONT* font, HDC dc);
