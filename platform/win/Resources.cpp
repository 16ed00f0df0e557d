/*
 * Gives ELF shared objects a Win32-style module and resource interface. A load creates a Module
 * holding the sorted resource entries read from the object's exported directory. A module handle
 * is the address of that Module, and a resource handle the address of one of its entries. Lookups
 * go from handle to Module to entry to bytes, and the typed readers pass those bytes to the
 * template decoders. One mutex guards the module list; it is not recursive, so helpers that expect
 * it held must not take it again, and enumeration callbacks run with it released.
 */
#include "platform/win/Resources.h"

#include "platform/win/DataFileModules.h"

#include "platform/win/Folders.h"
#include "platform/win/SharedObjectFile.h"
#include "platform/win/TwainSourceManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace vl::platform {

namespace {

// The address of a Module is its handle, so it must not move while it is loaded. The list
// therefore holds unique_ptrs, which keep the addresses fixed when the vector grows.
struct Module {
    // Null for the built-in module and for a file read as data, so FreeLibrary has no dlclose to
    // make for either.
    void* dl = nullptr;
    bool builtIn = false; // a module of the layer itself (no shared object)
    std::string path;
    // One count for each load call that answered this Module. FreeLibrary destroys the Module when
    // the count reaches zero.
    int references = 0;
    // Find searches this order by halving, and HRSRC values are addresses inside this buffer, so
    // the vector must not be resized or reordered once the handle is given out.
    std::vector<ResourceEntry> entries; // sorted by type then id
    // Kept as long as the Module, because the resource pointers handed to callers lead into this
    // buffer.
    std::vector<BYTE> fileBytes;        // a module read as a data file: its whole file
};

std::mutex& ModulesMutex()
{
    static std::mutex m;
    return m;
}

// The program's own module is kept apart in ProgramModule and is not in this list, so code that
// walks the list has to deal with the program separately.
std::vector<std::unique_ptr<Module>>& LoadedModules()
{
    static std::vector<std::unique_ptr<Module>> modules;
    return modules;
}

// The exported directory of the object behind `dl`, when that object itself
// (not one it depends on) defines the symbol.
bool ReadModuleDirectory(void* dl, std::vector<ResourceEntry>* entries, bool* malformed)
{
    *malformed = false;
    entries->clear();
    dlerror();
    void* symbol = dlsym(dl, kResourceDirectorySymbol);
    if (symbol == nullptr)
        return true; // a module without resources
    // dlsym also searches the objects this one depends on. Comparing link maps keeps a plug-in
    // that is linked against a resource library from passing that library's resources off as its
    // own.
    struct link_map* own = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &own) != 0)
        return true;
    Dl_info info{};
    struct link_map* holder = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != own)
        return true; // found in another object: not this module's resources
    // The ELF symbol entry supplies the symbol's size, which bounds the read of the directory. A
    // symbol that is not a data object, such as a function, counts as damage and not as a module
    // without resources.
    ElfW(Sym)* entry = nullptr;
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&entry), RTLD_DL_SYMENT) == 0 || entry == nullptr ||
        ELF64_ST_TYPE(entry->st_info) != STT_OBJECT) {
        *malformed = true;
        return false;
    }
    if (!ReadExportedDirectory(static_cast<const BYTE*>(symbol), entry->st_size, entries)) {
        *malformed = true;
        return false;
    }
    return true;
}

// Built on first use and not deleted, so its handle stays good until the process ends. dlopen with
// a null name answers the handle of the main program.
Module& ProgramModule()
{
    static Module* program = [] {
        auto* m = new Module;
        m->dl = dlopen(nullptr, RTLD_NOW);
        m->references = 1;
        bool malformed = false;
        if (m->dl != nullptr)
            ReadModuleDirectory(m->dl, &m->entries, &malformed);
        return m;
    }();
    return *program;
}

