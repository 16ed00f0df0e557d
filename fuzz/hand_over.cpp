// The single-instance hand-over on arbitrary bytes: what a later copy (or
// any process of the same user) writes to the first copy's socket. A message
// that decodes must encode to the very same bytes.
#include "platform/win/SingleInstance.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    vl::platform::HandOver message;
    if (vl::platform::DecodeHandOver(bytes, &message) && vl::platform::EncodeHandOver(message) != bytes)
        std::abort();
    return 0;
}
