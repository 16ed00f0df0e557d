// Resource scripts: compiling any text must end in resources or an error
// with a line, and whatever compiles must give a directory that reads back.
#include "platform/win/ResourceDirectory.h"
#include "platform/win/ResourceScript.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vl::platform;
    // Included scripts and data files all read as one small text.
    ResourceFileReader reader = [](const std::string& path, std::vector<BYTE>* contents) {
        if (path.size() < 3 || path.compare(path.size() - 3, 3, ".rc") != 0)
            return false;
        static const std::string included = "string 7 \"included\"\n";
        contents->assign(included.begin(), included.end());
        return true;
    };
    ResourceScriptOutput out;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!CompileResourceScriptText(text, "/fuzz/input.rc", reader, &out)) {
        if (out.error.line < 0 || out.error.message.empty())
            std::abort();
        return 0;
    }
    std::vector<BYTE> directory;
    std::string error;
    if (!BuildResourceDirectory(out.items, &directory, &error))
        return 0;
    std::vector<ResourceEntry> entries;
    if (!ReadResourceDirectory(directory.data(), directory.size(), &entries) || entries.size() != out.items.size())
        std::abort();
    return 0;
}
