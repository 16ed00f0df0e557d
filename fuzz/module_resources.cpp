// A plug-in module's file read as data: the dynamic symbols, the segment
// that holds the exported resource directory, then the directory. Whatever
// is found must lie inside the file.
#include "platform/win/ResourceDirectory.h"
#include "platform/win/Resources.h"
#include "platform/win/SharedObjectFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vl::platform;
    const uint8_t* found = nullptr;
    size_t foundSize = 0;
    if (!FindSharedObjectExport(data, size, kResourceDirectorySymbol, &found, &foundSize))
        return 0;
    if (found < data || foundSize > size || found > data + (size - foundSize))
        std::abort();
    std::vector<ResourceEntry> entries;
    if (ReadExportedDirectory(found, foundSize, &entries)) {
        for (const ResourceEntry& e : entries) {
            if (e.size > 0 && (e.data < found || e.data + e.size > found + foundSize))
                std::abort();
        }
    }
    return 0;
}
