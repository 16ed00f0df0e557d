/*
 * Answers Win32 questions about the system with a mix of fixed values and facts from the host, and
 * starts and tracks child processes. LaunchProcess records a pid in a shared list, and
 * WaitForProcess or PollProcess takes it out again when handing over the exit code. Children that
 * nobody asks about are collected at the next launch. One mutex guards both pid lists, and a pid
 * that has left the list of children can no longer be waited for here.
 */
#include "platform/win/System.h"

#include "platform/win/Resources.h"

#include "platform/win/Folders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr DWORD kMajor = 4;
constexpr DWORD kMinor = 0;
constexpr DWORD kBuild = 1381;

// Follows the Win32 convention for sizes: success returns the length without the terminator, a
// buffer that is missing or too small gets the size needed with it. For "/a/b/" the slash goes,
// leaving 4 characters: size 5 copies and returns 4, size 4 writes nothing and returns 5.
UINT CopyFolder(LPSTR buffer, UINT size)
{
    std::string folder = vl::platform::ConfigFolder();
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (buffer == nullptr || size <= folder.size())
        return static_cast<UINT>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}

// Processes started and not yet waited for.
std::mutex& ChildMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<pid_t>& Children()
{
    static std::vector<pid_t> children;
    return children;
}

// Processes somebody polls with PollProcess: their exit codes are theirs.
std::vector<pid_t>& Polled()
{
    static std::vector<pid_t> polled;
    return polled;
}

// The caller must hold ChildMutex. A result of 0 from waitpid means still running and keeps the
// pid; a collected child and an error both drop it. Polled pids are skipped because collecting
// them here would lose the exit code their poller is waiting for.
void ReapFinished()
{
    std::erase_if(Children(), [](pid_t pid) {
        if (std::find(Polled().begin(), Polled().end(), pid) != Polled().end())
            return false;
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) != 0;
    });
}

bool LooksLikeUrl(const std::string& text)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return std::isalpha(static_cast<unsigned char>(text[0])) != 0;
}

} // namespace

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

DWORD GetVersion()
{
    // Major version in the low byte, minor in the next, build in the high word: 1381 is 0x565, so
    // the result is 0x05650004.
    return kMajor | (kMinor << 8) | (kBuild << 16);
}

BOOL GetVersionEx(LPOSVERSIONINFO info)
{
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO))
        return FALSE;
    info->dwMajorVersion = kMajor;
    info->dwMinorVersion = kMinor;
    info->dwBuildNumber = kBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    return TRUE;
}

DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    // The program's module (null or GetModuleHandle(nullptr)) is the
    // executable; a loaded library is the file it was loaded from.
    std::string path;
    if (!vl::platform::ModuleFilePath(module, &path))
        return 0;
    auto length = static_cast<DWORD>(path.size());
    // Equal lengths also count as too long, since the terminator needs a byte. With size 5 and a
    // longer path, 4 characters and the terminator are written and 5 is returned, so a result
    // equal to size signals truncation.
    if (length >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        return size;
    }
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return length;
}

UINT GetWindowsDirectory(LPSTR buffer, UINT size)
{
    return CopyFolder(buffer, size);
}

UINT GetSystemDirectory(LPSTR buffer, UINT size)
{
    return CopyFolder(buffer, size);
}

void GetSystemInfo(LPSYSTEM_INFO info)
{
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof *info);
    long page = ::sysconf(_SC_PAGESIZE);
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
    info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7ffeffff));
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    // One bit per processor: 4 processors give (1 << 4) - 1 = 15. Shifting by the full width of
    // the type is undefined, hence the separate case.
    info->dwActiveProcessorMask = info->dwNumberOfProcessors >= sizeof(DWORD_PTR) * 8
                                      ? ~DWORD_PTR{0}
                                      : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->dwAllocationGranularity = 65536;
    info->wProcessorLevel = 5;
}

int GetKeyboardType(int typeFlag)
{
    switch (typeFlag) {
    case 0:
        return 4;
    case 2:
        return 12;
    default:
        return 0;
    }
}

namespace vl::platform {

int LaunchProcess(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv[0].empty())
        return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings in argv, which outlive the spawn call; the list must end in
    // a null pointer.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The child starts with default signal handling and nothing blocked,
    // whatever this process has set up for itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals stay ignored across exec, so these two have to be reset by name.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Held until the new pid is recorded, so another thread cannot look through the list between
    // the spawn and its entry.
    std::lock_guard lock(ChildMutex());
    ReapFinished();
    pid_t pid = -1;
    // Looks the program up in PATH when its name has no slash, and returns the error number itself
    // instead of setting errno.
    int error = ::posix_spawnp(&pid, args[0], nullptr, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (error != 0)
        return -1;
    Children().push_back(pid);
    return static_cast<int>(pid);
}

int WaitForProcess(int pid)
{
    {
        std::lock_guard lock(ChildMutex());
        auto& children = Children();
        auto it = std::find(children.begin(), children.end(), static_cast<pid_t>(pid));
        if (it == children.end())
            return -1;
        // Taking the pid out claims it: neither a launch nor a second waiter can collect it now.
        // The lock is released before the blocking wait, so other threads can go on launching
        // meanwhile.
        children.erase(it);
        std::erase(Polled(), static_cast<pid_t>(pid));
    }
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (done < 0 && errno == EINTR);
    // A child ended by a signal has no exit code and gives -1, as does a failed wait.
    if (done != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// True means there is nothing left to poll for: the child has ended or the pid is not in the list,
// in which case the code is -1. The call that returns true for a finished child also forgets it,
// so its exit code is delivered once.
bool PollProcess(int pid, int* exitCode)
{
    std::lock_guard lock(ChildMutex());
    auto& children = Children();
    auto it = std::find(children.begin(), children.end(), static_cast<pid_t>(pid));
    if (it == children.end()) {
        if (exitCode != nullptr)
            *exitCode = -1;
        return true;
    }
    // From the first poll on, launches leave this child alone. A child that ends before it was
    // ever polled may be collected by a later launch, and then reads as -1.
    if (std::find(Polled().begin(), Polled().end(), static_cast<pid_t>(pid)) == Polled().end())
        Polled().push_back(static_cast<pid_t>(pid));
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0)
        return false;
    children.erase(it);
    std::erase(Polled(), static_cast<pid_t>(pid));
    if (exitCode != nullptr)
        *exitCode = done == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int OpenWithDefaultProgram(const std::string& pathOrUrl)
{
    if (pathOrUrl.empty())
        return -1;
    std::string target = pathOrUrl;
    // The "./" keeps a relative name that starts with a dash from being read as an option: "-x"
    // becomes "./-x".
    if (target[0] != '/' && !LooksLikeUrl(target))
        target = "./" + target;
    // The result is the pid of xdg-open or -1, and says nothing about whether the target opened.
    return LaunchProcess({"xdg-open", target});
}

} // namespace vl::platform
