#include "platform/win/Registry.h"

#include "platform/win/Folders.h"
#include "platform/win/IniText.h"
#include "platform/win/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The file: one section per key, named by the key's full path with the root's
// name first ("[HKEY_CURRENT_USER\Software\Lumivane\Velluna\Settings]"), one
// line per value in the order the values were set:
//
//   @=sz:the default value
//   WindowPos=sz:0 1 -1 -1 -1 -1 10 10 500 400
//   MonochromeUI=dword:0
//   Blob=hex:00ff10
//   Other=hex(7):610000
//
// Text escapes "\\", "\n", "\r", "\t" and "\xHH" carry every byte value; key
// names in section headers escape their special bytes as "%HH". Keys that
// hold neither values nor sub-keys get a section of their own so they are
// kept; the keys above them are implied by their paths.

namespace {

using vl::platform::ini::Trim;

constexpr size_t kMaxFileBytes = 64u << 20;
// Keys nest at most this deep below a root (which also bounds the recursion
// of writing and freeing the tree).
constexpr size_t kMaxDepth = 512;

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

std::string Fold(std::string_view text);

struct Key {
    std::string name;
    std::map<std::string, std::unique_ptr<Key>> children; // by folded name: name order
    std::vector<Value> values;                           // in the order first set
    std::map<std::string, size_t> valueIndex;            // folded name -> position in values

    Value* FindValue(std::string_view valueName)
    {
        auto it = valueIndex.find(Fold(valueName));
        return it == valueIndex.end() ? nullptr : &values[it->second];
    }

    void AddValue(Value value)
    {
        valueIndex[Fold(value.name)] = values.size();
        values.push_back(std::move(value));
    }

    bool RemoveValue(std::string_view valueName)
    {
        auto it = valueIndex.find(Fold(valueName));
        if (it == valueIndex.end())
            return false;
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(it->second));
        valueIndex.clear();
        for (size_t i = 0; i < values.size(); ++i)
            valueIndex[Fold(values[i].name)] = i;
        return true;
    }

    void Clear()
    {
        children.clear();
        values.clear();
        valueIndex.clear();
    }
};

std::string Fold(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The roots in the order they are written. Roots of other names read from a
// file are kept (and written back) but cannot be reached through the calls.
constexpr const char* kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

struct Tree {
    std::vector<std::unique_ptr<Key>> roots;

    Tree()
    {
        for (const char* name : kRootNames) {
            roots.push_back(std::make_unique<Key>());
            roots.back()->name = name;
        }
    }

    Key* Root(std::string_view name, bool create)
    {
        for (auto& root : roots) {
            if (vl::platform::ini::EqualsNoCase(root->name, name))
                return root.get();
        }
        if (!create)
            return nullptr;
        roots.push_back(std::make_unique<Key>());
        roots.back()->name = std::string(name);
        return roots.back().get();
    }
};

// ---------------------------------------------------------------------------
// Text escapes

const char kHex[] = "0123456789abcdef";

void AppendHexByte(std::string& out, unsigned char byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Escapes a value name or a text value so that the INI reader gives it back
// unchanged: no line breaks, no blanks at the ends, and for names no '=' and
// no first character that would start a comment or a section.
std::string EscapeText(std::string_view text, bool isName)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool atEnd = i == 0 || i + 1 == text.size();
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t' && !atEnd) {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f || (atEnd && (c == ' ' || c == '\t')) ||
                   (isName && (c == '=' || (i == 0 && (c == ';' || c == '[' || c == '@'))))) {
            out += "\\x";
            AppendHexByte(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string UnescapeText(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char next = text[i + 1];
        if (next == '\\') {
            out += '\\';
            ++i;
        } else if (next == 'n') {
            out += '\n';
            ++i;
        } else if (next == 'r') {
            out += '\r';
            ++i;
        } else if (next == 't') {
            out += '\t';
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            out += c; // an unknown escape stands for itself
        }
    }
    return out;
}

std::string EscapeKeyName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool atEnd = i == 0 || i + 1 == name.size();
        if (c < 0x20 || c == 0x7f || c == '%' || c == '[' || c == ']' || c == ';' || c == '=' || c == '\\' ||
            (atEnd && (c == ' ' || c == '\t'))) {
            static const char upper[] = "0123456789ABCDEF";
            out += '%';
            out += upper[c >> 4];
            out += upper[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string UnescapeKeyName(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string EncodeValue(const Value& value)
{
    if (value.type == REG_SZ && !value.data.empty() && value.data.back() == '\0')
        return "sz:" + EscapeText(std::string_view(value.data).substr(0, value.data.size() - 1), false);
    if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(i)]);
        return "dword:" + std::to_string(v);
    }
    std::string out = value.type == REG_BINARY ? "hex:" : "hex(" + std::to_string(value.type) + "):";
    for (char c : value.data)
        AppendHexByte(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<std::string> DecodeHex(std::string_view text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexDigit(text[i]);
        int lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::optional<DWORD> DecodeDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xffffffffull)
        return std::nullopt;
    return static_cast<DWORD>(v);
}

std::optional<Value> DecodeValue(std::string_view encoded)
{
    Value value;
    if (encoded.starts_with("sz:")) {
        value.type = REG_SZ;
        value.data = UnescapeText(encoded.substr(3));
        value.data += '\0';
        return value;
    }
    if (encoded.starts_with("dword:")) {
        auto v = DecodeDecimal(encoded.substr(6));
        if (!v)
            return std::nullopt;
        value.type = REG_DWORD;
        for (int i = 0; i < 4; ++i)
            value.data += static_cast<char>((*v >> (8 * i)) & 0xff);
        return value;
    }
    std::string_view bytes;
    if (encoded.starts_with("hex:")) {
        value.type = REG_BINARY;
        bytes = encoded.substr(4);
    } else if (encoded.starts_with("hex(")) {
        size_t close = encoded.find("):");
        if (close == std::string_view::npos)
            return std::nullopt;
        auto type = DecodeDecimal(encoded.substr(4, close - 4));
        if (!type)
            return std::nullopt;
        value.type = *type;
        bytes = encoded.substr(close + 2);
    } else {
        return std::nullopt;
    }
    auto data = DecodeHex(bytes);
    if (!data)
        return std::nullopt;
    value.data = std::move(*data);
    return value;
}

// ---------------------------------------------------------------------------
// Reading and writing the whole tree

std::vector<std::string> SplitPath(std::string_view path)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string_view::npos)
            next = path.size();
        if (next > pos)
            parts.emplace_back(path.substr(pos, next - pos));
        pos = next + 1;
    }
    return parts;
}

