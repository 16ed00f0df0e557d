// Message texts of the resource library filled with values. The texts are
// data: a conversion they hold (%s, %d, %i, %u, optionally with 'l') takes
// the next value as text, "%%" gives "%", and anything else, a conversion
// beyond the values included, is copied as it stands, so that a text can
// never make the program read past what it was given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

std::string FormatMessageText(const char* format, std::initializer_list<std::string> values);

// String `id` of the resource library cut to `limit` characters (0: no
// limit); "" when the library has none.
std::string LoadMessageText(unsigned id, size_t limit = 0);
