#include "acquire/PluginList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

std::vector<std::string> g_pluginFiles;

bool IsPluginFileName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot < 4)
        return false;
    return name[dot + 1] == '8' && std::tolower(static_cast<unsigned char>(name[dot + 2])) == 'b';
}

} // namespace

void ScanPluginFolder(const std::string& folder)
{
    FreePluginList();
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return;
    for (const auto& entry : it) {
        std::error_code kindError;
        if (!entry.is_regular_file(kindError))
            continue;
        const std::string name = entry.path().filename().string();
        if (IsPluginFileName(name))
            g_pluginFiles.push_back(entry.path().string());
    }
    std::sort(g_pluginFiles.begin(), g_pluginFiles.end());
}

const std::vector<std::string>& GetPluginFiles() { return g_pluginFiles; }

void FreePluginList()
{
    g_pluginFiles.clear();
    g_pluginFiles.shrink_to_fit();
}

void InsertPluginMenus(HMENU menu)
{
    // A plug-in's commands come from the kinds its module record declares
    // (acquire, filter, export); modules are read by the plug-in host, so
    // the menus keep their placeholders until the host has read them.
    (void)menu;
}
