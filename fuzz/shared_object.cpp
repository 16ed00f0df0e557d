// The look at a shared object's file before dlopen, on arbitrary bytes taken
// as the head of a file of that size and of a longer one: it must not read
// outside the head, and whatever it accepts must have its program headers
// inside the head.
#include "platform/win/SharedObjectFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vl::platform::SharedObjectFitsFile;
    const bool whole = SharedObjectFitsFile(data, size, size);
    // A file longer than its head fits whatever a shorter one fits.
    if (whole && !SharedObjectFitsFile(data, size, uint64_t{size} + 4096))
        std::abort();
    if (whole) {
        uint64_t phoff = 0;
        uint16_t count = 0;
        std::memcpy(&phoff, data + 32, sizeof phoff);
        std::memcpy(&count, data + 56, sizeof count);
        if (phoff > size || uint64_t{count} * 56 > size - phoff)
            std::abort();
    }
    return 0;
}
