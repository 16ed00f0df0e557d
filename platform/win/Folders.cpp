/*
 * Builds the program's folder names from environment variables. ConfigFolder, CacheFolder and
 * DataFolder each let VELLUNA_HOME override the XDG variables, then pass the name to Ensure, which
 * adds the closing slash and calls MakeFolders. TempFolder and ProgramFolder only compute a name
 * and create nothing. No result is kept between calls, so a changed variable counts from the next
 * call on.
 */
#include "platform/win/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace vl::platform {

namespace {

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0')
        return value;
    return fallback;
}

std::string HomeFolder()
{
    return EnvOr("HOME", "/tmp");
}

std::string Ensure(std::string folder)
{
    folder = WithSlash(std::move(folder));
    MakeFolders(folder);
    return folder;
}

} // namespace

bool MakeFolders(const std::string& folder)
{
    if (folder.empty())
        return false;
    struct stat st {};
    // Usually there already: one look instead of a mkdir for every level.
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    std::string partial;
    size_t pos = 0;
    // Each pass creates the prefix that ends before the next slash, parents first: "/a/b/" tries
    // "/a", "/a/b" and then "/a/b/", where EEXIST is harmless.
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        partial = folder.substr(0, next);
        // EEXIST also comes back when a plain file has this name, which is why the last line asks
        // stat for a directory.
        if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ConfigFolder()
{
    const char* home = std::getenv("VELLUNA_HOME");
    if (home != nullptr && home[0] != '\0')
        return Ensure(home);
    return Ensure(WithSlash(EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config")) + "lumivane/velluna");
}

std::string CacheFolder()
{
    const char* home = std::getenv("VELLUNA_HOME");
    if (home != nullptr && home[0] != '\0')
        return Ensure(WithSlash(home) + "cache");
    return Ensure(WithSlash(EnvOr("XDG_CACHE_HOME", HomeFolder() + "/.cache")) + "velluna");
}

std::string DataFolder()
{
    const char* home = std::getenv("VELLUNA_HOME");
    if (home != nullptr && home[0] != '\0')
        return Ensure(WithSlash(home) + "data");
    return Ensure(WithSlash(EnvOr("XDG_DATA_HOME", HomeFolder() + "/.local/share")) + "velluna");
}

std::string TempFolder()
{
    return WithSlash(EnvOr("TMPDIR", "/tmp"));
}

std::string ProgramFolder()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return "./";
    // readlink writes no terminating zero, so the length must come from n.
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace vl::platform
