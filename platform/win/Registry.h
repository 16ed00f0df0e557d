// The registry of the layer: a tree of keys with named, typed values, kept in
// one readable text file, registry.ini, in the configuration folder. The
// current user's keys, the classes root and the local machine's keys all live
// in that file. It is read on first use and written again (to a temporary
// file renamed over the old one) after every change, so a value set is on
// disk when the call returns and survives the end of the process; while a
// DeferredRegistryWrites lives, changes wait for one write at its end.
//
// Another program may write registry.ini meanwhile: before a write the file
// is read again when it changed, and the changes of this process are made on
// what the other left. A registry.ini that exists but cannot be read, or is
// larger than 64 MiB, is never written over: changes stay in memory and the
// calls that change something answer ERROR_CANTWRITE.
//
// Key names compare without regard to ASCII case; a key path is a list of
// names joined by '\'. Calls answer the Win32 error codes below and never
// throw.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <string_view>

using REGSAM = DWORD;
using PHKEY = HKEY*;
using PLONG = LONG*;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

// Error codes answered by the registry calls (shared with other calls of the
// layer, hence guarded).
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_DATA
#define ERROR_INVALID_DATA 13L
#endif
#ifndef ERROR_OUTOFMEMORY
#define ERROR_OUTOFMEMORY 14L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_BADKEY
#define ERROR_BADKEY 1010L
#endif
#ifndef ERROR_CANTWRITE
#define ERROR_CANTWRITE 1013L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

// Access rights. Values can be read through a key opened with
// KEY_QUERY_VALUE and set or deleted through one opened with KEY_SET_VALUE.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003F

#define REG_OPTION_NON_VOLATILE 0x0000
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

// Longest key name and value name accepted, in characters.
#define VL_REG_MAX_KEY_NAME 255
#define VL_REG_MAX_VALUE_NAME 16383

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    void* security, PHKEY result, LPDWORD disposition);
LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegFlushKey(HKEY key);

// A null or empty name is the key's default value. With `data` null the size
// needed is answered in *size. REG_SZ values are answered with their
// terminating zero.
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValue(HKEY key, LPCSTR name);

// Default value of a sub-key (created by RegSetValue when missing); a key
// without a default value answers the empty text.
LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, PLONG size);
LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD size);

// RegDeleteKey removes a key that has no sub-keys (ERROR_ACCESS_DENIED
// otherwise); RegDeleteTree removes a key with everything under it.
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
LONG RegDeleteTree(HKEY key, LPCSTR subKey);

// Sub-keys are enumerated in name order (ASCII case ignored), values in the
// order they were first set. Sizes are in characters: in, the buffer size;
// out, the length without the terminator.
LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size);
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass,
                  LPDWORD classSize, FILETIME* lastWrite);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                  LPBYTE data, LPDWORD dataSize);
LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                     LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                     LPDWORD maxValueLength, LPDWORD securityDescriptorSize, FILETIME* lastWrite);

namespace vl::platform {

// Drops the registry held in memory and closes every open key, so that the
// next call reads registry.ini again from the configuration folder (as a new
// process would).
void UnloadRegistry();

// Reads the text of a registry file into a scratch registry (not the live
// one) and answers that registry written back as text; `damaged` tells
// whether some line could not be read. For checks of the file format.
std::string ReformatRegistryText(std::string_view text, bool* damaged);

// Holds the registry's writes back while it lives: changes are made in
// memory (and read back from there) and registry.ini is written once, in
// the same safe way, when the last such object ends, or at RegFlushKey.
// For bursts of changes such as start-up's, which would otherwise write
// the whole file once per value. A change that cannot be written at all
// (the file may not be written over) still fails at once.
class DeferredRegistryWrites {
public:
    DeferredRegistryWrites();
    ~DeferredRegistryWrites();
    DeferredRegistryWrites(const DeferredRegistryWrites&) = delete;
    DeferredRegistryWrites& operator=(const DeferredRegistryWrites&) = delete;
};

} // namespace vl::platform