// The module behind a handle; null handles mean the program. Null for a
// handle that names no loaded module. Called with the modules lock held.
Module* ModuleFor(HMODULE handle)
{
    if (handle == nullptr)
        return &ProgramModule();
    // The handle is compared as an address and not followed until it matches, so a handle whose
    // module was already freed gives null and no access to dead memory.
    auto* wanted = reinterpret_cast<Module*>(handle);
    if (wanted == &ProgramModule())
        return wanted;
    for (const auto& m : LoadedModules()) {
        if (m.get() == wanted)
            return wanted;
    }
    return nullptr;
}

HMODULE HandleOf(Module* m)
{
    return reinterpret_cast<HMODULE>(m);
}

const ResourceEntry* Find(const Module& m, const ResourceName& type, const ResourceName& id)
{
    // lower_bound stops at the first entry not less than the key, which need not be equal to it.
    // With entries (4,1), (4,3), (6,1) and the key (4,2) it stops at (4,3), and the comparison
    // after the search turns that into null.
    auto it = std::lower_bound(m.entries.begin(), m.entries.end(), std::make_pair(&type, &id),
                               [](const ResourceEntry& e, const std::pair<const ResourceName*, const ResourceName*>& key) {
                                   int c = CompareResourceNames(e.type, *key.first);
                                   return c != 0 ? c < 0 : CompareResourceNames(e.id, *key.second) < 0;
                               });
    if (it == m.entries.end() || !(it->type == type) || !(it->id == id))
        return nullptr;
    return &*it;
}

// The entry behind a resource handle, when it belongs to the module.
const ResourceEntry* EntryFor(const Module& m, HRSRC resource)
{
    if (resource == nullptr || m.entries.empty())
        return nullptr;
    // The handle must fall inside the entry array and exactly on an element. Were an entry 80
    // bytes long, offset 160 would be the third entry and offset 100 would be refused. Integers
    // are compared because ordering pointers from unrelated objects is not defined.
    auto address = reinterpret_cast<uintptr_t>(resource);
    auto first = reinterpret_cast<uintptr_t>(m.entries.data());
    auto last = reinterpret_cast<uintptr_t>(m.entries.data() + m.entries.size());
    if (address < first || address >= last || (address - first) % sizeof(ResourceEntry) != 0)
        return nullptr;
    return reinterpret_cast<const ResourceEntry*>(resource);
}

bool FindBytes(HINSTANCE instance, LPCSTR name, LPCSTR type, const BYTE** data, size_t* size)
{
    // The lock covers the search alone. The bytes are decoded after it is released, so the caller
    // has to keep the module loaded until the decoding is over.
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(instance);
    if (m == nullptr)
        return false;
    const ResourceEntry* e = Find(*m, ResourceName::FromArgument(type), ResourceName::FromArgument(name));
    if (e == nullptr)
        return false;
    *data = e->data;
    *size = e->size;
    return true;
}

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string BaseName(const std::string& path)
{
    // "a/b.so" gives "b.so", a name without a slash is returned whole, and a path ending in a
    // slash gives an empty name.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

bool ReadExportedDirectory(const BYTE* symbol, size_t symbolSize, std::vector<ResourceEntry>* entries)
{
    entries->clear();
    if (symbol == nullptr || symbolSize < 8)
        return false;
    uint64_t declared = 0;
    // Assembles the little-endian size from the highest byte down. The bytes 2C 01 followed by six
    // zeros give 0x012C, or 300, and the symbol must then be at least 308 bytes long.
    for (int i = 7; i >= 0; --i)
        declared = (declared << 8) | symbol[i];
    // Subtracting from the symbol size, already known to be 8 or more, cannot wrap, whereas adding
    // 8 to a huge declared size could.
    if (declared > symbolSize - 8)
        return false;
    return ReadResourceDirectory(symbol + 8, static_cast<size_t>(declared), entries);
}

bool ModuleHasResources(HMODULE handle)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    return m != nullptr && !m->entries.empty();
}

