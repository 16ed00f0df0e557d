// Text in the engine's dialogs: the drawing calls for text addressed by a
// WindowRef (see DrawingWrappers.h for the bracket they draw in) and the
// string loaders the engine uses for dialog texts.
//
// The text calls take a 16-bit flag word rather than DrawText's format:
//
//   DrawDialogText(ref, "Size", rect, kTextRight | kTextWordWrap, 0);
//
// None of them selects a font; the text colour and background mode are the
// context's own unless a call says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

// Text flags.
constexpr uint16_t kTextCentred = 0x0001;
constexpr uint16_t kTextLeft = 0x0002;      // wins over kTextRight
constexpr uint16_t kTextRight = 0x0004;     // unless centred or left is set too
constexpr uint16_t kTextWordWrap = 0x0010;
constexpr uint16_t kTextFitRect = 0x0020;   // DrawTextFitted grows the rectangle
constexpr uint16_t kTextMeasureOnly = 0x0400;
constexpr uint16_t kTextEraseFirst = 0x1000;
constexpr uint16_t kTextEraseFirstToo = 0x2000;

// The DrawText format of a flag word.
UINT MakeDrawTextFormat(uint16_t flags);

// Mode of DrawDialogText that erases the rectangle to the face colour first.
constexpr int16_t kTextModeErase = 4;

// On a light grey background colour (192, 192, 192); mode 4 erases first.
void DrawDialogText(WindowRef ref, const char* text, const ShortRect& rect, uint16_t flags, int16_t mode);
// String `id` of the resource library (at most 255 characters), on the
// rectangle erased to the face colour, except in the off-screen record.
void DrawDialogString(WindowRef ref, uint16_t id, const ShortRect& rect, uint16_t flags);
// The string in a black frame, set 10 pixels right of and 8 pixels above
// the rectangle.
void DrawFramedString(WindowRef ref, uint16_t id, const ShortRect& rect, uint16_t flags);
// The value as a whole number for divisor 1, else value / divisor with one
// decimal, on the erased rectangle. The word is the binder's and not read.
void DrawDialogNumber(WindowRef ref, int16_t value, const ShortRect& rect, uint16_t flags, int16_t divisor,
                      int16_t word);
// Measures the text and answers its width. Where the dialog base unit is
// not 8 and kTextFitRect is set, the rectangle grows to the text where it is
// smaller (about its centre when centred). Erases first for either erase
// flag.
int32_t DrawTextFitted(WindowRef ref, const char* text, ShortRect* rect, uint16_t flags);
// In grey (128, 128, 128); the text colour is black afterwards.
void DrawGreyText(WindowRef ref, const char* text, const ShortRect& rect, uint16_t flags);

// ---- Strings --------------------------------------------------------------------

// String `id` of the resource library into `buffer` of `size` bytes; the
// characters copied, 0 when absent.
int LoadDialogString(uint16_t id, char* buffer, int size);
int LoadDialogStringCompat(uint16_t id, char* buffer, int size, int16_t unused1, int16_t unused2);
// String base + offset, at most 126 characters: `buffer` holds 127 bytes.
constexpr int kStringAtOffsetSize = 127;
int LoadStringAtOffset(char* buffer, int16_t offset, int16_t base);
// String base + index of a group, at most 79 characters: `buffer` holds 80
// bytes. Groups 128, 604, 3238, 3242, 3603, 5000 and 5001 start at 4100,
// 4000, 4400, 4300, 4200, 3100 and 3120; any other group starts at itself.
constexpr int kGroupedStringSize = 80;
int LoadGroupedString(char* buffer, int16_t group, int16_t index);
// The string id LoadGroupedString reads.
int GroupedStringId(int16_t group, int16_t index);
// The text in double quotes, cut to fit the buffer; the characters written.
int QuoteText(char* buffer, size_t size, const char* text);
template <size_t N>
int QuoteText(char (&buffer)[N], const char* text)
{
    return QuoteText(buffer, N, text);
}
