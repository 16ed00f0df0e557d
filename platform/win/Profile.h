// Profile calls: WIN.INI and private INI files with the Windows profile
// semantics, and the application's own settings under the company key of the
// registry (what the framework's application object reads and writes).
//
// INI file names: a name without a full path means a file in the
// configuration folder (the layer's Windows folder); '\' separators are read
// as '/'; when no file of the exact name exists, one whose name differs only
// in case is used. Every write rewrites the file at once (crash-safe), so
// values survive the process. Section and key names compare without regard
// to ASCII case.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

// WIN.INI in the configuration folder.
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue);
DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);
DWORD GetProfileSection(LPCSTR section, LPSTR buffer, DWORD size);

// Integers: blanks, an optional sign, then decimal digits (or "0x" and hex
// digits) up to the first other character; a value without digits reads 0;
// a missing or empty value answers the default.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);

// A null section lists the section names, a null key the keys of the
// section: each name with its terminator, the list ending in a second zero.
// A value enclosed in matching quotes is answered without them; a missing
// value answers the default (null: empty) without its trailing blanks.
// Answers the characters copied without the terminator; a value cut to the
// buffer answers size - 1, a cut list size - 2 (ending in two zeros).
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                              LPCSTR file);

// A null value deletes the key, a null key deletes the section. Names and
// values that would break the file's lines (line breaks; '=' or a leading
// '[' or ';' in a key; ']' in a section name) are refused with FALSE.
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// The section's entries as "key=value" strings, listed like the keys above.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR file);
// Replaces the section's entries with the "key=value" strings of a
// zero-separated list ending in a second zero.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR file);

namespace vl::platform {

// The path an INI file name stands for (null: WIN.INI).
std::string ProfileFilePath(LPCSTR file);

// Parses an integer the way the profile calls read them.
UINT ParseProfileInt(const std::string& text, INT defaultValue);

// The application's settings. With a company key set (SetRegistryKey), the
// values live in the registry under
// HKEY_CURRENT_USER\Software\<company>\<application>\<section>; without one,
// in the private INI file "<application>.INI" in the configuration folder.
class AppProfile {
public:
    void SetRegistryKey(const std::string& company) { company_ = company; }
    void SetApplicationName(const std::string& application) { application_ = application; }
    const std::string& RegistryKey() const { return company_; }
    const std::string& ApplicationName() const { return application_; }

    // "Software\<company>\<application>", or empty without a company key.
    std::string AppKeyPath() const;

    // Integers stored as text are read as the INI files read them; missing
    // values answer the defaults (a null string default reads as empty).
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, INT defaultValue) const;
    std::string GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr) const;
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data) const;

    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, INT value);
    // A null value deletes the entry, a null entry the whole section.
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size);

private:
    std::string IniFile() const;

    std::string company_;
    std::string application_;
};

} // namespace vl::platform
