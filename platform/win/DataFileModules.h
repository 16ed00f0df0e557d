// Modules opened as data files: a module's resources read from its file
// without loading it (Resources.h has the modules themselves).
#pragma once

#include "platform/win/WinTypes.h"

// With LOAD_LIBRARY_AS_DATAFILE the object's file is read, not loaded: its
// resource directory is found through the file's dynamic symbols and the
// segment holding the directory, and none of its code is mapped or run
// (GetProcAddress answers null for such a handle). The file must be a whole
// shared object (SharedObjectFile.h) of at most 64 MB. Without the flag this
// is LoadLibrary. Each successful call needs one FreeLibrary.
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE file, DWORD flags);
