/*
 * Reads and writes settings kept as sections of key=value pairs. A call that reaches an INI file
 * takes one process-wide mutex, finds the path, parses the whole file afresh and, for a change,
 * edits the parsed document and writes it back as a whole; no parsed state is kept between calls.
 * The AppProfile methods choose their store by the company name: with an empty one they use the
 * application's INI file, otherwise values under HKEY_CURRENT_USER. Both stores share the same
 * integer parser for text values.
 */
#include "platform/win/Profile.h"

#include "platform/win/AtomicFile.h"
#include "platform/win/Folders.h"
#include "platform/win/IniText.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace {

using vl::platform::ini::Document;
using vl::platform::ini::EqualsNoCase;
using vl::platform::ini::Trim;

// The limit handed to ReadTextFile, 16 * 1,048,576 = 16,777,216 bytes. A file that is not read
// whole is not written back.
constexpr size_t kMaxIniBytes = 16u << 20;
constexpr const char* kWinIni = "WIN.INI";

// Held across the whole load, change and store, so two threads cannot each load the old text and
// lose one another's change. It is not recursive: a function holding it must not call another one
// here that locks it. Being a local static, it is built on first use, so it also works from the
// constructors of other static objects.
std::mutex& IniMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Follows symbolic links, so a link whose target is gone counts as missing; a directory counts as
// existing.
bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The existing file in `folder` whose name equals `name` but for case.
std::string FindNoCase(const std::string& folder, const std::string& name)
{
    // An empty folder means the current directory, since opendir cannot open an empty path.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return std::string();
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        // The first match ends the search. If two names differ only in case, the order in which
        // readdir lists them decides; ProfileFilePath tries the exact spelling before it comes
        // here.
        if (EqualsNoCase(entry->d_name, name)) {
            found = entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// A file as read for a change: its parsed text, the text itself, and
// whether it may be written over (it was read whole, or there was none).
struct Loaded {
    // The text is kept beside the parsed form so that Store can tell whether a change made any
    // difference.
    Document doc;
    std::string original;
    bool writable = true;
};

// The parsed file; what could be read of it when it cannot be read whole,
// nothing when it is missing or cannot be read at all.
Loaded Load(const std::string& path)
{
    vl::platform::TextFile file = vl::platform::ReadTextFile(path, kMaxIniBytes);
    Loaded loaded;
    // A missing file counts as writable, so the first write can create it. Any other status short
    // of a full read blocks writing, because storing the part that was read would drop the rest of
    // the user's settings.
    loaded.writable = file.status == vl::platform::ReadStatus::Read || file.status == vl::platform::ReadStatus::Missing;
    if (!loaded.writable)
        vl::platform::ReportSettingsFileOnce(path, vl::platform::UnwritableReason(file, kMaxIniBytes));
    // Parsing must come before the move on the next line, which leaves file.text with unspecified
    // content.
    loaded.doc = Document::Parse(file.text);
    loaded.original = std::move(file.text);
    return loaded;
}

// Writes the file unless the change left its text as it was. A file that
// could not be read whole is never written: the write fails.
bool Store(const std::string& path, const Loaded& loaded)
{
    if (!loaded.writable)
        return false;
    std::string text = loaded.doc.Serialize();
    // Setting a value to what it already is ends here as a success, without touching the disk.
    if (text == loaded.original)
        return true;
    if (vl::platform::WriteFileAtomically(path, text))
        return true;
    // Said once, as a file that cannot be read is.
    vl::platform::ReportSettingsFileOnce(path, vl::platform::UnsavedReason(errno));
    return false;
}

// Strips one pair of matching single or double quotes. A lone quote, or a pair that does not
// match, stays; the length test keeps a single quote character from being taken as both ends.
// Nothing inside is unescaped, and only the outermost pair goes.
std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// Copies one text; a text cut to the buffer answers size - 1.
DWORD CopyText(std::string_view text, LPSTR buffer, DWORD size)
{
    // A zero size must be turned away before size - 1 is computed, which would wrap to a huge
    // unsigned count.
    if (buffer == nullptr || size == 0)
        return 0;
    // One byte is kept for the terminator: "hello" into a buffer of 4 gives "hel" and the answer
    // 3.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of zero-terminated texts followed by a second zero; a list
// cut to the buffer ends in two zeros and answers size - 2.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size)
{
    // For the items "ab" and "c" the joined list is 5 bytes with its zeros, so it fits from a size
    // of 6 and answers 5. With a size of 5, 3 bytes are copied, two zeros follow and the answer is
    // 3.
    if (buffer == nullptr || size == 0)
        return 0;
    std::string all;
    for (const std::string& item : items) {
        // A name holding a zero byte would split in two: list it up to the zero.
        all.append(item.c_str());
        all += '\0';
    }
    if (all.size() + 1 <= size) {
        std::memcpy(buffer, all.data(), all.size());
        buffer[all.size()] = '\0';
        // An empty list has no item terminator to serve as the first zero, so a second one is
        // written where there is room.
        if (all.empty() && size >= 2)
            buffer[1] = '\0';
        return static_cast<DWORD>(all.size());
    }
    // Only a size of 1 gets here, with a list that is not empty; size - 2 would wrap below.
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // In range, because the list did not fit and so holds at least size bytes.
    std::memcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// The file is line based, so a break inside a name or value would start a new line there.
bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A closing bracket inside the name would be confused with the one that ends the header.
bool ValidSection(std::string_view section)
{
    return !HasLineBreak(section) && section.find(']') == std::string_view::npos && !Trim(section).empty();
}

// An equals sign would move the split between key and value, and a leading '[' or ';' would make
// the line look like a header or a comment. The test for empty comes first because front() needs
// at least one character.
bool ValidKey(std::string_view key)
{
    std::string_view trimmed = Trim(key);
    return !trimmed.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
           trimmed.front() != '[' && trimmed.front() != ';';
}

} // namespace

namespace vl::platform {

// Turns a file name as a Windows caller gives it into a path: null means WIN.INI, backslashes
// become slashes, and a name without a leading slash goes under the configuration folder. The
// exact spelling wins; failing that, the last component alone is matched without regard to case.
// If nothing matches, the path comes back as asked, so a write creates it under that name.
std::string ProfileFilePath(LPCSTR file)
{
    std::string name = file == nullptr ? std::string(kWinIni) : std::string(file);
    for (char& c : name) {
        if (c == '\\')
            c = '/';
    }
    std::string path = name.starts_with("/") ? name : ConfigFolder() + name;
    if (Exists(path))
        return path;
    // If the path holds no slash, rfind answers npos and npos + 1 wraps to 0: the folder is then
    // empty and the whole path is the name.
    size_t slash = path.rfind('/');
    std::string folder = path.substr(0, slash + 1);
    std::string other = FindNoCase(folder, path.substr(slash + 1));
    return other.empty() ? path : folder + other;
}

// Reads an optional sign, an optional 0x and then digits up to the first character that is not
// one. "12abc" gives 12, "0x1F" gives 31 and "abc" gives 0; the default is used only for text that
// is empty or blank.
UINT ParseProfileInt(const std::string& text, INT defaultValue)
{
    std::string_view rest = Trim(text);
    if (rest.empty())
        return static_cast<UINT>(defaultValue);
    bool negative = false;
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    UINT base = 10;
    // At least one character must follow the prefix; a bare "0x" is read as decimal and stops at
    // the x with 0.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        base = 16;
        rest.remove_prefix(2);
    }
    UINT value = 0;
    for (char c : rest) {
        UINT digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<UINT>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<UINT>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<UINT>(c - 'A' + 10);
        else
            break;
        value = value * base + digit; // wraps as the 32-bit original did
    }
    // Unsigned negation gives the two's complement bits: "-5" answers 0xFFFFFFFB, which a caller
    // casting to INT sees as -5.
    return negative ? 0u - value : value;
}

} // namespace vl::platform

// A null section lists the section names and, failing that, a null key lists the keys of the
// section; the section is tested first, so with both null the key is ignored. A found value loses
// its outer quotes, while the default keeps its quotes but loses trailing blanks and tabs.
DWORD GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::lock_guard lock(IniMutex());
    Document doc = Load(vl::platform::ProfileFilePath(file)).doc;
    if (section == nullptr)
        return CopyList(doc.SectionNames(), buffer, size);
    if (key == nullptr)
        return CopyList(doc.Keys(section), buffer, size);
    // The pointer leads into doc, so the value has to be copied out while doc is alive.
    if (const std::string* value = doc.Find(section, key))
        return CopyText(Unquote(*value), buffer, size);
    std::string_view fallback = defaultValue == nullptr ? "" : defaultValue;
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);
    return CopyText(fallback, buffer, size);
}