bool ModuleFilePath(HMODULE handle, std::string* path)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    if (m == nullptr)
        return false;
    if (m != &ProgramModule()) {
        *path = m->path;
        return true;
    }
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminator and cuts a long path silently, so a completely filled buffer
    // is treated as a cut path and refused.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return false;
    path->assign(buffer, static_cast<size_t>(n));
    return true;
}

// The five typed readers share one shape: FindBytes locates the resource, then the decoder for its
// type checks it. When the resource is missing the decoder does not run and the output is left as
// it was.
bool ReadMenuResource(HINSTANCE instance, LPCSTR name, MenuTemplate* menu)
{
    const BYTE* data = nullptr;
    size_t size = 0;
    return FindBytes(instance, name, RT_MENU, &data, &size) && DecodeMenu(data, size, menu);
}

bool ReadAcceleratorResource(HINSTANCE instance, LPCSTR name, std::vector<ACCEL>* table)
{
    const BYTE* data = nullptr;
    size_t size = 0;
    return FindBytes(instance, name, RT_ACCELERATOR, &data, &size) && DecodeAccelerators(data, size, table);
}

bool ReadDialogResource(HINSTANCE instance, LPCSTR name, DialogTemplate* dialog)
{
    const BYTE* data = nullptr;
    size_t size = 0;
    return FindBytes(instance, name, RT_DIALOG, &data, &size) && DecodeDialog(data, size, dialog);
}

bool ReadBitmapResource(HINSTANCE instance, LPCSTR name, DibView* bitmap)
{
    const BYTE* data = nullptr;
    size_t size = 0;
    return FindBytes(instance, name, RT_BITMAP, &data, &size) && DecodeDib(data, size, bitmap);
}

bool ReadCursorResource(HINSTANCE instance, LPCSTR name, CursorView* cursor)
{
    const BYTE* data = nullptr;
    size_t size = 0;
    return FindBytes(instance, name, RT_CURSOR, &data, &size) && DecodeCursor(data, size, cursor);
}

} // namespace vl::platform

using namespace vl::platform;

HMODULE LoadLibrary(LPCSTR fileName)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return nullptr;
    std::string path = fileName;
    if (twain::IsSourceManagerPath(path)) {
        // The scanner source manager is built in: it is there while a
        // scanner backend is.
        if (!twain::SourceManagerPresent())
            return nullptr;
        std::lock_guard<std::mutex> lock(ModulesMutex());
        // The source manager has a single Module however often it is loaded; further loads raise
        // its count and answer the same handle.
        for (const auto& m : LoadedModules()) {
            if (m->builtIn) {
                ++m->references;
                return HandleOf(m.get());
            }
        }
        auto module = std::make_unique<Module>();
        module->builtIn = true;
        module->path = twain::SourceManagerPath();
        module->references = 1;
        LoadedModules().push_back(std::move(module));
        return HandleOf(LoadedModules().back().get());
    }
    // A bare name takes the file beside the program when there is one. Otherwise it stays bare, so
    // that dlopen searches the system's library folders for it.
    if (path.find('/') == std::string::npos) {
        std::string beside = ProgramFolder() + path;
        if (::access(beside.c_str(), F_OK) == 0)
            path = beside;
    }
    // A file of ours is checked before the loader maps it: a cut one would
    // kill the process inside dlopen. Names the system looks up are its own.
    if (path.find('/') != std::string::npos && !SharedObjectFileIsWhole(path))
        return nullptr;
    // Opened before the lock is taken: dlopen runs the object's initialisers, and one that called
    // back into these functions would wait forever on a mutex its own thread holds.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr)
        return nullptr;

    std::lock_guard<std::mutex> lock(ModulesMutex());
    // dlopen answers the same handle for an object that is already open, so comparing handles
    // finds it even when it was loaded under another path.
    for (const auto& m : LoadedModules()) {
        if (m->dl == dl) {
            // dlopen counted this opening too; FreeLibrary closes it again.
            ++m->references;
            return HandleOf(m.get());
        }
    }
    auto module = std::make_unique<Module>();
    bool malformed = false;
    ReadModuleDirectory(dl, &module->entries, &malformed);
    if (malformed) {
        dlclose(dl);
        return nullptr;
    }
    module->dl = dl;
    module->path = path;
    module->references = 1;
    LoadedModules().push_back(std::move(module));
    return HandleOf(LoadedModules().back().get());
}

