// Modules and their resources. A module is an ELF shared object opened with
// dlopen; its resources are a resource directory (ResourceDirectory.h) that
// the object exports through the symbol `vl_resource_directory`: an 8-byte
// little-endian size followed by the directory itself. The resource library
// KESTROVA.DLL and plug-in modules are such objects; the program's own
// module (GetModuleHandle(nullptr), or a null module handle) has resources
// only when the program exports that symbol itself.
//
// Resource pointers stay valid until the module is freed. Names of types and
// ids are MAKEINTRESOURCE integers, "#123" for an integer, or names compared
// without regard to ASCII case.
#pragma once

#include "platform/win/ResourceTemplates.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

inline const LPCSTR RT_CURSOR = MAKEINTRESOURCE(1);
inline const LPCSTR RT_BITMAP = MAKEINTRESOURCE(2);
inline const LPCSTR RT_ICON = MAKEINTRESOURCE(3);
inline const LPCSTR RT_MENU = MAKEINTRESOURCE(4);
inline const LPCSTR RT_DIALOG = MAKEINTRESOURCE(5);
inline const LPCSTR RT_STRING = MAKEINTRESOURCE(6);
inline const LPCSTR RT_FONTDIR = MAKEINTRESOURCE(7);
inline const LPCSTR RT_FONT = MAKEINTRESOURCE(8);
inline const LPCSTR RT_ACCELERATOR = MAKEINTRESOURCE(9);
inline const LPCSTR RT_RCDATA = MAKEINTRESOURCE(10);
inline const LPCSTR RT_MESSAGETABLE = MAKEINTRESOURCE(11);
inline const LPCSTR RT_GROUP_CURSOR = MAKEINTRESOURCE(12);
inline const LPCSTR RT_GROUP_ICON = MAKEINTRESOURCE(14);
inline const LPCSTR RT_VERSION = MAKEINTRESOURCE(16);

using FARPROC = INT_PTR (*)();
using ENUMRESNAMEPROC = BOOL (*)(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param);

// Opens the shared object (dlopen with RTLD_NOW | RTLD_LOCAL) and validates
// its resource directory. A name without '/' is looked for in the program
// folder first, then where the system looks for shared objects; a file of
// ours (found by a path) is first checked to hold the whole object
// (SharedObjectFile.h). Null when the object cannot be opened, is cut short
// or its directory is damaged. Each successful call needs one FreeLibrary.
HMODULE LoadLibrary(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Null: the program's own module; otherwise a loaded module by its path or
// its file name (case-insensitive). Null when none matches.
HMODULE GetModuleHandle(LPCSTR moduleName);

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL resource); // nothing to free; answers FALSE

// Copies string `id` (UTF-8) into the buffer, cut to bufferMax - 1 bytes at
// a character boundary, and terminates it. Answers the bytes copied; 0 with
// an empty buffer when the string is missing.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax);

// Calls `callback` for every resource of the type, integers first; answers
// FALSE when there is none or the callback stopped the enumeration.
BOOL EnumResourceNames(HMODULE module, LPCSTR type, ENUMRESNAMEPROC callback, LONG_PTR param);

namespace vl::platform {

constexpr const char* kResourceDirectorySymbol = "vl_resource_directory";

// The structured resources, decoded and checked; false when the resource is
// missing or malformed. Pointers in DibView and CursorView point into the
// module's resource bytes.
bool ReadMenuResource(HINSTANCE instance, LPCSTR name, MenuTemplate* menu);
bool ReadAcceleratorResource(HINSTANCE instance, LPCSTR name, std::vector<ACCEL>* table);
bool ReadDialogResource(HINSTANCE instance, LPCSTR name, DialogTemplate* dialog);
bool ReadBitmapResource(HINSTANCE instance, LPCSTR name, DibView* bitmap);
bool ReadCursorResource(HINSTANCE instance, LPCSTR name, CursorView* cursor);

// True when the module carries a resource directory with at least one
// resource (a library built by our resource compiler does; a plain shared
// object does not).
bool ModuleHasResources(HMODULE module);

// The file a module was loaded from: the program's own file (from
// /proc/self/exe) for the program's module or a null handle, otherwise the
// path given to LoadLibrary (a bare file name found in the program folder
// with that folder in front). False for a handle that names no loaded module.
bool ModuleFilePath(HMODULE module, std::string* path);

// Reads the resource directory exported by a module (the 8-byte size then
// the directory), given the symbol's address and its size in the symbol
// table. False when the declared size does not fit or the directory is bad.
bool ReadExportedDirectory(const BYTE* symbol, size_t symbolSize, std::vector<ResourceEntry>* entries);

} // namespace vl::platform
