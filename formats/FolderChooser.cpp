#include "formats/FolderChooser.h"

#include <cstring>
#include <string>

#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

namespace {

constexpr size_t kPathBufferSize = 260;

std::string g_templateName;

// Puts the chooser on the start folder once it is up.
int StartInFolder(HWND dialog, UINT msg, LPARAM, LPARAM data)
{
    if (msg == BFFM_INITIALIZED && data != 0)
        SendMessage(dialog, BFFM_SETSELECTION, TRUE, data);
    return 0;
}

} // namespace

void SetBrowseTemplateName(const char* name) { g_templateName = name != nullptr ? name : ""; }

int16_t BrowseForFolder(char* path, int16_t /*mode*/)
{
    // The template name serves one call.
    g_templateName.clear();
    if (path == nullptr)
        return kFolderChooserCancelled;
    const std::string given(path, strnlen(path, kPathBufferSize - 1));
    const size_t cut = given.find_last_of("/\\");
    std::string folder = cut == std::string::npos ? std::string() : given.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? given : given.substr(cut + 1);
    if (pattern.empty())
        pattern = "*.*";
    folder = vl::platform::AbsolutePath(folder.empty() ? "." : folder.c_str());

    BROWSEINFO info {};
    info.hwndOwner = GetEngineOwnerWindow();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = StartInFolder;
    info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (chosen == nullptr)
        return kFolderChooserCancelled;
    char chosenFolder[MAX_PATH] = "";
    const BOOL named = SHGetPathFromIDList(chosen, chosenFolder);
    ILFree(chosen);
    if (!named)
        return kFolderChooserCancelled;
    std::string result = chosenFolder;
    if (result.empty() || result.back() != '/')
        result += '/';
    result += pattern;
    // A folder too deep for the caller's buffer cannot be handed back whole.
    if (result.size() >= kPathBufferSize)
        return kFolderChooserCancelled;
    std::memcpy(path, result.c_str(), result.size() + 1);
    return kFolderChosen;
}
