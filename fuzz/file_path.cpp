// Path texts as stored in catalogs and settings: every accessor, the display
// shortening and the companion name must stay inside their buffers whatever
// the bytes are. The same bytes also go through the line reader.
#include "services/DynString.h"
#include "services/FilePath.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

void CheckResult(const char* text)
{
    if (std::strlen(text) > 259)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text = bytes.substr(0, bytes.find('\0'));

    FilePath path(text.c_str());
    CheckResult(path.GetDrive());
    CheckResult(path.GetFolder(0));
    CheckResult(path.GetFolder(1));
    CheckResult(path.GetFolderWithoutDrive(0));
    CheckResult(path.GetFolderWithoutDrive(1));
    CheckResult(path.GetFileName());
    CheckResult(path.GetBaseName());
    CheckResult(path.GetExtension());
    for (int maximum : {0, 9, 10, 20, 31, 64, 259, 1000})
        CheckResult(path.GetShortenedPath(maximum));
    path.IsCompanionFile();
    path.MakeCompanionName();
    if (!path.IsCompanionFile())
        std::abort();
    LacksTrailingBackslash(text.c_str());

    std::istringstream in(bytes);
    DynString line;
    int position = 0;
    while (ReadDynStringLine(in, line)) {
        line.Find(DynString(text.substr(0, 3).c_str()), &position, 1);
        line.Delete(0, line.Length() / 2);
    }
    return 0;
}
