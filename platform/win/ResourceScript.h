// The resource script: the readable source of a resource library, compiled
// by `vlrc` into a resource directory (ResourceDirectory.h).
//
// A script is UTF-8 text made of statements. `//` starts a comment that runs
// to the end of the line; line breaks are otherwise like spaces, so a long
// statement may be wrapped. Texts are in double quotes with the escapes \n,
// \t, \r, \0, \\, \", \xHH; quoted texts written one after another are
// joined. Numbers are decimal (optionally negative), 0x hexadecimal or
// character constants of one to four characters ('catg' is 0x63617467).
// Wherever a number is expected, a named constant may be used instead
// (WS_CHILD, BS_PUSHBUTTON, IDOK, RT_BITMAP, VK_F1, ... or a `define`d one);
// a name that is not known is an error. Style values are a list of values
// joined by `|`; `not NAME` removes bits instead (useful against the
// default style of controls).
//
// A resource id is a number 0..65535 (or a constant) or a quoted name (one
// quoted text, not joined with the next);
// resource types likewise (RT_* constants or a quoted name such as "PS_STR").
// The same id may be used by different types.
//
//   include "more.rc"                 // path relative to this script
//   define ID_FILE_NEW 57600          // a constant for the rest of the build
//   constants "CommandIds.h"          // every `constexpr TYPE NAME = NUMBER;`
//                                     // line of a C++ header the program shares
//
//   string 2 "Velluna"                // string table entries, id 0..65535
//   strings {
//       153 "Working..."
//       451 "%s is not between %s and %s."
//   }
//
//   menu 2 {
//       popup "&File" {
//           item "&New\tCtrl+N" ID_FILE_NEW
//           item "&Open..." 57601 MF_GRAYED
//           separator
//           item "E&xit" 57665
//       }
//       popup "&Window" MF_MENUBARBREAK {     // flags after the text
//           item "&Tile" 57650 MF_CHECKED | MF_MENUBREAK
//       }
//   }
//
//   accelerators 2 {
//       key "N" ID_FILE_NEW virtkey ctrl    // "N" as a virtual key with Ctrl
//       key VK_DELETE 57632 shift           // key constants and numbers are virtual keys
//       key "a" 100                         // a quoted character is a character code
//       key "^C" 57634                      // ^X: the control character
//   }
//   // Flags: virtkey, ascii, shift, ctrl, alt, noinvert.
//
//   dialog 106 {                      // or dialog "CatalogOpen" { ... }
//       at 0 0 size 220 120           // position and size in dialog units
//       style DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
//       exstyle WS_EX_TOOLWINDOW
//       caption "About"
//       font 8 "MS Sans Serif"        // point size and face; adds DS_SETFONT
//       class "MyDialogClass"         // optional window class
//       menu 5                        // optional menu resource
//       control BUTTON IDOK "OK" at 160 8 size 50 14 style BS_DEFPUSHBUTTON | WS_TABSTOP
//       control STATIC IDC_STATIC "Name:" at 8 8 size 40 8
//       control STATIC 403 113 at 8 30 size 100 60 style SS_BITMAP  // text as a resource id
//       control "msctls_trackbar32" 1009 "" at 8 100 size 100 12 exstyle WS_EX_CLIENTEDGE
//   }
//   // A control's style starts from WS_CHILD | WS_VISIBLE; the dialog's
//   // style starts from 0. The class is a word or a quoted text.
//
//   bitmap 113 "art/splash.bmp"       // BMP file, relative to this script
//   bitmap "rmbuttu" "art/rmbuttu.bmp"
//   cursor 101 "cursors/cross.cur"    // first image of a CUR file
//
//   resource "PS_STR" "PS_STR" {      // raw bytes of any type
//       "gsave\0" "grestore\0"        // texts (no terminator unless written)
//       byte 1 2 3                    // 8-bit values
//       word 0x0001                   // 16-bit little-endian values
//       dword 'catg' 0                // 32-bit little-endian values
//       file "data/table.bin"         // the bytes of a file
//   }
//
// Errors name the file and line: "Velluna.rc:12: unknown name WS_CHLID".
#pragma once

#include "platform/win/ResourceDirectory.h"

#include <functional>
#include <string>
#include <vector>

namespace vl::platform {

// Reads a file the script names (an included script, a bitmap, ...). The
// path is already resolved against the folder of the script naming it.
// Answers false when the file cannot be read.
using ResourceFileReader = std::function<bool(const std::string& path, std::vector<BYTE>* contents)>;

// Reads files from the file system.
bool ReadResourceFile(const std::string& path, std::vector<BYTE>* contents);

struct ResourceScriptError {
    std::string file;
    int line = 0;
    std::string message;

    std::string ToString() const; // "file:line: message"
};

struct ResourceScriptOutput {
    std::vector<ResourceItem> items;  // every resource, string tables in blocks of 16
    std::vector<std::string> files;   // every file read, the script first
    ResourceScriptError error;        // set when compiling failed
};

// Compiles the script at `path` (read through `reader`). False with
// `output->error` set on the first error.
bool CompileResourceScript(const std::string& path, const ResourceFileReader& reader, ResourceScriptOutput* output);

// The same for script text already in memory; `path` names it in messages
// and anchors relative paths.
bool CompileResourceScriptText(const std::string& text, const std::string& path, const ResourceFileReader& reader,
                               ResourceScriptOutput* output);

// The value of a built-in constant name (WS_CHILD, IDOK, RT_MENU, VK_F1, ...).
bool LookupResourceConstant(const std::string& name, int64_t* value);

} // namespace vl::platform