// The default answers for a missing or blank value. A value that is present but does not start
// with a number gives 0 instead.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file)
{
    if (section == nullptr || key == nullptr)
        return static_cast<UINT>(defaultValue);
    std::lock_guard lock(IniMutex());
    Document doc = Load(vl::platform::ProfileFilePath(file)).doc;
    const std::string* value = doc.Find(section, key);
    if (value == nullptr)
        return static_cast<UINT>(defaultValue);
    return vl::platform::ParseProfileInt(Unquote(*value), defaultValue);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file)
{
    if (section == nullptr)
        return key == nullptr && value == nullptr && file != nullptr ? TRUE : FALSE; // a flush: nothing is held back
    // Names and value are checked before the file is loaded, so a refused call changes nothing.
    if (!ValidSection(section) || (key != nullptr && !ValidKey(key)) || (value != nullptr && HasLineBreak(value)))
        return FALSE;
    std::lock_guard lock(IniMutex());
    std::string path = vl::platform::ProfileFilePath(file);
    Loaded loaded = Load(path);
    if (key == nullptr) {
        // Deleting what is not there is a success, unless the file was not read whole: then the
        // section may lie in the part that was not seen, and the call fails.
        if (!loaded.doc.DeleteSection(Trim(section)))
            return loaded.writable ? TRUE : FALSE;
    } else if (value == nullptr) {
        if (!loaded.doc.DeleteKey(Trim(section), Trim(key)))
            return loaded.writable ? TRUE : FALSE;
    } else {
        loaded.doc.Set(Trim(section), Trim(key), value);
    }
    return Store(path, loaded) ? TRUE : FALSE;
}

