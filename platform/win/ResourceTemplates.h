// The contents of the structured resources: string blocks, menus,
// accelerator tables, dialog templates, bitmaps and cursors. The resource
// compiler encodes them, the loaders decode them; decoding checks every
// count, length and size against the bytes it is given.
//
// Binary layouts (little-endian; "text" is a 2-byte length then UTF-8 bytes;
// "name" is a 1-byte kind, then for kind 0 a 2-byte integer, for kind 1 a
// text). Every layout must be consumed exactly; trailing bytes are refused.
//
//   String block (type RT_STRING, id = string id / 16 + 1): 16 texts, for the
//   string ids block*16 .. block*16+15 in order; a missing string is an
//   empty text.
//
//   Menu (RT_MENU): 2-byte version 1, then an item list:
//     2-byte item count, then per item: 4-byte flags (MF_*), 4-byte command
//     id, text; when the flags hold MF_POPUP an item list of the pop-up's
//     own items follows. Pop-ups nest at most kMenuMaxDepth deep.
//
//   Accelerator table (RT_ACCELERATOR): 2-byte version 1, 2-byte count, then
//     per entry: 1-byte flags (FVIRTKEY, FSHIFT, ...), 1 byte 0, 2-byte key,
//     2-byte command.
//
//   Dialog template (RT_DIALOG): 2-byte version 1, 4-byte style, 4-byte
//     extended style, 2-byte signed x, y, cx, cy (dialog units), 2-byte font
//     point size (0: no font), font face text, caption text, window class
//     text (empty: the dialog class), menu name (integer 0: none), 2-byte
//     control count, then per control: 4-byte style, 4-byte extended style,
//     4-byte signed id, 2-byte signed x, y, cx, cy, class text, text name
//     (kind 1 the control's text, kind 0 a resource id such as a bitmap's).
//
//   Bitmap (RT_BITMAP): a packed DIB as in a BMP file after its 14-byte file
//     header: BITMAPINFOHEADER (or a larger or a 12-byte core header), the
//     three colour masks when BI_BITFIELDS has a 40-byte header, the colour
//     table, then the pixel rows.
//
//   Cursor (RT_CURSOR): 2-byte hot-spot x, 2-byte hot-spot y, then a packed
//     DIB of twice the cursor's height: the colour (XOR) rows, then the
//     1-bit AND mask rows.
#pragma once

#include "platform/win/ResourceDirectory.h"
#include "platform/win/WinTypes.h"

#include <array>
#include <string>
#include <vector>

#include "platform/win/gdi/GdiBitmap.h"

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;

// Accelerator flags.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

namespace vl::platform {

constexpr int kMenuMaxDepth = 16;

struct MenuTemplateItem {
    UINT flags = 0; // MF_* bits; MF_POPUP for pop-ups, MF_SEPARATOR for separators
    UINT id = 0;    // command id; 0 for pop-ups and separators
    std::string text;
    std::vector<MenuTemplateItem> items; // a pop-up's items
};

struct MenuTemplate {
    std::vector<MenuTemplateItem> items;
};

struct DialogItemTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    std::string className; // "BUTTON", "EDIT", ... or a registered class
    ResourceName text = ResourceName::Named("");
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    SHORT x = 0, y = 0, cx = 0, cy = 0;
    WORD pointSize = 0; // 0 when the template names no font
    std::string faceName;
    std::string caption;
    std::string className;
    ResourceName menu; // integer 0: no menu
    std::vector<DialogItemTemplate> items;
};

// A decoded DIB. `bits` and `dib` point into the bytes it was decoded from.
struct DibView {
    BITMAPINFOHEADER header{}; // a core header is widened into this form
    std::vector<RGBQUAD> colors;
    DWORD masks[3] = {0, 0, 0}; // BI_BITFIELDS only
    const BYTE* bits = nullptr;
    size_t bitsSize = 0;
    const BYTE* dib = nullptr; // the whole packed DIB
    size_t dibSize = 0;
};

struct CursorView {
    POINT hotSpot{0, 0};
    int width = 0;
    int height = 0;   // the cursor's height: half the DIB's
    DibView image;    // the whole DIB, colour rows then mask rows
    const BYTE* colorBits = nullptr;
    size_t colorSize = 0;
    const BYTE* maskBits = nullptr; // 1 bit per pixel, rows padded to 4 bytes
    size_t maskSize = 0;
};

// Bitmaps wider or taller than this are refused.
constexpr LONG kDibMaxDimension = 32767;

std::vector<BYTE> EncodeStringBlock(const std::array<std::string, 16>& texts);
// The text of entry `index` (0..15) of a string block; false when the block
// is malformed.
bool ReadStringBlockEntry(const BYTE* data, size_t size, UINT index, const char** text, size_t* length);

std::vector<BYTE> EncodeMenu(const MenuTemplate& menu);
bool DecodeMenu(const BYTE* data, size_t size, MenuTemplate* menu);

std::vector<BYTE> EncodeAccelerators(const std::vector<ACCEL>& table);
bool DecodeAccelerators(const BYTE* data, size_t size, std::vector<ACCEL>* table);

std::vector<BYTE> EncodeDialog(const DialogTemplate& dialog);
bool DecodeDialog(const BYTE* data, size_t size, DialogTemplate* dialog);

bool DecodeDib(const BYTE* data, size_t size, DibView* dib);
bool DecodeCursor(const BYTE* data, size_t size, CursorView* cursor);

// Build side: the bitmap resource of a BMP file, the cursor resource of the
// first image of a CUR file; false with a message when the file is not one.
bool DibFromBmpFile(const std::vector<BYTE>& file, std::vector<BYTE>* resource, std::string* error);
bool CursorFromCurFile(const std::vector<BYTE>& file, std::vector<BYTE>* resource, std::string* error);

} // namespace vl::platform
