// Preferences files: any bytes handed to the load and merge operations must
// give 0 or -1 and leave a block that packs to 1537 bytes again.
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vlprefs.XXXXXX";
    int fd = ::mkstemp(path.data());
    if (fd < 0)
        return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        ::unlink(path.c_str());
        return 0;
    }
    ::close(fd);

    ApplyLayoutDefaults();
    HFILE file = _lopen(path.c_str(), OF_READWRITE);
    if (file != HFILE_ERROR) {
        int loaded = LoadPreferencesBlock(file);
        if (loaded != 0 && loaded != -1)
            std::abort();
        _llseek(file, 0, FILE_BEGIN);
        int merged = MergePreferencesBlock(file);
        if (merged != 0 && merged != -1)
            std::abort();
        _lclose(file);
    }
    uint8_t bytes[kPreferencesBlockSize];
    PackPreferences(*GetPreferences(), bytes);
    ::unlink(path.c_str());
    return 0;
}
