// System answers of the layer: the operating-system version (always Windows
// NT 4.0, so callers take their NT branches), the program's file name, the
// Windows and system folders (both the configuration folder), processor and
// keyboard facts, and starting other programs by argument vector, never
// through a shell.
#pragma once

#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

struct OSVERSIONINFO {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFO = OSVERSIONINFO*;

// The running program as a process handle (a pseudo handle that needs no
// closing).
HANDLE GetCurrentProcess();

// Major version in the low byte, minor in the next, the build number in the
// high word (high bit clear: an NT system).
DWORD GetVersion();
// FALSE unless dwOSVersionInfoSize holds sizeof(OSVERSIONINFO).
BOOL GetVersionEx(LPOSVERSIONINFO info);

// A null module is the running program (/proc/self/exe); other modules are
// not known here and answer 0. A name cut to the buffer is terminated and
// answers `size`.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

// The configuration folder, without a trailing '/'. Answers the length
// copied, or the size needed (with the terminator) when the buffer is short.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_ARCHITECTURE_INTEL 0

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;

// A Pentium-class Intel processor, the real page size and processor count.
void GetSystemInfo(LPSYSTEM_INFO info);

// Type 0: 4 (enhanced 101/102-key keyboard); type 1: subtype 0; type 2: 12
// function keys; other types 0.
int GetKeyboardType(int typeFlag);

namespace vl::platform {

// Starts argv[0] (looked up in PATH when it holds no '/') with exactly the
// given arguments; no shell ever sees them. Answers the process id, or -1
// when the program cannot be started. Processes not waited for are reaped by
// later calls, so none lingers as a zombie.
int LaunchProcess(const std::vector<std::string>& argv);

// Waits for a process started by LaunchProcess; its exit code, or -1 when it
// did not exit normally or is not ours.
int WaitForProcess(int pid);

// Looks once, without waiting, whether a process started by LaunchProcess
// has ended: false while it runs; true once it ended, with its exit code in
// `exitCode` (-1 when it did not exit normally or is not ours). A process
// asked about here is left to this call: later launches do not reap it.
bool PollProcess(int pid, int* exitCode);

// Hands a file or URL to the desktop's default program (xdg-open). A
// relative file name is passed as "./name", so that a name beginning with '-'
// cannot be read as an option. Answers the launcher's process id, or -1 when
// it cannot be started.
int OpenWithDefaultProgram(const std::string& pathOrUrl);

} // namespace vl::platform
