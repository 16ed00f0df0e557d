/*
 * Loads a block of NUL-terminated texts from a resource once, indexes where they start and serves
 * them by number from one shared table. LoadPostScriptStrings has to succeed first; before that,
 * and after FreePostScriptStrings, the lookups answer as for a number that does not exist. Length
 * and copy both go through GetPostScriptString, which keeps the range check in one place.
 */
#include "formats/PostScriptStrings.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/win/Resources.h"
#include "services/EngineServices.h"

namespace {

constexpr const char* kTableName = "PS_STR";

struct PostScriptTable {
    bool loaded = false;
    std::string bytes;                // every text with its NUL, as stored
    std::vector<size_t> starts;       // offset of each text in bytes
};
PostScriptTable g_table;

} // namespace

int LoadPostScriptStrings()
{
    if (g_table.loaded)
        return 1;
    HINSTANCE library = GetEngineResourceInstance();
    if (library == nullptr)
        return 0;
    HRSRC found = FindResource(library, kTableName, kTableName);
    HGLOBAL resource = found != nullptr ? LoadResource(library, found) : nullptr;
    const char* data = resource != nullptr ? static_cast<const char*>(LockResource(resource)) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(library, found) : 0;
    if (data == nullptr || size == 0)
        return 0;
    try {
        // Built in a local and moved over when complete, so a failure part-way leaves g_table
        // empty. The index holds offsets, not pointers, and so stays right when the string moves.
        PostScriptTable table;
        table.bytes.assign(data, size);
        size_t at = 0;
        while (static_cast<int>(table.starts.size()) < kPostScriptStringCount) {
            const void* end = std::memchr(table.bytes.data() + at, '\0', table.bytes.size() - at);
            if (end == nullptr)
                return 0; // a text without its NUL, or too few texts
            table.starts.push_back(at);
            // Steps past the NUL. Texts "ab" and "c" start at 0 and 3 and leave `at` at 5;
            // reaching the end is accepted once the last text is taken.
            at = static_cast<size_t>(static_cast<const char*>(end) - table.bytes.data()) + 1;
            if (at >= table.bytes.size() && static_cast<int>(table.starts.size()) < kPostScriptStringCount)
                return 0;
        }
        table.loaded = true;
        g_table = std::move(table);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

const char* GetPostScriptString(int n)
{
    if (!g_table.loaded || n < 0 || n >= kPostScriptStringCount)
        return nullptr;
    // The pointer leads into the table itself and is good until FreePostScriptStrings.
    return g_table.bytes.data() + g_table.starts[static_cast<size_t>(n)];
}

int GetPostScriptStringLength(int n)
{
    const char* text = GetPostScriptString(n);
    // An empty text gives 1, so 0 means there is no such text.
    return text != nullptr ? static_cast<int>(std::strlen(text)) + 1 : 0;
}

int CopyPostScriptString(int n, char* buffer)
{
    const char* text = GetPostScriptString(n);
    if (text == nullptr) {
        if (buffer != nullptr)
            buffer[0] = '\0';
        return -1;
    }
    const size_t length = std::strlen(text);
    if (buffer != nullptr)
        std::memcpy(buffer, text, length + 1);
    return static_cast<int>(length);
}

int FreePostScriptStrings()
{
    g_table = PostScriptTable{};
    return 1;
}