Key* Child(Key& parent, std::string_view name, bool create)
{
    std::string folded = Fold(name);
    auto it = parent.children.find(folded);
    if (it != parent.children.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto key = std::make_unique<Key>();
    key->name = std::string(name);
    Key* raw = key.get();
    parent.children.emplace(std::move(folded), std::move(key));
    return raw;
}

Tree ParseTree(std::string_view text, bool* damaged)
{
    Tree tree;
    bool bad = false;
    vl::platform::ini::Document doc = vl::platform::ini::Document::Parse(text);
    for (const auto& section : doc.sections) {
        Key* key = nullptr;
        if (section.hasHeader) {
            // Blanks around a name are not part of it (names that have them
            // are written with escapes); blank names are skipped like empty ones.
            std::vector<std::string> parts;
            for (const std::string& raw : SplitPath(section.name)) {
                std::string_view trimmed = Trim(raw);
                if (!trimmed.empty())
                    parts.push_back(parts.empty() ? std::string(trimmed) : UnescapeKeyName(trimmed));
            }
            bool usable = !parts.empty() && parts.size() - 1 <= kMaxDepth;
            for (size_t i = 1; usable && i < parts.size(); ++i)
                usable = parts[i].size() <= VL_REG_MAX_KEY_NAME;
            if (usable) {
                key = tree.Root(parts[0], true);
                for (size_t i = 1; i < parts.size(); ++i)
                    key = Child(*key, parts[i], true);
            }
        }
        for (const auto& line : section.lines) {
            if (!line.isEntry) {
                std::string_view trimmed = Trim(line.raw);
                if (!trimmed.empty() && trimmed.front() != ';')
                    bad = true;
                continue;
            }
            if (key == nullptr) {
                bad = true;
                continue;
            }
            std::string name = line.key == "@" ? std::string() : UnescapeText(line.key);
            std::optional<Value> value = DecodeValue(line.value);
            if (!value || name.size() > VL_REG_MAX_VALUE_NAME) {
                bad = true;
                continue;
            }
            if (key->FindValue(name) != nullptr) {
                bad = true; // the first of two equal names holds; the other is left in the copy
                continue;
            }
            value->name = std::move(name);
            key->AddValue(std::move(*value));
        }
        if (section.hasHeader && key == nullptr)
            bad = true;
    }
    if (damaged != nullptr)
        *damaged = bad;
    return tree;
}

void WriteKey(std::string& out, const Key& key, const std::string& path, bool isRoot)
{
    if (!key.values.empty() || (key.children.empty() && !isRoot)) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& value : key.values) {
            out += value.name.empty() ? std::string("@") : EscapeText(value.name, true);
            out += '=';
            out += EncodeValue(value);
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [folded, child] : key.children)
        WriteKey(out, *child, path + "\\" + EscapeKeyName(child->name), false);
}

