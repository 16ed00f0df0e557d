#include "platform/win/Registry.h"

#include "platform/win/AtomicFile.h"
#include "platform/win/Folders.h"
#include "platform/win/RegistryFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using vl::platform::registry::ApplyChange;
using vl::platform::registry::Change;
using vl::platform::registry::Child;
using vl::platform::registry::Fold;
using vl::platform::registry::FormatTree;
using vl::platform::registry::Key;
using vl::platform::registry::kMaxDepth;
using vl::platform::registry::ParseTree;
using vl::platform::registry::SplitPath;
using vl::platform::registry::Tree;
using vl::platform::registry::Value;

constexpr size_t kMaxFileBytes = 64u << 20;

struct OpenKey {
    size_t root = 0;               // index into Tree::roots
    std::vector<std::string> path; // folded names below the root
    REGSAM access = 0;
};

class Store {
public:
    std::mutex mutex;

    void EnsureLoaded()
    {
        if (loaded_)
            return;
        loaded_ = true;
        path_ = vl::platform::ConfigFolder() + "registry.ini";
        vl::platform::RemoveStrayTemporaries(path_);
        tree_ = ReadFile();
    }

    void Unload()
    {
        handles_.clear();
        journal_.clear();
        tree_ = Tree();
        loaded_ = false;
        owed_ = false;
    }

    // Makes a change on the live tree and writes the registry; false when it
    // could not be written (the change is still made in memory, and kept for
    // the next write). While writes are held back the change waits for the
    // write that ends them; a file that may not be written over fails the
    // change at once, as a write would.
    bool Commit(Change change)
    {
        ApplyChange(tree_, change);
        journal_.push_back(std::move(change));
        if (heldBack_ > 0) {
            owed_ = true;
            return writable_;
        }
        return Save();
    }

    void HoldBackWrites() { ++heldBack_; }

    // Ends one hold; the last writes what the holds kept back.
    bool ReleaseWrites()
    {
        if (heldBack_ > 0)
            --heldBack_;
        return heldBack_ > 0 ? true : WriteOwed();
    }

    // Writes the changes held back, if any.
    bool WriteOwed()
    {
        if (!owed_ || !loaded_)
            return true;
        owed_ = false;
        return Save();
    }

    // Resolves a handle to its key; `status` tells why when there is none.
    Key* Resolve(HKEY handle, REGSAM needed, LONG* status, OpenKey* info = nullptr)
    {
        EnsureLoaded();
        OpenKey open;
        auto value = reinterpret_cast<uintptr_t>(handle);
        if (value >= 0x80000000u && value <= 0x80000003u) {
            open.root = value - 0x80000000u;
            open.access = KEY_ALL_ACCESS;
        } else {
            auto it = handles_.find(value);
            if (it == handles_.end()) {
                *status = ERROR_INVALID_HANDLE;
                return nullptr;
            }
            open = it->second;
        }
        if ((open.access & needed) != needed) {
            *status = ERROR_ACCESS_DENIED;
            return nullptr;
        }
        Key* key = tree_.roots[open.root].get();
        for (const std::string& part : open.path) {
            auto child = key->children.find(part);
            if (child == key->children.end()) {
                *status = ERROR_KEY_DELETED;
                return nullptr;
            }
            key = child->second.get();
        }
        if (info != nullptr)
            *info = std::move(open);
        *status = ERROR_SUCCESS;
        return key;
    }

    // The names of an open key's path as the keys spell them, followed by
    // `more`: the path a change records.
    std::vector<std::string> SpelledPath(const OpenKey& open, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> names;
        Key* key = tree_.roots[open.root].get();
        for (const std::string& part : open.path) {
            key = key->children.at(part).get();
            names.push_back(key->name);
        }
        names.insert(names.end(), more.begin(), more.end());
        return names;
    }

    HKEY NewHandle(OpenKey open)
    {
        uintptr_t value = nextHandle_;
        nextHandle_ += 4;
        handles_.emplace(value, std::move(open));
        return reinterpret_cast<HKEY>(value);
    }

