// The header of a template (photo-page) file as the file layer reads it:
// 338 bytes starting with ".ITMPLATE", the version in the low 15 bits of
// its version word (at 10), followed by the thumbnail of the first panel:
// width, height and bits per pixel (signed 16-bit each), then the rows,
// top row first, without padding.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

constexpr int kTemplateHeaderSize = 338;
constexpr int kTemplateFileVersion = 2;

// 1 when the open file, from its current position, starts with a complete 338-byte header of version 2.
int IsTemplateFile(HFILE file);
// The template's thumbnail from the open file as a discardable block, with
// its size and depth; null when there is none, or when the file holds fewer
// bytes of pixels than its header names (nothing is allocated then).
HGLOBAL ReadTemplateThumbnail(HFILE file, int16_t* width, int16_t* rowBytes, int16_t* height, int16_t* depth);
// The page size in points of the first panel of the file at the path (the
// two 16-bit values 16 bytes into its page records); both 0 when the file
// cannot tell it.
void ReadTemplatePageSize(const char* path, int16_t* width, int16_t* height);
