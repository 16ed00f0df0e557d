#include "acquire/PluginList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>

#include "acquire/PluginHost.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/DataFileModules.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"

namespace {

std::vector<std::string> g_pluginFiles;
PluginModule* g_head = nullptr;
int16_t g_nextCommandId = kPluginFirstCommandId;
int g_firstCommandId = kPluginFirstCommandId;
int g_lowestCommandId = kPluginFirstCommandId;

bool IsPluginFileName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot < 4)
        return false;
    return name[dot + 1] == '8' && std::tolower(static_cast<unsigned char>(name[dot + 2])) == 'b';
}

int KindOf(uint32_t code)
{
    if (code == PluginCode("8BAM"))
        return kPluginKindAcquire;
    if (code == PluginCode("8BEM"))
        return kPluginKindExport;
    if (code == PluginCode("8BFM"))
        return kPluginKindFilter;
    return kPluginKindOther;
}

// A length byte and that many bytes of text, inside `size` bytes.
bool PascalText(const uint8_t* data, size_t size, std::string* text)
{
    if (size < 1 || size_t{data[0]} > size - 1)
        return false;
    text->assign(reinterpret_cast<const char*>(data + 1), data[0]);
    return true;
}

// Module code runs inside the program, so it is taken only from files no
// one else can change: owned by the user or by the system (root) and
// writable neither by their group nor by others.
bool OnlyOwnerWrites(const struct stat& st)
{
    const bool owner = st.st_uid == ::geteuid() || st.st_uid == 0;
    return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The same for a folder: no one else can put a module into it or replace
// one of its modules.
bool TrustedFolder(const std::string& folder)
{
    struct stat st{};
    return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && OnlyOwnerWrites(st);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int OpenTrustedPluginFile(const std::string& path)
{
    // A name relative to nothing would be found in whatever folder the
    // program happens to work in.
    if (path.empty() || path[0] != '/')
        return -1;
    // Opening does not wait: a pipe put in a module's place is refused
    // below instead of holding the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // The checks are made on the file that was opened, wherever its name
    // leads (a link, ".."), and on the folder it really lives in as well as
    // the one it was named in.
    struct stat st{};
    char real[4096];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), real, sizeof real - 1);
    bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && OnlyOwnerWrites(st) && n > 0 &&
                   static_cast<size_t>(n) < sizeof real - 1;
    if (trusted) {
        real[n] = '\0';
        trusted = real[0] == '/' && TrustedFolder(FolderOf(real)) && TrustedFolder(FolderOf(path));
    }
    if (!trusted) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

void Register(PluginModule* module)
{
    module->commandId = g_nextCommandId;
    g_nextCommandId = static_cast<int16_t>(g_nextCommandId - 1);
    module->next = g_head;
    g_head = module;
}

struct EnumState {
    std::string path;
    HMODULE module = nullptr;
    uint32_t kindCode = 0;
};

BOOL CALLBACK_Kind(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    auto* state = reinterpret_cast<EnumState*>(param);
    if (!IS_INTRESOURCE(name))
        return TRUE; // only integer ids describe plug-ins
    const int id = static_cast<int>(reinterpret_cast<uintptr_t>(name));
    HRSRC kindResource = FindResource(module, name, type);
    const auto* kindData = static_cast<const uint8_t*>(LockResource(LoadResource(module, kindResource)));
    if (kindData == nullptr)
        return TRUE;
    HRSRC pimiResource = FindResource(module, name, "PiMI");
    const auto* pimi = static_cast<const uint8_t*>(LockResource(LoadResource(module, pimiResource)));
    RegisterPimiPlugin(state->path, state->kindCode, id, kindData, SizeofResource(module, kindResource), pimi,
                       pimi != nullptr ? SizeofResource(module, pimiResource) : 0);
    return TRUE;
}

BOOL CALLBACK_Pipl(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    auto* state = reinterpret_cast<EnumState*>(param);
    HRSRC resource = FindResource(module, name, type);
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
    if (data != nullptr)
        RegisterPiplPlugin(state->path, data, SizeofResource(module, resource));
    return TRUE;
}

void InsertInSubmenus(HMENU menu)
{
    // Positions move as placeholders are replaced, so the walk reads the
    // count again after every item.
    for (int position = 0; position < GetMenuItemCount(menu); ++position) {
        HMENU sub = GetSubMenu(menu, position);
        if (sub != nullptr) {
            InsertInSubmenus(sub);
            continue;
        }
        const UINT id = GetMenuItemID(menu, position);
        int kind = 0;
        if (id == kAcquirePluginPlaceholder)
            kind = kPluginKindAcquire;
        else if (id == kExportPluginPlaceholder)
            kind = kPluginKindExport;
        else if (id == kFilterPluginPlaceholder)
            kind = kPluginKindFilter;
        if (kind == 0)
            continue;
        int count = 0;
        for (PluginModule* m = g_head; m != nullptr; m = m->next)
            count += m->kind == kind ? 1 : 0;
        InsertPluginMenuItems(menu, position, kind);
        if (count > 0)
            position += count - 1;
    }
}

} // namespace

