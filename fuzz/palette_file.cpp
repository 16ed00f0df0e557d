// Palette files as the palette commands load them: either layout, into the
// colour palette and (with none active here) no image.
#include <cstdint>
#include <string>

#include "formats/PaletteFile.h"
#include "fuzz/CodecFuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("palette");
    if (!engine.started)
        return 0;
    vl::fuzz::FuzzInputFile input("palette", data, size);
    if (!input.ok())
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(input.get());
    PaletteFile file;
    file.SetPalettePath(FilePath(path.c_str()));
    file.LoadPalette();
    return 0;
}
