// Explaining why a file was refused, from arbitrary bytes: every offset and
// count the explanation follows comes from the input.
#include "formats/RefusedFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExplainRefusal(size, [&](uint64_t offset, uint8_t* out, size_t n) -> size_t {
        if (offset >= size)
            return 0;
        const size_t take = std::min<size_t>(n, size - static_cast<size_t>(offset));
        std::memcpy(out, data + offset, take);
        return take;
    });
    return 0;
}
