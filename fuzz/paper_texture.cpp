// The paper grain read from a bitmap file, in both orientations, plain and
// inverted: whatever the file holds, the grain fits its buffer and every
// pixel of it can be read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/CodecFuzzEngine.h"
#include "operations/filters/PaperTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool made = InitPaperTexture() == 1;
    if (!made)
        return 0;
    vl::fuzz::FuzzInputFile input("paper", data, size);
    if (!input.ok())
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(input.get());
    for (int pass = 0; pass < 2; ++pass) {
        input.Rewind();
        const int16_t read = LoadPaperTexture(path.c_str(), pass == 0 ? 100 : 25, pass == 1, pass == 1);
        PaperTextureDescriptor grain;
        GetPaperTexture(&grain);
        if (grain.pixels == nullptr || grain.width <= 0 || grain.height <= 0 ||
            grain.width * grain.height > kPaperTextureBytes || (read != 0 && read != 1))
            std::abort();
        unsigned sum = 0;
        for (int i = 0; i < grain.width * grain.height; ++i)
            sum += grain.pixels[i];
        if (read == 0 && sum != 0)
            std::abort(); // a refused file leaves the flat grain
    }
    return 0;
}