PluginModule::~PluginModule() { UnloadPluginModule(); }

bool PluginModule::PluginSupportsMode(int mode) const
{
    switch (mode) {
    case 0: return (modes_ & kPluginModeFlagBitmap) != 0;
    case 1:
    case 8: return (modes_ & kPluginModeFlagGrey) != 0;
    case 2: return (modes_ & kPluginModeFlagIndexed) != 0;
    case 3:
    case 9: return (modes_ & kPluginModeFlagRgb) != 0;
    case 4: return (modes_ & kPluginModeFlagCmyk) != 0;
    default: return false;
    }
}

bool PluginModule::LoadPluginModule()
{
    if (entry_ != nullptr)
        return true;
    // Only a module named by its absolute path is loaded: the loader never
    // searches for it, and no working folder is involved. The file is
    // checked when it is opened and the loader maps that very file, so that
    // it cannot be swapped between the check and the load.
    const int fd = OpenTrustedPluginFile(path_);
    if (fd < 0)
        return false;
    library_ = LoadLibrary(("/proc/self/fd/" + std::to_string(fd)).c_str());
    ::close(fd);
    if (library_ == nullptr)
        return false;
    entry_ = reinterpret_cast<PluginEntryProc>(reinterpret_cast<void*>(GetProcAddress(library_, entryPoint_.c_str())));
    if (entry_ == nullptr) {
        FreeLibrary(library_);
        library_ = nullptr;
        return false;
    }
    return true;
}

void PluginModule::UnloadPluginModule()
{
    if (library_ != nullptr)
        FreeLibrary(library_);
    library_ = nullptr;
    entry_ = nullptr;
}

void PluginModule::CallPluginEntry(int16_t selector, void* record, int16_t* result)
{
    *result = 0;
    if (entry_ != nullptr)
        entry_(selector, record, &data, result);
}

PluginModule* GetPluginListHead() { return g_head; }