std::string FormatTree(const Tree& tree)
{
    std::string out = "; Velluna registry. One section per key; values are name=type:data with the\n"
                      "; types sz (text), dword (decimal), hex (bytes) and hex(N) (bytes of type N).\n\n";
    for (const auto& root : tree.roots)
        WriteKey(out, *root, root->name, true);
    return out;
}

// ---------------------------------------------------------------------------
// The live registry

struct OpenKey {
    Key* rootKey = nullptr;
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
        bool truncated = false;
        std::optional<std::string> text = vl::platform::ReadTextFile(path_, kMaxFileBytes, &truncated);
        if (!text)
            return;
        bool damaged = false;
        tree_ = ParseTree(*text, &damaged);
        if (damaged || truncated) {
            // Keep the file as it was, so nothing the reader skipped is lost
            // when the registry is next written.
            vl::platform::KeepCopyOf(path_, path_ + ".bad");
        }
    }

    void Unload()
    {
        handles_.clear();
        tree_ = Tree();
        loaded_ = false;
    }

    bool Save() { return vl::platform::WriteFileAtomically(path_, FormatTree(tree_)); }

    // Resolves a handle to its key; `status` tells why when there is none.
    Key* Resolve(HKEY handle, REGSAM needed, LONG* status, OpenKey* info = nullptr)
    {
        EnsureLoaded();
        OpenKey open;
        auto value = reinterpret_cast<uintptr_t>(handle);
        if (value >= 0x80000000u && value <= 0x80000003u) {
            open.rootKey = tree_.roots[value - 0x80000000u].get();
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
        Key* key = open.rootKey;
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

    HKEY NewHandle(OpenKey open)
    {
        uintptr_t value = nextHandle_;
        nextHandle_ += 4;
        handles_.emplace(value, std::move(open));
        return reinterpret_cast<HKEY>(value);
    }

    bool CloseHandle(HKEY handle) { return handles_.erase(reinterpret_cast<uintptr_t>(handle)) != 0; }

private:
    bool loaded_ = false;
    std::string path_;
    Tree tree_;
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

LONG OpenOrCreate(HKEY key, LPCSTR subKey, REGSAM access, bool create, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    OpenKey open;
    Key* node = store.Resolve(key, 0, &status, &open);
    if (node == nullptr)
        return status;
    if (open.path.size() + parts.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    bool created = false;
    for (const std::string& part : parts) {
        Key* child = Child(*node, part, false);
        if (child == nullptr) {
            if (!create)
                return ERROR_FILE_NOT_FOUND;
            child = Child(*node, part, true);
            created = true;
        }
        node = child;
        open.path.push_back(Fold(part));
    }
    if (created && !store.Save())
        status = ERROR_CANTWRITE;
    open.access = access;
    *result = store.NewHandle(std::move(open));
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return status;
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
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    store.Resolve(key, 0, &status);
    return status; // every change is already on disk
}

LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_QUERY_VALUE, &status);
    if (node == nullptr)
        return status;
    const Value* value = node->FindValue(name == nullptr ? "" : name);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (type != nullptr)
        *type = value->type;
    auto needed = static_cast<DWORD>(value->data.size());
    if (data == nullptr) {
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
        std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

namespace {

LONG SetValue(Key& node, std::string_view name, DWORD type, const BYTE* data, DWORD size)
{
    if (name.size() > VL_REG_MAX_VALUE_NAME || (data == nullptr && size > 0))
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != '\0'))
        bytes += '\0'; // text values always end in their terminator
    Value* value = node.FindValue(name);
    if (value != nullptr && value->type == type && value->data == bytes)
        return ERROR_SUCCESS; // unchanged: the programs register the same values at every start
    if (value == nullptr) {
        node.AddValue(Value{std::string(name), type, std::move(bytes)});
    } else {
        value->type = type;
        value->data = std::move(bytes);
    }
    return TheStore().Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

} // namespace

LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_SET_VALUE, &status);
    if (node == nullptr)
        return status;
    return SetValue(*node, name == nullptr ? "" : name, type, data, size);
}

