// Operating-system version and processor answers. The layer reports Windows
// NT 4.0 (platform 2) on a Pentium-class processor, so callers take their NT
// branches; a test may make it report another version.
#pragma once

#include "platform/win/WinTypes.h"

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};

// Low byte the major version, next byte the minor version, high word the
// build number (bit 31 clear on NT).
DWORD GetVersion();
// FALSE when the size field is not set to sizeof(OSVERSIONINFO).
BOOL GetVersionEx(OSVERSIONINFO* info);

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    void* lpMinimumApplicationAddress;
    void* lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
void GetSystemInfo(SYSTEM_INFO* info);

namespace vl::platform {

// Makes the layer report this version (and GetVersionEx fail when
// `versionCallFails` is set) until ResetReportedVersion.
void SetReportedVersion(DWORD major, DWORD minor, DWORD platformId, bool versionCallFails = false);
void ResetReportedVersion();

} // namespace vl::platform