bool RegisterPiplPlugin(const std::string& path, const uint8_t* data, size_t size)
{
    if (data == nullptr || size < 10)
        return false;
    vl::platform::BoundedReader head(data + 6, 4);
    const uint32_t count = head.U32();
    auto module = std::make_unique<PluginModule>();
    module->SetPath(path);
    bool hasEntry = false;
    size_t at = 10;
    // Each property needs 16 bytes of its own, so a count larger than the
    // resource can hold stops at its end.
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 16)
            return false;
        vl::platform::BoundedReader in(data + at, 16);
        in.Skip(4); // vendor
        const uint32_t key = in.U32();
        in.Skip(4); // id
        const uint32_t length = in.U32();
        if (length > size - at - 16)
            return false; // a property past the end of the resource
        const uint8_t* value = data + at + 16;
        std::string text;
        if (key == PluginCode("catg")) {
            if (!PascalText(value, length, &text))
                return false;
            module->SetCategory(text);
        } else if (key == PluginCode("name")) {
            if (!PascalText(value, length, &text))
                return false;
            module->SetName(text);
        } else if (key == PluginCode("host") || key == PluginCode("kind") || key == PluginCode("vers")) {
            if (length < 4)
                return false;
            vl::platform::BoundedReader word(value, 4);
            const uint32_t v = word.U32();
            if (key == PluginCode("host"))
                module->hostSignature = v;
            else if (key == PluginCode("kind"))
                module->kind = KindOf(v);
            else
                module->version = static_cast<int32_t>(v);
        } else if (key == PluginCode("mode")) {
            if (length < 2)
                return false;
            module->SetPluginModeFlags(static_cast<uint16_t>(value[0] | (value[1] << 8)));
        } else if (key == PluginCode("wx86")) {
            const void* end = std::memchr(value, '\0', length);
            if (end == nullptr)
                return false; // an entry-point name without its terminator
            module->SetEntryPointName(reinterpret_cast<const char*>(value));
            hasEntry = !module->EntryPointName().empty();
        }
        at += 16 + size_t{length};
    }
    const bool ourHost = module->hostSignature == PluginCode("    ") || module->hostSignature == PluginCode("8BIM");
    if (!hasEntry || module->kind == kPluginKindOther || !ourHost)
        return false;
    Register(module.release());
    return true;
}

bool RegisterPimiPlugin(const std::string& path, uint32_t kindCode, int id, const uint8_t* kindData,
                        size_t kindSize, const uint8_t* pimi, size_t pimiSize)
{
    if (pimi == nullptr || kindData == nullptr || kindSize < 2 || pimiSize < 2)
        return false;
    // The name: NUL-terminated text 2 bytes into the kind resource (or up
    // to its end).
    const auto* nameStart = reinterpret_cast<const char*>(kindData + 2);
    const size_t nameRoom = kindSize - 2;
    const void* nameEnd = std::memchr(nameStart, '\0', nameRoom);
    const size_t nameLength = nameEnd != nullptr ? static_cast<size_t>(static_cast<const char*>(nameEnd) - nameStart)
                                                 : nameRoom;
    const auto* category = reinterpret_cast<const char*>(pimi + 2);
    const void* categoryEnd = std::memchr(category, '\0', pimiSize - 2);
    if (categoryEnd == nullptr)
        return false;
    const size_t categoryLength = static_cast<size_t>(static_cast<const char*>(categoryEnd) - category);
    // Mode flags at 13 + length, host signature at 15 + length.
    if (pimiSize < 19 + categoryLength)
        return false;
    const uint32_t host = uint32_t{pimi[15 + categoryLength]} | (uint32_t{pimi[16 + categoryLength]} << 8) |
                          (uint32_t{pimi[17 + categoryLength]} << 16) | (uint32_t{pimi[18 + categoryLength]} << 24);
    if (host != PluginCode("    "))
        return false;
    auto module = std::make_unique<PluginModule>();
    module->SetPath(path);
    module->SetEntryPointName("ENTRYPOINT" + std::to_string(id));
    module->kind = KindOf(kindCode);
    module->SetName(std::string(nameStart, nameLength));
    module->version = static_cast<int16_t>(pimi[0] | (pimi[1] << 8));
    module->SetCategory(std::string(category, categoryLength));
    module->SetPluginModeFlags(static_cast<uint16_t>(pimi[13 + categoryLength] | (pimi[14 + categoryLength] << 8)));
    module->hostSignature = host;
    Register(module.release());
    return true;
}

