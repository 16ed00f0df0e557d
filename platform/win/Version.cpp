/*
 * Answers the Win32 version and processor queries. Both version calls read one shared record,
 * which keeps what was last set until it is reset. The processor query ignores that record and
 * takes the page size and processor count from sysconf.
 */
#include "platform/win/Version.h"

#include <cstring>
#include <unistd.h>

namespace {

struct ReportedVersion {
    DWORD major = 4;
    DWORD minor = 0;
    DWORD build = 1381;
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    bool callFails = false;
};

ReportedVersion g_version;

} // namespace

DWORD GetVersion()
{
    // The defaults give 0x05650004, as 1381 is 0x565. Masking the build to 15 bits keeps it out of
    // bit 31, which the platform test below sets.
    DWORD value = (g_version.major & 0xFF) | ((g_version.minor & 0xFF) << 8) | ((g_version.build & 0x7FFF) << 16);
    if (g_version.platformId != VER_PLATFORM_WIN32_NT)
        value |= 0x80000000u;
    return value;
}

BOOL GetVersionEx(OSVERSIONINFO* info)
{
    // A refused call leaves the structure untouched; callFails has no effect on GetVersion.
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFO) || g_version.callFails)
        return FALSE;
    info->dwMajorVersion = g_version.major;
    info->dwMinorVersion = g_version.minor;
    info->dwBuildNumber = g_version.build;
    info->dwPlatformId = g_version.platformId;
    std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    std::memset(info, 0, sizeof(*info));
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, hence the fallbacks here and below.
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 4096;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
    info->dwActiveProcessorMask = 1;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    info->wProcessorLevel = 5;
    info->dwAllocationGranularity = 65536;
}

namespace vl::platform {

void SetReportedVersion(DWORD major, DWORD minor, DWORD platformId, bool versionCallFails)
{
    // The build is not an argument, so it stays 1381 whatever version is set.
    g_version.major = major;
    g_version.minor = minor;
    g_version.platformId = platformId;
    g_version.callFails = versionCallFails;
}

void ResetReportedVersion()
{
    g_version = ReportedVersion{};
}

} // namespace vl::platform