// Lists the entries as key=value with each value as it is stored, quotes included, unlike
// GetPrivateProfileString. Lines that are not entries are left out, and a null or unknown section
// gives an empty list. The strings are copies, so the lock can go before the buffer is filled.
DWORD GetPrivateProfileSection(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::vector<std::string> entries;
    if (section != nullptr) {
        std::lock_guard lock(IniMutex());
        Document doc = Load(vl::platform::ProfileFilePath(file)).doc;
        if (const auto* found = doc.FindSection(section)) {
            for (const auto& line : found->lines) {
                if (line.isEntry)
                    entries.push_back(line.key + "=" + line.value);
            }
        }
    }
    return CopyList(entries, buffer, size);
}

// Takes no lock itself, since the function it calls locks the same mutex.
DWORD GetPrivateProfileSectionNames(LPSTR buffer, DWORD size, LPCSTR file)
{
    return GetPrivateProfileString(nullptr, nullptr, nullptr, buffer, size, file);
}

// Replaces a section as a whole. Null entries remove it, while an empty list leaves a bare header.
BOOL WritePrivateProfileSection(LPCSTR section, LPCSTR entries, LPCSTR file)
{
    if (section == nullptr || !ValidSection(section))
        return FALSE;
    std::vector<std::pair<std::string, std::string>> pairs;
    // Walks texts that each end in a zero, up to an empty one. In "a=1", "b=2" each step is 3 + 1
    // bytes, and the second lands on the closing zero. One bad entry fails the call before the
    // file is loaded.
    for (const char* p = entries; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) {
        std::string_view entry = p;
        size_t equals = entry.find('=');
        if (equals == std::string_view::npos || !ValidKey(entry.substr(0, equals)))
            return FALSE;
        pairs.emplace_back(Trim(entry.substr(0, equals)), entry.substr(equals + 1));
    }
    std::lock_guard lock(IniMutex());
    std::string path = vl::platform::ProfileFilePath(file);
    Loaded loaded = Load(path);
    // The old section goes first, so keys absent from the new list do not survive. Whether it
    // existed does not matter here.
    loaded.doc.DeleteSection(Trim(section));
    if (entries == nullptr)
        return Store(path, loaded) ? TRUE : FALSE;
    if (pairs.empty()) {
        // An empty list leaves the section with its header only.
        vl::platform::ini::Section empty;
        empty.name = std::string(Trim(section));
        loaded.doc.sections.push_back(std::move(empty));
    }
    for (const auto& [k, v] : pairs)
        loaded.doc.Set(Trim(section), k, v);
    return Store(path, loaded) ? TRUE : FALSE;
}

