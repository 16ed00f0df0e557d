// The checks of the values typed into the search dialogs and the rename
// dialog of the contact sheets.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// Messages of the search dialogs.
constexpr UINT kStringQueryBadName = 11001;
constexpr UINT kStringQueryBadDate = 11002;
constexpr UINT kStringQueryBadSize = 11003;
constexpr UINT kStringQueryEmptyText = 11005;
constexpr UINT kStringQueryNoFolder = 11013;

// A size: optional blanks, at least one digit, only digits, optional
// blanks, nothing else, at most 2147483647. 1 and the value, or 0.
int ParseSizeValue(const char* text, int32_t* out);
// A date in the user's short-date form: 1 and local midnight of that day.
int ParseQueryDate(const char* text, int32_t* out);
// A name pattern of a search: an 8.3 name, wildcards allowed.
int IsValidQueryName(const char* text);
// A new name for a file in its folder: not empty, no '/', not "." or "..",
// at most 255 bytes.
int IsValidFileNameHere(const char* name);
