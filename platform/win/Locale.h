// Locale answers in the Windows vocabulary: LOCALE_* items with date and time
// pictures in Windows picture syntax. The answers come from the C library's
// locale (LANG, LC_*), or from a locale a test installs.
#pragma once

#include "platform/win/WinTypes.h"

#include <map>
#include <string>

using LCID = DWORD;
using LCTYPE = DWORD;

#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

#define LOCALE_ILANGUAGE 0x00000001
#define LOCALE_SLANGUAGE 0x00000002
#define LOCALE_ICOUNTRY 0x00000005
#define LOCALE_SCOUNTRY 0x00000006
#define LOCALE_SLIST 0x0000000C
#define LOCALE_IMEASURE 0x0000000D
#define LOCALE_SDECIMAL 0x0000000E
#define LOCALE_STHOUSAND 0x0000000F
#define LOCALE_SGROUPING 0x00000010
#define LOCALE_IDIGITS 0x00000011
#define LOCALE_ILZERO 0x00000012
#define LOCALE_SCURRENCY 0x00000014
#define LOCALE_SDATE 0x0000001D
#define LOCALE_STIME 0x0000001E
#define LOCALE_SSHORTDATE 0x0000001F
#define LOCALE_SLONGDATE 0x00000020
#define LOCALE_IDATE 0x00000021
#define LOCALE_ILDATE 0x00000022
#define LOCALE_ITIME 0x00000023
#define LOCALE_ICENTURY 0x00000024
#define LOCALE_ITLZERO 0x00000025
#define LOCALE_IDAYLZERO 0x00000026
#define LOCALE_IMONLZERO 0x00000027
#define LOCALE_S1159 0x00000028
#define LOCALE_S2359 0x00000029
#define LOCALE_SDAYNAME1 0x0000002A   // Monday; 2B..30 follow to Sunday
#define LOCALE_SABBREVDAYNAME1 0x00000031
#define LOCALE_SMONTHNAME1 0x00000038 // January; 39..43 follow to December
#define LOCALE_SABBREVMONTHNAME1 0x00000044
#define LOCALE_STIMEFORMAT 0x00001003

// Copies the item's text with its terminator; answers the characters copied
// including the terminator (or the size needed when `size` is 0), 0 when the
// item is unknown or the buffer is too small.
int GetLocaleInfo(LCID locale, LCTYPE item, LPSTR buffer, int size);

// The user's default locale id (0x0409 for en-US, 0x0407 for de-DE, ...).
LCID GetUserDefaultLCID();

namespace vl::platform {

// Answers installed by a test replace those of the C library's locale until
// cleared: item -> text. Items left out fall back to the en-US answers.
void SetLocaleOverride(LCID id, const std::map<LCTYPE, std::string>& items);
void ClearLocaleOverride();

// Ready-made answers for the locales the tests use ("en-US", "de-DE", "ja-JP").
std::map<LCTYPE, std::string> LocaleItemsFor(const std::string& name);

} // namespace vl::platform