    bool CloseHandle(HKEY handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

private:
    // Reads registry.ini as it is now. Only a missing file starts empty: a
    // file that cannot be read, or read whole, is left as it is and never
    // written over; a damaged one is kept in a backup before it is.
    Tree ReadFile()
    {
        vl::platform::TextFile file = vl::platform::ReadTextFile(path_, kMaxFileBytes);
        stamp_ = file.stamp;
        writable_ = file.status == vl::platform::ReadStatus::Read || file.status == vl::platform::ReadStatus::Missing;
        if (!writable_)
            vl::platform::ReportSettingsFileOnce(path_, vl::platform::UnwritableReason(file, kMaxFileBytes));
        if (file.status == vl::platform::ReadStatus::Missing || file.status == vl::platform::ReadStatus::Failed)
            return Tree();
        bool damaged = false;
        Tree tree = ParseTree(file.text, &damaged);
        if (damaged && writable_) {
            const std::string backup = vl::platform::KeepBackupOf(path_);
            if (backup.empty()) {
                // What the reader skipped would be lost by the next write.
                writable_ = false;
                vl::platform::ReportSettingsFileOnce(
                    path_, "has lines that cannot be read and no backup of it can be made: "
                           "it is kept as it is, and changes to it are not saved");
            } else if (vl::platform::IsLink(path_)) {
                // A link to a file that is no settings file (a copy of some
                // other file, linked by mistake): that file is never written
                // through the link; the settings take the link's place.
                replaceLink_ = true;
                vl::platform::ReportSettingsFileOnce(
                    path_, "is a link to a file that is not a settings file: its contents are kept in " + backup +
                               ", the file it names is left alone, and the settings are written in place of the link");
            }
        }
        return tree;
    }

    // Writes the tree. When another program changed the file since it was
    // read, its contents are read again and the changes not yet on disk are
    // made on them, so that the other program's keys are kept.
    bool Save()
    {
        if (vl::platform::StampOf(path_) != stamp_) {
            Tree fresh = ReadFile();
            for (const Change& change : journal_)
                ApplyChange(fresh, change);
            tree_ = std::move(fresh);
        }
        if (!writable_)
            return false;
        vl::platform::FileStamp written;
        if (!vl::platform::WriteFileAtomically(path_, FormatTree(tree_), &written, !replaceLink_)) {
            // Said once, as a file that cannot be read is.
            vl::platform::ReportSettingsFileOnce(path_, vl::platform::UnsavedReason(errno));
            return false;
        }
        replaceLink_ = false;
        stamp_ = written;
        journal_.clear();
        return true;
    }

    bool loaded_ = false;
    bool writable_ = true;
    bool replaceLink_ = false; // the file is a link to a damaged file: replace the link
    int heldBack_ = 0;  // DeferredRegistryWrites alive
    bool owed_ = false; // changes made while held back and not yet written
    std::string path_;
    Tree tree_;
    vl::platform::FileStamp stamp_;
    std::vector<Change> journal_;
    std::map<uintptr_t, OpenKey> handles_;
    uintptr_t nextHandle_ = 0x1000;
};

Store& TheStore()
{
    static Store store;
    return store;
}

// Splits a sub-key path, checking the length of each name.
bool ParseSubKey(LPCSTR subKey, std::vector<std::string>* parts)
{
    parts->clear();
    if (subKey == nullptr)
        return true;
    *parts = SplitPath(subKey);
    for (const std::string& part : *parts) {
        if (part.size() > VL_REG_MAX_KEY_NAME)
            return false;
    }
    return true;
}

// The start every call on an open key shares: the store locked, the handle
// resolved with the access the call needs, then `body(key, open)` run on the
// key it names. Answers why when the handle names no usable key.
template <typename Body>
LONG WithKey(HKEY handle, REGSAM needed, Body&& body)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    OpenKey open;
    Key* node = store.Resolve(handle, needed, &status, &open);
    if (node == nullptr)
        return status;
    return body(*node, open);
}

// The same for calls that name a sub-key: the sub-key's path is checked
// before anything else, and `body(key, open, parts)` gets its names.
template <typename Body>
LONG WithKey(HKEY handle, LPCSTR subKey, REGSAM needed, Body&& body)
{
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts))
        return ERROR_INVALID_PARAMETER;
    return WithKey(handle, needed, [&](Key& node, OpenKey& open) { return body(node, open, parts); });
}

LONG OpenOrCreate(HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    return WithKey(key, subKey, 0, [&](Key& start, OpenKey& open, const auto& parts) -> LONG {
        if (open.path.size() + parts.size() > kMaxDepth)
            return ERROR_INVALID_PARAMETER;
        Key* node = &start;
        bool created = false;
        for (const std::string& part : parts) {
            node = node != nullptr ? Child(*node, part, false) : nullptr;
            if (node == nullptr && !create)
                return ERROR_FILE_NOT_FOUND;
            created = created || node == nullptr;
        }
        LONG status = ERROR_SUCCESS;
        if (created) {
            Change change{Change::Kind::CreateKey, open.root, TheStore().SpelledPath(open, parts), {}};
            if (!TheStore().Commit(std::move(change)))
                status = ERROR_CANTWRITE;
        }
        for (const std::string& part : parts)
            open.path.push_back(Fold(part));
        open.access = access;
        *result = TheStore().NewHandle(std::move(open));
        if (disposition != nullptr)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return status;
    });
}

LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size)
{
    if (buffer == nullptr || size == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (*size < name.size() + 1)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Answers a value's bytes as the query calls do: without a buffer only the
// size needed; a buffer too small gets ERROR_MORE_DATA and the size needed.
template <typename Size>
LONG CopyData(const std::string& bytes, void* buffer, Size* size)
{
    auto needed = static_cast<Size>(bytes.size());
    if (buffer == nullptr) {
        if (size != nullptr)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (size == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed > 0)
        std::memcpy(buffer, bytes.data(), bytes.size());
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    return OpenOrCreate(key, subKey, access, false, result, nullptr);
}

LONG RegOpenKey(HKEY key, LPCSTR subKey, PHKEY result)
{
    return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, false, result, nullptr);
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, void*, PHKEY result,
                    LPDWORD disposition)
{
    return OpenOrCreate(key, subKey, access, true, result, disposition);
}

LONG RegCreateKey(HKEY key, LPCSTR subKey, PHKEY result)
{
    return OpenOrCreate(key, subKey, KEY_ALL_ACCESS, true, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    auto value = reinterpret_cast<uintptr_t>(key);
    if (value >= 0x80000000u && value <= 0x80000003u)
        return ERROR_SUCCESS;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    return store.CloseHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegFlushKey(HKEY key)
{
    // Changes are on disk unless writes are held back: those are written now.
    return WithKey(key, 0, [](Key&, OpenKey&) -> LONG {
        return TheStore().WriteOwed() ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    return WithKey(key, KEY_QUERY_VALUE, [&](Key& node, OpenKey&) -> LONG {
        const Value* value = node.FindValue(name == nullptr ? "" : name);
        if (value == nullptr)
            return ERROR_FILE_NOT_FOUND;
        if (type != nullptr)
            *type = value->type;
        return CopyData(value->data, data, size);
    });
}

namespace {

// Sets a value of the key `node` (null when the key is still to be made)
// that `open` and `parts` name.
LONG SetValue(Key* node, const OpenKey& open, const std::vector<std::string>& parts, std::string_view name,
              DWORD type, const BYTE* data, DWORD size)
{
    if (name.size() > VL_REG_MAX_VALUE_NAME || (data == nullptr && size > 0))
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != '\0'))
        bytes += '\0'; // text values always end in their terminator
    const Value* value = node != nullptr ? node->FindValue(name) : nullptr;
    if (value != nullptr && value->type == type && value->data == bytes)
        return ERROR_SUCCESS; // unchanged: the programs register the same values at every start
    Change change{Change::Kind::SetValue, open.root, TheStore().SpelledPath(open, parts),
                  Value{std::string(name), type, std::move(bytes)}};
    return TheStore().Commit(std::move(change)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

} // namespace

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    return WithKey(key, KEY_SET_VALUE, [&](Key& node, OpenKey& open) {
        return SetValue(&node, open, {}, name == nullptr ? "" : name, type, data, size);
    });
}

LONG RegDeleteValue(HKEY key, LPCSTR name)
{
    return WithKey(key, KEY_SET_VALUE, [&](Key& node, OpenKey& open) -> LONG {
        std::string_view valueName = name == nullptr ? "" : name;
        if (node.FindValue(valueName) == nullptr)
            return ERROR_FILE_NOT_FOUND;
        Change change{Change::Kind::DeleteValue, open.root, TheStore().SpelledPath(open), Value{}};
        change.value.name = std::string(valueName);
        return TheStore().Commit(std::move(change)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

namespace {

// Walks from a key to one of its sub-keys without creating anything.
Key* Descend(Key* node, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        if (node == nullptr)
            break;
        node = Child(*node, part, false);
    }
    return node;
}

} // namespace

LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, PLONG size)
{
    return WithKey(key, subKey, KEY_QUERY_VALUE, [&](Key& start, OpenKey&, const auto& parts) -> LONG {
        Key* node = Descend(&start, parts);
        if (node == nullptr)
            return ERROR_FILE_NOT_FOUND;
        std::string text(1, '\0');
        if (const Value* def = node->FindValue("")) {
            if (def->type != REG_SZ && def->type != REG_EXPAND_SZ)
                return ERROR_INVALID_DATA;
            text = def->data;
        }
        return CopyData(text, value, size);
    });
}

LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    if (type != REG_SZ || data == nullptr)
        return ERROR_INVALID_PARAMETER;
    return WithKey(key, subKey, 0, [&](Key& start, OpenKey& open, const auto& parts) -> LONG {
        if (open.path.size() + parts.size() > kMaxDepth)
            return ERROR_INVALID_PARAMETER;
        return SetValue(Descend(&start, parts), open, parts, "", REG_SZ, reinterpret_cast<const BYTE*>(data),
                        static_cast<DWORD>(std::strlen(data) + 1));
    });
}

namespace {

LONG DeleteKey(HKEY key, LPCSTR subKey, bool wholeTree)
{
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts) || (parts.empty() && !wholeTree))
        return ERROR_INVALID_PARAMETER;
    return WithKey(key, 0, [&](Key& node, OpenKey& open) -> LONG {
        Change change{Change::Kind::ClearKey, open.root, TheStore().SpelledPath(open, parts), {}};
        if (parts.empty()) {
            // The tree under the key itself: its sub-keys and values go, the key stays.
            return TheStore().Commit(std::move(change)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
        }
        Key* parent = Descend(&node, std::vector<std::string>(parts.begin(), parts.end() - 1));
        if (parent == nullptr)
            return ERROR_FILE_NOT_FOUND;
        auto it = parent->children.find(Fold(parts.back()));
        if (it == parent->children.end())
            return ERROR_FILE_NOT_FOUND;
        if (!wholeTree && !it->second->children.empty())
            return ERROR_ACCESS_DENIED;
        change.kind = Change::Kind::DeleteKey;
        return TheStore().Commit(std::move(change)) ? ERROR_SUCCESS : ERROR_CANTWRITE;
    });
}

} // namespace

LONG RegDeleteKey(HKEY key, LPCSTR subKey)
{
    return DeleteKey(key, subKey, false);
}

LONG RegDeleteTree(HKEY key, LPCSTR subKey)
{
    return DeleteKey(key, subKey, true);
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                  FILETIME* lastWrite)
{
    return WithKey(key, KEY_ENUMERATE_SUB_KEYS, [&](Key& node, OpenKey&) -> LONG {
        if (index >= node.children.size())
            return ERROR_NO_MORE_ITEMS;
        auto it = node.children.begin();
        std::advance(it, index);
        LONG result = CopyName(it->second->name, name, nameSize);
        if (result != ERROR_SUCCESS)
            return result;
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
            keyClass[0] = '\0';
        if (classSize != nullptr)
            *classSize = 0;
        if (lastWrite != nullptr)
            *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size)
{
    DWORD nameSize = size;
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize)
{
    return WithKey(key, KEY_QUERY_VALUE, [&](Key& node, OpenKey&) -> LONG {
        if (index >= node.values.size())
            return ERROR_NO_MORE_ITEMS;
        const Value& value = node.values[index];
        LONG result = CopyName(value.name, name, nameSize);
        if (result != ERROR_SUCCESS)
            return result;
        if (type != nullptr)
            *type = value.type;
        return CopyData(value.data, data, dataSize);
    });
}

LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                     LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                     LPDWORD securityDescriptorSize, FILETIME* lastWrite)
{
    return WithKey(key, KEY_QUERY_VALUE, [&](Key& node, OpenKey&) -> LONG {
        DWORD longestKey = 0;
        for (const auto& [folded, child] : node.children)
            longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
        DWORD longestName = 0;
        DWORD longestData = 0;
        for (const Value& value : node.values) {
            longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
            longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
        }
        if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
            keyClass[0] = '\0';
        if (classSize != nullptr)
            *classSize = 0;
        if (subKeys != nullptr)
            *subKeys = static_cast<DWORD>(node.children.size());
        if (maxSubKeyLength != nullptr)
            *maxSubKeyLength = longestKey;
        if (maxClassLength != nullptr)
            *maxClassLength = 0;
        if (values != nullptr)
            *values = static_cast<DWORD>(node.values.size());
        if (maxValueNameLength != nullptr)
            *maxValueNameLength = longestName;
        if (maxValueLength != nullptr)
            *maxValueLength = longestData;
        if (securityDescriptorSize != nullptr)
            *securityDescriptorSize = 0;
        if (lastWrite != nullptr)
            *lastWrite = FILETIME{0, 0};
        return ERROR_SUCCESS;
    });
}

namespace vl::platform {

void UnloadRegistry()
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.Unload();
}

DeferredRegistryWrites::DeferredRegistryWrites()
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.HoldBackWrites();
}

DeferredRegistryWrites::~DeferredRegistryWrites()
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.ReleaseWrites();
}

} // namespace vl::platform
