// The INI text reader and the registry file reader on arbitrary bytes: they
// must not crash, and what they write back must read back to the same text.
#include "platform/win/IniText.h"
#include "platform/win/Registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    auto doc = vl::platform::ini::Document::Parse(text);
    for (const std::string& section : doc.SectionNames()) {
        for (const std::string& key : doc.Keys(section)) {
            if (doc.Find(section, key) == nullptr)
                std::abort();
        }
    }
    std::string once = doc.Serialize();
    if (vl::platform::ini::Document::Parse(once).Serialize() != once)
        std::abort();

    bool damaged = false;
    std::string registry = vl::platform::ReformatRegistryText(text, &damaged);
    if (vl::platform::ReformatRegistryText(registry, &damaged) != registry || damaged)
        std::abort();
    return 0;
}
