// Device description files (".DVK"): the input is the file, read from a
// memory file through its /proc path as the device folder's files are;
// whatever loads is written back out and read again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "acquire/DeviceDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int file = memfd_create("dvk", 0);
    if (file < 0)
        return 0;
    if (write(file, data, size) != static_cast<ssize_t>(size)) {
        close(file);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    DeviceDescription description;
    if (description.Load(path.c_str()) == 0) {
        char name[16] = {};
        description.BuildDeviceFileName(name);
        description.IsDeviceFileName(name);
        const int copy = memfd_create("dvk-copy", 0);
        if (copy >= 0) {
            const std::string copyPath = "/proc/self/fd/" + std::to_string(copy);
            if (description.Save(copyPath.c_str()) == 0) {
                DeviceDescription again;
                again.Load(copyPath.c_str());
            }
            close(copy);
        }
    }
    close(file);
    return 0;
}