HMODULE LoadLibraryEx(LPCSTR fileName, HANDLE, DWORD flags)
{
    if ((flags & LOAD_LIBRARY_AS_DATAFILE) == 0)
        return LoadLibrary(fileName);
    if (fileName == nullptr || fileName[0] == '\0')
        return nullptr;
    // The limit is 64 MiB, 67108864 bytes; a file of exactly that size is still accepted.
    constexpr uint64_t kMaxDataFile = 64ull * 1024 * 1024;
    std::string path = fileName;
    // A bare name is looked for in the program folder alone; unlike LoadLibrary, this branch has
    // no system search to fall back on.
    if (path.find('/') == std::string::npos)
        path = ProgramFolder() + path;
    // Data files are not matched against modules already loaded: a second load of the same path
    // makes a second Module with its own bytes, handle and count.
    auto module = std::make_unique<Module>();
    {
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr)
            return nullptr;
        std::vector<BYTE> bytes;
        BYTE chunk[65536];
        size_t got = 0;
        bool tooLarge = false;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            if (bytes.size() + got > kMaxDataFile) {
                tooLarge = true;
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        // fread answers 0 both at the end of the file and on an error, so the error flag decides
        // whether the bytes are complete. It has to be read before fclose.
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (tooLarge || failed)
            return nullptr;
        module->fileBytes = std::move(bytes);
    }
    const BYTE* symbol = nullptr;
    size_t symbolSize = 0;
    if (!FindSharedObjectExport(module->fileBytes.data(), module->fileBytes.size(), kResourceDirectorySymbol, &symbol,
                                &symbolSize)) {
        // A whole object without a directory has no resources; anything
        // else is no module at all.
        if (!SharedObjectFitsFile(module->fileBytes.data(), module->fileBytes.size(), module->fileBytes.size()))
            return nullptr;
    } else if (!ReadExportedDirectory(symbol, symbolSize, &module->entries)) {
        return nullptr;
    }
    module->path = path;
    module->references = 1;
    std::lock_guard<std::mutex> lock(ModulesMutex());
    LoadedModules().push_back(std::move(module));
    return HandleOf(LoadedModules().back().get());
}

BOOL FreeLibrary(HMODULE handle)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    if (handle == nullptr)
        return FALSE;
    Module* m = ModuleFor(handle);
    if (m == nullptr)
        return FALSE;
    // The program's module is not counted, so freeing it succeeds and changes nothing.
    if (m == &ProgramModule())
        return TRUE;
    // Each LoadLibrary of this object added one to dlopen's own count, so one dlclose goes with
    // each release. After two loads the first release leaves one reference and the second destroys
    // the Module.
    if (!m->builtIn && m->dl != nullptr)
        dlclose(m->dl);
    if (--m->references == 0) {
        auto& modules = LoadedModules();
        modules.erase(std::find_if(modules.begin(), modules.end(), [m](const auto& p) { return p.get() == m; }));
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, LPCSTR procName)
{
    if (procName == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    if (m != nullptr && m->builtIn) {
        // The source manager's entry is its ordinal 1 (and its name).
        bool entry = IS_INTRESOURCE(procName) ? reinterpret_cast<uintptr_t>(procName) == 1
                                               : std::strcmp(procName, "DSM_Entry") == 0;
        return entry ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DSM_Entry)) : nullptr;
    }
    if (IS_INTRESOURCE(procName))
        return nullptr;
    if (m == nullptr || m->dl == nullptr)
        return nullptr;
    void* symbol = dlsym(m->dl, procName);
    if (symbol == nullptr)
        return nullptr;
    // A module answers only for what it defines itself. The loader's lookup
    // goes on into the libraries the module uses, so that a module without
    // the entry would otherwise hand out one of theirs (a C library routine
    // of the same name, called as the entry).
    struct link_map* own = nullptr;
    struct link_map* holder = nullptr;
    Dl_info info{};
    if (dlinfo(m->dl, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != own)
        return nullptr;
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandle(LPCSTR moduleName)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    if (moduleName == nullptr)
        return HandleOf(&ProgramModule());
    std::string wanted = moduleName;
    // The first match in load order wins, so two loaded files with the same name in different
    // folders cannot be told apart by a bare name.
    for (const auto& m : LoadedModules()) {
        if (m->path == wanted || SameNameIgnoringCase(BaseName(m->path), BaseName(wanted)))
            return HandleOf(m.get());
    }
    return nullptr;
}