LONG RegDeleteValue(HKEY key, LPCSTR name)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_SET_VALUE, &status);
    if (node == nullptr)
        return status;
    if (!node->RemoveValue(name == nullptr ? "" : name))
        return ERROR_FILE_NOT_FOUND;
    return store.Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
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
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_QUERY_VALUE, &status);
    if (node == nullptr)
        return status;
    node = Descend(node, parts);
    if (node == nullptr)
        return ERROR_FILE_NOT_FOUND;
    std::string text(1, '\0');
    if (const Value* def = node->FindValue("")) {
        if (def->type != REG_SZ && def->type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        text = def->data;
    }
    auto needed = static_cast<LONG>(text.size());
    if (value == nullptr) {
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
    std::memcpy(value, text.data(), text.size());
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValue(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    if (type != REG_SZ || data == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts))
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    OpenKey open;
    Key* node = store.Resolve(key, 0, &status, &open);
    if (node == nullptr)
        return status;
    if (open.path.size() + parts.size() > kMaxDepth)
        return ERROR_INVALID_PARAMETER;
    for (const std::string& part : parts)
        node = Child(*node, part, true);
    return SetValue(*node, "", REG_SZ, reinterpret_cast<const BYTE*>(data),
                    static_cast<DWORD>(std::strlen(data) + 1));
}

namespace {

LONG DeleteKey(HKEY key, LPCSTR subKey, bool wholeTree)
{
    std::vector<std::string> parts;
    if (!ParseSubKey(subKey, &parts))
        return ERROR_INVALID_PARAMETER;
    if (parts.empty() && !wholeTree)
        return ERROR_INVALID_PARAMETER;
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, 0, &status);
    if (node == nullptr)
        return status;
    if (parts.empty()) {
        // The tree under the key itself: its sub-keys and values go, the key stays.
        node->Clear();
        return store.Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
    }
    Key* parent = Descend(node, std::vector<std::string>(parts.begin(), parts.end() - 1));
    if (parent == nullptr)
        return ERROR_FILE_NOT_FOUND;
    auto it = parent->children.find(Fold(parts.back()));
    if (it == parent->children.end())
        return ERROR_FILE_NOT_FOUND;
    if (!wholeTree && !it->second->children.empty())
        return ERROR_ACCESS_DENIED;
    parent->children.erase(it);
    return store.Save() ? ERROR_SUCCESS : ERROR_CANTWRITE;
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
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_ENUMERATE_SUB_KEYS, &status);
    if (node == nullptr)
        return status;
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS;
    auto it = node->children.begin();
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
}

LONG RegEnumKey(HKEY key, DWORD index, LPSTR name, DWORD size)
{
    DWORD nameSize = size;
    return RegEnumKeyEx(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_QUERY_VALUE, &status);
    if (node == nullptr)
        return status;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = node->values[index];
    LONG result = CopyName(value.name, name, nameSize);
    if (result != ERROR_SUCCESS)
        return result;
    if (type != nullptr)
        *type = value.type;
    auto needed = static_cast<DWORD>(value.data.size());
    if (data != nullptr) {
        if (dataSize == nullptr)
            return ERROR_INVALID_PARAMETER;
        if (*dataSize < needed) {
            *dataSize = needed;
            return ERROR_MORE_DATA;
        }
        if (needed > 0)
            std::memcpy(data, value.data.data(), needed);
    }
    if (dataSize != nullptr)
        *dataSize = needed;
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKey(HKEY key, LPSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                     LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                     LPDWORD securityDescriptorSize, FILETIME* lastWrite)
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    LONG status;
    Key* node = store.Resolve(key, KEY_QUERY_VALUE, &status);
    if (node == nullptr)
        return status;
    DWORD longestKey = 0;
    for (const auto& [folded, child] : node->children)
        longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
    DWORD longestName = 0;
    DWORD longestData = 0;
    for (const Value& value : node->values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0)
        keyClass[0] = '\0';
    if (classSize != nullptr)
        *classSize = 0;
    if (subKeys != nullptr)
        *subKeys = static_cast<DWORD>(node->children.size());
    if (maxSubKeyLength != nullptr)
        *maxSubKeyLength = longestKey;
    if (maxClassLength != nullptr)
        *maxClassLength = 0;
    if (values != nullptr)
        *values = static_cast<DWORD>(node->values.size());
    if (maxValueNameLength != nullptr)
        *maxValueNameLength = longestName;
    if (maxValueLength != nullptr)
        *maxValueLength = longestData;
    if (securityDescriptorSize != nullptr)
        *securityDescriptorSize = 0;
    if (lastWrite != nullptr)
        *lastWrite = FILETIME{0, 0};
    return ERROR_SUCCESS;
}

namespace vl::platform {

void UnloadRegistry()
{
    Store& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.Unload();
}

std::string ReformatRegistryText(std::string_view text, bool* damaged)
{
    return FormatTree(ParseTree(text, damaged));
}

} // namespace vl::platform
