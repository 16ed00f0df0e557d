// The names of untitled images ("Image 3"): a format text with the title
// number as its only argument. The format comes from the resource library,
// so it is not trusted as a printf format: only its first %d (or %i, %u)
// takes the number, "%%" gives a percent sign, and any other percent
// sequence is copied as it stands.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/WinTypes.h"

// Formats into `out` (`size` bytes with the terminator); a result that does
// not fit is cut. Answers the length written.
size_t FormatUntitledName(char* out, size_t size, const char* format, int number);

// Loads the format from string `stringId` of the resource module into a
// buffer of `loadChars` characters (a longer text is cut to loadChars - 1),
// uses `fallback` when the string is missing or empty, and formats it with
// the number into a buffer of 260 characters.
std::string LoadUntitledName(UINT stringId, int loadChars, int number, const char* fallback = nullptr);