// This and the other calls without a file argument pass null as the file, which ProfileFilePath
// turns into WIN.INI.
UINT GetProfileInt(LPCSTR section, LPCSTR key, INT defaultValue)
{
    return GetPrivateProfileInt(section, key, defaultValue, nullptr);
}

DWORD GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size)
{
    return GetPrivateProfileString(section, key, defaultValue, buffer, size, nullptr);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value)
{
    return WritePrivateProfileString(section, key, value, nullptr);
}

DWORD GetProfileSection(LPCSTR section, LPSTR buffer, DWORD size)
{
    return GetPrivateProfileSection(section, buffer, size, nullptr);
}

// ---------------------------------------------------------------------------
// The application's settings

namespace vl::platform {

namespace {

// Reads one value of a section key; false when the key or value is missing.
bool QueryValue(const std::string& keyPath, LPCSTR entry, DWORD* type, std::string* data)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Asks twice: without a buffer for the size, then for the bytes. The final resize follows the
    // size that the second call reported, and the key is closed whether or not the queries worked.
    DWORD size = 0;
    bool ok = RegQueryValueEx(key, entry, nullptr, type, nullptr, &size) == ERROR_SUCCESS;
    if (ok) {
        data->assign(size, '\0');
        ok = RegQueryValueEx(key, entry, nullptr, type, reinterpret_cast<LPBYTE>(data->data()), &size) ==
             ERROR_SUCCESS;
        data->resize(size);
    }
    RegCloseKey(key);
    return ok;
}

// RegCreateKeyEx opens the key or makes it, so the first value of a new section needs no setup.
BOOL SetValue(const std::string& keyPath, LPCSTR entry, DWORD type, const BYTE* data, DWORD size)
{
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                       &key, nullptr) != ERROR_SUCCESS)
        return FALSE;
    LONG status = RegSetValueEx(key, entry, 0, type, data, size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? TRUE : FALSE;
}

// A four-byte REG_DWORD becomes unsigned decimal text, so all bits set reads "4294967295". Other
// data is taken as text; the string's own terminator bounds it even if the stored bytes have none.
std::string TextOf(DWORD type, const std::string& data)
{
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        return std::to_string(v);
    }
    return std::string(data.c_str()); // text up to its terminator
}

// The position of a digit is its value, for writing and reading alike. Only capitals are listed,
// so lower-case hex text is refused when read.
const char kHexDigits[] = "0123456789ABCDEF";

} // namespace

// Company "C" and application "A" give Software\C\A, and callers append the section as a further
// subkey. The empty answer goes with the INI store, where no key is used.
std::string AppProfile::AppKeyPath() const
{
    if (company_.empty())
        return std::string();
    return "Software\\" + company_ + "\\" + application_;
}

std::string AppProfile::IniFile() const
{
    return application_ + ".INI";
}

UINT AppProfile::GetProfileInt(LPCSTR section, LPCSTR entry, INT defaultValue) const
{
    if (section == nullptr || entry == nullptr)
        return static_cast<UINT>(defaultValue);
    if (company_.empty())
        return GetPrivateProfileInt(section, entry, defaultValue, IniFile().c_str());
    DWORD type = 0;
    std::string data;
    if (!QueryValue(AppKeyPath() + "\\" + section, entry, &type, &data))
        return static_cast<UINT>(defaultValue);
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        return v;
    }
    // Numbers stored as text follow the same rules as those in an INI file. Types other than these
    // and a four-byte REG_DWORD give the default.
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return ParseProfileInt(TextOf(type, data), defaultValue);
    return static_cast<UINT>(defaultValue);
}

std::string AppProfile::GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue) const
{
    std::string fallback = defaultValue == nullptr ? std::string() : std::string(defaultValue);
    if (section == nullptr || entry == nullptr)
        return fallback;
    if (company_.empty()) {
        // Reads the document directly instead of calling GetPrivateProfileString, so no buffer
        // size cuts the value and the default keeps its trailing blanks.
        std::lock_guard lock(IniMutex());
        Document doc = Load(ProfileFilePath(IniFile().c_str())).doc;
        const std::string* value = doc.Find(section, entry);
        return value == nullptr ? fallback : Unquote(*value);
    }
    DWORD type = 0;
    std::string data;
    if (!QueryValue(AppKeyPath() + "\\" + section, entry, &type, &data))
        return fallback;
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_DWORD)
        return fallback;
    return TextOf(type, data);
}

