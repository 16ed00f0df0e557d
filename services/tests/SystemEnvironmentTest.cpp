/*
 * Checks how version records turn into a platform number and a shell-look flag, first on hand-made
 * records and then through the calls that ask the system themselves. A second test fills one
 * environment record and compares its fields with fixed values and with the separate keyboard
 * query.
 */
#include "services/SystemEnvironment.h"

#include <gtest/gtest.h>

TEST(SystemEnvironment, PlatformAndShellLook)
{
    struct Case {
        DWORD major, minor, platformId;
        int platform, newShell;
    };
    // NT 3.51 keeps platform 2 but gets no new look, which starts at major version 4; the unknown
    // platform id 3 gives -1 and no new look even at 4.0.
    const Case cases[] = {
        {4, 0, VER_PLATFORM_WIN32_NT, 2, 1},       {3, 51, VER_PLATFORM_WIN32_NT, 2, 0},
        {5, 0, VER_PLATFORM_WIN32_NT, 2, 1},       {4, 0, VER_PLATFORM_WIN32_WINDOWS, 1, 1},
        {3, 11, VER_PLATFORM_WIN32s, 0, 0},        {4, 0, 3, -1, 0},
    };
    for (const Case& c : cases) {
        OSVERSIONINFO info {};
        info.dwOSVersionInfoSize = sizeof(info);
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        info.dwPlatformId = c.platformId;
        EXPECT_EQ(WindowsPlatformOf(&info), c.platform) << c.major << "." << c.minor;
        EXPECT_EQ(NewShellLookOf(&info), c.newShell) << c.major << "." << c.minor;
    }
    EXPECT_EQ(WindowsPlatformOf(nullptr), -1); // the version call failed
    EXPECT_EQ(NewShellLookOf(nullptr), 0);

    // The layer reports Windows NT 4.0.
    EXPECT_EQ(GetWindowsPlatform(), 2);
    EXPECT_EQ(UseNewShellLook(), 1);
    EXPECT_EQ(UseExplorerDialogs(), 1);
}

TEST(SystemEnvironment, RecordOfProcessorAndKeyboard)
{
    SystemEnvironment record;
    // Zeroed so that the 1 expected in both fields can only come from the call.
    record.one = 0;
    record.alsoOne = 0;
    ReadSystemEnvironment(&record);
    EXPECT_EQ(record.windowsVersion, 0x0004); // NT 4.0: major 4 in the low byte, minor 0
    EXPECT_EQ(record.one, 1);
    EXPECT_EQ(record.processorClass, 5);
    EXPECT_EQ(record.classIsFive, 1);
    EXPECT_EQ(record.alsoOne, 1);
    EXPECT_LE(record.keyboardType, 6);
    EXPECT_EQ(record.keyboardType, KeyboardTypeCode());
}