void ScanPluginFile(const std::string& path)
{
    // The file is read, never loaded: no code of a module runs while the
    // plug-ins are listed.
    HMODULE module = LoadLibraryEx(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return;
    EnumState state;
    state.path = path;
    state.module = module;
    // The callbacks never stop the walk: FALSE means the module has no
    // PiPL description, and only then are the older ones read.
    if (!EnumResourceNames(module, "PiPL", CALLBACK_Pipl, reinterpret_cast<LONG_PTR>(&state))) {
        const std::pair<const char*, uint32_t> kinds[] = {
            {"_8BAM", PluginCode("8BAM")}, {"_8BFM", PluginCode("8BFM")}, {"_8BEM", PluginCode("8BEM")}};
        for (const auto& [type, code] : kinds) {
            state.kindCode = code;
            EnumResourceNames(module, type, CALLBACK_Kind, reinterpret_cast<LONG_PTR>(&state));
        }
    }
    FreeLibrary(module);
}

int ScanPluginFolder(const std::string& folder)
{
    FreePluginList();
    BeginPluginRegistration();
    // A folder named relative to the working folder, or one that others
    // can write to, is not searched; neither is a module file that could
    // not be loaded (see OpenTrustedPluginFile).
    std::error_code error;
    std::filesystem::directory_iterator it;
    if (!folder.empty() && folder[0] == '/' && TrustedFolder(folder))
        it = std::filesystem::directory_iterator(folder, error);
    if (!error) {
        for (const auto& entry : it) {
            std::error_code kindError;
            if (!entry.is_regular_file(kindError))
                continue;
            const std::string name = entry.path().filename().string();
            if (!IsPluginFileName(name))
                continue;
            const std::string path = std::filesystem::absolute(entry.path(), kindError).string();
            const int fd = OpenTrustedPluginFile(path);
            if (fd < 0)
                continue;
            ::close(fd);
            g_pluginFiles.push_back(path);
        }
    }
    std::sort(g_pluginFiles.begin(), g_pluginFiles.end());
    for (const std::string& path : g_pluginFiles)
        ScanPluginFile(path);
    EndPluginRegistration();
    return g_lowestCommandId;
}

const std::vector<std::string>& GetPluginFiles() { return g_pluginFiles; }

void FreePluginList()
{
    g_pluginFiles.clear();
    g_pluginFiles.shrink_to_fit();
    while (g_head != nullptr) {
        PluginModule* next = g_head->next;
        delete g_head;
        g_head = next;
    }
}

int GetPluginFirstCommandId() { return g_firstCommandId; }

void ResetPluginCommandIds()
{
    FreePluginList();
    g_nextCommandId = kPluginFirstCommandId;
    g_firstCommandId = kPluginFirstCommandId;
    g_lowestCommandId = kPluginFirstCommandId;
}

void BeginPluginRegistration() { g_firstCommandId = g_nextCommandId; }
void EndPluginRegistration() { g_lowestCommandId = g_nextCommandId - 1; }
int GetPluginLowestCommandId() { return g_lowestCommandId; }

PluginModule* FindPluginModule(UINT id)
{
    if (static_cast<int>(id) > g_firstCommandId || static_cast<int>(id) <= g_lowestCommandId)
        return nullptr;
    for (PluginModule* m = g_head; m != nullptr; m = m->next) {
        if (m->commandId == static_cast<int32_t>(id))
            return m;
    }
    return nullptr;
}

void InsertPluginMenuItems(HMENU menu, int position, int kind)
{
    bool first = true;
    int at = position;
    for (PluginModule* m = g_head; m != nullptr; m = m->next) {
        if (m->kind != kind)
            continue;
        if (first)
            DeleteMenu(menu, static_cast<UINT>(position), MF_BYPOSITION);
        first = false;
        UINT flags = MF_BYPOSITION | MF_STRING;
        if (at > 0 && at % 24 == 0)
            flags |= MF_MENUBARBREAK;
        InsertMenu(menu, static_cast<UINT>(at), flags, static_cast<UINT_PTR>(m->commandId), m->Name().c_str());
        ++at;
    }
}

void InsertPluginMenus(HMENU menu)
{
    if (menu != nullptr)
        InsertInSubmenus(menu);
}

void ListAcquirePlugins(std::vector<std::string>* names)
{
    for (PluginModule* m = g_head; m != nullptr; m = m->next) {
        if (m->kind == kPluginKindAcquire)
            names->push_back(m->Name());
    }
}