// The output is cleared first, so a failed call leaves it empty. The INI form is two hex digits
// per byte, and there an empty text counts as no value; the registry form must be REG_BINARY.
BOOL AppProfile::GetProfileBinary(LPCSTR section, LPCSTR entry, std::vector<BYTE>& data) const
{
    data.clear();
    if (section == nullptr || entry == nullptr)
        return FALSE;
    if (company_.empty()) {
        std::string text = GetProfileString(section, entry, "");
        if (text.empty() || text.size() % 2 != 0)
            return FALSE;
        for (size_t i = 0; i < text.size(); i += 2) {
            // strchr also finds the terminator when asked for a zero character, hence the extra
            // test for '\0' below.
            const char* hi = std::strchr(kHexDigits, text[i]);
            const char* lo = std::strchr(kHexDigits, text[i + 1]);
            if (hi == nullptr || lo == nullptr || *hi == '\0' || *lo == '\0') {
                data.clear();
                return FALSE;
            }
            // "3F" gives 3 * 16 + 15 = 63.
            data.push_back(static_cast<BYTE>((hi - kHexDigits) * 16 + (lo - kHexDigits)));
        }
        return TRUE;
    }
    DWORD type = 0;
    std::string bytes;
    if (!QueryValue(AppKeyPath() + "\\" + section, entry, &type, &bytes) || type != REG_BINARY)
        return FALSE;
    data.assign(bytes.begin(), bytes.end());
    return TRUE;
}

// The INI file gets signed decimal text and the registry the same 32 bits. Either way
// GetProfileInt gives the value back: -1 returns as 0xFFFFFFFF from both.
BOOL AppProfile::WriteProfileInt(LPCSTR section, LPCSTR entry, INT value)
{
    if (section == nullptr || entry == nullptr)
        return FALSE;
    if (company_.empty())
        return WritePrivateProfileString(section, entry, std::to_string(value).c_str(), IniFile().c_str());
    auto v = static_cast<DWORD>(value);
    return SetValue(AppKeyPath() + "\\" + section, entry, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
}

// A null entry deletes the whole section and a null value deletes one entry, as
// WritePrivateProfileString does for the INI store.
BOOL AppProfile::WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value)
{
    if (section == nullptr)
        return FALSE;
    if (company_.empty())
        return WritePrivateProfileString(section, entry, value, IniFile().c_str());
    std::string keyPath = AppKeyPath() + "\\" + section;
    if (entry == nullptr) {
        HKEY app = nullptr;
        // Opens without creating, so that a delete does not leave new empty keys behind.
        if (RegOpenKeyEx(HKEY_CURRENT_USER, AppKeyPath().c_str(), 0, KEY_ALL_ACCESS, &app) != ERROR_SUCCESS)
            return TRUE; // nothing stored, nothing to delete
        // Removes the section's key with its values and any subkeys. Finding none counts as
        // success, since the wanted state already holds.
        LONG status = RegDeleteTree(app, section);
        RegCloseKey(app);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    if (value == nullptr) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return TRUE;
        LONG status = RegDeleteValue(key, entry);
        RegCloseKey(key);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
    }
    // The size counts the terminator, as REG_SZ data should include it.
    return SetValue(keyPath, entry, REG_SZ, reinterpret_cast<const BYTE*>(value),
                    static_cast<DWORD>(std::strlen(value) + 1));
}

// Null data is accepted only with a size of 0.
BOOL AppProfile::WriteProfileBinary(LPCSTR section, LPCSTR entry, const BYTE* data, UINT size)
{
    if (section == nullptr || entry == nullptr || (data == nullptr && size > 0))
        return FALSE;
    if (company_.empty()) {
        std::string text;
        for (UINT i = 0; i < size; ++i) {
            // The high half of the byte comes first, in the order GetProfileBinary reads: 63
            // becomes "3F".
            text += kHexDigits[data[i] >> 4];
            text += kHexDigits[data[i] & 15];
        }
        return WritePrivateProfileString(section, entry, text.c_str(), IniFile().c_str());
    }
    return SetValue(AppKeyPath() + "\\" + section, entry, REG_BINARY, data, size);
}

} // namespace vl::platform
