/*
 * Builds the library's path from VL_BIN_DIR on each call and loads it, keeping no handle.
 */
#include "platform/testsupport/ProgramResources.h"

#include <cstdlib>
#include <string>

namespace vl::test {

HMODULE LoadProgramResources()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    if (bin == nullptr)
        return nullptr;
    return LoadLibrary((std::string(bin) + "/KESTROVA.DLL").c_str());
}

} // namespace vl::test