HRSRC FindResource(HMODULE handle, LPCSTR name, LPCSTR type)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    if (m == nullptr)
        return nullptr;
    const ResourceEntry* e = Find(*m, ResourceName::FromArgument(type), ResourceName::FromArgument(name));
    // The address of the entry itself serves as the handle; LoadResource and SizeofResource check
    // it against the module again through EntryFor.
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
}

HGLOBAL LoadResource(HMODULE handle, HRSRC resource)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    const ResourceEntry* e = m == nullptr ? nullptr : EntryFor(*m, resource);
    // The handle is the address of the bytes, which is why LockResource can answer its argument
    // unchanged.
    return e == nullptr ? nullptr : const_cast<BYTE*>(e->data);
}

LPVOID LockResource(HGLOBAL resource)
{
    return resource;
}

DWORD SizeofResource(HMODULE handle, HRSRC resource)
{
    std::lock_guard<std::mutex> lock(ModulesMutex());
    Module* m = ModuleFor(handle);
    const ResourceEntry* e = m == nullptr ? nullptr : EntryFor(*m, resource);
    return e == nullptr ? 0 : static_cast<DWORD>(e->size);
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax <= 0)
        return 0;
    buffer[0] = '\0';
    if (id > 0xFFFF)
        return 0;
    const BYTE* block = nullptr;
    size_t blockSize = 0;
    // String 100 lies in block 100 / 16 + 1 = 7 at index 100 % 16 = 4.
    if (!FindBytes(instance, MAKEINTRESOURCE(id / 16 + 1), RT_STRING, &block, &blockSize))
        return 0;
    const char* text = nullptr;
    size_t length = 0;
    if (!ReadStringBlockEntry(block, blockSize, id % 16, &text, &length))
        return 0;
    // One byte is kept for the terminator. For the bytes 61 C3 A9 and a bufferMax of 3, n starts
    // at 2; the byte at 2 is a continuation byte, so n drops to 1 and the first letter alone is
    // copied.
    size_t n = std::min(length, static_cast<size_t>(bufferMax - 1));
    // Never cut a character in two.
    while (n > 0 && n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL EnumResourceNames(HMODULE handle, LPCSTR type, ENUMRESNAMEPROC callback, LONG_PTR param)
{
    if (callback == nullptr)
        return FALSE;
    // The names are copied under the lock and the callback runs after its release. It may
    // therefore call FindResource or even free the module without a deadlock or a broken loop.
    std::vector<ResourceName> names;
    {
        std::lock_guard<std::mutex> lock(ModulesMutex());
        Module* m = ModuleFor(handle);
        if (m == nullptr)
            return FALSE;
        ResourceName wanted = ResourceName::FromArgument(type);
        for (const ResourceEntry& e : m->entries) {
            if (e.type == wanted)
                names.push_back(e.id);
        }
    }
    if (names.empty())
        return FALSE;
    for (ResourceName& n : names) {
        // A name pointer leads into the local copy and holds until this function returns; a
        // callback that needs the text longer has to copy it.
        LPSTR name = n.isId ? const_cast<LPSTR>(MAKEINTRESOURCE(n.id)) : n.name.data();
        if (!callback(handle == nullptr ? GetModuleHandle(nullptr) : handle, type, name, param))
            return FALSE;
    }
    return TRUE;
}
