/*
 * Turns the start folder into a wildcard path, passes it to the chooser in a buffer that also
 * brings back the answer, and cuts that to its folder part.
 */
#include "app/FolderChoice.h"

#include <cstring>
#include <new>
#include <string>

#include "formats/FolderChooser.h"
#include "services/FilePath.h"

namespace {
constexpr size_t kPathBufferSize = 260;
} // namespace

FilePath* BrowseForFolderPath(int16_t mode, const FilePath* start)
{
    std::string text = start != nullptr && start->GetPath() != nullptr ? start->GetPath() : "";
    if (!text.empty() && text.back() != '/' && text.back() != '\\')
        text += '/';
    text += "*.*";
    char buffer[kPathBufferSize] = "";
    // At most 259 characters fit beside the terminator; longer text leaves the buffer empty rather
    // than cut short.
    if (text.size() < kPathBufferSize)
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    if (BrowseForFolder(buffer, mode) == kFolderChooserCancelled)
        return nullptr;
    std::string folder = buffer;
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
    if (folder.empty())
        return nullptr;
    return new (std::nothrow) FilePath(folder.c_str());
}
