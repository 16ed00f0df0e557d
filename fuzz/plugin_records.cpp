// Plug-in descriptions: the input is read as one PiPL resource, and split
// at its first byte's offset into an older kind resource and its PiMI
// resource. Every module registered is freed again.
#include "acquire/PluginHost.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BeginPluginRegistration();
    RegisterPiplPlugin("/fuzz/plugin.8bf", data, size);
    if (size > 1) {
        const size_t split = 1 + data[0] % (size - 1);
        RegisterPimiPlugin("/fuzz/plugin.8bf", PluginCode("8BFM"), 1, data + 1, split - 1, data + split,
                           size - split);
    }
    EndPluginRegistration();
    ResetPluginCommandIds();
    return 0;
}
