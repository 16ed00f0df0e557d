/*
 * Sorts the running platform, processor and keyboard into small codes. The platform questions read
 * the version into a local record and pass it, or null when the call fails, to functions that
 * decide from the record alone. ReadSystemEnvironment fills the caller's record from the same kind
 * of direct system calls, and nothing is kept between calls.
 */
#include "services/SystemEnvironment.h"


namespace {

bool ReadVersion(OSVERSIONINFO* info)
{
    *info = OSVERSIONINFO{};
    // GetVersionEx checks this size and fails unless it is set beforehand.
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFO);
    return GetVersionEx(info) != FALSE;
}

} // namespace

int WindowsPlatformOf(const OSVERSIONINFO* info)
{
    if (info == nullptr)
        return -1;
    switch (info->dwPlatformId) {
    case VER_PLATFORM_WIN32s: return 0;
    case VER_PLATFORM_WIN32_WINDOWS: return 1;
    case VER_PLATFORM_WIN32_NT: return 2;
    default: return -1;
    }
}

int NewShellLookOf(const OSVERSIONINFO* info)
{
    if (info == nullptr)
        return 0;
    if (info->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        return 1;
    // Windows NT 3.51 gives 0 and NT 4.0 gives 1.
    return info->dwPlatformId == VER_PLATFORM_WIN32_NT && info->dwMajorVersion > 3 ? 1 : 0;
}

int GetWindowsPlatform()
{
    OSVERSIONINFO info;
    return WindowsPlatformOf(ReadVersion(&info) ? &info : nullptr);
}

int UseExplorerDialogs()
{
    OSVERSIONINFO info;
    return NewShellLookOf(ReadVersion(&info) ? &info : nullptr);
}

int UseNewShellLook()
{
    return UseExplorerDialogs();
}

uint16_t ProcessorClass()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    switch (info.dwProcessorType) {
    case PROCESSOR_INTEL_386: return 4;
    case PROCESSOR_INTEL_486:
    case PROCESSOR_INTEL_PENTIUM: return 5;
    default: return 0;
    }
}

uint16_t KeyboardTypeCode()
{
    const int type = GetKeyboardType(0);
    return type >= 1 && type <= 6 ? static_cast<uint16_t>(type) : 0;
}

void ReadSystemEnvironment(SystemEnvironment* record)
{
    record->windowsVersion = static_cast<uint16_t>(GetVersion() & 0xFFFF);
    record->one = 1;
    record->processorClass = ProcessorClass();
    // Derived from the field just filled, so the order matters.
    record->classIsFive = record->processorClass == 5 ? 1 : 0;
    record->alsoOne = 1;
    record->keyboardType = KeyboardTypeCode();
}
