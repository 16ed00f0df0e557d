// Basic types, handles and small structures of the Win32-shaped platform
// layer. Everything above the platform layer talks in these names.
#pragma once

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using DWORD_PTR = uintptr_t;
using ATOM = WORD;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

// Handles are distinct opaque pointer types so that they cannot be mixed up.
#define VL_DECLARE_HANDLE(name) \
    struct name##__;            \
    using name = name##__*
// Each line declares a struct that is never defined and a pointer to it, so passing an HDC where
// an HWND is expected does not compile, while either still converts to the void* of HANDLE.
VL_DECLARE_HANDLE(HWND);
VL_DECLARE_HANDLE(HDC);
VL_DECLARE_HANDLE(HINSTANCE);
VL_DECLARE_HANDLE(HMENU);
VL_DECLARE_HANDLE(HICON);
VL_DECLARE_HANDLE(HCURSOR);
VL_DECLARE_HANDLE(HBITMAP);
VL_DECLARE_HANDLE(HBRUSH);
VL_DECLARE_HANDLE(HPEN);
VL_DECLARE_HANDLE(HFONT);
VL_DECLARE_HANDLE(HPALETTE);
VL_DECLARE_HANDLE(HRGN);
VL_DECLARE_HANDLE(HRSRC);
VL_DECLARE_HANDLE(HACCEL);
VL_DECLARE_HANDLE(HKEY);
// The trailing underscore leaves the plain name free for the void* alias below, which accepts a
// pen, brush, font or bitmap without a cast.
VL_DECLARE_HANDLE(HGDIOBJ_);
#undef VL_DECLARE_HANDLE

using HANDLE = void*;
using HGDIOBJ = void*;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HMODULE = HINSTANCE;
using HFILE = int;
using HRESULT = LONG;

#define HFILE_ERROR ((HFILE)-1)
// Going through intptr_t sets every bit of the pointer on 64-bit builds too. The value is not
// null, so a null test does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
struct POINTS {
    SHORT x;
    SHORT y;
};
using LPPOINT = POINT*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Two halves of one 64-bit count. Combine them by shifting the high half, not by casting the
// pointer: the struct is only aligned for a DWORD.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Blue comes first in memory, whereas a COLORREF holds red in its lowest byte, so the two cannot
// be copied over each other.
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// RGB(0x12, 0x34, 0x56) gives 0x00563412; the top byte stays zero.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b)
{
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xff); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xff); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xff); }

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xffff); }
// Takes bits 16 to 31 even when the value is 64 bits wide; anything above them is ignored.
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xffff); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xff); }
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xff); }
// The high word is widened to DWORD before the shift, since a WORD would promote to signed int and
// 0x8000 or more would reach its sign bit.
constexpr LONG MAKELONG(WORD lo, WORD hi) { return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Sign-extends on 64-bit builds: a high word of 0xFFFF makes the result negative, yet LOWORD and
// HIWORD still return both words.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<LONG>(MAKELONG(lo, hi))); }
// Passing through DWORD zero-extends instead, so the upper half of a 64-bit WPARAM stays clear.
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) { return static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))); }
// The SHORT cast keeps negative coordinates: a low word of 0xFFF6 reads as -10, not 65526.
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lp))); }

// Resource ids given as integers travel in the pointer of a name argument.
inline LPCSTR MAKEINTRESOURCE(uintptr_t id) { return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<WORD>(id))); }
// Null also counts as an integer id, namely 0, so test for it first where it means something else.
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
